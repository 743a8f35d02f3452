#include "dsptools/PartitionedConvolver.h"

#include "FftwPlans.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <utility>

namespace dsp
{
using detail::FftwArray;
using detail::makeFftwArray;
using detail::sharedPlans;
using detail::SharedPlans;

namespace
{
    // Partition size of each frequency-domain level; each level starts at the
    // tap equal to its partition size and ends where the next one starts. Every
    // size is a multiple of the one before, so partition boundaries line up.
    constexpr size_t levelPartitionSizes[] = { PartitionedConvolver::partitionSize, 1024 };

    /** Spectra of numBins are stored this far apart, so every one starts on a
        cache line and the multiply-accumulate loops start aligned. */
    constexpr size_t alignedStride (size_t numBins) noexcept { return (numBins + 7) / 8 * 8; }

    /** Two doubles as one vector register (SSE2 on x86-64, NEON on arm64). */
    using DoublePair = double __attribute__ ((vector_size (16)));

    DoublePair loadPair (const double* p) noexcept
    {
        DoublePair v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    /** The head's taps are summed in this many interleaved partial sums per
        output, so that even a single output is not one long chain of
        dependent additions. */
    constexpr size_t headPartialSums = 4;

    /** Four outputs of the time-domain head: dot products of the reversed
        taps (numTaps of them, a multiple of headPartialSums, each stored twice
        in a row) with the history from first on, shifted by one sample per
        output. Every output is worked out by the same operations in the same
        order, whichever lane it takes, so no output depends on how the signal
        is split into calls. */
    void fourHeadOutputs (const double* __restrict doubledReversedTaps, size_t numTaps,
                          const double* __restrict first, double* __restrict output) noexcept
    {
        // sums[m][q]: partial sum m (taps j with j % 4 == m) of outputs 2q, 2q + 1.
        DoublePair sums[headPartialSums][2] = {};
        for (size_t j = 0; j < numTaps; j += headPartialSums)
        {
            for (size_t m = 0; m < headPartialSums; ++m)
            {
                const DoublePair tap = loadPair (doubledReversedTaps + 2 * (j + m));
                sums[m][0] += tap * loadPair (first + j + m);
                sums[m][1] += tap * loadPair (first + j + m + 2);
            }
        }
        for (size_t q = 0; q < 2; ++q)
        {
            const DoublePair total = (sums[0][q] + sums[1][q]) + (sums[2][q] + sums[3][q]);
            std::memcpy (output + 2 * q, &total, sizeof (total));
        }
    }

    /** Sums the products of the input spectra with the filter spectra, bin by
        bin in partition order. Eight bins are done at a time across all the
        partitions, so that their sums stay in registers. All arrays hold
        spectra stride apart (a multiple of eight, the padding zero);
        inputOffsets[p] is where the input for filter partition p starts. */
    void sumOfProducts (const double* __restrict inputRe, const double* __restrict inputIm,
                        const size_t* __restrict inputOffsets,
                        const double* __restrict filterRe, const double* __restrict filterIm,
                        size_t numPartitions, size_t stride,
                        double* __restrict sumRe, double* __restrict sumIm) noexcept
    {
        constexpr size_t pairs = 4;
        for (size_t k = 0; k < stride; k += 2 * pairs)
        {
            DoublePair accRe[pairs], accIm[pairs];
            for (size_t p = 0; p < numPartitions; ++p)
            {
                const double* const xRe = inputRe + inputOffsets[p] + k;
                const double* const xIm = inputIm + inputOffsets[p] + k;
                const double* const hRe = filterRe + p * stride + k;
                const double* const hIm = filterIm + p * stride + k;
                for (size_t v = 0; v < pairs; ++v)
                {
                    const DoublePair a = loadPair (xRe + 2 * v), b = loadPair (xIm + 2 * v);
                    const DoublePair c = loadPair (hRe + 2 * v), d = loadPair (hIm + 2 * v);
                    const DoublePair re = a * c - b * d;
                    const DoublePair im = a * d + b * c;
                    accRe[v] = p == 0 ? re : accRe[v] + re;
                    accIm[v] = p == 0 ? im : accIm[v] + im;
                }
            }
            std::memcpy (sumRe + k, accRe, sizeof (accRe));
            std::memcpy (sumIm + k, accIm, sizeof (accIm));
        }
    }

} // namespace

/**
    Taps [partitionSize, lastTap) of the filter, convolved in partitions of
    partitionSize samples by overlap-save. Because the first tap equals the
    partition size, the partitions' contributions to the next partition of
    output depend only on input that has already arrived: they are all worked
    out when a partition of input is complete.
*/
class PartitionedConvolver::UniformLevel
{
public:
    UniformLevel (const std::vector<double>& taps, size_t size, size_t lastTap)
        : partitionSize (size),
          fftSize (2 * size),
          numBins (size + 1),
          stride (alignedStride (size + 1)),
          numPartitions ((lastTap - size + size - 1) / size),
          frame (makeFftwArray<double> (fftSize)),
          timeOutput (makeFftwArray<double> (fftSize)),
          filterRe (makeFftwArray<double> (numPartitions * stride)),
          filterIm (makeFftwArray<double> (numPartitions * stride)),
          inputRe (makeFftwArray<double> (numPartitions * stride)),
          inputIm (makeFftwArray<double> (numPartitions * stride)),
          sumRe (makeFftwArray<double> (stride)),
          sumIm (makeFftwArray<double> (stride)),
          spectrum (makeFftwArray<fftw_complex> (numBins)),
          inputOffsets (numPartitions),
          plans (sharedPlans (fftSize))
    {

        // Partition p holds taps [(p + 1) B, (p + 2) B), zero-padded to 2B, with
        // the inverse transform's 1/N folded in.
        const double scale = 1.0 / (double) fftSize;
        for (size_t p = 0; p < numPartitions; ++p)
        {
            std::fill (frame.get(), frame.get() + fftSize, 0.0);
            const size_t first = (p + 1) * partitionSize;
            const size_t last = std::min (first + partitionSize, lastTap);
            std::copy (taps.begin() + (std::ptrdiff_t) first, taps.begin() + (std::ptrdiff_t) last, frame.get());
            transformForward();
            for (size_t k = 0; k < numBins; ++k)
            {
                filterRe[p * stride + k] = spectrum[k][0] * scale;
                filterIm[p * stride + k] = spectrum[k][1] * scale;
            }
        }
        reset();
    }

    ~UniformLevel() = default;

    UniformLevel (const UniformLevel&) = delete;
    UniformLevel& operator= (const UniformLevel&) = delete;

    void reset() noexcept
    {
        std::fill (frame.get(), frame.get() + fftSize, 0.0);
        std::fill (timeOutput.get(), timeOutput.get() + fftSize, 0.0);
        std::fill (inputRe.get(), inputRe.get() + numPartitions * stride, 0.0);
        std::fill (inputIm.get(), inputIm.get() + numPartitions * stride, 0.0);
        newestSlot = 0;
        position = 0;
    }

    /** Takes numFrames input samples and adds this level's part of the output
        for them to output. numFrames must not reach past the end of the
        current partition. */
    void process (const double* input, double* output, size_t numFrames) noexcept
    {
        std::copy (input, input + numFrames, frame.get() + partitionSize + position);
        const double* const ready = timeOutput.get() + partitionSize + position;
        for (size_t i = 0; i < numFrames; ++i)
            output[i] += ready[i];

        position += numFrames;
        if (position == partitionSize)
            finishPartition();
    }

private:
    /** The frame's second half has just been filled: work out this level's
        contribution to the next partition of output. */
    void finishPartition() noexcept
    {
        position = 0;
        newestSlot = newestSlot == 0 ? numPartitions - 1 : newestSlot - 1;
        transformForward();
        double* const newRe = inputRe.get() + newestSlot * stride;
        double* const newIm = inputIm.get() + newestSlot * stride;
        for (size_t k = 0; k < numBins; ++k)
        {
            newRe[k] = spectrum[k][0];
            newIm[k] = spectrum[k][1];
        }

        // Slot newest + p holds the input spectrum p partitions old.
        for (size_t p = 0; p < numPartitions; ++p)
            inputOffsets[p] = (newestSlot + p) % numPartitions * stride;
        sumOfProducts (inputRe.get(), inputIm.get(), inputOffsets.data(), filterRe.get(), filterIm.get(),
                       numPartitions, stride, sumRe.get(), sumIm.get());

        for (size_t k = 0; k < numBins; ++k)
        {
            spectrum[k][0] = sumRe[k];
            spectrum[k][1] = sumIm[k];
        }
        fftw_execute_dft_c2r (plans.inverse, spectrum.get(), timeOutput.get());

        // Overlap-save: the second half of timeOutput is the linear convolution.
        std::copy (frame.get() + partitionSize, frame.get() + fftSize, frame.get());
    }

    void transformForward() noexcept { fftw_execute_dft_r2c (plans.forward, frame.get(), spectrum.get()); }

    const size_t partitionSize, fftSize, numBins, stride, numPartitions;
    FftwArray<double> frame;               // previous partition of input, then the current one
    FftwArray<double> timeOutput;          // second half: this level's output for the current partition
    FftwArray<double> filterRe, filterIm;  // numPartitions spectra
    FftwArray<double> inputRe, inputIm;    // ring of the last numPartitions input spectra
    FftwArray<double> sumRe, sumIm;        // the sum of the partitions' products
    FftwArray<fftw_complex> spectrum;      // the transforms' complex side (the inverse destroys it)
    std::vector<size_t> inputOffsets;      // where the input spectrum for each filter partition starts
    const SharedPlans plans;               // frame to spectrum, spectrum to timeOutput
    size_t newestSlot = 0;
    size_t position = 0;                   // samples of the current partition so far
};

PartitionedConvolver::PartitionedConvolver (const std::vector<double>& taps)
    : numTaps (taps.size()),
      history (2 * partitionSize + headOutputsPerPass - 1, 0.0)
{
    // Zero taps in front of the reversed head make its length a multiple of
    // the partial sums; they reach no further back than the history holds.
    static_assert (partitionSize % headPartialSums == 0);
    const size_t headLength = std::min (taps.size(), partitionSize);
    const size_t paddedLength = (headLength + headPartialSums - 1) / headPartialSums * headPartialSums;
    doubledReversedHead.assign (2 * paddedLength, 0.0);
    for (size_t k = 0; k < headLength; ++k)
    {
        const size_t j = paddedLength - 1 - k;
        doubledReversedHead[2 * j] = doubledReversedHead[2 * j + 1] = taps[k];
    }

    constexpr size_t numLevels = std::size (levelPartitionSizes);
    for (size_t i = 0; i < numLevels; ++i)
    {
        const size_t size = levelPartitionSizes[i];
        const size_t end = i + 1 < numLevels ? levelPartitionSizes[i + 1] : std::numeric_limits<size_t>::max();
        const size_t lastTap = std::min (taps.size(), end);
        if (lastTap > size)
            levels.push_back (std::make_unique<UniformLevel> (taps, size, lastTap));
    }
}

PartitionedConvolver::~PartitionedConvolver() = default;

void PartitionedConvolver::process (const double* input, double* output, size_t numFrames) noexcept
{
    // Work in runs that end at partition boundaries. Each run's input is
    // taken before any of its output is written, as the buffers may be one.
    while (numFrames > 0)
    {
        const size_t run = std::min (numFrames, partitionSize - position);
        std::copy (input, input + run, history.data() + partitionSize + position);

        convolveHead (output, run);
        for (auto& level : levels)
            level->process (history.data() + partitionSize + position, output, run);

        position += run;
        if (position == partitionSize)
        {
            std::copy (history.data() + partitionSize, history.data() + 2 * partitionSize, history.data());
            position = 0;
        }
        input += run;
        output += run;
        numFrames -= run;
    }
}

void PartitionedConvolver::convolveHead (double* output, size_t numFrames) const noexcept
{
    // Output i of the run needs the head's length of history up to and
    // including its own input, which starts at most partitionSize - 1 back.
    const size_t length = doubledReversedHead.size() / 2;
    const double* const first = history.data() + partitionSize + position + 1 - length;
    const double* const taps = doubledReversedHead.data();

    size_t i = 0;
    for (; i + headOutputsPerPass <= numFrames; i += headOutputsPerPass)
        fourHeadOutputs (taps, length, first + i, output + i);
    if (i < numFrames)
    {
        // The outputs past the run read history that has not arrived yet (the
        // spare samples at the end of the history keep them within it); they
        // are thrown away.
        double four[headOutputsPerPass];
        fourHeadOutputs (taps, length, first + i, four);
        std::copy (four, four + (numFrames - i), output + i);
    }
}

void PartitionedConvolver::reset() noexcept
{
    std::fill (history.begin(), history.end(), 0.0);
    position = 0;
    for (auto& level : levels)
        level->reset();
}
} // namespace dsp
