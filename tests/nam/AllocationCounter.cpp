/*
 * Replaces glibc's malloc family with versions that bump a per-thread counter and then forward to
 * glibc's own __libc_ entry points, so a CountingScope can report how many allocations its thread
 * made while it was open. The replacements are compiled in only for glibc builds without a
 * sanitizer. Otherwise allocationCounterAvailable returns false and every scope reads zero. free
 * passes straight through and is never counted.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVREL_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TAVREL_COUNT_ALLOCATIONS 0
#endif
#endif
#if !defined(TAVREL_COUNT_ALLOCATIONS) && __has_include(<features.h>)
#include <features.h>
#endif
#ifndef TAVREL_COUNT_ALLOCATIONS
#ifdef __GLIBC__
// Counting needs the __libc_ entry points that glibc exports, so it is switched on only when
// __GLIBC__ is defined after features.h is read.
#define TAVREL_COUNT_ALLOCATIONS 1
#else
#define TAVREL_COUNT_ALLOCATIONS 0
#endif
#endif

namespace
{
// Both values are thread_local, so allocations made by other threads never reach a scope's count.
thread_local bool counting = false;
thread_local std::size_t counted = 0;

[[maybe_unused]] inline void note() noexcept
{
    if (counting)
        ++counted;
}
} // namespace

#if TAVREL_COUNT_ALLOCATIONS
// glibc's own entry points, which the replacements below forward to.
extern "C"
{
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size)
{
    note();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    note();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size)
{
    note();
    return __libc_realloc(pointer, size);
}

void free(void* pointer) { __libc_free(pointer); }

void* memalign(std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    note();
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr)
        return ENOMEM;
    *result = pointer;
    return 0;
}
}
#endif

namespace nam::test
{
bool allocationCounterAvailable() noexcept { return TAVREL_COUNT_ALLOCATIONS; }

CountingScope::CountingScope() noexcept
{
    // The count belongs to the thread, not to the scope. A scope opened inside another restarts
    // the count, and when it closes, counting stops for the outer scope too.
    counted = 0;
    counting = true;
}

CountingScope::~CountingScope() { counting = false; }

std::size_t CountingScope::allocations() const noexcept { return counted; }
} // namespace nam::test
