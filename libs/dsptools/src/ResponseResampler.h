#pragma once

#include <cstddef>
#include <vector>

namespace dsp::detail
{
/** Brings a recorded response from rawRate to targetRate (both Hz) with a
    linear-phase, band-limited resampler aligned so that time zero stays at
    sample zero, and returns at most maxOutputSamples samples. Samples before
    time zero (the reconstruction's pre-echo) are dropped, which keeps the
    response free of latency. Allocates; not for the audio thread. */
std::vector<double> resampleResponse (const std::vector<double>& samples, double rawRate, double targetRate,
                                      size_t maxOutputSamples);

/** Input samples beyond the last useful one that the resampler still reads
    when it fills its last output sample. */
size_t resamplerMarginSamples (double rawRate, double targetRate) noexcept;
} // namespace dsp::detail
