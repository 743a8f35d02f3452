#include "MonoDelay.h"

#include "DelayLineSteps.h"

#include <algorithm>
#include <cmath>

using namespace delay_detail;

MonoDelay::MonoDelay (double rate)
{
    prepare (rate);
}

void MonoDelay::prepare (double rate)
{
    readIndex = writeIndex = 0;
    size = static_cast<int> (rate * maximumSeconds);
    line.resize (static_cast<size_t> (std::max (size, 0)), 0.0f);
    // The line keeps its samples, but never one that is not a number: it would echo for ever.
    std::replace_if (line.begin(), line.end(), [] (float x) { return ! std::isfinite (x); }, 0.0f);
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
