// The signal chain: one host block from the input to the finished sound.

#include "PluginProcessor.h"
#include "SampleGuard.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
constexpr double gainRampSeconds = 0.2;
constexpr double meterFallSeconds = 0.5;
constexpr double crossfadeSeconds = 0.2;
constexpr double fadeInSeconds = 0.5;
constexpr double preDelaySeconds = 0.035;
constexpr double crossfadeLowPassHz = 3000.0;
constexpr float silentLevelDb = -100.0f;
constexpr double gateBypassBelowDb = -99.9;
constexpr int ampSmoothAnnounceIntervalMs = 20;

/** Tempo when the host gives none, or in the standalone application. */
constexpr double fallbackTempo = 80.0;
/** Tempo when the host's position carries no tempo. */
constexpr double positionWithoutTempo = 120.0;

/** Level in dB of an RMS value, -100 dB for silence. */
float levelDb (float rms) noexcept
{
    return rms > 0.0f ? std::max (silentLevelDb, 20.0f * std::log10 (rms)) : silentLevelDb;
}

/** A parameter's value, or the neutral one when there is no parameter or a host
    has automated it to a value that is not a finite number. */
float load (const std::atomic<float>* parameter, float fallback) noexcept
{
    const float value = parameter != nullptr ? parameter->load() : fallback;
    return std::isfinite (value) ? value : fallback;
}

/** Glides towards a new linear gain; the ramp runs on across the channels, as one stream of samples. */
template <typename Smoother>
void applySmoothedGain (Smoother& smoother, float gain, float* const* channels, int numChannels, int numSamples) noexcept
{
    smoother.setTargetValue (gain);
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            channels[channel][i] *= smoother.getNextValue();
}

/** One row of the delay law: every setting follows "delay mix". */
struct DelaySettings
{
    double beats;
    float wet;
    float feedback;
};

DelaySettings delaySettingsFor (float c) noexcept
{
    DelaySettings s {};
    s.beats = c <= 0.2f ? 0.125 : c <= 0.4f ? 0.25 : c <= 0.6f ? 0.5 : c <= 0.8f ? 0.75 : 1.5;
    s.wet = c <= 0.2f ? 0.9f * c : c <= 0.5f ? 0.4f * c + 0.1f : 0.2f * c + 0.2f;
    s.feedback = c <= 0.25f ? 0.8f * c : c <= 0.6f ? 0.5714286f * c + 0.057142857f : c <= 0.8f ? c - 0.2f : 0.75f * c;
    return s;
}
} // namespace

//==============================================================================
void EqAudioProcessor::ModelBlockFunction::operator() (double** inputs, double** outputs, int numFrames) const noexcept
{
    model->process (inputs[0], outputs[0], numFrames);
    model->finalize_ (numFrames);
}

EqAudioProcessor::ModelBlockFunction EqAudioProcessor::setResamplingModelProcess (std::shared_ptr<nam::DSP> model) const noexcept
{
    return ModelBlockFunction { std::move (model) };
}

//==============================================================================
void EqAudioProcessor::prepareSignalChain (double sampleRate)
{
    const auto rate = static_cast<float> (sampleRate);
    for (auto* peak : { &eq1PosPeak130, &eq1NegPeak130, &eq1PosPeak500, &eq1NegPeak420, &eq2PosPeak800, &eq2PosPeak2500,
                        &eq2NegPeak400, &voicingPeak100, &voicingPeak200, &voicingPeak2460, &voicingPeak8000 })
        peak->setSampleRate (rate);
    eq2PosShelf.setSampleRate (rate);
    eq2NegLowPass.setSampleRate (rate);

    const auto gainRampSteps = static_cast<int> (std::floor (gainRampSeconds * sampleRate));
    for (auto* smoother : { &inputGainSmoothed, &outputGainSmoothed, &eq1Smoothed, &eq2Smoothed })
        smoother->reset (gainRampSteps);

    crossfadeLength = static_cast<int> (crossfadeSeconds * sampleRate);
    fadeInLength = static_cast<int> (fadeInSeconds * sampleRate);

    const auto h = static_cast<float> (std::tan (juce::MathConstants<double>::pi * crossfadeLowPassHz / sampleRate));
    crossfadeLowPass.setCoefficients (h / (1.0f + h), h / (1.0f + h), (h - 1.0f) / (1.0f + h));
    crossfadeLowPass.clear();

    for (auto* level : { &inputLevel, &outputLevel })
    {
        level->ramp.reset (static_cast<int> (std::floor (meterFallSeconds * sampleRate)));
        level->ramp.setCurrentAndTargetValue (silentLevelDb);
        level->publish();
    }

    // From about 234 kHz up, 35 ms would reach past the rings: the pre-delay stops one entry short.
    reverbRingReadIndex = 0;
    reverbRingWriteIndex = std::min (static_cast<int> (preDelaySeconds * sampleRate), reverbRingLength - 1);

}

void EqAudioProcessor::cacheChainParameters()
{
    // Once, on the message thread during construction: the announcer's timer
    // reads these while a host may be preparing on a thread of its own.
    inputGainParam = apvts.getRawParameterValue ("input gain");
    outputGainParam = apvts.getRawParameterValue ("output gain");
    noiseGateParam = apvts.getRawParameterValue ("noise gate");
    ampSmoothParam = apvts.getRawParameterValue ("amp smooth");
    reverbParam = apvts.getRawParameterValue ("reverb");
    ampSmoothParameter = apvts.getParameter ("amp smooth");

    ampSmoothAnnouncer.callback = [this] { announceAmpSmoothOff(); };
    ampSmoothAnnouncer.startTimer (ampSmoothAnnounceIntervalMs);
}

void EqAudioProcessor::announceAmpSmoothOff()
{
    if (! ampSmoothOffPending.exchange (false) || ampSmoothParameter == nullptr)
        return;

    // Announce whatever the value is now: a selection may have turned it on again meanwhile.
    const float normalised = ampSmoothParameter->getValue();
    ampSmoothParameter->sendValueChangedMessageToListeners (normalised);
    apvts.getParameterAsValue ("amp smooth").setValue (ampSmoothParameter->convertFrom0to1 (normalised));
}

//==============================================================================
void EqAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (! preparedForUsableRate.load (std::memory_order_relaxed))
    {
        buffer.clear();
        return;
    }

    const int numSamples = buffer.getNumSamples();
    const int numChannels = std::min ({ getTotalNumInputChannels(), buffer.getNumChannels(), 2 });

    for (int channel = std::max (numChannels, 0); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    if (numChannels < 1)
        return;

    float* const* channels = buffer.getArrayOfWritePointers();
    if (numSamples == 0)
    {
        processSlice (channels, numChannels, 0);
        return;
    }

    // Longer host blocks run in slices that fit the work memory; every stage keeps its state between slices.
    for (int offset = 0; offset < numSamples; offset += maxBlockSize)
    {
        float* slice[2] = { channels[0] + offset, channels[numChannels - 1] + offset };
        processSlice (slice, numChannels, std::min (numSamples - offset, maxBlockSize));
    }
}

void EqAudioProcessor::processSlice (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0)
    {
        // Nothing to play, but a posted model or response is taken now, as in any block;
        // both meters start falling towards silence.
        takePostedAmpModel();
        pendingIR.takeInto (currentIR);
        updateLevel (inputLevel, 0.0, 0);
        updateLevel (outputLevel, 0.0, 0);
        return;
    }

    applyInputGain (channels, numChannels, numSamples);
    updateLevel (inputLevel, mixToMono (channels, numChannels, numSamples), numSamples);
    applyNoiseGate (numSamples);

    double* amplifierOutput = nullptr;
    double* amplifierInput = applyBoost (numSamples, amplifierOutput);
    applyAmplifier (amplifierInput, amplifierOutput, numSamples);
    copyToChannels (amplifierOutput, channels, numChannels, numSamples);

    applyToneStage (channels, numChannels, numSamples);
    applyCabinet (channels, numChannels, numSamples);
    applyDelay (channels, numChannels, numSamples);
    applyReverb (channels, numChannels, numSamples);
    applyOutputGain (channels, numChannels, numSamples);
    applyFadeIn (channels, numChannels, numSamples);

    // Whatever a stage made of what it was given, the host never receives a sample that is not finite or absurd.
    for (int channel = 0; channel < numChannels; ++channel)
        sample_guard::limitSamples (channels[channel], numSamples, sample_guard::outputCeiling);

    double sumOfSquares = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sumOfSquares += static_cast<double> (channels[0][i] * channels[0][i]);
    updateLevel (outputLevel, sumOfSquares, numSamples);
}

//==============================================================================
void EqAudioProcessor::applyInputGain (float* const* channels, int numChannels, int numSamples) noexcept
{
    // The input control is scaled as a power ratio (10^(dB/10)), unlike the output gain.
    const float decibels = load (inputGainParam, 0.0f);
    applySmoothedGain (inputGainSmoothed, std::pow (10.0f, decibels / 10.0f), channels, numChannels, numSamples);
}

double EqAudioProcessor::mixToMono (float* const* channels, int numChannels, int numSamples) noexcept
{
    auto& mono = workBuffers[0];
    for (int i = 0; i < numSamples; ++i)
        mono[static_cast<size_t> (i)] = numChannels == 2 ? (channels[0][i] + channels[1][i]) * 0.5f : channels[0][i];

    // A host's NaN or infinity would stay in the gate's and the models' memories: it enters as silence.
    sample_guard::limitSamples (mono.data(), numSamples, static_cast<double> (sample_guard::chainCeiling));

    double sumOfSquares = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sumOfSquares += mono[static_cast<size_t> (i)] * mono[static_cast<size_t> (i)];
    return sumOfSquares;
}

void EqAudioProcessor::updateLevel (PublishedLevel& level, double sumOfSquares, int numSamples) noexcept
{
    const float rms = numSamples > 0 ? std::sqrt (static_cast<float> (sumOfSquares / numSamples)) : 0.0f;
    const float newLevel = levelDb (rms);

    level.ramp.skip (numSamples);

    // A rise shows at once; a fall glides over the meter's release time.
    if (level.ramp.getCurrentValue() > newLevel)
        level.ramp.setTargetValue (newLevel);
    else
        level.ramp.setCurrentAndTargetValue (newLevel);

    level.publish();
}

void EqAudioProcessor::applyNoiseGate (int numSamples) noexcept
{
    const double threshold = load (noiseGateParam, silentLevelDb);
    if (threshold < gateBypassBelowDb)
        return;

    gateTrigger.SetParams (dsp::noise_gate::TriggerParams (0.01, threshold, 0.1, 0.005, 0.0, 0.01));
    gateTrigger.SetSampleRate (currentSampleRate.load());

    double* mono[1] = { workBuffers[0].data() };
    auto** triggered = gateTrigger.Process (mono, 1, static_cast<size_t> (numSamples));
    auto** gated = gateGain.Process (triggered, 1, static_cast<size_t> (numSamples));
    std::copy (gated[0], gated[0] + numSamples, workBuffers[0].data());
}

double* EqAudioProcessor::applyBoost (int numSamples, double*& amplifierOutput) noexcept
{
    const bool boostOn = load (isGain2Param, 0.0f) > 0.5f && boostModel != nullptr;
    if (! boostOn)
    {
        amplifierOutput = workBuffers[1].data();
        return workBuffers[0].data();
    }

    runModel (boostModel, boostResampler, workBuffers[0].data(), workBuffers[1].data(), numSamples);
    amplifierOutput = workBuffers[0].data();
    return workBuffers[1].data();
}

void EqAudioProcessor::runModel (const std::shared_ptr<nam::DSP>& model, dsp::ResamplingContainer<double, 1, 12>& resampler,
                                 double* input, double* output, int numSamples) noexcept
{
    if (currentSampleRate.load() == modelSampleRate)
    {
        model->process (input, output, numSamples);
        model->finalize_ (numSamples);
    }
    else
    {
        // The container may call the model several times per block, at the model's own rate.
        auto blockFunction = setResamplingModelProcess (model);
        double* inputs[1] = { input };
        double* outputs[1] = { output };
        resampler.ProcessBlock (inputs, outputs, numSamples, blockFunction);
    }

    // A model that plays a value that is not finite has it in its history: the block goes on
    // with silence in its place, and the model starts afresh rather than play it again.
    if (sample_guard::limitSamples (output, numSamples, static_cast<double> (sample_guard::chainCeiling)))
        model->ClearStateIfNotFinite();
}

void EqAudioProcessor::takePostedAmpModel() noexcept
{
    // A bank model keeps the history of its last turn, which may have been poisoned long ago:
    // no model starts playing with a value that is not finite in its memory.
    if (pendingAmpModel.takeInto (currentAmpModel) && currentAmpModel != nullptr)
        currentAmpModel->ClearStateIfNotFinite();
}

void EqAudioProcessor::applyAmplifier (double* input, double* output, int numSamples) noexcept
{
    takePostedAmpModel();

    if (currentAmpModel == nullptr)
    {
        std::copy (input, input + numSamples, output);
        return;
    }

    runModel (currentAmpModel, ampResampler, input, output, numSamples);

    if (load (ampSmoothParam, 0.0f) > 0.5f)
        applyCrossfade (input, output, numSamples);
}

void EqAudioProcessor::applyCrossfade (double* input, double* output, int numSamples) noexcept
{
    auto& previous = workBuffers[2];
    if (previousAmpModel != nullptr)
        runModel (previousAmpModel, previousAmpResampler, input, previous.data(), numSamples);
    else
        std::fill (previous.begin(), previous.begin() + numSamples, 0.0); // no earlier model: fade in from silence

    if (crossfadePosition >= crossfadeLength)
    {
        finishCrossfade();
        return;
    }

    // From the previous model through a 3 kHz low-pass to the plain current model.
    for (int i = 0; i < numSamples; ++i)
    {
        const float fraction = static_cast<float> (crossfadePosition) / static_cast<float> (crossfadeLength);
        const double blend = (1.0f - fraction) * previous[static_cast<size_t> (i)] + fraction * output[i];
        const float lowPassed = crossfadeLowPass.process (static_cast<float> (blend));
        output[i] = (1.0f - fraction) * lowPassed + fraction * blend;

        // The rest of the block keeps the current model's output unchanged.
        if (++crossfadePosition >= crossfadeLength)
        {
            finishCrossfade();
            return;
        }
    }
}

void EqAudioProcessor::finishCrossfade() noexcept
{
    crossfadeLowPass.clear();
    crossfadePosition = 0;
    previousAmpModel = currentAmpModel;

    // The chain and getValue() see "off" at once; listeners hear of it from the message thread.
    if (ampSmoothParam != nullptr)
        ampSmoothParam->store (0.0f);
    if (ampSmoothParameter != nullptr)
        ampSmoothParameter->setValue (0.0f);
    ampSmoothOffPending.store (true);
}

void EqAudioProcessor::copyToChannels (const double* mono, float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            channels[channel][i] = static_cast<float> (mono[i]);
}

//==============================================================================
namespace
{
float toneMagnitude (float e) noexcept { return e >= 0.0f ? e / 6.0f : -e / 6.0f; }

float softClip (float x) noexcept { return 0.95f * std::tanh (1.05f * (0.65f * x)); }

/** Starts a filter run on one channel (float) or on both at once (FloatPair). */
template <typename Sample, typename Filter>
auto beginRun (Filter& filter, int channel) noexcept
{
    if constexpr (std::is_same_v<Sample, FloatPair>)
        return filter.beginPairRun();
    else
        return filter.beginRun (channel);
}

/** Reads sample i of one channel, or of both channels as a pair. */
struct MonoAccess
{
    float* samples;
    float read (int i) const noexcept { return samples[i]; }
    void write (int i, float x) const noexcept { samples[i] = x; }
};

struct PairAccess
{
    float* left;
    float* right;
    FloatPair read (int i) const noexcept { return { left[i], right[i] }; }
    void write (int i, FloatPair x) const noexcept
    {
        left[i] = x.left();
        right[i] = x.right();
    }
};
} // namespace

void EqAudioProcessor::applyToneStage (float* const* channels, int numChannels, int numSamples) noexcept
{
    eq1Smoothed.setTargetValue (load (eq1Param, 0.0f));
    eq2Smoothed.setTargetValue (load (eq2Param, 0.0f));

    // While neither control moves, every filter keeps its coefficients for the
    // whole block, which runs through in one pass (both channels at once in stereo).
    if (! eq1Smoothed.isSmoothing() && ! eq2Smoothed.isSmoothing())
    {
        const float e1 = eq1Smoothed.getTargetValue();
        const float e2 = eq2Smoothed.getTargetValue();
        setToneGains (e1, e2);
        if (numChannels == 2)
            runToneFilters<FloatPair> (PairAccess { channels[0], channels[1] }, numSamples, 0, e1, e2);
        else
            for (int channel = 0; channel < numChannels; ++channel)
                runToneFilters<float> (MonoAccess { channels[channel] }, numSamples, channel, e1, e2);

        // A loop of its own: the library call would otherwise push every filter memory out of registers each sample.
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                channels[channel][i] = softClip (channels[channel][i]);
        return;
    }

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
        {
            const float e1 = eq1Smoothed.getNextValue();
            const float e2 = eq2Smoothed.getNextValue();
            channels[channel][i] = toneStep (channels[channel][i], channel, e1, e2);
        }
}

void EqAudioProcessor::setToneGains (float e1, float e2) noexcept
{
    const float u1 = toneMagnitude (e1);
    const float u2 = toneMagnitude (e2);

    if (e1 >= 0.0f)
    {
        eq1PosPeak130.setGain (5.0f * u1);
        eq1PosPeak500.setGain (-2.75f * u1);
    }
    else
    {
        eq1NegPeak130.setGain (-0.8f * u1);
        eq1NegPeak420.setGain (6.0f * u1);
    }

    if (e2 >= 0.0f)
    {
        eq2PosPeak800.setGain (-2.44f * u2);
        eq2PosPeak2500.setGain (2.91f * u2);
        eq2PosShelf.setGain (0.81f * u2);
    }
    else
    {
        eq2NegPeak400.setGain (2.3f * u2);
    }
}

float EqAudioProcessor::toneStep (float x, int channel, float e1, float e2) noexcept
{
    setToneGains (e1, e2);
    runToneFilters<float> (MonoAccess { &x }, 1, channel, e1, e2);
    return softClip (x);
}

// The tone filters in their order, for samples whose gains stay as set: each
// filter's memories stay in registers for the run instead of going through
// memory every sample, and a stereo block steps both channels with one instruction.
template <typename Sample, typename Access>
void EqAudioProcessor::runToneFilters (Access access, int numSamples, int channel, float e1, float e2) noexcept
{
    auto v100 = beginRun<Sample> (voicingPeak100, channel);
    auto v200 = beginRun<Sample> (voicingPeak200, channel);
    auto v2460 = beginRun<Sample> (voicingPeak2460, channel);
    auto v8000 = beginRun<Sample> (voicingPeak8000, channel);
    const auto voicing = [&] (Sample x) noexcept { return v8000.step (v2460.step (v200.step (v100.step (x)))); };

    const auto run = [&] (auto&& eq1, auto&& eq2) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            access.write (i, voicing (eq2 (eq1 (access.read (i)))));
    };

    const auto withSecondControl = [&] (auto&& eq1) noexcept
    {
        if (e2 >= 0.0f)
        {
            auto p800 = beginRun<Sample> (eq2PosPeak800, channel);
            auto p2500 = beginRun<Sample> (eq2PosPeak2500, channel);
            auto shelf = beginRun<Sample> (eq2PosShelf, channel);
            run (eq1, [&] (Sample x) noexcept { return shelf.step (p2500.step (p800.step (x))); });
        }
        else
        {
            const float u2 = toneMagnitude (e2);
            auto p400 = beginRun<Sample> (eq2NegPeak400, channel);
            auto lowPass = beginRun<Sample> (eq2NegLowPass, channel);
            run (eq1, [&] (Sample x) noexcept
                 {
                     const Sample p = p400.step (x);
                     return (1.0f - u2) * p + u2 * lowPass.step (p);
                 });
        }
    };

    if (e1 >= 0.0f)
    {
        auto p130 = beginRun<Sample> (eq1PosPeak130, channel);
        auto p500 = beginRun<Sample> (eq1PosPeak500, channel);
        withSecondControl ([&] (Sample x) noexcept { return p500.step (p130.step (x)); });
    }
    else
    {
        auto p130 = beginRun<Sample> (eq1NegPeak130, channel);
        auto p420 = beginRun<Sample> (eq1NegPeak420, channel);
        withSecondControl ([&] (Sample x) noexcept { return p420.step (p130.step (x)); });
    }
}

//==============================================================================
void EqAudioProcessor::applyCabinet (float* const* channels, int numChannels, int numSamples) noexcept
{
    pendingIR.takeInto (currentIR);

    if (currentIR == nullptr || ! irEnabled.load())
        return;

    for (int i = 0; i < numSamples; ++i)
        irBuffer[0][i] = channels[0][i];

    auto** convolved = currentIR->Process (irBuffer, 1, static_cast<size_t> (numSamples));
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            channels[channel][i] = static_cast<float> (convolved[0][i]);
}

double EqAudioProcessor::currentTempo() const noexcept
{
    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
        {
            const double tempo = position->getBpm().orFallback (positionWithoutTempo);
            // The standalone application keeps its fixed tempo whatever the device reports.
            if (tempo > 0.0 && wrapperType != wrapperType_Standalone)
                return tempo;
        }

    return fallbackTempo;
}

void EqAudioProcessor::applyDelay (float* const* channels, int numChannels, int numSamples) noexcept
{
    // Division, level and feedback all follow "delay mix"; the delay runs even at 0 so its line keeps filling.
    const auto settings = delaySettingsFor (load (delayMixParam, 0.0f));
    const auto delaySamples = static_cast<int> (settings.beats * (60.0 / currentTempo() * currentSampleRate.load()));

    if (numChannels == 2)
    {
        if (stereoDelay != nullptr)
            stereoDelay->process (channels[0], channels[1], numSamples, delaySamples, settings.wet, settings.feedback);
        return;
    }

    if (! channelDelays.empty() && channelDelays[0] != nullptr)
    {
        channelDelays[0]->setFeedback (settings.feedback);
        channelDelays[0]->process (channels[0], numSamples, delaySamples, settings.wet);
    }
}

void EqAudioProcessor::applyReverb (float* const* channels, int numChannels, int numSamples) noexcept
{
    const double amount = load (reverbParam, 0.0f);
    const auto wet = static_cast<float> (amount * 3.0 / 1.6666666666667);
    reverbUnit.setWet (wet);

    // While the reverb is off the rings stand still, so raising it again first plays what they still hold.
    if (wet <= 0.0f)
        return;

    // The wet signal is written ahead of where it is read. A stretch longer than the rings minus that
    // distance would overwrite wet samples before they are played, so long blocks go in pieces.
    const int distance = (reverbRingWriteIndex - reverbRingReadIndex + reverbRingLength) % reverbRingLength;
    const int pieceLimit = std::max (1, reverbRingLength - distance);
    const bool stereo = numChannels == 2;

    for (int start = 0; start < numSamples; start += pieceLimit)
    {
        const int length = std::min (pieceLimit, numSamples - start);
        float* left = channels[0] + start;
        float* right = stereo ? channels[1] + start : left;
        reverbUnit.process (left, right, reverbRingLeft.data(), reverbRingRight.data(), reverbRingWriteIndex, length,
                            stereo ? 2 : CombAllpassReverb::monoFlagAverage);

        for (int i = 0; i < length; ++i)
        {
            const auto j = static_cast<size_t> (reverbRingReadIndex);
            left[i] += reverbRingLeft[j];
            if (stereo)
                right[i] += reverbRingRight[j];
            if (++reverbRingReadIndex >= reverbRingLength)
                reverbRingReadIndex = 0;
        }
    }
}

void EqAudioProcessor::applyOutputGain (float* const* channels, int numChannels, int numSamples) noexcept
{
    const float decibels = load (outputGainParam, 0.0f);
    applySmoothedGain (outputGainSmoothed, std::pow (10.0f, decibels / 20.0f), channels, numChannels, numSamples);
}

void EqAudioProcessor::applyFadeIn (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! fadeInPending.load())
        return;

    if (fadeInLength <= 0)
    {
        fadeInPending.exchange (false);
        return;
    }

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto& counter = fadeInCounters[static_cast<size_t> (channel)];
        const auto endFade = [&] {
            counter = 0;
            fadeInPending.exchange (false);
        };

        // A preparation at a lower rate can shorten the fade under a running
        // counter: it ends here rather than scale a sample by more than 1.
        if (counter >= fadeInLength)
        {
            endFade();
            continue;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            channels[channel][i] *= static_cast<float> (counter) / static_cast<float> (fadeInLength);
            if (++counter >= fadeInLength)
            {
                endFade();
                break;
            }
        }
    }
}
