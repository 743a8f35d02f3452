#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace tavrel::test
{
/** Ends the test program with a message when the scope it guards takes longer
    than the given time, so that a hang fails the run instead of stalling it. */
class HangGuard
{
public:
    HangGuard (const char* what, std::chrono::seconds limit)
        : watcher ([this, what, limit]
                   {
                       std::unique_lock<std::mutex> lock (mutex);
                       if (! finishedInTime.wait_for (lock, limit, [this] { return finished; }))
                       {
                           std::fprintf (stderr, "HangGuard: \"%s\" took longer than %lld s\n", what, (long long) limit.count());
                           std::abort();
                       }
                   })
    {
    }

    ~HangGuard()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        finishedInTime.notify_one();
        watcher.join();
    }

    HangGuard (const HangGuard&) = delete;
    HangGuard& operator= (const HangGuard&) = delete;

private:
    std::mutex mutex;
    std::condition_variable finishedInTime;
    bool finished = false;
    std::thread watcher;
};
} // namespace tavrel::test
