// Placeholder until the signal chain lands.
#include "PluginProcessor.h"
void EqAudioProcessor::prepareSignalChain (double) {}
void EqAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}
void EqAudioProcessor::processSlice (float* const*, int, int) noexcept {}
