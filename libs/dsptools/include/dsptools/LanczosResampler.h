#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

namespace dsp
{
/**
    Sample-rate conversion by Lanczos interpolation with 2A taps.

    Input and output positions are kept as exact fractions of an input sample
    (integer rates, reduced by their greatest common divisor), so no rounding
    drift builds up. Each output is the input signal evaluated a fixed distance
    behind the newest input sample, from the 2A input samples around that
    point; the kernel is tabulated once per template instance and linearly
    interpolated between 8192 points per tap.

    The kernel is laid out at the input's sample spacing in both directions, so
    downsampling adds no low-pass filter of its own.

    Threading: construct off the audio thread (allocates); every other member
    is real-time safe and belongs to one thread at a time.
*/
template <typename T = double, int NCHANS = 2, size_t A = 12>
class LanczosResampler
{
public:
    static_assert (NCHANS >= 1, "at least one channel");
    static_assert (A >= 1, "at least one lobe");

    /** Input samples kept per channel; far more than any backlog plus block. */
    static constexpr size_t ringSize = size_t { 1 } << 17;
    /** Table points per unit of kernel position. */
    static constexpr size_t tablePoints = 8192;

    /** Converts from inputRate to outputRate (Hz, truncated to whole numbers, at least 1). Allocates. */
    LanczosResampler (double inputRate, double outputRate)
    {
        const auto in = std::max<std::int64_t> (1, (std::int64_t) inputRate);
        const auto out = std::max<std::int64_t> (1, (std::int64_t) outputRate);
        const auto divisor = std::gcd (in, out);
        inputStep = out / divisor;
        outputStep = in / divisor;
        for (auto& channel : ring)
            channel.assign (ringSize, T {});
        (void) kernelTable();
    }

    /** Appends numFrames samples of each channel. Real-time safe. */
    void PushBlock (const T* const* inputs, size_t numFrames) noexcept
    {
        for (size_t i = 0; i < numFrames; ++i)
        {
            for (int c = 0; c < NCHANS; ++c)
                ring[(size_t) c][writeIndex] = inputs[c][i];
            writeIndex = (writeIndex + 1) & (ringSize - 1);
            phaseIn += inputStep;
        }
    }

    /** Appends numFrames zeros to each channel. Real-time safe. */
    void PushZeros (size_t numFrames) noexcept
    {
        for (size_t i = 0; i < numFrames; ++i)
        {
            for (int c = 0; c < NCHANS; ++c)
                ring[(size_t) c][writeIndex] = T {};
            writeIndex = (writeIndex + 1) & (ringSize - 1);
            phaseIn += inputStep;
        }
    }

    /** How many more input samples are needed before numOutputs outputs can be
        popped with the interpolator's margin; 0 when they can be popped now. */
    [[nodiscard]] size_t GetNumSamplesRequiredFor (size_t numOutputs) const noexcept
    {
        const auto ahead = (double) (phaseIn - phaseOut - (std::int64_t) numOutputs * outputStep);
        const double required = (double) A + 2.0 - ahead / (double) inputStep;
        return required > 0.0 ? (size_t) required : 0;
    }

    /** Pops up to maxOutputs samples per channel into outputs, as many as the
        input allows, and returns how many. Real-time safe. */
    size_t PopBlock (T* const* outputs, size_t maxOutputs) noexcept
    {
        const auto& table = kernelTable();
        size_t produced = 0;
        while (produced < maxOutputs && phaseIn - phaseOut > (std::int64_t) (A + 1) * inputStep)
        {
            // The output lies `ahead` input samples behind the newest input sample.
            const std::int64_t ahead = phaseIn - phaseOut;
            const std::int64_t whole = ahead / inputStep;
            const std::int64_t remainder = ahead % inputStep;
            const std::int64_t back = remainder == 0 ? whole : whole + 1;
            const double fraction = remainder == 0 ? 0.0 : (double) (inputStep - remainder) / (double) inputStep;

            const double position = fraction * (double) tablePoints;
            const auto row = std::min ((size_t) position, tablePoints - 1);
            const double blend = position - (double) row;
            const double* const lower = table.data() + row * 2 * A;
            const double* const upper = lower + 2 * A;

            std::array<double, 2 * A> weights;
            for (size_t t = 0; t < 2 * A; ++t)
                weights[t] = lower[t] + blend * (upper[t] - lower[t]);

            // Tap t reads the sample back + A - 1 - t places behind the newest.
            const size_t newest = (writeIndex + ringSize - 1) & (ringSize - 1);
            const size_t first = (newest + ringSize - (size_t) back - (A - 1)) & (ringSize - 1);
            for (int c = 0; c < NCHANS; ++c)
            {
                const T* const samples = ring[(size_t) c].data();
                double sum = 0.0;
                for (size_t t = 0; t < 2 * A; ++t)
                    sum += weights[t] * (double) samples[(first + t) & (ringSize - 1)];
                outputs[c][produced] = (T) sum;
            }

            phaseOut += outputStep;
            ++produced;
        }
        return produced;
    }

    /** Moves both positions back by the output position, keeping their
        distance; keeps the integers small over long runs. Real-time safe. */
    void RenormalizePhases() noexcept
    {
        phaseIn -= phaseOut;
        phaseOut = 0;
    }

    /** Zeroes the stored input; the positions are kept. Real-time safe. */
    void ClearBuffer() noexcept
    {
        for (auto& channel : ring)
            std::fill (channel.begin(), channel.end(), T {});
    }

private:
    /** L(x) = A sin(pi x) sin(pi x / A) / (pi^2 x^2), L(0) = 1, 0 outside |x| < A. */
    static double kernel (double x) noexcept
    {
        constexpr double pi = 3.14159265358979323846;
        if (x == 0.0)
            return 1.0;
        if (std::abs (x) >= (double) A)
            return 0.0;
        return (double) A * std::sin (pi * x) * std::sin (pi * x / (double) A) / (pi * pi * x * x);
    }

    /** Row q, tap t: L(q / tablePoints + A - 1 - t), for q = 0 ... tablePoints. */
    static const std::vector<double>& kernelTable()
    {
        static const std::vector<double> table = [] {
            std::vector<double> t ((tablePoints + 1) * 2 * A);
            for (size_t q = 0; q <= tablePoints; ++q)
                for (size_t tap = 0; tap < 2 * A; ++tap)
                    t[q * 2 * A + tap] = kernel ((double) q / (double) tablePoints + (double) A - 1.0 - (double) tap);
            return t;
        }();
        return table;
    }

    std::array<std::vector<T>, (size_t) NCHANS> ring;
    size_t writeIndex = 0;
    std::int64_t inputStep = 1;  // added to phaseIn per input sample
    std::int64_t outputStep = 1; // added to phaseOut per output sample
    std::int64_t phaseIn = 0;
    std::int64_t phaseOut = 0;
};
} // namespace dsp
