#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

/**
    The standalone application's one-time audio set-up: the audio input starts
    muted (no feedback through speakers on the first start) and the device gets a
    128-sample buffer. Each step is remembered by a flag in the state tree, tested
    by presence alone, so a state that lost its flags runs the set-up again.
*/
namespace FirstRunSetup
{
/** Tree properties that record the two steps. */
inline const juce::Identifier muteInputFlag { "muteInputInitialized" };
inline const juce::Identifier bufferSizeFlag { "bufferSizeInitialized" };

/** Buffer size the set-up asks the device for, in samples. */
inline constexpr int bufferSizeSamples = 128;

/** Runs the steps whose flag is missing from `state`. The device's answer to the
    new buffer size is not looked at: the flag is set either way. Message thread. */
void apply (juce::ValueTree state, juce::Value muteInput, juce::AudioDeviceManager& deviceManager);

/** Runs `apply` on the standalone wrapper's objects; does nothing in a plug-in or
    when the wrapper's holder does not exist. Message thread. */
void applyInStandalone (juce::ValueTree state);
} // namespace FirstRunSetup
