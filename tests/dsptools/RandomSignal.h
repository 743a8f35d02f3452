#pragma once

#include <random>
#include <vector>

namespace tavrel::test
{
/** Uniform noise in [-1, 1), the same for the same seed. */
inline std::vector<double> randomSignal (size_t length, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<double> signal (length);
    for (auto& s : signal)
        s = uniform (generator);
    return signal;
}
} // namespace tavrel::test
