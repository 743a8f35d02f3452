// Placeholder until state save and restore land.
#include "PluginProcessor.h"
void EqAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void EqAudioProcessor::setStateInformation (const void*, int) {}
