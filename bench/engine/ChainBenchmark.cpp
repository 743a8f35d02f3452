// Cost of the whole signal chain per processor instance, measured against the
// boost and amplifier models alone in the same run.
//
// The processor installs its factory presets when it is built, so the program
// points HOME and the documents folder at a temporary folder first.

#include "PluginProcessor.h"
#include "ThrowAwayHome.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <nam/get_dsp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int blockSize = 128;

std::vector<float> guitarSignal()
{
    juce::WavAudioFormat format;
    auto file = juce::File (TAVREL_TEST_DATA_DIR).getChildFile ("guitar_test_signal.wav");
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return std::vector<float> (48000, 0.0f);

    juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

const std::vector<float>& signal()
{
    static const auto samples = guitarSignal();
    return samples;
}

std::shared_ptr<nam::DSP> fallbackModel()
{
    return std::shared_ptr<nam::DSP> (
        nam::get_dsp (std::filesystem::path (TAVREL_TEST_DATA_DIR) / "nam" / "wavenet_standard_random.nam"));
}

/** A processor in its default state, prepared like a host would; missing models come from the test data. */
std::unique_ptr<EqAudioProcessor> makeProcessor (double rate)
{
    auto processor = std::make_unique<EqAudioProcessor>();
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);

    if (processor->boostModel == nullptr)
        processor->boostModel = fallbackModel();
    if (! processor->pendingAmpModel.hasPending() || processor->pendingAmpModel.peekPending() == nullptr)
        processor->pendingAmpModel.post (fallbackModel());
    return processor;
}

/** The boost and amplifier models of a processor of their own, run with nothing around them. */
struct ModelsAlone
{
    explicit ModelsAlone (double rate) : owner (makeProcessor (rate))
    {
        owner->pendingAmpModel.takeInto (amp);
        boost = owner->boostModel;
    }

    void process (const float* input) noexcept
    {
        for (int i = 0; i < blockSize; ++i)
            mono[(size_t) i] = input[i];
        boost->process (mono.data(), boosted.data(), blockSize);
        amp->process (boosted.data(), out.data(), blockSize);
        benchmark::DoNotOptimize (out.data());
    }

    std::unique_ptr<EqAudioProcessor> owner;
    std::shared_ptr<nam::DSP> amp, boost;
    std::vector<double> mono = std::vector<double> (blockSize), boosted = mono, out = mono;
};

/**
    Plays the test signal through the processor, one block per iteration, and
    runs the models alone on the same block right after it: the reported time is
    the chain's, and "vs_models" the ratio of the two sums, so that a machine
    shared with other work affects both sides alike.
*/
void runChain (benchmark::State& state, EqAudioProcessor& processor, bool keepCrossfading)
{
    using Clock = std::chrono::steady_clock;
    const auto& input = signal();
    ModelsAlone models (48000.0);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    auto* ampSmooth = processor.apvts.getRawParameterValue ("amp smooth");
    size_t position = 0;
    double chainSeconds = 0.0, modelSeconds = 0.0;

    for (auto _ : state)
    {
        if (position + blockSize > input.size())
            position = 0;
        const float* block = input.data() + position;
        buffer.copyFrom (0, 0, block, blockSize);
        buffer.copyFrom (1, 0, block, blockSize);
        position += blockSize;

        if (keepCrossfading)
            ampSmooth->store (1.0f);

        const auto start = Clock::now();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        const auto chainDone = Clock::now();
        models.process (block);
        const auto modelsDone = Clock::now();

        const double chain = std::chrono::duration<double> (chainDone - start).count();
        chainSeconds += chain;
        modelSeconds += std::chrono::duration<double> (modelsDone - chainDone).count();
        state.SetIterationTime (chain);
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
    state.counters["vs_models"] = modelSeconds > 0.0 ? chainSeconds / modelSeconds : 0.0;
}

void BM_ModelsAlone (benchmark::State& state)
{
    ModelsAlone models (48000.0);
    const auto& input = signal();
    size_t position = 0;
    for (auto _ : state)
    {
        if (position + blockSize > input.size())
            position = 0;
        models.process (input.data() + position);
        position += blockSize;
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}

void BM_ChainDefault48k (benchmark::State& state)
{
    auto processor = makeProcessor (48000.0);
    runChain (state, *processor, false);
}

void BM_ChainCrossfade48k (benchmark::State& state)
{
    auto processor = makeProcessor (48000.0);
    // A different previous model, as after a gain change; the crossfade is kept running throughout.
    processor->previousAmpModel = fallbackModel();
    runChain (state, *processor, true);
}

void BM_ChainDefault44k (benchmark::State& state)
{
    auto processor = makeProcessor (44100.0);
    runChain (state, *processor, false);
}

/** The chain's own cost: the default state with both models replaced by a plain copy. */
class CopyModel : public nam::DSP
{
public:
    CopyModel() : nam::DSP (48000.0) {}
    void process (double* input, double* output, int numFrames) noexcept override
    {
        std::copy (input, input + numFrames, output);
    }
    int GetPrewarmSamples() const noexcept override { return 0; }

protected:
    void clearState() noexcept override {}
};

void BM_ChainWithoutModels48k (benchmark::State& state)
{
    auto processor = makeProcessor (48000.0);
    auto copy = std::make_shared<CopyModel>();
    processor->boostModel = copy;
    processor->pendingAmpModel.post (copy);
    processor->previousAmpModel = copy;
    runChain (state, *processor, false);
}

BENCHMARK (BM_ModelsAlone)->Unit (benchmark::kMicrosecond)->MinTime (1.0)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_ChainDefault48k)->Unit (benchmark::kMicrosecond)->MinTime (1.0)->Repetitions (5)->ReportAggregatesOnly (true)->UseManualTime();
BENCHMARK (BM_ChainCrossfade48k)->Unit (benchmark::kMicrosecond)->MinTime (1.0)->Repetitions (5)->ReportAggregatesOnly (true)->UseManualTime();
BENCHMARK (BM_ChainDefault44k)->Unit (benchmark::kMicrosecond)->MinTime (1.0)->Repetitions (5)->ReportAggregatesOnly (true)->UseManualTime();
BENCHMARK (BM_ChainWithoutModels48k)->Unit (benchmark::kMicrosecond)->MinTime (1.0)->Repetitions (5)->ReportAggregatesOnly (true)->UseManualTime();

/** Prints the usual table and keeps every run's time, for the ratios at the end. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        // The machine may be shared: the median of the repetitions is the figure that counts.
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
            {
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
                if (const auto ratio = run.counters.find ("vs_models"); ratio != run.counters.end())
                    ratios[run.run_name.function_name] = ratio->second.value;
            }
    }

    void printRatios() const
    {
        std::printf ("\nwhole chain per 128-sample block against the boost and amplifier models alone,\n"
                     "timed side by side in the same loop (medians of 5 repetitions):\n");
        std::printf ("  default state, 48 kHz:            %.2fx (goal at most 1.25x)\n", at (ratios, "BM_ChainDefault48k"));
        std::printf ("  during a crossfade, 48 kHz:       %.2fx (goal at most 1.6x)\n", at (ratios, "BM_ChainCrossfade48k"));
        std::printf ("  default state, 44.1 kHz (resampled models): %.2fx\n", at (ratios, "BM_ChainDefault44k"));
        std::printf ("  the chain around plain-copy models, 48 kHz: %.2fx\n", at (ratios, "BM_ChainWithoutModels48k"));
        std::printf ("  real-time factor of the default chain at 48 kHz: %.3f\n",
                     at (times, "BM_ChainDefault48k") * 1.0e-6 / (blockSize / 48000.0));
    }

private:
    static double at (const std::map<std::string, double>& values, const std::string& name)
    {
        const auto found = values.find (name);
        return found != values.end() ? found->second : 0.0;
    }

    std::map<std::string, double> times, ratios;
};
} // namespace

int main (int argc, char** argv)
{
    useThrowAwayHome ("tavrel-engine-bench");

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
