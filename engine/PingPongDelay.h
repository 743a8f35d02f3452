#pragma once

#include "OnePoleSection.h"

#include <vector>

/**
    Stereo echo whose repeats alternate between left and right. The dry mono sum
    enters the left line; the left echo feeds the right line and the right echo
    the left, each pass scaled by the feedback and filtered by a 150 Hz high-pass
    and a 5 kHz low-pass. Holds up to 3 s of signal.

    Threading: construct and prepare while no block runs; process on the audio thread.
*/
class PingPongDelay
{
public:
    /** Sizes both lines to 3 s at sampleRate (Hz), silent. Allocates. */
    explicit PingPongDelay (double sampleRate);

    /** Resets positions, empties and resizes both lines to 3 s at sampleRate, clears the echo filters. Allocates. */
    void prepare (double sampleRate);

    /**
        Processes two channels in place. delaySamples below 1 makes the call a
        no-op; above the line length it is limited to the line length. mix is
        the wet/dry balance (the echo enters at mix / 2), feedback the gain of
        each repeat. Audio thread, real-time safe.
    */
    void process (float* left, float* right, int numSamples, int delaySamples, float mix, float feedback) noexcept;

    /** Line length in samples: (int) (3 * rate). */
    [[nodiscard]] int getSize() const noexcept { return size; }

private:
    void setUpSections();

    std::vector<float> lineLeft, lineRight;
    int readLeft = 0, writeLeft = 0, readRight = 0, writeRight = 0;
    int size = 0;
    double sampleRate = 0.0;
    float wetGain = 1.0f;
    OnePoleSection highPassLeft, lowPassLeft, highPassRight, lowPassRight;
};
