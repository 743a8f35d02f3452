#include "ResponseResampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace dsp::detail
{
std::vector<double> resampleResponse (const std::vector<double>& samples, double rawRate, double targetRate,
                                      size_t maxOutputSamples)
{
    if (samples.empty() || maxOutputSamples == 0)
        return {};

    const double ratio = targetRate / rawRate;
    const auto fullLength = (size_t) std::ceil ((double) samples.size() * ratio);
    std::vector<double> output (std::min (std::max<size_t> (fullLength, 1), maxOutputSamples), 0.0);

    // Very high quality, linear phase: flat to beyond 0.9 of the lower Nyquist
    // frequency and steep enough above it that nothing folds back.
    const soxr_quality_spec_t quality = soxr_quality_spec (SOXR_VHQ | SOXR_LINEAR_PHASE, 0);
    const soxr_io_spec_t io = soxr_io_spec (SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    size_t produced = 0;
    const soxr_error_t error = soxr_oneshot (rawRate, targetRate, 1, samples.data(), samples.size(), nullptr,
                                             output.data(), output.size(), &produced, &io, &quality, nullptr);
    if (error != nullptr)
        return {};

    output.resize (produced);
    return output;
}

size_t resamplerMarginSamples (double rawRate, double targetRate) noexcept
{
    // The very-high-quality filter spans well under 512 samples of the lower
    // rate on each side; downsampling stretches it by the rate ratio.
    const double stretch = std::max (1.0, rawRate / targetRate);
    return (size_t) std::ceil (512.0 * stretch);
}
} // namespace dsp::detail
