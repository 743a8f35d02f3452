#include "SettingsPanel.h"

SettingsPanel::SettingsPanel (juce::AudioDeviceManager& deviceManager, juce::Value muteInput,
                              juce::LookAndFeel& lookAndFeel)
    : deviceSelector (deviceManager,
                      0, 2,   // input channels
                      0, 2,   // output channels
                      false,  // no MIDI input list
                      false,  // no MIDI output selector
                      false,  // every channel listed on its own
                      false)  // advanced options shown directly
{
    muteInputToggle.getToggleStateValue().referTo (muteInput);

    muteInputToggle.setLookAndFeel (&lookAndFeel);
    deviceSelector.setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (muteInputToggle);
    addAndMakeVisible (deviceSelector);

    setSize (panelWidth, panelHeight);
}

SettingsPanel::~SettingsPanel()
{
    muteInputToggle.setLookAndFeel (nullptr);
    deviceSelector.setLookAndFeel (nullptr);
}

void SettingsPanel::resized()
{
    auto area = getLocalBounds().reduced (10);

    auto toggleArea = area.removeFromTop (juce::jmin (30, area.getHeight()));
    muteInputToggle.setBounds (toggleArea.withTrimmedLeft (90));

    area.removeFromTop (juce::jmin (8, area.getHeight()));
    deviceSelector.setBounds (area);
}

juce::DialogWindow* SettingsPanel::openDialog (juce::AudioDeviceManager& deviceManager, juce::Value muteInput,
                                               juce::LookAndFeel& lookAndFeel)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = dialogTitle;
    options.dialogBackgroundColour = juce::Colour (dialogBackground);
    options.content.setOwned (new SettingsPanel (deviceManager, muteInput, lookAndFeel));
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;

    auto* dialog = options.launchAsync();

    // The window is sized for the framework's own title bar before it switches to
    // the native one, which would hand the panel that bar's height as well.
    if (dialog != nullptr)
        dialog->setContentComponentSize (panelWidth, panelHeight);
    return dialog;
}
