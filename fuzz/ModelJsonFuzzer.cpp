// Model files: any JSON text must either build a model that runs or be
// refused with an exception, never crash, hang or allocate without bound.
#include <nam/get_dsp.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto parsed = nlohmann::json::parse (data, data + size, nullptr, false);
    if (parsed.is_discarded())
        return 0;

    std::unique_ptr<nam::DSP> model;
    try
    {
        model = nam::get_dsp (parsed);
    }
    catch (const std::exception&)
    {
        return 0; // refused: the loader leaves the slot empty
    }
    if (model == nullptr)
        return 0;

    std::vector<double> input (257), output (257);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.25 * (double) ((i * 37) % 17) / 17.0 - 0.125;
    model->process (input.data(), output.data(), 1);
    model->process (input.data(), output.data(), (int) input.size());
    model->finalize_ ((int) input.size());
    return 0;
}
