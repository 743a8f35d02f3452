#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>

/** Guards shared by the tone filters: designs that stay stable at every rate,
    and memories that cannot stay poisoned. */
namespace filter_safety
{
/** Share of the rate that a centre, corner or bandwidth may reach. At the
    Nyquist frequency and beyond the designs' tangents turn negative or
    infinite and the filter runs away; just below it they stay stable. From
    about 29.7 kHz up no filter of the tone stage is limited. */
constexpr float highestShareOfRate = 0.49f;

/** A frequency in Hz, held just below the Nyquist frequency of the rate. */
inline float belowNyquist (float hz, float rate) noexcept
{
    return std::min (hz, highestShareOfRate * rate);
}

/** The memory slot of a channel: an index other than 1 uses channel 0's
    memory, never memory outside the filter. */
constexpr int memorySlot (int channel) noexcept { return channel == 1 ? 1 : 0; }

/** Clears every memory of the lists when any of them is not a finite number. */
inline void clearAllIfAnyNotFinite (std::initializer_list<float*> memories, int count) noexcept
{
    bool finite = true;
    for (auto* memory : memories)
        for (int i = 0; i < count; ++i)
            finite = finite && std::isfinite (memory[i]);

    if (! finite)
        for (auto* memory : memories)
            std::fill (memory, memory + count, 0.0f);
}
} // namespace filter_safety
