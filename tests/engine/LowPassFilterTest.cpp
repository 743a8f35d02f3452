/*
 * Drives LowPassFilter with an impulse through its per-channel process and reads the magnitude of
 * the resulting response at chosen frequencies. The tests check unity gain at DC and gain q at the
 * cut-off for several q, that a new sample rate keeps the cut-off in hertz, that setQ changes the
 * very next output, and that channel 0 and channel 1 keep separate histories.
 */
#include "LowPassFilter.h"
#include "FrequencyResponse.h"

#include <gtest/gtest.h>

#include <cmath>

using tavrel::chaintest::impulseResponse;
using tavrel::chaintest::magnitudeDb;

namespace
{
std::vector<float> responseOf (LowPassFilter& filter, int channel = 0)
{
    // The lambda captures the filter by reference, so its state carries across all 16384 (1 << 14)
    // impulse-response samples.
    return impulseResponse ([&] (float x) { return filter.process (x, channel); }, 1 << 14);
}

// Turns a linear gain into decibels, e.g. q 0.707 gives about -3.01 dB and q 2 about 6.02 dB.
double db (double gain) { return 20.0 * std::log10 (gain); }
} // namespace

TEST (LowPassFilter, PassesDcAndHasGainQAtTheCutoff)
{
    // The bilinear low-pass has |H| = q exactly at its cut-off frequency.
    for (float q : { 0.707f, 0.9f, 2.0f })
    {
        LowPassFilter filter (48000.0f, 4330.0f);
        filter.setQ (q);
        const auto response = responseOf (filter);
        EXPECT_NEAR (magnitudeDb (response, 0.0, 48000.0), 0.0, 1e-3) << q;
        EXPECT_NEAR (magnitudeDb (response, 4330.0, 48000.0), db (q), 0.01) << q;
        EXPECT_LT (magnitudeDb (response, 20000.0, 48000.0), -20.0) << q;
    }
}

TEST (LowPassFilter, NewSampleRateKeepsTheCutoffInHertzFromTheNextStep)
{
    LowPassFilter filter (48000.0f, 4330.0f);
    filter.setQ (0.9f);
    // setSampleRate returns the cut-off in hertz it keeps, here still 4330.
    EXPECT_EQ (filter.setSampleRate (96000.0f), 4330.0f);
    EXPECT_NEAR (magnitudeDb (responseOf (filter), 4330.0, 96000.0), db (0.9), 0.01);
}

TEST (LowPassFilter, QTakesEffectAtTheNextStepAndChannelsStayApart)
{
    LowPassFilter filter (48000.0f, 4330.0f), reference (48000.0f, 4330.0f);
    (void) filter.process (1.0f, 0);
    (void) reference.process (1.0f, 0);
    filter.setQ (0.9f);
    // Both filters share the same one-sample history and differ only in q, so any difference here
    // comes from q acting at this step.
    EXPECT_NE (filter.process (0.0f, 0), reference.process (0.0f, 0));

    LowPassFilter shared (48000.0f, 4330.0f), alone (48000.0f, 4330.0f);
    for (int i = 0; i < 256; ++i)
    {
        const float x = std::sin (0.3f * static_cast<float> (i));
        const float left = shared.process (x, 0);
        // Channel 1 of a filter that has already run channel 0 must match a fresh filter's channel
        // 1, so no state crosses channels.
        ASSERT_EQ (left, shared.process (x, 1));
        ASSERT_EQ (left, alone.process (x, 1));
    }
}
