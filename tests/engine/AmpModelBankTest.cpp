/*
 * Tests how EqAudioProcessor reads, names, picks and hands over its bank of amp models.
 * readAmpModel turns model text into a nam::DSP or returns null, and ampModelResourceName maps a
 * gain to an embedded resource. selectAmpModel turns the "amp gain" parameter into a bank index, a
 * pending model and the "amp smooth" crossfade flag. Construction and prepareToPlay decide which
 * model plays first. The AmpModelSelection fixture shares one processor across its tests, so each
 * test sets the parameters it relies on.
 */
#include "PluginProcessor.h"
#include "support/TestProcessor.h"

#include "BinaryData.h"

#include <nam/get_dsp.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{
juce::String readTestModel (const char* name)
{
    // The whole file becomes one string; a missing file gives empty text.
    std::ifstream file (std::string (TAVREL_TEST_DATA_DIR) + "/nam/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::shared_ptr<nam::DSP> readModelText (const juce::String& text, const juce::String& name = "test model")
{
    const auto utf8 = text.toStdString();
    // Passes the UTF-8 bytes with their length. The name is what a refusal's log line reports.
    return EqAudioProcessor::readAmpModel (utf8.data(), (int) utf8.size(), name);
}

std::vector<double> runModel (nam::DSP& model, int frames)
{
    std::vector<double> input ((size_t) frames), output ((size_t) frames);
    // A fixed sine of amplitude 0.5 drives both models, so their outputs can be compared for exact
    // equality.
    for (int i = 0; i < frames; ++i)
        input[(size_t) i] = 0.5 * std::sin (0.05 * i);
    model.process (input.data(), output.data(), frames);
    return output;
}

/** Collects log lines while alive. */
struct CapturedLog : juce::Logger
{
    // Installs itself as the current logger and clears it on destruction, so it must outlive the
    // code whose logging it captures.
    CapturedLog() { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

TEST (AmpModelBank, namesTheResourceOfEachGainWithOneDecimalAndTenAlone)
{
    // Gains take one decimal ("1_5", "8_0"), except 10, which is written "10".
    const std::pair<double, const char*> cases[] = {
        { 1.0, "AMP1GAIN1_0_wav_nam" }, { 1.5, "AMP1GAIN1_5_wav_nam" }, { 8.0, "AMP1GAIN8_0_wav_nam" },
        { 8.5, "AMP1GAIN8_5_wav_nam" }, { 9.5, "AMP1GAIN9_5_wav_nam" }, { 10.0, "AMP1GAIN10_wav_nam" },
    };
    for (const auto& [gain, name] : cases)
        EXPECT_EQ (EqAudioProcessor::ampModelResourceName (gain), juce::String (name)) << gain;
}

TEST (AmpModelBank, readsWeightsWrittenWithoutAFractionAsWeights)
{
    // The same model twice: once with every weight written with a fraction, once with the
    // whole-number weights written as integers ("1" rather than "1.0").
    auto file = nlohmann::json::parse (readTestModel ("wavenet_1array_c2_k3_tanh.nam").toStdString());
    auto& weights = file["weights"];
    // Weights 0, 5 and 9 are set to whole values, so the two dumps differ only in how those
    // numbers are written.
    weights[0] = 1.0;
    weights[5] = -2.0;
    weights[9] = 0.0;

    juce::String withFractions (file.dump());
    // Proves the dump really writes the fraction, so the comparison tests the notation.
    ASSERT_TRUE (withFractions.contains ("1.0,"));
    auto asIntegers = file;
    asIntegers["weights"][0] = 1;
    asIntegers["weights"][5] = -2;
    asIntegers["weights"][9] = 0;
    juce::String withIntegers (asIntegers.dump());
    ASSERT_NE (withFractions, withIntegers);

    auto fromFractions = readModelText (withFractions);
    auto fromIntegers = readModelText (withIntegers);
    ASSERT_NE (fromFractions, nullptr);
    ASSERT_NE (fromIntegers, nullptr);
    EXPECT_EQ (runModel (*fromIntegers, 256), runModel (*fromFractions, 256));
}

TEST (AmpModelBank, buildsTheModelThatTheRuntimeBuildsFromTheSameFile)
{
    const auto text = readTestModel ("wavenet_standard_random.nam");
    auto model = readModelText (text);
    ASSERT_NE (model, nullptr);
    // Parses the same text straight through the runtime, bypassing readAmpModel.
    auto direct = nam::get_dsp (nlohmann::json::parse (text.toStdString()));

    // These values come from the test model file itself.
    EXPECT_EQ (model->GetExpectedSampleRate(), 48000.0);
    ASSERT_TRUE (model->HasLoudness());
    EXPECT_EQ (model->GetLoudness(), -20.0);
    EXPECT_EQ (runModel (*model, 512), runModel (*direct, 512));
}

TEST (AmpModelBank, leavesTheSlotEmptyForTextThatIsNoModel)
{
    CapturedLog log;
    // Empty text, a JSON array, broken JSON and a bare number must all give null and must log
    // nothing.
    const juce::String notModels[] = { "", "[1, 2, 3]", "{ not json", "42" };
    for (const auto& text : notModels)
        EXPECT_EQ (readModelText (text), nullptr) << text;
    EXPECT_EQ (EqAudioProcessor::readAmpModel (nullptr, 0, "missing"), nullptr);
    EXPECT_TRUE (log.lines.isEmpty());
}

TEST (AmpModelBank, logsOneLineNamingTheResourceWhenTheRuntimeRefusesAModel)
{
    auto file = nlohmann::json::parse (readTestModel ("wavenet_1array_c2_k3_tanh.nam").toStdString());
    // An architecture the runtime refuses, inside otherwise valid model JSON.
    file["architecture"] = "LSTM";

    CapturedLog log;
    EXPECT_EQ (readModelText (file.dump(), "AMP1GAIN3_5_wav_nam"), nullptr);
    ASSERT_EQ (log.lines.size(), 1);
    EXPECT_TRUE (log.lines[0].contains ("AMP1GAIN3_5_wav_nam")) << log.lines[0];
    EXPECT_TRUE (log.lines[0].contains ("LSTM")) << log.lines[0];
}

class AmpModelSelection : public testing::Test
{
protected:
    // One processor serves the whole suite: it is created once and deleted after the last test.
    static void SetUpTestSuite() { processor = tavrel::test::makeProcessor().release(); }
    static void TearDownTestSuite() { delete processor; }

    // Sets the parameter through the tree's Value, as the message thread would.
    static void setAmpGain (float gain) { processor->apvts.getParameterAsValue ("amp gain") = gain; }
    static void setAmpSmooth (bool on) { processor->apvts.getParameterAsValue ("amp smooth") = on; }
    // Reads the raw atomic value that the audio thread sees, treating anything above 0.5 as on.
    static bool ampSmooth() { return processor->apvts.getRawParameterValue ("amp smooth")->load() > 0.5f; }

    static EqAudioProcessor* processor;
};

EqAudioProcessor* AmpModelSelection::processor = nullptr;

TEST_F (AmpModelSelection, picksTheHalfStepAtOrBelowTheGainAndSmoothsOnlyOnExactSteps)
{
    struct Case
    {
        float gain;
        int slot;
        bool smooths;
    };
    // The slot is the half step at or below the gain, (gain − 1) / 0.5 rounded down: 8.3 → 14.6 →
    // 14, 9.9 → 17.8 → 17 and 10.0 → 18. Smoothing is switched on only when the gain lands exactly
    // on a step.
    const Case cases[] = {
        { 1.0f, 0, true }, { 8.0f, 14, true }, { 8.3f, 14, false }, { 8.5f, 15, true }, { 9.9f, 17, false }, { 10.0f, 18, true },
    };
    for (const auto& c : cases)
    {
        for (const bool smoothBefore : { false, true })
        {
            SCOPED_TRACE (juce::String (c.gain) + (smoothBefore ? " smooth on" : " smooth off"));
            setAmpGain (c.gain);
            setAmpSmooth (smoothBefore);
            processor->selectAmpModel();

            EXPECT_EQ (processor->ampModelIndex.load(), c.slot);
            // Selection never switches smoothing off: if it was on before, it stays on.
            EXPECT_EQ (ampSmooth(), c.smooths || smoothBefore);
            EXPECT_EQ (processor->pendingAmpModel.peekPending(), processor->ampModels[(size_t) c.slot]);
        }
    }
}

TEST_F (AmpModelSelection, postsTheRunningStepAgainAndStillStartsACrossfade)
{
    setAmpGain (6.0f);
    processor->selectAmpModel();
    std::shared_ptr<nam::DSP> running;
    // Takes the pending model as the audio thread would, so the next selection posts the model
    // that is already running.
    processor->pendingAmpModel.takeInto (running);

    setAmpSmooth (false);
    processor->selectAmpModel();
    EXPECT_EQ (processor->pendingAmpModel.peekPending(), running);
    EXPECT_TRUE (ampSmooth());
}

TEST_F (AmpModelSelection, startsACrossfadeAlsoWhenTheTreeHasNotYetHeardThatTheLastOneEnded)
{
    setAmpGain (7.0f);
    setAmpSmooth (true);
    // The audio thread ends a crossfade through the parameter alone; the tree
    // still reads "on" until the message thread catches up.
    processor->apvts.getParameter ("amp smooth")->setValue (0.0f);
    processor->apvts.getRawParameterValue ("amp smooth")->store (0.0f);
    // Confirms the tree still reads on, which is the case under test.
    ASSERT_TRUE ((bool) processor->apvts.getParameterAsValue ("amp smooth").getValue());

    processor->selectAmpModel();
    EXPECT_TRUE (ampSmooth());
}

TEST_F (AmpModelSelection, keepsTheIndexInsideTheBankForGainsOutsideTheRange)
{
    // Negative, zero, above-range and huge gains must all clamp to a valid slot.
    for (const float gain : { -3.0f, 0.0f, 12.0f, 1.0e9f })
    {
        setAmpGain (gain);
        processor->selectAmpModel();
        EXPECT_GE (processor->ampModelIndex.load(), 0) << gain;
        EXPECT_LT (processor->ampModelIndex.load(), EqAudioProcessor::numAmpModels) << gain;
    }
}

TEST_F (AmpModelSelection, holdsAStandardModelInEverySlotAndTheBoost)
{
    // Every build embeds the models: a missing one is a fault of the build, not a reason to skip.
    for (int slot = 0; slot < EqAudioProcessor::numAmpModels; ++slot)
    {
        // Slot s holds gain 1 + 0.5 s: slot 0 is 1.0 and slot 18 is 10.0.
        const auto name = EqAudioProcessor::ampModelResourceName (1.0 + 0.5 * slot);
        int size = 0;
        EXPECT_NE (BinaryData::getNamedResource (name.toRawUTF8(), size), nullptr) << name;
    }

    ASSERT_EQ (processor->ampModels.size(), (size_t) EqAudioProcessor::numAmpModels);
    std::vector<std::shared_ptr<nam::DSP>> models (processor->ampModels);
    // The boost model must meet the same expectations as the bank.
    models.push_back (processor->boostModel);
    for (size_t i = 0; i < models.size(); ++i)
    {
        SCOPED_TRACE (i);
        ASSERT_NE (models[i], nullptr);
        // Two arrays of ten layers with kernel 3 and dilations 1..512 reach 4093 samples back.
        EXPECT_EQ (models[i]->GetPrewarmSamples(), 4093);
        EXPECT_EQ (models[i]->GetExpectedSampleRate(), 48000.0);
    }
}

//==============================================================================
TEST (AmpModelHandOver, constructionPostsTheGainOneModelAsPendingAndPrevious)
{
    auto processor = tavrel::test::makeProcessor();
    ASSERT_NE (processor->ampModels[0], nullptr);
    // At construction, slot 0 is both pending and previous, and nothing is current until the audio
    // thread takes the pending model.
    EXPECT_EQ (processor->pendingAmpModel.peekPending(), processor->ampModels[0]);
    EXPECT_EQ (processor->previousAmpModel, processor->ampModels[0]);
    EXPECT_EQ (processor->currentAmpModel, nullptr);
}

TEST (AmpModelHandOver, preparationPlaysTheModelOfTheCurrentGainAndCrossfadesFromGainOne)
{
    // Gain 8.0 is the default; 5.3 is set before a second preparation.
    auto processor = tavrel::test::makePreparedProcessor (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    buffer.clear();

    // The first block takes the pending model posted for the current gain.
    processor->processBlock (buffer, midi);
    EXPECT_EQ (processor->currentAmpModel, processor->ampModels[14]);
    EXPECT_EQ (processor->previousAmpModel, processor->ampModels[0]);
    EXPECT_GT (processor->apvts.getRawParameterValue ("amp smooth")->load(), 0.5f);
    // After one 256-sample block the crossfade position equals the block size.
    EXPECT_EQ (processor->crossfadePosition, 256) << "the crossfade runs";

    processor->apvts.getParameterAsValue ("amp gain") = 5.3f;
    // 5.3 is (5.3 − 1) / 0.5 = 8.6 steps up, so slot 8 must play after the second preparation.
    processor->prepareToPlay (48000.0, 256);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (processor->currentAmpModel, processor->ampModels[8]);
}
} // namespace
