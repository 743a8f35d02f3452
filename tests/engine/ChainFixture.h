#pragma once

#include "../support/TestProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <nam/get_dsp.h>

#include <cmath>
#include <memory>
#include <vector>

namespace tavrel::chaintest
{
using tavrel::test::makePreparedProcessor;

/** A model that only scales its input: makes the chain's own laws visible exactly. */
class GainModel : public nam::DSP
{
public:
    explicit GainModel (double gainToApply) : nam::DSP (48000.0), gain (gainToApply) {}

    void process (double* input, double* output, int numFrames) noexcept override
    {
        for (int i = 0; i < numFrames; ++i)
            output[i] = gain * input[i];
    }

    int GetPrewarmSamples() const noexcept override { return 0; }

protected:
    void clearState() noexcept override {}

private:
    double gain;
};

inline std::shared_ptr<nam::DSP> makeGainModel (double gain) { return std::make_shared<GainModel> (gain); }

/** A model file from the test data, or empty when it cannot be loaded. */
inline std::shared_ptr<nam::DSP> loadTestModel (const char* fileName)
{
    try
    {
        return std::shared_ptr<nam::DSP> (nam::get_dsp (std::filesystem::path (TAVREL_TEST_DATA_DIR) / "nam" / fileName));
    }
    catch (const std::exception&)
    {
        return {};
    }
}

/** A decaying noise response of the given length, for the cabinet stage. */
inline std::shared_ptr<dsp::ImpulseResponse> makeTestIR (double rate, int length = 2048)
{
    dsp::IRData data;
    data.sampleRate = 48000.0;
    juce::Random random (42);
    for (int i = 0; i < length; ++i)
        data.samples.push_back ((random.nextFloat() * 2.0f - 1.0f) * std::exp (-6.0f * (float) i / (float) length));
    data.samples[0] = 1.0f;
    return std::make_shared<dsp::ImpulseResponse> (data, rate);
}

inline void setParameter (EqAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float parameterValue (EqAudioProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

/**
    A prepared processor whose chain is neutral apart from the fixed voicing
    and soft clipper: no boost, gate off, tone controls at 0, no delay or
    reverb, no cabinet, and the given model as the current and previous one.
*/
inline std::unique_ptr<EqAudioProcessor> makeNeutralChain (double rate, int channels, std::shared_ptr<nam::DSP> model,
                                                           int block = 512)
{
    auto processor = makePreparedProcessor (rate, block, channels);
    for (auto [id, value] : { std::pair { "is gain 2", 0.0f }, { "noise gate", -100.0f }, { "eq1", 0.0f }, { "eq2", 0.0f },
                              { "reverb", 0.0f }, { "delay mix", 0.0f }, { "input gain", 0.0f }, { "output gain", 0.0f },
                              { "amp smooth", 0.0f } })
        setParameter (*processor, id, value);

    processor->pendingAmpModel.post (nullptr);
    processor->currentAmpModel = model;
    processor->previousAmpModel = model;
    processor->pendingIR.post (nullptr);
    processor->currentIR = nullptr;
    processor->irEnabled = false;
    processor->fadeInPending = false;
    return processor;
}

/** Channels of audio, one vector per channel. */
using Audio = std::vector<std::vector<float>>;

/** Runs the input through the processor in blocks of the given size (the last one shorter) and returns the output. */
inline Audio render (EqAudioProcessor& processor, const Audio& input, int blockSize)
{
    const int channels = (int) input.size();
    const int total = (int) input[0].size();
    Audio output (input.size(), std::vector<float> ((size_t) total));
    juce::AudioBuffer<float> buffer (channels, std::max (blockSize, 1));
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        buffer.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, input[(size_t) c].data() + start, n);
        processor.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, output[(size_t) c].begin() + start);
    }
    return output;
}

/** The same mono signal on every channel. */
inline Audio onChannels (const std::vector<float>& mono, int channels)
{
    return Audio ((size_t) channels, mono);
}

inline double rmsDb (const std::vector<float>& x, size_t from = 0)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    const double rms = std::sqrt (sum / (double) std::max<size_t> (1, x.size() - from));
    return rms > 0.0 ? 20.0 * std::log10 (rms) : -400.0;
}

/** The shared guitar-like test signal (mono), resampled by plain linear interpolation when a test wants another rate. */
inline std::vector<float> guitarSignal (double rate, double seconds)
{
    juce::WavAudioFormat format;
    auto file = juce::File (TAVREL_TEST_DATA_DIR).getChildFile ("guitar_test_signal.wav");
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};

    const auto available = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> source (1, available);
    reader->read (&source, 0, available, 0, true, false);

    const double step = reader->sampleRate / rate;
    const auto length = (size_t) std::min (seconds * rate, (available - 2) / step);
    std::vector<float> out (length);
    for (size_t i = 0; i < length; ++i)
    {
        const double position = (double) i * step;
        const auto index = (int) position;
        const auto fraction = (float) (position - index);
        out[i] = source.getSample (0, index) * (1.0f - fraction) + source.getSample (0, index + 1) * fraction;
    }
    return out;
}
} // namespace tavrel::chaintest
