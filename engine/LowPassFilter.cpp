/*
 * Derives bilinear low-pass biquad coefficients from the angular frequency w and q, then hands
 * them with the channel memories to BiquadRun objects that do the stepping. The setters only store
 * w or q. Coefficients are recomputed lazily when a run begins, so a change takes effect at the
 * next run.
 */
#include "LowPassFilter.h"

#include "FilterConstants.h"
#include "FilterSafety.h"

#include <cmath>

using filter_constants::piFloat;
using filter_safety::memorySlot;

LowPassFilter::LowPassFilter (float rate, float cutoff) noexcept
    : sampleRate (rate), frequency (cutoff), w (2.0f * piFloat * filter_safety::belowNyquist (cutoff, rate) / rate)
{
}

float LowPassFilter::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    // A cut-off at or past the Nyquist frequency is held just below it.
    w = 2.0f * piFloat * filter_safety::belowNyquist (frequency, rate) / rate;
    return frequency;
}

void LowPassFilter::setQ (float newQ) noexcept { q = newQ; }

void LowPassFilter::updateCoefficients() noexcept
{
    // derived.w starts at -1, so for any non-negative w the first run computes coefficients.
    if (w == derived.w && q == derived.q)
        return;

    // As an example, w = pi/2 (a cut-off at a quarter of the rate) gives K = 1. With q 0.707 this
    // gives n ≈ 0.293, b0 ≈ 0.293, b1 ≈ 0.586, a1 = 0 and a2 ≈ 0.172.
    const auto K = static_cast<float> (std::tan (static_cast<double> (w) / 2.0));
    const float n = 1.0f / (1.0f + K / q + K * K);
    derived.w = w;
    derived.q = q;
    auto& k = derived.k;
    k.b0 = K * K * n;
    k.b1 = 2.0f * k.b0;
    k.b2 = k.b0;
    k.a1 = 2.0f * (K * K - 1.0f) * n;
    k.a2 = (1.0f - K / q + K * K) * n;
}

LowPassFilter::Run<float> LowPassFilter::beginRun (int channel) noexcept
{
    updateCoefficients();
    return Run<float> (memories, memorySlot (channel), derived.k);
}

LowPassFilter::Run<FloatPair> LowPassFilter::beginPairRun() noexcept
{
    updateCoefficients();
    return Run<FloatPair> (memories, 0, derived.k);
}
