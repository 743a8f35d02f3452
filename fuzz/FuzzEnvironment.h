#pragma once

#include "PluginProcessor.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavrel::fuzz
{
/**
    What every fuzz target shares: JUCE's message manager on the fuzzing
    thread (which thereby is the message thread), one processor that is built
    and prepared once per process (construction parses twenty models and
    installs the factory presets), and a scratch folder for inputs that only
    reach the engine as files.

    Every input starts from the same processor: finishInput() brings it back
    to where it stood after construction, so a finding replays on its own.
    Targets build it in LLVMFuzzerInitialize, where its cost counts against
    no input's time limit.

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

    /** A folder of special files, one kind per sub-folder, each named x.wav:
        fifo (a FIFO), fifo-link (a link to it), zero and urandom (links to
        those devices), dir (a folder), cab (a regular response). Inputs
        name it as "@special@"; see withSpecialFolder(). */
    juce::File specialFolder() const { return special; }

    /** Makes the special files again, after an input that may have saved over one. */
    void remakeSpecialFiles();

    /** The bytes with every "@special@" replaced by specialFolder()'s path,
        so inputs can name special files and still replay anywhere. */
    std::string withSpecialFolder (std::string bytes) const;

    /** Delivers queued messages (asynchronous box notifications, jobs handed
        to the message thread), boundedly. */
    static void pumpMessages();

    /** Runs a few blocks of a deterministic guitar-like burst through the
        processor, so whatever an input changed is also heard once; aborts when
        the output is not finite. */
    void processSomeBlocks();

    /** Ends an input: restores the state the processor had after
        construction (state, custom bank, the members a state does not carry)
        and prepares it again, then checks that it recovered: its next block
        is finite and not silenced. Aborts otherwise, so the input that did
        the harm is the one reported. */
    void finishInput();

private:
    FuzzEnvironment();
    void returnToStart();
    void releaseCabinet();
    /** Plays one block of the burst; aborts on a non-finite sample. Returns its peak. */
    float playBlock (int blockIndex);

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    std::unique_ptr<EqAudioProcessor> processorInstance;
    /** A host block of 64 samples (preparation allows up to 512): every
        stage acts on it, and the models, which run on every sample, cost an
        input no more than its restore does. */
    juce::AudioBuffer<float> block { 2, 64 };
    juce::MidiBuffer midi;
    juce::File scratch;
    juce::File special;

    // What every input starts from, taken once the processor is built.
    juce::MemoryBlock startState;
    juce::ValueTree startTree;
    std::array<juce::String, 5> startSlotNames;
    double startEditorScale = 0.75;
    float startPeak = 0.0f;
};

/** A folder of this process's own under the temporary folder (made on first use). */
juce::File processScratchFolder();

/** Writes bytes into a file, replacing it. */
void writeFile (const juce::File& file, const uint8_t* data, size_t size);

/** Creates a FIFO at file (replacing what is there). */
bool makeFifo (const juce::File& file);
} // namespace tavrel::fuzz
