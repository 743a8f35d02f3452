#pragma once

#include "Kernels.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace nam::detail
{
struct ActivationConfig
{
    ActivationKind kind = ActivationKind::tanh;
    float minValue = -1.0f, maxValue = 1.0f, minSlope = 0.01f, maxSlope = 0.01f;
    std::vector<float> negativeSlopes; // one per channel, or a single slope for all
};

struct LayerArrayConfig
{
    int inputSize = 1;
    int conditionSize = 1;
    int channels = 1;
    int headSize = 1;
    int kernelSize = 1;
    std::vector<int> dilations;
    ActivationConfig activation;
    bool gated = false;
    bool headBias = false;
};

struct WaveNetConfig
{
    std::vector<LayerArrayConfig> layerArrays;
};

/** Reads and checks the "config" object of a WaveNet model file of format 0.5.x. Throws
    std::runtime_error naming the first key or value it refuses. */
WaveNetConfig parseWaveNetConfig(const nlohmann::json& config);

/** Reads an activation given by name or as an object {"type": name, parameters...}. */
ActivationConfig parseActivation(const nlohmann::json& activation);
} // namespace nam::detail
