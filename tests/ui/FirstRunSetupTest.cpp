/*
 * Checks FirstRunSetup::apply. On a state tree lacking its two flag properties, apply mutes the
 * input Value, sets the device buffer to 128 samples and writes both flags. It skips each step
 * whose flag is present, whatever the flag's value. The fixture opens the fake device at 512
 * samples, so a buffer of 128 afterwards shows the buffer step ran. The last test builds the
 * editor outside the standalone application and checks that it writes no flags and leaves the
 * settings button unparented and hidden.
 */
#include "FirstRunSetup.h"
#include "PluginEditor.h"
#include "FakeAudioDevice.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct FirstRunFixture : ::testing::Test
{
    // The device is opened in the constructor so that each test starts at the fake device's
    // 512-sample default.
    FirstRunFixture() { tavrel::test::openFakeDevice (devices); }
    ~FirstRunFixture() override { devices.closeAudioDevice(); }

    // Reads the manager's stored setup; the first test also asks the device itself, to show that
    // both agree.
    int bufferSize() { return devices.getAudioDeviceSetup().bufferSize; }

    juce::AudioDeviceManager devices;
    juce::Value muteInput { false };
    juce::ValueTree state { "Corvalith" };
};
} // namespace

TEST_F (FirstRunFixture, AStateWithoutFlagsMutesTheInputSetsA128SampleBufferAndStoresBothFlags)
{
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    // Starting at 512 proves that the later 128 comes from apply.
    ASSERT_EQ (bufferSize(), 512);

    FirstRunSetup::apply (state, muteInput, devices);

    EXPECT_TRUE ((bool) muteInput.getValue());
    EXPECT_EQ (bufferSize(), 128);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 128);
    EXPECT_TRUE ((bool) state.getProperty ("muteInputInitialized"));
    EXPECT_TRUE ((bool) state.getProperty ("bufferSizeInitialized"));
}

TEST_F (FirstRunFixture, FlagsThatArePresentEvenAsFalseSkipTheirStep)
{
    // Presence decides, not value: flags stored as false still skip both steps.
    state.setProperty ("muteInputInitialized", false, nullptr);
    state.setProperty ("bufferSizeInitialized", false, nullptr);

    FirstRunSetup::apply (state, muteInput, devices);

    EXPECT_FALSE ((bool) muteInput.getValue());
    EXPECT_EQ (bufferSize(), 512);
    EXPECT_FALSE ((bool) state.getProperty ("muteInputInitialized"));
}

TEST_F (FirstRunFixture, AStateThatLostOneFlagRepeatsOnlyThatStep)
{
    FirstRunSetup::apply (state, muteInput, devices);
    muteInput = false;              // the user unmuted since
    state.removeProperty ("bufferSizeInitialized", nullptr);  // a preset without it was loaded
    // An unmute and a 256 buffer stand for changes made after the first run; only the buffer step,
    // whose flag is gone, may run again.
    auto setup = devices.getAudioDeviceSetup();
    setup.bufferSize = 256;
    devices.setAudioDeviceSetup (setup, true);

    FirstRunSetup::apply (state, muteInput, devices);

    EXPECT_FALSE ((bool) muteInput.getValue());
    EXPECT_EQ (bufferSize(), 128);
}

TEST (FirstRunSetup, TheBufferFlagIsStoredEvenWhenNoDeviceTakesTheSetup)
{
    juce::AudioDeviceManager noDevices; // never initialised: no device to change
    juce::Value muteInput { false };
    juce::ValueTree state { "Corvalith" };

    // With no current device the buffer setup cannot take effect, yet its flag is still written
    // and the mute step runs as usual.
    FirstRunSetup::apply (state, muteInput, noDevices);

    EXPECT_TRUE ((bool) state.getProperty ("bufferSizeInitialized"));
    EXPECT_TRUE ((bool) muteInput.getValue());
}

TEST (FirstRunSetup, AnEditorOutsideTheStandaloneApplicationWritesNoFlagsAndHasNoSettingsButton)
{
    auto processor = tavrel::test::makeProcessor();
    processor->apvts.state.removeProperty ("muteInputInitialized", nullptr);
    processor->apvts.state.removeProperty ("bufferSizeInitialized", nullptr);

    {
        // The editor is built and destroyed inside this scope, so the checks below see only what
        // it left in the state.
        EqAudioProcessorEditor editor (*processor, processor->apvts);
        EXPECT_EQ (editor.settingsButton.getParentComponent(), nullptr);
        EXPECT_FALSE (editor.settingsButton.isVisible());
    }

    EXPECT_FALSE (processor->apvts.state.hasProperty ("muteInputInitialized"));
    EXPECT_FALSE (processor->apvts.state.hasProperty ("bufferSizeInitialized"));
}
