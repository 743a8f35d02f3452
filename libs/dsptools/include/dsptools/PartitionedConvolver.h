#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace dsp
{
/**
    Zero-latency convolution of one channel with a fixed filter.

    The first partitionSize taps run in the time domain, so every output
    sample is ready as soon as its input has arrived. The rest is convolved in
    the frequency domain in levels of uniform partitions whose size grows with
    the distance from the start of the filter: taps up to 1024 in partitions of
    partitionSize samples, later taps in partitions of 1024 samples. A level
    whose partition size equals its first tap has its output ready one
    partition ahead of when it is needed, so nothing is delayed, and the long
    partitions keep the cost per sample of long filters low (their work comes
    all at once, every 1024 samples). The arithmetic of every output sample is
    the same however the signal is split into calls.

    Threading: construct and destroy on any non-audio thread (construction
    allocates, and plans an FFT size the process has not used yet under a
    process-wide lock; the plans are shared by every convolver and kept);
    process() and reset() are real-time safe and belong to one thread at a time.
*/
class PartitionedConvolver
{
public:
    /** Taps convolved in the time domain, and the smallest partition size (samples). */
    static constexpr size_t partitionSize = 128;

    /** Prepares the convolution with the given filter taps. Allocates. */
    explicit PartitionedConvolver (const std::vector<double>& taps);
    ~PartitionedConvolver();
    PartitionedConvolver (const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator= (const PartitionedConvolver&) = delete;

    /** Convolves numFrames input samples into output (the two may be the same
        buffer). No latency: output[i] depends on input[i] and what came before.
        Real-time safe. */
    void process (const double* input, double* output, size_t numFrames) noexcept;

    /** Clears the input history. Real-time safe. */
    void reset() noexcept;

    /** Number of filter taps. */
    [[nodiscard]] size_t getNumTaps() const noexcept { return numTaps; }

private:
    void convolveHead (double* output, size_t numFrames) const noexcept;

    class UniformLevel;

    static constexpr size_t headOutputsPerPass = 4;

    size_t numTaps = 0;
    std::vector<double> doubledReversedHead; // the first partitionSize taps, last first, each twice, zero-padded in front
    std::vector<double> history;             // the previous partition of input, the current one, spare samples
    size_t position = 0;              // samples of the current partition so far
    std::vector<std::unique_ptr<UniformLevel>> levels; // frequency-domain parts, shortest partitions first
};
} // namespace dsp
