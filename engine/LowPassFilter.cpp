#include "LowPassFilter.h"

#include <cmath>

namespace
{
constexpr float piFloat = 3.14159265358979323846f;
constexpr int memorySlot (int channel) noexcept { return channel == 1 ? 1 : 0; }
} // namespace

LowPassFilter::LowPassFilter (float rate, float cutoff) noexcept
    : sampleRate (rate), frequency (cutoff), w (2.0f * piFloat * cutoff / rate)
{
}

float LowPassFilter::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    w = 2.0f * piFloat * frequency / rate;
    return frequency;
}

void LowPassFilter::setQ (float newQ) noexcept { q = newQ; }

float LowPassFilter::process (float x, int channel) noexcept
{
    const int c = memorySlot (channel);

    if (w != derived.w || q != derived.q)
    {
        const auto K = static_cast<float> (std::tan (static_cast<double> (w) / 2.0));
        const float n = 1.0f / (1.0f + K / q + K * K);
        derived.w = w;
        derived.q = q;
        derived.b0 = K * K * n;
        derived.b1 = 2.0f * derived.b0;
        derived.b2 = derived.b0;
        derived.a1 = 2.0f * (K * K - 1.0f) * n;
        derived.a2 = (1.0f - K / q + K * K) * n;
    }

    const auto& k = derived;
    const float y = k.b0 * x + k.b1 * x1[c] + k.b2 * x2[c] - k.a1 * y1[c] - k.a2 * y2[c];

    x2[c] = x1[c];
    x1[c] = x;
    y2[c] = y1[c];
    y1[c] = y;
    return y;
}
