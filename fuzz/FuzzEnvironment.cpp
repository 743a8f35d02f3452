#include "FuzzEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace juce
{
// Declared by JUCE's message loop; delivers one queued message without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tavrel::fuzz
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
/** Blocks an input is heard for, before the block that checks recovery. The
    model runs on every sample, so these are most of an input's cost. */
constexpr int blocksPerInput = 1;
/** After a valid state and preparation the output must come back to within
    this factor of its level on a new instance (a poisoned gate leaves it
    about 120 dB down). */
constexpr float recoveredPeakRatio = 1.0e-3f;

/** The preparation log line and refused-model lines would flood the run. */
class SilentLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "%s\n", what);
    std::abort();
}
} // namespace

FuzzEnvironment& FuzzEnvironment::get()
{
    // Deliberately never destroyed: libFuzzer leaves through exit(), and the
    // processor must not outlive the message manager in the static teardown.
    static auto* environment = new FuzzEnvironment();
    return *environment;
}

FuzzEnvironment::FuzzEnvironment()
    : juceInitialiser (std::make_unique<juce::ScopedJuceInitialiser_GUI>())
{
    static SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    scratch = processScratchFolder();
    special = scratch.getSiblingFile (scratch.getFileName() + "-special");
    remakeSpecialFiles();

    processorInstance = std::make_unique<EqAudioProcessor>();
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    processorInstance->setBusesLayout (stereo);
    processorInstance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processorInstance->prepareToPlay (sampleRate, blockSize);
    pumpMessages();

    // A restore of the state as built sets the few properties a new instance
    // lacks; from then on restoring it again changes nothing.
    processorInstance->getStateInformation (startState);
    processorInstance->setStateInformation (startState.getData(), (int) startState.getSize());
    pumpMessages();
    processorInstance->getStateInformation (startState);
    startTree = processorInstance->apvts.state.createCopy();
    startSlotNames = processorInstance->presetSlotNames;
    startEditorScale = processorInstance->editorScale;

    returnToStart();
    startPeak = playBlock (0);
}

void FuzzEnvironment::remakeSpecialFiles()
{
    special.deleteRecursively();
    const auto in = [this] (const char* kind) { return special.getChildFile (kind).getChildFile ("x.wav"); };
    for (const auto* kind : { "fifo", "fifo-link", "zero", "urandom", "dir", "cab" })
        special.getChildFile (kind).createDirectory();

    makeFifo (in ("fifo"));
    in ("fifo").createSymbolicLink (in ("fifo-link"), true);
    juce::File ("/dev/zero").createSymbolicLink (in ("zero"), true);
    juce::File ("/dev/urandom").createSymbolicLink (in ("urandom"), true);
    in ("dir").createDirectory();

    juce::AudioBuffer<float> impulse (1, 64);
    impulse.clear();
    impulse.setSample (0, 0, 0.5f);
    impulse.setSample (0, 9, -0.25f);
    auto stream = std::make_unique<juce::FileOutputStream> (in ("cab"));
    juce::WavAudioFormat wav;
    if (std::unique_ptr<juce::AudioFormatWriter> writer { wav.createWriterFor (stream.get(), sampleRate, 1, 16, {}, 0) })
    {
        stream.release();
        writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples());
    }
}

std::string FuzzEnvironment::withSpecialFolder (std::string bytes) const
{
    static const std::string placeholder ("@special@");
    const auto path = special.getFullPathName().toStdString();
    for (auto at = bytes.find (placeholder); at != std::string::npos; at = bytes.find (placeholder, at + path.size()))
        bytes.replace (at, placeholder.size(), path);
    return bytes;
}

juce::File FuzzEnvironment::scratchFolder (bool emptyIt)
{
    if (emptyIt)
    {
        scratch.deleteRecursively();
        scratch.createDirectory();
    }
    return scratch;
}

void FuzzEnvironment::pumpMessages()
{
    for (int i = 0; i < 200; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}

void FuzzEnvironment::returnToStart()
{
    auto& p = *processorInstance;

    releaseCabinet();

    // The custom bank outlives a restore whose state names no folder.
    p.customIRs.clear();
    p.customIRSources.clear();
    p.customIRPaths.clear();
    p.customIRBox.clear (juce::dontSendNotification);
    p.presetSlotNames = startSlotNames;
    p.editorScale = startEditorScale;

    // A tree the input left as it was (the custom folder's inputs never touch
    // it) needs no restore: everything a restore derives from it is either
    // put back above or redone by the preparation below.
    if (! p.apvts.state.isEquivalentTo (startTree))
    {
        p.setStateInformation (startState.getData(), (int) startState.getSize());
        releaseCabinet();
    }
    p.prepareToPlay (sampleRate, blockSize);
    pumpMessages();
}

void FuzzEnvironment::releaseCabinet()
{
    // As after a clear (this thread is the audio thread too): the cabinet lets
    // go of the response it holds, the one posted and those it handed back, so
    // the rebuild that follows keeps every entry instead of building one anew.
    // Preparation posts the selected response again.
    auto& p = *processorInstance;
    for (int i = 0; i < 2; ++i)
    {
        p.pendingIR.postClearRequest();
        p.pendingIR.takeInto (p.currentIR);
    }
}

float FuzzEnvironment::playBlock (int blockIndex)
{
    uint32_t noise = 12345u + (uint32_t) blockIndex;
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const float pluck = 0.3f * std::exp (-0.002f * (float) (blockIndex * block.getNumSamples() + i));
        const float sample = pluck * ((float) (noise >> 8) / 8388608.0f - 1.0f);
        block.setSample (0, i, sample);
        block.setSample (1, i, sample);
    }
    processorInstance->processBlock (block, midi);
    midi.clear();

    float peak = 0.0f;
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const float sample = block.getSample (c, i);
            if (! std::isfinite (sample))
                fail ("non-finite output after this input");
            peak = std::max (peak, std::abs (sample));
        }
    return peak;
}

void FuzzEnvironment::processSomeBlocks()
{
    for (int b = 0; b < blocksPerInput; ++b)
        playBlock (b);
}

void FuzzEnvironment::finishInput()
{
    returnToStart();
    const float peak = playBlock (0);
    if (peak < startPeak * recoveredPeakRatio)
        fail ("silent after a valid state and preparation: this input left a stage poisoned");
}

juce::File processScratchFolder()
{
    static const auto folder = []
    {
        const auto made = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("tavrel-fuzz-" + juce::String ((int) ::getpid()));
        made.createDirectory();
        return made;
    }();
    return folder;
}

void writeFile (const juce::File& file, const uint8_t* data, size_t size)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        out.write (data, size);
}

bool makeFifo (const juce::File& file)
{
    file.deleteRecursively();
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
}
} // namespace tavrel::fuzz
