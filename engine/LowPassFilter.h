#pragma once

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

    /** Sets the quality factor, used from the next step on. */
    void setQ (float newQ) noexcept;

    /** Filters one sample of channel 0 or 1. Audio thread, real-time safe. */
    [[nodiscard]] float process (float x, int channel) noexcept;

private:
    float sampleRate;
    float frequency;
    float x1[2] {}, x2[2] {};
    float y1[2] {}, y2[2] {};
    float q = 0.707f;
    float w;

    // Coefficients of the last step and the w and q they came from; reused while both stay the same.
    struct Derived
    {
        float w = -1.0f, q = 0.0f;
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    } derived;
};
