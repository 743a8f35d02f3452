/*
 * Chooses the kernel table at run time. cpuSupports probes the CPU, bestKernelLevel prefers AVX2
 * only when both AVX2 and FMA are present, and kernelsFor maps every level other than avx2 to the
 * baseline table.
 */
#include "Kernels.h"
#include "nam/detail/kernel_level.h"

namespace nam::detail
{
bool cpuSupports(KernelLevel level) noexcept
{
    switch (level)
    {
        case KernelLevel::baseline: return true;
        case KernelLevel::avx2:
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
            return false;
#endif
    }
    // Reached only for a value outside the enumerators.
    return false;
}

KernelLevel bestKernelLevel() noexcept
{
    return cpuSupports(KernelLevel::avx2) ? KernelLevel::avx2 : KernelLevel::baseline;
}

const KernelTable& kernelsFor(KernelLevel level) noexcept
{
    return level == KernelLevel::avx2 ? avx2Kernels() : baselineKernels();
}
} // namespace nam::detail
