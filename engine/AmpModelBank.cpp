// Placeholder until the model bank lands.
#include "PluginProcessor.h"
void EqAudioProcessor::loadAmpModels() { ampModels.resize ((size_t) numAmpModels); }
void EqAudioProcessor::loadAmpModel (double, int) {}
void EqAudioProcessor::loadBoostModel() {}
void EqAudioProcessor::selectAmpModel() {}
