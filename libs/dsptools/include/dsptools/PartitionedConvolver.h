#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace dsp
{
/**
    Zero-latency convolution of one channel with a fixed filter.

    The first partition of the filter runs in the time domain, sample by
    sample; the rest is convolved in the frequency domain in uniform
    partitions of the same size, whose output is ready one partition ahead of
    when it is needed. The cost per sample grows with the filter length
    divided by the partition size instead of with the filter length.

    Threading: construct and destroy on any non-audio thread (they allocate
    and plan FFTs under a process-wide lock); process() and reset() are
    real-time safe and belong to one thread at a time.
*/
class PartitionedConvolver
{
public:
    /** Samples per partition. */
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
    void finishPartition() noexcept;

    struct FrequencyDomain;

    size_t numTaps = 0;
    std::vector<double> headTaps;       // first partition, in order
    std::vector<double> headAccumulator; // 2 x partitionSize running sums of the head
    size_t position = 0;                // samples of the current partition so far
    std::unique_ptr<FrequencyDomain> tail; // null when the filter fits into the head
};
} // namespace dsp
