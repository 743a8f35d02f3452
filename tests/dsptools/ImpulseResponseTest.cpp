#include <dsptools/ImpulseResponse.h>

#include "AllocationCounter.h"

#include "RandomSignal.h"
#include "../support/NotACabinet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace
{
const double minus18dB = std::pow (10.0, -18.0 / 20.0);

// A short, broadband response: every frequency carries energy, none dominates.
const std::vector<float> shortResponse { 1.0f, 0.5f, -0.25f, 0.125f, -0.0625f, 0.03125f, 0.0f, -0.01f };

using tavrel::test::randomSignal;

std::vector<double> directConvolution (const std::vector<double>& taps, const std::vector<double>& input)
{
    std::vector<double> output (input.size(), 0.0);
    for (size_t t = 0; t < input.size(); ++t)
        for (size_t k = 0; k < taps.size() && k <= t; ++k)
            output[t] += taps[k] * input[t - k];
    return output;
}

/** Runs the whole signal through the response in blocks of the given size. */
std::vector<double> processInBlocks (dsp::ImpulseResponse& response, const std::vector<double>& input, size_t blockSize)
{
    std::vector<double> output;
    std::vector<double> block;
    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        const size_t n = std::min (blockSize, input.size() - start);
        block.assign (input.begin() + (std::ptrdiff_t) start, input.begin() + (std::ptrdiff_t) (start + n));
        double* channels[] = { block.data() };
        double** out = response.Process (channels, 1, n);
        output.insert (output.end(), out[0], out[0] + n);
    }
    return output;
}

double magnitudeAt (const std::vector<double>& taps, double frequency, double sampleRate)
{
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < taps.size(); ++n)
        sum += taps[n] * std::polar (1.0, -2.0 * M_PI * frequency * (double) n / sampleRate);
    return std::abs (sum);
}

/** Noise a tenth of full scale, as loud as a room's response may be. */
std::vector<float> quieter (const std::vector<double>& noise)
{
    std::vector<float> samples;
    for (double s : noise)
        samples.push_back (0.1f * (float) s);
    return samples;
}

double energy (const std::vector<double>& signal)
{
    double sum = 0.0;
    for (double s : signal)
        sum += s * s;
    return sum;
}
} // namespace

TEST (ImpulseResponse, atItsOwnRateIsTheRecordingScaledByMinus18dB)
{
    dsp::ImpulseResponse response ({ shortResponse, 48000.0 }, 48000.0);

    const std::vector<double> expected { 0.125892535, 0.0629462674, -0.0314731337, 0.0157365669,
                                         -0.00786828343, 0.00393414171, 0.0, -0.0012589253 };
    ASSERT_EQ (response.GetTaps().size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR (response.GetTaps()[k], expected[k], 1e-8) << "tap " << k;
    EXPECT_EQ (response.GetSampleRate(), 48000.0);
    EXPECT_EQ (response.GetWavState(), dsp::ImpulseResponse::WavState::success);
}

TEST (ImpulseResponse, keepsTheLowEndLevelAtEveryRate)
{
    // The level law scales by 48000 / rate while resampling scales the tap
    // count by the rate ratio, so the sum of the taps (the gain at DC) holds.
    const std::vector<float> smooth (2000, 0.001f);

    struct Case { double raw, target; };
    for (const Case c : { Case { 48000, 44100 }, Case { 48000, 96000 }, Case { 44100, 48000 }, Case { 96000, 48000 },
                          Case { 48000, 22050 }, Case { 88200, 192000 } })
    {
        dsp::ImpulseResponse response ({ smooth, c.raw }, c.target);
        double sum = 0.0;
        for (double tap : response.GetTaps())
            sum += tap;
        const double atOwnRate = minus18dB * 48000.0 / c.raw * 2000 * 0.001;
        EXPECT_NEAR (sum, atOwnRate, 0.01 * atOwnRate) << c.raw << " -> " << c.target;
    }
}

TEST (ImpulseResponse, resampledMagnitudeStaysWithinHalfADecibelBelowNinetyPercentOfNyquist)
{
    struct Case { double raw, target; };
    for (const Case c : { Case { 44100, 48000 }, Case { 48000, 44100 }, Case { 96000, 48000 }, Case { 48000, 96000 },
                          Case { 48000, 22050 }, Case { 44100, 96000 }, Case { 96000, 44100 }, Case { 192000, 48000 } })
    {
        // A broadband response that starts at once (the hardest case: nothing
        // may ring ahead of it) and one that starts 2 ms in.
        for (const double onsetSeconds : { 0.0, 0.002 })
        {
            std::vector<float> recording ((size_t) (c.raw / 50), 0.0f);
            const auto onset = (size_t) (c.raw * onsetSeconds);
            for (size_t k = 0; k < shortResponse.size(); ++k)
                recording[onset + k] = shortResponse[k];

            dsp::ImpulseResponse source ({ recording, c.raw }, c.raw);
            dsp::ImpulseResponse resampled ({ recording, c.raw }, c.target);

            const double nyquist = 0.5 * std::min (c.raw, c.target);
            double worst = 0.0;
            for (double f = 20.0; f <= 0.9 * nyquist; f += nyquist / 300.0)
            {
                // Both carry their rate's level law; compare the shapes.
                const double a = magnitudeAt (source.GetTaps(), f, c.raw) * c.raw / 48000.0;
                const double b = magnitudeAt (resampled.GetTaps(), f, c.target) * c.raw / 48000.0;
                worst = std::max (worst, std::abs (20.0 * std::log10 (b / a)));
            }
            EXPECT_LT (worst, 0.5) << c.raw << " -> " << c.target << ", onset " << onsetSeconds << " s";
        }
    }
}

TEST (ImpulseResponse, resamplingDelaysTheResponseByWellUnderAMillisecond)
{
    for (const double target : { 44100.0, 96000.0, 22050.0 })
    {
        std::vector<float> recording (4800, 0.0f);
        recording[0] = 1.0f;
        recording[1] = 0.5f;
        dsp::ImpulseResponse resampled ({ recording, 48000.0 }, target);
        const auto& taps = resampled.GetTaps();
        const auto peak = (size_t) std::distance (taps.begin(), std::max_element (taps.begin(), taps.end(), [] (double a, double b) {
                                                      return std::abs (a) < std::abs (b);
                                                  }));
        EXPECT_LT ((double) peak / target, 0.0003) << target;
    }
}

TEST (ImpulseResponse, contentAboveTheNewNyquistFrequencyDoesNotFoldBack)
{
    // A 96 kHz response ringing at 30 kHz (a smooth burst at a cabinet's gain, so it has nothing
    // below 24 kHz): at 48 kHz that tone would fold to 18 kHz if the response
    // were decimated without filtering.
    std::vector<float> recording (4800, 0.0f);
    for (size_t n = 0; n < 2000; ++n)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * M_PI * (double) n / 2000.0);
        recording[200 + n] = (float) (0.1 * window * std::sin (2.0 * M_PI * 30000.0 * (double) n / 96000.0));
    }

    dsp::ImpulseResponse source ({ recording, 96000.0 }, 96000.0);
    dsp::ImpulseResponse resampled ({ recording, 96000.0 }, 48000.0);

    // Energy normalised for the level law (x2) and the tap density (x2 in energy).
    const double ratio = energy (resampled.GetTaps()) * 4.0 * 2.0 / energy (source.GetTaps());
    EXPECT_LT (10.0 * std::log10 (ratio), -60.0);
}

TEST (ImpulseResponse, upsamplingAddsNoImagesAboveTheRecordingsBand)
{
    std::vector<float> recording (4410, 0.0f);
    recording[100] = 1.0f;
    recording[101] = -0.7f;
    dsp::ImpulseResponse resampled ({ recording, 44100.0 }, 96000.0);

    const double inBand = magnitudeAt (resampled.GetTaps(), 10000.0, 96000.0);
    for (double f : { 26000.0, 30000.0, 40000.0 })
        EXPECT_LT (20.0 * std::log10 (magnitudeAt (resampled.GetTaps(), f, 96000.0) / inBand), -80.0) << f;
}

TEST (ImpulseResponse, isCutToTheTapLimitAfterResampling)
{
    const std::vector<float> long48k (20000, 0.001f);
    struct Case { double target; size_t taps; };
    for (const Case c : { Case { 48000.0, 8192 }, Case { 96000.0, 8192 }, Case { 22050.0, 8192 } })
        EXPECT_EQ (dsp::ImpulseResponse ({ long48k, 48000.0 }, c.target).GetTaps().size(), c.taps) << c.target;

    // 2000 samples at 48 kHz are 4000 taps at 96 kHz (and the resampling
    // filter's few samples of rise): below the limit, nothing is cut.
    const auto taps = dsp::ImpulseResponse ({ std::vector<float> (2000, 0.001f), 48000.0 }, 96000.0).GetTaps().size();
    EXPECT_GE (taps, 4000u);
    EXPECT_LE (taps, 4032u);
}

TEST (ImpulseResponse, convolvesWithoutLatencyLikeTheDirectFormAtAnyBlockSizeAndAfterAReset)
{
    // Lengths around the ends of the time-domain head (128) and of the short
    // (1024) and long partitions; block sizes that fall across their
    // boundaries. Each block size runs after a reset from the previous run, so
    // any history left behind in any part would show.
    const auto input = randomSignal (20000, 1);
    for (size_t length : { 1u, 8u, 127u, 128u, 129u, 1000u, 1024u, 1025u, 1152u, 2048u, 2049u, 8192u })
    {
        const auto recording = quieter (randomSignal (length, 2));
        dsp::ImpulseResponse response ({ recording, 48000.0 }, 48000.0);
        ASSERT_FALSE (response.GetTaps().empty());
        const auto expected = directConvolution (response.GetTaps(), input);
        double peak = 0.0;
        for (double y : expected)
            peak = std::max (peak, std::abs (y));

        for (size_t blockSize : { 1u, 7u, 64u, 128u, 500u, 1000u, 4096u })
        {
            response.Reset();
            const auto output = processInBlocks (response, input, blockSize);
            double worst = 0.0;
            for (size_t i = 0; i < output.size(); ++i)
                worst = std::max (worst, std::abs (output[i] - expected[i]));
            EXPECT_LT (worst, 1e-12 * peak) << "length " << length << ", block " << blockSize;
        }
    }
}

TEST (ImpulseResponse, copiesItsResultToEveryOutputChannel)
{
    dsp::ImpulseResponse response ({ shortResponse, 48000.0 }, 48000.0);
    std::vector<double> left (64, 0.0), right (64, 5.0);
    left[0] = 1.0;
    double* channels[] = { left.data(), right.data() };
    double** out = response.Process (channels, 2, 64);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_EQ (out[1][i], out[0][i]);
    EXPECT_NEAR (out[0][1], 0.5 * minus18dB, 1e-9);
}

TEST (ImpulseResponse, handsBackItsRecordingSoItCanBeBuiltForAnotherRate)
{
    const dsp::IRData data { quieter (randomSignal (3000, 3)), 44100.0 };
    dsp::ImpulseResponse at48k (data, 48000.0);

    const auto raw = at48k.GetData();
    EXPECT_EQ (raw.sampleRate, 44100.0);
    EXPECT_EQ (raw.samples, data.samples);

    dsp::ImpulseResponse rebuilt (raw, 96000.0);
    dsp::ImpulseResponse direct (data, 96000.0);
    EXPECT_EQ (rebuilt.GetTaps(), direct.GetTaps());
    EXPECT_EQ (rebuilt.GetSampleRate(), 96000.0);
}

TEST (ImpulseResponse, withoutUsableSamplesPassesTheSignalThroughUnchanged)
{
    const std::vector<float> some { 1.0f, 0.5f };
    struct Case { const char* what; dsp::IRData data; double target; };
    const Case cases[] { { "no samples", { {}, 48000.0 }, 48000.0 },
                         { "no rate", { some, 0.0 }, 48000.0 },
                         { "NaN rate", { some, std::nan ("") }, 48000.0 },
                         { "absurd rate", { some, 4294967295.0 }, 48000.0 },
                         { "no target rate", { some, 48000.0 }, 0.0 } };
    for (const auto& c : cases)
    {
        dsp::ImpulseResponse response (c.data, c.target);
        EXPECT_TRUE (response.GetTaps().empty()) << c.what;
        auto input = randomSignal (300, 4);
        const auto output = processInBlocks (response, input, 64);
        EXPECT_EQ (output, input) << c.what;
    }
}

namespace
{
/** `count` samples at `rate`, all of one value, whose gain at 0 Hz counted as at 48 kHz is `gain`. */
std::vector<float> ofGain (double gain, size_t count, double rate)
{
    return std::vector<float> (count, (float) (gain / ((double) count * 48000.0 / rate)));
}

/** A room's response: its direct sound at full scale, then noise dying away by 60 dB in `seconds`. */
std::vector<float> roomLike (double tailLevel, double seconds, size_t count)
{
    std::mt19937 generator (7);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> samples (count);
    for (size_t n = 0; n < count; ++n)
        samples[n] = (float) (tailLevel * std::pow (10.0, -3.0 * (double) n / (seconds * 48000.0))) * uniform (generator);
    samples[0] = 1.0f;
    return samples;
}

std::vector<float> silenceThen (size_t silent, std::vector<float> rest)
{
    rest.insert (rest.begin(), silent, 0.0f);
    return rest;
}
} // namespace

TEST (ImpulseResponse, refusesARecordingThatIsNotFiniteOrTooLoudAtOneFrequencyAtEveryRateAndPassesTheSignalThrough)
{
    const double bound = dsp::ImpulseResponse::maxResponseGain;
    struct Case { const char* what; dsp::IRData data; bool accepted; };
    const Case cases[] {
        { "NaN", { { 1.0f, std::nanf (""), 0.5f }, 48000.0 }, false },
        { "infinity", { { 1.0f, INFINITY, 0.5f }, 48000.0 }, false },
        { "-infinity", { { 1.0f, -INFINITY, 0.5f }, 48000.0 }, false },
        { "3e38", { { 1.0f, 3.0e38f, 0.5f }, 48000.0 }, false },
        // One sample is as loud at every frequency.
        { "one sample 1 % beyond the bound", { { 0.0f, (float) (-bound * 1.01), 0.0f }, 48000.0 }, false },
        { "one sample 1 % within the bound", { { 0.0f, (float) (-bound * 0.99), 0.0f }, 48000.0 }, true },
        // Every sample within the bound, but together far too loud at 0 Hz.
        { "every tap at 64", { std::vector<float> (9000, 64.0f), 48000.0 }, false },
        { "every tap at -8", { std::vector<float> (8192, -8.0f), 48000.0 }, false },
        { "every tap at full scale", { std::vector<float> (8192, -1.0f), 48000.0 }, false },
        { "1 % beyond the bound", { ofGain (bound * 1.01, 8192, 48000.0), 48000.0 }, false },
        { "1 % beyond the bound, at 96 kHz", { ofGain (bound * 1.01, 16384, 96000.0), 96000.0 }, false },
        { "1 % beyond the bound, at 44.1 kHz", { ofGain (bound * 1.01, 8192, 44100.0), 44100.0 }, false },
        // Silent where a response at 48 kHz ends, loud where one at 22.05 kHz still reaches.
        { "loud only after the first 8192 samples", { silenceThen (8192, ofGain (bound * 1.01, 8192, 48000.0)), 48000.0 }, false },
        { "1 % within the bound", { ofGain (bound * 0.99, 8192, 48000.0), 48000.0 }, true },
        { "1 % within the bound, at 96 kHz", { ofGain (bound * 0.99, 16384, 96000.0), 96000.0 }, true },
        { "1 % within the bound, at 44.1 kHz", { ofGain (bound * 0.99, 8192, 44100.0), 44100.0 }, true },
        // Full-scale noise is no response; a room's loud reverberation is.
        { "full-scale noise", { roomLike (1.0, 1000.0, 24000), 48000.0 }, false },
        { "a room dying away in 1 s, its tail at -10 dB", { roomLike (0.3, 1.0, 48000), 48000.0 }, true },
    };

    // The same verdict for whatever rate the response is built, so a change of host rate changes nothing.
    for (const double target : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.what) + " at " + std::to_string ((int) target) + " Hz");
            dsp::ImpulseResponse response (c.data, target);
            if (c.accepted)
            {
                EXPECT_EQ (response.GetWavState(), dsp::ImpulseResponse::WavState::success);
                EXPECT_FALSE (response.GetTaps().empty());
                continue;
            }
            EXPECT_EQ (response.GetWavState(), dsp::ImpulseResponse::WavState::unreadable);
            EXPECT_TRUE (response.GetTaps().empty());
            // Nothing is kept to build from again at another rate.
            EXPECT_TRUE (response.GetData().samples.empty());
            const auto input = randomSignal (1000, 5);
            EXPECT_EQ (processInBlocks (response, input, 100), input);
        }
}

TEST (ImpulseResponse, loudSamplesWhereverSomeRateReadsThemAreWeighedSoEveryRateRefusesThemOrPlaysWithinTheBound)
{
    // Samples far too loud in the last stretch that one rate's build reads: each
    // is weighed, so the response is refused at every rate; samples past all
    // that any build reads never sound, and the response plays as the quiet
    // cabinet before them. A build between 22.05 and 23.4 kHz, or just above a
    // recording's own rate, used to resample samples the check did not weigh.
    using namespace tavrel::test::notacabinet;
    const double loud = 1.0e12;
    const auto ceiling = tavrel::test::playedGainCeiling (dsp::ImpulseResponse::maxResponseGain);
    const double targets[] { 8000, 11025, 16000, 16001, 22050, 22051, 23000, 23400, 48000, 96000, 384000 };

    for (const double raw : { 16000.0, 48000.0 })
    {
        struct Placement { const char* what; size_t begin, end; bool accepted; };
        const auto lowestRead = tapSpan (raw, 8000.0) + marginSpan (raw, 8000.0);
        const Placement placements[] {
            { "the last stretch of the taps at 22.05 kHz", tapSpan (raw, 22050.0) - marginSpan (raw, 22050.0), tapSpan (raw, 22050.0), false },
            { "the resampler's margin at 22.05 kHz", tapSpan (raw, 22050.0), tapSpan (raw, 22050.0) + marginSpan (raw, 22050.0), false },
            { "the resampler's margin just above the recording's rate", 8192, 8192 + 512, false },
            { "the resampler's margin at 8 kHz", tapSpan (raw, 8000.0), lowestRead, false },
            { "past all that a build at 8 kHz reads", lowestRead, lowestRead + marginSpan (raw, 22050.0), true },
        };

        for (const auto& placement : placements)
        {
            const dsp::IRData data { quietThenLoud (raw, placement.begin, placement.end, loud), raw };
            const dsp::IRData quietAlone { quietThenLoud (raw, placement.begin, placement.end, 0.0), raw };
            for (const double target : targets)
            {
                SCOPED_TRACE (std::string ("loud in ") + placement.what + ", recorded at " + std::to_string ((int) raw)
                              + " Hz, built for " + std::to_string ((int) target) + " Hz");
                dsp::ImpulseResponse response (data, target);
                if (response.GetWavState() == dsp::ImpulseResponse::WavState::success)
                {
                    EXPECT_LE (tavrel::test::peakGainOf (response.GetTaps()), ceiling);
                }
                if (! placement.accepted)
                {
                    EXPECT_EQ (response.GetWavState(), dsp::ImpulseResponse::WavState::unreadable);
                    EXPECT_TRUE (response.GetTaps().empty());
                    continue;
                }
                ASSERT_EQ (response.GetWavState(), dsp::ImpulseResponse::WavState::success);
                EXPECT_EQ (response.GetTaps(), dsp::ImpulseResponse (quietAlone, target).GetTaps()) << "the loud samples never sound";
            }
        }
    }
}

TEST (ImpulseResponse, processesWithoutAllocating)
{
    dsp::ImpulseResponse response ({ std::vector<float> (24000, 0.001f), 48000.0 }, 44100.0);
    ASSERT_FALSE (response.GetTaps().empty());
    auto input = randomSignal (8192, 6);
    double* channels[] = { input.data() };

    dsptools_test::ScopedAllocationCounter counter;
    for (size_t n : { 8192u, 64u, 1u, 777u })
        response.Process (channels, 1, n);
    EXPECT_EQ (counter.count(), 0u);
}
