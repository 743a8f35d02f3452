#pragma once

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

    /** Sets the shelf gain in dB. Any thread. */
    void setGain (float decibels) noexcept;

    /** Filters one sample of channel 0 or 1. Audio thread, real-time safe. */
    [[nodiscard]] float process (float x, int channel) noexcept;

    [[nodiscard]] float getGain() const noexcept { return gain.load(); }

private:
    float sampleRate;
    std::atomic<float> gain { 0.0f };
    std::atomic<float> frequency;
    float x1[2] {}, x2[2] {};
    float y1[2] {}, y2[2] {};
    float q = 5.0f;

    // Coefficients of the last step (divided by a0) and what they were derived from;
    // reused while gain, frequency and rate stay the same.
    struct Derived
    {
        float gain = 0.0f, frequency = -1.0f, rate = 0.0f;
        float a0 = 1.0f, b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    } derived;
};
