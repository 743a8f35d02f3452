// A custom cabinet named by a host's restore, through the built plug-in with
// no editor: it sounds at once, and after a preparation at another rate it
// sounds as built for that rate.
#include "HostedTavrel.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

using tavrel::host::HostedTavrel;
using tavrel::host::render;

namespace
{
/** Lag of the test cabinet's echo, in seconds. */
constexpr double echoSeconds = 0.08;

/** Writes a cabinet that no factory response resembles: a unit impulse and
    an equal copy of it 80 ms later, recorded at 48 kHz. Whatever goes through
    it comes out twice, 80 ms apart; built for another rate the echo stays at
    80 ms, while the 48 kHz build played at 96 kHz would put it at 40 ms. */
bool writeEchoCabinet (const juce::File& file)
{
    constexpr double rate = 48000.0;
    const int lag = juce::roundToInt (echoSeconds * rate);
    juce::AudioBuffer<float> response (1, lag + 480);
    response.clear();
    response.setSample (0, 0, 1.0f);
    response.setSample (0, lag, 1.0f);

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
}

/** Bursts of white noise, 30 ms every 400 ms: a sound that does not resemble
    itself at any lag of interest, so that only a cabinet makes echoes. */
juce::AudioBuffer<float> noiseBursts (double rate, double seconds)
{
    juce::AudioBuffer<float> signal (1, (int) (rate * seconds));
    signal.clear();
    std::mt19937 random (99);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    const int period = (int) (0.4 * rate);
    const int burst = (int) (0.03 * rate);
    for (int i = 0; i < signal.getNumSamples(); ++i)
        if (i % period < burst)
            signal.setSample (0, i, noise (random));
    return signal;
}

/** How strongly the output repeats itself `seconds` later: the correlation of
    channel 0 with itself at that lag (the largest within 0.5 ms of it),
    relative to its energy. About 0.5 for a sound followed by an equal copy,
    near 0 without one. */
double echoStrength (const juce::AudioBuffer<float>& output, double rate, double seconds)
{
    const auto* y = output.getReadPointer (0);
    const int n = output.getNumSamples();
    double energy = 0.0;
    for (int i = 0; i < n; ++i)
        energy += (double) y[i] * y[i];

    const int centre = juce::roundToInt (seconds * rate);
    const int tolerance = juce::roundToInt (0.0005 * rate);
    double strongest = 0.0;
    for (int lag = centre - tolerance; lag <= centre + tolerance; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i + lag < n; ++i)
            sum += (double) y[i] * y[i + lag];
        strongest = std::max (strongest, sum / energy);
    }
    return strongest;
}

/** The plug-in's own state inside a host's saved state, edited by `edit` and
    handed back in the host's format (its component block alone). */
juce::MemoryBlock withPluginState (const juce::MemoryBlock& hostState, const std::function<void (juce::XmlElement&)>& edit)
{
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    const auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return {};

    juce::MemoryBlock block;
    block.fromBase64Encoding (component->getAllSubText());
    auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (state == nullptr)
        return {};
    edit (*state);

    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*state, edited);
    juce::XmlElement host ("VST3PluginState");
    host.createNewChildElement ("IComponent")->addTextElement (edited.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (host, result);
    return result;
}
} // namespace

TEST (Vst3CustomCabinet, aRestoredCustomCabinetSoundsWithoutAnEditorAndIsBuiltAgainForEachNewRate)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tavrel-host-cabinet-" + juce::Uuid().toDashedString());
    ASSERT_TRUE (folder.createDirectory());
    const auto cabinet = folder.getChildFile ("echo cabinet.wav");
    ASSERT_TRUE (writeEchoCabinet (cabinet));

    juce::String error;
    auto instance = HostedTavrel::createInstance (48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    ASSERT_EQ (instance->getActiveEditor(), nullptr);

    // Factory cabinet 1, as a fresh instance plays: no echo.
    const auto factoryOut = render (*instance, noiseBursts (48000.0, 2.0), 96000, 512);
    EXPECT_LT (echoStrength (factoryOut, 48000.0, echoSeconds), 0.1);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    const auto naming = withPluginState (saved, [&] (juce::XmlElement& state)
    {
        state.setAttribute ("lastTouchedDropdown", 0);
        state.setAttribute ("customIR", cabinet.getFullPathName());
        state.setAttribute ("customIrOff", 0);
        // No reverb tail to blur the echo.
        for (auto* param : state.getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == "reverb")
                param->setAttribute ("value", 0.0);
    });
    ASSERT_FALSE (naming.isEmpty());

    instance->setStateInformation (naming.getData(), (int) naming.getSize());

    // The restore, then each new rate the host prepares. Played at 96 kHz, the
    // 48 kHz build would echo at 40 ms; at 44.1 kHz, at 87 ms.
    struct Step
    {
        double rate;
        bool prepare;
    };
    const Step steps[] = { { 48000.0, false }, { 96000.0, true }, { 44100.0, true }, { 48000.0, true } };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.prepare ? "prepared at " : "restored at ") + juce::String (step.rate));
        if (step.prepare)
        {
            instance->releaseResources();
            instance->prepareToPlay (step.rate, 512);
        }

        const auto output = render (*instance, noiseBursts (step.rate, 2.0), (int) (2.0 * step.rate), 512);
        EXPECT_GT (echoStrength (output, step.rate, echoSeconds), 0.3) << "the custom cabinet sounds";
        if (step.rate != 48000.0)
        {
            EXPECT_LT (echoStrength (output, step.rate, echoSeconds * 48000.0 / step.rate), 0.1)
                << "the 48 kHz build does not sound";
        }
    }

    instance->releaseResources();
    instance.reset();
    folder.deleteRecursively();
}
