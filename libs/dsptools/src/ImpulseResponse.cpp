#include "dsptools/ImpulseResponse.h"

#include "dsptools/PartitionedConvolver.h"
#include "ResponseGain.h"
#include "ResponseResampler.h"

#include <algorithm>
#include <cmath>

namespace dsp
{
namespace
{
    // The lowest rate the recorded data must still fill maxTaps taps for when
    // the response is built again after a change of rate.
    constexpr double lowestRebuildRate = 22050.0;

    // Above this no audio is recorded, and the resampler's cost grows with the ratio.
    constexpr double highestUsableRate = 1.0e6;

    bool isUsableRate (double rate) noexcept { return std::isfinite (rate) && rate >= 1.0 && rate <= highestUsableRate; }

    bool isFiniteSample (float s) noexcept { return std::isfinite (s); }

    // The recorded samples that a build for targetRate resamples: those that reach
    // its maxTaps taps, and the margin the resampler reads beyond them. It never
    // shrinks as the target rate falls, and a build at the recording's own rate
    // takes its first maxTaps samples alone, fewer than a build for any lower rate.
    size_t resampledSpan (double rawRate, double targetRate) noexcept
    {
        return (size_t) std::ceil ((double) ImpulseResponse::maxTaps * rawRate / targetRate)
               + detail::resamplerMarginSamples (rawRate, targetRate);
    }

    // The lowest rate whose build is accounted for: targetRate, or `floor` when that
    // is lower (or targetRate is no usable rate), since a later rebuild may go there.
    double lowestRateFrom (double targetRate, double floor) noexcept
    {
        return isUsableRate (targetRate) ? std::min (targetRate, floor) : floor;
    }

    // The samples weighed are all that a build for targetRate, or for any rate down
    // to lowestWeighedRate, reads: from that rate up the decision is the same for
    // every rate, so a change of host rate never turns an accepted response away,
    // and no build plays a sample that the check did not weigh.
    bool hasUsableGain (const IRData& data, double targetRate)
    {
        const auto lowestTarget = lowestRateFrom (targetRate, ImpulseResponse::lowestWeighedRate);
        const auto count = std::min (data.samples.size(), resampledSpan (data.sampleRate, lowestTarget));
        // Counted as at 48 kHz: the level law leaves a response's low end at the
        // same level at every rate, so a recording at R Hz plays with 48000 / R
        // times the gain of its own samples.
        const double scale = 48000.0 / data.sampleRate;
        // No frequency gains more than the magnitudes summed: most responses
        // pass on that bound alone, and only the others need the transform,
        // which for a factory response costs more than the rest of its build.
        if (detail::magnitudeSum (data.samples.data(), count) * scale <= ImpulseResponse::maxResponseGain)
            return true;
        return detail::peakGain (data.samples.data(), count) * scale <= ImpulseResponse::maxResponseGain;
    }
} // namespace

ImpulseResponse::ImpulseResponse (const IRData& data, double targetSampleRate)
    : rawData (data), targetRate (targetSampleRate)
{
    wavState = rawData.samples.empty() || ! isUsableRate (rawData.sampleRate) ? WavState::noSamples : WavState::success;
    build();
}

ImpulseResponse::~ImpulseResponse() = default;

size_t ImpulseResponse::usefulRawSamples (double rawRate, double targetRate) noexcept
{
    if (! isUsableRate (rawRate))
        return 0;
    return resampledSpan (rawRate, lowestRateFrom (targetRate, lowestRebuildRate));
}

void ImpulseResponse::build()
{
    taps.clear();
    convolver.reset();

    if (wavState == WavState::success && ! isUsableRate (rawData.sampleRate))
        wavState = WavState::noSamples;

    // A sample that is not a number, or a gain far beyond any real response's, is no
    // recording but a broken file or another kind of sound: refused whole, it cannot
    // reach the taps or the chain after them.
    if (wavState == WavState::success
        && (! std::all_of (rawData.samples.begin(), rawData.samples.end(), isFiniteSample) || ! hasUsableGain (rawData, targetRate)))
    {
        wavState = WavState::unreadable;
        rawData = {};
    }

    if (wavState != WavState::success || ! isUsableRate (targetRate))
        return;

    std::vector<double> recorded (rawData.samples.begin(), rawData.samples.end());

    if (rawData.sampleRate == targetRate)
    {
        recorded.resize (std::min (recorded.size(), maxTaps));
        taps = std::move (recorded);
    }
    else
    {
        // Only the samples that can reach the kept taps go through the resampler.
        recorded.resize (std::min (recorded.size(), resampledSpan (rawData.sampleRate, targetRate)));
        taps = detail::resampleResponse (recorded, rawData.sampleRate, targetRate, maxTaps);
    }

    if (taps.empty())
        return;

    const double gain = std::pow (10.0, -18.0 / 20.0) * 48000.0 / targetRate;
    for (auto& tap : taps)
        tap *= gain;

    convolver = std::make_unique<PartitionedConvolver> (taps);
}

double** ImpulseResponse::Process (double** inputs, size_t numChannels, size_t numFrames) noexcept
{
    double** const out = outputs.prepare (numChannels, numFrames);
    if (numChannels == 0)
        return out;

    if (convolver == nullptr)
    {
        for (size_t c = 0; c < numChannels; ++c)
            std::copy (inputs[c], inputs[c] + numFrames, out[c]);
        return out;
    }

    convolver->process (inputs[0], out[0], numFrames);
    for (size_t c = 1; c < numChannels; ++c)
        std::copy (out[0], out[0] + numFrames, out[c]);
    return out;
}

void ImpulseResponse::Reset() noexcept
{
    if (convolver != nullptr)
        convolver->reset();
}
} // namespace dsp
