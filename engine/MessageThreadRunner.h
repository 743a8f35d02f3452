#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

/**
    Runs work that touches message-thread objects (components, value trees the
    interface writes, banks the interface reads) on the message thread, for
    callers that the host may put on any thread.

    Threading: on the message thread, or when no message manager exists, a job
    runs at once on the caller's thread. From any other thread it is queued with
    the framework's asynchronous call and the caller waits for it, but never
    longer than `waitLimitMs`. That bound is what keeps this deadlock-free: a
    host may call us while holding a lock that the message thread is waiting
    for, and then the message thread cannot run the job until we return. A
    job that the wait gave up on still runs later on the message thread, in
    the order jobs were queued, unless the runner has been destroyed by then
    (the destructor runs on the message thread, so a job never sees a
    half-destroyed owner). Jobs themselves never wait for the calling thread.
*/
class MessageThreadRunner
{
public:
    /** Longest wait for a queued job, in milliseconds. */
    static constexpr int defaultWaitLimitMs = 2000;

    enum class Outcome
    {
        ranHere,            ///< the job ran on the caller's thread
        ranOnMessageThread, ///< the job ran on the message thread while the caller waited
        leftQueued,         ///< the wait gave up; the job runs (or finishes) later
        withdrawn           ///< the wait gave up before the job started; it never runs
    };

    MessageThreadRunner() = default;
    /** Message thread. Jobs still queued will not run any more. */
    ~MessageThreadRunner();

    /** Runs `job` on the message thread as described above. Any thread but the audio thread. */
    Outcome run (std::function<void()> job);

    /** Like run(), but a job that has not started when the wait limit passes is
        withdrawn and never runs, so that the caller can do without it. A job
        that has started is waited for until it finishes: use this only for jobs
        that take no lock a caller could hold. Any thread but the audio thread. */
    Outcome runOrWithdraw (std::function<void()> job);

    /** True on the message thread, or when there is no message manager at all. */
    [[nodiscard]] static bool canRunHere();

    /** Longest wait for a queued job, in milliseconds; tests shorten it. */
    std::atomic<int> waitLimitMs { defaultWaitLimitMs };

private:
    struct Job;
    Outcome queueAndWait (std::function<void()> job, bool withdrawWhenLate);

    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE (MessageThreadRunner)
};
