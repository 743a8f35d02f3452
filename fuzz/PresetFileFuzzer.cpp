// Preset files: a damaged or hostile file in the presets folder must load or
// be ignored through loadPreset, never crash or hang; what loads must save and
// load again, and the chain must still play with the selection a preset choice
// makes.
//
// An input that starts with "@link@" and the name of a kind of special file
// (fifo, fifo-link, zero, urandom, dir, cab; see FuzzEnvironment) makes the
// preset a link to that file instead; links go nowhere else, since saving
// writes through them. In other inputs "@special@" stands for the folder of
// special files.
#include "FuzzEnvironment.h"
#include "FactoryPresetNames.h"
#include "PresetManager.h"

#include <string>

namespace
{
/** The special file a "@link@" input names, or none. */
juce::File linkTarget (const tavrel::fuzz::FuzzEnvironment& environment, const std::string& input)
{
    static const std::string prefix ("@link@");
    if (input.compare (0, prefix.size(), prefix) != 0)
        return {};

    // The longer name first: "fifo-link" starts with "fifo".
    for (const auto* kind : { "fifo-link", "fifo", "zero", "urandom", "dir", "cab" })
        if (input.compare (prefix.size(), std::char_traits<char>::length (kind), kind) == 0)
            return environment.specialFolder().getChildFile (kind).getChildFile ("x.wav");
    return {};
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    tavrel::fuzz::FuzzEnvironment::get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = tavrel::fuzz::FuzzEnvironment::get();
    auto& processor = environment.processor();
    auto& presets = *processor.presetManager;

    const juce::String name ("fuzzed preset");
    const auto file = Service::PresetManager::fileForPreset (name);
    const std::string input (reinterpret_cast<const char*> (data), size);
    const auto target = linkTarget (environment, input);
    file.deleteRecursively();
    if (target != juce::File())
    {
        target.createSymbolicLink (file, true);
    }
    else
    {
        const auto text = environment.withSpecialFolder (input);
        tavrel::fuzz::writeFile (file, reinterpret_cast<const uint8_t*> (text.data()), text.size());
    }

    const auto treeBefore = processor.apvts.state;
    presets.loadPreset (name);
    if (processor.apvts.state == treeBefore)
    {
        // Refused: the instance is untouched. Saving over whatever the file
        // is still has to refuse or succeed without losing anything; the
        // name it records is the one thing to put back.
        auto& tree = processor.apvts.state;
        const juce::Identifier nameProperty (Service::presetNameProperty);
        const bool hadName = tree.hasProperty (nameProperty);
        const auto nameBefore = tree.getProperty (nameProperty);
        presets.savePreset (name);
        if (hadName)
            tree.setProperty (nameProperty, nameBefore, nullptr);
        else
            tree.removeProperty (nameProperty, nullptr);
        if (target != juce::File())
            environment.remakeSpecialFiles();
        return 0;
    }

    processor.applyIRSelection();
    processor.selectAmpModel();
    environment.pumpMessages();
    environment.processSomeBlocks();

    presets.savePreset (name);
    presets.loadPreset (name);
    environment.pumpMessages();

    if (target != juce::File())
        environment.remakeSpecialFiles();
    environment.finishInput();
    return 0;
}
