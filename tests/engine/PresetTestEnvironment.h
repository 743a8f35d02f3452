#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <cstdlib>

namespace tavrel::test
{
/** Gives one test its own documents and temporary folders (through the
    environment the program reads), removed again afterwards. */
class ScopedPresetFolders
{
public:
    ScopedPresetFolders()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("tavrel-presets-" + juce::Uuid().toDashedString());
        documents = root.getChildFile ("Documents");
        temporary = root.getChildFile ("tmp");
        documents.createDirectory();
        temporary.createDirectory();

        saved[0] = read ("XDG_DOCUMENTS_DIR");
        saved[1] = read ("TMPDIR");
        ::setenv ("XDG_DOCUMENTS_DIR", documents.getFullPathName().toRawUTF8(), 1);
        ::setenv ("TMPDIR", temporary.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedPresetFolders()
    {
        restore ("XDG_DOCUMENTS_DIR", saved[0]);
        restore ("TMPDIR", saved[1]);
        root.deleteRecursively();
    }

    juce::File presets() const { return documents.getChildFile ("Vorlith").getChildFile ("Tavrel Presets"); }

    juce::File root, documents, temporary;

private:
    static juce::String read (const char* name)
    {
        const char* value = std::getenv (name);
        return value != nullptr ? juce::String (value) : juce::String ("\x01");
    }

    static void restore (const char* name, const juce::String& value)
    {
        if (value == "\x01")
            ::unsetenv (name);
        else
            ::setenv (name, value.toRawUTF8(), 1);
    }

    juce::String saved[2];
};

/** The smallest processor that carries the program's parameter state, for
    tests of the preset service that need no banks or signal chain. */
class BareStateProcessor : public juce::AudioProcessor
{
public:
    BareStateProcessor() : state (*this, nullptr, "Corvalith", EqAudioProcessor::createParameterLayout())
    {
        state.state.setProperty ("presetName", "Singularity", nullptr);
        state.state.setProperty ("version", "1.0.0", nullptr);
        state.state.setProperty ("presetPath", "", nullptr);
    }

    const juce::String getName() const override { return "bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState state;
};

/** The parameter's value in its own units. */
inline float parameterValue (juce::AudioProcessorValueTreeState& state, const char* id)
{
    return state.getRawParameterValue (id)->load();
}

inline void setParameter (juce::AudioProcessorValueTreeState& state, const char* id, float value)
{
    auto* parameter = state.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace tavrel::test
