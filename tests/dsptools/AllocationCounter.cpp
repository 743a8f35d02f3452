/*
 * Counts heap allocations for tests by replacing the global new and delete operators with
 * malloc/free wrappers. The tally grows only while a ScopedAllocationCounter has switched counting
 * on. Both flags are thread_local, so allocations made on other threads never count.
 */
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

void* allocate (std::size_t size)
{
    if (counting)
        ++allocations;
    // A zero-byte request still gets malloc(1), so new returns a pointer that is not null, and a
    // failed malloc becomes bad_alloc.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace dsptools_test
{
ScopedAllocationCounter::ScopedAllocationCounter() noexcept
{
    allocations = 0;
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() { counting = false; }

std::size_t ScopedAllocationCounter::count() const noexcept { return allocations; }
} // namespace dsptools_test

TEST (AllocationCounter, countsAnAllocationMadeInsideItsScope)
{
    dsptools_test::ScopedAllocationCounter counter;
    auto made = std::make_unique<std::vector<int>> (100);
    // At least two allocations: one for the vector object and one for its buffer of 100 ints.
    EXPECT_GE (counter.count(), 2u);
}
