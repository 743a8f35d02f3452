/*
 * Tests MonoDelay at 48 kHz, which processes a block in place given a delay in samples and a wet
 * mix. firstEchoOf gives the expected first sample of the echo of an impulse, built from
 * exponential coefficients for 150 Hz and 5000 Hz, and firstNonZero finds where sound first
 * appears. The cases cover the default feedback and three-second line, echo timing and level for
 * several mix and feedback pairs, a zero delay leaving both block and line untouched, mix 0 still
 * filling the line, preparation at the same rate keeping the line, and delays clamped to the line
 * length.
 */
#include "MonoDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr float pi = 3.14159265358979f;

float firstEchoOf (float v)
{
    // At 48 kHz c is about 0.9806 and d about 0.5197, so firstEchoOf (1) is about 0.9806 × 0.4803
    // ≈ 0.471.
    const float c = std::exp (-2.0f * pi * 150.0f / static_cast<float> (rate));
    const float d = std::exp (-2.0f * pi * 5000.0f / static_cast<float> (rate));
    return (1.0f - d) * (c * v);
}

// Returns the index of the first non-zero sample at or after from, or -1 if all are zero.
int firstNonZero (const std::vector<float>& x, size_t from = 0)
{
    for (size_t i = from; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return static_cast<int> (i);
    return -1;
}
} // namespace

TEST (MonoDelay, StartsWithFeedbackMinusZeroPointFour)
{
    MonoDelay delay (rate);
    EXPECT_FLOAT_EQ (delay.getFeedback(), -0.4f);
    // 144000 samples is three seconds at 48 kHz.
    EXPECT_EQ (delay.getSize(), 144000);
}

TEST (MonoDelay, EchoComesAfterTheDelayAtTheFullMixAndRepeatsWithFeedback)
{
    constexpr int L = 300;
    struct Case { float mix, feedback; };
    for (auto c : { Case { 1.0f, 0.0f }, Case { 0.4f, 0.5f }, Case { 0.75f, -0.4f } })
    {
        MonoDelay delay (rate);
        delay.setFeedback (c.feedback);
        std::vector<float> block (3 * L);
        block[0] = 1.0f;
        delay.process (block.data(), static_cast<int> (block.size()), L, c.mix);

        // The echo has not arrived at sample 0, so only the dry part, 1 - mix, remains there.
        EXPECT_FLOAT_EQ (block[0], 1.0f - c.mix);
        // Nothing is heard between the impulse and sample L = 300.
        EXPECT_EQ (firstNonZero (block, 1), L);
        // The mono delay mixes its echo at mix, not at mix / 2, and its line holds the dry input.
        const float echo = firstEchoOf (1.0f);
        EXPECT_FLOAT_EQ (block[L], echo * c.mix);
        if (c.feedback == 0.0f)
            EXPECT_NEAR (block[2 * L], 0.0f, 1e-3f);
        else
            EXPECT_NEAR (block[2 * L], firstEchoOf (echo * c.feedback) * c.mix, 1e-3f);
    }
}

TEST (MonoDelay, DelayBelowOneSampleIsANoOp)
{
    MonoDelay delay (rate);
    std::vector<float> block (100, 0.5f);
    delay.process (block.data(), 100, 0, 1.0f);
    EXPECT_EQ (block, std::vector<float> (100, 0.5f));

    std::vector<float> later (200);
    delay.process (later.data(), 200, 50, 1.0f);
    // The new block is silent, so any sound after 50 samples could only come from the 0.5 samples
    // of the zero-delay call.
    EXPECT_EQ (firstNonZero (later), -1) << "the no-op block must not have filled the line";
}

TEST (MonoDelay, MixZeroPassesInputAndALaterBlockPlaysItsEcho)
{
    MonoDelay delay (rate);
    delay.setFeedback (0.0f);
    std::vector<float> first (200);
    first[5] = 1.0f;
    const auto before = first;
    // With mix 0 the block comes back unchanged, yet its input still enters the line.
    delay.process (first.data(), 200, 200, 0.0f);
    EXPECT_EQ (first, before);

    std::vector<float> second (200);
    delay.process (second.data(), 200, 200, 1.0f);
    // The delay equals the 200-sample block, so the impulse at index 5 reappears at index 5 of the
    // next block.
    EXPECT_EQ (firstNonZero (second), 5);
}

TEST (MonoDelay, PreparationAtTheSameRateKeepsTheLine)
{
    MonoDelay delay (rate);
    delay.setFeedback (0.0f);
    std::vector<float> first (100);
    first[0] = 1.0f;
    delay.process (first.data(), 100, 1000, 0.0f);
    delay.prepare (rate);

    // Positions are back at 0, where the impulse still waits.
    std::vector<float> second (10);
    delay.process (second.data(), 10, 1000, 1.0f);
    // The echo arrives at once instead of 900 samples into this block, which shows prepare reset
    // the positions but not the line's contents.
    EXPECT_FLOAT_EQ (second[0], firstEchoOf (1.0f));
}

TEST (MonoDelay, DelaysLongerThanThreeSecondsAreLimitedToTheLine)
{
    MonoDelay delay (rate);
    std::vector<float> block (144001);
    block[0] = 1.0f;
    // Asks for five seconds, 240000 samples, more than the line holds.
    delay.process (block.data(), static_cast<int> (block.size()), 5 * 48000, 1.0f);
    // The echo lands at 144000, the last sample of the block, so the delay was limited to the
    // three-second line.
    EXPECT_EQ (firstNonZero (block, 1), 144000);
}
