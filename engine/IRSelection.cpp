// Placeholder until the impulse-response selection lands.
#include "PluginProcessor.h"
void EqAudioProcessor::applyIRSelection() {}
int EqAudioProcessor::findCustomIRIndex (const juce::String&) const { return -1; }
