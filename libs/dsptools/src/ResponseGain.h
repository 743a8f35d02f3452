#pragma once

#include <cstddef>

namespace dsp::detail
{
/** The largest gain of a response at any one frequency: the peak of
    |sum of s[n] e^(-i w n)| over the whole band, read from a transform with
    at least eight points per sample, so that a peak between two points is
    missed by at most 0.7 dB (a sequence of n samples cannot fall faster from
    its peak than cos(n x)). Allocates; not for the audio thread. */
double peakGain (const float* samples, size_t count);
} // namespace dsp::detail
