/*
 * Implements a noise gate as two processors: a Trigger that passes its input through unchanged
 * while working out a gain reduction in decibels for each channel and sample, and Gain processors
 * that apply those reductions to their own input. The Trigger smooths each channel's power and
 * maps levels below the threshold to a reduction that grows with the square of their distance from
 * it. Each channel runs in one of two modes: moving slides the reduction toward its target within
 * open and close rate limits, and holding keeps the gate fully open until the level has stayed
 * below the threshold for the hold time. At the end of each Trigger::Process every registered Gain
 * receives that block's reductions, and a Gain's Process applies whatever its last
 * SetGainReductionDB call delivered.
 */
#include "dsptools/NoiseGate.h"

#include <algorithm>
#include <cmath>

namespace dsp::noise_gate
{
namespace
{
    // Bounds on the smoothed power; the floor keeps log10 finite and is the -120 dB level whose
    // reduction counts as fully closed.
    constexpr double minimumPower = 1.0e-12; // -120 dB
    constexpr double maximumPower = 1000.0;

    bool isUsableRate (double rate) noexcept { return std::isfinite (rate) && rate > 0.0; }
} // namespace

Trigger::Trigger()
{
    // Reserved for a stereo block, so Process calls on up to that many channels do not allocate
    // here.
    state.reserve (detail::reservedChannels);
    reductionPointers.reserve (detail::reservedChannels);
}

void Trigger::AddListener (Gain* gain)
{
    if (gain != nullptr)
        listeners.push_back (gain);
}

// Quadratic in decibels below the threshold: with threshold -60 and ratio 0.5, a level of -70
// gives -0.5 × 100 = -50 dB.
double Trigger::targetReduction (double levelDB) const noexcept
{
    if (levelDB >= params.threshold)
        return 0.0;
    const double distance = levelDB - params.threshold;
    return -params.ratio * distance * distance;
}

void Trigger::resetState (size_t numChannels) noexcept
{
    ChannelState fresh;
    // The deepest reduction, the one for a level at the power floor, so a fresh channel starts
    // closed.
    fresh.reduction = targetReduction (-120.0); // fully closed
    state.resize (numChannels, fresh);
    // resize fills only added channels, so the fill also overwrites the existing ones.
    std::fill (state.begin(), state.end(), fresh);
    stateChannels = numChannels;
}

void Trigger::ClearStateIfNotFinite() noexcept
{
    for (const auto& channel : state)
        if (! std::isfinite (channel.level) || ! std::isfinite (channel.reduction) || ! std::isfinite (channel.holdTimer))
        {
            resetState (stateChannels);
            return;
        }
}

double** Trigger::Process (double** inputs, size_t numChannels, size_t numFrames) noexcept
{
    double** const out = outputs.prepare (numChannels, numFrames);
    double** const gainReduction = reduction.prepare (numChannels, numFrames);
    reductionPointers.resize (numChannels);
    for (size_t c = 0; c < numChannels; ++c)
    {
        std::copy (inputs[c], inputs[c] + numFrames, out[c]);
        reductionPointers[c] = gainReduction[c];
    }

    // A change of channel count restarts every channel from the fresh, closed state.
    if (numChannels != stateChannels)
        resetState (numChannels);

    if (! isUsableRate (sampleRate))
    {
        for (size_t c = 0; c < numChannels; ++c)
            std::fill (gainReduction[c], gainReduction[c] + numFrames, 0.0);
    }
    else
    {
        // The per-sample weight of the old power gives it a half-life of params.time seconds: 0.01
        // s at 48 kHz halves it every 480 samples.
        const double alpha = std::pow (0.5, 1.0 / (params.time * sampleRate));
        const double beta = 1.0 - alpha;
        const double maxReduction = targetReduction (-120.0);
        // Per-sample limits, so the reduction crosses its whole range no faster than openTime when
        // opening or closeTime when closing; maxCloseStep is negative.
        const double maxOpenStep = -maxReduction / params.openTime / sampleRate;
        const double maxCloseStep = maxReduction / params.closeTime / sampleRate;
        const double samplePeriod = 1.0 / sampleRate;

        // A level clearly above the threshold's power is above it in decibels too
        // (the margin is far above the rounding of either side), which spares the
        // logarithm while a guitar plays.
        const double clearlyAbove = std::pow (10.0, params.threshold / 10.0) * (1.0 + 1.0e-9);

        for (size_t c = 0; c < numChannels; ++c)
        {
            ChannelState& s = state[c];
            for (size_t i = 0; i < numFrames; ++i)
            {
                const double x = inputs[c][i];
                // The order of the limits lets a NaN fall back to the floor instead of sticking.
                s.level = std::min (std::max (minimumPower, alpha * s.level + beta * x * x), maximumPower);
                const bool clearlyOpen = s.level > clearlyAbove;
                if (s.mode == Mode::moving)
                {
                    const double target = clearlyOpen ? 0.0 : targetReduction (10.0 * std::log10 (s.level));
                    if (target > s.reduction)
                    {
                        // Half the remaining distance to the target, capped at maxOpenStep;
                        // reaching 0 dB switches the channel to holding.
                        s.reduction += std::min (std::max ((target - s.reduction) * 0.5, 0.0), maxOpenStep);
                        if (s.reduction >= 0.0)
                        {
                            s.reduction = 0.0;
                            s.mode = Mode::holding;
                            s.holdTimer = 0.0;
                        }
                    }
                    else if (target < s.reduction)
                    {
                        // Half the distance downward, no larger in size than maxCloseStep, and
                        // never below the deepest reduction.
                        s.reduction += std::max (std::min ((target - s.reduction) * 0.5, 0.0), maxCloseStep);
                        s.reduction = std::max (s.reduction, maxReduction);
                    }
                    gainReduction[c][i] = s.reduction;
                }
                else
                {
                    gainReduction[c][i] = 0.0;
                    s.reduction = 0.0;
                    // Only levels below the threshold advance the hold timer; any sample at or
                    // above it restarts the count.
                    if (! clearlyOpen && 10.0 * std::log10 (s.level) < params.threshold)
                    {
                        s.holdTimer += samplePeriod;
                        if (s.holdTimer >= params.holdTime)
                            s.mode = Mode::moving;
                    }
                    else
                    {
                        s.holdTimer = 0.0;
                    }
                }
            }
        }
    }

    // Listeners read this block's reductions through reductionPointers, which point into the
    // reduction buffers until their next prepare.
    for (Gain* gain : listeners)
        gain->SetGainReductionDB (reductionPointers.data(), numChannels, numFrames);

    return out;
}

Gain::Gain() = default;

void Gain::SetGainReductionDB (const double* const* reductionDB, size_t numChannels, size_t numFrames) noexcept
{
    double** const stored = reduction.prepare (numChannels, numFrames);
    for (size_t c = 0; c < numChannels; ++c)
        std::copy (reductionDB[c], reductionDB[c] + numFrames, stored[c]);
    reductionChannels = numChannels;
    reductionFrames = numFrames;
}

double** Gain::Process (double** inputs, size_t numChannels, size_t numFrames) noexcept
{
    double** const out = outputs.prepare (numChannels, numFrames);
    double** const stored = reduction.get();
    for (size_t c = 0; c < numChannels; ++c)
    {
        // Channels or frames that the last delivered reductions did not cover are copied through
        // unchanged.
        const size_t covered = c < reductionChannels ? std::min (numFrames, reductionFrames) : 0;
        // An open gate's reduction is 0 dB or a vanishing fraction of it (it halves its way there),
        // whose power ratio rounds to exactly 1: skip the power there.
        for (size_t i = 0; i < covered; ++i)
        {
            const double r = stored[c][i];
            out[c][i] = std::abs (r) < 1.0e-17 ? inputs[c][i] : inputs[c][i] * std::pow (10.0, r / 10.0);
        }
        std::copy (inputs[c] + covered, inputs[c] + numFrames, out[c] + covered);
    }
    return out;
}
} // namespace dsp::noise_gate
