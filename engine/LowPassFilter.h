#pragma once

#include "BiquadRun.h"

/**
    Second-order low-pass by the bilinear transform (direct form I). One object
    serves two channels with separate memories. Every step uses coefficients
    derived from the current angular frequency and q (reused while they stay the same).

    Threading: all fields belong to the thread that steps the filter; set the
    rate and q before processing starts or from that thread.
*/
class LowPassFilter
{
public:
    /** Creates a low-pass with q 0.707; rate and cut-off in Hz. */
    LowPassFilter (float sampleRate, float frequency) noexcept;

    /** Sets the rate in Hz and recomputes the angular frequency; returns the cut-off in Hz. Memories are kept. */
    float setSampleRate (float rate) noexcept;

    /** Zeroes the memories when one is not a finite number; finite ones are kept. */
    void clearMemoriesIfNotFinite() noexcept { memories.clearIfNotFinite(); }

    /** Sets the quality factor, used from the next step on. */
    void setQ (float newQ) noexcept;

    /** The difference equation's coefficients. */
    struct Coefficients
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

        template <typename Sample>
        [[nodiscard]] Sample output (Sample x, Sample x1, Sample x2, Sample y1, Sample y2) const noexcept
        {
            return b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        }
    };

    /** A run of steps with fixed settings on one channel (float) or both (FloatPair); see BiquadRun. */
    template <typename Sample>
    using Run = BiquadRun<Sample, Coefficients>;

    /** Starts a run of steps on channel 0 or 1 with the current settings. Audio thread, real-time safe. */
    [[nodiscard]] Run<float> beginRun (int channel) noexcept;

    /** Starts a run of steps on both channels at once with the current settings. Audio thread, real-time safe. */
    [[nodiscard]] Run<FloatPair> beginPairRun() noexcept;

    /** Filters one sample of channel 0 or 1. Audio thread, real-time safe. */
    [[nodiscard]] float process (float x, int channel) noexcept { return beginRun (channel).step (x); }

private:
    void updateCoefficients() noexcept;

    float sampleRate;
    float frequency;
    BiquadMemories memories;
    float q = 0.707f;
    float w;

    // Coefficients of the last step and the w and q they came from; reused while both stay the same.
    struct Derived
    {
        float w = -1.0f, q = 0.0f;
        Coefficients k;
    } derived;
};
