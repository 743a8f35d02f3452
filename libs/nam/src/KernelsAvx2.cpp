// The kernels for CPUs with AVX2 and FMA. This file alone is compiled with -mavx2 -mfma; it is
// only called after a run-time check of the CPU.
#define NAM_KERNEL_NAMESPACE avx2_kernels
#define NAM_VECTOR_BYTES 32
#include "KernelsImpl.inl"

namespace nam::detail
{
const KernelTable& avx2Kernels() noexcept { return avx2_kernels::table; }
} // namespace nam::detail
