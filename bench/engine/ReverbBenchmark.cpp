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
// The rings are sized to the reverb's own ring so both forms index them alike; the shared write
// index wraps at this size.
constexpr int ringSize = CombAllpassReverb::ringSize;
constexpr float rate = 48000.0f;

/** Sets the reverb up as both benchmarks run it: full width, wet 0.4, damping 0.55, room size 0.9. */
void setUp (CombAllpassReverb& reverb)
{
    reverb.init (1.0f, 0.4f, 0.55f, 0.9f);
    reverb.reset (rate);
}

/** A reverb's tanks and filters, stepped sample by sample through the comb and stage records. */
struct PerSampleReverb
{
    /** Takes the comb and stage lengths, damping, wet level, width and room size of `reverb`. */
    explicit PerSampleReverb (const CombAllpassReverb& reverb)
        : W (reverb.getWet()),
          roomSize (reverb.getRoomSize()),
          wet1 ((1.0f + reverb.getWidth()) * (W * 0.5f)),
          wet2 ((1.0f - reverb.getWidth()) * (W * 0.5f))
    {
        for (int c = 0; c < 2; ++c)
        {
            for (int j = 0; j < CombAllpassReverb::numCombs; ++j)
            {
                auto& comb = combs[c][j];
                comb.length = reverb.getComb (c, j).length;
                comb.damp = reverb.getComb (c, j).damp;
                // make_unique of an array value-initialises it, so every comb tank starts silent;
                // the same holds for the stage buffers below.
                comb.buffer = std::make_unique<float[]> (comb.length);
            }
            for (int j = 0; j < CombAllpassReverb::numStages; ++j)
            {
                auto& stage = stages[c][j];
                stage.length = reverb.getStage (c, j).length;
                stage.buffer = std::make_unique<float[]> (stage.length);
            }
            // Each channel's wet signal is band-limited to 300 Hz–6 kHz at the fixed rate before
            // it is written to the ring.
            highPass[c].setHighPass (300.0f, rate);
            lowPass[c].setLowPass (6000.0f, rate);
        }
    }

    void process (float* inLeft, float* inRight, float* ringLeft, float* ringRight, int& writeIndex, int numSamples) noexcept
    {
        // With wet 0.4 the dry gain is 1 − 0.4 / 3 ≈ 0.867.
        const float dry = 1.0f - W / 3.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            // One scaled mono sum feeds every comb of both channels; only the per-channel comb and
            // stage records make left and right differ.
            const float x = (inLeft[i] + inRight[i]) * 0.015f;
            float sumLeft = 0.0f, sumRight = 0.0f;
            // Combs run in parallel and are summed; the stages then run in series on that sum.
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
            // The inputs are overwritten with their dry part, which is why each block starts with
            // a refill.
            inLeft[i] = inLeft[i] * dry;
            inRight[i] = inRight[i] * dry;
            // At full width wet1 = 2 × 0.2 = 0.4 and wet2 = 0, so there is no cross-feed and each
            // channel's sum is scaled by 0.4 × W = 0.16.
            ringLeft[writeIndex] = lowPass[0].process (highPass[0].process ((wet1 * sumLeft + wet2 * sumRight) * W));
            ringRight[writeIndex] = lowPass[1].process (highPass[1].process ((wet1 * sumRight + wet2 * sumLeft) * W));
            // The index is taken by reference, so it carries on across blocks and benchmark
            // iterations.
            if (++writeIndex >= ringSize)
                writeIndex = 0;
        }
    }

    // W must stay declared before wet1 and wet2, since their initialisers read it.
    float W, roomSize, wet1, wet2;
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

    // Left gets the noise forwards and right gets it reversed, so the channels differ; the refill
    // also undoes the in-place dry scaling from the last block.
    void refill() noexcept
    {
        left.assign (noise.begin(), noise.end());
        right.assign (noise.rbegin(), noise.rend());
    }

    // The left and right vectors copy the noise at construction, and both rings start zeroed.
    std::vector<float> noise = std::vector<float> (blockSize), left = noise, right = noise;
    std::vector<float> ringLeft = std::vector<float> (ringSize), ringRight = ringLeft;
    int writeIndex = 0;
};

void BM_ReverbBlock (benchmark::State& state)
{
    CombAllpassReverb reverb;
    setUp (reverb);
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
    // The tuned reverb only supplies lengths, damping and levels; the per-sample form runs on its
    // own fresh buffers.
    CombAllpassReverb tuned;
    setUp (tuned);
    PerSampleReverb reverb (tuned);
    Blocks blocks;
    for (auto _ : state)
    {
        blocks.refill();
        reverb.process (blocks.left.data(), blocks.right.data(), blocks.ringLeft.data(), blocks.ringRight.data(),
                        blocks.writeIndex, blockSize);
        benchmark::DoNotOptimize (blocks.ringLeft.data());
    }
    // Items are stereo frames, 128 per iteration, matching the block benchmark.
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}

BENCHMARK (BM_ReverbBlock)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ReverbPerSampleReference)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
