#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "CustomLookAndFeel.h"

#include <array>
#include <memory>

class EqAudioProcessor;
namespace Service { class PresetManager; }

namespace Gui
{
/**
    The preset bar: "Save", "<", the factory presets, the user's presets, ">"
    and "Delete" in one row. A preset chosen in either box is loaded, arms the
    engine's fade-in, becomes the remembered name of the active preset slot,
    has its cabinet choice applied and returns the control panel to the gain
    section with the preset's name as caption.

    Box contents: with L the preset service's list (the twenty factory names,
    then the user's presets, newest first), the factory box holds L[0..19] and
    the custom box the rest, both with item ids from 1; index i of L is the
    factory item i when i < 20 and the custom item i - 20 otherwise.

    Threading: message thread only, including the save dialog's result and the
    boxes' asynchronous change notifications. Takes no lock of its own.
*/
class PresetPanel : public juce::Component,
                    public juce::Button::Listener,
                    public juce::ComboBox::Listener
{
public:
    /** Flags of the save dialog. The framework's own file browser (used where
        no native dialog exists) lists files only when they may be selected, so
        without `canSelectFiles` it would hide the presets that already exist.
        No overwrite warning: saving under an existing name replaces it. */
    static constexpr int saveDialogFlags = juce::FileBrowserComponent::saveMode
                                         | juce::FileBrowserComponent::canSelectFiles;

    /** @param captionLabel, valueLabel  the control panel's labels under the central
                                          knob; a preset choice writes its name there.
        Fills both boxes and shows the current preset without loading anything. */
    PresetPanel (Service::PresetManager& presetManager, EqAudioProcessor& processor,
                 juce::Label& captionLabel, juce::Label& valueLabel);
    ~PresetPanel() override;

    /** Six cells cut from the left of the bar (20, 10, 20, 20, 10 % and the rest). */
    void resized() override;

    /** "Save" opens the save dialog; "<" and ">" step through L to the nearest
        preset that loads (and change nothing when none does); "Delete" deletes
        the current preset's file without asking. */
    void buttonClicked (juce::Button* button) override;

    /** Loads the preset a box now shows and applies everything that follows a
        preset choice (see the class comment). A preset that does not load
        changes nothing: no fade-in, no slot name, no section reset; the boxes
        go back to the preset that is loaded and the notice names the one that
        failed. */
    void comboBoxChanged (juce::ComboBox* box) override;

    /** Selects entry `index` of L in the box that holds it, with the given
        notification, and clears the other box's selection silently. An index
        without an item (such as -1) leaves both boxes without selection. */
    void selectPresetIndex (int index, juce::NotificationType notification);

    /** Rebuilds both boxes from the preset service, then selects the current
        preset with the given notification, or nothing when clearSelection. */
    void refreshPresetLists (bool clearSelection, juce::NotificationType notification);

    /** Selects the first box item named `name` (factory box first). Silently it
        only shows the name; otherwise it selects with an asynchronous notification,
        which loads the preset. A name in neither box does nothing. */
    void selectPresetByName (const juce::String& name, bool silently);

    /** What the save dialog's result does: `chosenFile`'s name without folder and
        extension becomes the preset's name. A cancelled dialog (no file) or a
        name the preset service refuses saves nothing and changes nothing;
        otherwise the state is saved under that name and the lists are rebuilt,
        which loads the saved preset again. A save that fails changes nothing
        either, and the notice says why. */
    void handleSaveResult (const juce::File& chosenFile);

    /** Shows `text` over the two boxes until the user clicks it or any of the
        bar's controls. */
    void showNotice (const juce::String& text);

    /** A click on the notice dismisses it. */
    void mouseDown (const juce::MouseEvent& event) override;

    //==============================================================================
    /** The preset slot (1 to 5) whose remembered name a preset choice replaces. */
    int activeSlot = 1;
    CustomLookAndFeel lookAndFeel;
    juce::Label* captionLabel = nullptr;
    juce::Label* valueLabel = nullptr;
    juce::TextButton saveButton;
    juce::TextButton deleteButton;
    juce::TextButton previousButton;
    juce::TextButton nextButton;
    juce::ComboBox factoryPresetBox;
    juce::ComboBox customPresetBox;
    Service::PresetManager* presetManager = nullptr;
    std::unique_ptr<juce::FileChooser> fileChooser;
    EqAudioProcessor* processor = nullptr;
    /** Tells the user of a save or a choice that failed; hidden otherwise. */
    juce::Label noticeLabel;

private:
    /** Shows the preset that is loaded as the boxes' selection, or none when
        it is in neither box, without notification. */
    void showLoadedPresetSilently();

    /** The two boxes and the four buttons, which share the bar's look. */
    [[nodiscard]] std::array<juce::Component*, 6> controls() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPanel)
};
} // namespace Gui
