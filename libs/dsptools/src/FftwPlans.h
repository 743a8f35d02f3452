#pragma once

#include <fftw3.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace dsp::detail
{
/** The real forward and inverse transforms of one size, planned once for the
    process and then shared: every user executes them on its own arrays
    (FFTW's new-array execution, which is thread-safe), so a folder of
    responses plans each size once instead of once per response. Plans work
    on arrays from fftw_malloc, out of place, with interleaved spectra. */
struct SharedPlans
{
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;
};

/** The plans for fftSize, planned on first use under a process-wide lock
    (FFTW's planner is not thread-safe; executing a finished plan is). Never
    for the audio thread. Throws std::bad_alloc when FFTW cannot plan. Kept
    until the process ends. */
SharedPlans sharedPlans (size_t fftSize);

template <typename T>
struct FftwDeleter
{
    void operator() (T* p) const noexcept { fftw_free (p); }
};

template <typename T>
using FftwArray = std::unique_ptr<T[], FftwDeleter<T>>;

/** A zero-filled array aligned as FFTW's plans expect. Throws std::bad_alloc. */
template <typename T>
FftwArray<T> makeFftwArray (size_t count)
{
    auto* memory = static_cast<T*> (fftw_malloc (sizeof (T) * count));
    if (memory == nullptr)
        throw std::bad_alloc();
    std::memset (static_cast<void*> (memory), 0, sizeof (T) * count);
    return FftwArray<T> (memory);
}
} // namespace dsp::detail
