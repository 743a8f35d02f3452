/*
 * Checks the shelf filter by sending a unit impulse through process and taking a single-bin DFT of
 * the recorded impulse response at chosen frequencies. Each case builds a new filter, so no state
 * carries over between cases. Gain and sample rate are set before the impulse runs. The result is
 * compared as a level in dB, or as a complex value against the cookbook reference shelf.
 */
#include "HighShelfFilter.h"
#include "FrequencyResponse.h"
#include "ReferenceFilters.h"

#include <gtest/gtest.h>

using tavrel::chaintest::impulseResponse;
using tavrel::chaintest::magnitudeDb;
using tavrel::chaintest::responseAt;

namespace
{
std::vector<float> responseOf (HighShelfFilter& filter, int channel = 0)
{
    // The 32768 samples (1 << 15) let the response decay far enough that cutting it off barely
    // moves the DFT. Every sample goes to the same channel.
    return impulseResponse ([&] (float x) { return filter.process (x, channel); }, 1 << 15);
}
} // namespace

TEST (HighShelfFilter, RaisesHighFrequenciesByItsGainAndLeavesLowOnesAlone)
{
    struct Case { float rate, gainDb; };
    // Each filter is built at 48 kHz and then moved to c.rate, so these cases also check that
    // setSampleRate recomputes the coefficients.
    for (auto c : { Case { 48000.0f, 0.81f }, Case { 48000.0f, 0.4f }, Case { 96000.0f, 0.81f }, Case { 44100.0f, -3.0f } })
    {
        HighShelfFilter shelf (48000.0f, 8000.0f);
        shelf.setSampleRate (c.rate);
        shelf.setGain (c.gainDb);
        const auto response = responseOf (shelf);
        EXPECT_NEAR (magnitudeDb (response, 100.0, c.rate), 0.0, 0.01) << c.rate;
        // One hertz below Nyquist stands for the top of the band, where the shelf's full gain must
        // have been reached. At 48 kHz that is 23999 Hz.
        EXPECT_NEAR (magnitudeDb (response, c.rate * 0.5 - 1.0, c.rate), c.gainDb, 0.01) << c.rate;
    }
}

TEST (HighShelfFilter, FollowsTheCookbookShelfWithItsCornerAndQAroundTheCorner)
{
    // With Q 5 the shelf rings near its 8 kHz corner: the region where a wrong corner or Q shows.
    struct Case { float rate, gainDb; };
    for (auto c : { Case { 48000.0f, 0.81f }, Case { 44100.0f, 6.0f }, Case { 96000.0f, -3.0f } })
    {
        HighShelfFilter shelf (48000.0f, 8000.0f);
        shelf.setSampleRate (c.rate);
        shelf.setGain (c.gainDb);
        const auto response = responseOf (shelf);
        const auto reference = tavrel::reference::cookbookHighShelf (8000.0, 5.0, c.gainDb, c.rate);
        for (double f : { 1000.0, 4000.0, 6000.0, 7000.0, 7600.0, 8000.0, 8400.0, 9000.0, 11000.0, 16000.0 })
        {
            const auto expected = reference.at (f, c.rate);
            // The bound is on the complex difference, so phase is checked as well as level. Its
            // size is 2e-4 times the reference's magnitude.
            EXPECT_LT (std::abs (responseAt (response, f, c.rate) - expected), 2.0e-4 * std::abs (expected))
                << c.rate << " Hz, " << c.gainDb << " dB, at " << f << " Hz";
        }
    }
}

TEST (HighShelfFilter, WithZeroGainPassesEveryFrequency)
{
    HighShelfFilter shelf (48000.0f, 8000.0f);
    const auto response = responseOf (shelf);
    for (double f : { 50.0, 1000.0, 7000.0, 8000.0, 12000.0, 20000.0 })
        EXPECT_NEAR (magnitudeDb (response, f, 48000.0), 0.0, 1e-3) << f;
}

TEST (HighShelfFilter, ChannelsKeepSeparateMemories)
{
    HighShelfFilter shared (48000.0f, 8000.0f), alone (48000.0f, 8000.0f);
    shared.setGain (0.81f);
    alone.setGain (0.81f);
    for (int i = 0; i < 512; ++i)
    {
        // Impulses every seventh sample over a steady -0.25 keep the filter's state changing
        // throughout.
        const float x = (i % 7 == 0) ? 1.0f : -0.25f;
        const float left = shared.process (x, 0);
        // Channel 1 of the shared filter must match a filter that only ever saw channel 1, which
        // shows that channel 0's calls never touched channel 1's memory.
        ASSERT_EQ (left, shared.process (x, 1));
        ASSERT_EQ (left, alone.process (x, 1));
    }
}
