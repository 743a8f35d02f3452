#pragma once

#include "AllpassFilter.h"
#include "CombFilter.h"
#include "OnePoleSection.h"
#include "ReverbCombPass.h"

/**
    Stereo reverb: per channel eight damped combs in parallel, four delay
    stages in series, a width mix and a 300 Hz high-pass and 6 kHz low-pass on
    the wet signal.

    The dry signal is scaled in place; the wet signal goes into two rings of
    ringSize samples that the owner supplies and reads some distance behind the
    write position (its pre-delay).

    When a buffer cannot be allocated the reverb prints a message, stays
    usable and stays silent: it leaves its input untouched and writes zeros
    into the rings.

    Threading: init, reset and release while no block runs; process on the audio thread.
*/
class CombAllpassReverb
{
public:
    static constexpr int numCombs = reverb::combsPerChannel;
    static constexpr int numStages = 4;
    static constexpr int ringSize = 8192;

    /** Mono flag for process: the left ring receives the mean of the two wet channels. */
    static constexpr int monoFlagAverage = 1;

    CombAllpassReverb() = default;
    ~CombAllpassReverb();
    CombAllpassReverb (const CombAllpassReverb&) = delete;
    CombAllpassReverb& operator= (const CombAllpassReverb&) = delete;

    /**
        Stores wet x 3, width and room size, builds every comb (damping damp x 0.4)
        and stage with a silent buffer, sets the wet filters for 44100 Hz.
        Allocates; a failed allocation prints a message and leaves the reverb silent.
    */
    void init (float width, float wet, float damp, float roomSize);

    /** Silences every buffer and sets the wet filters for sampleRate (Hz). Keeps damping, feedback, wet, width. */
    void reset (float sampleRate) noexcept;

    /**
        Processes one block. Scales inLeft and inRight in place by the dry factor
        1 - W / 3 (twice when they are the same array) and writes the wet signal
        into the rings at writeIndex, which it advances and wraps at ringSize.
        monoFlag 1 writes the mean of both wet channels into the left ring.
        Audio thread, real-time safe.
    */
    void process (float* inLeft, float* inRight, float* ringLeft, float* ringRight, int& writeIndex,
                  int numSamples, int monoFlag) noexcept;

    /** Frees every buffer; the reverb is silent afterwards until the next init. */
    void release() noexcept;

    /** Wet level W; the wet output grows with W squared, the dry one falls with 1 - W / 3. */
    void setWet (float newWet) noexcept { wet = newWet; }
    [[nodiscard]] float getWet() const noexcept { return wet; }
    [[nodiscard]] float getWidth() const noexcept { return width; }
    [[nodiscard]] float getRoomSize() const noexcept { return roomSize; }

    /** True when every comb and stage has its buffer. */
    [[nodiscard]] bool isReady() const noexcept { return ready; }

    [[nodiscard]] const CombFilter& getComb (int channel, int index) const noexcept { return combs[channel][index]; }
    [[nodiscard]] const AllpassFilter& getStage (int channel, int index) const noexcept { return stages[channel][index]; }

private:
    /** Samples per inner pass: shorter than every comb and stage, so no line reads what the pass itself wrote. */
    static constexpr int chunkSize = reverb::combChunkSize;

    void silenceInto (float* ringLeft, float* ringRight, int& writeIndex, int numSamples) noexcept;
    void processChunk (float* inLeft, float* inRight, float* ringLeft, float* ringRight, int& writeIndex,
                       int numSamples, int monoFlag, float W, float dry) noexcept;
    void runCombs (int numSamples) noexcept;
    void runStages (int numSamples) noexcept;

    float wet = 0.0f;
    float width = 0.0f;
    float roomSize = 0.0f;
    CombFilter combs[2][numCombs];
    AllpassFilter stages[2][numStages];
    float wet1 = 0.0f, wet2 = 0.0f;
    OnePoleSection highPass[2];
    OnePoleSection lowPass[2];
    bool ready = false;
    bool useAvx = false; // set by init: the comb pass steps eight combs per instruction where the processor can

    // Scratch of one chunk: the comb input, the line segment of each comb whose segment wraps round
    // its line's end (read, then overwritten with what the comb writes back) and each channel's tank signal.
    alignas (16) float combInput[chunkSize] {};
    alignas (16) float combRows[2][numCombs][chunkSize] {};
    alignas (16) float tankSum[2][chunkSize] {};
};
