/*
 * Tests EqAudioProcessor's signal chain stage by stage, through the chain fixture's helpers. Most
 * tests build a prepared chain with makeNeutralChain and a plain gain model, so each stage's
 * effect can be predicted. They then post models or cabinets or set parameters, render signals in
 * host-sized blocks, and compare the result with a second chain, a hand-worked number, or the
 * processor's own fields (work buffers, smoothers, crossfade position, reverb ring indices).
 * FixedPlayHead gives the delay a chosen tempo answer, and impulse and sine build inputs.
 * makeDefaultChain builds the full default sound for the whole-chain tests at the end.
 */
#include "ChainFixture.h"
#include "../support/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tavrel::chaintest;
using tavrel::test::ScopedWrapperType;

namespace
{
/** A host play head with a fixed answer. */
class FixedPlayHead : public juce::AudioPlayHead
{
public:
    // noPosition gives no position at all, noTempo a position without a bpm, and tempo a position
    // carrying the bpm passed in.
    enum class Answer { noPosition, noTempo, tempo };

    FixedPlayHead (Answer a, double bpm = 0.0) : answer (a), tempo (bpm) {}

    // Returns an empty Optional for noPosition. Otherwise it returns a PositionInfo that has a bpm
    // only for Answer::tempo, even when that bpm is zero or negative.
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (answer == Answer::noPosition)
            return {};
        PositionInfo info;
        if (answer == Answer::tempo)
            info.setBpm (tempo);
        return info;
    }

private:
    Answer answer;
    double tempo;
};

// A single spike at sample 0 followed by zeros. The length must be at least one.
std::vector<float> impulse (size_t length, float height = 0.5f)
{
    std::vector<float> x (length);
    x[0] = height;
    return x;
}

// Starts at phase zero, so x[0] is always 0. Tests that need a non-zero first sample overwrite it.
std::vector<float> sine (size_t length, double frequency, double rate, float amplitude)
{
    std::vector<float> x (length);
    for (size_t i = 0; i < length; ++i)
        x[i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) i / rate);
    return x;
}

// Rejects NaN, infinities and subnormals but accepts exact zero. For example, 1e-40f is subnormal
// and fails.
bool isFiniteAndNormal (float x)
{
    return std::isfinite (x) && (x == 0.0f || std::fpclassify (x) == FP_NORMAL);
}
} // namespace

//==============================================================================
TEST (SignalChain, InputGainScalesAsAPowerRatioAndOutputGainAsAnAmplitude)
{
    // Tiny signals keep the soft clipper linear, so the output scales with the gain laws alone.
    struct Case { const char* id; float decibels; double expectedFactor; };
    // Input gain follows 10^(dB/10): 10 dB gives 10 and -20 dB gives 0.01. Output gain follows
    // 10^(dB/20): 10 dB gives 3.1623 and -6 dB gives 0.50119.
    for (auto c : { Case { "input gain", 10.0f, 10.0 }, Case { "input gain", -20.0f, 0.01 },
                    Case { "output gain", 10.0f, 3.16227766 }, Case { "output gain", -6.0f, 0.50118723 } })
    {
        const auto signal = sine (20000, 440.0, 48000.0, 1.0e-4f);
        auto reference = makeNeutralChain (48000.0, 2, makeGainModel (1.0));
        auto scaled = makeNeutralChain (48000.0, 2, makeGainModel (1.0));
        setParameter (*scaled, c.id, c.decibels);

        const auto plain = render (*reference, onChannels (signal, 2), 512);
        const auto gained = render (*scaled, onChannels (signal, 2), 512);
        // These samples lie after the 9600-step ramps have settled, so the ratio shows the final
        // gain alone. The tolerance is 0.1%.
        for (size_t i : { size_t { 15000 }, size_t { 17321 }, size_t { 19999 } })
            for (int ch : { 0, 1 })
                EXPECT_NEAR (gained[(size_t) ch][i] / plain[(size_t) ch][i], c.expectedFactor, 1e-3 * c.expectedFactor)
                    << c.id << " " << c.decibels << " dB, sample " << i;
    }
}

TEST (SignalChain, StereoBlocksStepTheRampsTwiceAsFastAsMonoBlocks)
{
    // Both channels step the same smoother, channel 1 after channel 0: 9600 steps pass in 4800 stereo samples.
    for (int channels : { 1, 2 })
    {
        auto processor = makeNeutralChain (48000.0, channels, makeGainModel (1.0));
        setParameter (*processor, "input gain", 6.0f);
        setParameter (*processor, "eq1", 3.0f);
        setParameter (*processor, "output gain", -3.0f);
        // Mono needs 9600 samples and stereo 4800, because each stereo sample steps the shared
        // smoothers twice.
        const size_t rampSamples = (size_t) (9600 / channels);

        (void) render (*processor, onChannels (std::vector<float> (rampSamples - 1), channels), 256);
        EXPECT_TRUE (processor->inputGainSmoothed.isSmoothing()) << channels;
        EXPECT_TRUE (processor->eq1Smoothed.isSmoothing()) << channels;
        EXPECT_TRUE (processor->outputGainSmoothed.isSmoothing()) << channels;

        (void) render (*processor, onChannels (std::vector<float> (1), channels), 1);
        EXPECT_FALSE (processor->inputGainSmoothed.isSmoothing()) << channels;
        EXPECT_FALSE (processor->eq1Smoothed.isSmoothing()) << channels;
        EXPECT_FALSE (processor->outputGainSmoothed.isSmoothing()) << channels;
    }
}

TEST (SignalChain, DifferentLeftAndRightInputsLeaveTheAmplifierAsOneSignalOnBothChannels)
{
    auto processor = makeNeutralChain (48000.0, 2, makeGainModel (1.0));
    // Different tones on the left and right, so a chain that kept the channels apart would fail
    // the equality below.
    Audio input { sine (4096, 200.0, 48000.0, 0.3f), sine (4096, 1234.0, 48000.0, 0.1f) };
    const auto output = render (*processor, input, 512);
    EXPECT_EQ (output[0], output[1]);
    // The last 512-sample block starts at 3584. The amplifier's input there must be the mean of
    // left and right at the same position.
    EXPECT_NEAR (processor->workBuffers[0][100], (input[0][4096 - 512 + 100] + input[1][4096 - 512 + 100]) * 0.5, 1e-7);
}

TEST (SignalChain, MetersRiseAtOnceAndFallOverHalfASecond)
{
    auto processor = makeNeutralChain (48000.0, 1, makeGainModel (1.0));
    EXPECT_EQ (processor->inputLevel.get(), -100.0f);

    // A full-scale square wave has an RMS of 1: 0 dB.
    std::vector<float> loud (480);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = (i / 24) % 2 == 0 ? 1.0f : -1.0f;
    (void) render (*processor, { loud }, 480);
    EXPECT_NEAR (processor->inputLevel.get(), 0.0f, 1e-4f);
    EXPECT_GT (processor->outputLevel.get(), -20.0f);

    // The first silent block sets the fall going; from then on it takes 24000 samples.
    (void) render (*processor, { std::vector<float> (480) }, 480);
    EXPECT_NEAR (processor->inputLevel.get(), 0.0f, 1e-4f);
    (void) render (*processor, { std::vector<float> (12000) }, 480);
    EXPECT_NEAR (processor->inputLevel.get(), -50.0f, 0.01f) << "halfway down after a quarter second";

    (void) render (*processor, { std::vector<float> (12000) }, 480);
    EXPECT_EQ (processor->inputLevel.get(), -100.0f);
}

TEST (SignalChain, EmptyBlockTakesWhatWasPostedAndSendsBothMetersTowardsSilence)
{
    auto processor = makeNeutralChain (48000.0, 2, makeGainModel (1.0));
    (void) render (*processor, onChannels (std::vector<float> (512, 0.5f), 2), 512);
    const float before = processor->inputLevel.get();
    ASSERT_GT (before, -10.0f);

    const auto model = makeGainModel (3.0);
    const auto response = makeTestIR (48000.0);
    processor->pendingAmpModel.post (model);
    processor->pendingIR.post (response);

    // A buffer of two channels and zero samples, handed straight to processBlock.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor->processBlock (empty, midi);
    // The meter value itself is unchanged; only its ramp target moves to -100.
    EXPECT_EQ (processor->inputLevel.get(), before);
    EXPECT_EQ (processor->inputLevel.ramp.getTargetValue(), -100.0f);
    EXPECT_EQ (processor->outputLevel.ramp.getTargetValue(), -100.0f);

    // A block without samples is still a block: the hand-overs happen in it, not one block later.
    EXPECT_EQ (processor->currentAmpModel, model);
    EXPECT_EQ (processor->currentIR, response);
    EXPECT_FALSE (processor->pendingAmpModel.hasPending());
    EXPECT_FALSE (processor->pendingIR.hasPending());
}

TEST (SignalChain, GateIsBypassedAtMinus100AndRunsFromMinus99)
{
    // A -120 dB signal lies far below either threshold: only a running gate can attenuate it.
    const auto quiet = sine (48000, 220.0, 48000.0, 1.0e-6f);
    auto bypassed = makeNeutralChain (48000.0, 1, makeGainModel (1.0));
    auto gated = makeNeutralChain (48000.0, 1, makeGainModel (1.0));
    setParameter (*gated, "noise gate", -99.0f);
    auto reference = makeNeutralChain (48000.0, 1, makeGainModel (2.0));

    const auto open = render (*bypassed, { quiet }, 512);
    const auto closed = render (*gated, { quiet }, 512);
    const auto doubled = render (*reference, { quiet }, 512);

    // Bypassed, the chain stays linear: twice the model gain gives twice the output.
    for (size_t i : { size_t { 30000 }, size_t { 40000 } })
        EXPECT_NEAR (doubled[0][i], 2.0f * open[0][i], 1e-6f * std::abs (doubled[0][i]) + 1e-15f);
    // A running gate must cut the quiet tone by more than 40 dB compared with the bypassed chain.
    EXPECT_LT (rmsDb (closed[0], 24000), rmsDb (open[0], 24000) - 40.0);
}

TEST (SignalChain, GateRunsWithItsTimesRatioAndTheHostRate)
{
    // A loud burst, a fall far below the threshold, a stretch just below it and the burst again:
    // the averaging time, ratio, open and close times and the rate all shape the gain here. (The
    // hold time cannot show: with denormals flushed the gate's reduction never quite reaches 0 dB,
    // so it never holds.) The chain's gated signal must be what a gate set up by hand with the
    // chain's settings makes of it.
    const double rate = 44100.0;
    const float threshold = -50.0f;
    std::vector<float> signal;
    // 0.1 s, 0.1 s, 0.06 s and 0.1 s at 44.1 kHz make 4410 + 4410 + 2646 + 4410 = 15876 samples,
    // exactly 36 blocks of 441. The quiet parts lie near -70 dB and -54 dB, against a -50 dB
    // threshold.
    for (auto [seconds, amplitude] : { std::pair { 0.1, 0.1f }, { 0.1, 3.0e-4f }, { 0.06, 2.0e-3f }, { 0.1, 0.1f } })
    {
        const auto part = sine ((size_t) (seconds * rate), 330.0, rate, amplitude);
        signal.insert (signal.end(), part.begin(), part.end());
    }

    auto processor = makeNeutralChain (rate, 1, makeGainModel (1.0));
    setParameter (*processor, "noise gate", threshold);

    // A gate built by hand: the trigger feeds its gain listener, and the two run the same settings
    // and rate as the chain.
    dsp::noise_gate::Trigger trigger;
    dsp::noise_gate::Gain gain;
    trigger.AddListener (&gain);
    trigger.SetParams (dsp::noise_gate::TriggerParams (0.01, threshold, 0.1, 0.005, 0.0, 0.01));
    trigger.SetSampleRate (rate);

    constexpr int block = 441;
    juce::AudioBuffer<float> buffer (1, block);
    juce::MidiBuffer midi;
    double deepestCut = 1.0;
    for (size_t start = 0; start + block <= signal.size(); start += block)
    {
        buffer.copyFrom (0, 0, signal.data() + start, block);
        processor->processBlock (buffer, midi);

        std::vector<double> input (signal.begin() + (long) start, signal.begin() + (long) start + block);
        double* channels[1] = { input.data() };
        juce::ScopedNoDenormals noDenormals; // as in the chain
        // The trigger and the gain process each block in the same order and size as the chain, so
        // their states stay in step with the chain's.
        const double* gated = gain.Process (trigger.Process (channels, 1, block), 1, block)[0];

        for (int i = 0; i < block; ++i)
        {
            // workBuffers[0] holds the chain's gated signal for the block just processed. The
            // tolerance allows for the chain working from float input.
            ASSERT_NEAR (processor->workBuffers[0][(size_t) i], gated[i], 1.0e-12 + 1.0e-9 * std::abs (gated[i]))
                << "sample " << start + (size_t) i;
            if (input[(size_t) i] != 0.0)
                deepestCut = std::min (deepestCut, gated[i] / input[(size_t) i]);
        }
    }
    EXPECT_LT (deepestCut, 0.01) << "the signal must drive the gate well shut";
}

TEST (SignalChain, CrossfadeLastsFifthOfASecondAndStartsWithTheLowPassedPreviousModel)
{
    // The block sizes cover the crossfade in many blocks, in exactly one 9600-sample block, and in
    // one block longer than the crossfade.
    for (int blockSize : { 512, 9600, 10000 })
    {
        auto processor = makeNeutralChain (48000.0, 1, makeGainModel (1.0));
        auto next = makeGainModel (2.0);
        processor->pendingAmpModel.post (next);
        setParameter (*processor, "amp smooth", 1.0f);

        auto signal = sine (9600, 300.0, 48000.0, 0.25f);
        signal[0] = 0.25f;
        const auto firstInput = (double) signal[0];
        juce::AudioBuffer<float> buffer (1, 1);
        juce::MidiBuffer midi;
        buffer.setSample (0, 0, signal[0]);
        // A single one-sample block, so the previous model's low-pass starts from rest.
        processor->processBlock (buffer, midi);

        // A one-pole low-pass at 3 kHz starting from rest gives h / (1 + h) of its first input.
        // With h = tan(pi/16) ≈ 0.199, that is about 0.166.
        const float h = (float) std::tan (juce::MathConstants<double>::pi * 3000.0 / 48000.0);
        EXPECT_NEAR (processor->workBuffers[1][0], (h / (1.0f + h)) * firstInput, 1e-9) << "previous model, low-passed";

        (void) render (*processor, { std::vector<float> (signal.begin() + 1, signal.end() - 1) }, blockSize);
        EXPECT_EQ (parameterValue (*processor, "amp smooth"), 1.0f) << "one sample short of the end";
        EXPECT_EQ (processor->crossfadePosition, 9599);

        (void) render (*processor, { std::vector<float> (2, 0.1f) }, blockSize);
        EXPECT_EQ (parameterValue (*processor, "amp smooth"), 0.0f);
        EXPECT_EQ (processor->crossfadePosition, 0);
        EXPECT_EQ (processor->previousAmpModel, next);
        EXPECT_NEAR (processor->workBuffers[1][1], 2.0 * processor->workBuffers[0][1], 1e-12) << "plain current model";
    }
}

TEST (SignalChain, EndOfCrossfadeReachesListenersAndTheStateSoTheNextSelectionCrossfadesAgain)
{
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float value) override { values.push_back (value); }
        void parameterGestureChanged (int, bool) override {}
        std::vector<float> values;
    } listener;

    auto processor = makeNeutralChain (48000.0, 1, makeGainModel (1.0));
    auto* parameter = processor->apvts.getParameter ("amp smooth");
    setParameter (*processor, "amp smooth", 1.0f);
    processor->pendingAmpModel.post (makeGainModel (2.0));
    // The listener is added after the parameter is turned on, so it records only the chain's own
    // change.
    parameter->addListener (&listener);

    (void) render (*processor, { std::vector<float> (10000, 0.1f) }, 500);
    EXPECT_EQ (parameter->getValue(), 0.0f) << "off at once for the audio side and for hosts that poll";
    // Listener calls are delivered on the message thread, so the queue is pumped before the
    // recorded values are checked.
    tavrel::test::pumpMessagesFor (100);
    parameter->removeListener (&listener);

    ASSERT_FALSE (listener.values.empty());
    EXPECT_EQ (listener.values.back(), 0.0f);
    EXPECT_FALSE ((bool) processor->apvts.getParameterAsValue ("amp smooth").getValue());

    // The model selection turns it on through the state, which must no longer read "on".
    processor->apvts.getParameterAsValue ("amp smooth").setValue (true);
    EXPECT_EQ (parameterValue (*processor, "amp smooth"), 1.0f) << "a new selection turns the crossfade on again";
}

TEST (SignalChain, CrossfadeWithoutAPreviousModelFadesInFromSilence)
{
    auto processor = makeNeutralChain (48000.0, 1, makeGainModel (1.0));
    // No previous model, so the crossfade has nothing to blend from and starts from silence.
    processor->previousAmpModel = nullptr;
    setParameter (*processor, "amp smooth", 1.0f);
    // 12000 samples outlast the 9600-sample crossfade, after which the played model becomes the
    // previous one.
    const auto output = render (*processor, { std::vector<float> (12000, 0.2f) }, 512);
    EXPECT_NEAR (output[0][0], 0.0f, 1e-6f);
    EXPECT_EQ (parameterValue (*processor, "amp smooth"), 0.0f);
    EXPECT_NE (processor->previousAmpModel, nullptr);
}

TEST (SignalChain, ModelChangeDuringPlaybackLeavesNoClick)
{
    // Quarter and four times the gain: a hard switch is a jump; the crossfade must hide it.
    const auto guitar = guitarSignal (48000.0, 1.5);
    ASSERT_FALSE (guitar.empty());
    // Switch where the signal is loud, so a hard switch is a big jump.
    size_t switchAt = 20000;
    // Picks the loudest sample between 20000 and 30000 as the switch point.
    for (size_t i = 20000; i < 30000; ++i)
        if (std::abs (guitar[i]) > std::abs (guitar[switchAt]))
            switchAt = i;

    auto largestStep = [] (const std::vector<float>& x, size_t from, size_t to) {
        float step = 0.0f;
        for (size_t i = from + 1; i < to; ++i)
            step = std::max (step, std::abs (x[i] - x[i - 1]));
        return step;
    };

    auto run = [&] (bool smooth) {
        // Going from 0.25 to 4.0 is a sixteenfold jump in gain.
        auto processor = makeNeutralChain (48000.0, 2, makeGainModel (0.25));
        Audio input = onChannels (guitar, 2);
        Audio head { { input[0].begin(), input[0].begin() + (long) switchAt }, { input[1].begin(), input[1].begin() + (long) switchAt } };
        Audio tail { { input[0].begin() + (long) switchAt, input[0].end() }, { input[1].begin() + (long) switchAt, input[1].end() } };
        auto out = render (*processor, head, 256);
        processor->pendingAmpModel.post (makeGainModel (4.0));
        setParameter (*processor, "amp smooth", smooth ? 1.0f : 0.0f);
        const auto rest = render (*processor, tail, 256);
        out[0].insert (out[0].end(), rest[0].begin(), rest[0].end());
        return out[0];
    };

    const auto smooth = run (true);
    const auto hard = run (false);
    // The normal step is the largest sample-to-sample step in the 0.1 s before the switch and in
    // the 0.1 s just after the 0.2 s crossfade. The switch must stay within 5% of it.
    const float normalStep = std::max (largestStep (smooth, switchAt - 4800, switchAt), largestStep (smooth, switchAt + 9600, switchAt + 14400));
    const float switchStep = largestStep (smooth, switchAt - 8, switchAt + 64);
    EXPECT_LE (switchStep, normalStep * 1.05f);
    EXPECT_GT (largestStep (hard, switchAt - 8, switchAt + 8), normalStep) << "the measure must see a hard switch";
}

TEST (SignalChain, DelayTimeWetLevelAndFeedbackFollowDelayMix)
{
    // At 120 BPM one beat is 24000 samples at 48 kHz.
    struct Row { float mix; int delaySamples; float wet, feedback; };
    // At 120 BPM a beat is 24000 samples, so 3000 is an eighth of a beat, 6000 a quarter, 12000 a
    // half, 18000 three quarters and 36000 one and a half beats.
    const Row rows[] = { { 0.1f, 3000, 0.09f, 0.08f },   { 0.2f, 3000, 0.18f, 0.16f },
                         { 0.3f, 6000, 0.22f, 0.2285714f }, { 0.5f, 12000, 0.3f, 0.3428571f },
                         { 0.7f, 18000, 0.34f, 0.5f },  { 0.9f, 36000, 0.38f, 0.675f }, { 1.0f, 36000, 0.4f, 0.75f } };

    const float c = std::exp (-2.0f * juce::MathConstants<float>::pi * 150.0f / 48000.0f);
    const float d = std::exp (-2.0f * juce::MathConstants<float>::pi * 5000.0f / 48000.0f);
    // The gain on the first echo sample, built from one-pole coefficients at 150 Hz and 5 kHz.
    const float firstEchoGain = (1.0f - d) * c;

    for (const auto& row : rows)
    {
        FixedPlayHead host (FixedPlayHead::Answer::tempo, 120.0);
        auto processor = makeNeutralChain (48000.0, 2, makeGainModel (1.0));
        processor->setPlayHead (&host);
        setParameter (*processor, "delay mix", row.mix);

        // Long enough to hold the first echo at L and the second at 2L.
        const auto out = render (*processor, onChannels (impulse ((size_t) row.delaySamples * 2 + 8), 2), 4096);
        const auto L = (size_t) row.delaySamples;
        // The first sample is the dry path alone, scaled by 1 - wet, so dividing by that recovers
        // the tone stage's output.
        const float y0 = out[0][0] / (1.0f - row.wet); // the tone stage's output for the impulse

        EXPECT_GT (std::abs (out[0][L]), 100.0f * std::abs (out[0][L - 1])) << "mix " << row.mix << ": echo arrives at " << L;
        EXPECT_NEAR (out[0][L] / y0, firstEchoGain * row.wet * 0.5f, 2e-3f * firstEchoGain * row.wet) << "mix " << row.mix;
        // The second echo lands on the right channel at 2L, and its size relative to the first
        // echo gives the feedback.
        EXPECT_NEAR (out[1][2 * L] / out[0][L], firstEchoGain * row.feedback, 2e-3f * firstEchoGain * row.feedback + 1e-6f)
            << "mix " << row.mix;
    }
}

TEST (SignalChain, TempoComesFromTheHostWithFallbacksAndIsFixedInTheStandaloneApplication)
{
    using Answer = FixedPlayHead::Answer;
    struct Case { const char* what; bool hasPlayHead; Answer answer; double bpm; bool standalone; size_t expectedDelay; };
    // "delay mix" 0.3 plays a quarter beat.
    const Case cases[] = {
        { "host tempo 120", true, Answer::tempo, 120.0, false, 6000 },
        { "host tempo 90", true, Answer::tempo, 90.0, false, 8000 },
        { "position without tempo", true, Answer::noTempo, 0.0, false, 6000 },
        { "no position", true, Answer::noPosition, 0.0, false, 9000 },
        { "no play head", false, Answer::noPosition, 0.0, false, 9000 },
        { "tempo zero", true, Answer::tempo, 0.0, false, 9000 },
        { "negative tempo", true, Answer::tempo, -10.0, false, 9000 },
        { "standalone with a device tempo", true, Answer::tempo, 120.0, true, 9000 },
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<EqAudioProcessor> processor;
        {
            // The wrapper type applies only while the chain is built. Whether the chain counts as
            // standalone is fixed there.
            ScopedWrapperType wrapper (c.standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                    : juce::AudioProcessor::wrapperType_VST3);
            processor = makeNeutralChain (48000.0, 2, makeGainModel (1.0));
        }
        FixedPlayHead host (c.answer, c.bpm);
        processor->setPlayHead (c.hasPlayHead ? &host : nullptr);
        setParameter (*processor, "delay mix", 0.3f);

        const auto out = render (*processor, onChannels (impulse (10000), 2), 1024);
        const auto L = c.expectedDelay;
        EXPECT_GT (std::abs (out[0][L]), 100.0f * std::abs (out[0][L - 1])) << c.what;
        // Nothing may come before the echo, which a delay set from another tempo would show.
        EXPECT_LT (std::abs (out[0][L - 1]), 1.0e-4f) << c.what;
    }
}

TEST (SignalChain, ReverbWetLawDryFactorAndPreDelay)
{
    // "reverb" 0.3: W = 0.54, dry factor 0.82 per pass (twice for mono), first wet sample 35 ms + 2679 samples late.
    for (int channels : { 2, 1 })
    {
        auto dry = makeNeutralChain (48000.0, channels, makeGainModel (1.0));
        auto wet = makeNeutralChain (48000.0, channels, makeGainModel (1.0));
        setParameter (*wet, "reverb", 0.3f);

        const auto input = onChannels (impulse (6000), channels);
        const auto plain = render (*dry, input, 512);
        const auto withReverb = render (*wet, input, 512);
        EXPECT_FLOAT_EQ (wet->reverbUnit.getWet(), 0.54f);

        // Mono applies the dry factor twice: 0.82 × 0.82 = 0.6724.
        const float factor = channels == 2 ? 0.82f : 0.82f * 0.82f;
        const size_t firstWet = 1680 + 2679;
        for (size_t i : { size_t { 0 }, size_t { 10 }, size_t { 100 } })
            EXPECT_NEAR (withReverb[0][i], plain[0][i] * factor, 1e-6f) << channels << " channels, sample " << i;
        // Every sample before the pre-delay runs out must be the scaled dry signal alone.
        for (size_t i = 200; i < firstWet; ++i)
            ASSERT_NEAR (withReverb[0][i], plain[0][i] * factor, 1e-7f) << channels << " channels, sample " << i;
        EXPECT_GT (std::abs (withReverb[0][firstWet] - plain[0][firstWet] * factor), 1e-6f) << channels << " channels";
    }
}

TEST (SignalChain, ReverbAtZeroSkipsItselfAndKeepsItsRingsForLater)
{
    auto processor = makeNeutralChain (48000.0, 2, makeGainModel (1.0));
    setParameter (*processor, "reverb", 0.5f);
    (void) render (*processor, onChannels (impulse (4000), 2), 500);
    // The ring indices are noted with the reverb on, and must stay unchanged while it is at zero.
    const int read = processor->reverbRingReadIndex;
    const int write = processor->reverbRingWriteIndex;

    setParameter (*processor, "reverb", 0.0f);
    (void) render (*processor, onChannels (std::vector<float> (3000), 2), 500);
    EXPECT_EQ (processor->reverbRingReadIndex, read);
    EXPECT_EQ (processor->reverbRingWriteIndex, write);
    // The read and write indices stay 1680 samples apart, the 35 ms pre-delay at 48 kHz.
    EXPECT_EQ (write - read, 1680);
}

TEST (SignalChain, PreDelayStaysInsideTheRingsAtVeryHighRates)
{
    for (double rate : { 234058.0, 384000.0 })
    {
        auto processor = makeNeutralChain (rate, 2, makeGainModel (1.0));
        // At these rates the write index sits at the ring's last slot, so the pre-delay fits
        // inside the ring.
        EXPECT_EQ (processor->reverbRingWriteIndex, EqAudioProcessor::reverbRingLength - 1) << rate;
        setParameter (*processor, "reverb", 1.0f);
        const auto out = render (*processor, onChannels (sine (20000, 1000.0, rate, 0.5f), 2), 4096);
        EXPECT_TRUE (std::all_of (out[0].begin(), out[0].end(), [] (float x) { return std::isfinite (x); }));
    }
}

TEST (SignalChain, PresetFadeInRisesFromSilenceOverHalfASecond)
{
    for (int channels : { 1, 2 })
    {
        auto processor = makeNeutralChain (48000.0, channels, makeGainModel (1.0));
        auto reference = makeNeutralChain (48000.0, channels, makeGainModel (1.0));
        // 24100 samples: the 24000-sample fade plus 100 unscaled samples after it.
        const auto signal = onChannels (sine (24100, 500.0, 48000.0, 0.2f), channels);

        processor->fadeInPending = true;
        const auto faded = render (*processor, signal, 1000);
        const auto plain = render (*reference, signal, 1000);
        EXPECT_FALSE (processor->fadeInPending.load());

        for (int ch = 0; ch < channels; ++ch)
        {
            EXPECT_EQ (faded[(size_t) ch][0], 0.0f);
            for (size_t i : { size_t { 1 }, size_t { 6000 }, size_t { 12345 }, size_t { 23999 } })
                EXPECT_NEAR (faded[(size_t) ch][i], plain[(size_t) ch][i] * (float) i / 24000.0f, 1e-6f) << i;
            for (size_t i : { size_t { 24000 }, size_t { 24099 } })
                EXPECT_EQ (faded[(size_t) ch][i], plain[(size_t) ch][i]) << i;
        }
    }
}

TEST (SignalChain, FadeInUnderWayEndsWhenANewPreparationAtALowerRateShortensIt)
{
    // 30000 of 48000 samples faded at 96 kHz; at 44.1 kHz the fade is 22050 samples long, so it is
    // over: the next block plays unscaled, like the same chain that never faded.
    for (int channels : { 1, 2 })
    {
        auto faded = makeNeutralChain (96000.0, channels, makeGainModel (1.0));
        auto plain = makeNeutralChain (96000.0, channels, makeGainModel (1.0));
        faded->fadeInPending = true;
        const auto signal = onChannels (sine (30000, 500.0, 96000.0, 0.2f), channels);
        (void) render (*faded, signal, 1000);
        (void) render (*plain, signal, 1000);
        ASSERT_TRUE (faded->fadeInPending.load());

        for (auto* processor : { faded.get(), plain.get() })
        {
            processor->prepareToPlay (44100.0, 512);
            // Keep the test's own model and no cabinet; the re-preparation posted the program's.
            processor->pendingAmpModel.post (nullptr);
            processor->pendingIR.post (nullptr);
            setParameter (*processor, "amp smooth", 0.0f);
        }
        const auto next = onChannels (std::vector<float> (2048, 0.2f), channels);
        const auto afterwards = render (*faded, next, 512);
        // The outputs must match the chain that never faded, sample for sample.
        EXPECT_EQ (afterwards, render (*plain, next, 512)) << channels << " channels";
        EXPECT_FALSE (faded->fadeInPending.load());
        // The fade counter is reset once the shortened fade counts as done.
        EXPECT_EQ (faded->fadeInCounters[0], 0);
    }
}

TEST (SignalChain, CabinetReplacesEveryChannelAndClearingRequestTurnsItOff)
{
    auto processor = makeNeutralChain (48000.0, 2, makeGainModel (1.0));
    auto reference = makeNeutralChain (48000.0, 2, makeGainModel (1.0));
    processor->pendingIR.post (makeTestIR (48000.0));
    processor->irEnabled = true;

    const auto signal = onChannels (sine (4096, 220.0, 48000.0, 0.3f), 2);
    const auto withCabinet = render (*processor, signal, 512);
    const auto without = render (*reference, signal, 512);
    EXPECT_NE (processor->currentIR, nullptr);
    // A single response is used for both channels, so the two must come out the same.
    EXPECT_EQ (withCabinet[0], withCabinet[1]);
    EXPECT_NE (withCabinet[0], without[0]);

    processor->irEnabled = false;
    auto disabled = render (*processor, signal, 512);
    auto referenceAgain = render (*reference, signal, 512);
    EXPECT_EQ (disabled[0], referenceAgain[0]) << "a disabled cabinet passes the signal";

    processor->irEnabled = true;
    // Asking to clear must leave no cabinet, even while irEnabled is true.
    processor->pendingIR.postClearRequest();
    (void) render (*processor, signal, 512);
    EXPECT_EQ (processor->currentIR, nullptr);
}

//==============================================================================
namespace
{
// A sample rate and channel count for the whole-chain tests.
struct RenderCase
{
    double rate;
    int channels;
};

// Uses the program's first model when its bank is loaded; otherwise a model loaded from the test
// data.
std::shared_ptr<nam::DSP> chainModel (EqAudioProcessor& processor)
{
    // The program's own model when its bank is there, else a model from the test data.
    if (! processor.ampModels.empty() && processor.ampModels[0] != nullptr)
        return processor.ampModels[0];
    return loadTestModel ("wavenet_feather_random.nam");
}

/** The default sound: boost on, default tone, gate, delay and reverb, a cabinet. */
std::unique_ptr<EqAudioProcessor> makeDefaultChain (double rate, int channels)
{
    auto processor = makePreparedProcessor (rate, 512, channels);
    auto model = chainModel (*processor);
    // Replaces whatever preparation posted, so the model assigned next is the one that plays.
    processor->pendingAmpModel.post (nullptr);
    processor->currentAmpModel = model;
    processor->previousAmpModel = model;
    if (processor->boostModel == nullptr)
        processor->boostModel = loadTestModel ("wavenet_nano_random.nam");
    processor->pendingIR.post (makeTestIR (rate));
    processor->irEnabled = true;
    // With the crossfade off, the renders start on the chosen model at once.
    setParameter (*processor, "amp smooth", 0.0f);
    setParameter (*processor, "delay mix", 0.4f);
    setParameter (*processor, "reverb", 0.3f);
    return processor;
}
} // namespace

TEST (SignalChain, GuitarRendersAreFiniteFreeOfDenormalsAndAtASaneLevel)
{
    for (auto c : { RenderCase { 44100.0, 1 }, RenderCase { 44100.0, 2 }, RenderCase { 48000.0, 1 },
                    RenderCase { 48000.0, 2 }, RenderCase { 96000.0, 1 }, RenderCase { 96000.0, 2 } })
    {
        auto processor = makeDefaultChain (c.rate, c.channels);
        ASSERT_NE (processor->currentAmpModel, nullptr);
        const auto guitar = guitarSignal (c.rate, 1.0);
        const auto out = render (*processor, onChannels (guitar, c.channels), 512);

        for (const auto& channel : out)
        {
            // Subnormals would mean a feedback path decaying unflushed; NaN or infinity would mean
            // a broken stage.
            EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), isFiniteAndNormal)) << c.rate << " Hz, " << c.channels;
            // The level must land between -70 and +6 dB.
            const double level = rmsDb (channel, channel.size() / 4);
            EXPECT_GT (level, -70.0) << c.rate << " Hz, " << c.channels << " channels";
            EXPECT_LT (level, 6.0) << c.rate << " Hz, " << c.channels << " channels";
        }
        EXPECT_GT (processor->outputLevel.get(), -100.0f);
    }
}

TEST (SignalChain, ResultDoesNotDependOnHowTheHostSlicesTheBlocks)
{
    // Ramps are settled first: within a ramp the stereo chain depends on the block size by design.
    for (auto c : { RenderCase { 48000.0, 2 }, RenderCase { 44100.0, 1 }, RenderCase { 96000.0, 2 } })
    {
        const auto guitar = guitarSignal (c.rate, 0.5);
        const auto input = onChannels (guitar, c.channels);
        // A quarter second of silence, rendered in 4096-sample blocks, lets the ramps settle
        // before the compared render.
        const auto settle = onChannels (std::vector<float> ((size_t) c.rate / 4), c.channels);

        auto renderWith = [&] (int blockSize) {
            auto processor = makeDefaultChain (c.rate, c.channels);
            (void) render (*processor, settle, 4096);
            return render (*processor, input, blockSize);
        };

        // The reference uses 10000-sample blocks. Blocks from a single sample up to 8192 must
        // match it.
        const auto reference = renderWith (10000);
        for (int blockSize : { 1, 7, 64, 480, 8192 })
        {
            const auto out = renderWith (blockSize);
            for (size_t ch = 0; ch < out.size(); ++ch)
            {
                float largest = 0.0f, difference = 0.0f;
                for (size_t i = 0; i < out[ch].size(); ++i)
                {
                    largest = std::max (largest, std::abs (reference[ch][i]));
                    difference = std::max (difference, std::abs (out[ch][i] - reference[ch][i]));
                }
                // About -80 dB: rounding of the block-dependent FFT partitions and
                // resampler calls, far
                // below what a lost or repeated sample of state would leave.
                EXPECT_LE (difference, 1.0e-4f * largest) << c.rate << " Hz, block " << blockSize << ", channel " << ch;
            }
        }
    }
}

TEST (SignalChain, BlocksLongerThanTheWorkMemoryAreProcessedWhole)
{
    auto whole = makeNeutralChain (48000.0, 2, makeGainModel (1.0));
    auto sliced = makeNeutralChain (48000.0, 2, makeGainModel (1.0));
    const auto input = onChannels (sine (20000, 330.0, 48000.0, 0.3f), 2);
    // One 20000-sample block against pieces of 8192. The outputs must be identical, not merely
    // close.
    const auto one = render (*whole, input, 20000);
    const auto pieces = render (*sliced, input, 8192);
    EXPECT_EQ (one, pieces);
}
