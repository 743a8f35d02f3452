#pragma once

#include "PeakGain.h"
#include "TestWavFiles.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace tavrel::test
{
/** A sound that is no cabinet response, as a user might drop it into a
    cabinet folder, and whether the response reader takes it. */
struct NotACabinet
{
    const char* what;
    juce::MemoryBlock wav;
    bool accepted; // and then it plays within the stated bound
};

namespace notacabinet
{
    constexpr double rate = 48000.0;

    inline juce::MemoryBlock floatWav (const std::vector<float>& samples, double sampleRate = rate)
    {
        const auto format = formatChunk ({ 3, 1, (juce::uint32) sampleRate, 32, 16 });
        return wavFile (format, samples.data(), samples.size() * sizeof (float));
    }

    inline std::vector<float> tone (double frequency, double amplitude, double seconds, double sampleRate = rate)
    {
        std::vector<float> samples ((size_t) (seconds * sampleRate));
        for (size_t n = 0; n < samples.size(); ++n)
            samples[n] = (float) (amplitude * std::cos (2.0 * M_PI * frequency * (double) n / sampleRate));
        return samples;
    }

    inline std::vector<float> noise (double amplitude, double seconds)
    {
        std::mt19937 generator (3);
        std::uniform_real_distribution<double> uniform (-amplitude, amplitude);
        std::vector<float> samples ((size_t) (seconds * rate));
        for (auto& s : samples)
            s = (float) uniform (generator);
        return samples;
    }

    /** From 20 Hz to 20 kHz in `seconds`, with the frequency rising exponentially or linearly. */
    inline std::vector<float> sweep (double amplitude, double seconds, bool exponential)
    {
        const double f1 = 20.0, f2 = 20000.0, length = seconds * rate;
        std::vector<float> samples ((size_t) length);
        for (size_t n = 0; n < samples.size(); ++n)
        {
            const double t = (double) n / rate;
            const double phase = exponential ? 2.0 * M_PI * f1 * seconds / std::log (f2 / f1) * (std::pow (f2 / f1, t / seconds) - 1.0)
                                             : 2.0 * M_PI * (f1 * t + 0.5 * (f2 - f1) / seconds * t * t);
            samples[n] = (float) (amplitude * std::sin (phase));
        }
        return samples;
    }

    /** A tone dying away in `decay` seconds, scaled so that its gain at its
        frequency is `gain` (the most a response may have: `accepted` just so). */
    inline std::vector<float> ring (double frequency, double decay, double gain)
    {
        std::vector<double> samples ((size_t) (5.0 * decay * rate));
        for (size_t n = 0; n < samples.size(); ++n)
            samples[n] = std::cos (2.0 * M_PI * frequency * (double) n / rate) * std::exp (-(double) n / (decay * rate));
        const double scale = gain / peakGainOf (samples);
        std::vector<float> scaled;
        for (double s : samples)
            scaled.push_back ((float) (s * scale));
        return scaled;
    }

    /** `count` samples of a held tone whose gain at its frequency is `gain`. */
    inline std::vector<float> heldTone (double frequency, size_t count, double gain)
    {
        std::vector<double> samples (count);
        for (size_t n = 0; n < count; ++n)
            samples[n] = std::cos (2.0 * M_PI * frequency * (double) n / rate);
        const double scale = gain / peakGainOf (samples);
        std::vector<float> scaled;
        for (double s : samples)
            scaled.push_back ((float) (s * scale));
        return scaled;
    }

    /** What a build for `target` Hz reads of a recording at `raw` Hz, as the
        gain bound's description states it: the first 8192 x raw / target
        samples, which reach the taps, then the resampler's margin of
        512 x max (1, raw / target) samples beyond them. */
    inline size_t tapSpan (double raw, double target) { return (size_t) std::ceil (8192.0 * raw / target); }
    inline size_t marginSpan (double raw, double target) { return (size_t) std::ceil (512.0 * std::max (1.0, raw / target)); }

    /** A quiet cabinet (an impulse of 0.5), silence, then a 1 kHz tone of `amplitude` over [begin, end). */
    inline std::vector<float> quietThenLoud (double sampleRate, size_t begin, size_t end, double amplitude)
    {
        std::vector<float> samples (end, 0.0f);
        samples[0] = 0.5f;
        for (size_t n = begin; n < end; ++n)
            samples[n] = (float) (amplitude * std::cos (2.0 * M_PI * 1000.0 * (double) n / sampleRate));
        return samples;
    }

    /** A plucked chord repeated twice a second: three strings, each a decaying tone with two overtones. */
    inline std::vector<float> chordLoop (double amplitude, double seconds)
    {
        std::vector<float> samples ((size_t) (seconds * rate));
        for (size_t n = 0; n < samples.size(); ++n)
        {
            const double t = std::fmod ((double) n / rate, 0.5);
            double sum = 0.0;
            for (double f : { 110.0, 164.8, 220.0 })
                for (int k = 1; k <= 3; ++k)
                    sum += std::sin (2.0 * M_PI * f * k * t) * std::exp (-t * 6.0 * k) / k;
            samples[n] = (float) (amplitude * sum / 5.5);
        }
        return samples;
    }
} // namespace notacabinet

/** Tones at several frequencies and levels, music-like material, noise and
    sweeps. A sound whose gain at one frequency stays within the bound
    (quiet noise, a quiet linear sweep, a tone too faint to be heard through
    it) is read, and plays no louder at any frequency than that bound allows. */
inline std::vector<NotACabinet> notACabinetTable (double maxResponseGain)
{
    using namespace notacabinet;
    const auto guitar = juce::File (TAVREL_TEST_DATA_DIR).getChildFile ("guitar_test_signal.wav");
    juce::MemoryBlock guitarBytes;
    guitar.loadFileAsData (guitarBytes);

    return {
        // The report's file: largest sample 1.98, root-sum-square 127, +78 dB at 1 kHz.
        { "an 8192-sample cosine at 1.98", floatWav (tone (1000.0, 1.98, 8192.0 / rate)), false },
        { "a 1 kHz tone of 0.2, 1 s", floatWav (tone (1000.0, 0.2, 1.0)), false },
        { "a 100 Hz tone at full scale, 1 s", floatWav (tone (100.0, 1.0, 1.0)), false },
        { "a 5 kHz tone of 0.01, 1 s", floatWav (tone (5000.0, 0.01, 1.0)), false },
        { "a 10 kHz tone of 0.5, 50 ms", floatWav (tone (10000.0, 0.5, 0.05)), false },
        { "a 1 kHz tone at 96 kHz of 0.2, 1 s", floatWav (tone (1000.0, 0.2, 1.0, 96000.0), 96000.0), false },
        { "a 1 kHz tone of 0.003, 1 s", floatWav (tone (1000.0, 0.003, 1.0)), true },
        { "a 1 kHz ring dying in 50 ms, just within the bound", floatWav (ring (1000.0, 0.05, 0.99 * maxResponseGain)), true },
        { "a 1 kHz ring dying in 50 ms, just beyond the bound", floatWav (ring (1000.0, 0.05, 1.01 * maxResponseGain)), false },
        // Halfway between two points of a transform padded to twice the length, which would read it 0.9 dB low.
        { "a tone of 8192 samples at 700.5 x 48000 / 16384 Hz, just beyond the bound",
          floatWav (heldTone (700.5 * rate / 16384.0, 8192, 1.01 * maxResponseGain)), false },
        { "a guitar recording", guitarBytes, false },
        { "a plucked chord loop at full scale", floatWav (chordLoop (1.0, 2.0)), false },
        { "white noise at full scale", floatWav (noise (1.0, 1.0)), false },
        { "white noise at -20 dB", floatWav (noise (0.1, 1.0)), true },
        { "an exponential sweep at full scale", floatWav (sweep (1.0, 1.0, true)), false },
        { "an exponential sweep at -20 dB", floatWav (sweep (0.1, 1.0, true)), false },
        { "a linear sweep at full scale", floatWav (sweep (1.0, 1.0, false)), false },
        { "a linear sweep at -20 dB", floatWav (sweep (0.1, 1.0, false)), true },
    };
}
} // namespace tavrel::test
