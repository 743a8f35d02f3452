// Reading an impulse response from an audio file. This file is compiled by
// each program that links JUCE's audio formats, so the DSP library itself
// stays free of JUCE.
#include "dsptools/ImpulseResponse.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <optional>

namespace dsp
{
namespace
{
    // However a file describes itself, no response reads more than this.
    constexpr juce::int64 hardSampleLimit = juce::int64 { 1 } << 20;

    juce::int64 samplesToRead (juce::int64 available, double fileRate, double targetRate)
    {
        const auto useful = (juce::int64) ImpulseResponse::usefulRawSamples (fileRate, targetRate);
        return std::max<juce::int64> (0, std::min ({ available, useful, hardSampleLimit }));
    }

    /** JUCE's WAV reader stops at 32 bits per sample; 64-bit float files are
        read here: the first channel of the data chunk, little-endian doubles. */
    std::optional<IRData> readFloat64Wav (const juce::File& file, double targetRate)
    {
        juce::FileInputStream in (file);
        if (! in.openedOk() || in.readInt() != (int) juce::ByteOrder::littleEndianInt ("RIFF"))
            return std::nullopt;
        in.readInt();
        if (in.readInt() != (int) juce::ByteOrder::littleEndianInt ("WAVE"))
            return std::nullopt;

        int numChannels = 0;
        double rate = 0.0;
        bool isFloat64 = false;
        while (! in.isExhausted())
        {
            const int id = in.readInt();
            const auto size = (juce::int64) (juce::uint32) in.readInt();
            const auto next = in.getPosition() + size + (size & 1);

            if (id == (int) juce::ByteOrder::littleEndianInt ("fmt ") && size >= 16)
            {
                int tag = (juce::uint16) in.readShort();
                numChannels = (juce::uint16) in.readShort();
                rate = (double) (juce::uint32) in.readInt();
                in.readInt();   // bytes per second
                in.readShort(); // block align
                const int bits = (juce::uint16) in.readShort();
                if (tag == 0xfffe && size >= 40)
                {
                    in.skipNextBytes (8); // extension size, valid bits, channel mask
                    tag = (juce::uint16) in.readShort();
                }
                isFloat64 = tag == 3 && bits == 64;
            }
            else if (id == (int) juce::ByteOrder::littleEndianInt ("data"))
            {
                if (! isFloat64 || numChannels < 1 || rate < 1.0)
                    return std::nullopt;

                const auto frameBytes = (juce::int64) numChannels * 8;
                const auto frames = samplesToRead (std::min (size, in.getTotalLength() - in.getPosition()) / frameBytes,
                                                   rate, targetRate);
                IRData data;
                data.sampleRate = rate;
                data.samples.resize ((size_t) frames);
                for (juce::int64 i = 0; i < frames; ++i)
                {
                    data.samples[(size_t) i] = (float) in.readDouble();
                    in.skipNextBytes (frameBytes - 8);
                }
                return data;
            }

            if (size < 0 || ! in.setPosition (next))
                break;
        }
        return std::nullopt;
    }
} // namespace

ImpulseResponse::ImpulseResponse (const std::string& wavPath, double targetSampleRate) : targetRate (targetSampleRate)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (wavPath.c_str()));

    if (wavPath.empty() || ! file.existsAsFile())
    {
        wavState = WavState::fileNotFound;
    }
    else if (auto stream = file.createInputStream())
    {
        juce::WavAudioFormat wav;
        if (std::unique_ptr<juce::AudioFormatReader> reader { wav.createReaderFor (stream.release(), true) })
        {
            const auto count = samplesToRead (reader->lengthInSamples, reader->sampleRate, targetRate);
            juce::AudioBuffer<float> buffer (1, (int) std::max<juce::int64> (count, 1));
            buffer.clear();
            if (count > 0 && reader->read (&buffer, 0, (int) count, 0, true, false))
            {
                rawData.sampleRate = reader->sampleRate;
                rawData.samples.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + count);
            }
        }
        else if (auto data = readFloat64Wav (file, targetRate))
        {
            rawData = std::move (*data);
        }
        else
        {
            wavState = WavState::unreadable;
        }

        if (wavState != WavState::unreadable)
            wavState = rawData.samples.empty() || rawData.sampleRate < 1.0 ? WavState::noSamples : WavState::success;
    }
    else
    {
        wavState = WavState::unreadable;
    }

    build();
}
} // namespace dsp
