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

    /** The difference equation's coefficients. */
    struct Coefficients
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    /**
        One channel's coefficients and memories, held apart from the filter for
        a run of steps during which the settings stay as they were when the run
        began; the memories go back to the filter when the run ends. Keeping
        them in locals lets a block run without reloading them per sample, with
        the very same arithmetic as process().
    */
    class ChannelRun
    {
    public:
        ChannelRun (const ChannelRun&) = delete;
        ChannelRun& operator= (const ChannelRun&) = delete;
        ~ChannelRun() noexcept
        {
            memory.x1 = x1;
            memory.x2 = x2;
            memory.y1 = y1;
            memory.y2 = y2;
        }

        /** Filters the channel's next sample. */
        [[nodiscard]] float step (float x) noexcept
        {
            const float y = k.b0 * x + k.b1 * x1 + k.b2 * x2 - k.a1 * y1 - k.a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }

    private:
        friend class LowPassFilter;
        struct Memory
        {
            float& x1;
            float& x2;
            float& y1;
            float& y2;
        };

        ChannelRun (Memory m, const Coefficients& c) noexcept
            : memory (m), x1 (m.x1), x2 (m.x2), y1 (m.y1), y2 (m.y2), k (c)
        {
        }

        Memory memory;
        float x1, x2, y1, y2;
        const Coefficients k;
    };

    /** Starts a run of steps on channel 0 or 1 with the current settings. Audio thread, real-time safe. */
    [[nodiscard]] ChannelRun beginRun (int channel) noexcept;

    /** Filters one sample of channel 0 or 1. Audio thread, real-time safe. */
    [[nodiscard]] float process (float x, int channel) noexcept { return beginRun (channel).step (x); }

private:
    void updateCoefficients() noexcept;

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
        Coefficients k;
    } derived;
};
