#pragma once

#include "PlatformFolders.h"
#include "PluginProcessor.h"
#include "support/ScopedEnvironment.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <cstdio>
#include <cstdlib>

namespace tavrel::test
{
/**
    Gives one test its own presets and temporary folders, removed again
    afterwards. The temporary folder comes from the environment everywhere
    ($TMPDIR, or TMP on Windows); so does the documents folder on Linux. On
    Windows the shared documents folder cannot be redirected for one process:
    there the tests run only under Wine, in a prefix of their own, and use the
    presets folder itself, emptied before and after each test.
*/
class ScopedPresetFolders
{
public:
    ScopedPresetFolders()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("tavrel-presets-" + juce::Uuid().toDashedString());
        temporary = root.getChildFile ("tmp");
        temporary.createDirectory();
#if JUCE_WINDOWS
        if (! runsUnderWine())
        {
            std::fprintf (stderr, "These tests replace the shared presets folder: run them under Wine only.\n");
            std::abort();
        }
        documents = Service::platform::userDocumentsFolder();
        presets().deleteRecursively();
#else
        documents = root.getChildFile ("Documents");
        documents.createDirectory();
        setEnvironmentVariable ("XDG_DOCUMENTS_DIR", documents.getFullPathName());
#endif
        setEnvironmentVariable (temporaryFolderVariable, temporary.getFullPathName());
    }

    ~ScopedPresetFolders()
    {
#if JUCE_WINDOWS
        presets().deleteRecursively();
#else
        setEnvironmentVariable ("XDG_DOCUMENTS_DIR", savedDocuments);
#endif
        setEnvironmentVariable (temporaryFolderVariable, savedTemporary);
        root.deleteRecursively();
    }

    juce::File presets() const { return documents.getChildFile ("Vorlith").getChildFile ("Tavrel Presets"); }

    juce::File root, documents, temporary;

    /** The variable that names the temporary folder. */
#if JUCE_WINDOWS
    static constexpr const char* temporaryFolderVariable = "TMP";
#else
    static constexpr const char* temporaryFolderVariable = "TMPDIR";
#endif

private:
    std::optional<juce::String> savedDocuments = environmentVariable ("XDG_DOCUMENTS_DIR");
    std::optional<juce::String> savedTemporary = environmentVariable (temporaryFolderVariable);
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
