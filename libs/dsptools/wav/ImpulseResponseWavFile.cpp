// Reading an impulse response from an audio file. This file is compiled by
// each program that links JUCE's audio formats, so the DSP library itself
// stays free of JUCE.
#include "dsptools/ImpulseResponse.h"
#include "dsptools/PartitionedConvolver.h"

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

    /** Where a WAV file keeps its samples, as far as the file really holds them. */
    struct WavLayout
    {
        int formatTag = 0;
        int numChannels = 0;
        int bitsPerSample = 0;
        double sampleRate = 0.0;
        juce::int64 dataStart = 0;
        juce::int64 dataBytes = 0; // declared size, cut to the end of the file
    };

    std::optional<WavLayout> scanWavLayout (juce::InputStream& in)
    {
        const int riff = in.readInt();
        if (riff != (int) juce::ByteOrder::littleEndianInt ("RIFF") && riff != (int) juce::ByteOrder::littleEndianInt ("RF64"))
            return std::nullopt;
        in.readInt();
        if (in.readInt() != (int) juce::ByteOrder::littleEndianInt ("WAVE"))
            return std::nullopt;

        WavLayout layout;
        bool hasFormat = false;
        while (! in.isExhausted())
        {
            const int id = in.readInt();
            const auto size = (juce::int64) (juce::uint32) in.readInt();
            const auto start = in.getPosition();

            if (id == (int) juce::ByteOrder::littleEndianInt ("fmt ") && size >= 16)
            {
                layout.formatTag = (juce::uint16) in.readShort();
                layout.numChannels = (juce::uint16) in.readShort();
                layout.sampleRate = (double) (juce::uint32) in.readInt();
                in.readInt();   // bytes per second
                in.readShort(); // block align
                layout.bitsPerSample = (juce::uint16) in.readShort();
                if (layout.formatTag == 0xfffe && size >= 40)
                {
                    in.skipNextBytes (8); // extension size, valid bits, channel mask
                    layout.formatTag = (juce::uint16) in.readShort();
                }
                hasFormat = true;
            }
            else if (id == (int) juce::ByteOrder::littleEndianInt ("data"))
            {
                if (! hasFormat)
                    return std::nullopt;
                layout.dataStart = start;
                layout.dataBytes = std::max<juce::int64> (0, std::min (size, in.getTotalLength() - start));
                return layout;
            }

            if (! in.setPosition (start + size + (size & 1)))
                break;
        }
        return std::nullopt;
    }

    /** True when every chunk before the sample data, and after it, lies inside
        the file. JUCE's WAV reader allocates what metadata chunks ("smpl",
        "cue ", "bext" ...) declare, so a few bytes claiming gigabytes must never
        reach it. A data chunk may run past the end (recordings cut short). */
    bool chunksFitInFile (juce::InputStream& in)
    {
        const auto total = in.getTotalLength();
        const int riff = in.readInt();
        if (riff != (int) juce::ByteOrder::littleEndianInt ("RIFF") && riff != (int) juce::ByteOrder::littleEndianInt ("RF64"))
            return true; // not a RIFF file: the readers refuse it on their own
        in.readInt();
        in.readInt();

        while (in.getPosition() + 8 <= total)
        {
            const int id = in.readInt();
            const auto size = (juce::int64) (juce::uint32) in.readInt();
            const auto start = in.getPosition();
            const bool isData = id == (int) juce::ByteOrder::littleEndianInt ("data");

            if (start + size > total)
                return isData;
            if (! in.setPosition (start + size + (size & 1)))
                break;
        }
        return true;
    }

    /** JUCE's WAV reader stops at 32 bits per sample; 64-bit float files are
        read here: the first channel of the data chunk, little-endian doubles. */
    std::optional<IRData> readFloat64Wav (juce::InputStream& in, const WavLayout& layout, double targetRate)
    {
        if (layout.formatTag != 3 || layout.bitsPerSample != 64 || layout.numChannels < 1 || layout.sampleRate < 1.0)
            return std::nullopt;

        const auto frameBytes = (juce::int64) layout.numChannels * 8;
        const auto frames = samplesToRead (layout.dataBytes / frameBytes, layout.sampleRate, targetRate);
        if (! in.setPosition (layout.dataStart))
            return std::nullopt;

        IRData data;
        data.sampleRate = layout.sampleRate;
        data.samples.resize ((size_t) frames);
        for (juce::int64 i = 0; i < frames; ++i)
        {
            data.samples[(size_t) i] = (float) in.readDouble();
            in.skipNextBytes (frameBytes - 8);
        }
        return data;
    }
} // namespace

bool wavChunksFitInFile (const std::string& path)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
    juce::FileInputStream in (file);
    return in.openedOk() && chunksFitInFile (in);
}

ImpulseResponse::ImpulseResponse (const std::string& wavPath, double targetSampleRate) : targetRate (targetSampleRate)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (wavPath.c_str()));
    wavState = WavState::unreadable;

    if (wavPath.empty() || ! file.existsAsFile())
    {
        wavState = WavState::fileNotFound;
    }
    else if (! wavChunksFitInFile (wavPath))
    {
        wavState = WavState::unreadable;
    }
    else if (juce::FileInputStream layoutStream (file); layoutStream.openedOk())
    {
        const auto layout = scanWavLayout (layoutStream);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

        if (reader != nullptr)
        {
            // JUCE trusts the declared data size; a file cut short must not read as silence.
            auto available = reader->lengthInSamples;
            if (layout.has_value() && reader->bitsPerSample >= 8 && reader->numChannels > 0)
                available = std::min (available, layout->dataBytes / (juce::int64) (reader->numChannels * (reader->bitsPerSample / 8)));

            const auto count = samplesToRead (available, reader->sampleRate, targetRate);
            juce::AudioBuffer<float> buffer (1, (int) std::max<juce::int64> (count, 1));
            buffer.clear();
            rawData.sampleRate = reader->sampleRate;
            if (count > 0 && reader->read (&buffer, 0, (int) count, 0, true, false))
                rawData.samples.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + count);
            wavState = WavState::noSamples;
        }
        else if (layout.has_value())
        {
            if (auto data = readFloat64Wav (layoutStream, *layout, targetRate))
            {
                rawData = std::move (*data);
                wavState = WavState::noSamples;
            }
        }

        if (wavState == WavState::noSamples && ! rawData.samples.empty() && rawData.sampleRate >= 1.0)
            wavState = WavState::success;
    }

    if (wavState != WavState::success)
        rawData = {};

    build();
}
} // namespace dsp
