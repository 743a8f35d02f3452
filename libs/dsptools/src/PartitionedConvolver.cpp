#include "dsptools/PartitionedConvolver.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <mutex>

namespace dsp
{
namespace
{
    // FFTW's planner is not thread-safe; executing a finished plan is.
    std::mutex& fftwPlannerMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    template <typename T>
    struct FftwDeleter
    {
        void operator() (T* p) const noexcept { fftw_free (p); }
    };

    template <typename T>
    using FftwArray = std::unique_ptr<T[], FftwDeleter<T>>;

    template <typename T>
    FftwArray<T> makeFftwArray (size_t count)
    {
        auto* memory = static_cast<T*> (fftw_malloc (sizeof (T) * count));
        if (memory == nullptr)
            throw std::bad_alloc();
        std::memset (static_cast<void*> (memory), 0, sizeof (T) * count);
        return FftwArray<T> (memory);
    }
} // namespace

/** The frequency-domain part: every partition after the first. */
struct PartitionedConvolver::FrequencyDomain
{
    static constexpr size_t fftSize = 2 * partitionSize;
    static constexpr size_t numBins = partitionSize + 1;

    explicit FrequencyDomain (const std::vector<double>& taps)
        : numPartitions ((taps.size() - partitionSize + partitionSize - 1) / partitionSize),
          frame (makeFftwArray<double> (fftSize)),
          timeOutput (makeFftwArray<double> (fftSize)),
          spectrum (makeFftwArray<fftw_complex> (numBins)),
          filterRe (numPartitions * numBins), filterIm (numPartitions * numBins),
          inputRe (numPartitions * numBins), inputIm (numPartitions * numBins),
          sumRe (numBins), sumIm (numBins),
          tailOutput (partitionSize)
    {
        {
            const std::lock_guard<std::mutex> lock (fftwPlannerMutex());
            forward = fftw_plan_dft_r2c_1d ((int) fftSize, frame.get(), spectrum.get(), FFTW_ESTIMATE);
            inverse = fftw_plan_dft_c2r_1d ((int) fftSize, spectrum.get(), timeOutput.get(), FFTW_ESTIMATE);
        }
        if (forward == nullptr || inverse == nullptr)
        {
            destroyPlans();
            throw std::bad_alloc();
        }

        // Partition p holds taps [(p + 1) B, (p + 2) B), zero-padded to 2B, with
        // the inverse transform's 1/N folded in.
        const double scale = 1.0 / (double) fftSize;
        for (size_t p = 0; p < numPartitions; ++p)
        {
            std::fill (frame.get(), frame.get() + fftSize, 0.0);
            const size_t first = (p + 1) * partitionSize;
            const size_t last = std::min (first + partitionSize, taps.size());
            std::copy (taps.begin() + (std::ptrdiff_t) first, taps.begin() + (std::ptrdiff_t) last, frame.get());
            fftw_execute (forward);
            for (size_t k = 0; k < numBins; ++k)
            {
                filterRe[p * numBins + k] = spectrum[k][0] * scale;
                filterIm[p * numBins + k] = spectrum[k][1] * scale;
            }
        }
        reset();
    }

    ~FrequencyDomain() { destroyPlans(); }

    void destroyPlans()
    {
        const std::lock_guard<std::mutex> lock (fftwPlannerMutex());
        if (forward != nullptr)
            fftw_destroy_plan (forward);
        if (inverse != nullptr)
            fftw_destroy_plan (inverse);
        forward = inverse = nullptr;
    }

    void reset() noexcept
    {
        std::fill (frame.get(), frame.get() + fftSize, 0.0);
        std::fill (inputRe.begin(), inputRe.end(), 0.0);
        std::fill (inputIm.begin(), inputIm.end(), 0.0);
        std::fill (tailOutput.begin(), tailOutput.end(), 0.0);
        newestSlot = 0;
    }

    /** The frame's second half has just been filled: work out the tail's
        contribution to the next partition of output. */
    void finishPartition() noexcept
    {
        fftw_execute (forward);

        newestSlot = newestSlot == 0 ? numPartitions - 1 : newestSlot - 1;
        double* newRe = inputRe.data() + newestSlot * numBins;
        double* newIm = inputIm.data() + newestSlot * numBins;
        for (size_t k = 0; k < numBins; ++k)
        {
            newRe[k] = spectrum[k][0];
            newIm[k] = spectrum[k][1];
        }

        std::fill (sumRe.begin(), sumRe.end(), 0.0);
        std::fill (sumIm.begin(), sumIm.end(), 0.0);
        double* const accRe = sumRe.data();
        double* const accIm = sumIm.data();
        for (size_t p = 0; p < numPartitions; ++p)
        {
            // Slot newest + p holds the input spectrum p partitions old.
            const size_t slot = (newestSlot + p) % numPartitions;
            const double* const xRe = inputRe.data() + slot * numBins;
            const double* const xIm = inputIm.data() + slot * numBins;
            const double* const hRe = filterRe.data() + p * numBins;
            const double* const hIm = filterIm.data() + p * numBins;
            for (size_t k = 0; k < numBins; ++k)
            {
                accRe[k] += xRe[k] * hRe[k] - xIm[k] * hIm[k];
                accIm[k] += xRe[k] * hIm[k] + xIm[k] * hRe[k];
            }
        }

        for (size_t k = 0; k < numBins; ++k)
        {
            spectrum[k][0] = accRe[k];
            spectrum[k][1] = accIm[k];
        }
        fftw_execute (inverse);

        // Overlap-save: the second half is the linear convolution.
        std::copy (timeOutput.get() + partitionSize, timeOutput.get() + fftSize, tailOutput.begin());
        std::copy (frame.get() + partitionSize, frame.get() + fftSize, frame.get());
    }

    const size_t numPartitions;
    FftwArray<double> frame;      // previous partition of input, then the current one
    FftwArray<double> timeOutput;
    FftwArray<fftw_complex> spectrum;
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;
    std::vector<double> filterRe, filterIm; // numPartitions spectra
    std::vector<double> inputRe, inputIm;   // ring of the last numPartitions input spectra
    std::vector<double> sumRe, sumIm;
    std::vector<double> tailOutput;         // the tail's part of the current partition's output
    size_t newestSlot = 0;
};

PartitionedConvolver::PartitionedConvolver (const std::vector<double>& taps)
    : numTaps (taps.size()),
      headTaps (taps.begin(), taps.begin() + (std::ptrdiff_t) std::min (taps.size(), partitionSize)),
      headAccumulator (2 * partitionSize, 0.0)
{
    if (taps.size() > partitionSize)
        tail = std::make_unique<FrequencyDomain> (taps);
}

PartitionedConvolver::~PartitionedConvolver() = default;

void PartitionedConvolver::process (const double* input, double* output, size_t numFrames) noexcept
{
    const size_t headLength = headTaps.size();
    const double* const head = headTaps.data();

    for (size_t i = 0; i < numFrames; ++i)
    {
        const double x = input[i];

        // The head is scattered forward into running sums, which vectorises
        // without reordering any floating-point sum.
        double* const sums = headAccumulator.data() + position;
        for (size_t k = 0; k < headLength; ++k)
            sums[k] += head[k] * x;

        double y = sums[0];
        if (tail != nullptr)
        {
            tail->frame[partitionSize + position] = x;
            y += tail->tailOutput[position];
        }
        output[i] = y;

        if (++position == partitionSize)
            finishPartition();
    }
}

void PartitionedConvolver::finishPartition() noexcept
{
    std::copy (headAccumulator.begin() + (std::ptrdiff_t) partitionSize, headAccumulator.end(), headAccumulator.begin());
    std::fill (headAccumulator.begin() + (std::ptrdiff_t) partitionSize, headAccumulator.end(), 0.0);
    position = 0;

    if (tail != nullptr)
        tail->finishPartition();
}

void PartitionedConvolver::reset() noexcept
{
    std::fill (headAccumulator.begin(), headAccumulator.end(), 0.0);
    position = 0;
    if (tail != nullptr)
        tail->reset();
}
} // namespace dsp
