#pragma once

#include <cstddef>

namespace dsptools_test
{
/** Counts heap allocations made on the current thread while it lives. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();
    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    /** Allocations so far. */
    [[nodiscard]] std::size_t count() const noexcept;
};
} // namespace dsptools_test
