// Writes the twenty factory preset files 1.preset ... 20.preset into the folder
// given on the command line (resources/presets when run from the source tree).

#include "FactoryPresetDocument.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: tavrel_preset_writer <output folder>\n";
        return 2;
    }

    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    int index = 1;

    for (const auto& preset : PresetWriter::factoryPresets)
    {
        const auto file = folder.getChildFile (juce::String (index) + ".preset");
        const auto document = PresetWriter::createFactoryPresetXml (preset);

        if (! PresetWriter::writePresetFile (*document, file))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }

        std::cout << file.getFullPathName() << ": " << file.getSize() << " bytes\n";
        ++index;
    }

    return 0;
}
