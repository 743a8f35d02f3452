// Cost of the reverb per 128-sample stereo block, against the same reverb
// stepped one sample at a time (every comb and stage called per sample).

#include "CombAllpassReverb.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 128;
constexpr int ringSize = CombAllpassReverb::ringSize;

/** The reverb's tanks and filters, stepped sample by sample through the comb and stage records. */
struct PerSampleReverb
{
    PerSampleReverb()
    {
        const int combLengths[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
        const int stageLengths[] = { 556, 441, 341, 225 };
        for (int c = 0; c < 2; ++c)
        {
            for (int j = 0; j < CombAllpassReverb::numCombs; ++j)
            {
                auto& comb = combs[c][j];
                comb.length = static_cast<std::uint16_t> (combLengths[j] + 23 * c);
                comb.damp = 0.55f * 0.4f;
                comb.buffer = std::make_unique<float[]> (comb.length);
            }
            for (int j = 0; j < CombAllpassReverb::numStages; ++j)
            {
                auto& stage = stages[c][j];
                stage.length = static_cast<std::uint16_t> (stageLengths[j] + 23 * c);
                stage.buffer = std::make_unique<float[]> (stage.length);
            }
            highPass[c].setHighPass (300.0f, 48000.0f);
            lowPass[c].setLowPass (6000.0f, 48000.0f);
        }
    }

    void process (float* inLeft, float* inRight, float* ringLeft, float* ringRight, int& writeIndex, int numSamples) noexcept
    {
        const float dry = 1.0f - W / 3.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = (inLeft[i] + inRight[i]) * 0.015f;
            float sumLeft = 0.0f, sumRight = 0.0f;
            for (int j = 0; j < CombAllpassReverb::numCombs; ++j)
            {
                sumLeft += combs[0][j].process (x, roomSize);
                sumRight += combs[1][j].process (x, roomSize);
            }
            for (int j = 0; j < CombAllpassReverb::numStages; ++j)
            {
                sumLeft = stages[0][j].process (sumLeft);
                sumRight = stages[1][j].process (sumRight);
            }
            const float wet1 = W, wet2 = 0.0f;
            inLeft[i] = inLeft[i] * dry;
            inRight[i] = inRight[i] * dry;
            ringLeft[writeIndex] = lowPass[0].process (highPass[0].process ((wet1 * sumLeft + wet2 * sumRight) * W));
            ringRight[writeIndex] = lowPass[1].process (highPass[1].process ((wet1 * sumRight + wet2 * sumLeft) * W));
            if (++writeIndex >= ringSize)
                writeIndex = 0;
        }
    }

    float W = 1.2f, roomSize = 0.9f;
    CombFilter combs[2][CombAllpassReverb::numCombs];
    AllpassFilter stages[2][CombAllpassReverb::numStages];
    OnePoleSection highPass[2], lowPass[2];
};

/** A noise input and two rings, refilled each block as the chain does before the reverb. */
struct Blocks
{
    Blocks()
    {
        std::mt19937 random (7);
        std::uniform_real_distribution<float> sample (-0.5f, 0.5f);
        for (auto& x : noise)
            x = sample (random);
    }

    void refill() noexcept
    {
        left.assign (noise.begin(), noise.end());
        right.assign (noise.rbegin(), noise.rend());
    }

    std::vector<float> noise = std::vector<float> (blockSize), left = noise, right = noise;
    std::vector<float> ringLeft = std::vector<float> (ringSize), ringRight = ringLeft;
    int writeIndex = 0;
};

void BM_ReverbBlock (benchmark::State& state)
{
    CombAllpassReverb reverb;
    reverb.init (1.0f, 0.4f, 0.55f, 0.9f);
    reverb.reset (48000.0f);
    Blocks blocks;
    for (auto _ : state)
    {
        blocks.refill();
        reverb.process (blocks.left.data(), blocks.right.data(), blocks.ringLeft.data(), blocks.ringRight.data(),
                        blocks.writeIndex, blockSize, 2);
        benchmark::DoNotOptimize (blocks.ringLeft.data());
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}

void BM_ReverbPerSampleReference (benchmark::State& state)
{
    PerSampleReverb reverb;
    Blocks blocks;
    for (auto _ : state)
    {
        blocks.refill();
        reverb.process (blocks.left.data(), blocks.right.data(), blocks.ringLeft.data(), blocks.ringRight.data(),
                        blocks.writeIndex, blockSize);
        benchmark::DoNotOptimize (blocks.ringLeft.data());
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}

BENCHMARK (BM_ReverbBlock)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ReverbPerSampleReference)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
