#include "PresetManager.h"

#include "IncomingState.h"
#include "PlatformFolders.h"
#include "PresetFileWriter.h"
#include "StateDocument.h"

#include <userfiles/RegularFileInputStream.h>

#include <algorithm>
#include <vector>

namespace Service
{
juce::File presetsFolder()
{
    return platform::userDocumentsFolder()
        .getChildFile ("Vorlith")
        .getChildFile (juce::String ("Tavrel") + " Presets");
}

namespace
{
bool isFactoryName (const juce::String& name)
{
    return std::find (factoryPresetNames.begin(), factoryPresetNames.end(), name) != factoryPresetNames.end();
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state)
    : parameterState (state)
{
    const auto folder = presetsFolder();
    if (folder.getFullPathName().isEmpty() || ! folder.exists())
        folder.createDirectory();

    parameterState.state.addListener (this);
    valueTreeRedirected (parameterState.state);
}

PresetManager::~PresetManager()
{
    parameterState.state.removeListener (this);
}

juce::File PresetManager::fileForPreset (const juce::String& presetName)
{
    if (presetName.isEmpty() || presetName == "." || presetName == ".."
        || presetName.containsAnyOf ("/\\") || presetName.containsChar (0))
        return {};

    // Built as text: the framework's child lookup would read a leading "~"
    // as the home folder.
    const auto folder = presetsFolder();
    const juce::File file (folder.getFullPathName() + "/" + presetName + "." + presetFileExtension);
    return file.getParentDirectory() == folder ? file : juce::File();
}

juce::String PresetManager::presetNameOf (const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}

juce::StringArray PresetManager::getAllPresets() const
{
    juce::StringArray names;
    for (const auto& name : factoryPresetNames)
        names.add (name);

    const auto folder = presetsFolder();
    if (! folder.isDirectory())
        return names;

    auto files = folder.findChildFiles (juce::File::findFiles, false, "*." + presetFileExtension);
    files.removeIf ([] (const juce::File& file) { return isFactoryName (presetNameOf (file)) || ! userfiles::isRegularFile (file); });

    // Times are read once per file so that the order cannot change mid-sort.
    std::vector<std::pair<juce::int64, juce::File>> byAge;
    for (const auto& file : files)
        byAge.emplace_back (platform::creationTimeMs (file), file);

    std::sort (byAge.begin(), byAge.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });

    for (const auto& entry : byAge)
        names.add (presetNameOf (entry.second));

    return names;
}

void PresetManager::loadPreset (const juce::String& presetName)
{
    const auto file = fileForPreset (presetName);
    if (file == juce::File())
        return;

    auto xml = StateDocument::readFile (file, (size_t) maxPresetFileSize, parameterState);
    if (xml == nullptr)
        return;

    IncomingState::replace (parameterState, juce::ValueTree::fromXml (*xml));
    currentPreset.setValue (presetName);
}

int PresetManager::loadPreviousPreset()
{
    const auto names = getAllPresets();
    if (names.isEmpty())
        return -1;

    auto index = names.indexOf (getCurrentPreset()) - 1;
    if (index < 0)
        index = names.size() - 1;

    loadPreset (names[index]);
    return index;
}

int PresetManager::loadNextPreset()
{
    const auto names = getAllPresets();
    if (names.isEmpty())
        return -1;

    auto index = names.indexOf (getCurrentPreset()) + 1;
    if (index >= names.size())
        index = 0;

    loadPreset (names[index]);
    return index;
}

void PresetManager::savePreset (const juce::String& presetName)
{
    const auto file = fileForPreset (presetName);
    if (file == juce::File())
        return;

    currentPreset.setValue (presetName);

    if (auto xml = parameterState.copyState().createXml())
        PresetFileWriter::write (*xml, file);
}

void PresetManager::savePresetXml (const juce::String& presetName, std::unique_ptr<juce::XmlElement> xml)
{
    const auto file = fileForPreset (presetName);
    if (file == juce::File() || xml == nullptr)
        return;

    currentPreset.setValue (presetName);
    PresetFileWriter::write (*xml, file);
}

void PresetManager::deletePreset (const juce::String& presetName)
{
    const auto file = fileForPreset (presetName);
    if (file == juce::File() || ! userfiles::isRegularFile (file))
        return;

    if (file.deleteFile())
        currentPreset.setValue (juce::String());
}

void PresetManager::addMissingParameters (juce::AudioProcessorValueTreeState& state, juce::ValueTree& newState)
{
    for (auto* parameter : state.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || newState.getChildWithProperty ("id", ranged->paramID).isValid())
            continue;

        juce::ValueTree child ("PARAM");
        child.setProperty ("id", ranged->paramID, nullptr);
        child.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
        newState.appendChild (child, nullptr);
    }
}

juce::String PresetManager::getCurrentPreset() const
{
    return currentPreset.toString();
}

void PresetManager::valueTreeRedirected (juce::ValueTree& treeWhichHasBeenChanged)
{
    currentPreset.referTo (treeWhichHasBeenChanged.getPropertyAsValue (presetNameProperty, nullptr));
}
} // namespace Service
