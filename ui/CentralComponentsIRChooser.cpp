// The cabinet chooser's handlers of CentralComponents: what a change of an
// impulse-response box and a click on "<", ">" or "Custom IR" do.
#include "CentralComponents.h"

#include "DiskNames.h"
#include "PluginProcessor.h"

namespace
{
const juce::Identifier lastTouchedDropdownProperty { "lastTouchedDropdown" };
const juce::Identifier customIRProperty { "customIR" };
const juce::Identifier customIrOffProperty { "customIrOff" };

/** Posts a response to the audio thread and turns the cabinet on, or turns
    it off when there is none ("Off", a box showing nothing, a failed build). */
void postResponse (EqAudioProcessor& processor, std::shared_ptr<dsp::ImpulseResponse> response)
{
    if (response != nullptr)
    {
        processor.pendingIR.post (std::move (response));
        processor.irEnabled.exchange (true);
    }
    else
    {
        // The audio thread keeps what it holds and skips the stage.
        processor.irEnabled.exchange (false);
    }
}

/** Entry `id - 1` of the factory bank, or nothing when the id names none. */
std::shared_ptr<dsp::ImpulseResponse> factoryResponseForId (const EqAudioProcessor& processor, int id)
{
    return id >= 1 && id <= (int) processor.factoryIRs.size() ? processor.factoryIRs[(size_t) (id - 1)] : nullptr;
}
} // namespace

void CentralComponents::comboBoxChanged (juce::ComboBox* box)
{
    if (box != factoryIRBox && box != customIRBox)
        return;

    processor->activeIRBox = box;

    if (box == factoryIRBox)
    {
        apvts->state.setProperty (lastTouchedDropdownProperty, true, nullptr);

        const auto selectedId = factoryIRBox->getSelectedId();
        postResponse (*processor, factoryResponseForId (*processor, selectedId));
        customIRBox->setSelectedId (customIRBox->getNumItems(), juce::dontSendNotification);

        // A box showing nothing means the cabinet is off, as its "Off" item does;
        // storing -1 would be read back as the first response.
        const auto offPosition = factoryIRBox->getNumItems() - 1;
        apvts->getParameterAsValue ("ir selection") = selectedId >= 1 ? selectedId - 1 : offPosition;
    }
    else
    {
        // The same work as a restore's or a preset's custom choice.
        processor->applyCustomIRChoice (customIRBox->getSelectedId());
    }

    captionLabel.setText ({}, juce::dontSendNotification);
}

void CentralComponents::handleIRButtonClick (juce::TextButton* button)
{
    if (button == &customIRButton)
    {
        irFileChooser = std::make_unique<juce::FileChooser> ("Select an Impulse Response File", juce::File(), "*.wav", true);

        // The chooser dies with the panel, and with it any pending result, so the
        // plain pointer to the panel cannot dangle.
        irFileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                    [this] (const juce::FileChooser& chooser) { handleIRFileChosen (chooser.getResult()); });
        return;
    }

    if (button != &irNextButton && button != &irPreviousButton)
        return;

    const auto factoryCount = factoryIRBox->getNumItems();
    const auto customCount = customIRBox->getNumItems();
    const auto factoryId = factoryIRBox->getSelectedId();
    const auto customId = customIRBox->getSelectedId();
    const bool factoryActive = processor->activeIRBox == factoryIRBox;
    constexpr auto notify = juce::sendNotificationAsync;

    // Both lists form one ring: factory 1 .. 18, factory "Off", custom 1 .. n,
    // custom "Off", and round again.
    if (button == &irNextButton)
    {
        if (factoryActive)
        {
            if (factoryId != factoryCount)
                factoryIRBox->setSelectedId (factoryId + 1, notify);
            else
                customIRBox->setSelectedId (1, notify);
        }
        else
        {
            if (customId == customCount)
                factoryIRBox->setSelectedId (1, notify);
            else
                customIRBox->setSelectedId (customId + 1, notify);
        }
        return;
    }

    // Wrapping backwards lands on the other box's "Off", which that box usually
    // shows already: no notification would come, so the handler runs directly.
    if (factoryActive)
    {
        if (factoryId != 1)
        {
            factoryIRBox->setSelectedId (factoryId - 1, notify);
        }
        else
        {
            customIRBox->setSelectedId (customCount, notify);
            if (customIRBox->getSelectedId() == customCount)
                comboBoxChanged (customIRBox);
        }
    }
    else
    {
        if (customId != 1)
        {
            customIRBox->setSelectedId (customId - 1, notify);
        }
        else
        {
            factoryIRBox->setSelectedId (factoryCount, notify);
            if (factoryIRBox->getSelectedId() == factoryCount)
                comboBoxChanged (factoryIRBox);
        }
    }
}

void CentralComponents::handleIRFileChosen (const juce::File& chosenFile)
{
    if (chosenFile == juce::File())
        return;

    const auto path = chosenFile.getFullPathName();

    // A path that is not text the program can hold would name another file
    // once saved and restored: the pick is refused and nothing changes.
    if (! Service::DiskNames::holdsFaithfully (path))
    {
        juce::Logger::writeToLog ("Tavrel: the chosen file was refused: its path is not UTF-8 text");
        return;
    }

    // The scan refuses what it cannot use (no such file, no WAV file in the
    // folder) by returning no names.
    const auto names = processor->loadCustomIRs (path);
    processor->rebuildCustomIRs (processor->currentSampleRate.load());

    const auto baseName = chosenFile.getFileNameWithoutExtension();
    int position = -1;
    for (int i = 0; i < names.size() - 1; ++i)
    {
        if (names[i] == baseName)
        {
            position = i;
            break;
        }
    }

    if (position >= 0)
    {
        postResponse (*processor, processor->customIRAt (position));
        customIRBox->setSelectedId (position + 1, juce::dontSendNotification);
    }
    else
    {
        processor->irEnabled.exchange (false);
    }

    factoryIRBox->setSelectedId (factoryIRBox->getNumItems(), juce::dontSendNotification);

    auto& state = apvts->state;
    state.setProperty (customIRProperty, path, nullptr);
    state.setProperty (customIrOffProperty, false, nullptr);
    state.setProperty (lastTouchedDropdownProperty, false, nullptr);

    processor->activeIRBox = customIRBox;

    captionLabel.setText ({}, juce::dontSendNotification);
    valueLabel.setText ({}, juce::dontSendNotification);
}
