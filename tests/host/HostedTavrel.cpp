/*
 * Loads the built VST3 bundle through JUCE's hosting classes and drives it the way a host would.
 * description() scans the bundle once, and createInstance() builds each instance from that
 * description through one shared format manager, setting a matching input and output layout before
 * prepareToPlay(). testSignal() reads the shared WAV once. render() pushes a signal through an
 * instance in host-sized blocks, and rmsDecibels() and differenceDecibels() turn the results into
 * levels that tests can assert on.
 */
#include "HostedTavrel.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace tavrel::host
{
namespace
{
juce::AudioPluginFormatManager& formatManager()
{
    static juce::AudioPluginFormatManager manager;
    // The VST3 format is registered only when the static manager is first needed; function-local
    // statics are initialised once, even with several threads.
    static const bool registered = [] {
        manager.addFormat (new juce::VST3PluginFormat());
        return true;
    }();
    juce::ignoreUnused (registered);
    return manager;
}
} // namespace

const juce::PluginDescription& HostedTavrel::description()
{
    static const juce::PluginDescription found = [] {
        juce::OwnedArray<juce::PluginDescription> types;
        juce::VST3PluginFormat format;
        format.findAllTypesForFile (types, TAVREL_VST3_BUNDLE);
        // An empty description stands for a failed scan; the check below runs on every call, so
        // each test that uses it fails, not just the first.
        return types.isEmpty() ? juce::PluginDescription() : *types.getFirst();
    }();
    EXPECT_FALSE (found.name.isEmpty()) << "no plug-in found in " << TAVREL_VST3_BUNDLE;
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> HostedTavrel::createInstance (double sampleRate, int maxBlock,
                                                                         juce::String& error)
{
    return createInstance (sampleRate, maxBlock, juce::AudioChannelSet::stereo(), error);
}

std::unique_ptr<juce::AudioPluginInstance> HostedTavrel::createInstance (double sampleRate, int maxBlock,
                                                                         const juce::AudioChannelSet& layout,
                                                                         juce::String& error)
{
    // On failure the loader fills error, and null is returned.
    auto instance = formatManager().createPluginInstance (description(), sampleRate, maxBlock, error);
    if (instance == nullptr)
        return nullptr;

    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    // The layout is set before prepareToPlay so the instance prepares for the channels it will
    // actually get.
    if (! instance->setBusesLayout (buses))
    {
        error = "the plug-in refused " + layout.getDescription() + " in and out";
        return nullptr;
    }

    instance->prepareToPlay (sampleRate, maxBlock);
    return instance;
}

const juce::AudioBuffer<float>& HostedTavrel::testSignal()
{
    static const juce::AudioBuffer<float> signal = [] {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const juce::File file (juce::String (TAVREL_TEST_DATA_DIR) + "/guitar_test_signal.wav");
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        juce::AudioBuffer<float> samples;
        if (reader != nullptr)
        {
            // Only one channel is kept; the read takes the file's left channel alone. A missing
            // file leaves an empty buffer, which the check below reports on every call.
            samples.setSize (1, (int) reader->lengthInSamples);
            reader->read (&samples, 0, samples.getNumSamples(), 0, true, false);
        }
        return samples;
    }();
    EXPECT_GT (signal.getNumSamples(), 48000) << "test signal missing";
    return signal;
}

juce::AudioProcessorParameter* HostedTavrel::findParameter (juce::AudioPluginInstance& instance,
                                                            const juce::String& parameterId)
{
    // The wrapper's numeric id is the text id's hash with the top bit cleared.
    const auto hash = (juce::uint32) parameterId.hashCode() & 0x7fffffffu;
    const auto hostId = juce::String (hash);

    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == hostId)
                return parameter;

    return nullptr;
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance,
                                 const juce::AudioBuffer<float>& input,
                                 int numSamples,
                                 const std::function<int()>& nextBlockSize)
{
    jassert (numSamples <= input.getNumSamples());
    // The buffer is sized for whichever side has more channels, since processBlock works in place
    // on one buffer.
    const int channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> output (channels, numSamples);
    // Preallocated at 8192 samples so that setSize with avoidReallocating reuses the storage for
    // blocks up to that length.
    juce::AudioBuffer<float> block (channels, 8192);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples;)
    {
        const int length = juce::jmin (nextBlockSize(), numSamples - start);
        block.setSize (channels, length, false, false, true);
        for (int c = 0; c < channels; ++c)
        {
            // Input channels all take channel 0 of the input, and any extra output-only channels
            // start silent.
            if (c < instance.getTotalNumInputChannels())
                block.copyFrom (c, 0, input, 0, start, length);
            else
                block.clear (c, 0, length);
        }
        instance.processBlock (block, midi);
        // The plug-in may write MIDI into the buffer, so it is emptied before the next block.
        midi.clear();
        for (int c = 0; c < channels; ++c)
            output.copyFrom (c, start, block, c, 0, length);
        start += length;
    }
    return output;
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance,
                                 const juce::AudioBuffer<float>& input,
                                 int numSamples,
                                 int blockSize)
{
    return render (instance, input, numSamples, [blockSize] { return blockSize; });
}

double rmsDecibels (const float* samples, int numSamples)
{
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += (double) samples[i] * samples[i];
    // jmax guards the division for an empty span, whose sum of 0 then gives -inf dB. A constant ±1
    // signal gives an rms of 1, which is 0 dB.
    const double rms = std::sqrt (sum / juce::jmax (1, numSamples));
    return rms > 0.0 ? 20.0 * std::log10 (rms) : -std::numeric_limits<double>::infinity();
}

double differenceDecibels (const float* a, const float* b, int numSamples)
{
    std::vector<float> difference ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        difference[(size_t) i] = a[i] - b[i];
    // Equal spans give -inf dB. If a is 1.1 times b everywhere, the difference is 0.1 times b,
    // which gives -20 dB.
    return rmsDecibels (difference.data(), numSamples) - rmsDecibels (b, numSamples);
}
} // namespace tavrel::host
