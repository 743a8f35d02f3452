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

void HighShelfFilter::setGain (float decibels) noexcept { gain.store (decibels); }

float HighShelfFilter::process (float x, int channel) noexcept
{
    const int c = memorySlot (channel);

    const auto w0 = static_cast<float> (2.0 * piDouble * static_cast<double> (frequency.load())
                                        / static_cast<double> (sampleRate));
    const float A = std::pow (10.0f, gain.load() / 40.0f);
    const float s = std::sqrt (A) * std::sin (w0) / q;
    const float co = std::cos (w0);

    const float a0 = (A + 1.0f) - (A - 1.0f) * co + s;
    const float b0 = A * ((A + 1.0f) + (A - 1.0f) * co + s);
    const float b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * co);
    const float b2 = A * ((A + 1.0f) + (A - 1.0f) * co - s);
    const float a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * co);
    const float a2 = (A + 1.0f) - (A - 1.0f) * co - s;

    const float y = (b0 * x + b1 * x1[c] + b2 * x2[c] - a1 * y1[c] - a2 * y2[c]) / a0;

    x2[c] = x1[c];
    x1[c] = x;
    y2[c] = y1[c];
    y1[c] = y;
    return y;
}
