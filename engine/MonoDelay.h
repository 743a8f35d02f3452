#pragma once

#include "OnePoleSection.h"

#include <vector>

/**
    Single-line echo for a one-channel chain: the line takes the dry input plus
    the fed-back echo; every echo passes a 150 Hz high-pass and a 5 kHz
    low-pass. Holds up to 3 s of signal.

    Threading: construct and prepare while no block runs; set the feedback and
    process on the audio thread.
*/
class MonoDelay
{
public:
    /** Sizes the line to 3 s at sampleRate (Hz), silent; feedback -0.4. Allocates. */
    explicit MonoDelay (double sampleRate);

    /**
        Resets the positions and resizes the line to 3 s at sampleRate without
        emptying it (samples that remain keep their values, except one that is
        not a finite number, which becomes 0), clears the echo
        filters. Allocates when the line grows.
    */
    void prepare (double sampleRate);

    /** Sets the gain of each repeat for the next blocks. Real-time safe. */
    void setFeedback (float newFeedback) noexcept { feedback = newFeedback; }

    [[nodiscard]] float getFeedback() const noexcept { return feedback; }

    /**
        Processes one channel in place: output = echo * mix + input * (1 - mix).
        delaySamples below 1 makes the call a no-op; above the line length it is
        limited to the line length. Audio thread, real-time safe.
    */
    void process (float* samples, int numSamples, int delaySamples, float mix) noexcept;

    /** Line length in samples: (int) (3 * rate). */
    [[nodiscard]] int getSize() const noexcept { return size; }

private:
    void setUpSections();

    float wetGain = 1.0f;
    float feedback = -0.4f;
    int size = 0;
    std::vector<float> line;
    int readIndex = 0, writeIndex = 0;
    double sampleRate = 0.0;
    OnePoleSection highPass, lowPass;
};
