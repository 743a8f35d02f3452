// Preset files: a damaged or hostile file in the presets folder must load or
// be ignored through loadPreset, never crash; what loads must save and load
// again, and the chain must still play with the selection a preset choice makes.
#include "FuzzEnvironment.h"
#include "PresetManager.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = tavrel::fuzz::FuzzEnvironment::get();
    auto& processor = environment.processor();
    auto& presets = *processor.presetManager;

    const juce::String name ("fuzzed preset");
    tavrel::fuzz::writeFile (Service::PresetManager::fileForPreset (name), data, size);

    presets.loadPreset (name);
    processor.applyIRSelection();
    processor.selectAmpModel();
    environment.pumpMessages();
    environment.processSomeBlocks();

    presets.savePreset (name);
    presets.loadPreset (name);
    environment.pumpMessages();
    return 0;
}
