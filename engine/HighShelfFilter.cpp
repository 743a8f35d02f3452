#include "HighShelfFilter.h"

#include "FilterConstants.h"
#include "FilterSafety.h"

#include <cmath>

using filter_constants::piDouble;
using filter_safety::memorySlot;

HighShelfFilter::HighShelfFilter (float rate, float corner) noexcept
    : sampleRate (rate), frequency (corner)
{
}

void HighShelfFilter::setSampleRate (float rate) noexcept { sampleRate = rate; }

// The tone stage sets the gains for every block, and for every step while a control moves;
// an unchanged value skips the (costly) ordered store.
void HighShelfFilter::setGain (float decibels) noexcept
{
    if (gain.load (std::memory_order_relaxed) != decibels)
        gain.store (decibels);
}

void HighShelfFilter::updateCoefficients() noexcept
{
    const float gainDb = gain.load();
    const float corner = frequency.load();
    if (gainDb == derived.gain && corner == derived.frequency && sampleRate == derived.rate)
        return;

    // A corner at or past the Nyquist frequency is held just below it.
    const auto w0 = static_cast<float> (2.0 * piDouble * static_cast<double> (filter_safety::belowNyquist (corner, sampleRate))
                                        / static_cast<double> (sampleRate));
    const float A = std::pow (10.0f, gainDb / 40.0f);
    const float s = std::sqrt (A) * std::sin (w0) / q;
    const float co = std::cos (w0);

    derived.gain = gainDb;
    derived.frequency = corner;
    derived.rate = sampleRate;
    auto& k = derived.k;
    k.a0 = (A + 1.0f) - (A - 1.0f) * co + s;
    k.b0 = A * ((A + 1.0f) + (A - 1.0f) * co + s);
    k.b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * co);
    k.b2 = A * ((A + 1.0f) + (A - 1.0f) * co - s);
    k.a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * co);
    k.a2 = (A + 1.0f) - (A - 1.0f) * co - s;
}

HighShelfFilter::Run<float> HighShelfFilter::beginRun (int channel) noexcept
{
    updateCoefficients();
    return Run<float> (memories, memorySlot (channel), derived.k);
}

HighShelfFilter::Run<FloatPair> HighShelfFilter::beginPairRun() noexcept
{
    updateCoefficients();
    return Run<FloatPair> (memories, 0, derived.k);
}
