/*
 * Helpers that find files under the test-data directory, read them as a column of numbers or as
 * model JSON, and run a DSP model over an input block by block. readModel passes readModelJson's
 * parsed JSON to parse_model_file. runInBlocks calls process and then finalize_ for each block, in
 * that order.
 */
#pragma once

#include "nam/get_dsp.h"

#include <fstream>
#include <string>
#include <vector>

namespace nam::test
{
inline std::string dataPath(const std::string& name)
{
    return std::string(TAVREL_TEST_DATA_DIR) + "/nam/" + name;
}

/** One number per line. */
inline std::vector<double> readColumn(const std::string& name)
{
    std::ifstream file(dataPath(name));
    std::vector<double> values;
    // Reading stops at the end of the file or at the first token that is not a number, so a
    // missing file gives an empty vector.
    for (double v; file >> v;)
        values.push_back(v);
    return values;
}

inline nlohmann::json readModelJson(const std::string& name)
{
    std::ifstream file(dataPath(name));
    return nlohmann::json::parse(file);
}

inline dspData readModel(const std::string& name)
{
    return parse_model_file(readModelJson(name));
}

/** Runs the model over the input in blocks of blockSize frames. */
inline std::vector<double> runInBlocks(DSP& model, std::vector<double> input, int blockSize)
{
    std::vector<double> output(input.size());
    for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t>(blockSize))
    {
        // The last block may be shorter: 64 samples in blocks of 7 give nine blocks of 7 and a
        // final block of 1.
        const int frames = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blockSize), input.size() - start));
        // Each block reads and writes at the same offset, so output[i] always belongs to input[i].
        model.process(input.data() + start, output.data() + start, frames);
        model.finalize_(frames);
    }
    return output;
}
} // namespace nam::test
