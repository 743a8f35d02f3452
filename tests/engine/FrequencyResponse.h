#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace tavrel::chaintest
{
constexpr double pi = 3.14159265358979323846;

/** Complex response at frequencyHz of an impulse response sampled at rateHz (a single-bin DFT). */
inline std::complex<double> responseAt (const std::vector<float>& impulseResponse, double frequencyHz, double rateHz)
{
    std::complex<double> sum {};
    const double w = 2.0 * pi * frequencyHz / rateHz;
    for (size_t n = 0; n < impulseResponse.size(); ++n)
        sum += static_cast<double> (impulseResponse[n]) * std::polar (1.0, -w * static_cast<double> (n));
    return sum;
}

/** Magnitude in dB at frequencyHz of an impulse response sampled at rateHz. */
inline double magnitudeDb (const std::vector<float>& impulseResponse, double frequencyHz, double rateHz)
{
    return 20.0 * std::log10 (std::abs (responseAt (impulseResponse, frequencyHz, rateHz)));
}

/** The first `length` samples that `step` produces for a unit impulse. */
template <typename Step>
std::vector<float> impulseResponse (Step&& step, size_t length)
{
    std::vector<float> out (length);
    for (size_t n = 0; n < length; ++n)
        out[n] = step (n == 0 ? 1.0f : 0.0f);
    return out;
}
} // namespace tavrel::chaintest
