#pragma once

#include "nam/dsp.h"

#include <memory>

namespace nam
{
struct dspData;

namespace detail
{
/** The instruction-set levels the runtime has kernels for. */
enum class KernelLevel
{
    baseline, // plain x86-64 (SSE2)
    avx2      // AVX2 with FMA
};

/** The fastest level this CPU runs. */
KernelLevel bestKernelLevel() noexcept;

/** Whether this CPU can run the given level. */
bool cpuSupports(KernelLevel level) noexcept;

/** get_dsp with a chosen kernel level, for comparing the levels in tests and benchmarks.
    Throws std::runtime_error when the CPU cannot run that level. */
std::unique_ptr<DSP> get_dsp_with_kernels(dspData& data, KernelLevel level);
} // namespace detail
} // namespace nam
