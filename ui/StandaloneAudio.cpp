#include "StandaloneAudio.h"

// The wrapper's header needs juce_audio_utils first; it compiles in every
// build of the shared code, and its holder is found only in the standalone.
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

std::optional<StandaloneAudio> StandaloneAudio::find()
{
    if (! juce::JUCEApplicationBase::isStandaloneApp())
        return std::nullopt;

    auto* holder = juce::StandalonePluginHolder::getInstance();
    if (holder == nullptr)
        return std::nullopt;

    return StandaloneAudio { holder->deviceManager, juce::Value (holder->shouldMuteInput) };
}
