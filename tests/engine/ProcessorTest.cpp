/*
 * Checks the processor against a table of its 32 host parameters (ids, names, kinds, ranges, steps
 * and defaults), then its freshly built state, its plain-effect overrides, the bus layouts it
 * accepts, what preparation logs and sizes, and how the standalone editor treats an existing
 * window. Processors come from makePreparedProcessor and makeProcessor, and ScopedWrapperType sets
 * the wrapper type while one is built. CapturingLogger is installed as JUCE's current logger for
 * its lifetime, so a test that declares it before making a processor can read every line
 * preparation logs.
 */
#include "../support/TestProcessor.h"

#include <gtest/gtest.h>

using tavrel::test::makePreparedProcessor;
using tavrel::test::makeProcessor;
using tavrel::test::ScopedWrapperType;

namespace
{
// The destructor sets the current logger to null rather than restoring an earlier one, so only one
// instance should be alive at a time.
class CapturingLogger : public juce::Logger
{
public:
    CapturingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

// One expected host parameter. The limits, step and default are in the parameter's own units, not
// normalised.
struct ParameterRow
{
    const char* id;
    const char* name;
    // Picks which JUCE parameter class the test expects the parameter to be.
    enum Kind { Float, Int, Bool } kind;
    float minimum, maximum, step, defaultValue;
};

// The host-visible parameter table, in host order.
const ParameterRow parameterTable[] = {
    { "input gain", "Input Gain", ParameterRow::Float, -20, 20, 0.1f, 0 },
    { "output gain", "Output Gain", ParameterRow::Float, -20, 20, 0.1f, 0 },
    { "eq2", "eq2", ParameterRow::Float, -6, 6, 0.1f, 2.7f },
    { "eq1", "eq1", ParameterRow::Float, -6, 6, 0.1f, 4.9f },
    { "reverb", "Reverb", ParameterRow::Float, 0, 1, 0.01f, 0.01f },
    { "delay mix", "Delay Mix", ParameterRow::Float, 0, 1, 0.01f, 0 },
    { "delay feedback", "Delay Feedback", ParameterRow::Float, 0, 1, 0.01f, 0.31f },
    { "delay timing", "Delay Timing", ParameterRow::Int, 0, 16, 1, 9 },
    { "amp gain", "Amp Gain", ParameterRow::Float, 1, 10, 0.1f, 8 },
    { "boost gain", "Boost Amp Gain", ParameterRow::Float, 1, 10, 0.5f, 1 },
    { "is amp 1", "is amp 1", ParameterRow::Bool, 0, 1, 1, 0 },
    { "is eq 1", "is eq 1", ParameterRow::Bool, 0, 1, 1, 0 },
    { "is fx 1", "is fx 1", ParameterRow::Bool, 0, 1, 1, 0 },
    { "amp smooth", "Amp Smooth", ParameterRow::Bool, 0, 1, 1, 0 },
    { "ir selection", "IR Selection", ParameterRow::Int, 0, 18, 1, 0 },
    { "custom ir selection", "Custom IR Selection", ParameterRow::Int, 1, 100, 1, 1 },
    { "model id", "Model Index", ParameterRow::Int, 0, 100, 1, 0 },
    { "noise gate", "Noise Gate", ParameterRow::Float, -100, 0, 0.1f, -94.2f },
    { "p1 state", "P1 State", ParameterRow::Bool, 0, 1, 1, 1 },
    { "p2 state", "P2 State", ParameterRow::Bool, 0, 1, 1, 0 },
    { "p3 state", "P3 State", ParameterRow::Bool, 0, 1, 1, 0 },
    { "p4 state", "P4 State", ParameterRow::Bool, 0, 1, 1, 0 },
    { "p5 state", "P5 State", ParameterRow::Bool, 0, 1, 1, 0 },
    { "gain state", "Gain State", ParameterRow::Bool, 0, 1, 1, 1 },
    { "gate state", "Gate State", ParameterRow::Bool, 0, 1, 1, 0 },
    { "eq state", "EQ State", ParameterRow::Bool, 0, 1, 1, 0 },
    { "ir visibility", "IR Visibility", ParameterRow::Bool, 0, 1, 1, 0 },
    { "reverb state", "Reverb State", ParameterRow::Bool, 0, 1, 1, 0 },
    { "delay state", "Delay State", ParameterRow::Bool, 0, 1, 1, 0 },
    { "fx state", "FX State", ParameterRow::Bool, 0, 1, 1, 0 },
    { "back state", "Back State", ParameterRow::Bool, 0, 1, 1, 0 },
    { "is gain 2", "Is Gain 2", ParameterRow::Bool, 0, 1, 1, 1 },
};
} // namespace

// Rows are compared by index, so the table's order must stay the same as the processor's host
// order.
TEST (Processor, hasThirtyTwoParametersInHostOrderWithTheirKindsRangesAndDefaults)
{
    auto processor = makeProcessor();
    const auto& parameters = processor->getParameters();
    // Stops here if the count is wrong, so the loop below never indexes past the end of either
    // array.
    ASSERT_EQ (parameters.size(), 32);

    for (int i = 0; i < 32; ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);
        // Id and range are only reachable through RangedAudioParameter, so a null cast fails this
        // row.
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), row.id);
        // Asks for up to 100 characters so that no name in the table is cut short.
        EXPECT_EQ (withId->getName (100), row.name);
        EXPECT_EQ (withId->getVersionHint(), 0);

        const auto& range = withId->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.minimum);
        EXPECT_FLOAT_EQ (range.end, row.maximum);
        // A skew of 1 means the range maps linearly between normalised and real values.
        EXPECT_FLOAT_EQ (range.skew, 1.0f);

        switch (row.kind)
        {
            case ParameterRow::Float:
                ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (withId), nullptr);
                // Only Float rows have their step compared; the step column of Int and Bool rows
                // is not checked.
                EXPECT_FLOAT_EQ (range.interval, row.step);
                break;
            case ParameterRow::Int: ASSERT_NE (dynamic_cast<juce::AudioParameterInt*> (withId), nullptr); break;
            case ParameterRow::Bool: ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (withId), nullptr); break;
        }

        // The default is checked twice: once as the normalised default converted back to units,
        // and once as the live raw value. For example, noise gate must read -94.2 both ways.
        EXPECT_NEAR (range.convertFrom0to1 (withId->getDefaultValue()), row.defaultValue, 1e-5);
        EXPECT_NEAR (processor->apvts.getRawParameterValue (row.id)->load(), row.defaultValue, 1e-5);

        // Each parameter must also have a PARAM child in the state tree whose id property matches.
        auto child = processor->apvts.state.getChildWithProperty ("id", row.id);
        ASSERT_TRUE (child.isValid());
        EXPECT_EQ (child.getType().toString(), "PARAM");
    }
}

// Snapping counts from the range start. For amp gain, (8.34 - 1) / 0.1 = 73.4 rounds to 73, giving
// 8.3. For boost gain, (3.3 - 1) / 0.5 = 4.6 rounds to 5, giving 3.5.
TEST (Processor, amplifierGainSnapsToTenthsAndBoostGainToHalves)
{
    auto processor = makeProcessor();
    auto* ampGain = processor->apvts.getParameter ("amp gain");
    auto* boostGain = processor->apvts.getParameter ("boost gain");
    ampGain->setValueNotifyingHost (ampGain->convertTo0to1 (8.34f));
    boostGain->setValueNotifyingHost (boostGain->convertTo0to1 (3.3f));
    EXPECT_NEAR (processor->apvts.getRawParameterValue ("amp gain")->load(), 8.3f, 1e-5);
    EXPECT_NEAR (processor->apvts.getRawParameterValue ("boost gain")->load(), 3.5f, 1e-5);
}

TEST (Processor, idsThatAreNoParametersFindNothingAndWritesThroughThemChangeNothing)
{
    auto processor = makeProcessor();
    const auto children = processor->apvts.state.getNumChildren();
    // The XML snapshot is taken before any write, so any trace a write leaves anywhere in the tree
    // will show up at the end.
    const auto before = processor->apvts.copyState().toXmlString();

    // Neither id is in the parameter table. Writing true, false and then true again means at least
    // one write changes the value, rather than only repeating it.
    for (const char* id : { "ir state", "preset selection" })
    {
        EXPECT_EQ (processor->apvts.getParameter (id), nullptr) << id;
        // The interface writes a button's state this way (true when lit, false when not).
        for (const bool on : { true, false, true })
            processor->apvts.getParameterAsValue (id).setValue (on);
        EXPECT_FALSE (processor->apvts.state.getChildWithProperty ("id", id).isValid()) << id;
    }

    // Both the child count and the full XML must match, so nothing may have been added to or
    // changed in the state.
    EXPECT_EQ (processor->apvts.state.getNumChildren(), children);
    EXPECT_EQ (processor->apvts.copyState().toXmlString(), before);
}

TEST (Processor, constructionGivesStereoBusesTheStateTypeAndItsRootProperties)
{
    auto processor = makeProcessor();
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);

    const auto& tree = processor->apvts.state;
    EXPECT_EQ (tree.getType().toString(), "Corvalith");
    EXPECT_EQ (tree["version"].toString(), "1.0.0");
    EXPECT_EQ (tree["presetPath"].toString(), "");
    EXPECT_TRUE (tree.hasProperty ("presetName"));

    // Slot 0 must match the presetName that BareStateProcessor also sets.
    EXPECT_EQ (processor->presetSlotNames[0], "Singularity");
    EXPECT_EQ (processor->presetSlotNames[4], "Hivemind");
    EXPECT_EQ (processor->selectedParameterId, "amp gain");
    EXPECT_TRUE (processor->firstPresetSlotClick);
    EXPECT_FALSE (processor->presetVisibility);
    EXPECT_EQ (processor->editorScale, 0.75);
    EXPECT_EQ (processor->currentSampleRate.load(), 48000.0);
    EXPECT_EQ (processor->activeIRBox, &processor->factoryIRBox);
    EXPECT_FLOAT_EQ (processor->inputLevel.get(), 0.0f);
    EXPECT_FLOAT_EQ (processor->outputLevel.get(), 0.0f);
    EXPECT_NE (processor->eq1Param, nullptr);
    EXPECT_NE (processor->delayMixParam, nullptr);
    EXPECT_EQ (processor->channelDelays.size(), 2u);
    EXPECT_NE (processor->stereoDelay, nullptr);
}

TEST (Processor, trivialOverridesAnswerAsAPlainEffect)
{
    auto processor = makeProcessor();
    EXPECT_EQ (processor->getName(), "Tavrel");
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    // Asking for program 3 is ignored, because the processor has only one program.
    processor->setCurrentProgram (3);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "");
}

// A layout is accepted only when input and output are the same set and that set is mono or stereo.
TEST (Processor, acceptsOnlyMatchingMonoOrStereoLayouts)
{
    auto processor = makeProcessor();
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };
    for (const auto& c : cases)
    {
        // Each case describes a single input bus and a single output bus.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

// The expected lengths follow the rate. The crossfade is 0.2 s (9600 at 48000, 8820 at 44100) and
// the fade-in is 0.5 s (24000 and 22050). The reverb ring's write index is 0.035 s, giving 1680,
// and at 44100 it gives 1543.5 taken down to 1543.
TEST (Processor, preparationLogsItsLineAndSetsLengthsForTheRate)
{
    struct Case { double rate; int block; const char* line; int crossfade, fadeIn, ring; };
    const Case cases[] = {
        { 48000.0, 512, "=== Tavrel prepareToPlay === sampleRate: 48000 samplesPerBlock: 512", 9600, 24000, 1680 },
        { 44100.0, 256, "=== Tavrel prepareToPlay === sampleRate: 44100 samplesPerBlock: 256", 8820, 22050, 1543 },
    };
    for (const auto& c : cases)
    {
        // Declared before the processor so that it is current while preparation logs. Being
        // destroyed last, it also outlives the processor.
        CapturingLogger logger;
        auto processor = makePreparedProcessor (c.rate, c.block);
        EXPECT_TRUE (logger.lines.contains (c.line)) << logger.lines.joinIntoString ("\n");
        EXPECT_EQ (processor->crossfadeLength, c.crossfade);
        EXPECT_EQ (processor->fadeInLength, c.fadeIn);
        EXPECT_EQ (processor->reverbRingWriteIndex, c.ring);
        EXPECT_EQ (processor->reverbRingReadIndex, 0);
        EXPECT_EQ (processor->currentSampleRate.load(), c.rate);
    }
}

// A rate that is not whole must keep its fraction in the log line, so 44100.5 appears as written.
TEST (Processor, theLogLineUsesSixSignificantDigits)
{
    CapturingLogger logger;
    auto processor = makePreparedProcessor (44100.5, 64);
    EXPECT_TRUE (logger.lines.contains ("=== Tavrel prepareToPlay === sampleRate: 44100.5 samplesPerBlock: 64"));
}

// At 96 kHz, 3 s is 288000 samples. The unprepared second line keeps 144000, which equals 3 s at
// the 48000 Hz rate the processor starts with.
TEST (Processor, preparationPreparesTheDelayOfEachInputChannelOnly)
{
    // Lines of 3 s: a prepared delay holds 288000 samples at 96 kHz, one left alone keeps 144000.
    struct Case { int channels; int firstSize, secondSize; };
    for (auto c : { Case { 1, 288000, 144000 }, Case { 2, 288000, 288000 } })
    {
        auto processor = makePreparedProcessor (96000.0, 512, c.channels);
        ASSERT_EQ (processor->channelDelays.size(), 2u);
        EXPECT_EQ (processor->channelDelays[0]->getSize(), c.firstSize) << c.channels;
        EXPECT_EQ (processor->channelDelays[1]->getSize(), c.secondSize) << c.channels;
        // The shared stereo delay is sized for the prepared rate whatever the number of input
        // channels.
        EXPECT_EQ (processor->stereoDelay->getSize(), 288000) << c.channels;
    }
}

// The native title bar is switched on only for a standalone build when exactly one top-level
// window exists.
TEST (Processor, editorOfTheStandaloneSwitchesItsOnlyWindowToTheNativeTitleBar)
{
    struct Case { const char* what; juce::AudioProcessor::WrapperType wrapper; int windows; bool native; };
    const Case cases[] = {
        { "standalone, one window", juce::AudioProcessor::wrapperType_Standalone, 1, true },
        { "standalone, two windows", juce::AudioProcessor::wrapperType_Standalone, 2, false },
        { "standalone, no window", juce::AudioProcessor::wrapperType_Standalone, 0, false },
        { "plug-in, one window", juce::AudioProcessor::wrapperType_VST3, 1, false },
    };

    for (const auto& c : cases)
    {
        // The wrapper type only has to hold while the processor is built, so its scope closes
        // before any window or editor is made.
        std::unique_ptr<EqAudioProcessor> processor;
        {
            ScopedWrapperType wrapper (c.wrapper);
            processor = makeProcessor();
        }

        // Off the desktop a window reports the title bar it was told to use.
        std::vector<std::unique_ptr<juce::TopLevelWindow>> windows;
        // The windows are made without being added to the desktop.
        for (int i = 0; i < c.windows; ++i)
            windows.push_back (std::make_unique<juce::TopLevelWindow> ("window", false));
        // Confirms that no other top-level window exists, because any extra one would change which
        // case applies.
        ASSERT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), c.windows) << c.what;

        // createEditorIfNeeded may return a raw pointer, so the unique_ptr takes over deleting the
        // editor.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        EXPECT_NE (editor, nullptr) << c.what;
        for (const auto& window : windows)
            EXPECT_EQ (window->isUsingNativeTitleBar(), c.native) << c.what;

        // The processor is told about the editor before the editor is destroyed. At the end of the
        // scope the editor goes first, then the windows, then the processor.
        processor->editorBeingDeleted (editor.get());
    }
}
