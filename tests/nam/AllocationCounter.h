#pragma once

// Counts heap allocations made by the current thread while a CountingScope is alive. The
// test binary replaces malloc and its relatives (see AllocationCounter.cpp), so every
// allocation path, operator new included, passes the counter.

#include <cstddef>

namespace nam::test
{
/** True when the hook is compiled in (it is left out under sanitizers, which own malloc). */
bool allocationCounterAvailable() noexcept;

class CountingScope
{
public:
    CountingScope() noexcept;
    ~CountingScope();
    CountingScope(const CountingScope&) = delete;
    CountingScope& operator=(const CountingScope&) = delete;

    /** Allocations (malloc, calloc, realloc, aligned forms) seen so far in this scope. */
    [[nodiscard]] std::size_t allocations() const noexcept;
};
} // namespace nam::test
