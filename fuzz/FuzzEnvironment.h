#pragma once

#include "PluginProcessor.h"

#include <cstddef>
#include <cstdint>

namespace tavrel::fuzz
{
/**
    What every fuzz target shares: JUCE's message manager on the fuzzing
    thread (which thereby is the message thread), one processor that is built
    and prepared once per process (construction parses twenty models), and a
    scratch folder for inputs that only reach the engine as files.

    Threading: everything runs on the thread that calls LLVMFuzzerTestOneInput.
*/
class FuzzEnvironment
{
public:
    /** The environment, created on first use; never destroyed before exit. */
    static FuzzEnvironment& get();

    /** The shared processor, prepared for 48 kHz stereo in blocks of up to 512. */
    EqAudioProcessor& processor() noexcept { return *processorInstance; }

    /** A folder of this process's own under the temporary folder, emptied on request. */
    juce::File scratchFolder (bool emptyIt);

    /** Delivers queued messages (asynchronous box notifications, jobs handed
        to the message thread), boundedly. */
    static void pumpMessages();

    /** Runs a few blocks of a deterministic guitar-like burst through the
        processor, so whatever an input changed is also heard once; aborts when
        the output is not finite. */
    void processSomeBlocks();

private:
    FuzzEnvironment();

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    std::unique_ptr<EqAudioProcessor> processorInstance;
    juce::AudioBuffer<float> block { 2, 512 };
    juce::MidiBuffer midi;
    juce::File scratch;
};

/** Writes bytes into a file, replacing it. */
void writeFile (const juce::File& file, const uint8_t* data, size_t size);
} // namespace tavrel::fuzz
