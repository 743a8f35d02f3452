/*
 * Applies two one-time audio settings, a muted input and a fixed device buffer size. Each setting
 * is skipped once its flag is present in the state tree, and the standalone entry first looks up
 * the wrapper's objects.
 */
#include "FirstRunSetup.h"
#include "StandaloneAudio.h"

namespace FirstRunSetup
{
void apply (juce::ValueTree state, juce::Value muteInput, juce::AudioDeviceManager& deviceManager)
{
    if (! state.hasProperty (muteInputFlag))
    {
        muteInput = true;
        state.setProperty (muteInputFlag, true, nullptr);
    }

    if (! state.hasProperty (bufferSizeFlag))
    {
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.bufferSize = bufferSizeSamples;
        // The flag is written even when this call fails, so a device that refuses the size is not
        // asked again.
        [[maybe_unused]] const auto error = deviceManager.setAudioDeviceSetup (setup, true);
        state.setProperty (bufferSizeFlag, true, nullptr);
    }
}

void applyInStandalone (juce::ValueTree state)
{
    if (auto audio = StandaloneAudio::find())
        apply (state, audio->muteInput, audio->deviceManager);
}
} // namespace FirstRunSetup
