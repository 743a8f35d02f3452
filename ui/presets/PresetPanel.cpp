#include "PresetPanel.h"

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "PresetManager.h"

namespace Gui
{
namespace
{
const juce::Identifier lastBottomButtonProperty { "lastBottomButton" };
const juce::Identifier lastPresetButtonProperty { "lastPresetButton" };

constexpr int gainSection = 0;
constexpr int numPresetSlots = 5;
} // namespace

PresetPanel::PresetPanel (Service::PresetManager& manager, EqAudioProcessor& owner,
                          juce::Label& caption, juce::Label& value)
    : presetManager (&manager),
      processor (&owner)
{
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

    refreshPresetLists (false, juce::dontSendNotification);

    for (auto* control : controls())
        control->setLookAndFeel (&lookAndFeel);

    captionLabel = &caption;
    valueLabel = &value;
}

PresetPanel::~PresetPanel()
{
    for (auto* control : controls())
        control->setLookAndFeel (nullptr);

    for (auto* button : { &saveButton, &deleteButton, &previousButton, &nextButton })
        button->removeListener (this);
    factoryPresetBox.removeListener (this);
    customPresetBox.removeListener (this);

    fileChooser.reset();
}

std::array<juce::Component*, 6> PresetPanel::controls() noexcept
{
    return { &factoryPresetBox, &customPresetBox, &saveButton, &deleteButton, &previousButton, &nextButton };
}

//==============================================================================
void PresetPanel::resized()
{
    auto area = getLocalBounds().reduced (4);
    const auto width = (float) area.getWidth();

    auto cutCell = [&area, width] (float fraction) { return area.removeFromLeft ((int) (width * fraction)); };

    saveButton.setBounds (cutCell (0.2f).reduced (4));
    previousButton.setBounds (cutCell (0.1f).reduced (4));
    factoryPresetBox.setBounds (cutCell (0.2f).reduced (4));
    customPresetBox.setBounds (cutCell (0.2f).reduced (4));
    nextButton.setBounds (cutCell (0.1f).reduced (4));
    deleteButton.setBounds (area.reduced (4));
}

//==============================================================================
void PresetPanel::buttonClicked (juce::Button* button)
{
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
    else if (button == &previousButton)
    {
        selectPresetIndex (presetManager->loadPreviousPreset(), juce::sendNotificationAsync);
    }
    else if (button == &nextButton)
    {
        selectPresetIndex (presetManager->loadNextPreset(), juce::sendNotificationAsync);
    }
    else if (button == &deleteButton)
    {
        presetManager->deletePreset (presetManager->getCurrentPreset());
        refreshPresetLists (true, juce::dontSendNotification);
    }
}

void PresetPanel::handleSaveResult (const juce::File& chosenFile)
{
    const auto name = chosenFile.getFileNameWithoutExtension();

    // Nothing was saved: rebuilding the lists now would reload the current
    // preset from its file and throw away the user's unsaved changes.
    if (name.isEmpty() || Service::PresetManager::fileForPreset (name) == juce::File())
        return;

    presetManager->savePreset (name);
    refreshPresetLists (false, juce::sendNotificationAsync);
}

//==============================================================================
void PresetPanel::comboBoxChanged (juce::ComboBox* box)
{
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

    processor->fadeInPending.exchange (true);
    otherBox->setSelectedId (0, juce::dontSendNotification);

    presetManager->loadPreset (name);
    if (activeSlot >= 1 && activeSlot <= numPresetSlots)
        processor->presetSlotNames[(size_t) (activeSlot - 1)] = name;

    processor->applyIRSelection();

    auto state = processor->apvts.state;
    processor->lastBottomButton = gainSection;
    state.setProperty (lastBottomButtonProperty, gainSection, nullptr);
    state.setProperty (lastPresetButtonProperty, processor->lastPresetButton, nullptr);

    if (auto* editor = dynamic_cast<EqAudioProcessorEditor*> (processor->getActiveEditor()))
        editor->centralComponents.showLastTouched();

    valueLabel->setText ({}, juce::dontSendNotification);
    captionLabel->setText (name, juce::dontSendNotification);
}

//==============================================================================
void PresetPanel::selectPresetIndex (int index, juce::NotificationType notification)
{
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

void PresetPanel::refreshPresetLists (bool clearSelection, juce::NotificationType notification)
{
    factoryPresetBox.clear (juce::dontSendNotification);

    const auto presets = presetManager->getAllPresets();
    const auto current = presetManager->getCurrentPreset();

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
        box->setSelectedId (itemId, juce::sendNotificationAsync);
    }
}
} // namespace Gui
