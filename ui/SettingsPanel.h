#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

/**
    Content of the standalone application's "Settings" dialog: a toggle that
    mutes the audio input and the audio device selector. Both edit the standalone
    wrapper's own settings directly; there is no confirm or cancel step.

    Threading: message thread only.
*/
class SettingsPanel : public juce::Component
{
public:
    /** Title, background colour and content size of the dialog. */
    static constexpr const char* dialogTitle = "Settings";
    static constexpr juce::uint32 dialogBackground = 0xff050505;
    static constexpr int panelWidth = 500;
    static constexpr int panelHeight = 400;

    /** @param muteInput  refers to the wrapper's mute setting; the toggle writes it at once.
        @param lookAndFeel  drawn by both children; must outlive the panel or be
                            destroyed only after the panel, since the reference is weak. */
    SettingsPanel (juce::AudioDeviceManager& deviceManager, juce::Value muteInput, juce::LookAndFeel& lookAndFeel);
    ~SettingsPanel() override;

    void resized() override;

    /** Opens a modal, non-resizable dialog titled "Settings" around a new panel and
        returns at once; the dialog deletes itself and the panel when dismissed.
        Returns the dialog window (owned by itself), or null when it could not open. */
    static juce::DialogWindow* openDialog (juce::AudioDeviceManager& deviceManager, juce::Value muteInput,
                                           juce::LookAndFeel& lookAndFeel);

    juce::ToggleButton muteInputToggle { "Mute audio input to avoid feedback" };
    juce::AudioDeviceSelectorComponent deviceSelector;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};
