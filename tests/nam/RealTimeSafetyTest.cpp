/*
 * Checks first that the allocation counter sees malloc, make_unique, vector growth and aligned
 * array new, then that three WaveNet models allocate nothing while processing blocks of many
 * sizes. Each CountingScope's allocations() is read as a running total since the scope opened.
 * Both tests skip when allocationCounterAvailable() reports that this build cannot count.
 */
#include "AllocationCounter.h"
#include "ModelTestData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using namespace nam::test;

// Keeps the optimiser from removing an allocation whose result is never used.
void* volatile escaped = nullptr;

TEST(AllocationCounter, seesMallocNewAndContainerGrowth)
{
    if (!allocationCounterAvailable())
        GTEST_SKIP() << "allocations are counted through glibc without a sanitizer, not in this build";

    std::size_t seen[4] {};
    {
        CountingScope scope;
        // Calling malloc through a volatile function pointer stops the compiler from folding or
        // removing the call.
        void* (*volatile allocate)(std::size_t) = std::malloc;
        void* raw = allocate(16);
        escaped = raw;
        seen[0] = scope.allocations();
        auto owned = std::make_unique<int>(3);
        escaped = owned.get();
        seen[1] = scope.allocations();
        std::vector<float> grown(1000);
        escaped = grown.data();
        seen[2] = scope.allocations();
        // Aligned array new takes its own operator new overload, so it must raise the total to
        // exactly 4.
        auto* aligned = new (std::align_val_t { 64 }) float[100];
        escaped = aligned;
        seen[3] = scope.allocations();
        ::operator delete[](aligned, std::align_val_t { 64 });
        std::free(raw);
    }
    EXPECT_EQ(seen[0], 1u);
    EXPECT_EQ(seen[1], 2u);
    EXPECT_EQ(seen[2], 3u);
    EXPECT_EQ(seen[3], 4u);
}

TEST(WaveNet, allocatesNothingWhileProcessingAnyBlockSize)
{
    if (!allocationCounterAvailable())
        GTEST_SKIP() << "allocations are counted through glibc without a sanitizer, not in this build";

    const auto input = readColumn("input_4096.txt");
    // 20000 samples tile the 4096-sample input and cover the block sequence below, which sums to
    // 12876 frames.
    std::vector<double> signal(20000);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = input[i % input.size()];
    std::vector<double> output(signal.size());

    for (const char* name : { "wavenet_standard_random.nam", "wavenet_gated_c2_k2.nam", "wavenet_2arrays_tanh.nam" })
    {
        SCOPED_TRACE(name);
        auto model = nam::get_dsp(std::filesystem::path(dataPath(name)));
        // Loading and Reset run before the scope opens, so any allocation they make is not
        // counted.
        model->Reset(48000.0, 512);

        CountingScope scope;
        std::size_t position = 0;
        // Blocks below, at and far above the prepared maximum, long enough to make every
        // layer's history wrap several times.
        for (const int frames : { 1, 7, 64, 512, 4096, 8192, 1, 3 })
        {
            model->process(signal.data() + position, output.data() + position, frames);
            model->finalize_(frames);
            position += static_cast<std::size_t>(frames);
        }
        const std::size_t allocations = scope.allocations();
        EXPECT_EQ(allocations, 0u);
    }
}
} // namespace
