/*
 * Tests a ResamplingContainer that runs its block function at 48 kHz whatever the host rate is.
 * Each test pushes host-rate blocks through it, in place and mostly with an identity block
 * function. The tests compare the output with recorded impulse responses and check the inner block
 * sizes, the reported latency, gain, splitting of long host blocks, resets, silence before
 * preparation and allocation-free processing. runImpulse is the shared harness, and loadImpulse
 * reads the recorded responses.
 */
#include <dsptools/ResamplingContainer.h>

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <numeric>
#include <sstream>
#include <vector>

namespace
{
using Container = dsp::ResamplingContainer<double, 1, 12>;

// Reads lines of the form "index value" and skips blank and '#' lines. Only the value is kept, so
// a sample's position comes from line order. A missing file gives an empty vector, which the
// callers' size assertion catches.
std::vector<double> loadImpulse (const std::string& name)
{
    std::ifstream file (std::string (TAVREL_TEST_DATA_DIR) + "/dsptools/" + name);
    std::vector<double> values;
    std::string line;
    while (std::getline (file, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields (line);
        size_t n = 0;
        double v = 0.0;
        fields >> n >> v;
        values.push_back (v);
    }
    return values;
}

struct Run
{
    // The host-rate signal after processing, which was done in place.
    std::vector<double> output;
    // The inner sample count of each block-function call, in call order.
    std::vector<int> innerCalls;
};

/** Feeds a unit impulse at impulseAt through an identity block function. */
Run runImpulse (double hostRate, size_t impulseAt, size_t length = 1024, int block = 64)
{
    Container container (48000.0);
    // Reset takes the host rate and the largest host block it will be given.
    container.Reset (hostRate, block);
    std::vector<double> signal (length, 0.0);
    signal[impulseAt] = 1.0;

    Run run;
    // Copies inner input to output unchanged and records each inner size, so the tests can see how
    // host blocks map to inner blocks.
    auto identity = [&run] (double** in, double** out, int n) {
        std::copy (in[0], in[0] + n, out[0]);
        run.innerCalls.push_back (n);
    };
    // The length must be a whole number of blocks; 1024 / 64 gives 16 host calls.
    for (size_t start = 0; start < length; start += (size_t) block)
    {
        // The same pointer is passed as input and output, so processing happens in place.
        double* io[] = { signal.data() + start };
        container.ProcessBlock (io, io, block, identity);
    }
    run.output = signal;
    return run;
}
} // namespace

TEST (ResamplingContainer, reproducesTheRecordedImpulseResponses)
{
    // firstCall is the inner size of the first call. At 44100 Hz, 64 host samples are 64 × 48000 /
    // 44100 ≈ 69.7 inner samples, recorded as 70. At 96000 Hz they are exactly 32.
    struct Case { double hostRate; size_t impulseAt; const char* file; int firstCall; };
    for (const Case c : { Case { 44100.0, 100, "resampling_44100_impulse.txt", 70 },
                          Case { 96000.0, 101, "resampling_96000_impulse.txt", 32 } })
    {
        const auto expected = loadImpulse (c.file);
        ASSERT_EQ (expected.size(), 1024u);
        const auto run = runImpulse (c.hostRate, c.impulseAt);
        for (size_t n = 0; n < expected.size(); ++n)
            ASSERT_NEAR (run.output[n], expected[n], 1e-8) << c.hostRate << " Hz, sample " << n;
        // One inner call for each of the 16 host blocks.
        EXPECT_EQ (run.innerCalls.size(), 16u);
        EXPECT_EQ (run.innerCalls.front(), c.firstCall);
    }
}

TEST (ResamplingContainer, callsTheBlockFunctionWithTheRecordedSizes)
{
    const auto run = runImpulse (44100.0, 100);
    // The 70, 70, 69 pattern spreads the fractional 69.7 over calls. Its sum is 1115, against 1024
    // × 48000 / 44100 ≈ 1114.6.
    const std::vector<int> expected { 70, 70, 70, 69, 70, 70, 69, 70, 70, 69, 70, 70, 69, 70, 70, 69 };
    EXPECT_EQ (run.innerCalls, expected);
    EXPECT_EQ (std::accumulate (run.innerCalls.begin(), run.innerCalls.end(), 0), 1115);
}

TEST (ResamplingContainer, reportsTheLatencyOfItsWarmUpAndDelaysByAFewSamplesMore)
{
    // An impulse on an even sample vanishes in the decimation by two at 96 kHz.
    struct Case { double hostRate; int latency; size_t impulseAt, peakDelay; };
    // In the table the measured peak sits one to four samples after the reported latency, for
    // example 21 → 22 at 22050 Hz and 65 → 69 at 176400 Hz.
    for (const Case c : { Case { 22050, 21, 100, 22 }, Case { 32000, 24, 100, 26 }, Case { 44100, 27, 100, 29 },
                          Case { 48000, 29, 100, 31 }, Case { 88200, 39, 100, 41 }, Case { 96000, 42, 101, 45 },
                          Case { 176400, 65, 100, 69 } })
    {
        Container container (48000.0);
        container.Reset (c.hostRate, 256);
        EXPECT_EQ (container.GetLatency(), c.latency) << c.hostRate;

        const auto run = runImpulse (c.hostRate, c.impulseAt, 1024, 256);
        // The comparison is strict, so on a tie the earliest sample is kept as the peak.
        size_t peak = 0;
        for (size_t n = 0; n < run.output.size(); ++n)
            if (std::abs (run.output[n]) > std::abs (run.output[peak]))
                peak = n;
        EXPECT_EQ (peak - c.impulseAt, c.peakDelay) << c.hostRate;
    }
}

TEST (ResamplingContainer, passesALowToneAtUnityGain)
{
    // Covers upsampling to 48 kHz from 44100 and 32000 Hz and downsampling from 96000 Hz.
    for (const double hostRate : { 44100.0, 96000.0, 32000.0 })
    {
        Container container (48000.0);
        container.Reset (hostRate, 512);
        std::vector<double> tone (16384);
        for (size_t n = 0; n < tone.size(); ++n)
            tone[n] = std::sin (2.0 * M_PI * 440.0 * (double) n / hostRate);
        auto output = tone;
        auto identity = [] (double** in, double** out, int n) { std::copy (in[0], in[0] + n, out[0]); };
        for (size_t start = 0; start < output.size(); start += 512)
        {
            double* io[] = { output.data() + start };
            container.ProcessBlock (io, io, 512, identity);
        }
        double peak = 0.0;
        // Only the second half is measured, so warm-up and latency do not affect the peak.
        for (size_t n = 8192; n < tone.size(); ++n)
            peak = std::max (peak, std::abs (output[n]));
        EXPECT_NEAR (peak, 1.0, 0.01) << hostRate;
    }
}

// A 1024-sample host block after preparing for 64 must give, to within 1e-12, what sixteen
// 64-sample calls give.
TEST (ResamplingContainer, splitsHostBlocksLongerThanItWasPreparedFor)
{
    Container a (48000.0), b (48000.0);
    a.Reset (44100.0, 64);
    b.Reset (44100.0, 64);
    std::vector<double> signal (1024);
    for (size_t n = 0; n < signal.size(); ++n)
        signal[n] = std::sin (0.01 * (double) n);
    auto inSmall = signal, inLarge = signal;
    auto identity = [] (double** in, double** out, int n) { std::copy (in[0], in[0] + n, out[0]); };
    for (size_t start = 0; start < signal.size(); start += 64)
    {
        double* io[] = { inSmall.data() + start };
        a.ProcessBlock (io, io, 64, identity);
    }
    double* io[] = { inLarge.data() };
    b.ProcessBlock (io, io, 1024, identity);
    for (size_t n = 0; n < signal.size(); ++n)
        ASSERT_NEAR (inLarge[n], inSmall[n], 1e-12) << n;
}

TEST (ResamplingContainer, resetWithTheSameSettingsClearsTheSignalButKeepsTheLatency)
{
    Container container (48000.0);
    container.Reset (44100.0, 64);
    std::vector<double> loud (64, 1.0);
    auto identity = [] (double** in, double** out, int n) { std::copy (in[0], in[0] + n, out[0]); };
    double* io[] = { loud.data() };
    container.ProcessBlock (io, io, 64, identity);

    // The same settings as before must leave no tail of the loud block. Latency 27 matches the
    // 44100 Hz entry of the latency table.
    container.Reset (44100.0, 64);
    EXPECT_EQ (container.GetLatency(), 27);
    std::vector<double> silence (64, 0.0);
    double* quiet[] = { silence.data() };
    container.ProcessBlock (quiet, quiet, 64, identity);
    for (double s : silence)
        EXPECT_EQ (s, 0.0);
}

// Without Reset, the block function is never called and the buffer is zeroed rather than passed
// through.
TEST (ResamplingContainer, isSilentUntilItHasBeenPrepared)
{
    Container container (48000.0);
    std::vector<double> signal (64, 1.0);
    double* io[] = { signal.data() };
    bool called = false;
    container.ProcessBlock (io, io, 64, [&called] (double**, double**, int) { called = true; });
    EXPECT_FALSE (called);
    for (double s : signal)
        EXPECT_EQ (s, 0.0);
}

// The lambda copies a shared_ptr. The block sizes run up to the prepared 8192 and include 1 and
// the odd 3000, and none of them may allocate.
TEST (ResamplingContainer, runsABlockFunctionHoldingASharedPointerWithoutAllocating)
{
    Container container (48000.0);
    container.Reset (44100.0, 8192);
    auto model = std::make_shared<std::vector<double>> (1, 0.5);
    std::vector<double> signal (8192, 0.25);

    dsptools_test::ScopedAllocationCounter counter;
    auto scaled = [model] (double** in, double** out, int n) {
        for (int i = 0; i < n; ++i)
            out[0][i] = in[0][i] * (*model)[0];
    };
    for (int n : { 8192, 64, 1, 3000 })
    {
        double* io[] = { signal.data() };
        container.ProcessBlock (io, io, n, scaled);
    }
    EXPECT_EQ (counter.count(), 0u);
}
