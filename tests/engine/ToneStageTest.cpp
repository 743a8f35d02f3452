// The tone stage measured through the whole chain (everything else neutral)
// against its response worked out from the filter settings with textbook
// transfer functions: a wrong branch, gain law, frequency, Q, blend or
// clipper constant shows as a difference.

#include "ChainFixture.h"
#include "FrequencyResponse.h"
#include "ReferenceFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace tavrel::chaintest;
using tavrel::reference::Biquad;
using tavrel::reference::cookbookHighShelf;
using tavrel::reference::cookbookLowPass;
using tavrel::reference::zoelzerPeak;

namespace
{
/** Small-signal slope of the soft clipper 0.95 tanh (1.05 * 0.65 x). */
constexpr double clipperSlope = 0.95 * 1.05 * 0.65;

/** The tone stage's expected response for settled tone controls e1 and e2. */
std::complex<double> expectedToneResponse (double e1, double e2, double f, double rate)
{
    const double u1 = std::abs (e1) / 6.0;
    const double u2 = std::abs (e2) / 6.0;
    const auto peak = [&] (double centre, double q, double gainDb) { return zoelzerPeak (centre, q, gainDb, rate).at (f, rate); };

    std::complex<double> h = e1 >= 0.0 ? peak (130, 0.62, 5.0 * u1) * peak (500, 0.57, -2.75 * u1)
                                       : peak (130, 1.0, -0.8 * u1) * peak (420, 0.65, 6.0 * u1);

    if (e2 >= 0.0)
        h *= peak (800, 0.6, -2.44 * u2) * peak (2500, 0.6, 2.91 * u2) * cookbookHighShelf (8000, 5.0, 0.81 * u2, rate).at (f, rate);
    else
        h *= peak (400, 0.63, 2.3 * u2) * ((1.0 - u2) + u2 * cookbookLowPass (4330, 0.9, rate).at (f, rate));

    h *= peak (100, 2.13, 1.52) * peak (200, 2.66, -1.77) * peak (2460, 0.82, 1.76) * peak (8000, 0.55, 0.92);
    return h * clipperSlope;
}

/** A neutral chain (no model, so no resampling either) with the tone controls already settled at e1 and e2. */
std::unique_ptr<EqAudioProcessor> makeToneChain (double rate, int channels, float e1, float e2)
{
    auto processor = makeNeutralChain (rate, channels, nullptr);
    setParameter (*processor, "eq1", e1);
    setParameter (*processor, "eq2", e2);
    processor->eq1Smoothed.setCurrentAndTargetValue (e1);
    processor->eq2Smoothed.setCurrentAndTargetValue (e2);
    return processor;
}
} // namespace

TEST (ToneStage, ResponseFollowsTheBranchGainsFrequenciesQsBlendAndVoicingForEachSignOfTheControls)
{
    // At 96 kHz the single-precision coefficients place the poles of the low, narrow
    // peaks less exactly (about 0.005 dB): that rate gets a wider margin.
    struct Case { double rate; int channels; float e1, e2; double tolerance; };
    const Case cases[] = {
        { 48000.0, 1, -6.0f, -3.6f, 2e-4 }, { 48000.0, 1, -6.0f, 0.0f, 2e-4 }, { 48000.0, 1, -6.0f, 6.0f, 2e-4 },
        { 48000.0, 1, 0.0f, -3.6f, 2e-4 },  { 48000.0, 1, 0.0f, 0.0f, 2e-4 },  { 48000.0, 1, 0.0f, 6.0f, 2e-4 },
        { 48000.0, 1, 4.9f, -3.6f, 2e-4 },  { 48000.0, 1, 4.9f, 0.0f, 2e-4 },  { 48000.0, 1, 4.9f, 2.7f, 2e-4 },
        { 44100.0, 2, -2.4f, -6.0f, 2e-4 }, { 96000.0, 2, 6.0f, 4.2f, 2.5e-3 },
    };
    const double frequencies[] = { 60, 100, 130, 200, 300, 420, 500, 800, 1500, 2460, 2500, 4330, 6000, 8000, 10000, 14000 };
    constexpr float height = 1.0e-3f; // keeps the clipper on its linear slope

    for (const auto& c : cases)
    {
        auto processor = makeToneChain (c.rate, c.channels, c.e1, c.e2);
        std::vector<float> input (1 << 15);
        input[0] = height;
        const auto output = render (*processor, onChannels (input, c.channels), 4096);

        for (int ch = 0; ch < c.channels; ++ch)
            for (double f : frequencies)
            {
                const auto measured = responseAt (output[(size_t) ch], f, c.rate) / (double) height;
                const auto expected = expectedToneResponse (c.e1, c.e2, f, c.rate);
                EXPECT_LT (std::abs (measured - expected), c.tolerance * std::abs (expected))
                    << "e1 " << c.e1 << ", e2 " << c.e2 << ", " << c.rate << " Hz, channel " << ch << ", at " << f
                    << " Hz: " << 20.0 * std::log10 (std::abs (measured)) << " dB, expected "
                    << 20.0 * std::log10 (std::abs (expected)) << " dB";
            }
    }
}

TEST (ToneStage, SoftClipperSaturatesAtNinetyFiveHundredthsOfFullScale)
{
    // The tone filters pass a steady level unchanged, so a settled step shows the clipper alone.
    for (float level : { 0.3f, 1.0f, 2.0f, 8.0f, -4.0f })
    {
        auto processor = makeToneChain (48000.0, 1, 3.0f, -2.0f);
        const auto output = render (*processor, { std::vector<float> (24000, level) }, 4096);
        EXPECT_NEAR (output[0].back(), 0.95 * std::tanh (1.05 * 0.65 * level), 2.0e-5) << level;
    }
}
