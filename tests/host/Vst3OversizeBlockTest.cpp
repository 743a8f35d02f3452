#include "DirectVst3.h"
#include "HostedTavrel.h"

#include <gtest/gtest.h>

#include <cmath>

/*  Blocks longer than the prepared maximum, sent straight to the built plug-in's
    IAudioProcessor::process as a host that breaks VST3's rule does. The plug-in
    must play them as if the host had cut them into blocks of the prepared size
    itself: the same samples, with each automation point in the slice it falls in. */

using tavrel::host::audioProcessorOf;
using tavrel::host::HostedTavrel;
using tavrel::host::ParameterPoint;
using tavrel::host::processInBlocks;
using tavrel::host::vst3IdOf;

namespace
{
constexpr int preparedBlock = 512;

/** The host's blocks cut as a host that keeps the rule would send them. */
std::vector<int> cutToPreparedSize (const std::vector<int>& blocks)
{
    std::vector<int> slices;
    for (int size : blocks)
        for (; size > 0; size -= preparedBlock)
            slices.push_back (std::min (size, preparedBlock));
    return slices;
}

struct Rendered
{
    std::vector<std::vector<float>> channels;
    bool ok = false;
};

Rendered renderWith (const juce::AudioChannelSet& layout, const std::vector<int>& blocks,
                     const std::vector<ParameterPoint>& (*pointsFor) (juce::AudioPluginInstance&),
                     int prepareFor = preparedBlock)
{
    juce::String error;
    auto instance = HostedTavrel::createInstance (48000.0, prepareFor, layout, error);
    EXPECT_NE (instance, nullptr) << error;
    if (instance == nullptr)
        return {};
    auto* processor = audioProcessorOf (*instance);
    EXPECT_NE (processor, nullptr);
    if (processor == nullptr)
        return {};

    const auto& signal = HostedTavrel::testSignal();
    const std::vector<float> input (signal.getReadPointer (0), signal.getReadPointer (0) + signal.getNumSamples());
    Rendered rendered { processInBlocks (*processor, layout.size(), input, blocks, pointsFor (*instance)), true };
    processor->release();
    instance->releaseResources();
    return rendered;
}

/** Automation that lands in several slices of each long block, twice in one
    slice, on a slice's first sample and on a block's first sample. */
const std::vector<ParameterPoint>& automation (juce::AudioPluginInstance& instance)
{
    static std::vector<ParameterPoint> points;
    const auto outputGain = vst3IdOf (instance, "output gain");
    const auto eq1 = vst3IdOf (instance, "eq1");
    const auto reverb = vst3IdOf (instance, "reverb");
    points = {
        { outputGain, 300, 0.30 },  { eq1, 400, 0.10 },          // first block (513): its first slice
        { outputGain, 512, 0.80 },                               // its last sample, a slice of its own
        { outputGain, 513, 0.40 },  { reverb, 700, 0.50 },       // second block (1024): both slices
        { eq1, 1100, 0.90 },        { eq1, 1300, 0.20 },         // two in one slice: the last counts
        { outputGain, 1537, 0.70 }, { reverb, 2049, 0.00 },      // third block (8192) from its first sample
        { eq1, 5000, 0.60 },        { outputGain, 9000, 0.25 },
        { reverb, 9728, 0.30 },     { outputGain, 9729, 0.55 },  // the fourth block (100)
    };
    return points;
}

const std::vector<ParameterPoint>& noAutomation (juce::AudioPluginInstance&)
{
    static const std::vector<ParameterPoint> none;
    return none;
}

double peakOf (const std::vector<float>& samples)
{
    double peak = 0.0;
    for (const float x : samples)
        peak = std::max (peak, (double) std::abs (x));
    return peak;
}

void expectSameSamples (const Rendered& actual, const Rendered& expected)
{
    ASSERT_TRUE (actual.ok && expected.ok);
    for (size_t c = 0; c < expected.channels.size(); ++c)
    {
        ASSERT_GT (peakOf (expected.channels[c]), 0.01) << "channel " << c << " is silent";
        int firstDifference = -1;
        for (size_t i = 0; i < expected.channels[c].size() && firstDifference < 0; ++i)
            if (actual.channels[c][i] != expected.channels[c][i])
                firstDifference = (int) i;
        EXPECT_EQ (firstDifference, -1) << "channel " << c << " differs from sample " << firstDifference
                                        << " on (" << actual.channels[c][(size_t) std::max (0, firstDifference)]
                                        << " against " << expected.channels[c][(size_t) std::max (0, firstDifference)] << ")";
    }
}
} // namespace

TEST (Vst3OversizeBlocks, playExactlyAsTheSameBlocksCutToThePreparedSizeWithTheirAutomation)
{
    // Prepared for 512: blocks of 513, 1024 and 8192, then a short one.
    const std::vector<int> blocks { 513, 1024, 8192, 100 };
    const auto slices = cutToPreparedSize (blocks);

    for (const auto& layout : { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() })
    {
        SCOPED_TRACE (layout.getDescription());
        expectSameSamples (renderWith (layout, blocks, automation), renderWith (layout, slices, automation));
    }
}

TEST (Vst3OversizeBlocks, aPreparedBlockLongerThanTheEnginesWorkMemoryPlaysAsTheSameCutInto8192Samples)
{
    // Within what the host announced, so the wrapper passes it whole; the engine's work memory
    // holds 8192 samples, and it processes the rest in a slice of its own.
    expectSameSamples (renderWith (juce::AudioChannelSet::stereo(), { 10000, 10000 }, noAutomation, 10000),
                       renderWith (juce::AudioChannelSet::stereo(), { 8192, 1808, 8192, 1808 }, noAutomation, 10000));
}
