#pragma once

#include "nam/dsp.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace nam
{
/** The contents of a model file, already taken apart. */
struct dspData
{
    std::string version;
    std::string architecture;
    nlohmann::json config;
    nlohmann::json metadata;
    std::vector<float> weights;
    double expected_sample_rate = UNKNOWN_EXPECTED_SAMPLE_RATE;
};

/**
    Builds the model a record describes, ready to process: its buffers exist and it has been
    prewarmed for blocks of up to 4096 frames, so no further call is needed.

    Accepts WaveNet models of file format 0.5.x. Throws std::runtime_error whose message
    names what was refused for any other architecture or version, for a configuration the
    runtime does not understand and for a weight list that does not fit the configuration.
    Not real-time safe.
*/
std::unique_ptr<DSP> get_dsp(dspData& data);

/** Same as above, from a parsed model file (keys "version", "architecture", "config",
    "weights", optional "metadata" and "sample_rate"). Throws std::runtime_error. */
std::unique_ptr<DSP> get_dsp(const nlohmann::json& modelFile);

/** Same as above, reading and parsing the model file at the given path. Throws
    std::runtime_error when the file cannot be read or parsed. */
std::unique_ptr<DSP> get_dsp(const std::filesystem::path& modelPath);

/** Takes a parsed model file apart into a record. Throws std::runtime_error when a required
    key is missing or has the wrong type. */
dspData parse_model_file(const nlohmann::json& modelFile);
} // namespace nam
