#pragma once
// Placeholder until the preset service lands.
#include <juce_audio_processors/juce_audio_processors.h>
namespace Service
{
class PresetManager : public juce::ValueTree::Listener
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& state) : parameterState (state) {}
private:
    juce::AudioProcessorValueTreeState& parameterState;
};
} // namespace Service
