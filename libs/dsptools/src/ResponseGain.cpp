#include "ResponseGain.h"

#include "FftwPlans.h"

#include <algorithm>
#include <cmath>

namespace dsp::detail
{
double peakGain (const float* samples, size_t count)
{
    if (count == 0)
        return 0.0;

    // Zero-padded to four times the length: no frequency lies more than
    // pi / (4 count) from a point of the transform.
    size_t fftSize = 64;
    while (fftSize < 4 * count)
        fftSize *= 2;

    const auto plans = sharedPlans (fftSize);
    auto timeDomain = makeFftwArray<double> (fftSize);
    auto spectrum = makeFftwArray<fftw_complex> (fftSize / 2 + 1);
    std::copy (samples, samples + count, timeDomain.get());
    fftw_execute_dft_r2c (plans.forward, timeDomain.get(), spectrum.get());

    double peakSquared = 0.0;
    for (size_t k = 0; k <= fftSize / 2; ++k)
        peakSquared = std::max (peakSquared, spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1]);
    return std::sqrt (peakSquared);
}

double magnitudeSum (const float* samples, size_t count) noexcept
{
    double sum = 0.0;
    for (size_t n = 0; n < count; ++n)
        sum += std::abs ((double) samples[n]);
    return sum;
}
} // namespace dsp::detail
