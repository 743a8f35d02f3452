// Placeholder until the impulse-response bank lands.
#include "PluginProcessor.h"
void EqAudioProcessor::loadFactoryIR (int, double) {}
void EqAudioProcessor::loadFactoryIRs() { factoryIRs.resize ((size_t) numFactoryIRs); factoryIRSources.resize ((size_t) numFactoryIRs); }
void EqAudioProcessor::fillFactoryIRList() {}
void EqAudioProcessor::rebuildFactoryIRs (double) {}
void EqAudioProcessor::rebuildCustomIRs (double) {}
juce::StringArray EqAudioProcessor::loadCustomIRs (const juce::String&) { return {}; }
bool EqAudioProcessor::compareIRFileNames (const juce::File&, const juce::File&) { return false; }
