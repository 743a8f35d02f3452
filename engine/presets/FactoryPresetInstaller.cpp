#include "PluginProcessor.h"

#include "BinaryData.h"
#include "BoundedXmlReader.h"
#include "FactoryPresetNames.h"
#include "PlatformFiles.h"
#include "PlatformFolders.h"
#include "PresetManager.h"

#include <userfiles/RegularFileInputStream.h>

void EqAudioProcessor::installFactoryPreset (int k)
{
    const auto name = k >= 1 && k <= Service::numFactoryPresets ? Service::factoryPresetNames[(size_t) (k - 1)]
                                                                  : juce::String();

    const auto resourceName = "_" + juce::String (k) + "_preset";
    int size = 0;
    const char* data = BinaryData::getNamedResource (resourceName.toRawUTF8(), size);
    if (data == nullptr || size <= 0)
        return;

    auto temp = readPresetXmlViaTempFile (data, (size_t) size, name + "." + Service::presetFileExtension);

    if (! temp.written)
    {
        juce::Logger::writeToLog ("Error: File does not exist at " + temp.file.getFullPathName());
        return;
    }

    // Named after the table, not after the copy, whose name is the copy's own.
    presetManager->savePresetXml (name, std::move (temp.xml));

    // The copy has served its purpose; left behind, every start would leave
    // twenty more files in the shared temporary folder.
    temp.file.deleteFile();
}

EqAudioProcessor::TempPresetFile EqAudioProcessor::readPresetXmlViaTempFile (const void* data, size_t size,
                                                                               const juce::String& fileName)
{
    // The temporary folder is shared with every other process, and processes
    // that start together (a host scanning plug-ins, several standalones)
    // install the same presets at once: each copy gets a name of its own,
    // made anew, so no process ever reads, follows or removes another's.
    const auto dot = fileName.lastIndexOfChar ('.');
    const auto stem = dot > 0 ? fileName.substring (0, dot) : fileName;
    const auto extension = dot > 0 ? fileName.substring (dot) : juce::String();

    const auto folder = Service::platform::temporaryFolder();
    auto copy = Service::platform::createUniqueFile (folder, "tavrel-" + stem + "-", extension);

    TempPresetFile result;
    result.file = copy->file();
    if (! copy->isOpen())
        return result; // nothing was made, so nothing is removed

    copy->write (juce::MemoryBlock (data, size));
    if (copy->close() != Service::platform::WriteFailure::none)
    {
        result.file.deleteFile();
        return result;
    }
    result.written = true;

    // Read back within the preset size limit, as a regular file only.
    const auto limit = (size_t) Service::PresetManager::maxPresetFileSize;
    if (const auto text = userfiles::loadRegularFileAsString (result.file, limit))
        result.xml = Service::BoundedXmlReader::parse (*text);
    return result;
}
