#include <dsptools/NoiseGate.h>

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{
struct TraceRow
{
    size_t n;
    double x, reductionDB, y;
};

std::vector<TraceRow> loadTrace()
{
    std::ifstream file (std::string (TAVREL_TEST_DATA_DIR) + "/dsptools/noise_gate_trace.txt");
    std::vector<TraceRow> rows;
    std::string line;
    while (std::getline (file, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields (line);
        TraceRow row {};
        fields >> row.n >> row.x >> row.reductionDB >> row.y;
        rows.push_back (row);
    }
    return rows;
}

/** Trigger and gain wired as the engine wires them, processing one channel. */
struct Gate
{
    explicit Gate (const dsp::noise_gate::TriggerParams& params, double rate = 48000.0)
    {
        trigger.AddListener (&gain);
        trigger.SetParams (params);
        trigger.SetSampleRate (rate);
    }

    /** Returns the gated block; the reduction of the block is in reduction. */
    std::vector<double> process (std::vector<double> block)
    {
        double* channels[] = { block.data() };
        double** passed = trigger.Process (channels, 1, block.size());
        reduction.assign (trigger.GetGainReductionDB()[0], trigger.GetGainReductionDB()[0] + block.size());
        double** out = gain.Process (passed, 1, block.size());
        return { out[0], out[0] + block.size() };
    }

    dsp::noise_gate::Trigger trigger;
    dsp::noise_gate::Gain gain;
    std::vector<double> reduction;
};

double relativeError (double actual, double expected)
{
    return std::abs (actual - expected) / std::max (std::abs (expected), 1e-300);
}
} // namespace

TEST (NoiseGate, reproducesTheRecordedTraceOfABurstAboveTheThreshold)
{
    const auto trace = loadTrace();
    ASSERT_EQ (trace.size(), 3600u);

    Gate gate ({ 0.05, -60.0, 1.5, 0.002, 0.05, 0.05 });
    std::vector<double> x (28800), reduction, y;
    for (size_t n = 0; n < x.size(); ++n)
    {
        const double amplitude = n >= 4800 && n < 9600 ? 0.01 : 0.0001;
        x[n] = amplitude * std::sin (2.0 * M_PI * 441.0 * (double) n / 48000.0);
    }
    for (size_t start = 0; start < x.size(); start += 64)
    {
        const auto out = gate.process ({ x.begin() + (std::ptrdiff_t) start, x.begin() + (std::ptrdiff_t) start + 64 });
        y.insert (y.end(), out.begin(), out.end());
        reduction.insert (reduction.end(), gate.reduction.begin(), gate.reduction.end());
    }

    for (const auto& row : trace)
    {
        ASSERT_NEAR (x[row.n], row.x, 1e-8 * std::abs (row.x) + 1e-15) << "input at " << row.n;
        EXPECT_LT (relativeError (reduction[row.n], row.reductionDB), 1e-7) << "reduction at " << row.n;
        // An output is no more exact than its input, held above to 1e-15 where the sine
        // crosses zero: there it is the rounding residue of sin(), which maths libraries
        // round differently (MinGW's differs from glibc's by 2e-5 of such a residue).
        if (std::abs (row.y) > 1e-200)
            EXPECT_NEAR (y[row.n], row.y, 1e-5 * std::abs (row.y) + 1e-15) << "output at " << row.n;
        else
            EXPECT_LT (std::abs (y[row.n]), 1e-190) << "output at " << row.n;
    }
}

TEST (NoiseGate, appliesTheReductionAsAPowerRatio)
{
    // -6 dB of reduction is a factor 10^(-6/10) = 0.251, not 0.501.
    dsp::noise_gate::Gain gain;
    std::vector<double> reduction (4, -6.0), signal (4, 1.0);
    const double* reductionChannels[] = { reduction.data() };
    gain.SetGainReductionDB (reductionChannels, 1, 4);
    double* channels[] = { signal.data() };
    EXPECT_NEAR (gain.Process (channels, 1, 4)[0][2], std::pow (10.0, -0.6), 1e-12);
}

TEST (NoiseGate, triggerPassesItsInputThroughAndStartsClosed)
{
    Gate gate ({});
    std::vector<double> silence (64, 0.0);
    silence[10] = 0.5;
    dsp::noise_gate::Trigger& trigger = gate.trigger;
    double* channels[] = { silence.data() };
    double** out = trigger.Process (channels, 1, 64);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_EQ (out[0][i], silence[i]);
    // Defaults: threshold -60 dB, ratio 1.5: fully closed is -1.5 x 60^2 dB.
    EXPECT_DOUBLE_EQ (trigger.GetGainReductionDB()[0][0], -5400.0);
}

TEST (NoiseGate, closesAsSoonAsTheLevelFallsBelowTheThresholdWhateverTheHoldTime)
{
    // The engine's settings: time 0.01, ratio 0.1, open 0.005, hold 0, close 0.01.
    for (const double hold : { 0.0, 0.5 })
    {
        Gate gate ({ 0.01, -40.0, 0.1, 0.005, hold, 0.01 });
        std::vector<double> loud (4800), quiet (9600, 0.0);
        for (size_t n = 0; n < loud.size(); ++n)
            loud[n] = 0.5 * std::sin (2.0 * M_PI * 200.0 * (double) n / 48000.0);
        gate.process (loud);
        EXPECT_GT (gate.reduction.back(), -1e-3) << "open after a loud passage, hold " << hold;
        gate.process (quiet);
        // Half a second of hold would still be open after 0.2 s.
        EXPECT_LT (gate.reduction.back(), -20.0) << "closing after 0.2 s of silence, hold " << hold;
    }
}

TEST (NoiseGate, judgesALevelAHairFromTheThresholdByItsDecibels)
{
    // A steady level a tiny fraction above the threshold's power (-60 dB) opens
    // the gate fully; the same fraction below settles at the quadratic law's
    // reduction for the level in decibels.
    for (const double relative : { 1e-11, -1e-11, 1e-6, -1e-6 })
    {
        Gate gate ({ 0.01, -60.0, 1.5, 0.002, 0.05, 0.05 });
        gate.process (std::vector<double> (96000, std::sqrt (1e-6 * (1.0 + relative))));
        const double distanceDb = 10.0 * std::log10 (1.0 + relative);
        const double expected = relative > 0.0 ? 0.0 : -1.5 * distanceDb * distanceDb;
        // (The realised level is within rounding of the aimed one, a few per cent of such a small distance.)
        EXPECT_NEAR (gate.reduction.back(), expected, 0.1 * std::abs (expected) + 1e-300) << relative;
    }
}

TEST (NoiseGate, keepsItsStateAcrossBlockSizesAndStartsAfreshForANewChannelCount)
{
    Gate a ({}), b ({});
    std::vector<double> signal (1000, 0.01);
    const auto whole = a.process (signal);
    const auto first = b.process ({ signal.begin(), signal.begin() + 300 });
    const auto second = b.process ({ signal.begin() + 300, signal.end() });
    EXPECT_EQ (second.back(), whole.back());

    std::vector<double> left (64, 0.0), right (64, 0.0);
    double* two[] = { left.data(), right.data() };
    b.trigger.Process (two, 2, 64);
    EXPECT_DOUBLE_EQ (b.trigger.GetGainReductionDB()[1][0], -5400.0);
}

TEST (NoiseGate, staysOpenUntilItHasASampleRate)
{
    Gate gate ({}, 0.0);
    const std::vector<double> signal (64, 0.001);
    EXPECT_EQ (gate.process (signal), signal);
}

TEST (NoiseGate, recoversFromANaNInTheInput)
{
    Gate gate ({});
    std::vector<double> block (64, 0.1);
    block[5] = std::nan ("");
    gate.process (block);
    const auto after = gate.process (std::vector<double> (4800, 0.1));
    EXPECT_TRUE (std::isfinite (after.back()));
    EXPECT_NEAR (after.back(), 0.1, 1e-3);
}

TEST (NoiseGate, gainPassesWhatTheStoredReductionDoesNotCover)
{
    dsp::noise_gate::Gain gain;
    std::vector<double> reduction (4, -10.0);
    const double* reductionChannels[] = { reduction.data() };
    gain.SetGainReductionDB (reductionChannels, 1, 4);

    std::vector<double> left (8, 1.0), right (8, 1.0);
    double* channels[] = { left.data(), right.data() };
    double** out = gain.Process (channels, 2, 8);
    EXPECT_NEAR (out[0][3], 0.1, 1e-12);
    EXPECT_EQ (out[0][4], 1.0);
    EXPECT_EQ (out[1][0], 1.0);
}

TEST (NoiseGate, processesWithoutAllocating)
{
    Gate gate ({ 0.01, -60.0, 0.1, 0.005, 0.0, 0.01 });
    std::vector<double> block (8192, 0.01);
    double* channels[] = { block.data() };
    gate.process (block);

    dsptools_test::ScopedAllocationCounter counter;
    for (size_t n : { 8192u, 64u, 1u })
    {
        gate.trigger.SetParams ({ 0.01, -50.0, 0.1, 0.005, 0.0, 0.01 });
        gate.trigger.SetSampleRate (44100.0);
        double** passed = gate.trigger.Process (channels, 1, n);
        gate.gain.Process (passed, 1, n);
    }
    EXPECT_EQ (counter.count(), 0u);
}
