#include "FftwPlans.h"

#include <map>
#include <mutex>

namespace dsp::detail
{
SharedPlans sharedPlans (size_t fftSize)
{
    static std::mutex plannerMutex;
    const std::lock_guard<std::mutex> lock (plannerMutex);
    // Never destroyed: a convolver may still run while the process exits,
    // and the plans stay reachable, so no leak checker reports them.
    static auto& plans = *new std::map<size_t, SharedPlans>();
    if (const auto found = plans.find (fftSize); found != plans.end())
        return found->second;

    // Arrays like every user's, used for planning only (FFTW_ESTIMATE does not touch them).
    const size_t numBins = fftSize / 2 + 1;
    auto* real = static_cast<double*> (fftw_malloc (sizeof (double) * fftSize));
    auto* complex = static_cast<fftw_complex*> (fftw_malloc (sizeof (fftw_complex) * numBins));
    SharedPlans planned;
    if (real != nullptr && complex != nullptr)
    {
        // Interleaved spectra: FFTW's split-format transforms run without
        // its vector code, about half as fast at 2048 points.
        planned.forward = fftw_plan_dft_r2c_1d ((int) fftSize, real, complex, FFTW_ESTIMATE);
        planned.inverse = fftw_plan_dft_c2r_1d ((int) fftSize, complex, real, FFTW_ESTIMATE);
    }
    fftw_free (real);
    fftw_free (complex);
    if (planned.forward == nullptr || planned.inverse == nullptr)
    {
        if (planned.forward != nullptr)
            fftw_destroy_plan (planned.forward);
        if (planned.inverse != nullptr)
            fftw_destroy_plan (planned.inverse);
        throw std::bad_alloc();
    }
    plans.emplace (fftSize, planned);
    return planned;
}
} // namespace dsp::detail
