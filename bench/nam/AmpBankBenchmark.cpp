// Time to build the twenty embedded models (nineteen amplifier steps and the boost) as the
// processor does at construction: look the block up, parse it with juce::JSON, fill the
// runtime's record and build the model (prewarm included).

#include "BinaryData.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void buildEmbeddedModels (benchmark::State& state)
{
    juce::StringArray names;
    for (int slot = 0; slot < EqAudioProcessor::numAmpModels; ++slot)
        names.add (EqAudioProcessor::ampModelResourceName (1.0 + 0.5 * slot));
    names.add ("Amp2_Boost_nam");

    int built = 0;
    for (auto _ : state)
    {
        built = 0;
        for (const auto& name : names)
        {
            int size = 0;
            const char* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
            auto model = EqAudioProcessor::readAmpModel (data, size, name);
            built += model != nullptr ? 1 : 0;
            benchmark::DoNotOptimize (model.get());
        }
    }
    state.counters["models"] = built;
}
BENCHMARK (buildEmbeddedModels)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
} // namespace

BENCHMARK_MAIN();
