#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace tavrel::host
{
/** The built plug-in bundle as a host sees it: its description, fresh
    instances of it, and the test signal to feed it. Everything here runs on
    the message thread, as a host's plug-in scanning and set-up does. */
class HostedTavrel
{
public:
    /** Scans the bundle once per process; fails the calling test when the
        bundle cannot be scanned. */
    static const juce::PluginDescription& description();

    /** A new instance prepared for the given rate (Hz) and largest block
        (samples), stereo in and out, or null with the loader's error. */
    static std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int maxBlock,
                                                                      juce::String& error);

    /** Same, with the given channel layout on the input and the output. */
    static std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int maxBlock,
                                                                      const juce::AudioChannelSet& layout,
                                                                      juce::String& error);

    /** The shared guitar-like test signal, mono, at its own rate (48 kHz). */
    static const juce::AudioBuffer<float>& testSignal();

    /** The parameter whose host-side id belongs to the plug-in's parameter id
        (JUCE's VST3 wrapper derives the numeric id from a hash of the text id),
        or null. */
    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance,
                                                         const juce::String& parameterId);
};

/** Feeds the first `numSamples` of `input` (mono, copied into every input
    channel) through `instance` in blocks whose sizes `nextBlockSize` chooses,
    and returns the output (all channels). */
juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance,
                                 const juce::AudioBuffer<float>& input,
                                 int numSamples,
                                 const std::function<int()>& nextBlockSize);

/** Same, with one fixed block size. */
juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance,
                                 const juce::AudioBuffer<float>& input,
                                 int numSamples,
                                 int blockSize);

/** Root-mean-square level in dB of a span of one channel (-inf dB for silence). */
double rmsDecibels (const float* samples, int numSamples);

/** Level in dB of `a - b` relative to the level of `b`, over a span. */
double differenceDecibels (const float* a, const float* b, int numSamples);
} // namespace tavrel::host
