#include "HighShelfFilter.h"

#include <cmath>

namespace
{
constexpr double piDouble = 3.14159265358979323846;
constexpr int memorySlot (int channel) noexcept { return channel == 1 ? 1 : 0; }
} // namespace

HighShelfFilter::HighShelfFilter (float rate, float corner) noexcept
    : sampleRate (rate), frequency (corner)
{
}

void HighShelfFilter::setSampleRate (float rate) noexcept { sampleRate = rate; }

// The tone stage sets the gain before every step; an unchanged value skips the (costly) ordered store.
void HighShelfFilter::setGain (float decibels) noexcept
{
    if (gain.load (std::memory_order_relaxed) != decibels)
        gain.store (decibels);
}

float HighShelfFilter::process (float x, int channel) noexcept
{
    const int c = memorySlot (channel);

    const float gainDb = gain.load();
    const float corner = frequency.load();
    if (gainDb != derived.gain || corner != derived.frequency || sampleRate != derived.rate)
    {
        const auto w0 = static_cast<float> (2.0 * piDouble * static_cast<double> (corner) / static_cast<double> (sampleRate));
        const float A = std::pow (10.0f, gainDb / 40.0f);
        const float s = std::sqrt (A) * std::sin (w0) / q;
        const float co = std::cos (w0);

        derived.gain = gainDb;
        derived.frequency = corner;
        derived.rate = sampleRate;
        derived.a0 = (A + 1.0f) - (A - 1.0f) * co + s;
        derived.b0 = A * ((A + 1.0f) + (A - 1.0f) * co + s);
        derived.b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * co);
        derived.b2 = A * ((A + 1.0f) + (A - 1.0f) * co - s);
        derived.a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * co);
        derived.a2 = (A + 1.0f) - (A - 1.0f) * co - s;
    }

    const auto& k = derived;
    const float y = (k.b0 * x + k.b1 * x1[c] + k.b2 * x2[c] - k.a1 * y1[c] - k.a2 * y2[c]) / k.a0;

    x2[c] = x1[c];
    x1[c] = x;
    y2[c] = y1[c];
    y1[c] = y;
    return y;
}
