#include "FuzzEnvironment.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace juce
{
// Declared by JUCE's message loop; delivers one queued message without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tavrel::fuzz
{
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
    scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("tavrel-fuzz-" + juce::String ((int) ::getpid()));
    scratch.createDirectory();

    processorInstance = std::make_unique<EqAudioProcessor>();
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    processorInstance->setBusesLayout (stereo);
    processorInstance->setRateAndBufferSizeDetails (48000.0, block.getNumSamples());
    processorInstance->prepareToPlay (48000.0, block.getNumSamples());
    pumpMessages();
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

void FuzzEnvironment::processSomeBlocks()
{
    uint32_t noise = 12345;
    for (int b = 0; b < 3; ++b)
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            const float pluck = 0.3f * std::exp (-0.002f * (float) (b * block.getNumSamples() + i));
            const float sample = pluck * ((float) (noise >> 8) / 8388608.0f - 1.0f);
            block.setSample (0, i, sample);
            block.setSample (1, i, sample);
        }
        processorInstance->processBlock (block, midi);
        midi.clear();

        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                if (! std::isfinite (block.getSample (c, i)))
                {
                    std::fprintf (stderr, "non-finite output after this input\n");
                    std::abort();
                }
    }
}

void writeFile (const juce::File& file, const uint8_t* data, size_t size)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        out.write (data, size);
}
} // namespace tavrel::fuzz
