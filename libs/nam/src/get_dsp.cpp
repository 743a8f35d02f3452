/*
 * Turns a model file into a WaveNet that is ready to run. A path is read and parsed as JSON,
 * parse_model_file checks the object's shape and copies its fields into dspData, and build refuses
 * deep nesting, versions outside 0.5.x and any architecture but WaveNet before it parses the
 * configuration and constructs the model. get_dsp picks the best kernel level the CPU offers,
 * while detail::get_dsp_with_kernels takes a level and checks it first. Every failure reaches the
 * caller as std::runtime_error, and the returned model has already been reset.
 */
#include "nam/get_dsp.h"

#include "Kernels.h"
#include "WaveNet.h"
#include "WaveNetConfig.h"
#include "nam/detail/kernel_level.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace nam
{
namespace
{
// The runtime implements the classic WaveNet of file format 0.5.x, the format every model
// the program ships is written in.
/** A run of digits without its leading zeros ("007" -> "7", "000" -> "0"). */
std::string withoutLeadingZeros(const std::string& digits)
{
    const auto first = digits.find_first_not_of('0');
    return first == std::string::npos ? "0" : digits.substr(first);
}

// Each character is either a dot that starts a new part or a digit added to the current part. So
// "0.5.12" and "00.05.3" pass, "0.5", "0.5.x" and "0..5" fail the form check, and "1.0.0" or
// "0.6.0" fail the version check.
void checkVersion(const std::string& version)
{
    // Three dot-separated runs of digits, nothing else.
    std::vector<std::string> parts(1);
    bool onlyDigitsAndDots = true;
    for (const char c : version)
    {
        if (c == '.')
            parts.emplace_back();
        else if (c >= '0' && c <= '9')
            parts.back() += c;
        else
            onlyDigitsAndDots = false;
    }
    const bool wellFormed = onlyDigitsAndDots && parts.size() == 3 && !parts[0].empty() && !parts[1].empty() && !parts[2].empty();
    if (!wellFormed)
        throw std::runtime_error("model file version \"" + version + "\" is not of the form MAJOR.MINOR.PATCH");
    if (withoutLeadingZeros(parts[0]) != "0" || withoutLeadingZeros(parts[1]) != "5")
        throw std::runtime_error("model file version " + version + " is not supported (only 0.5.x)");
}

/** Nesting depth of a parsed value, walked with a stack of our own; stops past `limit`. */
int nestingOf(const nlohmann::json& value, int limit)
{
    // Uses a stack of its own instead of recursion, so deep input cannot exhaust the call stack
    // here. Only arrays and objects add a level: a bare number gives 0 and {"a":[1]} gives 2. The
    // walk stops as soon as any level passes limit.
    std::vector<std::pair<const nlohmann::json*, int>> pending { { &value, 0 } };
    int deepest = 0;
    while (!pending.empty())
    {
        const auto [current, depth] = pending.back();
        pending.pop_back();
        if (!current->is_structured())
            continue;
        deepest = std::max(deepest, depth + 1);
        if (deepest > limit)
            return deepest;
        for (const auto& child : *current)
            pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

void refuseDeepNesting(const nlohmann::json& value, const char* what)
{
    if (nestingOf(value, kMaxModelNesting) > kMaxModelNesting)
        throw std::runtime_error(std::string(what) + " is nested deeper than " + std::to_string(kMaxModelNesting)
                                 + " levels, more than any model needs");
}

std::optional<double> readOptionalNumber(const nlohmann::json& metadata, const char* key)
{
    // The metadata may be null or of any type. A missing key or a value that is not a number
    // counts as absent, so such entries are ignored and do not fail the load.
    if (!metadata.is_object())
        return std::nullopt;
    const auto found = metadata.find(key);
    if (found == metadata.end() || !found->is_number())
        return std::nullopt;
    return found->get<double>();
}

std::unique_ptr<DSP> build(dspData& data, detail::KernelLevel level)
{
    // These checks run before the configuration is read, so the WaveNet parser only ever sees
    // input within these bounds.
    refuseDeepNesting(data.config, "the model's \"config\"");
    refuseDeepNesting(data.metadata, "the model's \"metadata\"");
    checkVersion(data.version);
    if (data.architecture != "WaveNet")
        throw std::runtime_error("model architecture \"" + data.architecture + "\" is not supported (only WaveNet)");

    detail::WaveNetConfig config;
    // JSON errors from the configuration parser are rethrown as runtime_error, so callers catch a
    // single exception type for every load failure.
    try
    {
        config = detail::parseWaveNetConfig(data.config);
    }
    catch (const nlohmann::json::exception& e)
    {
        throw std::runtime_error(std::string("WaveNet configuration: ") + e.what());
    }

    auto model = std::make_unique<detail::WaveNet>(config, data.weights, data.expected_sample_rate, detail::kernelsFor(level));
    // Each level is optional; when an entry is absent, the model keeps its own setting.
    if (const auto loudness = readOptionalNumber(data.metadata, "loudness"))
        model->SetLoudness(*loudness);
    if (const auto level = readOptionalNumber(data.metadata, "input_level_dbu"))
        model->SetInputLevel(*level);
    if (const auto level = readOptionalNumber(data.metadata, "output_level_dbu"))
        model->SetOutputLevel(*level);

    // Ready to run without a further call: buffers exist and the histories hold the steady
    // state of silence, for blocks of up to 4096 frames.
    const double rate = data.expected_sample_rate > 0.0 ? data.expected_sample_rate : 48000.0;
    // A rate that is zero, negative or NaN fails the test above, so the reset uses 48000.
    model->Reset(rate, 4096);
    return model;
}
} // namespace

// Counts [ and { that lie outside strings, working on the raw text before it is parsed. Inside a
// string a backslash skips the next character, so an escaped quote does not end the string.
// Closing brackets at depth 0 are ignored. For {"a":"[[","b":[1]} the result is 2.
int json_text_nesting(std::string_view text, int limit)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text)
    {
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit)
                return deepest;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return deepest;
}

std::unique_ptr<DSP> get_dsp(dspData& data)
{
    return build(data, detail::bestKernelLevel());
}

dspData parse_model_file(const nlohmann::json& modelFile)
{
    // The checks go from the outside in: the object, its nesting, the required keys, then their
    // types.
    if (!modelFile.is_object())
        throw std::runtime_error("a model file must hold one JSON object");
    refuseDeepNesting(modelFile, "the model file");
    for (const char* key : { "version", "architecture", "config", "weights" })
        if (!modelFile.contains(key))
            throw std::runtime_error(std::string("the model file has no \"") + key + "\"");
    if (!modelFile["version"].is_string() || !modelFile["architecture"].is_string())
        throw std::runtime_error("\"version\" and \"architecture\" must be text");
    const auto& weights = modelFile["weights"];
    if (!weights.is_array())
        throw std::runtime_error("\"weights\" must be a list of numbers");

    dspData data;
    data.version = modelFile["version"].get<std::string>();
    data.architecture = modelFile["architecture"].get<std::string>();
    data.config = modelFile["config"];
    if (modelFile.contains("metadata"))
        data.metadata = modelFile["metadata"];
    // Each weight must be a number and is narrowed to float; a single string or null anywhere
    // rejects the whole file.
    data.weights.reserve(weights.size());
    for (const auto& w : weights)
    {
        if (!w.is_number())
            throw std::runtime_error("\"weights\" must be a list of numbers");
        data.weights.push_back(w.get<float>());
    }
    if (modelFile.contains("sample_rate") && modelFile["sample_rate"].is_number())
        data.expected_sample_rate = modelFile["sample_rate"].get<double>();
    return data;
}

std::unique_ptr<DSP> get_dsp(const nlohmann::json& modelFile)
{
    dspData data = parse_model_file(modelFile);
    return get_dsp(data);
}

std::unique_ptr<DSP> get_dsp(const std::filesystem::path& modelPath)
{
    // Binary mode passes the bytes to the parser unchanged; parse errors are rethrown with the
    // path in the message.
    std::ifstream file(modelPath, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot open model file " + modelPath.string());
    nlohmann::json parsed;
    try
    {
        parsed = nlohmann::json::parse(file);
    }
    catch (const nlohmann::json::exception& e)
    {
        throw std::runtime_error("model file " + modelPath.string() + " is not valid JSON: " + e.what());
    }
    return get_dsp(parsed);
}

namespace detail
{
std::unique_ptr<DSP> get_dsp_with_kernels(dspData& data, KernelLevel level)
{
    // Refusing the level here keeps build from using kernels this CPU cannot execute.
    if (!cpuSupports(level))
        throw std::runtime_error("this CPU cannot run the requested kernel level");
    return build(data, level);
}
} // namespace detail
} // namespace nam
