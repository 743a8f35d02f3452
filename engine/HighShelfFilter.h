#pragma once

#include "BiquadRun.h"

#include <atomic>

/**
    High-shelf biquad (the audio-EQ-cookbook shelf, direct form I). One object
    serves two channels with separate memories. Every step uses coefficients
    derived from the current gain, frequency and rate (reused while they stay the same).

    Threading: gain and frequency are atomic and may be written from any thread;
    the memories, q and the rate belong to the thread that steps the filter.
*/
class HighShelfFilter
{
public:
    /** Creates a shelf with gain 0 dB and q 5.0; rate and corner in Hz. */
    HighShelfFilter (float sampleRate, float frequency) noexcept;

    /** Sets the rate in Hz used by the next steps. Memories are kept. Not thread-safe. */
    void setSampleRate (float rate) noexcept;

    /** Zeroes the memories when one is not a finite number; finite ones are kept. Not thread-safe. */
    void clearMemoriesIfNotFinite() noexcept { memories.clearIfNotFinite(); }

    /** Sets the shelf gain in dB. Any thread. */
    void setGain (float decibels) noexcept;

    /** The difference equation's coefficients. */
    struct Coefficients
    {
        float a0 = 1.0f, b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

        template <typename Sample>
        [[nodiscard]] Sample output (Sample x, Sample x1, Sample x2, Sample y1, Sample y2) const noexcept
        {
            return (b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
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

    [[nodiscard]] float getGain() const noexcept { return gain.load(); }

private:
    void updateCoefficients() noexcept;

    float sampleRate;
    std::atomic<float> gain { 0.0f };
    std::atomic<float> frequency;
    BiquadMemories memories;
    float q = 5.0f;

    // Coefficients of the last step (divided by a0) and what they were derived from;
    // reused while gain, frequency and rate stay the same.
    struct Derived
    {
        float gain = 0.0f, frequency = -1.0f, rate = 0.0f;
        Coefficients k;
    } derived;
};
