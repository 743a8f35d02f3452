/*
 * Runs a two-line stereo echo in place, in which the dry mono sum enters the left line, each
 * line's filtered echo feeds back into the other, and so repeats alternate sides. prepare sizes
 * and silences both lines and sets and clears four one-pole sections (a high-pass then a low-pass
 * per side); process must only run after it. Each sample reads both lines before writing them, so
 * an echo is the value written one loop length earlier.
 */
#include "PingPongDelay.h"

#include "DelayLineSteps.h"

#include <algorithm>

using namespace delay_detail;

PingPongDelay::PingPongDelay (double rate)
{
    prepare (rate);
}

void PingPongDelay::prepare (double rate)
{
    readLeft = writeLeft = readRight = writeRight = 0;
    // A negative or zero rate gives a size below 1, which makes process return at once.
    size = static_cast<int> (rate * maximumSeconds);
    lineLeft.clear();
    lineRight.clear();
    // Clearing before resizing makes every kept sample zero as well, not just the new ones.
    lineLeft.resize (static_cast<size_t> (std::max (size, 0)), 0.0f);
    lineRight.resize (static_cast<size_t> (std::max (size, 0)), 0.0f);
    sampleRate = rate;
    setUpSections();
}

void PingPongDelay::setUpSections()
{
    const auto rate = static_cast<float> (sampleRate);
    highPassLeft.setHighPass (echoHighPassHz, rate);
    highPassRight.setHighPass (echoHighPassHz, rate);
    lowPassLeft.setLowPass (echoLowPassHz, rate);
    lowPassRight.setLowPass (echoLowPassHz, rate);
    // Sections are cleared after their coefficients are set, so no filter memory from the previous
    // rate survives.
    for (auto* section : { &highPassLeft, &lowPassLeft, &highPassRight, &lowPassRight })
        section->clear();
}

void PingPongDelay::process (float* left, float* right, int numSamples, int delaySamples, float mix,
                             float feedback) noexcept
{
    if (delaySamples < 1 || size < 1)
        return;

    // The loop length is the requested delay, limited to the line size, and all four positions
    // wrap at it.
    const int length = std::min (delaySamples, size);
    // At mix 1 with wetGain 1, the echo enters at 0.5 and the dry signal at 0.
    const float wetLevel = wetGain * (mix * 0.5f);
    const float dryLevel = 1.0f - mix;

    for (int i = 0; i < numSamples; ++i)
    {
        const float inL = left[i];
        const float inR = right[i];

        const float echoL = lowPassLeft.process (highPassLeft.process (lineLeft[static_cast<size_t> (readLeft)]));
        const float echoR = lowPassRight.process (highPassRight.process (lineRight[static_cast<size_t> (readRight)]));

        left[i] = echoL * wetLevel + inL * dryLevel;
        right[i] = echoR * wetLevel + inR * dryLevel;

        // Only the left line takes new input; the right line hears it one loop later, through the
        // left echo, which makes the ping-pong.
        lineLeft[static_cast<size_t> (writeLeft)] = (inL + inR) * 0.5f + echoR * feedback;
        lineRight[static_cast<size_t> (writeRight)] = echoL * feedback;

        // A position left beyond a shorter length is used once more, then wraps.
        readLeft = nextPosition (readLeft, length);
        writeLeft = nextPosition (writeLeft, length);
        readRight = nextPosition (readRight, length);
        writeRight = nextPosition (writeRight, length);
    }
}
