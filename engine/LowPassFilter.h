#pragma once

#include "FloatPair.h"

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
        Coefficients and memories held apart from the filter for a run of steps
        during which the settings stay as they were when the run began; the
        memories go back to the filter when the run ends. Keeping them in
        locals lets a block run without reloading them per sample, with the
        very same arithmetic as process(). A run steps one channel (float) or
        both channels at once (FloatPair).
    */
    template <typename Sample>
    class Run
    {
    public:
        Run (const Run&) = delete;
        Run& operator= (const Run&) = delete;
        ~Run() noexcept
        {
            ChannelMemory<Sample>::store (memory.x1, slot, x1);
            ChannelMemory<Sample>::store (memory.x2, slot, x2);
            ChannelMemory<Sample>::store (memory.y1, slot, y1);
            ChannelMemory<Sample>::store (memory.y2, slot, y2);
        }

        /** Filters the next sample. */
        [[nodiscard]] Sample step (Sample x) noexcept
        {
            const Sample y = k.b0 * x + k.b1 * x1 + k.b2 * x2 - k.a1 * y1 - k.a2 * y2;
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
            float (&x1)[2];
            float (&x2)[2];
            float (&y1)[2];
            float (&y2)[2];
        };

        Run (Memory m, int memorySlot, const Coefficients& c) noexcept
            : memory (m), slot (memorySlot),
              x1 (ChannelMemory<Sample>::load (m.x1, memorySlot)), x2 (ChannelMemory<Sample>::load (m.x2, memorySlot)),
              y1 (ChannelMemory<Sample>::load (m.y1, memorySlot)), y2 (ChannelMemory<Sample>::load (m.y2, memorySlot)),
              k (c)
        {
        }

        Memory memory;
        const int slot;
        Sample x1, x2, y1, y2;
        const Coefficients k;
    };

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
