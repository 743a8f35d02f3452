#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace nam::detail
{
/** Hands out a model's flat weight list in order and notices when it runs short or long. */
class WeightReader
{
public:
    explicit WeightReader(const std::vector<float>& weightList) noexcept : weights(weightList) {}

    float next()
    {
        if (position >= weights.size())
            throw std::runtime_error("the model file has too few weights for its configuration ("
                                     + std::to_string(weights.size()) + ")");
        return weights[position++];
    }

    /** Throws unless every weight has been taken. */
    void expectEnd() const
    {
        if (position != weights.size())
            throw std::runtime_error("the model file has " + std::to_string(weights.size())
                                     + " weights but its configuration uses " + std::to_string(position));
    }

private:
    const std::vector<float>& weights;
    std::size_t position = 0;
};
} // namespace nam::detail
