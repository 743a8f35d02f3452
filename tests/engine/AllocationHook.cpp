/*
 * Replaces glibc's malloc family and pthread_mutex_lock with wrappers that forward to the C
 * library. While a ScopedAllocationCounter is open on the calling thread, the wrappers bump
 * thread-local counters. It also replaces the nothrow array forms of new and delete, so a test can
 * make a chosen run of those allocations return null. The macros decide at compile time which
 * hooks exist. Sanitizer builds get neither the allocation hook nor, under the thread sanitizer,
 * the nothrow array hook. Other builds get the allocation hook only with glibc.
 */
#include "AllocationHook.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 // Sanitizer runtimes own malloc, so replacing it here would clash with them.
 #define TAVREL_ALLOCATION_HOOK 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define TAVREL_ALLOCATION_HOOK 0
 #endif
#endif
// The thread sanitizer's runtime defines the nothrow array forms itself.
#if defined(__SANITIZE_THREAD__)
 #define TAVREL_NOTHROW_ARRAY_HOOK 0
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define TAVREL_NOTHROW_ARRAY_HOOK 0
 #endif
#endif
#ifndef TAVREL_NOTHROW_ARRAY_HOOK
 #define TAVREL_NOTHROW_ARRAY_HOOK 1
#endif

#if ! defined(TAVREL_ALLOCATION_HOOK) && defined(__GLIBC__)
 // The wrappers need glibc's __libc_* entry points, so every other C library is left unhooked.
 #define TAVREL_ALLOCATION_HOOK 1
#elif ! defined(TAVREL_ALLOCATION_HOOK)
 #define TAVREL_ALLOCATION_HOOK 0
#endif

namespace
{
// Plain thread-locals: reading them allocates nothing, so the hooks may use them.
thread_local int countingDepth = 0;
// Calls to malloc, calloc, realloc, memalign, aligned_alloc and posix_memalign.
thread_local long allocationCount = 0;
// Frees of non-null pointers only.
thread_local long freeCount = 0;
// Calls to pthread_mutex_lock.
thread_local long lockCount = 0;
// How many nothrow array allocations still to fail.
thread_local int nothrowArrayFailures = 0;
// How many nothrow array allocations to let succeed before the failures begin.
thread_local int nothrowArraySuccessesFirst = 0;

#if TAVREL_ALLOCATION_HOOK
// Only counts while at least one counter scope is open on this thread.
inline void noteAllocation() noexcept
{
    if (countingDepth > 0)
        ++allocationCount;
}

inline void noteFree (void* pointer) noexcept
{
    // free(nullptr) does nothing, so it is not counted.
    if (countingDepth > 0 && pointer != nullptr)
        ++freeCount;
}
#endif
} // namespace

namespace tavrel::test
{
ScopedAllocationCounter::ScopedAllocationCounter() noexcept
{
    // Every new counter zeroes the counts, so opening a nested counter also resets what the outer
    // one has seen. Counting goes on until the last open scope closes.
    allocationCount = freeCount = lockCount = 0;
    ++countingDepth;
}

// Only the depth changes, and the counts keep their last values.
ScopedAllocationCounter::~ScopedAllocationCounter() { --countingDepth; }

AllocationCounts ScopedAllocationCounter::counts() const noexcept
{
    return { allocationCount, freeCount, lockCount };
}

bool ScopedAllocationCounter::isAvailable() noexcept { return TAVREL_ALLOCATION_HOOK != 0; }

bool canFailNothrowArrayAllocations() noexcept { return TAVREL_NOTHROW_ARRAY_HOOK != 0; }

// For example (2, 1): the next nothrow new[] succeeds, the two after it return null, and later
// ones succeed again.
void failNothrowArrayAllocations (int count, int skip) noexcept
{
    nothrowArrayFailures = count;
    nothrowArraySuccessesFirst = skip;
}
} // namespace tavrel::test

#if TAVREL_NOTHROW_ARRAY_HOOK
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    // Skips are used up before failures, so a requested failure never hits the first skip
    // allocations.
    if (nothrowArraySuccessesFirst > 0)
        --nothrowArraySuccessesFirst;
    else if (nothrowArrayFailures > 0)
    {
        --nothrowArrayFailures;
        return nullptr;
    }
    // Through the throwing form, so the memory pairs with a plain delete[]
    // (sanitizers check that allocation and release match).
    try
    {
        return ::operator new[] (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

// Releases with plain delete[] to match the throwing operator new[] used for the allocation.
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept { ::operator delete[] (pointer); }
#endif

#if TAVREL_ALLOCATION_HOOK
 #include <atomic>
 #include <dlfcn.h>
 #include <pthread.h>

extern "C"
{
// glibc's internal entry points: calling them avoids recursing into the replacements below.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);


void* malloc (std::size_t size)
{
    // Counted before forwarding, so a failed allocation counts too.
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size)
{
    // Every realloc counts as an allocation, including shrinking it or calling it with a null
    // pointer.
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void free (void* pointer)
{
    noteFree (pointer);
    __libc_free (pointer);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    // aligned_alloc goes to the same internal memalign.
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    void* pointer = __libc_memalign (alignment, size);
    if (pointer == nullptr)
        return 12; // ENOMEM
    *result = pointer;
    return 0;
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using LockFunction = int (*) (pthread_mutex_t*);
    static std::atomic<LockFunction> realLock { nullptr };

    // Resolved lazily on first use. If two threads race, both look up the same pointer and store
    // it, so the later store is harmless.
    auto lock = realLock.load (std::memory_order_acquire);
    if (lock == nullptr)
    {
        // The C library's own lock, found behind this replacement.
        lock = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        realLock.store (lock, std::memory_order_release);
    }

    // Counted before the real lock is taken, whatever the lock's outcome.
    if (countingDepth > 0)
        ++lockCount;
    return lock (mutex);
}
}
#endif
