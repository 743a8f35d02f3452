/*
 * Tests MessageThreadRunner, whose run and runOrWithdraw hand a job to the message thread and
 * return an Outcome saying what happened. Two helpers call them from a spare thread, either while
 * the test thread keeps delivering messages, so the posted job runs, or while it blocks in join,
 * so the runner's wait limit expires. The outcomes checked are ranHere on the message thread
 * itself, ranOnMessageThread when messages flow, leftQueued for run and withdrawn for
 * runOrWithdraw when they do not, later delivery of queued jobs in posting order, and no delivery
 * once the runner is destroyed.
 */
#include "MessageThreadRunner.h"

#include "../support/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

using tavrel::test::pumpMessages;
using Outcome = MessageThreadRunner::Outcome;

namespace
{
/** Calls `call` on a new thread while this (the message) thread keeps delivering messages. */
Outcome callFromAnotherThreadWhilePumping (const std::function<Outcome()>& call)
{
    // Atomic because the spare thread sets it while this loop reads it.
    std::atomic<bool> done { false };
    Outcome outcome {};
    std::thread other ([&] { outcome = call(); done = true; });
    while (! done.load())
    {
        // Pumping in short slices and rechecking done lets the job posted by the spare thread run
        // here, so the caller's wait ends with ranOnMessageThread instead of running out.
        pumpMessages (10);
        juce::Thread::sleep (1);
    }
    other.join();
    return outcome;
}

/** Calls `call` on a new thread while this thread delivers nothing. */
Outcome callFromAnotherThreadWithoutPumping (const std::function<Outcome()>& call)
{
    Outcome outcome {};
    std::thread other ([&] { outcome = call(); });
    // The test thread blocks in join and delivers nothing, so the runner can only give up after
    // waitLimitMs.
    other.join();
    return outcome;
}
} // namespace

TEST (MessageThreadRunner, onTheMessageThreadAJobRunsAtOnce)
{
    MessageThreadRunner runner;
    int runs = 0;
    EXPECT_EQ (runner.run ([&] { ++runs; }), Outcome::ranHere);
    EXPECT_EQ (runner.runOrWithdraw ([&] { ++runs; }), Outcome::ranHere);
    EXPECT_EQ (runs, 2);
}

TEST (MessageThreadRunner, fromAnotherThreadTheJobRunsOnTheMessageThreadAndTheCallerWaitsForIt)
{
    MessageThreadRunner runner;
    std::atomic<bool> ranOnMessageThread { false };
    const auto job = [&] { ranOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread(); };

    EXPECT_EQ (callFromAnotherThreadWhilePumping ([&] { return runner.run (job); }), Outcome::ranOnMessageThread);
    EXPECT_TRUE (ranOnMessageThread.load());

    ranOnMessageThread = false;
    EXPECT_EQ (callFromAnotherThreadWhilePumping ([&] { return runner.runOrWithdraw (job); }), Outcome::ranOnMessageThread);
    EXPECT_TRUE (ranOnMessageThread.load());
}

TEST (MessageThreadRunner, whenTheMessageThreadDoesNotAnswerAJobIsLeftQueuedOrWithdrawn)
{
    MessageThreadRunner runner;
    // A 30 ms limit keeps each of the three unanswered calls below short.
    runner.waitLimitMs = 30;
    std::vector<int> order;

    EXPECT_EQ (callFromAnotherThreadWithoutPumping ([&] { return runner.run ([&] { order.push_back (1); }); }), Outcome::leftQueued);
    EXPECT_EQ (callFromAnotherThreadWithoutPumping ([&] { return runner.runOrWithdraw ([&] { order.push_back (2); }); }), Outcome::withdrawn);
    EXPECT_EQ (callFromAnotherThreadWithoutPumping ([&] { return runner.run ([&] { order.push_back (3); }); }), Outcome::leftQueued);
    EXPECT_TRUE (order.empty());

    // Only now are messages delivered: jobs 1 and 3, left queued, run in the order they were
    // posted, while withdrawn job 2 never runs.
    pumpMessages();
    EXPECT_EQ (order, std::vector<int> ({ 1, 3 })) << "queued jobs run later, in order; a withdrawn one never";
}

TEST (MessageThreadRunner, jobsStillQueuedWhenTheRunnerIsDestroyedNeverRun)
{
    bool ran = false;
    {
        MessageThreadRunner runner;
        runner.waitLimitMs = 10;
        callFromAnotherThreadWithoutPumping ([&] { return runner.run ([&] { ran = true; }); });
    }
    // The runner is gone by now, so pumping must not run the job it left queued, even though the
    // flag it captures is still alive.
    pumpMessages();
    EXPECT_FALSE (ran);
}
