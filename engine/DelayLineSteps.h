#pragma once

/** What the mono and the stereo delay share: the voicing of their echoes,
    their longest time, and how a position steps along a line. */
namespace delay_detail
{
constexpr float echoHighPassHz = 150.0f;
constexpr float echoLowPassHz = 5000.0f;
constexpr double maximumSeconds = 3.0;

/** The position after `position` on a line of `length`: one that lies at or beyond a shortened length wraps modulo. */
inline int nextPosition (int position, int length) noexcept
{
    const int next = position + 1;
    return next < length ? next : next % length;
}
} // namespace delay_detail
