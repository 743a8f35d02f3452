#include "PluginProcessor.h"

#include "BinaryData.h"
#include "BoundedXmlReader.h"
#include "FactoryPresetNames.h"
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

    if (! temp.file.existsAsFile())
    {
        juce::Logger::writeToLog ("Error: File does not exist at " + temp.file.getFullPathName());
        return;
    }

    presetManager->savePresetXml (temp.file.getFileNameWithoutExtension(), std::move (temp.xml));

    // The copy has served its purpose; left behind, every start would leave
    // twenty more files in the shared temporary folder.
    temp.file.deleteFile();
}

EqAudioProcessor::TempPresetFile EqAudioProcessor::readPresetXmlViaTempFile (const void* data, size_t size,
                                                                               const juce::String& fileName)
{
    TempPresetFile result;
    result.file = Service::platform::temporaryFolder().getChildFile (fileName);

    if (result.file.exists())
        result.file.deleteRecursively();

    if (! result.file.replaceWithData (data, size))
        return result;

    // The temporary folder is shared: what lies under that name now need not
    // be what was just written, so it is read only as a regular file, within
    // the preset size limit.
    if (const auto text = userfiles::loadRegularFileAsString (result.file, (size_t) Service::PresetManager::maxPresetFileSize))
        result.xml = Service::BoundedXmlReader::parse (*text);
    return result;
}
