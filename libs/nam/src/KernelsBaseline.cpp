// The kernels for every x86-64 CPU (SSE2).
#define NAM_KERNEL_NAMESPACE baseline_kernels
#define NAM_VECTOR_BYTES 16
#include "KernelsImpl.inl"

namespace nam::detail
{
const KernelTable& baselineKernels() noexcept { return baseline_kernels::table; }
} // namespace nam::detail
