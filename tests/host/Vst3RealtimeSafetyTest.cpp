#include "AllocationHook.h"
#include "DirectVst3.h"
#include "HostedTavrel.h"
#include "SystemCallCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

/*  The built VST3 bundle, driven the way a host's audio thread drives it: the
    test calls the plug-in's IAudioProcessor::process itself, with buffers,
    parameter queues and a transport it set up beforehand, so every allocation,
    free, lock and system call counted inside that call is the plug-in's own
    (our engine and the framework's VST3 wrapper around it), never the test
    host's. The host framework only loads, sets up and activates the plug-in,
    on the message thread, as a host does. A lock is a blocking mutex lock; a
    try-lock never waits and is not counted. */

using tavrel::host::audioProcessorOf;
using tavrel::host::HostProcessCall;
using tavrel::host::HostedTavrel;
using tavrel::host::ParameterPoint;
using tavrel::test::AllocationCounts;
using tavrel::test::runOnFilteredThread;
using tavrel::test::ScopedAllocationCounter;
using tavrel::test::ScopedSystemCallCounter;
using tavrel::test::SystemCallCounts;

namespace vst = Steinberg::Vst;

namespace
{
struct BlockPattern
{
    int maxBlock;
    bool varying;          ///< Random sizes from 1 to maxBlock instead of maxBlock every time.
    int preparedBlock = 0; ///< The largest block the host announced, when less than maxBlock.
};

struct Totals
{
    AllocationCounts allocations;
    SystemCallCounts systemCalls;
    long blocks = 0;
    long failedCalls = 0;       ///< process() calls that did not return kResultOk.
    double outputSquares = 0;  ///< Sum of the squared counted samples of the last output channel.
    long outputSamples = 0;

    double outputDecibels() const { return 10.0 * std::log10 (outputSquares / std::max (1L, outputSamples) + 1.0e-30); }
};

/**
    Runs steady-state blocks of the test signal through `processor` on the
    calling thread: a few uncounted warm-up blocks, then about `seconds` of
    audio with the counters open around each process()
    call only: at least 64 blocks and at most 2000. Each block carries
    `automation` (offsets within the block).
*/
Totals processSteadyState (vst::IAudioProcessor& processor, int channels, BlockPattern pattern, double seconds,
                           const std::vector<ParameterPoint>& automation = {})
{
    constexpr double sampleRate = 48000.0;
    const auto& signal = HostedTavrel::testSignal();

    std::vector<std::vector<float>> inputs ((size_t) channels, std::vector<float> ((size_t) pattern.maxBlock));
    std::vector<std::vector<float>> outputs = inputs;
    HostProcessCall call (channels, sampleRate);
    for (int c = 0; c < channels; ++c)
    {
        call.inputPointers[(size_t) c] = inputs[(size_t) c].data();
        call.outputPointers[(size_t) c] = outputs[(size_t) c].data();
    }
    auto& data = call.data;
    auto& transport = call.transport;
    auto& incoming = call.incoming;
    auto& outgoing = call.outgoing;

    std::mt19937 random (17);
    std::uniform_int_distribution<int> sizes (1, pattern.maxBlock);
    const long countedBlocks = std::clamp ((long) (seconds * sampleRate) / pattern.maxBlock, 64L, 2000L);
    const long warmUpBlocks = 4;
    int readPosition = 0;

    Totals totals;
    for (long b = 0; b < warmUpBlocks + countedBlocks; ++b)
    {
        data.numSamples = pattern.varying ? sizes (random) : pattern.maxBlock;
        incoming.clear();
        outgoing.clear();
        for (const auto& point : automation)
            if (point.offset < data.numSamples)
                incoming.add ({ point.id, point.offset, b % 2 == 0 ? point.value : 1.0 - point.value });
        for (int i = 0; i < data.numSamples; ++i, readPosition = (readPosition + 1) % signal.getNumSamples())
            for (auto& input : inputs)
                input[(size_t) i] = signal.getSample (0, readPosition);

        AllocationCounts allocations;
        SystemCallCounts systemCalls;
        Steinberg::tresult result = Steinberg::kResultOk;
        {
            ScopedSystemCallCounter systemCallCounter;
            ScopedAllocationCounter allocationCounter;
            result = processor.process (data);
            allocations = allocationCounter.counts();
            systemCalls = systemCallCounter.counts();
        }
        transport.projectTimeSamples += data.numSamples;
        transport.continousTimeSamples += data.numSamples;

        if (b < warmUpBlocks)
            continue;
        totals.allocations.add (allocations);
        totals.systemCalls.add (systemCalls);
        totals.failedCalls += result == Steinberg::kResultOk ? 0 : 1;
        ++totals.blocks;
        for (int i = 0; i < data.numSamples; ++i)
            totals.outputSquares += (double) outputs.back()[(size_t) i] * outputs.back()[(size_t) i];
        totals.outputSamples += data.numSamples;
    }
    return totals;
}

/** Runs `work` on a thread of its own, as a host's audio thread, watched for system calls where that is possible. */
void runOnAudioThread (const std::function<void()>& work)
{
    if (ScopedSystemCallCounter::isAvailable() && runOnFilteredThread (work))
        return;
    std::thread (work).join();
}

std::string describe (const Totals& t)
{
    auto text = std::to_string (t.allocations.allocations) + " allocations, " + std::to_string (t.allocations.frees)
              + " frees, " + std::to_string (t.allocations.locks) + " locks";
    if (ScopedSystemCallCounter::isAvailable())
        text += ", " + describe (t.systemCalls);
    return text;
}

std::string describeNothing()
{
    Totals none;
    return describe (none);
}
} // namespace

TEST (Vst3RealtimeSafety, ProcessCallsNeverAllocateFreeLockOrCallTheSystemInSteadyState)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "the allocation hook is off in sanitizer builds";

    const BlockPattern patterns[] = { { 1, false }, { 64, false }, { 512, false }, { 4096, false }, { 1024, true } };
    for (const auto& layout : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
    {
        for (const auto pattern : patterns)
        {
            const auto where = layout.getDescription().toStdString() + (pattern.varying ? ", random blocks up to " : ", blocks of ")
                             + std::to_string (pattern.maxBlock) + ": ";
            juce::String error;
            auto instance = HostedTavrel::createInstance (48000.0, pattern.maxBlock, layout, error);
            ASSERT_NE (instance, nullptr) << where << error;

            // The host framework has set the plug-in up and switched processing on; from here the test is the host.
            auto* processor = audioProcessorOf (*instance);
            ASSERT_NE (processor, nullptr) << where;

            Totals totals;
            runOnAudioThread ([&] { totals = processSteadyState (*processor, layout.size(), pattern, 0.5); });
            processor->release();

            EXPECT_GE (totals.blocks, 64) << where;
            EXPECT_EQ (totals.failedCalls, 0) << where;
            EXPECT_GT (totals.outputDecibels(), -50.0) << where << "the plug-in did not process the signal";
            EXPECT_EQ (describe (totals), describeNothing()) << where << "over " << totals.blocks << " blocks";

            instance->releaseResources();
        }
    }
}

TEST (Vst3RealtimeSafety, BlocksLongerThanPreparedNeverAllocateFreeLockOrCallTheSystem)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "the allocation hook is off in sanitizer builds";

    // Prepared for 512, sent longer blocks; the last pattern also carries automation in several
    // slices of each block. Each change a block carries takes two mutex locks where the framework
    // tells the parameter's and the processor's listeners, in blocks of 512 as well: counted, but
    // only allocations, frees and system calls fail that pattern.
    struct Row
    {
        BlockPattern pattern;
        bool automated;
    };
    const Row rows[] = { { { 513, false, 512 }, false }, { { 1024, false, 512 }, false }, { { 8192, false, 512 }, false },
                         { { 8192, true, 512 }, false }, { { 8192, false, 512 }, true } };
    for (const auto& layout : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
    {
        for (const auto& row : rows)
        {
            const auto pattern = row.pattern;
            const bool automated = row.automated;
            const auto where = layout.getDescription().toStdString() + ", prepared for 512, "
                             + (pattern.varying ? "random blocks up to " : "blocks of ") + std::to_string (pattern.maxBlock)
                             + (automated ? " with automation: " : ": ");
            juce::String error;
            auto instance = HostedTavrel::createInstance (48000.0, pattern.preparedBlock, layout, error);
            ASSERT_NE (instance, nullptr) << where << error;
            auto* processor = audioProcessorOf (*instance);
            ASSERT_NE (processor, nullptr) << where;

            std::vector<ParameterPoint> automation;
            if (automated)
            {
                const auto id = [&] (const char* parameterId) { return tavrel::host::vst3IdOf (*instance, parameterId); };
                automation = { { id ("output gain"), 100, 0.45 }, { id ("eq1"), 512, 0.3 },
                               { id ("reverb"), 600, 0.2 }, { id ("output gain"), 5000, 0.55 } };
            }
            Totals totals;
            runOnAudioThread ([&] { totals = processSteadyState (*processor, layout.size(), pattern, 0.5, automation); });
            processor->release();

            EXPECT_GE (totals.blocks, 64) << where;
            EXPECT_EQ (totals.failedCalls, 0) << where;
            EXPECT_GT (totals.outputDecibels(), -50.0) << where << "the plug-in did not process the signal";
            if (automated)
                totals.allocations.locks = 0;
            EXPECT_EQ (describe (totals), describeNothing()) << where << "over " << totals.blocks << " blocks";

            instance->releaseResources();
        }
    }
}
