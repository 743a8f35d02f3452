// Values from outside (host state, preset files, host sample rates, model files)
// never leave the instance with NaN, silence or a stale host view.

#include "PresetTestEnvironment.h"

#include "../support/Watchdog.h"
#include "../support/MessagePump.h"
#include "../support/TestProcessor.h"
#include "PresetManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>

using namespace std::chrono_literals;
using tavrel::test::Watchdog;
using tavrel::test::parameterValue;
using tavrel::test::ScopedPresetFolders;
using tavrel::test::setParameter;

namespace
{
/** How a whole state reaches the processor. */
enum class Entry
{
    stateRestore,
    presetLoad
};

const char* nameOf (Entry entry) { return entry == Entry::stateRestore ? "state restore" : "preset load"; }

/** Hands a state tree to the processor through the host's blob or through a
    preset file followed by what the preset bar and the central knob then do. */
void bringIn (EqAudioProcessor& processor, Entry entry, const juce::ValueTree& state, const ScopedPresetFolders& folders)
{
    if (entry == Entry::stateRestore)
    {
        juce::MemoryBlock blob;
        if (auto xml = state.createXml())
            juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        return;
    }

    ASSERT_TRUE (folders.presets().getChildFile ("Incoming.preset").replaceWithText (state.toXmlString()));
    processor.presetManager->loadPreset ("Incoming");
    processor.applyIRSelection();
    processor.selectAmpModel();
}

/** What a stretch of played sound looked like. */
struct Played
{
    bool finite = true;
    float peak = 0.0f;
    double rms = 0.0;
};

/** Plays `seconds` of a 220 Hz sine at about -12 dBFS in blocks of 512; `rms` covers the second half. */
Played playSine (EqAudioProcessor& processor, double rate, double seconds, int channels = 2)
{
    Played played;
    juce::AudioBuffer<float> buffer (channels, 512);
    juce::MidiBuffer midi;
    const auto total = (int) (seconds * rate);
    double sumOfSquares = 0.0;
    int counted = 0;
    for (int start = 0; start < total; start += buffer.getNumSamples())
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (start + i) / rate));
        processor.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float y = buffer.getSample (c, i);
                played.finite = played.finite && std::isfinite (y);
                played.peak = std::max (played.peak, std::abs (y));
                if (start >= total / 2)
                {
                    sumOfSquares += (double) y * y;
                    ++counted;
                }
            }
    }
    played.rms = counted > 0 ? std::sqrt (sumOfSquares / counted) : 0.0;
    return played;
}

/** Feeds blocks whose every sample is `value`, as a broken host or plug-in before us might. */
void playConstant (EqAudioProcessor& processor, float value, int blocks, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, buffer.getNumSamples());
        processor.processBlock (buffer, midi);
    }
}

/** Leaves the poison in every memory that preparation keeps, as a value that
    slipped past every check once would. */
void poisonWhatPreparationKeeps (EqAudioProcessor& processor, float poison)
{
    for (auto* filter : { &processor.eq1PosPeak130, &processor.eq1NegPeak130, &processor.eq1PosPeak500, &processor.eq1NegPeak420,
                          &processor.eq2PosPeak800, &processor.eq2PosPeak2500, &processor.eq2NegPeak400, &processor.voicingPeak100,
                          &processor.voicingPeak200, &processor.voicingPeak2460, &processor.voicingPeak8000 })
        for (int channel : { 0, 1 })
            (void) filter->process (poison, channel);
    for (int channel : { 0, 1 })
    {
        (void) processor.eq2PosShelf.process (poison, channel);
        (void) processor.eq2NegLowPass.process (poison, channel);
    }

    for (auto* smoother : { &processor.inputGainSmoothed, &processor.outputGainSmoothed, &processor.eq1Smoothed, &processor.eq2Smoothed })
        smoother->setCurrentAndTargetValue (poison);

    std::fill (processor.reverbRingLeft.begin(), processor.reverbRingLeft.end(), poison);
    std::fill (processor.reverbRingRight.begin(), processor.reverbRingRight.end(), poison);

    std::vector<double> samples (512, (double) poison);
    double* channels[1] = { samples.data() };
    processor.gateTrigger.SetParams (dsp::noise_gate::TriggerParams (0.01, (double) poison, 0.1, 0.005, 0.0, 0.01));
    (void) processor.gateTrigger.Process (channels, 1, samples.size());

    for (auto* model : { processor.currentAmpModel.get(), processor.boostModel.get() })
        if (model != nullptr)
            model->process (samples.data(), samples.data(), (int) samples.size());

    std::vector<float> line (512, poison);
    if (auto& delay = processor.channelDelays[0])
        delay->process (line.data(), (int) line.size(), 100, 1.0f);
}

constexpr double audible = 1.0e-3; // about -60 dBFS; a poisoned gate leaves about -139 dBFS

/** Collects the log lines written while it exists. */
struct LogLines : juce::Logger
{
    LogLines() { juce::Logger::setCurrentLogger (this); }
    ~LogLines() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

/** What a host hears from the processor: the last value of each parameter
    index and whether every value came inside a gesture of its parameter. Like
    the VST3 wrapper, it ignores what it is told while its own state restore runs. */
struct HostView : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (restoring)
            return;
        lastValue[index] = value;
        ++heard;
        if (gestures.count (index) == 0)
            editsOutsideGesture.insert (index);
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (! restoring)
            gestures.insert (index);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gestures.erase (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::map<int, float> lastValue;
    int heard = 0;
    std::set<int> gestures;
    std::set<int> editsOutsideGesture;
    bool restoring = false;
};

class IncomingValuesTest : public ::testing::TestWithParam<Entry>
{
protected:
    ScopedPresetFolders folders;
};
} // namespace

TEST_P (IncomingValuesTest, aNonFiniteValueIsTreatedAsAbsentAndTheSoundStaysFinite)
{
    Watchdog guard ("non-finite values", 120s);
    auto processor = tavrel::test::makePreparedProcessor (48000.0, 512);
    const std::map<const char*, float> before { { "input gain", 3.0f }, { "output gain", -2.0f }, { "eq1", -3.0f },
                                                { "eq2", 4.0f },        { "reverb", 0.4f },       { "delay mix", 0.5f },
                                                { "amp gain", 6.5f },   { "noise gate", -60.0f }, { "is gain 2", 0.0f } };
    for (const auto& [id, value] : before)
        setParameter (processor->apvts, id, value);

    for (const char* token : { "nan", "inf", "-inf", "1e999", "-1e999", "NaN" })
    {
        SCOPED_TRACE (juce::String (nameOf (GetParam())) + ", value " + token);

        // Every PARAM child and the scale carry the token; one child keeps a good value.
        auto state = processor->apvts.copyState();
        for (auto child : state)
            child.setProperty ("value", token, nullptr);
        state.getChildWithProperty ("id", "eq2").setProperty ("value", 1.5, nullptr);
        state.setProperty ("size", token, nullptr);

        bringIn (*processor, GetParam(), state, folders);

        for (const auto& [id, value] : before)
        {
            if (juce::String (id) != "eq2")
            {
                EXPECT_NEAR (parameterValue (processor->apvts, id), value, 1e-4f) << id << " keeps its value";
            }
        }
        EXPECT_NEAR (parameterValue (processor->apvts, "eq2"), 1.5f, 1e-4f) << "a good value beside them is taken";
        for (auto* parameter : processor->getParameters())
            EXPECT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (40);
        EXPECT_TRUE (std::isfinite (processor->editorScale));

        const auto played = playSine (*processor, 48000.0, 0.3);
        EXPECT_TRUE (played.finite);
        EXPECT_GT (played.rms, audible);
        setParameter (processor->apvts, "eq2", 4.0f);
    }
}

TEST_P (IncomingValuesTest, anAmpGainWithoutValuePlaysTheModelOfTheGainTheParameterTakes)
{
    auto processor = tavrel::test::makePreparedProcessor (48000.0, 512);

    // 8.0 is the default: the parameter does not move, and the tree child keeps no value.
    for (const float gainBefore : { 8.0f, 3.0f })
    {
        SCOPED_TRACE (juce::String (nameOf (GetParam())) + ", gain before " + juce::String (gainBefore));
        setParameter (processor->apvts, "amp gain", gainBefore);
        processor->selectAmpModel();

        auto state = processor->apvts.copyState();
        state.getChildWithProperty ("id", "amp gain").removeProperty ("value", nullptr);
        bringIn (*processor, GetParam(), state, folders);

        EXPECT_EQ (parameterValue (processor->apvts, "amp gain"), 8.0f);
        EXPECT_EQ (processor->ampModelIndex.load(), 14);
        EXPECT_EQ (processor->pendingAmpModel.peekPending(), processor->ampModels[14]);

        // Later preparations select from the parameter too.
        processor->prepareToPlay (48000.0, 512);
        EXPECT_EQ (processor->ampModelIndex.load(), 14);
    }
}

TEST_P (IncomingValuesTest, everyParameterReportsExactlyTheValueItTookAndOnlyAPresetLoadTellsTheHost)
{
    auto processor = tavrel::test::makeProcessor();
    const auto parameters = processor->getParameters();

    // Random values as a validator sets them, then "amp gain" between half
    // steps so that selecting its model leaves "amp smooth" as restored.
    std::mt19937 random (GetParam() == Entry::stateRestore ? 21u : 12u);
    std::uniform_real_distribution<float> anywhere (0.0f, 1.0f);
    for (auto* parameter : parameters)
        parameter->setValueNotifyingHost (anywhere (random));
    setParameter (processor->apvts, "amp gain", 5.3f);
    const auto saved = processor->apvts.copyState();

    // Other values off the steps but on the same side of each switch: a
    // restore then finds every switch already at its on/off value.
    HostView host;
    std::uniform_real_distribution<float> offStep (0.05f, 0.45f);
    for (auto* parameter : parameters)
    {
        const float held = parameter->getValue();
        const float other = held >= 0.5f ? 1.0f - offStep (random) : offStep (random);
        parameter->setValueNotifyingHost (other);
        host.lastValue[parameter->getParameterIndex()] = other;
    }

    processor->addListener (&host);
    host.restoring = GetParam() == Entry::stateRestore;
    bringIn (*processor, GetParam(), saved, folders);
    host.restoring = false;
    tavrel::test::pumpMessagesFor (100);
    processor->removeListener (&host);

    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const float restored = saved.getChildWithProperty ("id", ranged->paramID).getProperty ("value");
        EXPECT_EQ (parameter->getValue(), ranged->convertTo0to1 (restored)) << ranged->paramID;
    }

    if (GetParam() == Entry::stateRestore)
    {
        // The host reads the values itself after its restore; anything said
        // later would reach it as the user's edits.
        EXPECT_EQ (host.heard, 0) << "values announced after the restore";
        return;
    }

    // The user's load: the host ends up knowing every exact value, switches
    // that only moved from 0.755 to 1 included, and heard each inside a
    // gesture, none left open.
    for (auto* parameter : parameters)
        EXPECT_EQ (host.lastValue[parameter->getParameterIndex()], parameter->getValue()) << parameter->getName (40);
    EXPECT_TRUE (host.editsOutsideGesture.empty());
    EXPECT_TRUE (host.gestures.empty());
}

INSTANTIATE_TEST_SUITE_P (EveryEntry, IncomingValuesTest, ::testing::Values (Entry::stateRestore, Entry::presetLoad),
                          [] (const auto& info) { return info.param == Entry::stateRestore ? "stateRestore" : "presetLoad"; });

TEST (Preparation, clearsANonFiniteValueFromEveryMemoryItKeeps)
{
    Watchdog guard ("poisoned preparation", 120s);
    struct Case
    {
        double rate;
        int channels;
        float poison;
    };
    // 44.1 kHz runs the models through the resamplers; mono keeps the mono delay's line.
    for (const auto& c : { Case { 44100.0, 2, std::numeric_limits<float>::quiet_NaN() },
                           Case { 48000.0, 1, std::numeric_limits<float>::infinity() },
                           Case { 48000.0, 2, -std::numeric_limits<float>::infinity() } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.channels) + " channels, input " + juce::String (c.poison));
        auto processor = tavrel::test::makePreparedProcessor (c.rate, 512, c.channels);
        setParameter (processor->apvts, "reverb", 0.5f);
        setParameter (processor->apvts, "delay mix", 0.5f);
        setParameter (processor->apvts, "eq1", -2.0f);
        setParameter (processor->apvts, "eq2", -2.0f);

        playSine (*processor, c.rate, 0.05, c.channels);
        playConstant (*processor, c.poison, 8, c.channels);
        poisonWhatPreparationKeeps (*processor, c.poison);
        processor->prepareToPlay (c.rate, 512);

        const auto played = playSine (*processor, c.rate, 0.3, c.channels);
        EXPECT_TRUE (played.finite);
        EXPECT_GT (played.rms, audible);
    }
}

TEST (SignalChain, aNonFiniteValueThatAHostAutomatesNeverReachesTheChain)
{
    auto processor = tavrel::test::makePreparedProcessor (48000.0, 512);
    setParameter (processor->apvts, "reverb", 0.5f);
    setParameter (processor->apvts, "delay mix", 0.5f);

    for (const float value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        for (auto* parameter : processor->getParameters())
            parameter->setValue (value);
        const auto played = playSine (*processor, 48000.0, 0.3);
        EXPECT_TRUE (played.finite);
        EXPECT_GT (played.rms, audible);
    }
}

TEST (Preparation, everyHostRateFrom8To384kHzGivesFiniteBoundedAudibleSound)
{
    Watchdog guard ("host rates", 300s);
    auto processor = tavrel::test::makeProcessor();
    setParameter (processor->apvts, "reverb", 0.5f);
    setParameter (processor->apvts, "delay mix", 0.3f);

    // One instance through all of them: each preparation also recovers from the one before.
    for (const double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 24000.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0,
                               176400.0, 192000.0, 384000.0, 8000.0, 48000.0 })
    {
        SCOPED_TRACE (juce::String (rate) + " Hz");
        for (const float e : { -6.0f, 6.0f })
        {
            setParameter (processor->apvts, "eq1", e);
            setParameter (processor->apvts, "eq2", e);
            processor->prepareToPlay (rate, 512);
            const auto played = playSine (*processor, rate, 0.25);
            EXPECT_TRUE (played.finite);
            EXPECT_LT (played.peak, 4.0f);
            EXPECT_GT (played.rms, audible);
        }
    }
}

TEST (Preparation, aRateOutsideTheUsableRangeLeavesTheProcessorSilentWithOneLogLineAndItRecovers)
{
    Watchdog guard ("unusable rates", 120s);
    auto processor = tavrel::test::makePreparedProcessor (48000.0, 512);

    for (const double rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               1.0e9, 4000.0, 7999.0, 400000.0 })
    {
        SCOPED_TRACE (juce::String (rate) + " Hz");
        {
            LogLines log;
            processor->prepareToPlay (rate, 512);
            EXPECT_EQ (log.lines.size(), 2) << log.lines.joinIntoString ("\n");
            EXPECT_TRUE (log.lines[0].startsWith ("=== Tavrel prepareToPlay === sampleRate: "));
            EXPECT_TRUE (log.lines[1].contains ("outside")) << log.lines[1];
        }
        EXPECT_EQ (processor->currentSampleRate.load(), 48000.0) << "the chain never sees the rate";

        const auto silent = playSine (*processor, 48000.0, 0.05);
        EXPECT_EQ (silent.peak, 0.0f);

        processor->prepareToPlay (48000.0, 512);
        const auto played = playSine (*processor, 48000.0, 0.25);
        EXPECT_TRUE (played.finite);
        EXPECT_GT (played.rms, audible);
    }
}

TEST (AmpModelBank, refusesAModelFileNestedDeeperThanAnyModelWithALogLine)
{
    Watchdog guard ("deep model file", 60s);
    const auto deep = [] (const juce::String& key, int levels)
    {
        return "{\"version\":\"0.5.4\",\"architecture\":\"WaveNet\",\"" + key + "\":" + juce::String::repeatedString ("[", levels)
               + juce::String::repeatedString ("]", levels) + ",\"weights\":[]}";
    };

    for (const auto& text : { deep ("config", 100000), deep ("metadata", 100000), deep ("config", 65),
                              juce::String::repeatedString ("{\"a\":", 100000) })
    {
        LogLines log;
        const auto utf8 = text.toStdString();
        EXPECT_EQ (EqAudioProcessor::readAmpModel (utf8.data(), (int) utf8.size(), "deep"), nullptr);
        ASSERT_EQ (log.lines.size(), 1);
        EXPECT_TRUE (log.lines[0].contains ("nested deeper")) << log.lines[0];
    }
}
