#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

/**
    Counts the system calls a thread makes while a scope is open, so a test can
    prove that a function never enters the kernel.

    Only threads started by runOnFilteredThread() are watched: a seccomp filter
    installed on that thread alone hands each of its system calls to a
    supervising thread, which counts the call when the watched thread has a
    scope open and then lets it run unchanged. The watched thread therefore
    behaves normally inside and outside a scope, including its start and exit.
    Threads it starts inherit the filter but are never counted. Scopes do not
    nest: opening one restarts the count.

    Needs x86-64 Linux with seccomp user notification. Not available in
    sanitizer builds, whose runtimes make calls of their own: check
    isAvailable() and skip.
*/
namespace tavrel::test
{
struct SystemCallRecord
{
    long number = -1;                  ///< The x86-64 system call number.
    std::uint64_t instructionPointer = 0; ///< Where the call was made, to name the calling function.
};

struct SystemCallCounts
{
    bool watched = true; ///< False when the scope was open on a thread that is not watched: then calls proves nothing.
    long calls = 0;
    static constexpr size_t recorded = 8;
    std::array<SystemCallRecord, recorded> first {}; ///< The first calls seen, in order.

    /** Adds the calls of another scope; the result is watched only if both were. */
    void add (const SystemCallCounts& other) noexcept;
};

class ScopedSystemCallCounter
{
public:
    /** Starts counting the calling thread's system calls. Real-time safe; makes no system call. */
    ScopedSystemCallCounter() noexcept;
    ~ScopedSystemCallCounter();
    ScopedSystemCallCounter (const ScopedSystemCallCounter&) = delete;
    ScopedSystemCallCounter& operator= (const ScopedSystemCallCounter&) = delete;

    /** The calling thread's system calls since the scope opened. Makes no system call. */
    [[nodiscard]] SystemCallCounts counts() const noexcept;

    /** False in builds or on systems where no thread can be watched. */
    [[nodiscard]] static bool isAvailable();
};

/**
    "0 system calls", or the count followed by the numbers of the first calls
    and the functions that made them; "system calls not watched" for a scope
    on a thread that is not watched. Not real-time safe.
*/
[[nodiscard]] std::string describe (const SystemCallCounts& counts);

/**
    Runs `work` on a new watched thread and waits for it to end; an exception
    thrown by `work` is rethrown here. Returns false, without running `work`,
    when the filter cannot be installed.
*/
bool runOnFilteredThread (const std::function<void()>& work);
} // namespace tavrel::test
