#pragma once

#include "CombFilter.h"

/**
    The reverb's comb pass: the sixteen damped combs (eight per channel) stepped
    over one chunk of samples, several combs per instruction, each lane with
    the rounding of a single comb's step.
*/
namespace reverb
{
constexpr int combsPerChannel = 8;

/** Samples per pass at most. */
constexpr int combChunkSize = 128;

using CombBank = CombFilter[2][combsPerChannel];

/** Per comb, the numSamples samples it reads; the pass overwrites them with what the comb writes back. */
using CombSegments = float*[2][combsPerChannel];

/** True when the processor runs the pass with one channel's eight combs in one instruction (AVX). */
[[nodiscard]] bool canStepEightCombsAtOnce() noexcept;

/**
    Steps every comb over numSamples (at most combChunkSize) samples of input x.
    sums receives each channel's tank signal: its combs' outputs added in comb
    order, starting from zero. Real-time safe.
*/
void stepCombs (CombBank& combs, const CombSegments& rows, const float* x, float (&sums)[2][combChunkSize],
                int numSamples, bool eightAtOnce) noexcept;
} // namespace reverb
