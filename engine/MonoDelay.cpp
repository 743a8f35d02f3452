#include "MonoDelay.h"

#include <algorithm>

namespace
{
constexpr float echoHighPassHz = 150.0f;
constexpr float echoLowPassHz = 5000.0f;
constexpr double maximumSeconds = 3.0;

/** The position after `position` on a line of `length`: one that lies at or beyond a shortened length wraps modulo. */
inline int nextPosition (int position, int length) noexcept
{
    const int next = position + 1;
    return next < length ? next : next % length;
}
} // namespace

MonoDelay::MonoDelay (double rate)
{
    prepare (rate);
}

void MonoDelay::prepare (double rate)
{
    readIndex = writeIndex = 0;
    size = static_cast<int> (rate * maximumSeconds);
    line.resize (static_cast<size_t> (std::max (size, 0)), 0.0f);
    sampleRate = rate;
    setUpSections();
}

void MonoDelay::setUpSections()
{
    const auto rate = static_cast<float> (sampleRate);
    highPass.setHighPass (echoHighPassHz, rate);
    lowPass.setLowPass (echoLowPassHz, rate);
    highPass.clear();
    lowPass.clear();
}

void MonoDelay::process (float* samples, int numSamples, int delaySamples, float mix) noexcept
{
    if (delaySamples < 1 || size < 1)
        return;

    const int length = std::min (delaySamples, size);
    const float wetLevel = wetGain * mix;
    const float dryLevel = 1.0f - mix;

    for (int i = 0; i < numSamples; ++i)
    {
        const float in = samples[i];
        const float echo = lowPass.process (highPass.process (line[static_cast<size_t> (readIndex)]));
        samples[i] = echo * wetLevel + in * dryLevel;
        line[static_cast<size_t> (writeIndex)] = echo * feedback + in;

        // A position left beyond a shorter length is used once more, then wraps.
        readIndex = nextPosition (readIndex, length);
        writeIndex = nextPosition (writeIndex, length);
    }
}
