#include "PresetManager.h"

#include "DiskNames.h"
#include "IncomingState.h"
#include "PlatformFiles.h"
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
/** True when `name` and a factory preset's name are the same by `same`. */
template <typename Comparison>
bool matchesFactoryName (const juce::String& name, Comparison same)
{
    return std::any_of (factoryPresetNames.begin(), factoryPresetNames.end(),
                        [&] (const juce::String& factoryName) { return same (factoryName, name); });
}

/** True when a file of this preset name is a factory preset's file: the
    same name, letter case weighed as the platform weighs it in file names. */
bool namesFactoryFile (const juce::String& name)
{
    return matchesFactoryName (name, platform::sameFileName);
}

bool isFactoryNameInAnyCase (const juce::String& name)
{
    return matchesFactoryName (name, [] (const juce::String& a, const juce::String& b) { return a.equalsIgnoreCase (b); });
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state)
    : parameterState (state)
{
    const auto folder = presetsFolder();
    if (folder.getFullPathName().isEmpty() || ! folder.exists())
        folder.createDirectory();

    // A save that a crash interrupted leaves its staging file behind.
    PresetFileWriter::removeStaleStagingFiles (folder);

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

    // Each entry stands for exactly the file that its name opens: the
    // extension matches as the platform compares names (on Linux
    // "Lead.PRESET" is no preset), and a file that a factory name opens is
    // listed once, among the factory names ("coil.preset" on Windows).
    // A file whose name is not text the program can hold is not listed (and
    // so never loaded, replaced or deleted): as a string its name would lead
    // to another file.
    const auto pattern = "*." + presetFileExtension;
    auto files = DiskNames::listFiles (folder, pattern.toRawUTF8(), DiskNames::LetterCase::asThePlatform).files;
    files.erase (std::remove_if (files.begin(), files.end(), [] (const juce::File& file)
                 { return namesFactoryFile (presetNameOf (file)) || ! userfiles::isRegularFile (file); }),
                 files.end());

    // Times are read once per file so that the order cannot change mid-sort.
    std::vector<std::pair<juce::int64, juce::File>> byAge;
    for (const auto& file : files)
        byAge.emplace_back (platform::creationTimeMs (file), file);

    std::sort (byAge.begin(), byAge.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });

    for (const auto& entry : byAge)
        names.add (presetNameOf (entry.second));

    return names;
}

bool PresetManager::loadPreset (const juce::String& presetName)
{
    const auto file = fileForPreset (presetName);
    if (file == juce::File())
        return false;

    auto xml = StateDocument::readFile (file, (size_t) maxPresetFileSize, parameterState);
    if (xml == nullptr)
        return false;

    IncomingState::replace (parameterState, juce::ValueTree::fromXml (*xml));
    currentPreset.setValue (presetName);
    return true;
}

int PresetManager::loadPreviousPreset()
{
    return loadFirstLoadableFrom (-1);
}

int PresetManager::loadNextPreset()
{
    return loadFirstLoadableFrom (1);
}

int PresetManager::loadFirstLoadableFrom (int direction)
{
    const auto names = getAllPresets();
    const auto count = names.size();
    const auto current = names.indexOf (getCurrentPreset());

    // From a name that is not listed, "next" starts at the first entry and
    // "previous" at the last; the current entry itself is never reloaded.
    const auto start = current >= 0 ? current : (direction > 0 ? -1 : count);
    const auto candidates = current >= 0 ? count - 1 : count;

    for (int step = 1; step <= candidates; ++step)
    {
        const auto index = ((start + direction * step) % count + count) % count;
        if (loadPreset (names[index]))
            return index;
    }

    return -1;
}

juce::Result PresetManager::savePreset (const juce::String& presetName)
{
    // The next start writes the factory file anew, which would undo the save
    // without a word. Letter case aside, as Windows compares file names.
    if (isFactoryNameInAnyCase (presetName))
        return juce::Result::fail ("that name belongs to a factory preset");

    return saveUnderName (presetName, [this] { return parameterState.copyState().createXml(); });
}

juce::Result PresetManager::savePresetXml (const juce::String& presetName, std::unique_ptr<juce::XmlElement> xml)
{
    if (xml == nullptr)
        return juce::Result::fail ("there is nothing to save");

    return saveUnderName (presetName, [&xml] { return std::move (xml); });
}

juce::Result PresetManager::saveUnderName (const juce::String& presetName,
                                           const std::function<std::unique_ptr<juce::XmlElement>()>& content)
{
    const auto file = fileForPreset (presetName);
    if (file == juce::File())
        return juce::Result::fail ("that name cannot be used");

    // The name is made current first so that the file carries it; a save that
    // fails gives the old name back, since nothing was saved under the new one.
    const auto previousName = getCurrentPreset();
    currentPreset.setValue (presetName);

    const auto xml = content();
    auto result = xml != nullptr ? PresetFileWriter::write (*xml, file)
                                 : juce::Result::fail ("the file could not be written");

    if (result.failed())
        currentPreset.setValue (previousName);

    return result;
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
