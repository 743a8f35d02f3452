// Last-resort limits on samples: what is not a finite number, or lies far
// beyond any real signal, never reaches a stage's memory or the host.
#pragma once

#include <cmath>

namespace sample_guard
{
/** Inside the chain: far above what real input makes (full scale at the
    highest input gain is 100), far below where the filters' single-precision
    arithmetic overflows. */
inline constexpr float chainCeiling = 1.0e6f;

/** At the output, +60 dB over full scale: far above what real signals make
    with the embedded or any accepted response at any setting (a tone with
    every level control at its top stays near +20 dB through a response at
    the gain bound). A signal matched to a response, such as a sweep played
    backwards through a sweep, can still sum every tap into one peak: this
    holds it. */
inline constexpr float outputCeiling = 1000.0f;

/** Replaces a sample that is not finite by 0 (silence, not a full-scale
    burst) and limits the others to +-ceiling. Samples within the limit stay
    as they are, bit for bit. True when any sample was changed. Real-time safe. */
template <typename Sample>
bool limitSamples (Sample* samples, int numSamples, Sample ceiling) noexcept
{
    // One branch-free pass, which the compiler vectorises, finds out whether anything needs mending at all.
    int outside = 0;
    for (int i = 0; i < numSamples; ++i)
        outside |= static_cast<int> (! (std::abs (samples[i]) <= ceiling)); // true for NaN too
    if (outside == 0)
        return false;

    for (int i = 0; i < numSamples; ++i)
    {
        const Sample x = samples[i];
        if (! (x >= -ceiling && x <= ceiling))
            samples[i] = ! std::isfinite (x) ? Sample (0) : x > 0 ? ceiling : -ceiling;
    }
    return true;
}
} // namespace sample_guard
