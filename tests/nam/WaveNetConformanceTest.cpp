#include "ModelTestData.h"
#include "nam/detail/kernel_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace
{
using nam::detail::KernelLevel;
using namespace nam::test;

struct Vector
{
    const char* model;
    const char* input;
    bool prewarmed;
};

// Outputs of the trained-model presets are small (peak about 0.013), so their tolerance is
// relative to the peak; the hand-made models' outputs are of order one.
constexpr Vector vectors[] = {
    { "wavenet_1array_c2_k3_tanh", "input_64.txt", false },
    { "wavenet_1array_c2_k3_tanh", "input_64.txt", true },
    { "wavenet_2arrays_tanh", "input_64.txt", false },
    { "wavenet_2arrays_tanh", "input_64.txt", true },
    { "wavenet_gated_c2_k2", "input_64.txt", false },
    { "wavenet_gated_c2_k2", "input_64.txt", true },
    { "wavenet_nano_random", "input_4096.txt", false },
    { "wavenet_nano_random", "input_4096.txt", true },
    { "wavenet_feather_random", "input_4096.txt", false },
    { "wavenet_feather_random", "input_4096.txt", true },
    { "wavenet_standard_random", "input_4096.txt", false },
    { "wavenet_standard_random", "input_4096.txt", true },
};

class WaveNetConformance : public testing::TestWithParam<std::tuple<Vector, int, KernelLevel>>
{
};

TEST_P(WaveNetConformance, matchesTheRecordedOutputWithinFloatTolerance)
{
    // Each case pairs one recorded model/input vector with a block size and a kernel level, and
    // skips levels this CPU cannot run.
    const auto [vector, blockSize, level] = GetParam();
    if (!nam::detail::cpuSupports(level))
        GTEST_SKIP() << "this CPU lacks the instruction set";

    auto data = readModel(std::string(vector.model) + ".nam");
    auto model = nam::detail::get_dsp_with_kernels(data, level);
    // Cold vectors turn off prewarm and reset at the tested block size. Prewarmed vectors skip
    // Reset here and use the model as get_dsp_with_kernels returns it.
    if (!vector.prewarmed)
    {
        model->SetPrewarmOnReset(false);
        model->Reset(48000.0, blockSize);
    }

    const auto input = readColumn(vector.input);
    // The expected file depends on the prewarm choice, for example
    // wavenet_gated_c2_k2.cold.expected.txt.
    const auto expected = readColumn(std::string(vector.model) + (vector.prewarmed ? ".prewarm" : ".cold") + ".expected.txt");
    // Both columns must have the same length before they are compared index by index.
    ASSERT_EQ(input.size(), expected.size());
    const auto output = runInBlocks(*model, input, blockSize);

    double peak = 0.0;
    for (const double e : expected)
        peak = std::max(peak, std::abs(e));
    // For a peak below 0.1 the tolerance is relative: a peak of 0.013 gives 1.3e-7. From 0.1
    // upward it is at least 1e-5: a peak of 0.5 gives 1e-5, and a peak of 2 gives 2e-5.
    const double tolerance = 1e-5 * std::max(peak, peak < 0.1 ? peak : 1.0);
    double worst = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        worst = std::max(worst, std::abs(output[i] - expected[i]));
    EXPECT_LE(worst, tolerance) << "peak " << peak;
}

std::string vectorName(const testing::TestParamInfo<WaveNetConformance::ParamType>& info)
{
    const auto& [vector, blockSize, level] = info.param;
    // This builds names such as wavenet_gated_c2_k2_cold_block7_avx2. Any level other than avx2 is
    // labelled baseline.
    return std::string(vector.model) + (vector.prewarmed ? "_prewarmed" : "_cold") + "_block" + std::to_string(blockSize)
           + (level == KernelLevel::avx2 ? "_avx2" : "_baseline");
}

// 12 vectors, 4 block sizes and 2 kernel levels give 96 cases.
INSTANTIATE_TEST_SUITE_P(AllWaveNetVectors, WaveNetConformance,
                         testing::Combine(testing::ValuesIn(vectors), testing::Values(1, 7, 64, 4096),
                                          testing::Values(KernelLevel::baseline, KernelLevel::avx2)),
                         vectorName);
} // namespace
