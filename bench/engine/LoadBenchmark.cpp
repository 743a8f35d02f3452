// What a host waits for when it loads the plug-in: building a processor (its
// models, its eighteen cabinet responses built twice, its factory presets
// checked on disk) and preparing it at 48 kHz, block 128; then a preparation
// at another rate, which builds the cabinet responses again, and those
// builds alone.
//
// The processor installs its factory presets when it is built, so the program
// points HOME and the documents folder at a temporary folder first.

#include "PluginProcessor.h"
#include "ThrowAwayHome.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{
constexpr int blockSize = 128;

using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

void prepare (EqAudioProcessor& processor, double rate)
{
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
}

std::unique_ptr<EqAudioProcessor> makeStereoProcessor()
{
    auto processor = std::make_unique<EqAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor->setBusesLayout (layout);
    return processor;
}

/** Construction, then preparation at 48 kHz; the counters split the time
    between the two (milliseconds per load). Destruction is not timed. */
void BM_LoadAndPrepare48k (benchmark::State& state)
{
    double constructing = 0.0;
    double preparing = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        auto processor = makeStereoProcessor();
        const double built = secondsSince (start);
        const auto prepareStart = Clock::now();
        prepare (*processor, 48000.0);
        const double prepared = secondsSince (prepareStart);

        state.SetIterationTime (built + prepared);
        constructing += built;
        preparing += prepared;
        benchmark::DoNotOptimize (processor.get());
    }
    state.counters["construct_ms"] = benchmark::Counter (constructing * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["prepare_ms"] = benchmark::Counter (preparing * 1000.0, benchmark::Counter::kAvgIterations);
}

/** A preparation at 44.1 kHz of a processor prepared at 48 kHz, as when the
    host's rate changes: it builds every cabinet response again. The way back
    to 48 kHz, which rebuilds them too, is not timed. */
void BM_PrepareAt44kAfter48k (benchmark::State& state)
{
    auto processor = makeStereoProcessor();
    prepare (*processor, 48000.0);
    for (auto _ : state)
    {
        const auto start = Clock::now();
        prepare (*processor, 44100.0);
        state.SetIterationTime (secondsSince (start));
        prepare (*processor, 48000.0);
    }
}

/** The eighteen factory responses built for 44.1 kHz from their recorded
    samples, the response library alone: the bulk of the preparation above. */
void BM_FactoryResponsesBuilt44k (benchmark::State& state)
{
    auto processor = makeStereoProcessor();
    std::vector<dsp::IRData> recordings;
    for (const auto& source : processor->factoryIRSources)
        if (source != nullptr)
            recordings.push_back (source->GetData());
    if (recordings.size() != (size_t) EqAudioProcessor::numFactoryIRs)
    {
        state.SkipWithError ("a factory response is missing");
        return;
    }

    for (auto _ : state)
        for (const auto& recording : recordings)
        {
            dsp::ImpulseResponse response (recording, 44100.0);
            benchmark::DoNotOptimize (response.GetTaps().data());
        }
}

BENCHMARK (BM_LoadAndPrepare48k)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (10)->Repetitions (5);
BENCHMARK (BM_PrepareAt44kAfter48k)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (10)->Repetitions (5);
BENCHMARK (BM_FactoryResponsesBuilt44k)->Unit (benchmark::kMillisecond)->Iterations (10)->Repetitions (5);
} // namespace

int main (int argc, char** argv)
{
    useThrowAwayHome ("tavrel-load-bench");

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
