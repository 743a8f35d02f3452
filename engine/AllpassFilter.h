#pragma once

#include <cstdint>
#include <memory>

/**
    One series stage of the reverb. It is a pure delay of `length` samples,
    with no feed-forward or feedback gain. A plain record that the reverb fills
    and steps a chunk at a time; process() is the single step it reproduces.
*/
struct AllpassFilter
{
    /** One step: returns the sample written `length` steps ago. Needs a buffer. Real-time safe. */
    float process (float x) noexcept
    {
        const float out = buffer[index];
        buffer[index] = x;
        if (++index >= length)
            index = 0;
        return out;
    }

    std::unique_ptr<float[]> buffer;
    std::uint16_t length = 0;
    int index = 0;
};
