/*
 * Tests a peaking band built around an all-pass, whose output is x + (A − 1)/2·(x − ap) with A the
 * linear gain, so 0 dB gives the input back exactly. Levels are read from a 65536-sample impulse
 * response. The last test steps the defining equations beside the filter and demands bit-equal
 * output while gain, Q and rate change. Each channel index keeps its own history, setParameter
 * acts only on "g" and "q", and setSampleRate recomputes the band without clearing the history.
 */
#include "PeakFilter.h"
#include "FrequencyResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using tavrel::chaintest::impulseResponse;
using tavrel::chaintest::magnitudeDb;

namespace
{
constexpr float rate = 48000.0f;
constexpr size_t responseLength = 1 << 16;

std::vector<float> responseOf (PeakFilter& filter, int channel = 0)
{
    return impulseResponse ([&] (float x) { return filter.process (x, channel); }, responseLength);
}

std::vector<float> noise (size_t length)
{
    // The fixed seed gives every run the same samples, so a failing index repeats.
    std::mt19937 generator (7);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> out (length);
    for (auto& x : out)
        x = distribution (generator);
    return out;
}
} // namespace

TEST (PeakFilter, WithZeroGainReturnsEveryInputSampleUnchanged)
{
    const auto input = noise (4096);
    for (auto [centre, q] : { std::pair { 100.0f, 2.13f }, { 2500.0f, 0.6f }, { 8000.0f, 0.55f }, { 130.0f, 1.0f } })
    {
        PeakFilter filter (rate, centre);
        filter.setQ (q);
        // The channel alternates 0, 1, 0, 1, so both histories are stepped. With A = 1 the
        // correction term is zero, so the comparison is exact.
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (filter.process (input[i], static_cast<int> (i % 2)), input[i]) << centre << " Hz, sample " << i;
    }
}

TEST (PeakFilter, GainInDecibelsIsReachedAtTheCentreForBoostAndCut)
{
    struct Case { float centre, q, gainDb; };
    for (auto c : { Case { 1000.0f, 1.0f, 6.0f }, Case { 1000.0f, 1.0f, -6.0f }, Case { 130.0f, 0.62f, 5.0f },
                    Case { 420.0f, 0.65f, -6.0f }, Case { 2460.0f, 0.82f, 1.76f }, Case { 200.0f, 2.66f, -1.77f } })
    {
        PeakFilter filter (rate, c.centre);
        filter.setQ (c.q);
        filter.setGain (c.gainDb);
        // The level at the centre frequency must equal the requested gain within 0.02 dB, for
        // boosts and cuts alike.
        EXPECT_NEAR (magnitudeDb (responseOf (filter), c.centre, rate), c.gainDb, 0.02) << c.centre << " Hz " << c.gainDb << " dB";
    }
}

TEST (PeakFilter, BoostAndCutOfTheSameSizeAreMirrorImages)
{
    // The cut form of the all-pass coefficient keeps the dip exactly as wide as the peak.
    PeakFilter boost (rate, 1000.0f), cut (rate, 1000.0f);
    boost.setGain (6.0f);
    cut.setGain (-6.0f);
    const auto boostResponse = responseOf (boost);
    const auto cutResponse = responseOf (cut);
    for (double f : { 300.0, 600.0, 800.0, 1000.0, 1300.0, 2000.0, 5000.0 })
        EXPECT_NEAR (magnitudeDb (boostResponse, f, rate), -magnitudeDb (cutResponse, f, rate), 0.02) << f << " Hz";
}

TEST (PeakFilter, BandwidthIsTheCentreDividedByQ)
{
    // At the band edges the all-pass is 90 degrees off, so |H|^2 is the mean of 1 and A^2.
    // q 2 at 100 Hz: edges 50 Hz apart around the geometric centre (78.1 Hz and 128.1 Hz).
    const double gainDb = 12.0;
    // A = 10^(12/20) ≈ 3.98, so the edge level is 10·log10((1 + 15.85)/2) ≈ 9.25 dB.
    const double A = std::pow (10.0, gainDb / 20.0);
    const double edgeDb = 10.0 * std::log10 ((1.0 + A * A) / 2.0);
    // The two edges f1 and f1 + 50 must multiply to 100². So f1² + 50·f1 − 10000 = 0, which gives
    // f1 = −25 + √10625 ≈ 78.08 Hz.
    const double lower = -25.0 + std::sqrt (25.0 * 25.0 + 100.0 * 100.0);

    PeakFilter narrow (rate, 100.0f);
    narrow.setQ (2.0f);
    narrow.setGain (static_cast<float> (gainDb));
    const auto response = responseOf (narrow);
    EXPECT_NEAR (magnitudeDb (response, lower, rate), edgeDb, 0.05);
    EXPECT_NEAR (magnitudeDb (response, lower + 50.0, rate), edgeDb, 0.05);

    PeakFilter wide (rate, 100.0f);
    wide.setQ (1.0f);
    wide.setGain (static_cast<float> (gainDb));
    // With q 1 the band is 100 Hz wide, so 78.1 Hz lies well inside it and stays more than 1 dB
    // above the edge level.
    EXPECT_GT (magnitudeDb (responseOf (wide), lower, rate), edgeDb + 1.0);
}

TEST (PeakFilter, StepsOnOneChannelNeverDisturbTheOther)
{
    const auto input = noise (2048);
    PeakFilter shared (rate, 500.0f), alone (rate, 500.0f);
    // Both filters get the same settings; only shared also sees channel 0.
    for (auto* f : { &shared, &alone })
    {
        f->setGain (-4.0f);
        f->setQ (0.57f);
    }
    for (size_t i = 0; i < input.size(); ++i)
    {
        const float left = shared.process (input[i], 0);
        const float right = shared.process (input[i], 1);
        const float reference = alone.process (input[i], 1);
        // Equal left and right show that the two channels give the same answer. Equal right and
        // reference show that channel 0's steps never reach channel 1's history.
        ASSERT_EQ (left, right) << i;
        ASSERT_EQ (right, reference) << i;
    }
}

TEST (PeakFilter, SetParameterAcceptsOnlyTheNamesGAndQ)
{
    struct Case { const char* name; float expectedGain, expectedQ; };
    // Only the exact lower-case names act. "gg", the empty name and upper-case letters leave gain
    // 0 and Q 1, the defaults these expectations assume.
    for (auto c : { Case { "g", 3.0f, 1.0f }, Case { "q", 0.0f, 3.0f }, Case { "gg", 0.0f, 1.0f },
                    Case { "", 0.0f, 1.0f }, Case { "G", 0.0f, 1.0f }, Case { "Q", 0.0f, 1.0f } })
    {
        PeakFilter filter (rate, 100.0f);
        filter.setParameter (3.0f, c.name);
        EXPECT_EQ (filter.getGain(), c.expectedGain) << "'" << c.name << "'";
        EXPECT_EQ (filter.getQ(), c.expectedQ) << "'" << c.name << "'";
    }
}

TEST (PeakFilter, NewSampleRateMovesTheCentreAndKeepsTheMemories)
{
    PeakFilter filter (rate, 1000.0f);
    filter.setGain (6.0f);
    // At 96 kHz the band must still sit at 1000 Hz with 6 dB.
    filter.setSampleRate (96000.0f);
    EXPECT_NEAR (magnitudeDb (responseOf (filter), 1000.0, 96000.0), 6.0, 0.02);

    // A rate change in the middle of a signal must not restart it from silence.
    PeakFilter a (rate, 1000.0f), b (rate, 1000.0f);
    a.setGain (6.0f);
    b.setGain (6.0f);
    (void) a.process (1.0f, 0);
    (void) b.process (1.0f, 0);
    // b switches to the same rate after one sample. If that cleared its history, its next output
    // would differ from a's.
    b.setSampleRate (rate);
    EXPECT_EQ (a.process (0.0f, 0), b.process (0.0f, 0));
    // The ring of the first impulse must still be sounding.
    EXPECT_NE (b.process (0.0f, 0), 0.0f);
}

TEST (PeakFilter, ChangesOfGainQAndRateTakeEffectAtTheVeryNextSample)
{
    // The defining equations, stepped directly, as the reference.
    struct Reference
    {
        float z1 = 0.0f, z2 = 0.0f;
        float step (float x, float gainDb, float centre, float q, float rate)
        {
            const auto A = (float) std::pow (10.0, (double) gainDb / 20.0);
            const float d = -std::cos (2.0f * 3.14159265358979323846f * centre / rate);
            const double t = std::tan (3.14159265358979323846 * (double) (centre / q) / (double) rate);
            // For example, at 420 Hz, q 1 and 48 kHz, t = tan(π·420/48000) ≈ 0.0275, so a boost
            // gets k ≈ (0.0275 − 1)/1.0275 ≈ −0.946.
            const auto k = (float) (gainDb >= 0.0f ? (t - 1.0) / (t + 1.0) : (t - (double) A) / (t + (double) A));
            const float v = x - (1.0f - k) * d * z1 + k * z2;
            const float ap = (1.0f - k) * d * z1 - k * v + z2;
            z2 = z1;
            z1 = v;
            // At 0 dB this returns x. Where ap = −x it returns A·x.
            return (float) ((double) x + ((double) A - 1.0) / 2.0 * ((double) x - (double) ap));
        }
    };

    std::mt19937 generator (3);
    std::uniform_real_distribution<float> signal (-1.0f, 1.0f), gains (-6.0f, 6.0f), qs (0.5f, 3.0f);
    PeakFilter filter (rate, 420.0f);
    Reference reference;
    float gainDb = 0.0f, q = 1.0f, currentRate = rate;
    for (int i = 0; i < 20000; ++i)
    {
        // Gain changes every 7 samples, Q every 113 and the rate once at sample 15000, so changes
        // land while the filter is still ringing.
        if (i % 7 == 0)
            filter.setGain (gainDb = gains (generator));
        if (i % 113 == 0)
            filter.setQ (q = qs (generator));
        if (i == 15000)
            filter.setSampleRate (currentRate = 44100.0f);
        const float x = signal (generator);
        ASSERT_EQ (filter.process (x, 0), reference.step (x, gainDb, 420.0f, q, currentRate)) << "sample " << i;
    }
}
