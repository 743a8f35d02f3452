// Model files through the amplifier-model bank's own loader (the framework's
// JSON reader, the model-data record, the model runtime): any text must give
// a model that runs or no model, never a crash.
#include "PluginProcessor.h"

#include <vector>

namespace
{
/** Log lines for refused models go nowhere: the fuzzer makes millions. */
class SilentLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    const auto model = EqAudioProcessor::readAmpModel (reinterpret_cast<const char*> (data), (int) size, "fuzzed");
    if (model == nullptr)
        return 0;

    std::vector<double> input (257), output (257);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.25 * (double) ((i * 37) % 17) / 17.0 - 0.125;
    model->process (input.data(), output.data(), (int) input.size());
    model->finalize_ ((int) input.size());
    return 0;
}
