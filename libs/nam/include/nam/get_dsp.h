#pragma once

#include "nam/dsp.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nam
{
/** Deepest nesting of objects and arrays that a model file or record may have. Real models
    need about five levels; deeper ones are refused before anything copies or prints them,
    since those walks are recursive and a file nested a hundred thousand levels deep would
    overflow the stack. */
constexpr int kMaxModelNesting = 64;

/** Nesting depth of JSON text, counted over its brackets with strings skipped, without
    parsing it and without recursion. Counting stops once the depth passes `limit`, so a
    result above `limit` means "too deep". */
int json_text_nesting(std::string_view text, int limit = kMaxModelNesting);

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
    runtime does not understand, for a configuration or metadata nested deeper than
    kMaxModelNesting and for a weight list that does not fit the configuration.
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
    key is missing or has the wrong type, or when the file is nested deeper than
    kMaxModelNesting (checked before anything is copied). */
dspData parse_model_file(const nlohmann::json& modelFile);
} // namespace nam
