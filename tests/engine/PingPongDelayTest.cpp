/*
 * Tests a stereo ping-pong delay whose process() takes both buffers, a length in samples, a wet
 * mix and a feedback. The traces show a left or right impulse entering the left line at half
 * value. Each echo passes a 150 Hz high-pass and then a 5 kHz low-pass, and is added at half value
 * times mix while the dry signal is scaled by 1 − mix. Feedback carries the left echo into the
 * right line one length later. The lines hold three seconds at the prepared rate, prepare()
 * empties them, and they fill even at mix 0.
 */
#include "PingPongDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr float pi = 3.14159265358979f;

/** The first output of an echo path for a line value v: one high-pass step, then one low-pass step. */
float firstEchoOf (float v)
{
    const float c = std::exp (-2.0f * pi * 150.0f / static_cast<float> (rate));
    const float d = std::exp (-2.0f * pi * 5000.0f / static_cast<float> (rate));
    return (1.0f - d) * (c * v);
}

struct Stereo
{
    explicit Stereo (int n) : left (static_cast<size_t> (n)), right (static_cast<size_t> (n)) {}
    std::vector<float> left, right;
    int size() const { return static_cast<int> (left.size()); }
};

// Returns −1 when every sample is zero, which the tests read as "no echo at all".
int firstNonZero (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return static_cast<int> (i);
    return -1;
}
} // namespace

TEST (PingPongDelay, DelayBelowOneSampleLeavesSignalAndStateUntouched)
{
    // Zero and negative lengths alike count as below one sample.
    for (int delaySamples : { 0, -1, -48000 })
    {
        PingPongDelay delay (rate), fresh (rate);
        Stereo block (256);
        for (int i = 0; i < block.size(); ++i)
            block.left[static_cast<size_t> (i)] = block.right[static_cast<size_t> (i)] = std::sin (0.1f * static_cast<float> (i));
        const auto before = block;
        delay.process (block.left.data(), block.right.data(), block.size(), delaySamples, 0.5f, 0.5f);
        EXPECT_EQ (block.left, before.left);
        EXPECT_EQ (block.right, before.right);

        // Nothing went into the lines: an impulse now behaves as in a fresh delay.
        Stereo a (300), b (300);
        a.left[0] = b.left[0] = 1.0f;
        delay.process (a.left.data(), a.right.data(), a.size(), 100, 0.5f, 0.5f);
        fresh.process (b.left.data(), b.right.data(), b.size(), 100, 0.5f, 0.5f);
        EXPECT_EQ (a.left, b.left);
        EXPECT_EQ (a.right, b.right);
    }
}

TEST (PingPongDelay, EchoesAlternateFromLeftToRightScaledByFeedback)
{
    constexpr int L = 1000;
    constexpr float mix = 0.6f;
    for (float feedback : { 0.0f, 0.5f, -0.4f })
    {
        PingPongDelay delay (rate);
        Stereo block (3 * L);
        block.left[0] = 1.0f;
        delay.process (block.left.data(), block.right.data(), block.size(), L, mix, feedback);

        // The impulse enters the line at 0.5. After L samples its filtered echo is scaled by mix
        // and a further 0.5: about 0.236·0.6·0.5 ≈ 0.071.
        const float leftEcho = firstEchoOf (0.5f);
        EXPECT_FLOAT_EQ (block.left[0], 1.0f - mix);
        // The search starts at index 1 to skip the dry sample, so nothing may appear before L.
        EXPECT_EQ (firstNonZero ({ block.left.begin() + 1, block.left.end() }) + 1, L);
        EXPECT_FLOAT_EQ (block.left[L], leftEcho * mix * 0.5f);

        if (feedback == 0.0f)
        {
            EXPECT_EQ (firstNonZero (block.right), -1) << "no echo may reach the right without feedback";
        }
        else
        {
            // The left echo times feedback enters the right line and comes out one length later,
            // at 2L, after the right path's own first filter steps. A negative feedback flips its
            // sign.
            EXPECT_EQ (firstNonZero (block.right), 2 * L);
            EXPECT_FLOAT_EQ (block.right[2 * L], firstEchoOf (leftEcho * feedback) * mix * 0.5f);
        }
    }
}

TEST (PingPongDelay, RightInputEntersTheLeftLineAtHalfItsValue)
{
    constexpr int L = 500;
    PingPongDelay fromLeft (rate), fromRight (rate);
    Stereo a (2 * L), b (2 * L);
    a.left[0] = 1.0f;
    b.right[0] = 1.0f;
    // Mix 1 removes the dry signal and feedback 0 leaves a single echo, so the whole left outputs
    // can be compared.
    fromLeft.process (a.left.data(), a.right.data(), a.size(), L, 1.0f, 0.0f);
    fromRight.process (b.left.data(), b.right.data(), b.size(), L, 1.0f, 0.0f);
    EXPECT_EQ (a.left, b.left);
    EXPECT_FLOAT_EQ (b.left[L], firstEchoOf (0.5f) * 0.5f);
}

TEST (PingPongDelay, MixZeroPassesTheInputWhileTheLinesKeepFilling)
{
    constexpr int L = 400;
    PingPongDelay delay (rate);
    Stereo first (L);
    first.left[10] = 1.0f;
    const auto before = first;
    // At mix 0 the output equals the input, yet the impulse at 10 is still written into the line.
    delay.process (first.left.data(), first.right.data(), first.size(), L, 0.0f, 0.0f);
    EXPECT_EQ (first.left, before.left);
    EXPECT_EQ (first.right, before.right);

    Stereo second (L);
    delay.process (second.left.data(), second.right.data(), second.size(), L, 1.0f, 0.0f);
    // It comes out 400 samples later, at index 10 of the next block.
    EXPECT_EQ (firstNonZero (second.left), 10);
    EXPECT_FLOAT_EQ (second.left[10], firstEchoOf (0.5f) * 0.5f);
}

TEST (PingPongDelay, DelaysLongerThanThreeSecondsAreLimitedToTheLine)
{
    PingPongDelay limited (rate), exact (rate);
    // Three seconds at 48 kHz: 3·48000 = 144000.
    EXPECT_EQ (limited.getSize(), 144000);
    Stereo a (150000), b (150000);
    a.left[0] = b.left[0] = 1.0f;
    // A length of 240000 is clamped to 144000, so both delays produce identical output, with the
    // first echo at 144000.
    limited.process (a.left.data(), a.right.data(), a.size(), 240000, 1.0f, 0.3f);
    exact.process (b.left.data(), b.right.data(), b.size(), 144000, 1.0f, 0.3f);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
    EXPECT_NE (a.left[144000], 0.0f);
}

TEST (PingPongDelay, DcInputLeavesNoLastingEcho)
{
    PingPongDelay delay (rate);
    Stereo block (5 * 48000);
    std::fill (block.left.begin(), block.left.end(), 1.0f);
    std::fill (block.right.begin(), block.right.end(), 1.0f);
    // Mix 1 leaves only the echoes. The high-pass in each echo path takes out the constant, so
    // after five seconds at feedback 0.75 the output is within 1e-4 of zero.
    delay.process (block.left.data(), block.right.data(), block.size(), 6000, 1.0f, 0.75f);
    EXPECT_NEAR (block.left.back(), 0.0f, 1e-4f);
    EXPECT_NEAR (block.right.back(), 0.0f, 1e-4f);
}

TEST (PingPongDelay, PreparationSilencesEarlierInput)
{
    PingPongDelay delay (rate);
    Stereo first (100);
    first.left[0] = 1.0f;
    delay.process (first.left.data(), first.right.data(), first.size(), 200, 1.0f, 0.5f);
    // Without this emptying, the impulse would echo 200 samples later, at index 100 of the second
    // block.
    delay.prepare (rate);

    Stereo second (1000);
    delay.process (second.left.data(), second.right.data(), second.size(), 200, 1.0f, 0.5f);
    EXPECT_EQ (firstNonZero (second.left), -1);
    EXPECT_EQ (firstNonZero (second.right), -1);

    delay.prepare (44100.0);
    // The size follows the new rate: 3·44100 = 132300.
    EXPECT_EQ (delay.getSize(), 132300);
}

TEST (PingPongDelay, PositionBeyondAShorterLengthIsUsedOnceThenWraps)
{
    PingPongDelay delay (rate);
    Stereo first (100);
    first.left[0] = 1.0f;
    delay.process (first.left.data(), first.right.data(), first.size(), 1000, 1.0f, 0.0f);

    // Positions stand at 100; with length 50 the next sample uses 100, then 1, 2, ..., 49, 0.
    Stereo second (60);
    delay.process (second.left.data(), second.right.data(), second.size(), 50, 1.0f, 0.0f);
    // The impulse stored at position 0 is read again at the second block's index 50.
    EXPECT_EQ (firstNonZero (second.left), 50);
}
