#pragma once

#include <cstddef>

namespace dsp::detail
{
/** The largest gain of a response at any one frequency: the peak of
    |sum of s[n] e^(-i w n)| over the whole band, read from a transform with
    at least four points per sample, so that a peak between two points is
    missed by at most 0.7 dB (n samples cannot fall from their peak gain
    faster than cos(n x / 2) at a distance x, and no frequency lies further
    than pi / (4 n) from a point). Allocates; not for the audio thread. */
double peakGain (const float* samples, size_t count);

/** The sum of |s[n]|: no frequency's gain exceeds it. */
double magnitudeSum (const float* samples, size_t count) noexcept;
} // namespace dsp::detail
