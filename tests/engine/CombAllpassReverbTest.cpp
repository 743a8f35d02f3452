/*
 * Tests a stereo comb-and-stage reverb. Its process call scales both inputs in place by a dry gain
 * and writes a filtered wet signal into two caller-owned rings of ringSize floats, at a write
 * index it advances and wraps. Each channel has eight combs and four stages, the right ones 23
 * samples longer. init derives damping, feedback and wet level, reset sets a rate and clears the
 * tail, and release leaves the reverb not ready. Impulse tests pin delays and gains to exact
 * numbers. A per-sample reference model, stepped beside the block code, must match it bit for bit
 * in output, rings and internal state.
 */
#include "AllocationHook.h"
#include "CombAllpassReverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int ringSize = CombAllpassReverb::ringSize;
// Any monoFlag other than monoFlagAverage leaves the left ring unaveraged, as the reference
// model's check shows. This value is passed on every stereo call.
constexpr int stereoFlag = 2;

// The caller-side output rings, zero-filled, together with the write index that process advances.
struct Rings
{
    std::vector<float> left = std::vector<float> (ringSize);
    std::vector<float> right = std::vector<float> (ringSize);
    int writeIndex = 0;
};

// init gets a wet of 0, and setWet then sets the level W that process uses, on the scale where dry
// = 1 - W / 3.
std::unique_ptr<CombAllpassReverb> makeReverb (float wet, float width = 1.0f)
{
    auto reverb = std::make_unique<CombAllpassReverb>();
    reverb->init (width, 0.0f, 0.55f, 0.9f);
    reverb->reset (48000.0f);
    reverb->setWet (wet);
    return reverb;
}

// Returns the index of the first non-zero sample, or -1 when every sample is zero. The tests use
// it to find when a tail first reaches a ring.
int firstNonZero (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return static_cast<int> (i);
    return -1;
}

/** Runs an impulse (on both inputs) through the reverb and returns the rings. */
Rings impulseThrough (CombAllpassReverb& reverb, int length, int monoFlag = stereoFlag)
{
    Rings rings;
    std::vector<float> left (static_cast<size_t> (length)), right (static_cast<size_t> (length));
    // A unit impulse on both inputs at sample 0, with silence after it.
    left[0] = right[0] = 1.0f;
    reverb.process (left.data(), right.data(), rings.left.data(), rings.right.data(), rings.writeIndex, length, monoFlag);
    return rings;
}
} // namespace

TEST (CombAllpassReverb, InitialisationDerivesWetDampingAndFeedback)
{
    CombAllpassReverb reverb;
    reverb.init (1.0f, 0.2f, 0.55f, 0.9f);
    // init's wet argument is tripled: 0.2 gives 0.6, the same scaling the bit-exact test applies
    // by hand as c.wet × 3.
    EXPECT_FLOAT_EQ (reverb.getWet(), 0.6f);
    EXPECT_TRUE (reverb.isReady());
    // Damping is 0.22 for the 0.55 passed, which is 0.55 × 0.4.
    EXPECT_FLOAT_EQ (reverb.getComb (0, 0).damp, 0.22f);
    // Feedback follows roomSize × 0.28 + 0.7, as the reference model computes it: 0.9 gives 0.952.
    EXPECT_FLOAT_EQ (reverb.getComb (1, 7).feedback, 0.952f);

    const int combsLeft[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
    const int stagesLeft[] = { 556, 441, 341, 225 };
    for (int j = 0; j < 8; ++j)
    {
        EXPECT_EQ (reverb.getComb (0, j).length, combsLeft[j]);
        // Every right-channel comb and stage is 23 samples longer than its left counterpart.
        EXPECT_EQ (reverb.getComb (1, j).length, combsLeft[j] + 23);
    }
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ (reverb.getStage (0, j).length, stagesLeft[j]);
        EXPECT_EQ (reverb.getStage (1, j).length, stagesLeft[j] + 23);
    }
}

TEST (CombAllpassReverb, ImpulseFirstReachesTheRingsAfterShortestCombPlusStages)
{
    auto reverb = makeReverb (1.0f);
    const auto rings = impulseThrough (*reverb, ringSize);
    // A comb returns the sample written one full length ago, and each stage delays by its own
    // length. The impulse therefore first appears after 1116 + (556 + 441 + 341 + 225) = 2679
    // samples. The right side adds 23 to each of its five delays: 1139 + 1655 = 2794.
    EXPECT_EQ (firstNonZero (rings.left), 1116 + 1563);
    EXPECT_EQ (firstNonZero (rings.right), 1139 + 1655);
}

TEST (CombAllpassReverb, WidthOneKeepsTheTanksApartAndWidthZeroMixesThem)
{
    auto wide = makeReverb (1.0f, 1.0f);
    auto narrow = makeReverb (1.0f, 0.0f);
    const auto wideRings = impulseThrough (*wide, ringSize);
    const auto narrowRings = impulseThrough (*narrow, ringSize);

    EXPECT_EQ (firstNonZero (wideRings.right), 2794) << "the right ring holds only the right tank";
    // With width 1 the cross gain (1 - width) × W / 2 is zero, so the right ring waits for the
    // right tank's 2794. With width 0 both gains are W / 2, and the left tank's 2679 shows on both
    // sides.
    EXPECT_EQ (firstNonZero (narrowRings.right), 2679) << "with width 0 the left tank reaches the right ring";
    // Equal gains give both rings the same sum, and both channels run identical filters, so the
    // rings match exactly.
    EXPECT_EQ (narrowRings.left, narrowRings.right);
}

TEST (CombAllpassReverb, WetOutputGrowsWithTheSquareOfTheWetLevelAndDryFallsLinearly)
{
    // dry = 1 - W / 3 gives 0.82, 0.6 and 0 for these levels, and W = 3 mutes the inputs entirely.
    // The inputs only ever receive the dry part, since the wet part goes to the rings.
    for (float W : { 0.54f, 1.2f, 3.0f })
    {
        auto reverb = makeReverb (W);
        std::vector<float> left { 1.0f, 0.5f }, right { 1.0f, -0.25f };
        Rings rings;
        reverb->process (left.data(), right.data(), rings.left.data(), rings.right.data(), rings.writeIndex, 2, stereoFlag);
        const float dry = 1.0f - W / 3.0f;
        EXPECT_FLOAT_EQ (left[0], dry);
        EXPECT_FLOAT_EQ (left[1], 0.5f * dry);
        EXPECT_FLOAT_EQ (right[1], -0.25f * dry);
    }

    // The wet level enters through the width gains and once more as a factor: W squared in all.
    auto half = makeReverb (0.5f);
    auto unit = makeReverb (1.0f);
    const auto ringsHalf = impulseThrough (*half, ringSize);
    const auto ringsUnit = impulseThrough (*unit, ringSize);
    // 2679 is where the left tank first arrives. With width 1 the right ring is still zero there,
    // which is why the right comparison adds a tiny absolute slack.
    for (size_t i : { size_t { 2679 }, size_t { 3000 }, size_t { 5000 }, size_t { 8000 } })
    {
        // A zero reference would shrink the relative tolerance to zero and prove nothing.
        ASSERT_NE (ringsUnit.left[i], 0.0f);
        // The ring filters are linear, so the W² ratio of 0.25 survives them sample by sample.
        EXPECT_NEAR (ringsHalf.left[i], 0.25f * ringsUnit.left[i], 1e-5f * std::abs (ringsUnit.left[i])) << i;
        EXPECT_NEAR (ringsHalf.right[i], 0.25f * ringsUnit.right[i], 1e-5f * std::abs (ringsUnit.right[i]) + 1e-12f) << i;
    }
}

TEST (CombAllpassReverb, ZeroWetLeavesTheInputUnchangedAndWritesSilence)
{
    // W = 0 gives dry = 1 and zero wet gains. The input passes untouched, while the 9s prefilled
    // below are overwritten with zeros.
    auto reverb = makeReverb (0.0f);
    std::vector<float> left (4096), right (4096);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = ((i % 13) < 6) ? 0.3f : -0.2f;
    const auto before = left;
    Rings rings;
    std::fill (rings.left.begin(), rings.left.end(), 9.0f);
    reverb->process (left.data(), right.data(), rings.left.data(), rings.right.data(), rings.writeIndex, 4096, stereoFlag);
    EXPECT_EQ (left, before);
    EXPECT_EQ (right, before);
    EXPECT_TRUE (std::all_of (rings.left.begin(), rings.left.begin() + 4096, [] (float x) { return x == 0.0f; }));
    // The index advances once per sample even when only silence is written.
    EXPECT_EQ (rings.writeIndex, 4096);
}

TEST (CombAllpassReverb, MonoInputGivenAsBothChannelsIsScaledTwiceAndTheLeftRingAveragesBothTanks)
{
    const float W = 0.54f;
    auto mono = makeReverb (W);
    auto stereo = makeReverb (W);

    std::vector<float> shared (ringSize), left (ringSize), right (ringSize);
    // One shared array plays both inputs of the mono chain.
    shared[0] = left[0] = right[0] = 1.0f;
    Rings monoRings, stereoRings;
    // In the mono chain one array is both inputs: x = (s + s) * 0.015, as in the stereo run.
    mono->process (shared.data(), shared.data(), monoRings.left.data(), monoRings.right.data(), monoRings.writeIndex,
                   ringSize, CombAllpassReverb::monoFlagAverage);
    stereo->process (left.data(), right.data(), stereoRings.left.data(), stereoRings.right.data(),
                     stereoRings.writeIndex, ringSize, stereoFlag);

    const float dry = 1.0f - W / 3.0f;
    // The shared sample is scaled once as left and once as right, ending at dry², which is 0.82²
    // for W = 0.54.
    EXPECT_FLOAT_EQ (shared[0], dry * dry);
    for (size_t i = 0; i < static_cast<size_t> (ringSize); ++i)
        ASSERT_EQ (monoRings.left[i], stereoRings.left[i] * 0.5f + stereoRings.right[i] * 0.5f) << i;
    EXPECT_EQ (monoRings.right, stereoRings.right);
}

TEST (CombAllpassReverb, WriteIndexWrapsFromTheLastRingEntryToZero)
{
    auto reverb = makeReverb (1.0f);
    Rings rings;
    rings.writeIndex = ringSize - 1;
    std::vector<float> left (3), right (3);
    reverb->process (left.data(), right.data(), rings.left.data(), rings.right.data(), rings.writeIndex, 3, stereoFlag);
    // Three samples written from ringSize - 1 go to that entry, then to 0 and to 1, leaving the
    // index at 2.
    EXPECT_EQ (rings.writeIndex, 2);
}

TEST (CombAllpassReverb, ResetSilencesTheTailAtOnce)
{
    auto reverb = makeReverb (1.0f);
    (void) impulseThrough (*reverb, ringSize);
    Rings rings;
    std::vector<float> left (ringSize), right (ringSize);
    reverb->process (left.data(), right.data(), rings.left.data(), rings.right.data(), rings.writeIndex, 100, stereoFlag);
    // The input here is silent after the impulse run, so anything in the first 100 ring entries
    // comes from the ringing tail.
    ASSERT_NE (firstNonZero ({ rings.left.begin(), rings.left.begin() + 100 }), -1) << "the tail should still ring";

    // A reset at a different rate must clear the tail, and it must leave the feedback derived from
    // the room size unchanged.
    reverb->reset (44100.0f);
    Rings after;
    std::fill (after.left.begin(), after.left.end(), 1.0f);
    reverb->process (left.data(), right.data(), after.left.data(), after.right.data(), after.writeIndex, ringSize, stereoFlag);
    // The rings were prefilled with 1s, so -1 here means every entry was overwritten with zero.
    EXPECT_EQ (firstNonZero (after.left), -1);
    EXPECT_EQ (firstNonZero (after.right), -1);
    EXPECT_FLOAT_EQ (reverb->getComb (0, 0).feedback, 0.952f);
}

TEST (CombAllpassReverb, ReleasedReverbStaysSilentInsteadOfReadingFreedBuffers)
{
    auto reverb = makeReverb (1.0f);
    reverb->release();
    EXPECT_FALSE (reverb->isReady());
    std::vector<float> left (512, 0.5f), right (512, 0.5f);
    Rings rings;
    std::fill (rings.left.begin(), rings.left.end(), 1.0f);
    reverb->process (left.data(), right.data(), rings.left.data(), rings.right.data(), rings.writeIndex, 512, stereoFlag);
    // The input stays at 0.5 rather than being scaled by the dry gain 1 - 1/3 that a working
    // reverb at W = 1 would apply.
    EXPECT_EQ (left, std::vector<float> (512, 0.5f));
    EXPECT_EQ (firstNonZero ({ rings.left.begin(), rings.left.begin() + 512 }), -1);
    // The write index still advances by the block length.
    EXPECT_EQ (rings.writeIndex, 512);
    reverb->reset (48000.0f);
}

TEST (CombAllpassReverb, FailedBufferAllocationIsReportedAndLeavesTheReverbSilentInsteadOfEndingTheProgram)
{
    if (! tavrel::test::canFailNothrowArrayAllocations())
        GTEST_SKIP() << "this build's sanitizer runtime owns the nothrow array allocation";

    // failures and skip feed failNothrowArrayAllocations. With skip 8, the eight left combs
    // succeed and the two failures hit stages, so only the all-pass message appears. 100 failures
    // reach both kinds, yet each message is printed once.
    struct Case { int failures, skip; const char* message; };
    // Left channel first: eight combs, then four stages.
    for (auto c : { Case { 1, 0, "Comb filter buffer allocation failed!\n" },
                    Case { 2, 8, "All-pass filter buffer allocation failed!\n" },
                    Case { 100, 0, "Comb filter buffer allocation failed!\nAll-pass filter buffer allocation failed!\n" },
                    Case { 0, 0, "" } })
    {
        CombAllpassReverb reverb;
        testing::internal::CaptureStdout();
        tavrel::test::failNothrowArrayAllocations (c.failures, c.skip);
        reverb.init (1.0f, 0.5f, 0.55f, 0.9f);
        // The hook is turned off right after init, so the reset and processing below allocate
        // normally.
        tavrel::test::failNothrowArrayAllocations (0);
        EXPECT_EQ (testing::internal::GetCapturedStdout(), c.message);
        // A single failed buffer is enough to leave the reverb not ready.
        EXPECT_EQ (reverb.isReady(), c.failures == 0);

        reverb.reset (48000.0f);
        std::vector<float> left (ringSize, 0.25f), right (ringSize, 0.25f);
        left[0] = right[0] = 1.0f;
        Rings rings;
        reverb.process (left.data(), right.data(), rings.left.data(), rings.right.data(), rings.writeIndex, ringSize, stereoFlag);
        // A working reverb reaches the ring within ringSize samples, first at 2679, while a failed
        // one writes only zeros.
        EXPECT_EQ (firstNonZero (rings.left) == -1, c.failures > 0) << c.message;
        // left[1] stays 0.25 only without dry scaling. With init's wet of 0.5, W = 1.5 and dry =
        // 0.5 would make it 0.125.
        EXPECT_EQ (left[1] == 0.25f, c.failures > 0) << "a silent reverb leaves the signal as it is";
    }
}

namespace
{
/** The reverb stepped one sample at a time: every comb, stage and filter as a plain per-sample recursion. */
struct PerSampleReverb
{
    // Holds each comb's delay line, its read-and-write index, damping, feedback, and store, the
    // memory of the one-pole damping.
    struct Comb { std::vector<float> line; int index = 0; float damp = 0.0f, feedback = 0.0f, store = 0.0f; };
    struct Stage { std::vector<float> line; int index = 0; };

    // Copies delay lengths and damping from an initialised and reset reverb. Feedback is not
    // copied, because process recomputes it every sample from roomSize.
    PerSampleReverb (const CombAllpassReverb& reverb, float rate) : width (reverb.getWidth()), roomSize (reverb.getRoomSize())
    {
        for (int c = 0; c < 2; ++c)
        {
            for (int j = 0; j < CombAllpassReverb::numCombs; ++j)
            {
                combs[c][j].line.assign (reverb.getComb (c, j).length, 0.0f);
                combs[c][j].damp = reverb.getComb (c, j).damp;
            }
            for (int j = 0; j < CombAllpassReverb::numStages; ++j)
                stages[c][j].line.assign (reverb.getStage (c, j).length, 0.0f);
            // Each channel's ring output passes a 300 Hz high-pass and then a 6 kHz low-pass set
            // up for the given rate.
            highPass[c].setHighPass (300.0f, rate);
            lowPass[c].setLowPass (6000.0f, rate);
        }
    }

    // W is passed in because the model keeps no wet level of its own. The test gives it the value
    // just set on the reverb.
    void process (float* inLeft, float* inRight, float* ringLeft, float* ringRight, int& writeIndex, int numSamples,
                  int monoFlag, float W)
    {
        const float dry = 1.0f - W / 3.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            // Both inputs are summed into one feed for every comb of both channels, before either
            // input is scaled below. With a shared array that sum is s + s.
            const float x = (inLeft[i] + inRight[i]) * 0.015f;
            float sum[2] = { 0.0f, 0.0f };
            for (int j = 0; j < CombAllpassReverb::numCombs; ++j)
                for (int c = 0; c < 2; ++c)
                {
                    auto& comb = combs[c][j];
                    // The comb output is the sample written one line length ago, read before this
                    // sample overwrites its slot.
                    const float out = comb.line[(size_t) comb.index];
                    comb.feedback = roomSize * 0.28f + 0.7f;
                    // store low-passes the comb output: damp 0 passes the output straight through,
                    // while damp near 1 keeps mostly the previous store.
                    comb.store = (1.0f - comb.damp) * out + comb.damp * comb.store;
                    // Writes the damped, fed-back output plus the new input into the same slot, so
                    // it comes back after line.size() samples.
                    comb.line[(size_t) comb.index] = comb.store * comb.feedback + x;
                    comb.index = (comb.index + 1) % (int) comb.line.size();
                    sum[c] += out;
                }
            for (int j = 0; j < CombAllpassReverb::numStages; ++j)
                for (int c = 0; c < 2; ++c)
                {
                    auto& stage = stages[c][j];
                    // The swap hands back what was stored line.size() samples ago and keeps the
                    // current sum, a plain delay of the stage's length.
                    std::swap (sum[c], stage.line[(size_t) stage.index]);
                    stage.index = (stage.index + 1) % (int) stage.line.size();
                }

            // wet1 feeds each channel its own tank and wet2 the other one. Width 1 gives W and 0,
            // and width 0 gives W / 2 each.
            const float wet1 = (1.0f + width) * (W * 0.5f);
            const float wet2 = (1.0f - width) * (W * 0.5f);
            // Scaling happens after x was formed. When both pointers are the same array, the
            // sample is scaled twice.
            inLeft[i] = inLeft[i] * dry;
            inRight[i] = inRight[i] * dry;
            const float yL = (wet1 * sum[0] + wet2 * sum[1]) * W;
            const float yR = (wet1 * sum[1] + wet2 * sum[0]) * W;
            ringLeft[writeIndex] = lowPass[0].process (highPass[0].process (yL));
            ringRight[writeIndex] = lowPass[1].process (highPass[1].process (yR));
            // Averaging follows both channels' filters, so the filter states still see separate
            // left and right signals.
            if (monoFlag == CombAllpassReverb::monoFlagAverage)
                ringLeft[writeIndex] = ringLeft[writeIndex] * 0.5f + ringRight[writeIndex] * 0.5f;
            // The index wraps at ringSize, so a block may start anywhere and run across the end of
            // the rings.
            writeIndex = (writeIndex + 1) % ringSize;
        }
    }

    float width, roomSize;
    Comb combs[2][CombAllpassReverb::numCombs];
    Stage stages[2][CombAllpassReverb::numStages];
    OnePoleSection highPass[2], lowPass[2];
};

bool sameBits (const float* a, const float* b, size_t count)
{
    // memcmp compares representations, so +0 against -0 or differing NaN payloads count as
    // different, which is the bit-exactness the test requires.
    return std::memcmp (a, b, count * sizeof (float)) == 0;
}
} // namespace

TEST (CombAllpassReverb, BlockProcessingGivesBitForBitTheOutputAndStateOfPerSampleStepping)
{
    struct Case { int monoFlag; bool sharedInput; float width, wet, damp, roomSize, rate; unsigned seed; };
    // The cases cover both flags, shared and separate inputs, widths from 0 to 1, damp and room
    // size at their ends, and three rates. Each case runs 48 blocks.
    const Case cases[] = {
        { stereoFlag, false, 1.0f, 0.4f, 0.55f, 0.9f, 48000.0f, 1 },
        { stereoFlag, false, 0.3f, 0.9f, 0.1f, 0.5f, 44100.0f, 2 },
        { CombAllpassReverb::monoFlagAverage, true, 1.0f, 0.54f, 0.55f, 0.9f, 48000.0f, 3 },
        { CombAllpassReverb::monoFlagAverage, false, 0.0f, 1.0f, 0.9f, 1.0f, 96000.0f, 4 },
        { stereoFlag, true, 0.7f, 0.2f, 0.0f, 0.0f, 48000.0f, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "case seed " << c.seed);
        CombAllpassReverb reverb;
        reverb.init (c.width, c.wet, c.damp, c.roomSize);
        reverb.reset (c.rate);
        PerSampleReverb reference (reverb, c.rate);

        std::mt19937 random (c.seed);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
        std::uniform_int_distribution<int> shortBlock (1, 1000);
        Rings rings, referenceRings;
        // Both models start at the same random write index, so the wrap falls inside blocks at
        // varying places.
        rings.writeIndex = referenceRings.writeIndex = std::uniform_int_distribution<int> (0, ringSize - 1) (random);

        // Short blocks of every length, and the long ones the chain uses when a block fills the rings
        // up to its read position.
        std::vector<int> blockSizes;
        for (int i = 0; i < 40; ++i)
            blockSizes.push_back (shortBlock (random));
        for (int size : { ringSize - 2400, ringSize, 4, ringSize - 1, 129, 128, 127, 1 })
            blockSizes.push_back (size);

        for (int numSamples : blockSizes)
        {
            // W varies between half and one and a half times c.wet × 3 from block to block, so
            // level changes at block edges are covered.
            const float W = c.wet * 3.0f * std::uniform_real_distribution<float> (0.5f, 1.5f) (random);
            reverb.setWet (W);

            std::vector<float> left ((size_t) numSamples), right ((size_t) numSamples);
            for (size_t i = 0; i < left.size(); ++i)
            {
                left[i] = sample (random);
                right[i] = sample (random);
            }
            auto referenceLeft = left, referenceRight = right;
            // With a shared input, both input pointers alias the left array in both models, as in
            // a mono chain.
            float* inRight = c.sharedInput ? left.data() : right.data();
            float* referenceInRight = c.sharedInput ? referenceLeft.data() : referenceRight.data();

            reverb.process (left.data(), inRight, rings.left.data(), rings.right.data(), rings.writeIndex, numSamples,
                            c.monoFlag);
            reference.process (referenceLeft.data(), referenceInRight, referenceRings.left.data(),
                               referenceRings.right.data(), referenceRings.writeIndex, numSamples, c.monoFlag, W);

            // Checked after every block, so the first block length that diverges is the one
            // reported.
            ASSERT_TRUE (sameBits (left.data(), referenceLeft.data(), left.size())) << numSamples;
            ASSERT_TRUE (sameBits (right.data(), referenceRight.data(), right.size())) << numSamples;
            ASSERT_TRUE (sameBits (rings.left.data(), referenceRings.left.data(), ringSize)) << numSamples;
            ASSERT_TRUE (sameBits (rings.right.data(), referenceRings.right.data(), ringSize)) << numSamples;
            ASSERT_EQ (rings.writeIndex, referenceRings.writeIndex);
        }

        // After all blocks the reverb's inner state must match as well: delay lines, indices,
        // damping memory and the recomputed feedback.
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int j = 0; j < CombAllpassReverb::numCombs; ++j)
            {
                const auto& comb = reverb.getComb (ch, j);
                const auto& expected = reference.combs[ch][j];
                EXPECT_TRUE (sameBits (comb.buffer.get(), expected.line.data(), expected.line.size())) << ch << j;
                EXPECT_EQ (comb.index, expected.index);
                EXPECT_TRUE (sameBits (&comb.store, &expected.store, 1));
                EXPECT_TRUE (sameBits (&comb.feedback, &expected.feedback, 1));
            }
            for (int j = 0; j < CombAllpassReverb::numStages; ++j)
            {
                const auto& stage = reverb.getStage (ch, j);
                const auto& expected = reference.stages[ch][j];
                EXPECT_TRUE (sameBits (stage.buffer.get(), expected.line.data(), expected.line.size())) << ch << j;
                EXPECT_EQ (stage.index, expected.index);
            }
        }
    }
}
