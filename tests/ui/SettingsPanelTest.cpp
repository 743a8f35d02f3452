/*
 * These tests check that a `SettingsPanel` built over a device manager, a mute Value and a
 * look-and-feel lays out a toggle and a device selector, and that the toggle stays tied to the
 * Value in both directions. They also check that `openDialog` wraps the panel in a modal dialog
 * that deletes itself on Escape. The fixture opens a fake audio device for every test and closes
 * it afterwards.
 */
#include "SettingsPanel.h"
#include "CustomLookAndFeel1.h"
#include "FakeAudioDevice.h"
#include "X11TestDisplay.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
struct SettingsPanelFixture : ::testing::Test
{
    SettingsPanelFixture() { tavrel::test::openFakeDevice (devices); }
    ~SettingsPanelFixture() override { devices.closeAudioDevice(); }

    juce::AudioDeviceManager devices;
    // This starts true so the first check can see the toggle open ticked.
    juce::Value muteInput { true };
    CustomLookAndFeel1 lookAndFeel;
};
} // namespace

TEST_F (SettingsPanelFixture, LaysOutTheToggleAndTheSelectorInA500By400Panel)
{
    SettingsPanel panel (devices, muteInput, lookAndFeel);

    EXPECT_EQ (panel.getWidth(), 500);
    EXPECT_EQ (panel.getHeight(), 400);
    EXPECT_EQ (panel.muteInputToggle.getBounds(), juce::Rectangle<int> (100, 10, 390, 30));
    // The selector then shrinks itself to the height its rows need.
    EXPECT_EQ (panel.deviceSelector.getBounds().withHeight (0), juce::Rectangle<int> (10, 48, 480, 0));
    // With the selector's top at 48 and a 10-pixel margin below, it has 400 - 48 - 10 = 342 pixels
    // at most.
    EXPECT_LE (panel.deviceSelector.getHeight(), 342);
    EXPECT_GT (panel.deviceSelector.getHeight(), 0);
    EXPECT_EQ (panel.muteInputToggle.getButtonText(), "Mute audio input to avoid feedback");
    EXPECT_EQ (&panel.muteInputToggle.getLookAndFeel(), &lookAndFeel);
    EXPECT_EQ (&panel.deviceSelector.getLookAndFeel(), &lookAndFeel);
}

TEST_F (SettingsPanelFixture, TheToggleShowsAndWritesTheWrappersMuteSettingBothWays)
{
    SettingsPanel panel (devices, muteInput, lookAndFeel);
    EXPECT_TRUE (panel.muteInputToggle.getToggleState()) << "opens ticked while the input is muted";

    // A synchronous notification makes the Value change before the next line reads it.
    panel.muteInputToggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE ((bool) muteInput.getValue()) << "unticking unmutes at once";

    muteInput = true;
    EXPECT_TRUE (panel.muteInputToggle.getToggleState());
}

TEST_F (SettingsPanelFixture, OpensAModalNonResizableDialogTitledSettingsAroundA500By400Panel)
{
    if (! tavrel::test::prepareX11Display())
        GTEST_SKIP() << "needs an X display (the CI runs the tests under Xvfb)";

    auto* dialog = SettingsPanel::openDialog (devices, muteInput, lookAndFeel);
    ASSERT_NE (dialog, nullptr);
    // The SafePointer turns null once the dialog deletes itself, and that is how its closing is
    // detected.
    juce::Component::SafePointer<juce::DialogWindow> window (dialog);

    EXPECT_EQ (dialog->getName(), "Settings");
    ASSERT_NE (dialog->getContentComponent(), nullptr);
    EXPECT_EQ (dialog->getContentComponent()->getWidth(), 500);
    EXPECT_EQ (dialog->getContentComponent()->getHeight(), 400);
    EXPECT_NE (dynamic_cast<SettingsPanel*> (dialog->getContentComponent()), nullptr);
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_TRUE (dialog->isUsingNativeTitleBar());
    EXPECT_TRUE (dialog->isCurrentlyModal());
    EXPECT_EQ (dialog->getBackgroundColour(), juce::Colour (0xff050505));

    // Escape closes it, and it deletes itself with its panel.
    EXPECT_TRUE (dialog->escapeKeyPressed());
    // This waits at most 50 × 10 ms = 500 ms for the dialog to delete itself.
    for (int i = 0; i < 50 && window != nullptr; ++i)
        tavrel::test::pumpMessagesFor (10);
    EXPECT_EQ (window.getComponent(), nullptr);
}
