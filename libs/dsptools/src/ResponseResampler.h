#pragma once

#include <cstddef>
#include <vector>

namespace dsp::detail
{
/** Brings a recorded response from rawRate to targetRate (both Hz) with a
    minimum-phase, band-limited resampler and returns at most maxOutputSamples
    samples. The magnitude response is kept (a linear-phase filter would ring
    ahead of a response that starts at once, and that part would be lost); the
    price is that the response starts a few samples later (about 0.1 ms).
    Allocates; not for the audio thread. */
std::vector<double> resampleResponse (const std::vector<double>& samples, double rawRate, double targetRate,
                                      size_t maxOutputSamples);

/** Input samples beyond the last useful one that the resampler still reads
    when it fills its last output sample. */
size_t resamplerMarginSamples (double rawRate, double targetRate) noexcept;
} // namespace dsp::detail
