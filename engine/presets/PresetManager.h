#pragma once

#include "FactoryPresetNames.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <memory>

namespace Service
{
/** The shared presets folder: the user's documents folder, then "Vorlith", then
    "Tavrel Presets". The same for every processor and deliverable. Any thread. */
juce::File presetsFolder();

/**
    Moves whole parameter states between the processor's state tree and preset
    files in the presets folder: lists, loads, steps through, saves and deletes
    presets, and keeps the state's "presetName" property current.

    A preset named N is the file N + ".preset" directly inside the presets
    folder. Names that would reach outside that folder (holding a path
    separator, or being "." or "..") are refused by every operation.

    Threading: message thread only. Whole-tree replacement and copying hold the
    parameter state's lock (the same lock as the host's state restore).
*/
class PresetManager : public juce::ValueTree::Listener
{
public:
    /** Creates the presets folder when missing, starts listening to the
        parameter state's tree and binds the current preset name to it. */
    explicit PresetManager (juce::AudioProcessorValueTreeState& state);
    ~PresetManager() override;

    /** The twenty factory names in their order, then the names of the other
        preset files in the folder, newest file first. Names are compared as
        the platform compares file names (letter case counts on Linux, not on
        Windows), so each entry stands for exactly the file its name opens. */
    [[nodiscard]] juce::StringArray getAllPresets() const;

    /** Replaces the whole state with the named preset file and makes the name
        current; returns true when it did. A missing, unreadable, oversized or
        unparsable file, an empty or refused name leave the state unchanged and
        return false. */
    bool loadPreset (const juce::String& presetName);

    /** Loads the nearest entry before the current one that can be loaded,
        wrapping, and returns its index; entries that cannot be loaded are
        passed over. Returns -1, with nothing loaded, when no other entry can
        be loaded. From a name that is not listed the search starts at the end. */
    int loadPreviousPreset();

    /** As loadPreviousPreset, forwards; from a name that is not listed the
        search starts at the first entry. */
    int loadNextPreset();

    /** Makes the name current, then writes a copy of the whole state to its file,
        replacing one of that name. On failure the file is left as it was, the
        old name is current again and the result says why, in words fit for the
        user. A factory preset's name, in any letter case, is refused before
        anything changes: the next start would write the factory file anew. */
    juce::Result savePreset (const juce::String& presetName);

    /** Makes the name current, then writes `xml` (not the state) to its file
        with the guarantees of savePreset; factory names are accepted (the
        factory installer writes through it). The element is released in every
        case; a null element writes nothing. */
    juce::Result savePresetXml (const juce::String& presetName, std::unique_ptr<juce::XmlElement> xml);

    /** Deletes the named file; on success the current name becomes empty. */
    void deletePreset (const juce::String& presetName);

    /** The current preset name (the state's "presetName"). */
    [[nodiscard]] juce::String getCurrentPreset() const;

    /** The file that holds the named preset, or an empty file for a name that
        is empty or would reach outside the presets folder. */
    [[nodiscard]] static juce::File fileForPreset (const juce::String& presetName);

    /** The preset name of a file: its name without the last extension (a file
        called just ".preset" is named ".preset"). */
    [[nodiscard]] static juce::String presetNameOf (const juce::File& file);

    /** Gives `newState` a "PARAM" child, holding the parameter's current value,
        for every parameter that it lacks, so that replacing the state with it
        keeps those parameters where they are (the parameter state would
        otherwise reset them to their defaults). Call before replaceState. */
    static void addMissingParameters (juce::AudioProcessorValueTreeState& state, juce::ValueTree& newState);

    /** Largest preset file that is read, in bytes. */
    static constexpr juce::int64 maxPresetFileSize = 1024 * 1024;

    void valueTreeRedirected (juce::ValueTree& treeWhichHasBeenChanged) override;

private:
    /** Steps from the current entry by `direction` (1 or -1) to the first one that loads. */
    int loadFirstLoadableFrom (int direction);

    juce::Result saveUnderName (const juce::String& presetName,
                                const std::function<std::unique_ptr<juce::XmlElement>()>& content);

    juce::AudioProcessorValueTreeState& parameterState;
    juce::Value currentPreset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
} // namespace Service
