#include "CombAllpassReverb.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace
{
constexpr int combLengthsLeft[CombAllpassReverb::numCombs] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr int stageLengthsLeft[CombAllpassReverb::numStages] = { 556, 441, 341, 225 };
constexpr int rightChannelSpread = 23;
constexpr float inputScale = 0.015f;
constexpr float wetHighPassHz = 300.0f;
constexpr float wetLowPassHz = 6000.0f;
constexpr float initialRate = 44100.0f;

std::unique_ptr<float[]> allocateSilentBuffer (int length) noexcept
{
    return std::unique_ptr<float[]> (new (std::nothrow) float[static_cast<size_t> (length)]());
}
} // namespace

CombAllpassReverb::~CombAllpassReverb()
{
    release();
}

void CombAllpassReverb::init (float newWidth, float newWet, float damp, float newRoomSize)
{
    release();

    wet = newWet * 3.0f;
    width = newWidth;
    roomSize = newRoomSize;
    wet1 = (1.0f + width) * (wet * 0.5f);
    wet2 = (1.0f - width) * (wet * 0.5f);

    bool combsAllocated = true;
    bool stagesAllocated = true;

    for (int channel = 0; channel < 2; ++channel)
    {
        const int spread = channel * rightChannelSpread;

        for (int j = 0; j < numCombs; ++j)
        {
            auto& comb = combs[channel][j];
            comb = CombFilter {};
            comb.length = static_cast<std::uint16_t> (combLengthsLeft[j] + spread);
            comb.damp = damp * 0.4f;
            comb.feedback = roomSize * 0.28f + 0.7f;
            comb.buffer = allocateSilentBuffer (comb.length);
            combsAllocated = combsAllocated && comb.buffer != nullptr;
        }

        for (int j = 0; j < numStages; ++j)
        {
            auto& stage = stages[channel][j];
            stage = AllpassFilter {};
            stage.length = static_cast<std::uint16_t> (stageLengthsLeft[j] + spread);
            stage.buffer = allocateSilentBuffer (stage.length);
            stagesAllocated = stagesAllocated && stage.buffer != nullptr;
        }
    }

    // Running out of memory here must not take the host down: the reverb just stays silent.
    if (! combsAllocated)
        std::fputs ("Comb filter buffer allocation failed!\n", stdout);
    if (! stagesAllocated)
        std::fputs ("All-pass filter buffer allocation failed!\n", stdout);
    if (! combsAllocated || ! stagesAllocated)
        std::fflush (stdout);

    ready = combsAllocated && stagesAllocated;

    for (int channel = 0; channel < 2; ++channel)
    {
        highPass[channel].setHighPass (wetHighPassHz, initialRate);
        lowPass[channel].setLowPass (wetLowPassHz, initialRate);
        highPass[channel].clear();
        lowPass[channel].clear();
    }
}

void CombAllpassReverb::reset (float sampleRate) noexcept
{
    for (auto& channelCombs : combs)
        for (auto& comb : channelCombs)
        {
            if (comb.buffer != nullptr)
                std::fill (comb.buffer.get(), comb.buffer.get() + comb.length, 0.0f);
            comb.index = 0;
            comb.store = 0.0f;
        }

    for (auto& channelStages : stages)
        for (auto& stage : channelStages)
        {
            if (stage.buffer != nullptr)
                std::fill (stage.buffer.get(), stage.buffer.get() + stage.length, 0.0f);
            stage.index = 0;
        }

    for (int channel = 0; channel < 2; ++channel)
    {
        highPass[channel].setHighPass (wetHighPassHz, sampleRate);
        lowPass[channel].setLowPass (wetLowPassHz, sampleRate);
        highPass[channel].clear();
        lowPass[channel].clear();
    }
}

void CombAllpassReverb::release() noexcept
{
    ready = false;
    for (auto& channelCombs : combs)
        for (auto& comb : channelCombs)
            comb.buffer.reset();
    for (auto& channelStages : stages)
        for (auto& stage : channelStages)
            stage.buffer.reset();
}

void CombAllpassReverb::silenceInto (float* ringLeft, float* ringRight, int& writeIndex, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        ringLeft[writeIndex] = 0.0f;
        ringRight[writeIndex] = 0.0f;
        if (++writeIndex >= ringSize)
            writeIndex = 0;
    }
}

void CombAllpassReverb::process (float* inLeft, float* inRight, float* ringLeft, float* ringRight, int& writeIndex,
                                 int numSamples, int monoFlag) noexcept
{
    if (! ready)
    {
        silenceInto (ringLeft, ringRight, writeIndex, numSamples);
        return;
    }

    const float W = wet;
    const float dry = 1.0f - W / 3.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = (inLeft[i] + inRight[i]) * inputScale;

        float sumLeft = 0.0f;
        float sumRight = 0.0f;
        for (int j = 0; j < numCombs; ++j)
        {
            sumLeft += combs[0][j].process (x, roomSize);
            sumRight += combs[1][j].process (x, roomSize);
        }

        for (int j = 0; j < numStages; ++j)
        {
            sumLeft = stages[0][j].process (sumLeft);
            sumRight = stages[1][j].process (sumRight);
        }

        wet1 = (1.0f + width) * (W * 0.5f);
        wet2 = (1.0f - width) * (W * 0.5f);

        // With one shared array (the mono chain) the sample is scaled twice, by dry squared.
        inLeft[i] = inLeft[i] * dry;
        inRight[i] = inRight[i] * dry;

        const float yL = (wet1 * sumLeft + wet2 * sumRight) * W;
        const float yR = (wet1 * sumRight + wet2 * sumLeft) * W;

        ringLeft[writeIndex] = lowPass[0].process (highPass[0].process (yL));
        ringRight[writeIndex] = lowPass[1].process (highPass[1].process (yR));

        if (monoFlag == monoFlagAverage)
            ringLeft[writeIndex] = ringLeft[writeIndex] * 0.5f + ringRight[writeIndex] * 0.5f;

        if (++writeIndex >= ringSize)
            writeIndex = 0;
    }
}
