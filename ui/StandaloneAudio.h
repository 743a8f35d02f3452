#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

/**
    The standalone wrapper's audio objects, when the program runs as the
    standalone application and its holder exists.
*/
struct StandaloneAudio
{
    juce::AudioDeviceManager& deviceManager;
    /** Refers to the wrapper's own mute setting (true mutes the audio input). */
    juce::Value muteInput;

    /** The holder's objects, or nothing in a plug-in or before the holder exists.
        Message thread. */
    static std::optional<StandaloneAudio> find();
};
