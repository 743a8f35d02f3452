/*
 * The stereo reverb's engine. init builds each channel's combs and delay stages with zeroed
 * buffers, reset clears them and retunes the wet filters, and release frees them. process
 * recomputes the wet mix and comb feedback from the stored settings, then works in chunks of at
 * most chunkSize. Each chunk scales the dry input in place, runs the scaled input sum through the
 * combs and then the stages, and writes the width-mixed, band-limited wet signal into the owner's
 * rings. The ready flag, true only when every buffer was allocated, chooses between this path and
 * writing zeros.
 */
#include "CombAllpassReverb.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace
{
// The right channel's lines are these plus rightChannelSpread, e.g. 1116 + 23 = 1139. Lengths are
// kept in std::uint16_t, so each sum must stay below 65536.
constexpr int combLengthsLeft[CombAllpassReverb::numCombs] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr int stageLengthsLeft[CombAllpassReverb::numStages] = { 556, 441, 341, 225 };
constexpr int rightChannelSpread = 23;
constexpr float inputScale = 0.015f;
constexpr float wetHighPassHz = 300.0f;
constexpr float wetLowPassHz = 6000.0f;
constexpr float initialRate = 44100.0f;

// Evaluated at compile time for the static_asserts in runCombs and runStages: 1116 for the combs,
// 225 for the stages.
template <int count>
constexpr int shortestLength (const int (&lengths)[count]) noexcept
{
    int shortest = lengths[0];
    for (int length : lengths)
        shortest = length < shortest ? length : shortest;
    return shortest;
}

/** Index after numSamples steps of a line of `length` samples (numSamples <= length). */
int advance (int index, int numSamples, int length) noexcept
{
    // A single subtraction is enough only because numSamples <= length. For example, index 1100,
    // 64 samples and length 1116 give 1164 - 1116 = 48.
    index += numSamples;
    return index >= length ? index - length : index;
}

/** Copies the numSamples line samples from index on (wrapping once at most) into row. */
void copyFromLine (const float* line, int length, int index, float* row, int numSamples) noexcept
{
    // first is the part before the line's end. With length 1116, index 1100 and 64 samples, 16
    // samples come from 1100..1115 and the other 48 from 0..47.
    const int first = std::min (numSamples, length - index);
    std::copy (line + index, line + index + first, row);
    std::copy (line, line + (numSamples - first), row + first);
}

/** Copies row back into the numSamples line samples from index on (wrapping once at most). */
void copyIntoLine (const float* row, float* line, int length, int index, int numSamples) noexcept
{
    const int first = std::min (numSamples, length - index);
    std::copy (row, row + first, line + index);
    std::copy (row + first, row + numSamples, line);
}

std::unique_ptr<float[]> allocateSilentBuffer (int length) noexcept
{
    // The trailing () zeroes the samples, and nothrow yields nullptr instead of throwing, which
    // init turns into ready = false.
    return std::unique_ptr<float[]> (new (std::nothrow) float[static_cast<size_t> (length)]());
}
} // namespace

CombAllpassReverb::~CombAllpassReverb()
{
    release();
}

void CombAllpassReverb::init (float newWidth, float newWet, float damp, float newRoomSize)
{
    // Releasing first frees the buffers of an earlier init and keeps the reverb not ready while it
    // is rebuilt.
    release();

    useAvx = reverb::canStepEightCombsAtOnce();
    wet = newWet * 3.0f;
    width = newWidth;
    roomSize = newRoomSize;
    // Example: width 1 and newWet 0.5 give W = 1.5, wet1 = 2 x 0.75 = 1.5 and wet2 = 0, so each
    // channel hears only its own tank.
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
            // roomSize 0.5 gives 0.84 and roomSize 1 gives 0.98. process recomputes the same value
            // every block.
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

    // After a partial failure the buffers that were allocated stay held, but process never touches
    // them, and release or the next init frees them.
    ready = combsAllocated && stagesAllocated;

    for (int channel = 0; channel < 2; ++channel)
    {
        // 44100 Hz holds only until reset passes the real rate.
        highPass[channel].setHighPass (wetHighPassHz, initialRate);
        lowPass[channel].setLowPass (wetLowPassHz, initialRate);
        highPass[channel].clear();
        lowPass[channel].clear();
    }
}

// Lengths, damping and feedback stay. Null buffers are skipped but their indices are still zeroed.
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

// Advancing writeIndex exactly as a ready reverb would keeps the owner's read position (its
// pre-delay) consistent while the reverb is silent; the input is left untouched.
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

    if (numSamples <= 0)
        return;

    // Example: W = 1.5 gives dry = 0.5.
    const float W = wet;
    const float dry = 1.0f - W / 3.0f;

    // Recomputed each block so that a setWet call takes effect; width itself changes only through
    // init.
    wet1 = (1.0f + width) * (W * 0.5f);
    wet2 = (1.0f - width) * (W * 0.5f);

    const float feedback = roomSize * 0.28f + 0.7f;
    for (auto& channelCombs : combs)
        for (auto& comb : channelCombs)
            comb.feedback = feedback;

    // Every chunk except possibly the last holds chunkSize samples. The rings and writeIndex carry
    // on across chunks.
    for (int start = 0; start < numSamples; start += chunkSize)
        processChunk (inLeft + start, inRight + start, ringLeft, ringRight, writeIndex,
                      std::min (chunkSize, numSamples - start), monoFlag, W, dry);
}

void CombAllpassReverb::processChunk (float* inLeft, float* inRight, float* ringLeft, float* ringRight,
                                      int& writeIndex, int numSamples, int monoFlag, float W, float dry) noexcept
{
    // The comb input is taken before the dry scaling below changes the samples (twice on a shared array).
    for (int i = 0; i < numSamples; ++i)
        combInput[i] = (inLeft[i] + inRight[i]) * inputScale;

    // A shared array receives dry squared in one pass, the same result two in-place passes over it
    // would give.
    if (inLeft == inRight)
    {
        for (int i = 0; i < numSamples; ++i)
            inLeft[i] = (inLeft[i] * dry) * dry;
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            inLeft[i] = inLeft[i] * dry;
        for (int i = 0; i < numSamples; ++i)
            inRight[i] = inRight[i] * dry;
    }

    runCombs (numSamples);
    runStages (numSamples);

    const float w1 = wet1;
    const float w2 = wet2;
    const float* sumLeft = tankSum[0];
    const float* sumRight = tankSum[1];
    // The filters and the write index are copied into locals for the loop and written back after
    // it, so the loop works on local copies.
    auto highPassLeft = highPass[0], highPassRight = highPass[1];
    auto lowPassLeft = lowPass[0], lowPassRight = lowPass[1];
    const bool average = monoFlag == monoFlagAverage;
    int index = writeIndex;

    for (int i = 0; i < numSamples; ++i)
    {
        // Each output carries W once more on top of wet1 and wet2, which already hold W / 2, so
        // the wet level grows with W squared.
        const float yL = (w1 * sumLeft[i] + w2 * sumRight[i]) * W;
        const float yR = (w1 * sumRight[i] + w2 * sumLeft[i]) * W;
        const float left = lowPassLeft.process (highPassLeft.process (yL));
        const float right = lowPassRight.process (highPassRight.process (yR));

        // In average mode only the left ring gets the mean; the right ring always receives the
        // right channel.
        ringLeft[index] = average ? left * 0.5f + right * 0.5f : left;
        ringRight[index] = right;

        if (++index >= ringSize)
            index = 0;
    }

    writeIndex = index;
    highPass[0] = highPassLeft;
    highPass[1] = highPassRight;
    lowPass[0] = lowPassLeft;
    lowPass[1] = lowPassRight;
}

void CombAllpassReverb::runCombs (int numSamples) noexcept
{
    // If a chunk reached a sample that the same pass writes, a comb would read its own fresh
    // output instead of the delayed one.
    static_assert (chunkSize < shortestLength (combLengthsLeft), "a chunk must not reach what it writes into a comb");

    // Each comb reads and overwrites the next numSamples samples of its line. They are stepped in place
    // unless they wrap round the line's end; then they go through a scratch row.
    float* segments[2][numCombs];
    for (int channel = 0; channel < 2; ++channel)
        for (int j = 0; j < numCombs; ++j)
        {
            const auto& comb = combs[channel][j];
            // Example: length 1116, index 1100 and 64 samples give 1164 > 1116, so this comb goes
            // through its scratch row.
            if (comb.index + numSamples <= comb.length)
            {
                segments[channel][j] = comb.buffer.get() + comb.index;
            }
            else
            {
                segments[channel][j] = combRows[channel][j];
                copyFromLine (comb.buffer.get(), comb.length, comb.index, combRows[channel][j], numSamples);
            }
        }

    // This receives the segments, combInput and tankSum. runStages and the mix in processChunk
    // then read tankSum.
    reverb::stepCombs (combs, segments, combInput, tankSum, numSamples, useAvx);

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int j = 0; j < numCombs; ++j)
        {
            auto& comb = combs[channel][j];
            // Only the combs whose segment pointer is their scratch row wrapped, and only those
            // need their row copied back.
            if (segments[channel][j] == combRows[channel][j])
                copyIntoLine (combRows[channel][j], comb.buffer.get(), comb.length, comb.index, numSamples);
            comb.index = advance (comb.index, numSamples, comb.length);
        }
    }
}

void CombAllpassReverb::runStages (int numSamples) noexcept
{
    static_assert (chunkSize < shortestLength (stageLengthsLeft), "a chunk must not reach what it writes into a stage");
    // Each stage is a pure delay: it hands out its segment and keeps the chunk in its place.
    for (int channel = 0; channel < 2; ++channel)
    {
        float* signal = tankSum[channel];
        for (auto& stage : stages[channel])
        {
            // Swapping hands the delayed samples out and stores the chunk in their place, one pure
            // delay step per sample. Example: length 225, index 200 and 64 samples swap 25 samples
            // at 200..224 and 39 at 0..38, and the index becomes 39.
            const int first = std::min (numSamples, static_cast<int> (stage.length) - stage.index);
            std::swap_ranges (signal, signal + first, stage.buffer.get() + stage.index);
            std::swap_ranges (signal + first, signal + numSamples, stage.buffer.get());
            stage.index = advance (stage.index, numSamples, stage.length);
        }
    }
}
