// Reading an impulse response from an audio file. This file is compiled by
// each program that links JUCE's audio formats, so the DSP library itself
// stays free of JUCE.
//
// The file's header is read here, and only a file whose header passes the
// checks below reaches the framework's WAV reader, which is then shown a
// header made here (the format chunk and the data chunk alone) in front of
// the file's sample bytes: the reader's own chunk parsing never sees the
// user's metadata, and the header it parses is one it handles.
#include "dsptools/ImpulseResponse.h"
#include "dsptools/PartitionedConvolver.h"

#include <userfiles/RegularFileInputStream.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstring>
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

    int chunkId (const char* name) { return (int) juce::ByteOrder::littleEndianInt (name); }

    /** Where a WAV file keeps its format and its samples, as far as the file really holds them. */
    struct WavLayout
    {
        int formatTag = 0; // of the sub-format, for an extensible file
        int numChannels = 0;
        int bitsPerSample = 0;
        double sampleRate = 0.0;
        juce::int64 formatStart = 0;
        juce::int64 formatBytes = 0; // what the reader needs of the format chunk (at most 40)
        juce::int64 dataStart = 0;
        juce::int64 dataBytes = 0;   // declared size, cut to the end of the file
    };

    /** Integer samples of 8 to 32 bits, floats of 32 or 64 bits: the framework
        would read the bytes of any other float width as 32-bit floats. */
    bool samplesAreDecodable (int formatTag, int bits)
    {
        if (formatTag == 1)
            return bits == 8 || bits == 16 || bits == 24 || bits == 32;
        return formatTag == 3 && (bits == 32 || bits == 64);
    }

    bool formatIsReadable (const WavLayout& layout)
    {
        return samplesAreDecodable (layout.formatTag, layout.bitsPerSample)
               && layout.numChannels >= 1 && layout.numChannels <= WavFileLimits::maxChannels
               && layout.sampleRate >= WavFileLimits::lowestSampleRate
               && layout.sampleRate <= WavFileLimits::highestSampleRate;
    }

    /** The first format chunk and the first data chunk of a RIFF or RF64 WAV
        file, or nothing when the file is damaged or declares what is refused:
        a chunk other than the data running past the end of the file (the
        reader would allocate what a metadata chunk declares), more than
        maxChunks chunks, or a format outside WavFileLimits. The data chunk may
        run past the end (recordings cut short). */
    std::optional<WavLayout> readWavLayout (juce::InputStream& in)
    {
        const auto total = in.getTotalLength();
        const int riff = in.readInt();
        const bool isRF64 = riff == chunkId ("RF64");
        if (riff != chunkId ("RIFF") && ! isRF64)
            return std::nullopt;
        in.readInt();
        if (in.readInt() != chunkId ("WAVE"))
            return std::nullopt;

        WavLayout layout;
        bool hasFormat = false, hasData = false;
        juce::int64 rf64DataBytes = -1;

        for (int chunks = 0; in.getPosition() + 8 <= total; ++chunks)
        {
            if (chunks >= WavFileLimits::maxChunks)
                return std::nullopt;

            const int id = in.readInt();
            const auto size = (juce::int64) (juce::uint32) in.readInt();
            const auto start = in.getPosition();

            if (id == chunkId ("data"))
            {
                // In an RF64 file the real size of the data lies in the "ds64" chunk.
                const auto declared = isRF64 && size == 0xffffffff && rf64DataBytes >= 0 ? rf64DataBytes : size;
                if (! hasData)
                {
                    layout.dataStart = start;
                    layout.dataBytes = std::min (declared, total - start);
                    hasData = true;
                }
                if (declared >= total - start)
                    break;
                in.setPosition (start + declared + (declared & 1));
                continue;
            }

            if (start + size > total)
                return std::nullopt;

            if (id == chunkId ("ds64") && isRF64 && size >= 28)
            {
                in.readInt64(); // size of the whole file
                rf64DataBytes = in.readInt64();
            }
            else if (id == chunkId ("fmt ") && ! hasFormat)
            {
                if (size < 16)
                    return std::nullopt;
                layout.formatStart = start;
                layout.formatBytes = std::min<juce::int64> (size, 40);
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

            if (! in.setPosition (start + size + (size & 1)))
                break;
        }

        if (! hasFormat || ! hasData || ! formatIsReadable (layout))
            return std::nullopt;
        return layout;
    }

    /** The format chunk and the data chunk of a checked file, as a WAV file of
        their own: a header made here, then the file's sample bytes. */
    class SamplesOnlyWavStream final : public juce::InputStream
    {
    public:
        SamplesOnlyWavStream (juce::InputStream& fileToUse, const WavLayout& layoutToUse)
            : file (fileToUse), layout (layoutToUse)
        {
            // Chunks are word aligned: an odd-sized format chunk is followed by a pad byte, which the reader skips.
            const auto paddedFormatBytes = layout.formatBytes + (layout.formatBytes & 1);
            juce::MemoryOutputStream out (header, false);
            out.writeInt (chunkId ("RIFF"));
            out.writeInt ((int) (4 + 8 + paddedFormatBytes + 8 + layout.dataBytes));
            out.writeInt (chunkId ("WAVE"));
            out.writeInt (chunkId ("fmt "));
            out.writeInt ((int) layout.formatBytes);
            if (file.setPosition (layout.formatStart))
                out.writeFromInputStream (file, layout.formatBytes);
            while (out.getPosition() < 20 + paddedFormatBytes)
                out.writeByte (0);
            out.writeInt (chunkId ("data"));
            out.writeInt ((int) layout.dataBytes);
        }

        juce::int64 getTotalLength() override { return (juce::int64) header.getSize() + layout.dataBytes; }
        bool isExhausted() override { return position >= getTotalLength(); }
        juce::int64 getPosition() override { return position; }

        bool setPosition (juce::int64 newPosition) override
        {
            position = juce::jlimit<juce::int64> (0, getTotalLength(), newPosition);
            return position == newPosition;
        }

        int read (void* destination, int maxBytesToRead) override
        {
            auto* bytes = static_cast<char*> (destination);
            const auto headerBytes = (juce::int64) header.getSize();
            const auto wanted = std::min<juce::int64> (std::max (0, maxBytesToRead), getTotalLength() - position);
            juce::int64 done = 0;

            if (position < headerBytes && wanted > 0)
            {
                done = std::min (wanted, headerBytes - position);
                std::memcpy (bytes, static_cast<const char*> (header.getData()) + position, (size_t) done);
            }
            if (done < wanted && file.setPosition (layout.dataStart + position + done - headerBytes))
                done += file.read (bytes + done, (int) (wanted - done));

            position += done;
            return (int) done;
        }

    private:
        juce::InputStream& file;
        const WavLayout layout;
        juce::MemoryBlock header;
        juce::int64 position = 0;
    };

    /** JUCE's WAV reader stops at 32 bits per sample; 64-bit float files are
        read here: the first channel of the data chunk, little-endian doubles. */
    std::optional<IRData> readFloat64Wav (juce::InputStream& in, const WavLayout& layout, double targetRate)
    {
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

    /** The first channel of a checked file, as far as it can reach a response built for targetRate. */
    std::optional<IRData> readSamples (juce::InputStream& in, const WavLayout& layout, double targetRate)
    {
        if (layout.formatTag == 3 && layout.bitsPerSample == 64)
            return readFloat64Wav (in, layout, targetRate);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new SamplesOnlyWavStream (in, layout), true));
        if (reader == nullptr)
            return std::nullopt;

        const auto count = samplesToRead (reader->lengthInSamples, reader->sampleRate, targetRate);
        juce::AudioBuffer<float> buffer (1, (int) std::max<juce::int64> (count, 1));
        buffer.clear();

        IRData data;
        data.sampleRate = reader->sampleRate;
        if (count > 0 && reader->read (&buffer, 0, (int) count, 0, true, false))
            data.samples.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + count);
        return data;
    }

    juce::File fileAt (const std::string& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
    }
} // namespace

std::optional<double> wavFileSampleRate (const std::string& path)
{
    if (path.empty())
        return std::nullopt;

    userfiles::RegularFileInputStream in (fileAt (path), WavFileLimits::maxFileBytes);
    if (! in.openedOk())
        return std::nullopt;

    const auto layout = readWavLayout (in);
    return layout.has_value() ? std::optional<double> (layout->sampleRate) : std::nullopt;
}

ImpulseResponse::ImpulseResponse (const std::string& wavPath, double targetSampleRate) : targetRate (targetSampleRate)
{
    const auto file = fileAt (wavPath);
    wavState = WavState::unreadable;

    if (wavPath.empty() || ! file.existsAsFile())
    {
        wavState = WavState::fileNotFound;
    }
    else if (userfiles::RegularFileInputStream in (file, WavFileLimits::maxFileBytes); in.openedOk())
    {
        if (const auto layout = readWavLayout (in))
        {
            if (auto data = readSamples (in, *layout, targetRate))
            {
                rawData = std::move (*data);
                wavState = rawData.samples.empty() ? WavState::noSamples : WavState::success;
            }
        }
    }

    if (wavState != WavState::success)
        rawData = {};

    build();
}
} // namespace dsp
