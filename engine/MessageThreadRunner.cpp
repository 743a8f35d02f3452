/*
 * Runs a function on the message thread, with a bounded wait when the caller is on another thread.
 * Each queued call shares a Job whose atomic stage is claimed once: either by the message thread
 * (queued to running) or by a withdrawing caller (queued to withdrawn). So a job never both runs
 * and is withdrawn. The destructor clears the shared alive flag, so any call still queued returns
 * without running.
 */
#include "MessageThreadRunner.h"

struct MessageThreadRunner::Job
{
    enum Stage { queued, running, withdrawn };

    explicit Job (std::function<void()> w) : work (std::move (w)) {}

    std::function<void()> work;
    std::atomic<int> stage { queued };
    // These events reset manually, so once signalled they stay signalled, and a later wait returns
    // at once.
    juce::WaitableEvent started { true };
    juce::WaitableEvent finished { true };
};

MessageThreadRunner::~MessageThreadRunner()
{
    alive->store (false);
}

bool MessageThreadRunner::canRunHere()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager == nullptr || manager->isThisTheMessageThread();
}

MessageThreadRunner::Outcome MessageThreadRunner::run (std::function<void()> job)
{
    if (canRunHere())
    {
        job();
        return Outcome::ranHere;
    }

    return queueAndWait (std::move (job), false);
}

MessageThreadRunner::Outcome MessageThreadRunner::runOrWithdraw (std::function<void()> job)
{
    if (canRunHere())
    {
        job();
        return Outcome::ranHere;
    }

    return queueAndWait (std::move (job), true);
}

MessageThreadRunner::Outcome MessageThreadRunner::queueAndWait (std::function<void()> work, bool withdrawWhenLate)
{
    auto job = std::make_shared<Job> (std::move (work));

    // The lambda holds shared pointers, so the Job and the flag outlive a caller that stopped
    // waiting.
    const bool posted = juce::MessageManager::callAsync ([job, isAlive = alive]
    {
        int expected = Job::queued;
        if (! isAlive->load() || ! job->stage.compare_exchange_strong (expected, Job::running))
            return;

        job->started.signal();
        job->work();
        job->work = nullptr; // what the job holds goes on the message thread
        job->finished.signal();
    });

    if (! posted)
    {
        // The message loop is gone (shut-down): nothing else can run the job.
        job->work();
        return Outcome::ranHere;
    }

    const int limit = waitLimitMs.load();

    if (withdrawWhenLate)
    {
        if (! job->started.wait (limit))
        {
            int expected = Job::queued;
            // If this exchange fails, the message thread claimed the job after the timed wait
            // ended. The caller then waits without a limit for it to finish.
            if (job->stage.compare_exchange_strong (expected, Job::withdrawn))
                return Outcome::withdrawn;
        }

        job->finished.wait (-1);
        return Outcome::ranOnMessageThread;
    }

    // On a timeout the job stays queued and runs later, unless the runner is destroyed first.
    return job->finished.wait (limit) ? Outcome::ranOnMessageThread : Outcome::leftQueued;
}
