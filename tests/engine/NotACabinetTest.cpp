// Sounds that are no cabinet response, dropped into a cabinet folder: each is
// refused like an unreadable file or plays within the gain bound, through the
// whole chain at its loudest settings, and the reverb, which keeps its rings
// while it is off, holds nothing absurd for later either.

#include "ChainFixture.h"

#include "../support/NotACabinet.h"
#include "../support/Watchdog.h"
#include "PresetTestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace std::chrono_literals;
using tavrel::chaintest::setParameter;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** The loudest output of `seconds` of a 1 kHz sine of 0.2 (or silence), stereo, at the processor's rate. */
float playPeak (EqAudioProcessor& processor, double seconds, double amplitude = 0.2, double sampleRate = rate)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    const auto blocks = (int) (seconds * sampleRate / blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, (float) (amplitude * std::sin (2.0 * M_PI * 1000.0 * (b * blockSize + i) / sampleRate)));
        processor.processBlock (buffer, midi);
        peak = std::max (peak, buffer.getMagnitude (0, blockSize));
    }
    return peak;
}

void selectGain (EqAudioProcessor& processor, float gain)
{
    processor.apvts.getParameterAsValue ("amp gain") = gain;
    processor.selectAmpModel();
}

/** Every control that raises the level at its top, the cabinet on. */
void turnEverythingUp (EqAudioProcessor& processor)
{
    for (auto [id, value] : { std::pair { "input gain", 20.0f }, { "output gain", 20.0f }, { "reverb", 1.0f }, { "delay mix", 1.0f } })
        setParameter (processor, id, value);
    selectGain (processor, 10.0f);
    processor.irEnabled = true;
}

/** Every level control back at its default, the reverb off (skipped, so its rings keep what they hold). */
void backToDefaults (EqAudioProcessor& processor)
{
    for (auto [id, value] : { std::pair { "input gain", 0.0f }, { "output gain", 0.0f }, { "reverb", 0.0f }, { "delay mix", 0.0f } })
        setParameter (processor, id, value);
    selectGain (processor, 8.0f);
}

struct Levels
{
    float loudest;    // while the response plays, everything up
    float reverbBack; // the reverb raised again later, with a factory cabinet at default levels
};

Levels playThenRaiseTheReverb (EqAudioProcessor& processor, std::shared_ptr<dsp::ImpulseResponse> response)
{
    turnEverythingUp (processor);
    processor.pendingIR.post (std::move (response));
    Levels levels {};
    levels.loudest = playPeak (processor, 1.5);

    backToDefaults (processor);
    processor.pendingIR.post (processor.factoryIRs[0]);
    playPeak (processor, 1.0, 0.0);
    setParameter (processor, "reverb", 0.5f);
    levels.reverbBack = playPeak (processor, 0.5, 0.0);
    return levels;
}
} // namespace

TEST (NotACabinet, aSoundThatIsNoCabinetIsRefusedOrPlaysWithinTheBoundAndTheReverbKeepsNothingAbsurd)
{
    const tavrel::test::ScopedPresetFolders folders;
    const tavrel::test::Watchdog watchdog ("playing sounds that are no cabinet", 300s);

    // A refused response passes the signal through: as one without samples does.
    auto uncovered = tavrel::test::makePreparedProcessor (rate, blockSize);
    const auto passThrough = playThenRaiseTheReverb (*uncovered, std::make_shared<dsp::ImpulseResponse> (dsp::IRData {}, rate));

    // What the loudest response the bound allows at the signal's frequency makes of it (10.1 and 0.30;
    // the loudest factory cabinet: 3.0 and 0.09; no cabinet: 2.1 and 0.08).
    const float loudestCeiling = 12.0f, reverbCeiling = 0.4f;

    for (const auto& sound : tavrel::test::notACabinetTable (dsp::ImpulseResponse::maxResponseGain))
    {
        SCOPED_TRACE (sound.what);
        auto processor = tavrel::test::makePreparedProcessor (rate, blockSize);
        const auto file = folders.root.getChildFile ("irs").getChildFile ("sound.wav");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (sound.wav.getData(), sound.wav.getSize()));
        ASSERT_EQ (processor->loadCustomIRs (file.getFullPathName()), juce::StringArray ({ "sound", "Off" }));
        // Chosen as the box does: the response is built from its file now.
        const auto chosen = processor->customIRAt (0);
        ASSERT_NE (chosen, nullptr);
        EXPECT_EQ (chosen->GetWavState() == dsp::ImpulseResponse::WavState::success, sound.accepted);

        const auto levels = playThenRaiseTheReverb (*processor, chosen);
        EXPECT_LE (levels.loudest, loudestCeiling);
        EXPECT_LE (levels.reverbBack, reverbCeiling);
        if (! sound.accepted)
        {
            EXPECT_EQ (levels.loudest, passThrough.loudest);
            EXPECT_EQ (levels.reverbBack, passThrough.reverbBack);
        }
    }
}

TEST (NotACabinet, loudSamplesThatOnlySomeHostRatesReadAreRefusedAtEveryRateAndASineStaysWithinTheBound)
{
    // A quiet cabinet, then a stretch of a 1 kHz tone of 1e12 where only builds
    // for 22.05 to 23.4 kHz read it (the resampler's margin beyond their taps),
    // named by the state at 48 kHz and played on as the host moves from rate
    // to rate: refused at every rate, so a 1 kHz sine with every level control
    // at its top stays within the chain's bound. A stretch past all that is
    // read of a file never sounds.
    using tavrel::test::notacabinet::floatWav, tavrel::test::notacabinet::marginSpan, tavrel::test::notacabinet::tapSpan;
    using tavrel::test::notacabinet::quietThenLoud;
    const tavrel::test::ScopedPresetFolders folders;
    const tavrel::test::Watchdog watchdog ("playing loud samples at every host rate", 300s);
    const float loudestCeiling = 12.0f;

    // Every rate for a 48 kHz file; for the others the rates whose builds read their margin.
    struct Row { const char* what; double fileRate; size_t begin, end; bool accepted; std::vector<double> hostRates; };
    std::vector<Row> rows;
    for (const auto& [fileRate, hostRates] : { std::pair<double, std::vector<double>> { 48000.0, { 8000, 11025, 16000, 22050, 22051, 23000, 23400, 48000, 96000, 384000 } },
                                               { 44100.0, { 22050, 22051, 23000 } },
                                               { 96000.0, { 22050, 22051, 23400 } } })
    {
        const auto taps = tapSpan (fileRate, 22050.0), margin = marginSpan (fileRate, 22050.0);
        rows.push_back ({ "in the resampler's margin at 22.05 kHz", fileRate, taps, taps + margin, false, hostRates });
    }
    const auto read = tapSpan (rate, 22050.0) + marginSpan (rate, 22050.0);
    rows.push_back ({ "past all that is read of the file", rate, read, read + marginSpan (rate, 22050.0), true, { 8000, 22050, 384000 } });

    for (const auto& row : rows)
    {
        auto processor = tavrel::test::makePreparedProcessor (rate, blockSize);
        const auto file = folders.root.getChildFile ("irs").getChildFile ("quiet then loud.wav");
        const auto wav = floatWav (quietThenLoud (row.fileRate, row.begin, row.end, 1.0e12), row.fileRate);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (wav.getData(), wav.getSize()));

        // Named as a restore or a preset names it, and chosen at 48 kHz.
        auto& tree = processor->apvts.state;
        tree.setProperty ("lastTouchedDropdown", false, nullptr);
        tree.setProperty ("customIR", file.getFullPathName(), nullptr);
        tree.setProperty ("customIrOff", false, nullptr);
        processor->applyIRSelection();
        turnEverythingUp (*processor);

        for (const double hostRate : row.hostRates)
        {
            SCOPED_TRACE (juce::String ("loud ") + row.what + ", recorded at " + juce::String (row.fileRate) + " Hz, host at "
                          + juce::String (hostRate) + " Hz");
            processor->setRateAndBufferSizeDetails (hostRate, blockSize);
            processor->prepareToPlay (hostRate, blockSize);
            const auto posted = processor->pendingIR.peekPending();
            ASSERT_NE (posted, nullptr);
            EXPECT_EQ (posted->GetSampleRate(), hostRate);
            EXPECT_EQ (posted->GetWavState() == dsp::ImpulseResponse::WavState::success, row.accepted);
            EXPECT_LE (playPeak (*processor, 0.5, 0.2, hostRate), loudestCeiling);
        }
    }
}

TEST (NotACabinet, theFactoryResponsesLieFarWithinTheBound)
{
    // Their gain at the loudest frequency, over every sample a build at 8 kHz reads: all of them.
    using tavrel::test::notacabinet::marginSpan, tavrel::test::notacabinet::tapSpan;
    auto processor = tavrel::test::makeProcessor();
    for (size_t index = 0; index < processor->factoryIRSources.size(); ++index)
    {
        SCOPED_TRACE ("factory response " + juce::String ((int) index + 1));
        const auto& samples = processor->factoryIRSources[index]->GetData().samples;
        const auto reaching = std::min (samples.size(), tapSpan (48000.0, 8000.0) + marginSpan (48000.0, 8000.0));
        const auto gain = tavrel::test::peakGainOf (std::vector<double> (samples.begin(), samples.begin() + (std::ptrdiff_t) reaching));
        EXPECT_GE (gain, 9.5);
        EXPECT_LE (gain, 19.5);
        EXPECT_LE (gain * std::pow (10.0, 10.0 / 20.0), dsp::ImpulseResponse::maxResponseGain) << "10 dB to spare";
    }
}
