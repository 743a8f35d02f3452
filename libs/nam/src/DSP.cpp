/*
 * Handles the part of a DSP's lifecycle that does not depend on the model. Reset and
 * ClearStateIfNotFinite both clear the subclass's state through clearState and then, when
 * prewarmOnReset is set, call prewarm, which drives process with silence. The level getters return
 * optional model metadata.
 */
#include "nam/dsp.h"

#include <algorithm>
#include <stdexcept>

namespace nam
{
void DSP::Reset(double sampleRate, int maxBufferSizeToUse)
{
    hostSampleRate = sampleRate;
    // Kept at 1 or more, because prewarm divides by it.
    maxBufferSize = std::max(1, maxBufferSizeToUse);
    clearState();
    if (prewarmOnReset)
        prewarm();
}

bool DSP::ClearStateIfNotFinite() noexcept
{
    if (stateIsFinite())
        return false;
    clearState();
    if (prewarmOnReset)
        prewarm();
    return true;
}

void DSP::prewarm()
{
    // Whole blocks of the prepared size, as a host feeding silence would.
    const int needed = GetPrewarmSamples();
    // Rounds up to whole blocks: needing 1000 frames with blocks of 256 gives 4 blocks, so 1024
    // frames are fed.
    const long long blocks = (static_cast<long long>(needed) + maxBufferSize - 1) / maxBufferSize;
    long long remaining = blocks * maxBufferSize;
    while (remaining > 0)
    {
        const int frames = static_cast<int>(std::min<long long>(remaining, prewarmSliceSize));
        process(silence.data(), discarded.data(), frames);
        remaining -= frames;
    }
}

double DSP::GetLoudness() const
{
    if (!loudness)
        throw std::logic_error("the model states no loudness");
    return *loudness;
}

double DSP::GetInputLevel() const
{
    if (!inputLevel)
        throw std::logic_error("the model states no input level");
    return *inputLevel;
}

double DSP::GetOutputLevel() const
{
    if (!outputLevel)
        throw std::logic_error("the model states no output level");
    return *outputLevel;
}
} // namespace nam
