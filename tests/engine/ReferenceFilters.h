#pragma once

// Textbook transfer functions, evaluated in double precision on the unit
// circle, against which the product's sample-by-sample filters are measured.

#include <cmath>
#include <complex>

namespace tavrel::reference
{
constexpr double pi = 3.14159265358979323846;

/** H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2). */
struct Biquad
{
    double b0, b1, b2, a0, a1, a2;

    std::complex<double> at (double frequencyHz, double rateHz) const
    {
        const auto z1 = std::polar (1.0, -2.0 * pi * frequencyHz / rateHz);
        const auto z2 = z1 * z1;
        return (b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2);
    }
};

/** The Audio EQ Cookbook's high shelf (R. Bristow-Johnson), with Q. */
inline Biquad cookbookHighShelf (double cornerHz, double q, double gainDb, double rateHz)
{
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * pi * cornerHz / rateHz;
    const double alpha = std::sin (w0) / (2.0 * q);
    const double c = std::cos (w0);
    const double r = 2.0 * std::sqrt (A) * alpha;
    return { A * ((A + 1) + (A - 1) * c + r), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - r),
             (A + 1) - (A - 1) * c + r, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - r };
}

/** The Audio EQ Cookbook's second-order low-pass. */
inline Biquad cookbookLowPass (double cutoffHz, double q, double rateHz)
{
    const double w0 = 2.0 * pi * cutoffHz / rateHz;
    const double alpha = std::sin (w0) / (2.0 * q);
    const double c = std::cos (w0);
    return { (1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha };
}

/**
    Zölzer's second-order peak (DAFX, after Regalia and Mitra): H = 1 + (V0 - 1) / 2 * (1 - A2(z)),
    A2(z) = (-a + d (1 - a) z^-1 + z^-2) / (1 + d (1 - a) z^-1 - a z^-2), d = -cos w0, with the
    band's width in Hz (centre / q) setting a = (t - 1) / (t + 1) for a boost and (t - V0) / (t + V0)
    for a cut, t = tan (pi * width / rate).
*/
inline Biquad zoelzerPeak (double centreHz, double q, double gainDb, double rateHz)
{
    const double V0 = std::pow (10.0, gainDb / 20.0);
    const double t = std::tan (pi * (centreHz / q) / rateHz);
    const double a = gainDb >= 0.0 ? (t - 1) / (t + 1) : (t - V0) / (t + V0);
    const double d = -std::cos (2.0 * pi * centreHz / rateHz);
    const double h = (V0 - 1) / 2;
    // Over the common denominator 1 + d (1 - a) z^-1 - a z^-2, 1 - A2 becomes (1 + a) (1 - z^-2).
    return { 1 + h * (1 + a), d * (1 - a), -a - h * (1 + a), 1, d * (1 - a), -a };
}
} // namespace tavrel::reference
