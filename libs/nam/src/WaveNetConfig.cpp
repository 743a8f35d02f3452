/*
 * Turns the JSON "config" of a WaveNet model into a checked WaveNetConfig and throws on the first
 * problem it finds. parseWaveNetConfig checks the top-level keys, then parses each layer array
 * with parseLayerArray. parseLayerArray reads its numbers through the range-checking readers and
 * its activation through parseActivation. Finally parseWaveNetConfig checks that consecutive
 * arrays connect. Every failure goes through refuse, so each error is a std::runtime_error with
 * the same prefix.
 */
#include "WaveNetConfig.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace nam::detail
{
namespace
{
// Generous bounds: far beyond any trained model, yet small enough that a damaged file
// cannot make the runtime reserve absurd amounts of memory.
constexpr int maxChannels = 512;
constexpr int maxKernelSize = 64;
constexpr int maxDilation = 1 << 16;
constexpr int maxLayersPerArray = 256;
constexpr int maxLayerArrays = 16;
// Caps (kernel size − 1) · dilation, the number of frames one layer reads back. The separate caps
// on kernel size and dilation would still allow 63 · 65536.
constexpr std::int64_t maxLookbackPerLayer = 1 << 20;

[[noreturn]] void refuse(const std::string& what)
{
    throw std::runtime_error("WaveNet configuration: " + what);
}

int readInt(const nlohmann::json& object, const char* key, int minimum, int maximum)
{
    const auto found = object.find(key);
    if (found == object.end())
        refuse(std::string("missing \"") + key + "\"");
    if (!found->is_number_integer())
        refuse(std::string("\"") + key + "\" is not a whole number");
    // Read as 64 bits so that an out-of-range value is refused before the narrowing cast instead
    // of wrapping. For example, 100000 for "channels" is refused as outside 1..512.
    const auto value = found->get<std::int64_t>();
    if (value < minimum || value > maximum)
        refuse(std::string("\"") + key + "\" = " + std::to_string(value) + " is outside " + std::to_string(minimum)
               + ".." + std::to_string(maximum));
    return static_cast<int>(value);
}

bool readBool(const nlohmann::json& object, const char* key, bool fallback)
{
    const auto found = object.find(key);
    // An explicit null counts as absent and gives the fallback.
    if (found == object.end() || found->is_null())
        return fallback;
    if (!found->is_boolean())
        refuse(std::string("\"") + key + "\" is not true or false");
    return found->get<bool>();
}

float readFloat(const nlohmann::json& object, const char* key, float fallback)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return fallback;
    if (!found->is_number())
        refuse(std::string("activation parameter \"") + key + "\" is not a number");
    return found->get<float>();
}

void refuseUnknownKeys(const nlohmann::json& object, std::initializer_list<const char*> known, const char* where)
{
    // Any key missing from the known list makes the whole object fail, so an unsupported option is
    // reported rather than skipped.
    for (const auto& item : object.items())
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return item.key() == k; }))
            refuse(std::string(where) + " option \"" + item.key() + "\" is not supported");
}

LayerArrayConfig parseLayerArray(const nlohmann::json& object)
{
    if (!object.is_object())
        refuse("a layer array is not an object");
    refuseUnknownKeys(object,
                      { "input_size", "condition_size", "head_size", "channels", "kernel_size", "dilations",
                        "activation", "gated", "head_bias" },
                      "layer array");

    LayerArrayConfig array;
    // Each count is bounded to 1..maxChannels, so the buffer sizes derived from them stay small.
    array.inputSize = readInt(object, "input_size", 1, maxChannels);
    array.conditionSize = readInt(object, "condition_size", 1, maxChannels);
    array.channels = readInt(object, "channels", 1, maxChannels);
    array.headSize = readInt(object, "head_size", 1, maxChannels);
    array.kernelSize = readInt(object, "kernel_size", 1, maxKernelSize);
    // Both flags default to false when absent or null.
    array.gated = readBool(object, "gated", false);
    array.headBias = readBool(object, "head_bias", false);

    const auto dilations = object.find("dilations");
    if (dilations == object.end() || !dilations->is_array() || dilations->empty())
        refuse("\"dilations\" must be a non-empty list");
    if (dilations->size() > static_cast<std::size_t>(maxLayersPerArray))
        refuse("too many layers in one array");
    for (const auto& d : *dilations)
    {
        // The range is checked on the 64-bit value before get<int>, so the narrowing read below
        // cannot overflow.
        if (!d.is_number_integer() || d.get<std::int64_t>() < 1 || d.get<std::int64_t>() > maxDilation)
            refuse("a dilation is not a whole number in 1.." + std::to_string(maxDilation));
        const int dilation = d.get<int>();
        // Example: kernel size 3 with dilation 65536 reaches 131072 frames back and passes; kernel
        // size 64 with dilation 32768 reaches 2064384 and is refused.
        if (static_cast<std::int64_t>(dilation) * (array.kernelSize - 1) > maxLookbackPerLayer)
            refuse("a layer reaches too far into the past");
        array.dilations.push_back(dilation);
    }

    const auto activation = object.find("activation");
    if (activation == object.end())
        refuse("missing \"activation\"");
    array.activation = parseActivation(*activation);
    const auto& slopes = array.activation.negativeSlopes;
    // A single slope applies to every channel, so only lists longer than one must match the
    // channel count.
    if (slopes.size() > 1 && slopes.size() != static_cast<std::size_t>(array.channels))
        refuse("\"negative_slopes\" must hold one slope per channel");
    return array;
}
} // namespace

ActivationConfig parseActivation(const nlohmann::json& activation)
{
    std::string name;
    const nlohmann::json* parameters = nullptr;
    // The string form carries no parameters; only the object form supplies them.
    if (activation.is_string())
        name = activation.get<std::string>();
    else if (activation.is_object() && activation.contains("type") && activation["type"].is_string())
    {
        name = activation["type"].get<std::string>();
        parameters = &activation;
    }
    else
        refuse("an activation is neither a name nor an object with a \"type\"");

    // For the string form, lookups go to an empty object, so each one finds nothing and takes its
    // default.
    static const nlohmann::json noParameters = nlohmann::json::object();
    const nlohmann::json& p = parameters != nullptr ? *parameters : noParameters;

    ActivationConfig config;
    if (name == "Tanh")
        config.kind = ActivationKind::tanh;
    else if (name == "Fasttanh")
        config.kind = ActivationKind::fastTanh;
    else if (name == "Hardtanh")
        config.kind = ActivationKind::hardTanh;
    else if (name == "ReLU")
        config.kind = ActivationKind::relu;
    else if (name == "LeakyReLU" || name == "PReLU")
    {
        config.kind = ActivationKind::slopedRelu;
        const auto many = p.find("negative_slopes");
        // Only PReLU takes a per-channel list. LeakyReLU, and PReLU without the list, read one
        // negative_slope with default 0.01.
        if (name == "PReLU" && many != p.end() && !many->is_null())
        {
            if (!many->is_array() || many->empty())
                refuse("\"negative_slopes\" must be a non-empty list of numbers");
            for (const auto& s : *many)
            {
                if (!s.is_number())
                    refuse("\"negative_slopes\" must be a non-empty list of numbers");
                // The length of this list is checked against the channel count later, in
                // parseLayerArray.
                config.negativeSlopes.push_back(s.get<float>());
            }
        }
        else
            config.negativeSlopes.push_back(readFloat(p, "negative_slope", 0.01f));
    }
    else if (name == "Sigmoid")
        config.kind = ActivationKind::sigmoid;
    else if (name == "SiLU")
        config.kind = ActivationKind::silu;
    else if (name == "Hardswish")
        config.kind = ActivationKind::hardSwish;
    else if (name == "LeakyHardtanh" || name == "LeakyHardTanh")
    {
        // Both spellings are accepted. The two bounds and two slopes each take their default when
        // absent or null.
        config.kind = ActivationKind::leakyHardTanh;
        config.minValue = readFloat(p, "min_val", -1.0f);
        config.maxValue = readFloat(p, "max_val", 1.0f);
        config.minSlope = readFloat(p, "min_slope", 0.01f);
        config.maxSlope = readFloat(p, "max_slope", 0.01f);
    }
    else if (name == "Softsign")
        config.kind = ActivationKind::softsign;
    else
        refuse("activation \"" + name + "\" is not supported");
    // Kinds other than LeakyReLU, PReLU and LeakyHardtanh keep the default bounds and slopes and
    // an empty slope list.
    return config;
}

WaveNetConfig parseWaveNetConfig(const nlohmann::json& config)
{
    if (!config.is_object())
        refuse("\"config\" is not an object");
    refuseUnknownKeys(config, { "layers", "head", "head_scale", "in_channels", "condition_dsp" }, "WaveNet");

    // head and condition_dsp are accepted only as null; in_channels, if present, must equal 1.
    if (config.contains("head") && !config["head"].is_null())
        refuse("a post-stack \"head\" is not supported");
    if (config.contains("condition_dsp") && !config["condition_dsp"].is_null())
        refuse("\"condition_dsp\" is not supported");
    if (config.contains("in_channels") && config["in_channels"] != 1)
        refuse("only one input channel is supported");

    const auto layers = config.find("layers");
    // At least one array is needed, because the checks below read front() and back().
    if (layers == config.end() || !layers->is_array() || layers->empty())
        refuse("\"layers\" must be a non-empty list");
    if (layers->size() > static_cast<std::size_t>(maxLayerArrays))
        refuse("too many layer arrays");

    WaveNetConfig result;
    for (const auto& layerArray : *layers)
        result.layerArrays.push_back(parseLayerArray(layerArray));

    const auto& arrays = result.layerArrays;
    // The first array's rechannel reads the raw one-channel input.
    if (arrays.front().inputSize != 1)
        refuse("the first layer array must take one input channel");
    for (std::size_t i = 0; i < arrays.size(); ++i)
    {
        // In WaveNet's processSlice the condition tap of every array is the raw input, which has
        // one channel.
        if (arrays[i].conditionSize != 1)
            refuse("the condition must be the one input channel");
        // Array i rechannels the previous array's arrayOutput, which has that array's channel
        // count.
        if (i > 0 && arrays[i].inputSize != arrays[i - 1].channels)
            refuse("layer array " + std::to_string(i) + " must take the previous array's channels as input");
        // The previous head writes straight into this array's head sum, which has as many rows as
        // this array has channels.
        if (i > 0 && arrays[i].channels != arrays[i - 1].headSize)
            refuse("layer array " + std::to_string(i) + " must have as many channels as the previous head size");
    }
    // processSlice reads one row of the last head per frame as the output sample.
    if (arrays.back().headSize != 1)
        refuse("the last head must have one output channel");
    return result;
}
} // namespace nam::detail
