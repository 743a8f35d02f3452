#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace tavrel::test
{
/**
    Ends the test program when its scope is not left in time, so that a call
    that hangs (a blocking open, a reader that loops) fails the run instead of
    stalling it. The limit is generous: it catches hangs, it times nothing.
*/
class Watchdog
{
public:
    explicit Watchdog (const char* what, std::chrono::seconds limit = std::chrono::seconds (120))
        : guard ([this, what, limit] {
              std::unique_lock<std::mutex> lock (mutex);
              if (! finished.wait_for (lock, limit, [this] { return done; }))
              {
                  std::fprintf (stderr, "Watchdog: \"%s\" did not return within %lld s\n", what, (long long) limit.count());
                  std::fflush (stderr);
                  std::abort();
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        finished.notify_one();
        guard.join();
    }

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;

private:
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread guard;
};
} // namespace tavrel::test
