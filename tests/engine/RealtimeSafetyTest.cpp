/*
 * Checks that the processor's audio callback allocates, frees, locks and enters the kernel on no
 * path, after first checking the two counters that check relies on. countedBlocks fills a buffer
 * with seeded noise and opens a ScopedAllocationCounter and a ScopedSystemCallCounter around each
 * processBlock call alone, so filling the buffer is never counted, then sums the counts over all
 * blocks. describe turns a sum into text, so an expected empty result compares as a string and a
 * failure prints what was seen. System calls are watched only on a thread started through
 * runOnFilteredThread.
 */
#include "AllocationHook.h"
#include "ChainFixture.h"
#include "SystemCallCounter.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <limits>
#include <mutex>
#include <thread>

using namespace tavrel::chaintest;
using tavrel::test::AllocationCounts;
using tavrel::test::runOnFilteredThread;
using tavrel::test::ScopedAllocationCounter;
using tavrel::test::ScopedSystemCallCounter;
using tavrel::test::SystemCallCounts;

namespace
{
// The test allocations are stored through this volatile pointer so the compiler cannot drop the
// new and delete pairs and the hook sees them.
int* volatile keptAllocation = nullptr;

// Totals of both counters over every block that countedBlocks runs.
struct BlockCounts
{
    AllocationCounts allocations;
    SystemCallCounts systemCalls;
};

/**
    Runs the given blocks through processBlock with the counters open around
    each call only, on a thread whose system calls are watched wherever that
    is possible.
*/
BlockCounts countedBlocks (EqAudioProcessor& processor, int channels, int blockSize, int numBlocks)
{
    BlockCounts total;
    const auto run = [&] {
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        // A fixed seed gives the same noise on each run, so a failure repeats.
        juce::Random random (1);
        for (int b = 0; b < numBlocks; ++b)
        {
            // The buffer is refilled before the counters open. Each sample lies between -0.25 and
            // 0.25.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, (random.nextFloat() - 0.5f) * 0.5f);

            AllocationCounts allocations;
            SystemCallCounts systemCalls;
            {
                ScopedSystemCallCounter systemCallCounter;
                ScopedAllocationCounter allocationCounter;
                processor.processBlock (buffer, midi);
                // Both counts are read before the inner scope closes, so the counters' own
                // teardown is not counted.
                allocations = allocationCounter.counts();
                systemCalls = systemCallCounter.counts();
            }
            total.allocations.add (allocations);
            total.systemCalls.add (systemCalls);
        }
    };
    // The filtered thread is tried only where watching is possible. Otherwise, or when
    // runOnFilteredThread reports false, the blocks run on this thread and only the allocation
    // counts mean anything.
    if (! (ScopedSystemCallCounter::isAvailable() && runOnFilteredThread (run)))
        run();
    return total;
}

// Builds text such as "0 allocations, 0 frees, 0 locks". The system-call part is added only where
// calls can be watched, so describe({}) equals the text of a clean run on every build.
std::string describe (const BlockCounts& c)
{
    auto text = std::to_string (c.allocations.allocations) + " allocations, " + std::to_string (c.allocations.frees)
              + " frees, " + std::to_string (c.allocations.locks) + " locks";
    if (ScopedSystemCallCounter::isAvailable())
        text += ", " + describe (c.systemCalls);
    return text;
}

const char* const noSystemCallWatch = "system calls are watched only on x86-64 Linux with seccomp user notification, "
                                      "outside sanitizer builds";

/** Spins until `stage` reaches `turn` (spinning makes no call), makes ten calls, then moves `stage` on by one. */
void makeTenCallsOnItsTurn (std::atomic<int>& stage, int turn)
{
    // Busy-waits without yielding because a yield is itself a system call (sched_yield) and would
    // land in the count under test.
    while (stage.load() != turn) {}
    for (int i = 0; i < 10; ++i)
        (void) getpid();
    // Hands the next turn on. The spinning thread waiting for turn + 1 moves on only after all ten
    // calls have been made.
    stage = turn + 1;
}
} // namespace

TEST (RealtimeSafety, CounterSeesAllocationsFreesAndLocksOfItsOwnThreadOnly)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "the hook is off in sanitizer builds";

    std::mutex mutex;
    // The counter opens after the mutex is made, so only the work below it is counted.
    ScopedAllocationCounter counter;
    keptAllocation = new int (3);
    delete keptAllocation;
    std::vector<float> grown;
    grown.resize (1000);
    {
        std::lock_guard<std::mutex> lock (mutex);
    }
    const auto counts = counter.counts();
    // At least two, from the new int and the vector's storage. At least, not exactly, because the
    // standard library may allocate more.
    EXPECT_GE (counts.allocations, 2);
    EXPECT_GE (counts.frees, 1);
    EXPECT_GE (counts.locks, 1);
}

TEST (RealtimeSafety, CounterIgnoresOtherThreads)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "the hook is off in sanitizer builds";

    std::atomic<bool> go { false };
    // The other thread waits until the counter is open, so its new and delete happen inside the
    // counted window.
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
        // The join comes before the counts are read, so the other thread's work is over while this
        // thread's counter is still open.
        other.join();
        counts = counter.counts();
    }
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.frees, 0);
}

TEST (RealtimeSafety, SystemCallCounterSeesTheCallsOfTheWatchedThreadSinceTheScopeOpened)
{
    if (! ScopedSystemCallCounter::isAvailable())
        GTEST_SKIP() << noSystemCallWatch;

    SystemCallCounts atOpening, inside, afterReopening;
    ssize_t writeResult = 0;
    ASSERT_TRUE (runOnFilteredThread ([&] {
        (void) getpid();
        {
            ScopedSystemCallCounter counter;
            atOpening = counter.counts();
            (void) getpid();
            // The write to descriptor -1 fails, but it still enters the kernel and counts as one
            // call.
            writeResult = write (-1, "x", 1);
            timespec none {};
            (void) nanosleep (&none, nullptr);
            std::this_thread::yield();
            inside = counter.counts();
        }
        (void) getpid();
        // A new scope starts again from zero, even though getpid ran between the two scopes.
        ScopedSystemCallCounter counter;
        afterReopening = counter.counts();
    }));
    EXPECT_EQ (describe (atOpening), "0 system calls");
    EXPECT_EQ (describe (afterReopening), "0 system calls");
    EXPECT_EQ (writeResult, -1);
    // ASSERT, not EXPECT, so the loop below indexes first[0..3] only when exactly four calls were
    // seen.
    ASSERT_EQ (inside.calls, 4) << describe (inside);
    const long expected[] = { SYS_getpid, SYS_write, SYS_clock_nanosleep, SYS_sched_yield };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (inside.first[i].number, expected[i]) << describe (inside);
    EXPECT_NE (describe (inside).find ("getpid"), std::string::npos) << describe (inside);

    // The test's own thread runs without the filter, so its counter reports that calls are not
    // watched rather than a count of zero.
    ScopedSystemCallCounter unwatched;
    (void) getpid();
    EXPECT_EQ (describe (unwatched.counts()), "system calls not watched");
}

TEST (RealtimeSafety, SystemCallCounterIgnoresOtherThreadsEvenUnderTheSameFilter)
{
    if (! ScopedSystemCallCounter::isAvailable())
        GTEST_SKIP() << noSystemCallWatch;

    // Stages: 1 = scope open, 2 = the watched thread's child has made its calls,
    // 3 = an unwatched thread has made its calls. Everyone spins: waiting must make no call.
    std::atomic<int> stage { 0 };
    // The outsider is started before the filtered thread, so it runs without the filter.
    std::thread outsider ([&stage] { makeTenCallsOnItsTurn (stage, 2); });

    SystemCallCounts counts;
    ASSERT_TRUE (runOnFilteredThread ([&] {
        // Started by the watched thread, so it runs under the same filter.
        std::thread child ([&stage] { makeTenCallsOnItsTurn (stage, 1); });
        {
            ScopedSystemCallCounter counter;
            // Releases the child. The child moves stage to 2, which releases the outsider, which
            // moves it to 3. Only then does the watched thread stop spinning and read its count.
            // The expected zero shows that neither the child's calls nor the outsider's are
            // counted.
            stage = 1;
            while (stage.load() != 3) {}
            counts = counter.counts();
        }
        // The child is joined after the scope closes, so the join's own calls fall outside the
        // count.
        child.join();
    }));
    outsider.join();
    EXPECT_EQ (describe (counts), "0 system calls");
}

TEST (RealtimeSafety, ProcessBlockNeverAllocatesFreesLocksOrCallsTheSystemOnAnyPath)
{
    if (! ScopedAllocationCounter::isAvailable())
        GTEST_SKIP() << "the hook is off in sanitizer builds";

    // Three models are used: a boost model, a first amplifier model, and a second amplifier model
    // to switch to.
    auto boost = loadTestModel ("wavenet_nano_random.nam");
    auto first = loadTestModel ("wavenet_feather_random.nam");
    auto second = loadTestModel ("wavenet_nano_random.nam");
    ASSERT_TRUE (boost && first && second);

    struct Case { double rate; int channels; int block; };
    // The cases cover three rates, mono and stereo, and block sizes from 64 up to 8192 and 10000.
    for (auto c : { Case { 48000.0, 2, 512 }, Case { 48000.0, 1, 64 }, Case { 44100.0, 2, 256 }, Case { 44100.0, 1, 1000 },
                    Case { 96000.0, 2, 128 }, Case { 96000.0, 1, 8192 }, Case { 48000.0, 2, 10000 } })
    {
        const auto where = std::to_string ((int) c.rate) + " Hz, " + std::to_string (c.channels) + " channels, block "
                         + std::to_string (c.block) + ": ";
        auto processor = makeNeutralChain (c.rate, c.channels, first, c.block);
        processor->boostModel = boost;
        auto cabinet = makeTestIR (c.rate);
        auto otherCabinet = makeTestIR (c.rate, 300);
        // Every stage is set away from its neutral value, so the boost, gate, tone, delay and
        // reverb paths all run in the counted blocks.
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
        // Enough blocks to cover the 0.2 s crossfade. At 48 kHz with 512-sample blocks: 9600 / 512
        // = 18, plus 2 gives 20 blocks, or 10240 samples. With 10000-sample blocks it is 0 + 2 =
        // 2.
        const int crossfadeBlocks = (int) (0.2 * c.rate) / c.block + 2;
        EXPECT_EQ (describe (countedBlocks (*processor, c.channels, c.block, crossfadeBlocks)), describe ({}))
            << where << "model change with crossfade";
        // The processor itself turns "amp smooth" off when the crossfade ends, so the crossfade is
        // known to have finished inside the counted blocks.
        EXPECT_EQ (parameterValue (*processor, "amp smooth"), 0.0f) << where;

        // A model poisoned in an earlier turn is cleared when taken; the playing one when it plays the poison.
        std::vector<double> poison (64, std::numeric_limits<double>::quiet_NaN());
        first->process (poison.data(), poison.data(), (int) poison.size());
        processor->pendingAmpModel.post (first);
        EXPECT_EQ (describe (countedBlocks (*processor, c.channels, c.block, 2)), describe ({})) << where << "poisoned model taken";
        first->process (poison.data(), poison.data(), (int) poison.size());
        EXPECT_EQ (describe (countedBlocks (*processor, c.channels, c.block, 2)), describe ({})) << where << "playing model poisoned";
        // False here means the chain already cleared the non-finite state.
        EXPECT_FALSE (first->ClearStateIfNotFinite()) << where;

        processor->pendingIR.post (otherCabinet);
        EXPECT_EQ (describe (countedBlocks (*processor, c.channels, c.block, 2)), describe ({})) << where << "cabinet change";
        EXPECT_EQ (processor->currentIR, otherCabinet);

        // A clearing request must turn the cabinet off as cheaply as swapping one in, with
        // currentIR left null.
        processor->pendingIR.postClearRequest();
        EXPECT_EQ (describe (countedBlocks (*processor, c.channels, c.block, 2)), describe ({})) << where << "clearing request";
        EXPECT_EQ (processor->currentIR, nullptr);

        processor->fadeInPending = true;
        setParameter (*processor, "output gain", -6.0f);
        // Covers the half-second fade-in and the output gain ramp. At 48 kHz with 512-sample
        // blocks: 24000 / 512 = 46, plus 2 gives 48 blocks.
        const int fadeBlocks = (int) (0.5 * c.rate) / c.block + 2;
        EXPECT_EQ (describe (countedBlocks (*processor, c.channels, c.block, fadeBlocks)), describe ({})) << where << "fade-in";
        EXPECT_FALSE (processor->fadeInPending.load()) << where;

        // A block of zero samples must also touch neither the allocator nor the kernel.
        EXPECT_EQ (describe (countedBlocks (*processor, c.channels, 0, 1)), describe ({})) << where << "empty block";
    }
}
