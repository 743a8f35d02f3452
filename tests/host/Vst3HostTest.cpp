#include "DirectVst3.h"
#include "HostedTavrel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <thread>

namespace juce
{
// Declared by JUCE's message loop; lets the test deliver the host's queued
// parameter messages without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using tavrel::host::ConnectedEditController;
using tavrel::host::differenceDecibels;
using tavrel::host::HostedTavrel;
using tavrel::host::ParameterPoint;
using tavrel::host::processInBlocks;
using tavrel::host::render;
using tavrel::host::rmsDecibels;

namespace
{
using Instance = std::unique_ptr<juce::AudioPluginInstance>;

Instance makeInstance (double sampleRate, int maxBlock)
{
    juce::String error;
    auto instance = HostedTavrel::createInstance (sampleRate, maxBlock, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

/** Lets the host's parameter dispatcher and timers run, as a host's idle loop does. */
void idle (int milliseconds = 50)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
        juce::Thread::sleep (1);
    }
}

/** Sets a parameter the way a host's generic editor does: by its id, from text. */
void setByText (juce::AudioPluginInstance& instance, const char* id, const char* text)
{
    auto* parameter = HostedTavrel::findParameter (instance, id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->getValueForText (text));
}

float valueOf (juce::AudioPluginInstance& instance, const char* id)
{
    auto* parameter = HostedTavrel::findParameter (instance, id);
    EXPECT_NE (parameter, nullptr) << id;
    return parameter != nullptr ? parameter->getValue() : -1.0f;
}

/** Hands pending parameter changes to the plug-in: the host delivers them with
    the next processed block and through its controller messages. */
void deliverParameterChanges (juce::AudioPluginInstance& instance)
{
    idle();
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    juce::MidiBuffer midi;
    instance.processBlock (silence, midi);
    idle();
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

/** The sound checks every render must pass: finite, bounded, clearly audible in
    its second half, and not the dry input. */
void expectProcessedSound (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input)
{
    ASSERT_TRUE (allFinite (output));
    EXPECT_LT (output.getMagnitude (0, output.getNumSamples()), 4.0f);

    const int half = output.getNumSamples() / 2;
    for (int c = 0; c < output.getNumChannels(); ++c)
    {
        SCOPED_TRACE ("channel " + std::to_string (c));
        EXPECT_GT (rmsDecibels (output.getReadPointer (c, half), half), -50.0);
        EXPECT_GT (differenceDecibels (output.getReadPointer (c, half), input.getReadPointer (0, half), half), -20.0)
            << "output is (nearly) the dry input";
    }
}

// Every id of the plug-in's parameter layout and the name a host shows for it.
const std::pair<const char*, const char*> parameterNames[] = {
    { "input gain", "Input Gain" },   { "output gain", "Output Gain" }, { "eq2", "eq2" },
    { "eq1", "eq1" },                 { "reverb", "Reverb" },           { "delay mix", "Delay Mix" },
    { "delay feedback", "Delay Feedback" }, { "delay timing", "Delay Timing" },
    { "amp gain", "Amp Gain" },       { "boost gain", "Boost Amp Gain" }, { "is amp 1", "is amp 1" },
    { "is eq 1", "is eq 1" },         { "is fx 1", "is fx 1" },         { "amp smooth", "Amp Smooth" },
    { "ir selection", "IR Selection" }, { "custom ir selection", "Custom IR Selection" },
    { "model id", "Model Index" },    { "noise gate", "Noise Gate" },   { "p1 state", "P1 State" },
    { "p2 state", "P2 State" },       { "p3 state", "P3 State" },       { "p4 state", "P4 State" },
    { "p5 state", "P5 State" },       { "gain state", "Gain State" },   { "gate state", "Gate State" },
    { "eq state", "EQ State" },       { "ir visibility", "IR Visibility" }, { "reverb state", "Reverb State" },
    { "delay state", "Delay State" }, { "fx state", "FX State" },       { "back state", "Back State" },
    { "is gain 2", "Is Gain 2" },
};

/** The value text of every "PARAM" child in the plug-in's own state, which a
    hosted instance's saved state carries as its component's block. */
std::map<juce::String, juce::String> savedParameterTexts (const juce::MemoryBlock& hostState)
{
    std::map<juce::String, juce::String> texts;
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    const auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return texts;

    juce::MemoryBlock block;
    block.fromBase64Encoding (component->getAllSubText());
    if (const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        for (const auto* child : state->getChildWithTagNameIterator ("PARAM"))
            texts[child->getStringAttribute ("id")] = child->getStringAttribute ("value");
    return texts;
}

/** Counts the gestures a hosted instance starts, as a host records them. */
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
    int begun = 0;
};
} // namespace

TEST (Vst3Host, findsOneStereoEffectCalledTavrelFromVorlithInTheBundle)
{
    const auto& description = HostedTavrel::description();
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.name, "Tavrel");
    EXPECT_EQ (description.manufacturerName, "Vorlith");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST (Vst3Host, showsEveryParameterUnderItsIdAndNamePlusTheWrappersBypass)
{
    auto instance = makeInstance (48000.0, 512);
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getParameters().size(), 33);
    for (const auto& [id, name] : parameterNames)
    {
        auto* parameter = HostedTavrel::findParameter (*instance, id);
        ASSERT_NE (parameter, nullptr) << id;
        EXPECT_EQ (parameter->getName (100), juce::String (name)) << id;
    }
    ASSERT_NE (instance->getBypassParameter(), nullptr);
    EXPECT_EQ (instance->getBypassParameter()->getValue(), 0.0f);
}

struct BlockPattern
{
    double sampleRate;
    int maxBlock;
    bool varying;      // random sizes from 1 to maxBlock within the run
    double seconds;    // of the test signal
};

void PrintTo (const BlockPattern& p, std::ostream* out)
{
    *out << p.sampleRate << " Hz, " << (p.varying ? "random blocks up to " : "blocks of ") << p.maxBlock;
}

class Vst3HostRendering : public ::testing::TestWithParam<BlockPattern> {};

TEST_P (Vst3HostRendering, turnsTheTestSignalIntoProcessedSoundAtThisRateAndBlockPattern)
{
    const auto pattern = GetParam();
    const auto& signal = HostedTavrel::testSignal();
    auto instance = makeInstance (pattern.sampleRate, pattern.maxBlock);
    ASSERT_NE (instance, nullptr);

    std::mt19937 random (1234);
    std::uniform_int_distribution<int> sizes (1, pattern.maxBlock);
    const int length = juce::jmin (signal.getNumSamples(), (int) (pattern.seconds * pattern.sampleRate));
    const auto output = render (*instance, signal, length, [&] {
        return pattern.varying ? sizes (random) : pattern.maxBlock;
    });

    expectProcessedSound (output, signal);
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, Vst3HostRendering,
    ::testing::Values (BlockPattern { 44100.0, 1, false, 0.3 },
                       BlockPattern { 44100.0, 64, false, 3.0 },
                       BlockPattern { 44100.0, 4096, false, 3.0 },
                       BlockPattern { 44100.0, 4096, true, 3.0 },
                       BlockPattern { 48000.0, 1, false, 0.3 },
                       BlockPattern { 48000.0, 128, false, 3.0 },
                       BlockPattern { 48000.0, 4096, false, 3.0 },
                       BlockPattern { 48000.0, 4096, true, 3.0 },
                       BlockPattern { 96000.0, 1, false, 0.3 },
                       BlockPattern { 96000.0, 480, false, 3.0 },
                       BlockPattern { 96000.0, 4096, false, 3.0 },
                       BlockPattern { 96000.0, 4096, true, 3.0 }),
    [] (const ::testing::TestParamInfo<BlockPattern>& info) {
        const auto& p = info.param;
        return std::to_string ((int) p.sampleRate) + "Hz_" + (p.varying ? "upTo" : "blocksOf")
             + std::to_string (p.maxBlock);
    });

TEST (Vst3Host, parametersSetByIdReachTheSoundOfTheirOwnInstanceOnly)
{
    const auto& signal = HostedTavrel::testSignal();
    auto quiet = makeInstance (48000.0, 512);
    auto normal = makeInstance (48000.0, 512);
    ASSERT_TRUE (quiet != nullptr && normal != nullptr);

    setByText (*quiet, "output gain", "-20.0");
    deliverParameterChanges (*quiet);
    deliverParameterChanges (*normal);
    EXPECT_NEAR (valueOf (*quiet, "output gain"), 0.0f, 1.0e-4f);
    EXPECT_NEAR (valueOf (*normal, "output gain"), 0.5f, 1.0e-4f);

    const int length = 3 * 48000;
    const auto quietOut = render (*quiet, signal, length, 512);
    const auto normalOut = render (*normal, signal, length, 512);
    const int tail = length / 2;
    const double drop = rmsDecibels (normalOut.getReadPointer (0, tail), tail)
                      - rmsDecibels (quietOut.getReadPointer (0, tail), tail);
    EXPECT_NEAR (drop, 20.0, 0.5);
}

TEST (Vst3Host, stateSavedFromOneInstanceRestoresParametersAndSoundInAnother)
{
    const auto& signal = HostedTavrel::testSignal();
    auto source = makeInstance (48000.0, 512);
    ASSERT_NE (source, nullptr);

    const std::pair<const char*, const char*> settings[] = {
        { "input gain", "3.0" }, { "output gain", "-4.0" }, { "eq1", "-2.0" }, { "eq2", "3.5" },
        { "amp gain", "5.0" }, { "ir selection", "7" }, { "noise gate", "-70.0" },
        { "delay mix", "0.3" }, { "delay timing", "4" }, { "reverb", "0.25" }, { "is gain 2", "0" },
        { "p1 state", "0" }, { "p3 state", "1" },
    };
    for (const auto& [id, text] : settings)
        setByText (*source, id, text);
    idle (200);

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = makeInstance (48000.0, 512);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    idle (200);

    // "amp smooth" is no setting: a restore starts the crossfade to the restored
    // model and the audio thread ends it, so it may differ for a while.
    for (const auto& [id, name] : parameterNames)
    {
        if (juce::String (id) == "amp smooth")
            continue;
        EXPECT_NEAR (valueOf (*restored, id), valueOf (*source, id), 1.0e-5f) << id << " (" << name << ")";
    }

    // Both instances now run the same settings from a fresh start: as a host
    // would, stop and prepare them again, then compare what they make.
    for (auto* instance : { source.get(), restored.get() })
    {
        instance->releaseResources();
        instance->prepareToPlay (48000.0, 512);
    }
    const int length = 4 * 48000;
    const auto sourceOut = render (*source, signal, length, 512);
    const auto restoredOut = render (*restored, signal, length, 512);
    expectProcessedSound (restoredOut, signal);
    for (int c = 0; c < 2; ++c)
        EXPECT_LT (differenceDecibels (restoredOut.getReadPointer (c), sourceOut.getReadPointer (c), length), -60.0)
            << "channel " << c;
}

TEST (Vst3Host, soundsAgainAfterReleaseAndPrepareAtAnotherRateAndBlockSize)
{
    const auto& signal = HostedTavrel::testSignal();
    auto instance = makeInstance (44100.0, 256);
    ASSERT_NE (instance, nullptr);
    expectProcessedSound (render (*instance, signal, 2 * 44100, 256), signal);

    instance->releaseResources();
    instance->prepareToPlay (96000.0, 1024);
    expectProcessedSound (render (*instance, signal, 2 * 96000, 1024), signal);

    instance->releaseResources();
    instance->prepareToPlay (48000.0, 33);
    expectProcessedSound (render (*instance, signal, 2 * 48000, 33), signal);
    instance->releaseResources();
}

TEST (Vst3Host, hostBypassPassesTheInputThroughUntouched)
{
    const auto& signal = HostedTavrel::testSignal();
    auto instance = makeInstance (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    bypass->setValueNotifyingHost (1.0f);
    deliverParameterChanges (*instance);
    const int length = 48000;
    const auto output = render (*instance, signal, length, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; i += 97)
            ASSERT_EQ (output.getSample (c, i), signal.getSample (0, i)) << "channel " << c << " sample " << i;
}

TEST (Vst3Host, deletingOneInstanceAsHostsDoLeavesTheOtherWorkingAndANewOneLoads)
{
    const auto& signal = HostedTavrel::testSignal();
    auto first = makeInstance (48000.0, 256);
    auto second = makeInstance (48000.0, 256);
    ASSERT_TRUE (first != nullptr && second != nullptr);

    // Both run side by side, as two tracks of a host do.
    render (*first, signal, 48000, 256);
    render (*second, signal, 48000, 256);

    // Hosts stop processing, then delete the instance.
    first->releaseResources();
    first.reset();
    expectProcessedSound (render (*second, signal, 2 * 48000, 256), signal);
    second->releaseResources();
    second.reset();

    auto third = makeInstance (96000.0, 64);
    ASSERT_NE (third, nullptr);
    expectProcessedSound (render (*third, signal, 2 * 96000, 64), signal);
    third->releaseResources();
}

TEST (Vst3Host, afterARestoreTheHostReadsExactlyTheSavedValueOfEveryParameter)
{
    // How the values before the restore differ from the saved ones: anywhere,
    // as a validator picks them, or off the steps on the same side of each
    // switch, so that the restore finds every switch at its on/off value.
    enum class Before { anywhere, sameSideOffStep };

    for (const auto before : { Before::anywhere, Before::sameSideOffStep })
    {
        SCOPED_TRACE (before == Before::anywhere ? "other values anywhere" : "other values on the same side");
        auto instance = makeInstance (48000.0, 512);
        ASSERT_NE (instance, nullptr);
        std::mt19937 random (before == Before::anywhere ? 7u : 8u);
        std::uniform_real_distribution<float> anywhere (0.0f, 1.0f);
        std::uniform_real_distribution<float> offStep (0.05f, 0.45f);

        for (const auto& [id, name] : parameterNames)
            HostedTavrel::findParameter (*instance, id)->setValueNotifyingHost (anywhere (random));
        deliverParameterChanges (*instance);

        juce::MemoryBlock state;
        instance->getStateInformation (state);
        const auto saved = savedParameterTexts (state);
        ASSERT_EQ (saved.size(), std::size (parameterNames));

        // The saved values in normalised form, as the plug-in converts them.
        // Restoring a gain on a whole or half step starts a crossfade.
        std::map<juce::String, float> expected;
        for (const auto& [id, name] : parameterNames)
            expected[id] = HostedTavrel::findParameter (*instance, id)->getValueForText (saved.at (id));
        float wholeGain = 0.0f;
        const float gainFraction = std::modf (saved.at ("amp gain").getFloatValue(), &wholeGain);
        if (gainFraction == 0.0f || gainFraction == 0.5f)
            expected["amp smooth"] = 1.0f;

        for (const auto& [id, name] : parameterNames)
        {
            const float savedValue = expected[id];
            const float other = before == Before::anywhere ? anywhere (random)
                              : savedValue >= 0.5f       ? 1.0f - offStep (random)
                                                         : offStep (random);
            HostedTavrel::findParameter (*instance, id)->setValueNotifyingHost (other);
        }
        deliverParameterChanges (*instance);

        GestureCounter gestures;
        instance->addListener (&gestures);
        instance->setStateInformation (state.getData(), (int) state.getSize());

        // Read through the host's parameters, which the restore refills from
        // the plug-in's controller; read again once the host has idled.
        for (const char* when : { "right after the restore", "after idling" })
        {
            SCOPED_TRACE (when);
            for (const auto& [id, name] : parameterNames)
                EXPECT_EQ (valueOf (*instance, id), expected[id]) << id << " (" << name << "), saved " << saved.at (id);
            idle (300);
        }
        instance->removeListener (&gestures);
        EXPECT_EQ (gestures.begun, 0) << "a restore is no user's edit";
        instance->releaseResources();
    }
}

namespace
{
/** A knob, a knob whose range is 0..1, a switch and a choice, with their plain ranges. */
struct RangedParameter
{
    const char* id;
    double minimum, maximum;
};
const RangedParameter kindsOfParameter[] = {
    { "amp gain", 1.0, 10.0 }, { "reverb", 0.0, 1.0 }, { "p2 state", 0.0, 1.0 }, { "ir selection", 0.0, 18.0 },
};

/** Values a host sends, each with the normalised value the parameter then holds, in this order:
    out of range it is clamped, and a value that is not a number leaves the last one in place. */
struct Step
{
    double sent, kept;
};
constexpr double infinity = std::numeric_limits<double>::infinity();
const Step stepsOutsideTheRange[] = {
    { 2.0, 1.0 }, { std::nan (""), 1.0 }, { -1.0, 0.0 }, { std::nan (""), 0.0 }, { infinity, 1.0 }, { -infinity, 0.0 },
};

/** The value the processor keeps for a parameter, as its saved state holds it (plain units), or NaN. */
double savedValueOf (juce::AudioPluginInstance& instance, const char* id)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    const auto texts = savedParameterTexts (state);
    const auto found = texts.find (id);
    return found != texts.end() ? std::strtod (found->second.toRawUTF8(), nullptr) : std::nan ("");
}

std::string describe (double value)
{
    return juce::String (value, 6).toStdString();
}
} // namespace

TEST (Vst3Host, theControllerKeepsWhatTheProcessorKeepsOfValuesOutsideTheRangeOrNotANumber)
{
    auto instance = makeInstance (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    ConnectedEditController controller (*instance);
    ASSERT_TRUE ((bool) controller) << "the plug-in's controller did not connect";

    for (const auto& parameter : kindsOfParameter)
    {
        const auto id = tavrel::host::vst3IdOf (*instance, parameter.id);
        for (const auto& step : stepsOutsideTheRange)
        {
            SCOPED_TRACE (std::string (parameter.id) + ", sent " + describe (step.sent));
            controller->setParamNormalized (id, step.sent);
            idle (30);
            EXPECT_EQ (controller->getParamNormalized (id), step.kept) << "what the controller keeps";
            EXPECT_EQ (savedValueOf (*instance, parameter.id), parameter.minimum + step.kept * (parameter.maximum - parameter.minimum))
                << "what the processor keeps";
        }
    }
    instance->releaseResources();
}

TEST (Vst3Host, aBlocksChangesOutsideTheRangeOrNotANumberLeaveTheProcessorWithTheClampedOrTheLastValue)
{
    auto instance = makeInstance (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    auto* processor = tavrel::host::audioProcessorOf (*instance);
    ASSERT_NE (processor, nullptr);
    const std::vector<float> input (64, 0.0f);

    for (const auto& step : stepsOutsideTheRange)
    {
        SCOPED_TRACE ("sent " + describe (step.sent));
        std::vector<ParameterPoint> points;
        for (const auto& parameter : kindsOfParameter)
            points.push_back ({ tavrel::host::vst3IdOf (*instance, parameter.id), 10, step.sent });

        // On a thread of its own, as a host's audio thread.
        std::thread ([&] { processInBlocks (*processor, 2, input, { 64 }, points); }).join();
        idle (30);

        for (const auto& parameter : kindsOfParameter)
            EXPECT_EQ (savedValueOf (*instance, parameter.id), parameter.minimum + step.kept * (parameter.maximum - parameter.minimum))
                << parameter.id << ": what the processor keeps";
    }
    processor->release();
    instance->releaseResources();
}
