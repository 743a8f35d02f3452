#pragma once

#include "FilterSafety.h"
#include "FloatPair.h"

/** The four memories of a two-channel direct-form biquad, one slot per channel. */
struct BiquadMemories
{
    float x1[2] {}, x2[2] {};
    float y1[2] {}, y2[2] {};

    /** Zeroes all four when any of them is not a finite number. */
    void clearIfNotFinite() noexcept { filter_safety::clearAllIfAnyNotFinite ({ x1, x2, y1, y2 }, 2); }
};

/**
    Coefficients and memories of a direct-form biquad held apart from the
    filter for a run of steps during which the settings stay as they were when
    the run began; the memories go back to the filter when the run ends.
    Keeping them in locals lets a block run without reloading them per sample,
    with the very same arithmetic as a single step. A run steps one channel
    (float) or both channels at once (FloatPair).

    Coefficients supplies the difference equation as
    `output (x, x1, x2, y1, y2)`, so that each filter keeps its own rounding.
*/
template <typename Sample, typename Coefficients>
class BiquadRun
{
public:
    /** Takes the memories of channel slot 0 or 1 (a pair takes both). Made by the filter's beginRun(). */
    BiquadRun (BiquadMemories& m, int memorySlot, const Coefficients& c) noexcept
        : memory (m), slot (memorySlot),
          x1 (ChannelMemory<Sample>::load (m.x1, memorySlot)), x2 (ChannelMemory<Sample>::load (m.x2, memorySlot)),
          y1 (ChannelMemory<Sample>::load (m.y1, memorySlot)), y2 (ChannelMemory<Sample>::load (m.y2, memorySlot)),
          k (c)
    {
    }

    BiquadRun (const BiquadRun&) = delete;
    BiquadRun& operator= (const BiquadRun&) = delete;

    ~BiquadRun() noexcept
    {
        ChannelMemory<Sample>::store (memory.x1, slot, x1);
        ChannelMemory<Sample>::store (memory.x2, slot, x2);
        ChannelMemory<Sample>::store (memory.y1, slot, y1);
        ChannelMemory<Sample>::store (memory.y2, slot, y2);
    }

    /** Filters the next sample. */
    [[nodiscard]] Sample step (Sample x) noexcept
    {
        const Sample y = k.output (x, x1, x2, y1, y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    BiquadMemories& memory;
    const int slot;
    Sample x1, x2, y1, y2;
    const Coefficients k;
};
