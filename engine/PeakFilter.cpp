#include "PeakFilter.h"

#include "FilterConstants.h"
#include "FilterSafety.h"

#include <cmath>

using filter_constants::piFloat;
using filter_constants::piDouble;
using filter_safety::memorySlot;

PeakFilter::PeakFilter (float rate, float centre) noexcept
    : sampleRate (rate), centreFrequency (centre)
{
}

void PeakFilter::setSampleRate (float rate) noexcept { sampleRate = rate; }

// The tone stage sets the gains for every block, and for every step while a control moves;
// an unchanged value skips the (costly) ordered store.
void PeakFilter::setGain (float decibels) noexcept
{
    if (gain.load (std::memory_order_relaxed) != decibels)
        gain.store (decibels);
}

void PeakFilter::setQ (float newQ) noexcept
{
    if (q.load (std::memory_order_relaxed) != newQ)
        q.store (newQ);
}

void PeakFilter::setParameter (float value, std::string_view name) noexcept
{
    if (name == "g")
        setGain (value);
    else if (name == "q")
        setQ (value);
}

void PeakFilter::updateCoefficients() noexcept
{
    const float gainDb = gain.load();
    const float centre = centreFrequency.load();
    const float quality = q.load();

    if (gainDb == derived.gain && centre == derived.centre && quality == derived.q && sampleRate == derived.rate)
        return;

    const auto A = static_cast<float> (std::pow (10.0, static_cast<double> (gainDb) / 20.0));
    const float d = -std::cos (2.0f * piFloat * filter_safety::belowNyquist (centre, sampleRate) / sampleRate);
    const float bandwidth = filter_safety::belowNyquist (centre / quality, sampleRate);
    const double t = std::tan (piDouble * static_cast<double> (bandwidth) / static_cast<double> (sampleRate));

    // A boost and a cut of the same size need different all-pass coefficients to keep the same bandwidth.
    const auto k = static_cast<float> (gainDb >= 0.0f ? (t - 1.0) / (t + 1.0)
                                                      : (t - static_cast<double> (A)) / (t + static_cast<double> (A)));
    derived = { gainDb, centre, quality, sampleRate, A, d, k };
}

PeakFilter::Run<float> PeakFilter::beginRun (int channel) noexcept
{
    updateCoefficients();
    return Run<float> (z1, z2, memorySlot (channel), derived.A, derived.d, derived.k);
}

PeakFilter::Run<FloatPair> PeakFilter::beginPairRun() noexcept
{
    updateCoefficients();
    return Run<FloatPair> (z1, z2, 0, derived.A, derived.d, derived.k);
}
