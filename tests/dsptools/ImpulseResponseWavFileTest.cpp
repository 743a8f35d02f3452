/*
 * Tests how dsp::ImpulseResponse and dsp::wavFileSampleRate load impulse responses from WAV files,
 * from sound files down to hostile headers, special files and odd paths. Each case builds a
 * response from a path and a target rate, then checks GetWavState, GetData (the first channel's
 * raw samples at the file's own rate), GetTaps and Process. Inputs are either shipped sample files
 * or bytes written into the per-test temporary folder that WavFolder creates and removes. A load
 * that fails must leave taps and data empty, and Process must then return its input unchanged,
 * which passThroughCheck confirms. Tests whose inputs could hang a reader hold a
 * tavrel::test::Watchdog across their loop.
 */
#include "../support/SpecialFiles.h"
#include "../support/TestWavFiles.h"
#include "../support/Watchdog.h"

#include <dsptools/ImpulseResponse.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace
{
using WavState = dsp::ImpulseResponse::WavState;

// Resolves a name in the dsptools/wav folder under TAVREL_TEST_DATA_DIR, which is fixed at build
// time; it does not check that the file exists.
juce::File sampleFile (const char* name)
{
    return juce::File (TAVREL_TEST_DATA_DIR).getChildFile ("dsptools/wav").getChildFile (name);
}

/** A folder of its own for each test, removed afterwards. */
class WavFolder : public ::testing::Test
{
protected:
    // Removes the folder and everything the test put in it, including subfolders, links and the
    // FIFO.
    void TearDown() override { folder.deleteRecursively(); }

    juce::File writeBytes (const char* name, const void* data, size_t size)
    {
        auto file = folder.getChildFile (name);
        // A zero-byte file goes through create() because the "empty" case needs a file that exists
        // with no bytes; that file must be reported as unreadable, not as fileNotFound.
        if (size == 0)
            file.create();
        else
            file.replaceWithData (data, size);
        return file;
    }

    // Writes a mono file through JUCE's WAV writer, which owns the released stream. Destroying the
    // writer on return finishes the header before any test reads the file. The writer is assumed
    // non-null for these valid rates and depths.
    juce::File writeWav (const char* name, const std::vector<float>& samples, double rate, int bits)
    {
        auto file = folder.getChildFile (name);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), rate, 1, bits, {}, 0));
        const float* channels[] = { samples.data() };
        writer->writeFromFloatArrays (channels, 1, (int) samples.size());
        return file;
    }

    // Members are initialised in declaration order, so the directory is created before any test
    // body runs and before `made` is set.
    juce::File folder = juce::File::createTempFile ("irwav");
    bool made = folder.createDirectory().wasOk();
};

// Sends one channel of five samples through Process and copies signal.size() values from the first
// returned channel. With no taps, the copy must equal the input.
std::vector<double> passThroughCheck (dsp::ImpulseResponse& response)
{
    std::vector<double> signal { 0.1, -0.2, 0.3, 0.0, 1.0 };
    double* channels[] = { signal.data() };
    double** out = response.Process (channels, 1, signal.size());
    return { out[0], out[0] + signal.size() };
}
} // namespace

// Every shipped file holds the six values in `written`. The response must report the file's own
// rate in its data, and the constructor's 48000 from GetSampleRate.
TEST (ImpulseResponseWavFile, readsTheFirstChannelOfEveryWavFormatAtItsOwnRate)
{
    const std::vector<double> written { 0.5, -0.5, 0.25, -1.0, 0.0, 0.999 };
    // Tolerances follow each depth's quantisation step: about 1/127 for 8-bit and 1/32768 for
    // 16-bit, while float files must come back almost exactly.
    struct Case { const char* file; double rate; size_t count; double tolerance; };
    const Case cases[] {
        { "pcm8.wav", 44100, 6, 1.0 / 127.0 },
        { "pcm16.wav", 44100, 6, 1.0 / 32768.0 },
        { "pcm24.wav", 44100, 6, 1e-6 },
        { "pcm32.wav", 44100, 6, 1e-6 },  // integer 32-bit: the polarity is kept
        { "float32.wav", 96000, 6, 1e-7 },
        { "float64.wav", 96000, 6, 1e-7 },
        { "ext_float32_fact.wav", 48000, 6, 1e-7 },
        { "ext_pcm24_fact.wav", 48000, 6, 1e-6 },
        { "ext_pcm24_nofact.wav", 48000, 6, 1e-6 },
        { "stereo16.wav", 44100, 3, 1.0 / 32768.0 },
    };
    for (const auto& c : cases)
    {
        dsp::ImpulseResponse response (sampleFile (c.file).getFullPathName().toStdString(), 48000.0);
        ASSERT_EQ (response.GetWavState(), WavState::success) << c.file;
        const auto data = response.GetData();
        EXPECT_EQ (data.sampleRate, c.rate) << c.file;
        ASSERT_EQ (data.samples.size(), c.count) << c.file;
        // stereo16.wav interleaves the six values over two channels, so only the even ones belong
        // to the first channel. For example, sample 2 is compared with written[4], which is 0.0.
        const bool interleavedStereo = c.count == 3;
        for (size_t i = 0; i < c.count; ++i)
            EXPECT_NEAR (data.samples[i], written[interleavedStereo ? 2 * i : i], c.tolerance) << c.file << " sample " << i;
        EXPECT_EQ (response.GetSampleRate(), 48000.0);
        EXPECT_FALSE (response.GetTaps().empty()) << c.file;
    }
}

// Each case must fail with the given state, leave taps and data empty and pass the signal through
// unchanged.
TEST_F (WavFolder, aFileThatCannotBeReadPassesTheSignalThroughUnchanged)
{
    // The text starts like a RIFF WAVE file but holds only junk after that. sizeof - 1 drops the
    // string's terminating NUL.
    const char noise[] = "RIFF\x10\x00\x00\x00WAVEjunkjunkjunkjunk";
    auto truncated = sampleFile ("pcm16.wav");
    juce::MemoryBlock pcm16;
    truncated.loadFileAsData (pcm16);

    // A valid mono file whose trailing "smpl" chunk claims almost 4 GiB: the
    // audio reader would try to allocate all of it.
    const unsigned char hugeChunk[] = {
        'R', 'I', 'F', 'F', 0x3c, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
        0x80, 0xbb, 0, 0, 0, 0x77, 1, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 8, 0, 0, 0, 0xe8, 0x03, 0x18, 0xfc,
        0xf4, 0x01, 0, 0, 's', 'm', 'p', 'l', 0xf0, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0
    };

    // The folder itself is expected as fileNotFound, so a directory counts as absent rather than
    // unreadable.
    struct Case { const char* what; juce::File file; WavState state; };
    const Case cases[] {
        { "metadata chunk past the end", writeBytes ("huge-chunk.wav", hugeChunk, sizeof (hugeChunk)), WavState::unreadable },
        { "missing", folder.getChildFile ("missing.wav"), WavState::fileNotFound },
        { "folder", folder, WavState::fileNotFound },
        { "empty", writeBytes ("empty.wav", "", 0), WavState::unreadable },
        { "corrupt", writeBytes ("corrupt.wav", noise, sizeof (noise) - 1), WavState::unreadable },
        { "text", writeBytes ("notes.wav", "just some words", 15), WavState::unreadable },
        { "header only", writeBytes ("header.wav", pcm16.getData(), 44), WavState::noSamples },
    };
    for (const auto& c : cases)
    {
        dsp::ImpulseResponse response (c.file.getFullPathName().toStdString(), 48000.0);
        EXPECT_EQ (response.GetWavState(), c.state) << c.what;
        EXPECT_TRUE (response.GetTaps().empty()) << c.what;
        // This is compared against a fresh literal, so any change Process makes to the signal
        // shows up as a mismatch.
        EXPECT_EQ (passThroughCheck (response), (std::vector<double> { 0.1, -0.2, 0.3, 0.0, 1.0 })) << c.what;
        EXPECT_TRUE (response.GetData().samples.empty()) << c.what;
    }

    // Rebuilding a pass-through response for another rate gives another one.
    dsp::ImpulseResponse rebuilt (dsp::ImpulseResponse ("", 48000.0).GetData(), 44100.0);
    // The data comes from a response that loaded nothing. Rebuilding it at 44100 Hz, a rate other
    // than the original 48000, must still produce a pass-through.
    EXPECT_EQ (passThroughCheck (rebuilt), (std::vector<double> { 0.1, -0.2, 0.3, 0.0, 1.0 }));
}

// Each header is checked twice. wavFileSampleRate must return the expected rate, or nullopt when
// the header is refused, and the full load must agree: success with taps and a first sample near
// 0.5, or unreadable with no taps. The limits are tested in pairs on both sides, such as 7999 and
// 8000 Hz, 768000 and 768001 Hz, and maxChannels and maxChannels + 1.
TEST_F (WavFolder, aHeaderOutsideTheLimitsIsRefusedBeforeAnySampleIsRead)
{
    using tavrel::test::WavHeader;
    using tavrel::test::wavBytes;
    using Limits = dsp::WavFileLimits;

    // A format chunk after the data, and a second one that would make the
    // framework's reader loop (it takes the last one it finds).
    const auto wideFormat = tavrel::test::formatChunk ({ 3, 1441, 48000, 32 });
    // maxChunks empty chunks, each named junk, passed as extra chunks to wavBytes. That file must
    // be refused.
    std::vector<std::pair<const char*, juce::MemoryBlock>> manyChunks ((size_t) Limits::maxChunks, { "junk", {} });
    // Built by hand so the data chunk comes before the format chunk. The four NUL bytes after RIFF
    // are its size field, left at zero.
    juce::MemoryOutputStream formatLast;
    formatLast.write ("RIFF\0\0\0\0WAVE", 12);
    tavrel::test::appendChunk (formatLast, "data", "\0\x40\0\0", 4);
    const auto plainFormat = tavrel::test::formatChunk ({});
    tavrel::test::appendChunk (formatLast, "fmt ", plainFormat.getData(), plainFormat.getSize());

    // nullopt means the header must be refused; a value is the exact rate wavFileSampleRate must
    // return.
    struct Case { const char* what; juce::MemoryBlock bytes; std::optional<double> rate; };
    const Case cases[] {
        { "1441 float channels: a frame wider than the reader's buffer", wavBytes ({ 3, 1441, 48000, 32, 16, 2 }), std::nullopt },
        { "65535 channels", wavBytes ({ 1, 65535, 48000, 16, 16, 1 }), std::nullopt },
        { "one channel more than the limit", wavBytes ({ 1, Limits::maxChannels + 1, 48000, 16 }), std::nullopt },
        { "as many channels as the limit", wavBytes ({ 1, Limits::maxChannels, 48000, 16 }), 48000.0 },
        { "no channel", wavBytes ({ 1, 0, 48000, 16 }), std::nullopt },
        { "1 Hz", wavBytes ({ 1, 1, 1, 16 }), std::nullopt },
        { "2 Hz", wavBytes ({ 3, 1, 2, 32 }), std::nullopt },
        { "just below the lowest rate", wavBytes ({ 1, 1, 7999, 16 }), std::nullopt },
        { "the lowest rate", wavBytes ({ 1, 1, 8000, 16 }), 8000.0 },
        { "the highest rate", wavBytes ({ 3, 1, 768000, 32 }), 768000.0 },
        { "just above the highest rate", wavBytes ({ 1, 1, 768001, 16 }), std::nullopt },
        { "a rate that reads as negative", wavBytes ({ 1, 1, 0xffffffffu, 16 }), std::nullopt },
        { "12 bits", wavBytes ({ 1, 1, 48000, 12 }), std::nullopt },
        { "bits beyond 64 (the reader takes the frame from the byte rate)", wavBytes ({ 1, 2, 48000, 65, 16, 0 }), std::nullopt },
        { "a format chunk too short to hold a format", wavBytes ({ 1, 1, 48000, 16, 14 }), std::nullopt },
        { "a compressed format", wavBytes ({ 2, 1, 48000, 4 }), std::nullopt },
        { "more chunks than any real file holds", wavBytes ({}, manyChunks), std::nullopt },
        { "the format after the data", formatLast.getMemoryBlock(), 48000.0 },
        { "a second, far wider format after the data", wavBytes ({}, {}, { { "fmt ", wideFormat } }), 48000.0 },
    };

    // Some of these headers could make a reader loop or allocate without end, so the watchdog
    // covers the whole loop.
    const tavrel::test::Watchdog watchdog ("reading hostile WAV headers");
    for (const auto& c : cases)
    {
        // Every case reuses the same file name, and replaceWithData overwrites the previous case's
        // bytes.
        const auto file = writeBytes ("case.wav", c.bytes.getData(), c.bytes.getSize());
        const auto path = file.getFullPathName().toStdString();
        EXPECT_EQ (dsp::wavFileSampleRate (path), c.rate) << c.what;

        dsp::ImpulseResponse response (path, 48000.0);
        // Both the state and whether taps exist follow from the expected rate alone.
        EXPECT_EQ (response.GetWavState(), c.rate.has_value() ? WavState::success : WavState::unreadable) << c.what;
        EXPECT_EQ (response.GetTaps().empty(), ! c.rate.has_value()) << c.what;
        if (c.rate.has_value())
        {
            // at(0) throws on empty data, so a missing sample fails the test instead of reading
            // out of bounds.
            EXPECT_NEAR (response.GetData().samples.at (0), 0.5, 1e-4) << c.what;
        }
    }
}

#if ! JUCE_WINDOWS
// Only the link to a regular file may load. A FIFO with no writer can block an open for reading,
// and the devices never end, so every other case must be refused without waiting.
TEST_F (WavFolder, onlyRegularFilesAreOpenedAndNothingBlocks)
{
    const auto good = writeWav ("good.wav", { 0.5f, 0.25f }, 48000.0, 16);
    const auto fifo = folder.getChildFile ("fifo.wav");
    // The FIFO case has no target and is opened by its own path; the others reach their target
    // through a symbolic link.
    ASSERT_TRUE (tavrel::test::makeFifo (fifo));

    struct Case { const char* what; juce::String target; bool readable; };
    const Case cases[] {
        { "a FIFO", {}, false },
        { "a link to a FIFO", fifo.getFullPathName(), false },
        { "a link to /dev/zero", "/dev/zero", false },
        { "a link to /dev/urandom", "/dev/urandom", false },
        { "a link to a regular file", good.getFullPathName(), true },
    };

    const tavrel::test::Watchdog watchdog ("opening special files as responses");
    int links = 0;
    for (const auto& c : cases)
    {
        auto file = fifo;
        if (c.target.isNotEmpty())
        {
            // The counter gives each link its own name, such as link1.wav, link2.wav and so on.
            file = folder.getChildFile ("link" + juce::String (++links) + ".wav");
            ASSERT_TRUE (tavrel::test::makeLink (file, c.target)) << c.what;
        }
        const auto path = file.getFullPathName().toStdString();

        EXPECT_EQ (dsp::wavFileSampleRate (path).has_value(), c.readable) << c.what;
        dsp::ImpulseResponse response (path, 48000.0);
        EXPECT_EQ (response.GetWavState(), c.readable ? WavState::success : WavState::unreadable) << c.what;
        // Only refused files leave the signal unchanged. The readable link loads good.wav, whose
        // two taps alter the signal.
        EXPECT_EQ (passThroughCheck (response) == std::vector<double> ({ 0.1, -0.2, 0.3, 0.0, 1.0 }), ! c.readable) << c.what;
    }
}
#else
// Devices and a folder must not load. Only success is compared, so a refusal may be reported
// either as unreadable or as fileNotFound.
TEST_F (WavFolder, onlyRegularFilesAreOpenedAndNothingBlocks)
{
    const auto good = writeWav ("good.wav", { 0.5f, 0.25f }, 48000.0, 16);

    // Windows reaches its devices by these names in any folder, with any extension.
    struct Case { const char* what; juce::File file; bool readable; };
    const Case cases[] {
        { "the null device", folder.getChildFile ("NUL"), false },
        { "the null device with an extension", folder.getChildFile ("NUL.wav"), false },
        { "the console", folder.getChildFile ("CON.wav"), false },
        { "a serial port", folder.getChildFile ("COM1.wav"), false },
        { "a folder", folder, false },
        { "a regular file", good, true },
    };

    const tavrel::test::Watchdog watchdog ("opening devices as responses");
    for (const auto& c : cases)
    {
        const auto path = c.file.getFullPathName().toStdString();
        EXPECT_EQ (dsp::wavFileSampleRate (path).has_value(), c.readable) << c.what;
        dsp::ImpulseResponse response (path, 48000.0);
        EXPECT_EQ (response.GetWavState() == WavState::success, c.readable) << c.what;
        EXPECT_EQ (passThroughCheck (response) == std::vector<double> ({ 0.1, -0.2, 0.3, 0.0, 1.0 }), ! c.readable) << c.what;
    }
}
#endif

// The data chunk is patched to claim more bytes than the file holds. The response must keep the
// six real samples, and anything after them must read as zero.
TEST_F (WavFolder, aFileCutShortKeepsTheSamplesItHas)
{
    // The data chunk promises 1000 samples; the file holds 6.
    juce::MemoryBlock bytes;
    sampleFile ("pcm16.wav").loadFileAsData (bytes);
    auto* header = static_cast<unsigned char*> (bytes.getData());
    // In this 44-byte header, bytes 40 to 43 give the data chunk's size. 0x07d0 is 2000 bytes,
    // which is 1000 16-bit samples.
    header[40] = 0xd0;
    header[41] = 0x07;
    const auto file = writeBytes ("cut.wav", bytes.getData(), bytes.getSize());

    dsp::ImpulseResponse response (file.getFullPathName().toStdString(), 44100.0);
    ASSERT_EQ (response.GetWavState(), WavState::success);
    const auto data = response.GetData();
    // ASSERT_GE allows the loader to return more than six samples, as long as the extra ones are
    // zero.
    ASSERT_GE (data.samples.size(), 6u);
    EXPECT_NEAR (data.samples[0], 0.5, 1e-4);
    EXPECT_NEAR (data.samples[3], -1.0, 1e-4);
    for (size_t i = 6; i < data.samples.size(); ++i)
        EXPECT_EQ (data.samples[i], 0.0f);
}

TEST_F (WavFolder, aVeryLongFileIsReadOnlyAsFarAsItCanMatter)
{
    // 480000 samples are ten seconds at 48 kHz. The nonzero value at index 100 has to survive the
    // cut that follows.
    std::vector<float> tenSeconds (480000, 0.0f);
    tenSeconds[0] = 1.0f;
    tenSeconds[100] = -0.5f;
    const auto file = writeWav ("long.wav", tenSeconds, 48000.0, 24);

    dsp::ImpulseResponse response (file.getFullPathName().toStdString(), 48000.0);
    ASSERT_EQ (response.GetWavState(), WavState::success);
    const auto data = response.GetData();
    // Only usefulRawSamples(48000, 48000) samples are kept, and the bound checks that this is far
    // fewer than the 480000 written.
    EXPECT_EQ (data.samples.size(), dsp::ImpulseResponse::usefulRawSamples (48000.0, 48000.0));
    EXPECT_LT (data.samples.size(), 30000u);
    EXPECT_NEAR (data.samples[100], -0.5, 1e-6);
    // Even the shortened read fills all maxTaps, and it does so again when the same data is
    // rebuilt at 22050 Hz.
    EXPECT_EQ (response.GetTaps().size(), dsp::ImpulseResponse::maxTaps);

    // What was read still fills every tap at the lowest rate it can be rebuilt for.
    EXPECT_EQ (dsp::ImpulseResponse (data, 22050.0).GetTaps().size(), dsp::ImpulseResponse::maxTaps);
}

// For each target rate, taps built from the first usefulRawSamples samples must match taps from
// the whole recording within 1e-9. That shows later samples never reach the taps.
TEST (ImpulseResponseWavFile, readingOnlyThePrefixGivesTheSameTapsAsTheWholeRecording)
{
    // A decaying sine. At n = 60000 the envelope is still e^-3, about 0.05, so a tail that
    // mattered would change the taps well beyond the tolerance.
    std::vector<float> recording (60000);
    for (size_t n = 0; n < recording.size(); ++n)
        recording[n] = (float) (std::sin (0.05 * (double) n) * std::exp (-(double) n / 20000.0));

    for (const double target : { 44100.0, 22050.0, 96000.0 })
    {
        std::vector<float> prefix (recording.begin(),
                                   recording.begin() + (std::ptrdiff_t) dsp::ImpulseResponse::usefulRawSamples (48000.0, target));
        const auto whole = dsp::ImpulseResponse ({ recording, 48000.0 }, target).GetTaps();
        const auto part = dsp::ImpulseResponse ({ prefix, 48000.0 }, target).GetTaps();
        ASSERT_EQ (whole.size(), part.size());
        double worst = 0.0;
        for (size_t i = 0; i < whole.size(); ++i)
            worst = std::max (worst, std::abs (whole[i] - part[i]));
        EXPECT_LT (worst, 1e-9) << target;
    }
}

namespace
{
/** A format chunk of `size` bytes (16, 18 or 40, or odd ones) for one channel at 48 kHz. */
juce::MemoryBlock formatBody (int tag, int bits, int size, int subFormatTag = 0)
{
    auto body = tavrel::test::formatChunk ({ tag, 1, 48000, bits, size });
    // For the extensible tag with room for the 40-byte form, bytes 16 onward are replaced by the
    // extension block, with the bit depth and subFormatTag placed in it. The cases pass 1 for
    // integer and 3 for float subformats.
    if (tag == 0xfffe && size >= 40)
    {
        auto* bytes = static_cast<unsigned char*> (body.getData());
        const unsigned char extension[] = { 22, 0, (unsigned char) bits, 0, 4, 0, 0, 0, (unsigned char) subFormatTag, 0, 0, 0,
                                            0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        std::memcpy (bytes + 16, extension, sizeof (extension));
    }
    return body;
}

/** A mono WAV file: the format chunk, then the data chunk. */
juce::MemoryBlock wavFile (const juce::MemoryBlock& format, const juce::MemoryBlock& data)
{
    // Adapts a data block to tavrel::test::wavFile, which takes a pointer and a size.
    return tavrel::test::wavFile (format, data.getData(), data.getSize());
}

template <typename Sample>
juce::MemoryBlock samplesOf (std::initializer_list<Sample> samples)
{
    // The copy is in host byte order. It matches the little-endian layout WAV uses only on
    // little-endian machines.
    return { std::data (samples), samples.size() * sizeof (Sample) };
}
} // namespace

// Each case is a mono 48 kHz file. Success needs a first sample within 1e-4 of the expected one;
// refusal needs empty data and a pass-through.
TEST_F (WavFolder, onlySampleFormatsThatAreReallyDecodedAndSaneLevelsAreRead)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const auto pcm16 = samplesOf<juce::int16> ({ 0x4000, 0, -0x2000, 0 });         // 0.5, 0, -0.25, 0
    const auto float32 = [] (std::initializer_list<float> s) { return samplesOf<float> (s); };
    const auto float64 = [] (std::initializer_list<double> s) { return samplesOf<double> (s); };
    // "Just beyond" uses nextafter toward 100, which gives the next float above the limit, and
    // then negates it, so the magnitude check is tested on a negative value.
    const auto limit = dsp::ImpulseResponse::maxSampleMagnitude;
    // 8192 equal samples. All at 8 must be refused while all at -1.0 must load, so the level is
    // judged over the whole file and not only by the limit on a single sample.
    const auto manyOf = [] (float value)
    {
        const std::vector<float> samples (8192, value);
        return juce::MemoryBlock (samples.data(), samples.size() * sizeof (float));
    };

    struct Case { const char* what; juce::MemoryBlock bytes; std::optional<float> firstSample; };
    const Case cases[] {
        // Widths the framework would read as 32-bit floats, or not at all.
        { "float tag at 8 bits", wavFile (formatBody (3, 8, 16), samplesOf<juce::uint8> ({ 0xc0, 0x80, 0x40, 0x80 })), std::nullopt },
        { "float tag at 16 bits (half floats)", wavFile (formatBody (3, 16, 16), samplesOf<juce::uint16> ({ 0x3800, 0, 0xb400, 0 })), std::nullopt },
        { "float tag at 24 bits", wavFile (formatBody (3, 24, 16), juce::MemoryBlock (12, true)), std::nullopt },
        { "extensible float at 16 bits", wavFile (formatBody (0xfffe, 16, 40, 3), pcm16), std::nullopt },
        { "extensible float at 24 bits", wavFile (formatBody (0xfffe, 24, 40, 3), juce::MemoryBlock (12, true)), std::nullopt },
        { "integer samples of 64 bits", wavFile (formatBody (1, 64, 16), juce::MemoryBlock (32, true)), std::nullopt },
        { "extensible integer of 64 bits", wavFile (formatBody (0xfffe, 64, 40, 1), juce::MemoryBlock (32, true)), std::nullopt },
        { "extensible float at 32 bits", wavFile (formatBody (0xfffe, 32, 40, 3), float32 ({ 0.5f, 0.0f })), 0.5f },
        { "extensible integer at 16 bits", wavFile (formatBody (0xfffe, 16, 40, 1), pcm16), 0.5f },
        // Format chunks of odd size: the pad byte after them is skipped, as RIFF's word alignment asks.
        { "format chunk of 17 bytes", wavFile (formatBody (1, 16, 17), pcm16), 0.5f },
        { "format chunk of 19 bytes", wavFile (formatBody (3, 32, 19), float32 ({ 0.5f, 0.0f })), 0.5f },
        { "format chunk of 18 bytes", wavFile (formatBody (1, 16, 18), pcm16), 0.5f },
        // Samples that are no recording.
        { "float samples of 3e38", wavFile (formatBody (3, 32, 16), float32 ({ 3.0e38f, -3.0e38f })), std::nullopt },
        { "one NaN among real samples", wavFile (formatBody (3, 32, 16), float32 ({ 0.5f, std::nanf (""), 0.1f })), std::nullopt },
        { "an infinite sample", wavFile (formatBody (3, 32, 16), float32 ({ 0.5f, 0.1f, -inf })), std::nullopt },
        { "a file scaled 1000 times beyond full scale", wavFile (formatBody (3, 32, 16), float32 ({ 0.5f, -1000.0f })), std::nullopt },
        { "just beyond the loudest sample read", wavFile (formatBody (3, 32, 16), float32 ({ 0.5f, -std::nextafter (limit, 100.0f) })), std::nullopt },
        { "the loudest sample read", wavFile (formatBody (3, 32, 16), float32 ({ 0.5f, -limit })), 0.5f },
        { "every sample at 8, far too loud together", wavFile (formatBody (3, 32, 16), manyOf (8.0f)), std::nullopt },
        { "every sample at full scale", wavFile (formatBody (3, 32, 16), manyOf (-1.0f)), -1.0f },
        { "doubles beyond the float range", wavFile (formatBody (3, 64, 16), float64 ({ 0.5, 1.0e300 })), std::nullopt },
        { "doubles of 1e6", wavFile (formatBody (3, 64, 16), float64 ({ 0.5, 1.0e6 })), std::nullopt },
        { "doubles within the limit", wavFile (formatBody (3, 64, 16), float64 ({ 0.5, -3.0 })), 0.5f },
    };

    const tavrel::test::Watchdog watchdog ("reading WAV files whose samples are not what they seem");
    for (const auto& c : cases)
    {
        const auto file = writeBytes ("case.wav", c.bytes.getData(), c.bytes.getSize());
        dsp::ImpulseResponse response (file.getFullPathName().toStdString(), 48000.0);
        // The expected state follows only from whether a first sample is expected.
        EXPECT_EQ (response.GetWavState(), c.firstSample.has_value() ? WavState::success : WavState::unreadable) << c.what;
        if (c.firstSample.has_value())
        {
            ASSERT_FALSE (response.GetData().samples.empty()) << c.what;
            EXPECT_NEAR (response.GetData().samples[0], *c.firstSample, 1e-4) << c.what;
        }
        else
        {
            EXPECT_TRUE (response.GetData().samples.empty()) << c.what;
            EXPECT_EQ (passThroughCheck (response), (std::vector<double> { 0.1, -0.2, 0.3, 0.0, 1.0 })) << c.what;
        }
    }
}

TEST_F (WavFolder, namesInAnyAlphabetAndSamplesOfEveryByteValueAreReadAsTheyAre)
{
    // 16-bit samples whose bytes are CR LF, ^Z (which ends a file read in
    // text mode), NUL and 0xFF: each sample must come back exactly.
    const std::initializer_list<juce::int16> awkward { 0x0a0d, 0x1a1a, 0x0d1a, 0x000a, -1, 0x0d0a, 0x1a00 };
    // 16-bit integer PCM at 48 kHz, written exactly as the shipped files are not.
    const auto bytes = wavFile (formatBody (1, 16, 16), samplesOf<juce::int16> (awkward));

    struct Case { juce::String folderName; juce::String fileName; };
    const Case cases[] {
        { "plain", "cab.wav" },
        { juce::CharPointer_UTF8 ("\xc3\x9c" "n\xc3\xaf" "c\xc3\xb6" "d\xc3\xa9"), juce::CharPointer_UTF8 ("M\xc3\xbcller.wav") },
        { juce::CharPointer_UTF8 ("\xe9\x9f\xb3"), juce::CharPointer_UTF8 ("\xe3\x82\xad\xe3\x83\xa3\xe3\x83\x93.wav") },
    };

    for (const auto& c : cases)
    {
        // Puts the file name on every failure message inside this iteration.
        SCOPED_TRACE (c.fileName);
        const auto subfolder = folder.getChildFile (c.folderName);
        // Each case has its own folder name, so createDirectory makes a new subfolder every time.
        ASSERT_TRUE (subfolder.createDirectory().wasOk());
        const auto file = subfolder.getChildFile (c.fileName);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        const auto path = file.getFullPathName().toStdString();
        // The rate probe must open these paths as well as the full load does.
        EXPECT_EQ (dsp::wavFileSampleRate (path), 48000.0);

        dsp::ImpulseResponse response (path, 48000.0);
        ASSERT_EQ (response.GetWavState(), WavState::success);
        const auto& samples = response.GetData().samples;
        ASSERT_EQ (samples.size(), awkward.size());
        size_t i = 0;
        for (const auto sample : awkward)
            EXPECT_FLOAT_EQ (samples[i++], (float) sample / 32768.0f) << "sample " << i;
    }
}
