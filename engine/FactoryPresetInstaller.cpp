// Placeholder until the factory installer lands.
#include "PluginProcessor.h"
void EqAudioProcessor::installFactoryPreset (int) {}
EqAudioProcessor::TempPresetFile EqAudioProcessor::readPresetXmlViaTempFile (const void*, size_t, const juce::String&) { return {}; }
