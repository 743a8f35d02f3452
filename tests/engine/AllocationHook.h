#pragma once

/**
    Counts heap allocations, frees and mutex locks made by the calling thread
    while a scope is open, so a test can prove that a function is real-time
    safe. The hook replaces malloc and its relatives and pthread_mutex_lock in
    the test program; other threads are never counted.

    Not available in sanitizer builds, whose runtimes own malloc: check
    isAvailable() and skip.
*/
namespace tavrel::test
{
struct AllocationCounts
{
    long allocations = 0;
    long frees = 0;
    long locks = 0;

    /** Adds the counts of another scope. */
    void add (const AllocationCounts& other) noexcept
    {
        allocations += other.allocations;
        frees += other.frees;
        locks += other.locks;
    }
};

class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();
    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    /** What the calling thread did since the scope opened. */
    [[nodiscard]] AllocationCounts counts() const noexcept;

    /** False in builds where the hook cannot be installed. */
    [[nodiscard]] static bool isAvailable() noexcept;
};

/** False in builds whose sanitizer runtime owns the nothrow array allocation. */
[[nodiscard]] bool canFailNothrowArrayAllocations() noexcept;

/** Makes `count` nothrow array allocations of the calling thread fail, after letting `skip` of them succeed. */
void failNothrowArrayAllocations (int count, int skip = 0) noexcept;
} // namespace tavrel::test
