/*
 * Builds the preset bar and routes its events: clicks go to buttonClicked, box changes to
 * comboBoxChanged, and the save dialog's result to handleSaveResult. The preset service owns the
 * ordered list and the current name. refreshPresetLists copies that list into the two boxes, and
 * selectPresetIndex, selectPresetByName and showLoadedPresetSilently map a list index or a name
 * back onto whichever box holds it. Selecting with a notification re-enters comboBoxChanged
 * asynchronously, and that is where a choice's follow-up effects happen. The notice label sits
 * over the boxes, and any click on a control or on the notice hides it.
 */
#include "PresetPanel.h"

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "PresetManager.h"

namespace Gui
{
namespace
{
// Property names written into the processor's state tree after each successful choice.
const juce::Identifier lastBottomButtonProperty { "lastBottomButton" };
const juce::Identifier lastPresetButtonProperty { "lastPresetButton" };

// The value stored as lastBottomButton after every successful choice.
constexpr int gainSection = 0;
// Upper bound for activeSlot; slot k is stored at presetSlotNames[k - 1].
constexpr int numPresetSlots = 5;
} // namespace

PresetPanel::PresetPanel (Service::PresetManager& manager, EqAudioProcessor& owner,
                          juce::Label& caption, juce::Label& value)
    : presetManager (&manager),
      processor (&owner)
{
    // buttonClicked tells the four buttons apart by address, so each one registers this panel as
    // its listener.
    for (auto [button, text] : { std::pair { &saveButton, "Save" }, std::pair { &deleteButton, "Delete" },
                                 std::pair { &previousButton, "<" }, std::pair { &nextButton, ">" } })
    {
        button->setButtonText (text);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*button);
        button->addListener (this);
    }

    for (auto [box, text] : { std::pair { &factoryPresetBox, "Factory presets" },
                              std::pair { &customPresetBox, "Custom presets" } })
    {
        box->setTextWhenNothingSelected (text);
        box->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*box);
        box->addListener (this);
    }

    // Above the boxes, which it covers while shown.
    noticeLabel.setJustificationType (juce::Justification::centred);
    // The colour is fully opaque, so the boxes underneath do not show through the notice.
    noticeLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xff7a1010));
    noticeLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    noticeLabel.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Clicks on the label reach this panel's mouseDown, which picks them out by eventComponent.
    noticeLabel.addMouseListener (this, false);
    // Added hidden; showNotice makes it visible.
    addChildComponent (noticeLabel);

    // With no notification, comboBoxChanged does not run here, so it cannot dereference the label
    // pointers that are only set below.
    refreshPresetLists (false, juce::dontSendNotification);

    for (auto* control : controls())
        control->setLookAndFeel (&lookAndFeel);
    noticeLabel.setLookAndFeel (&lookAndFeel);

    captionLabel = &caption;
    valueLabel = &value;
}

PresetPanel::~PresetPanel()
{
    // Detaches the shared look from every component before the members are destroyed.
    for (auto* control : controls())
        control->setLookAndFeel (nullptr);
    noticeLabel.setLookAndFeel (nullptr);

    for (auto* button : { &saveButton, &deleteButton, &previousButton, &nextButton })
        button->removeListener (this);
    factoryPresetBox.removeListener (this);
    customPresetBox.removeListener (this);
    noticeLabel.removeMouseListener (this);

    fileChooser.reset();
}

std::array<juce::Component*, 6> PresetPanel::controls() noexcept
{
    return { &factoryPresetBox, &customPresetBox, &saveButton, &deleteButton, &previousButton, &nextButton };
}

//==============================================================================
void PresetPanel::resized()
{
    // Example: a panel 508 px wide leaves area 500 wide, giving cells of 100, 50, 100, 100, 50 and
    // the remaining 100.
    auto area = getLocalBounds().reduced (4);
    const auto width = (float) area.getWidth();

    // width is captured once, so each fraction applies to the full width and not to the shrinking
    // remainder.
    auto cutCell = [&area, width] (float fraction) { return area.removeFromLeft ((int) (width * fraction)); };

    saveButton.setBounds (cutCell (0.2f).reduced (4));
    previousButton.setBounds (cutCell (0.1f).reduced (4));
    factoryPresetBox.setBounds (cutCell (0.2f).reduced (4));
    customPresetBox.setBounds (cutCell (0.2f).reduced (4));
    nextButton.setBounds (cutCell (0.1f).reduced (4));
    deleteButton.setBounds (area.reduced (4));

    // The notice covers both boxes, from the left edge of the factory box to the right edge of the
    // custom box.
    noticeLabel.setBounds (factoryPresetBox.getBounds().getUnion (customPresetBox.getBounds()));
    // Text is half the label's height; 40 px boxes give a 20 pt font.
    noticeLabel.setFont (juce::Font ("Arial", (float) noticeLabel.getHeight() * 0.5f, juce::Font::plain));
}

void PresetPanel::showNotice (const juce::String& text)
{
    noticeLabel.setText (text, juce::dontSendNotification);
    noticeLabel.setVisible (true);
}

void PresetPanel::mouseDown (const juce::MouseEvent& event)
{
    if (event.eventComponent == &noticeLabel)
        noticeLabel.setVisible (false);
}

//==============================================================================
void PresetPanel::buttonClicked (juce::Button* button)
{
    // Any button click dismisses a pending notice.
    noticeLabel.setVisible (false);

    if (button == &saveButton)
    {
        fileChooser = std::make_unique<juce::FileChooser> ("Please enter the name of the preset to save",
                                                           Service::presetsFolder(),
                                                           "*." + Service::presetFileExtension,
                                                           true);
        // The chooser dies with the panel, and with it any pending result, so the
        // plain pointer to the panel cannot dangle.
        fileChooser->launchAsync (saveDialogFlags,
                                  [this] (const juce::FileChooser& chooser) { handleSaveResult (chooser.getResult()); });
    }
    else if (button == &previousButton || button == &nextButton)
    {
        // -1: no other preset could be loaded, and the boxes keep showing the current one.
        const auto index = button == &nextButton ? presetManager->loadNextPreset() : presetManager->loadPreviousPreset();
        // The async notification lets comboBoxChanged run later and apply the slot name, section
        // reset and caption.
        if (index >= 0)
            selectPresetIndex (index, juce::sendNotificationAsync);
    }
    else if (button == &deleteButton)
    {
        presetManager->deletePreset (presetManager->getCurrentPreset());
        // The deleted name is gone from the list, so both boxes are left without a selection.
        refreshPresetLists (true, juce::dontSendNotification);
    }
}

void PresetPanel::handleSaveResult (const juce::File& chosenFile)
{
    // A chosen file "Bass" plus the preset extension gives the name "Bass".
    const auto name = chosenFile.getFileNameWithoutExtension();

    // Nothing was saved: rebuilding the lists now would reload the current
    // preset from its file and throw away the user's unsaved changes.
    if (name.isEmpty() || Service::PresetManager::fileForPreset (name) == juce::File())
        return;

    // A failed save leaves the state, the current name and the lists alone.
    if (const auto result = presetManager->savePreset (name); result.failed())
    {
        showNotice ("Not saved: " + result.getErrorMessage());
        return;
    }

    // The async notification makes the reload through comboBoxChanged happen after this callback
    // returns.
    refreshPresetLists (false, juce::sendNotificationAsync);
}

//==============================================================================
void PresetPanel::comboBoxChanged (juce::ComboBox* box)
{
    // The box that was not chosen; its selection is cleared so that only one box shows a preset.
    juce::ComboBox* otherBox = nullptr;
    if (box == &factoryPresetBox)
        otherBox = &customPresetBox;
    else if (box == &customPresetBox)
        otherBox = &factoryPresetBox;
    else
        return;

    const auto name = box->getText();

    // A box that lost its selection names no preset: there is nothing to load,
    // and an empty name must not overwrite a slot's remembered preset.
    if (name.isEmpty())
        return;

    noticeLabel.setVisible (false);
    // exchange returns the previous flag, so armedHere is true only if this call armed the
    // fade-in. A failed load therefore disarms only its own arming.
    const bool armedHere = ! processor->fadeInPending.exchange (true);
    otherBox->setSelectedId (0, juce::dontSendNotification);

    // A preset that did not load is neither shown as chosen nor remembered by
    // a slot, and nothing that follows a choice happens.
    if (! presetManager->loadPreset (name))
    {
        if (armedHere)
            processor->fadeInPending.exchange (false);
        // Puts the boxes back on the preset that is still loaded.
        showLoadedPresetSilently();
        showNotice ("Not loaded: " + name);
        return;
    }

    // Example: activeSlot 3 stores the name at presetSlotNames[2]; values outside 1 to 5 store
    // nothing.
    if (activeSlot >= 1 && activeSlot <= numPresetSlots)
        processor->presetSlotNames[(size_t) (activeSlot - 1)] = name;

    // Runs after loadPreset, so it sees the newly loaded state.
    processor->applyIRSelection();

    // A ValueTree copy shares its data, so the properties set below land in apvts.state; the null
    // undo manager keeps them out of undo.
    auto state = processor->apvts.state;
    processor->lastBottomButton = gainSection;
    state.setProperty (lastBottomButtonProperty, gainSection, nullptr);
    state.setProperty (lastPresetButtonProperty, processor->lastPresetButton, nullptr);

    // Only an open editor of this type is told to show the last touched section.
    if (auto* editor = dynamic_cast<EqAudioProcessorEditor*> (processor->getActiveEditor()))
        editor->centralComponents.showLastTouched();

    valueLabel->setText ({}, juce::dontSendNotification);
    captionLabel->setText (name, juce::dontSendNotification);
}

//==============================================================================
void PresetPanel::selectPresetIndex (int index, juce::NotificationType notification)
{
    // Example with 20 factory presets: index 23 selects custom item 3 (id 4). Index -1 makes
    // getItemId return 0, which clears the factory box.
    if (index < Service::numFactoryPresets)
    {
        factoryPresetBox.setSelectedId (factoryPresetBox.getItemId (index), notification);
        customPresetBox.setSelectedId (0, juce::dontSendNotification);
    }
    else
    {
        customPresetBox.setSelectedId (customPresetBox.getItemId (index - Service::numFactoryPresets), notification);
        factoryPresetBox.setSelectedId (0, juce::dontSendNotification);
    }
}

void PresetPanel::showLoadedPresetSilently()
{
    // Both boxes are cleared first, so a name found in neither leaves no stale selection.
    factoryPresetBox.setSelectedId (0, juce::dontSendNotification);
    customPresetBox.setSelectedId (0, juce::dontSendNotification);
    selectPresetByName (presetManager->getCurrentPreset(), true);
}

void PresetPanel::refreshPresetLists (bool clearSelection, juce::NotificationType notification)
{
    factoryPresetBox.clear (juce::dontSendNotification);

    const auto presets = presetManager->getAllPresets();
    const auto current = presetManager->getCurrentPreset();

    // jmin covers a list shorter than the factory count. Ids start at 1 because id 0 means no
    // selection.
    const auto numInFactoryBox = juce::jmin (presets.size(), Service::numFactoryPresets);
    for (int i = 0; i < numInFactoryBox; ++i)
        factoryPresetBox.addItem (presets[i], i + 1);

    customPresetBox.clear (juce::dontSendNotification);
    for (int i = numInFactoryBox; i < presets.size(); ++i)
        customPresetBox.addItem (presets[i], i - numInFactoryBox + 1);

    if (clearSelection)
        selectPresetIndex (-1, juce::dontSendNotification);
    else
        selectPresetIndex (presets.indexOf (current), notification);
}

void PresetPanel::selectPresetByName (const juce::String& name, bool silently)
{
    // Returns 0, the no-selection id, when no item matches.
    auto findItemId = [&name] (const juce::ComboBox& box)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == name)
                return box.getItemId (i);
        return 0;
    };

    auto* box = &factoryPresetBox;
    auto* otherBox = &customPresetBox;
    auto itemId = findItemId (factoryPresetBox);
    if (itemId == 0)
    {
        // Swapped so that box points to the custom box and otherBox to the factory box.
        std::swap (box, otherBox);
        itemId = findItemId (customPresetBox);
    }

    if (itemId == 0)
        return;

    if (silently)
    {
        box->setSelectedId (itemId, juce::dontSendNotification);
        otherBox->setSelectedId (0, juce::dontSendNotification);
    }
    else
    {
        // The other box is not cleared here; comboBoxChanged clears it when the notification
        // arrives.
        box->setSelectedId (itemId, juce::sendNotificationAsync);
    }
}
} // namespace Gui
