#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "LanczosResampler.h"

namespace dsp
{
/**
    Runs a block function at a fixed rendering rate inside a host that runs at
    another rate: host -> resampler -> block function -> resampler -> host.

    The block function is called as func(T** inputs, T** outputs, int numFrames)
    at the rendering rate, possibly several times per host block and with
    varying sizes, never with more than ceil(hostFrames x render / host)
    frames. It is taken by reference and neither copied nor stored, so a lambda
    that captures a shared_ptr costs no allocation.

    Threading: construct and Reset() off the audio thread (they allocate);
    ProcessBlock() and GetLatency() are real-time safe.
*/
template <typename T = double, int NCHANS = 2, size_t A = 12>
class ResamplingContainer
{
public:
    using Resampler = LanczosResampler<T, NCHANS, A>;

    /** The rate (Hz) the block function runs at. */
    explicit ResamplingContainer (double renderingRate) : renderRate (renderingRate) {}

    /** Prepares for hostRate (Hz) and host blocks of up to maxBlockSize frames.
        When neither changed, only the stored signal is cleared. Otherwise the
        resamplers are rebuilt and pre-filled with silence so the first block
        has output at once; the latency that costs is GetLatency(). Allocates. */
    void Reset (double hostRate, int maxBlockSize = 8192)
    {
        maxBlockSize = std::max (1, maxBlockSize);
        if (toHost != nullptr && hostRate == currentHostRate && maxBlockSize == currentMaxBlock)
        {
            fromHost->ClearBuffer();
            toHost->ClearBuffer();
            return;
        }

        currentHostRate = hostRate;
        currentMaxBlock = maxBlockSize;
        fromHost.reset();
        toHost.reset();
        latency = 0;

        if (! (std::isfinite (hostRate) && hostRate >= 1.0 && std::isfinite (renderRate) && renderRate >= 1.0))
            return;

        // Keep every push well inside the resamplers' rings, whatever the block size.
        const double innerPerHost = renderRate / hostRate;
        const auto ringLimit = (double) (Resampler::ringSize / 4);
        maxSliceFrames = (size_t) std::max (1.0, std::min ((double) maxBlockSize, std::floor (ringLimit / std::max (1.0, innerPerHost))));
        maxInnerFrames = (size_t) std::ceil ((double) maxSliceFrames * innerPerHost);

        fromHost = std::make_unique<Resampler> (hostRate, renderRate);
        toHost = std::make_unique<Resampler> (renderRate, hostRate);
        for (auto& channel : innerInput)
            channel.assign (maxInnerFrames, T {});
        for (auto& channel : innerOutput)
            channel.assign (maxInnerFrames, T {});
        for (int c = 0; c < NCHANS; ++c)
        {
            innerInputPointers[(size_t) c] = innerInput[(size_t) c].data();
            innerOutputPointers[(size_t) c] = innerOutput[(size_t) c].data();
        }

        // Silence in gives silence out, so the block function is not run for the warm-up.
        const size_t middle = toHost->GetNumSamplesRequiredFor (1);
        latency = (int) fromHost->GetNumSamplesRequiredFor (middle);
        fromHost->PushZeros ((size_t) latency);
        std::vector<std::vector<T>> discard ((size_t) NCHANS, std::vector<T> (std::max<size_t> (middle, 1)));
        std::array<T*, (size_t) NCHANS> discardPointers {};
        for (int c = 0; c < NCHANS; ++c)
            discardPointers[(size_t) c] = discard[(size_t) c].data();
        fromHost->PopBlock (discardPointers.data(), middle);
        toHost->PushZeros (middle);
    }

    /** Processes numFrames host frames from inputs to outputs (NCHANS channels
        each; they may be the same buffers) through func at the rendering rate.
        Before the first successful Reset() the outputs are silent. Real-time safe. */
    template <typename BlockFunction>
    void ProcessBlock (T** inputs, T** outputs, int numFrames, BlockFunction&& func) noexcept
    {
        const auto total = (size_t) std::max (0, numFrames);
        if (fromHost == nullptr)
        {
            for (int c = 0; c < NCHANS; ++c)
                std::fill (outputs[c], outputs[c] + total, T {});
            return;
        }

        std::array<T*, (size_t) NCHANS> in {}, out {};
        for (size_t done = 0; done < total;)
        {
            const size_t slice = std::min (maxSliceFrames, total - done);
            for (int c = 0; c < NCHANS; ++c)
            {
                in[(size_t) c] = inputs[c] + done;
                out[(size_t) c] = outputs[c] + done;
            }
            processSlice (in.data(), out.data(), slice, func);
            done += slice;
        }
    }

    /** Delay (host samples) of the silence pre-filled by Reset(); the block
        function's own delay comes on top. */
    [[nodiscard]] int GetLatency() const noexcept { return latency; }

private:
    template <typename BlockFunction>
    void processSlice (T** inputs, T** outputs, size_t numFrames, BlockFunction& func) noexcept
    {
        fromHost->PushBlock (inputs, numFrames);

        const auto innerLimit = std::min (maxInnerFrames, (size_t) std::ceil ((double) numFrames * renderRate / currentHostRate));
        while (fromHost->GetNumSamplesRequiredFor (1) == 0)
        {
            const size_t innerFrames = fromHost->PopBlock (innerInputPointers.data(), innerLimit);
            if (innerFrames == 0)
                break;
            func (innerInputPointers.data(), innerOutputPointers.data(), (int) innerFrames);
            toHost->PushBlock (innerOutputPointers.data(), innerFrames);
        }

        const size_t produced = toHost->PopBlock (outputs, numFrames);
        // Cannot happen with the warm-up above; hold the last value rather than leave garbage.
        for (int c = 0; c < NCHANS; ++c)
        {
            const T last = produced > 0 ? outputs[c][produced - 1] : T {};
            std::fill (outputs[c] + produced, outputs[c] + numFrames, last);
        }

        fromHost->RenormalizePhases();
        toHost->RenormalizePhases();
    }

    double renderRate;
    double currentHostRate = 0.0;
    int currentMaxBlock = 0;
    int latency = 0;
    size_t maxSliceFrames = 1;
    size_t maxInnerFrames = 1;
    std::unique_ptr<Resampler> fromHost;
    std::unique_ptr<Resampler> toHost;
    std::array<std::vector<T>, (size_t) NCHANS> innerInput, innerOutput;
    std::array<T*, (size_t) NCHANS> innerInputPointers {}, innerOutputPointers {};
};
} // namespace dsp
