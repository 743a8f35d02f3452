#pragma once

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace tavrel::test
{
/** The largest gain of the taps at any frequency (|sum of t[n] e^(-i w n)|),
    from a transform with sixteen points per tap: within 0.2 dB. */
inline double peakGainOf (const std::vector<double>& taps)
{
    size_t size = 64;
    while (size < 16 * taps.size())
        size *= 2;
    std::vector<double> padded (size, 0.0);
    std::copy (taps.begin(), taps.end(), padded.begin());
    std::vector<std::complex<double>> spectrum (size / 2 + 1);
    const auto plan = fftw_plan_dft_r2c_1d ((int) size, padded.data(), reinterpret_cast<fftw_complex*> (spectrum.data()), FFTW_ESTIMATE);
    fftw_execute (plan);
    fftw_destroy_plan (plan);
    double peak = 0.0;
    for (const auto& bin : spectrum)
        peak = std::max (peak, std::abs (bin));
    return peak;
}

/** What the cabinet stage may add at any frequency for a response it accepts:
    the bound's +36 dB less the level law's 18 dB, and 0.8 dB for the grid of
    the transform that checks it. */
inline double playedGainCeiling (double maxResponseGain) { return maxResponseGain * std::pow (10.0, (-18.0 + 0.8) / 20.0); }
} // namespace tavrel::test
