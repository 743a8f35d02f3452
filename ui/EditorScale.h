#pragma once

#include <algorithm>
#include <cmath>

/** The scales at which the editor draws its 980-pixel design. */
namespace EditorScale
{
/** The two scales that the scale toggle switches between. */
constexpr double full = 1.0;
constexpr double reduced = 0.75;

/** Range of scales that still give a usable window. */
constexpr double minimum = 0.25;
constexpr double maximum = 4.0;

/** A requested scale (a restored state may carry anything) brought into the
    usable range; values that are no scale at all (zero, negative, not a
    number) give the reduced scale. */
[[nodiscard]] inline double usable (double requested) noexcept
{
    if (! std::isfinite (requested) || requested <= 0.0)
        return reduced;
    return std::clamp (requested, minimum, maximum);
}
} // namespace EditorScale
