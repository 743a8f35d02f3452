// Samples that are not finite or far beyond any real signal, from a host
// block or a user's cabinet file: the output stays finite and sane, no stage
// keeps them once their cause is gone, and no model plays them again later.

#include "ChainFixture.h"

#include "../support/PeakGain.h"
#include "../support/TestWavFiles.h"
#include "../support/Watchdog.h"
#include "PresetTestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace std::chrono_literals;
using tavrel::chaintest::setParameter;
using tavrel::test::Watchdog;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double audible = 0.01;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
/** The output limit as the program states it (+60 dB over full scale), pinned here on its own. */
constexpr float outputLimit = 1000.0f;

/** What a stretch of played sound looked like. */
struct Played
{
    bool finite = true;
    float peak = 0.0f;
    double firstBlockRms = 0.0;
    double rms = 0.0; // of the second half
    std::vector<float> samples; // every channel of every block, in order
};

/** Plays `blocks` blocks of a 220 Hz sine at -12 dBFS, or of `constant` when given. */
Played play (EqAudioProcessor& processor, int blocks, int channels = 2, std::optional<float> constant = {})
{
    Played played;
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    double sumOfSquares = 0.0;
    long counted = 0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, constant.value_or (0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (b * blockSize + i) / rate)));
        processor.processBlock (buffer, midi);

        double blockSum = 0.0;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const float y = buffer.getSample (c, i);
                played.samples.push_back (y);
                played.finite = played.finite && std::isfinite (y);
                played.peak = std::max (played.peak, std::abs (y));
                blockSum += (double) y * y;
            }
        if (b == 0)
            played.firstBlockRms = std::sqrt (blockSum / (channels * blockSize));
        if (b >= blocks / 2)
        {
            sumOfSquares += blockSum;
            counted += channels * blockSize;
        }
    }
    played.rms = counted > 0 ? std::sqrt (sumOfSquares / (double) counted) : 0.0;
    return played;
}

double decibelsBetween (double rms, double referenceRms) { return 20.0 * std::log10 (rms / referenceRms); }

/** Selects the model for `gain` as the central knob does. */
void selectGain (EqAudioProcessor& processor, float gain)
{
    processor.apvts.getParameterAsValue ("amp gain") = gain;
    processor.selectAmpModel();
}

template <typename Sample>
juce::MemoryBlock monoWav (int formatTag, int bits, int formatBytes, const std::vector<Sample>& samples)
{
    const auto format = tavrel::test::formatChunk ({ formatTag, 1, 48000, bits, formatBytes });
    return tavrel::test::wavFile (format, samples.data(), samples.size() * sizeof (Sample));
}

/** A decaying response shaped like a real cabinet's, peaking at `peak`. */
std::vector<float> cabinetLike (float peak, size_t length = 2400)
{
    std::vector<float> samples (length);
    for (size_t i = 0; i < length; ++i)
        samples[i] = peak * (float) (std::cos (0.3 * (double) i) * std::exp (-(double) i / 30.0));
    return samples;
}

std::vector<juce::int16> asPcm16 (const std::vector<float>& samples)
{
    std::vector<juce::int16> pcm;
    for (float s : samples)
        pcm.push_back ((juce::int16) std::lround (s * 32767.0f));
    return pcm;
}

/** A resonance at 220 Hz, as loud there as the gain bound allows. */
std::vector<float> loudestResonance()
{
    std::vector<double> samples (9000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::cos (2.0 * M_PI * 220.0 * (double) i / rate) * std::exp (-(double) i / 2400.0);
    const double scale = 0.99 * dsp::ImpulseResponse::maxResponseGain / tavrel::test::peakGainOf (samples);
    std::vector<float> scaled;
    for (double s : samples)
        scaled.push_back ((float) (s * scale));
    return scaled;
}
} // namespace

TEST (PoisonedSignal, aCabinetFileWhoseSamplesAreNotWhatTheySeemNeverReachesTheHostAndLeavesNothingBehind)
{
    const tavrel::test::ScopedPresetFolders folders;
    auto withNaN = cabinetLike (1.0f);
    withNaN[100] = notANumber;
    // 9000 samples at 48 kHz, all of them reaching the taps: the loudest response of one sign that an
    // earlier bound on the root-sum-square (128) let through, +82 dB at 0 Hz.
    const auto oneSignTap = (float) (0.999 * 128.0 / std::sqrt (9000.0));

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool read;
        float ceiling; // the loudest output allowed while it plays, at +20 dB output gain
    };
    const Case cases[] {
        { "float tag at 8 bits", monoWav<juce::uint8> (3, 8, 16, std::vector<juce::uint8> (2400, 0x7f)), false, 50.0f },
        { "float tag at 16 bits (half floats)", monoWav<juce::uint16> (3, 16, 16, std::vector<juce::uint16> (2400, 0x7bff)), false, 50.0f },
        { "float tag at 24 bits", monoWav<juce::uint8> (3, 24, 16, std::vector<juce::uint8> (7200, 0x7f)), false, 50.0f },
        { "float samples of 3e38", monoWav<float> (3, 32, 16, std::vector<float> (2400, 3.0e38f)), false, 50.0f },
        { "a real response scaled 1e6 beyond full scale", monoWav<float> (3, 32, 16, cabinetLike (1.0e6f)), false, 50.0f },
        { "a real response with one NaN", monoWav<float> (3, 32, 16, withNaN), false, 50.0f },
        { "a format chunk of 17 bytes", monoWav<juce::int16> (1, 16, 17, asPcm16 (cabinetLike (0.9f))), true, 50.0f },
        { "a format chunk of 19 bytes", monoWav<float> (3, 32, 19, cabinetLike (1.0f)), true, 50.0f },
        // Every sample within the limit, but together far too loud.
        { "every tap at 64", monoWav<float> (3, 32, 16, std::vector<float> (9000, 64.0f)), false, 50.0f },
        { "every tap of one sign at 1.35", monoWav<float> (3, 32, 16, std::vector<float> (9000, oneSignTap)), false, 50.0f },
        // The worst a file within the bound can do to this signal: all of its gain where the signal is.
        { "the loudest response read", monoWav<float> (3, 32, 16, loudestResonance()), true, 50.0f },
    };

    const auto makeChain = []
    {
        auto processor = tavrel::test::makePreparedProcessor (rate, blockSize);
        setParameter (*processor, "output gain", 20.0f);
        setParameter (*processor, "reverb", 0.5f);
        setParameter (*processor, "delay mix", 0.3f);
        processor->irEnabled = true;
        return processor;
    };
    // What the factory cabinet sounds like when nothing came before it.
    auto reference = makeChain();
    reference->pendingIR.post (reference->factoryIRs[0]);
    play (*reference, 260);
    const auto expected = play (*reference, 60);

    const Watchdog watchdog ("playing cabinet files whose samples are not what they seem", 300s);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeChain();

        const auto file = folders.root.getChildFile ("irs").getChildFile ("cab.wav");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        ASSERT_EQ (processor->loadCustomIRs (file.getFullPathName()), juce::StringArray ({ "cab", "Off" }));
        // Chosen as the box does: the response is built from its file now.
        const auto chosen = processor->customIRAt (0);
        ASSERT_NE (chosen, nullptr);
        EXPECT_EQ (chosen->GetWavState() == dsp::ImpulseResponse::WavState::success, c.read);

        processor->pendingIR.post (chosen);
        const auto custom = play (*processor, 60);
        EXPECT_TRUE (custom.finite);
        EXPECT_LE (custom.peak, c.ceiling);
        EXPECT_GT (custom.rms, audible);

        // A factory cabinet afterwards sounds as it should: no stage kept anything of the file.
        processor->pendingIR.post (processor->factoryIRs[0]);
        play (*processor, 200);
        const auto factory = play (*processor, 60);
        EXPECT_TRUE (factory.finite);
        EXPECT_LT (factory.peak, 50.0f);
        EXPECT_NEAR (decibelsBetween (factory.rms, expected.rms), 0.0, 0.5);

        // Nothing of the list or the state is lost.
        EXPECT_EQ (processor->customIRPaths, juce::StringArray (file.getFullPathName()));
        EXPECT_EQ (processor->customIRBox.getNumItems(), 2);
        EXPECT_FLOAT_EQ (tavrel::chaintest::parameterValue (*processor, "output gain"), 20.0f);
    }
}

TEST (PoisonedSignal, aHostBlockThatIsNotFiniteOrAbsurdLeavesNothingBehindWithoutAPreparation)
{
    struct Case
    {
        float value;
        int channels;
    };
    const Case cases[] { { notANumber, 2 }, { infinity, 2 }, { -infinity, 1 }, { 3.0e38f, 2 }, { -1.0e30f, 1 } };

    const Watchdog watchdog ("host blocks that are not finite", 300s);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value) + ", " + juce::String (c.channels) + " channels");
        // The same chain twice: one gets the host's broken blocks, the other silence in their place.
        std::unique_ptr<EqAudioProcessor> chains[2];
        for (auto& processor : chains)
        {
            processor = tavrel::test::makePreparedProcessor (rate, blockSize, c.channels);
            setParameter (*processor, "output gain", 20.0f);
            setParameter (*processor, "reverb", 0.5f);
            setParameter (*processor, "delay mix", 0.5f);
            setParameter (*processor, "noise gate", -60.0f);
            setParameter (*processor, "is gain 2", 1.0f);
            processor->pendingIR.post (processor->factoryIRs[3]);
            processor->irEnabled = true;
            play (*processor, 30, c.channels);
        }
        auto& poisoned = *chains[0];
        auto& reference = *chains[1];

        const auto during = play (poisoned, 4, c.channels, c.value);
        const auto silence = play (reference, 4, c.channels, 0.0f);
        EXPECT_TRUE (during.finite);
        EXPECT_LE (during.peak, outputLimit);

        // A value that is not finite enters as silence: while it lasts and after, the two play the same samples.
        const auto next = play (poisoned, 2, c.channels);
        const auto expectedNext = play (reference, 2, c.channels);
        if (! std::isfinite (c.value))
        {
            EXPECT_EQ (during.samples, silence.samples);
            EXPECT_EQ (next.samples, expectedNext.samples);
        }

        // Once the echoes of the blocks have died away, no stage holds anything of them.
        play (poisoned, 200, c.channels);
        play (reference, 200, c.channels);
        const auto after = play (poisoned, 60, c.channels);
        const auto expected = play (reference, 60, c.channels);
        EXPECT_TRUE (after.finite);
        EXPECT_LT (after.peak, 50.0f);
        EXPECT_NEAR (decibelsBetween (after.rms, expected.rms), 0.0, 0.5);
    }
}

TEST (PoisonedSignal, aModelPoisonedInAnEarlierTurnPlaysCleanWhenItComesBack)
{
    // At 44.1 kHz the models run through the resamplers.
    for (const double hostRate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (juce::String (hostRate) + " Hz");
        auto processor = tavrel::test::makePreparedProcessor (hostRate, blockSize);
        // No stage after the amplifier that carries sound over from earlier blocks.
        setParameter (*processor, "reverb", 0.0f);
        processor->irEnabled = false;
        play (*processor, 30); // the crossfade of the preparation's selection is over

        // The model for 9.0 had its turn, and a value that slipped past every check once poisoned its history.
        auto& model = processor->ampModels[16];
        std::vector<double> poison (64, (double) notANumber);
        model->process (poison.data(), poison.data(), (int) poison.size());

        // Another model without a crossfade, then the poisoned one back, both between steps.
        selectGain (*processor, 8.7f);
        play (*processor, 10);
        selectGain (*processor, 9.2f);
        ASSERT_EQ (processor->pendingAmpModel.peekPending(), model);
        EXPECT_EQ (tavrel::chaintest::parameterValue (*processor, "amp smooth"), 0.0f);
        const auto back = play (*processor, 40);

        EXPECT_TRUE (back.finite);
        EXPECT_GT (back.rms, audible);
        // Its very first block already plays: it was cleared when taken, not silenced after playing NaN.
        EXPECT_GT (back.firstBlockRms, audible);
        EXPECT_LT (back.firstBlockRms, 0.5); // not the soft clipper's limit
        EXPECT_FALSE (model->ClearStateIfNotFinite());
    }
}

namespace
{
/** A model whose own feedback runs away: each sample adds eight times the last
    output, so a sine of 0.25 overflows to infinity within a block. */
class RunawayModel : public nam::DSP
{
public:
    RunawayModel() : nam::DSP (48000.0) {}

    void process (double* input, double* output, int numFrames) noexcept override
    {
        for (int i = 0; i < numFrames; ++i)
            output[i] = last = input[i] + 8.0 * last;
    }

    int GetPrewarmSamples() const noexcept override { return 0; }
    bool historyIsFinite() const noexcept { return stateIsFinite(); }

protected:
    void clearState() noexcept override { last = 0.0; }
    bool stateIsFinite() const noexcept override { return std::isfinite (last); }

private:
    double last = 0.0;
};
} // namespace

TEST (PoisonedSignal, aModelThatPlaysAValueThatIsNotFiniteIsClearedInThatVeryBlock)
{
    const auto model = std::make_shared<RunawayModel>();
    auto processor = tavrel::chaintest::makeNeutralChain (rate, 2, model, blockSize);

    // Every block runs away to infinity anew: each one ends with the history cleared, and plays.
    for (int block = 0; block < 4; ++block)
    {
        SCOPED_TRACE ("block " + juce::String (block));
        const auto played = play (*processor, 1);
        EXPECT_TRUE (played.finite);
        EXPECT_TRUE (model->historyIsFinite());
        EXPECT_GT (played.rms, audible);
    }
}

/** A linear sweep from 20 Hz to 20 kHz over `count` samples at 48 kHz. */
std::vector<float> linearSweep (size_t count, double amplitude)
{
    std::vector<float> samples (count);
    const double seconds = (double) count / rate;
    for (size_t n = 0; n < count; ++n)
    {
        const double t = (double) n / rate;
        samples[n] = (float) (amplitude * std::sin (2.0 * M_PI * (20.0 * t + 0.5 * 19980.0 / seconds * t * t)));
    }
    return samples;
}

TEST (PoisonedSignal, theOutputLimitHoldsWhatASignalMatchedToAnAcceptedResponseMakes)
{
    // A sweep is as loud at every frequency as a cabinet may be, and a sweep played backwards
    // through it comes out as one sharp peak: the sum of every tap's magnitude.
    const auto response = std::make_shared<dsp::ImpulseResponse> (dsp::IRData { linearSweep (8192, 0.7), rate }, rate);
    ASSERT_EQ (response->GetWavState(), dsp::ImpulseResponse::WavState::success);

    auto processor = tavrel::chaintest::makeNeutralChain (rate, 2, tavrel::chaintest::makeGainModel (10.0), blockSize);
    setParameter (*processor, "output gain", 20.0f);
    processor->pendingIR.post (response);
    processor->irEnabled = true;

    auto input = std::vector<float> ((size_t) (0.3 * rate), 0.0f);
    const auto sweep = linearSweep (8192, 1.0);
    input.insert (input.end(), sweep.rbegin(), sweep.rend());
    input.resize (input.size() + 4096, 0.0f);
    const auto output = tavrel::chaintest::render (*processor, tavrel::chaintest::onChannels (input, 2), blockSize);

    float peak = 0.0f;
    for (const auto& channel : output)
        for (float y : channel)
        {
            ASSERT_TRUE (std::isfinite (y));
            peak = std::max (peak, std::abs (y));
        }
    EXPECT_EQ (peak, outputLimit) << "the limit is reached, and holds";
}
