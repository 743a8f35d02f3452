// A channel run must give the very numbers of sample-by-sample processing,
// leave the other channel alone and hand its memories back for the next run.

#include "HighShelfFilter.h"
#include "LowPassFilter.h"
#include "PeakFilter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
std::vector<float> noiseLikeInput (size_t length)
{
    std::vector<float> input (length);
    unsigned state = 12345u;
    for (auto& x : input)
    {
        state = state * 1664525u + 1013904223u;
        x = static_cast<float> (state >> 8) / 16777216.0f - 0.5f;
    }
    return input;
}

// The filters hold atomics, so they live on the heap here.
template <typename Filter>
std::unique_ptr<Filter> makeFilter();

template <>
std::unique_ptr<PeakFilter> makeFilter()
{
    auto filter = std::make_unique<PeakFilter> (48000.0f, 2460.0f);
    filter->setGain (-4.5f);
    filter->setQ (0.8f);
    return filter;
}

template <>
std::unique_ptr<HighShelfFilter> makeFilter()
{
    auto filter = std::make_unique<HighShelfFilter> (44100.0f, 8000.0f);
    filter->setGain (0.81f);
    return filter;
}

template <>
std::unique_ptr<LowPassFilter> makeFilter()
{
    return std::make_unique<LowPassFilter> (96000.0f, 4330.0f);
}

template <typename Filter>
class FilterChannelRun : public testing::Test
{
};

using Filters = testing::Types<PeakFilter, HighShelfFilter, LowPassFilter>;
TYPED_TEST_SUITE (FilterChannelRun, Filters);
} // namespace

TYPED_TEST (FilterChannelRun, GivesTheSameSamplesAsProcessAcrossRunsAndKeepsTheOtherChannel)
{
    const auto input = noiseLikeInput (1000);
    auto stepped = makeFilter<TypeParam>();
    auto run = makeFilter<TypeParam>();

    // Channel 1 gets history first, so that a run on channel 0 that touched it would show.
    for (size_t i = 0; i < 50; ++i)
    {
        (void) stepped->process (input[i], 1);
        (void) run->process (input[i], 1);
    }

    // Runs of uneven lengths on channel 0, each ending and the next taking up its memories.
    size_t position = 0;
    for (size_t length : { 1u, 7u, 128u, 300u, 564u })
    {
        auto channelRun = run->beginRun (0);
        for (size_t i = position; i < position + length; ++i)
            ASSERT_EQ (channelRun.step (input[i]), stepped->process (input[i], 0)) << "sample " << i;
        position += length;
    }

    for (size_t i = 0; i < 50; ++i)
        ASSERT_EQ (run->process (input[i], 1), stepped->process (input[i], 1)) << "channel 1, sample " << i;
}

TYPED_TEST (FilterChannelRun, OfBothChannelsGivesEachChannelTheSamplesOfProcess)
{
    const auto input = noiseLikeInput (1000);
    auto stepped = makeFilter<TypeParam>();
    auto paired = makeFilter<TypeParam>();

    // Different histories first, so that lanes swapped or shared would show.
    for (size_t i = 0; i < 30; ++i)
    {
        (void) stepped->process (input[i], 0);
        (void) paired->process (input[i], 0);
    }

    size_t position = 0;
    for (size_t length : { 1u, 128u, 500u })
    {
        auto pairRun = paired->beginPairRun();
        for (size_t i = position; i < position + length; ++i)
        {
            const float right = -0.5f * input[999 - i];
            const auto out = pairRun.step ({ input[i], right });
            ASSERT_EQ (out.left(), stepped->process (input[i], 0)) << "left, sample " << i;
            ASSERT_EQ (out.right(), stepped->process (right, 1)) << "right, sample " << i;
        }
        position += length;
    }

    for (int channel : { 0, 1 })
        ASSERT_EQ (paired->process (0.25f, channel), stepped->process (0.25f, channel)) << "channel " << channel;
}
