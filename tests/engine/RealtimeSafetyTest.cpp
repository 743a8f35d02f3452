#include "AllocationHook.h"
#include "ChainFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace tavrel::chaintest;
using tavrel::test::AllocationCounts;
using tavrel::test::ScopedAllocationCounter;

namespace
{
int* volatile keptAllocation = nullptr;

/** Runs the given blocks through processBlock with the counter open around each call only. */
AllocationCounts countedBlocks (EqAudioProcessor& processor, int channels, int blockSize, int numBlocks)
{
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    AllocationCounts total;
    juce::Random random (1);
    for (int b = 0; b < numBlocks; ++b)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, (random.nextFloat() - 0.5f) * 0.5f);

        ScopedAllocationCounter counter;
        processor.processBlock (buffer, midi);
        const auto counts = counter.counts();
        total.allocations += counts.allocations;
        total.frees += counts.frees;
        total.locks += counts.locks;
    }
    return total;
}

std::string describe (const AllocationCounts& c)
{
    return std::to_string (c.allocations) + " allocations, " + std::to_string (c.frees) + " frees, "
         + std::to_string (c.locks) + " locks";
}
} // namespace

TEST (RealtimeSafety, CounterSeesAllocationsFreesAndLocksOfItsOwnThreadOnly)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "the hook is off in sanitizer builds";

    std::mutex mutex;
    ScopedAllocationCounter counter;
    keptAllocation = new int (3);
    delete keptAllocation;
    std::vector<float> grown;
    grown.resize (1000);
    {
        std::lock_guard<std::mutex> lock (mutex);
    }
    const auto counts = counter.counts();
    EXPECT_GE (counts.allocations, 2);
    EXPECT_GE (counts.frees, 1);
    EXPECT_GE (counts.locks, 1);

}

TEST (RealtimeSafety, CounterIgnoresOtherThreads)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "the hook is off in sanitizer builds";

    std::atomic<bool> go { false };
    std::thread other ([&go] {
        while (! go.load())
            std::this_thread::yield();
        keptAllocation = new int (4);
        delete keptAllocation;
    });

    AllocationCounts counts;
    {
        ScopedAllocationCounter counter;
        go = true;
        other.join();
        counts = counter.counts();
    }
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.frees, 0);
}

TEST (RealtimeSafety, ProcessBlockNeverAllocatesFreesOrLocksOnAnyPath)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "the hook is off in sanitizer builds";

    auto boost = loadTestModel ("wavenet_nano_random.nam");
    auto first = loadTestModel ("wavenet_feather_random.nam");
    auto second = loadTestModel ("wavenet_nano_random.nam");
    ASSERT_TRUE (boost && first && second);

    struct Case { double rate; int channels; int block; };
    for (auto c : { Case { 48000.0, 2, 512 }, Case { 48000.0, 1, 64 }, Case { 44100.0, 2, 256 }, Case { 44100.0, 1, 1000 },
                    Case { 96000.0, 2, 128 }, Case { 96000.0, 1, 8192 }, Case { 48000.0, 2, 10000 } })
    {
        const auto where = std::to_string ((int) c.rate) + " Hz, " + std::to_string (c.channels) + " channels, block "
                         + std::to_string (c.block) + ": ";
        auto processor = makeNeutralChain (c.rate, c.channels, first, c.block);
        processor->boostModel = boost;
        auto cabinet = makeTestIR (c.rate);
        auto otherCabinet = makeTestIR (c.rate, 300);
        for (auto [id, value] : { std::pair { "is gain 2", 1.0f }, { "noise gate", -60.0f }, { "eq1", -3.0f },
                                  { "eq2", -4.0f }, { "delay mix", 0.7f }, { "reverb", 0.4f }, { "input gain", 3.0f } })
            setParameter (*processor, id, value);
        processor->pendingIR.post (cabinet);
        processor->irEnabled = true;

        // Warm-up takes the posted cabinet.
        (void) countedBlocks (*processor, c.channels, c.block, 2);
        EXPECT_EQ (processor->currentIR, cabinet);

        EXPECT_EQ (describe (countedBlocks (*processor, c.channels, c.block, 8)), describe ({})) << where << "steady state";

        processor->pendingAmpModel.post (second);
        setParameter (*processor, "amp smooth", 1.0f);
        setParameter (*processor, "eq1", 5.0f);
        const int crossfadeBlocks = (int) (0.2 * c.rate) / c.block + 2;
        EXPECT_EQ (describe (countedBlocks (*processor, c.channels, c.block, crossfadeBlocks)), describe ({}))
            << where << "model change with crossfade";
        EXPECT_EQ (parameterValue (*processor, "amp smooth"), 0.0f) << where;

        processor->pendingIR.post (otherCabinet);
        EXPECT_EQ (describe (countedBlocks (*processor, c.channels, c.block, 2)), describe ({})) << where << "cabinet change";
        EXPECT_EQ (processor->currentIR, otherCabinet);

        processor->pendingIR.postClearRequest();
        EXPECT_EQ (describe (countedBlocks (*processor, c.channels, c.block, 2)), describe ({})) << where << "clearing request";
        EXPECT_EQ (processor->currentIR, nullptr);

        processor->fadeInPending = true;
        setParameter (*processor, "output gain", -6.0f);
        const int fadeBlocks = (int) (0.5 * c.rate) / c.block + 2;
        EXPECT_EQ (describe (countedBlocks (*processor, c.channels, c.block, fadeBlocks)), describe ({})) << where << "fade-in";
        EXPECT_FALSE (processor->fadeInPending.load()) << where;

        juce::AudioBuffer<float> empty (c.channels, 0);
        juce::MidiBuffer midi;
        AllocationCounts emptyBlock;
        {
            ScopedAllocationCounter counter;
            processor->processBlock (empty, midi);
            emptyBlock = counter.counts();
        }
        EXPECT_EQ (describe (emptyBlock), describe ({})) << where << "empty block";
    }
}
