#pragma once

#include <cstdint>
#include <memory>

/**
    One damped feedback comb of the reverb: a line of `length` samples whose
    output is low-passed (damp) and fed back (feedback) into its input.
    A plain record that the reverb fills and steps a chunk at a time;
    process() is the single step those chunks reproduce bit for bit.
*/
struct CombFilter
{
    /**
        One step with input x for the given room size (feedback = roomSize * 0.28 + 0.7).
        Returns the line's output. Needs a buffer. Real-time safe.
    */
    float process (float x, float roomSize) noexcept
    {
        const float out = buffer[index];
        feedback = roomSize * 0.28f + 0.7f;
        store = (1.0f - damp) * out + damp * store;
        buffer[index] = store * feedback + x;
        if (++index >= length)
            index = 0;
        return out;
    }

    std::unique_ptr<float[]> buffer;
    std::uint16_t length = 0;
    int index = 0;
    float damp = 0.0f;
    float feedback = 0.0f;
    float store = 0.0f;
};
