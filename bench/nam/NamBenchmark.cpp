// Speed of the model runtime: 2 s of silence at 48 kHz through the standard, feather and nano
// WaveNets after a prewarm (outside the timed region), one thread, in blocks of 64 and 512;
// and the time to build the twenty models the program embeds.
//
// "rtf" is the real-time factor: processing time divided by the audio time (lower is better).

#include "nam/detail/kernel_level.h"
#include "nam/get_dsp.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using nam::detail::KernelLevel;

constexpr int kAudioFrames = 96000;
constexpr double kSampleRate = 48000.0;

std::string modelPath(const char* name)
{
    return std::string(TAVREL_NAM_MODELS_DIR) + "/" + name + ".nam";
}

std::string readText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void processSilence(benchmark::State& state, const char* modelName, KernelLevel level)
{
    if (!nam::detail::cpuSupports(level))
    {
        state.SkipWithError("this CPU lacks the instruction set");
        return;
    }
    const int blockSize = static_cast<int>(state.range(0));
    auto data = nam::parse_model_file(nlohmann::json::parse(readText(modelPath(modelName))));
    auto model = nam::detail::get_dsp_with_kernels(data, level);
    model->Reset(kSampleRate, blockSize);

    const int blocks = kAudioFrames / blockSize;
    std::vector<double> input(static_cast<std::size_t>(blockSize), 0.0), output(input.size());
    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            model->process(input.data(), output.data(), blockSize);
            model->finalize_(blockSize);
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    const double audioSeconds = blocks * blockSize / kSampleRate;
    state.counters["rtf"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void standardBest(benchmark::State& s) { processSilence(s, "wavenet_standard_random", nam::detail::bestKernelLevel()); }
void standardBaseline(benchmark::State& s) { processSilence(s, "wavenet_standard_random", KernelLevel::baseline); }
void featherBest(benchmark::State& s) { processSilence(s, "wavenet_feather_random", nam::detail::bestKernelLevel()); }
void nanoBest(benchmark::State& s) { processSilence(s, "wavenet_nano_random", nam::detail::bestKernelLevel()); }

BENCHMARK(standardBest)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(standardBaseline)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(featherBest)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(nanoBest)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The program parses each embedded file (about 297 kB) and builds a model from it, twenty
// times; here the standard model file stands in for each of them.
void buildTwentyModelsFromText(benchmark::State& state)
{
    const std::string text = readText(modelPath("wavenet_standard_random"));
    for (auto _ : state)
        for (int i = 0; i < 20; ++i)
        {
            auto data = nam::parse_model_file(nlohmann::json::parse(text));
            auto model = nam::get_dsp(data);
            benchmark::DoNotOptimize(model.get());
        }
}
BENCHMARK(buildTwentyModelsFromText)->Unit(benchmark::kMillisecond);

// The model-building part alone (weights already in a record), prewarm included.
void buildTwentyModelsFromRecord(benchmark::State& state)
{
    const auto data = nam::parse_model_file(nlohmann::json::parse(readText(modelPath("wavenet_standard_random"))));
    for (auto _ : state)
        for (int i = 0; i < 20; ++i)
        {
            auto copy = data;
            auto model = nam::get_dsp(copy);
            benchmark::DoNotOptimize(model.get());
        }
}
BENCHMARK(buildTwentyModelsFromRecord)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
