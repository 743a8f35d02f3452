// Preparation's guard against NaN and infinity: nothing that preparation keeps may stay poisoned.

#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
template <typename Smoother>
void restartIfNotFinite (Smoother& smoother, float neutral) noexcept
{
    if (! std::isfinite (smoother.getCurrentValue()) || ! std::isfinite (smoother.getTargetValue()))
        smoother.setCurrentAndTargetValue (neutral);
}

void zeroNonFinite (std::vector<float>& samples) noexcept
{
    std::replace_if (samples.begin(), samples.end(), [] (float x) { return ! std::isfinite (x); }, 0.0f);
}
} // namespace

bool EqAudioProcessor::isUsableSampleRate (double rate) noexcept
{
    // Written so that NaN fails too.
    return rate >= lowestSampleRate && rate <= highestSampleRate;
}

void EqAudioProcessor::clearNonFiniteMemories()
{
    for (auto* peak : { &eq1PosPeak130, &eq1NegPeak130, &eq1PosPeak500, &eq1NegPeak420, &eq2PosPeak800, &eq2PosPeak2500,
                        &eq2NegPeak400, &voicingPeak100, &voicingPeak200, &voicingPeak2460, &voicingPeak8000 })
        peak->clearMemoriesIfNotFinite();
    eq2PosShelf.clearMemoriesIfNotFinite();
    eq2NegLowPass.clearMemoriesIfNotFinite();

    restartIfNotFinite (inputGainSmoothed, 1.0f);
    restartIfNotFinite (outputGainSmoothed, 1.0f);
    restartIfNotFinite (eq1Smoothed, 0.0f);
    restartIfNotFinite (eq2Smoothed, 0.0f);

    gateTrigger.ClearStateIfNotFinite();

    // The rings outlast preparation (only their positions move); the reverb's own buffers are cleared by its reset.
    zeroNonFinite (reverbRingLeft);
    zeroNonFinite (reverbRingRight);

    // The models that have played: their histories forget a NaN within about 2000 samples,
    // but the first block after preparation must already be finite.
    for (auto* model : { currentAmpModel.get(), previousAmpModel.get(), boostModel.get() })
        if (model != nullptr)
            model->ClearStateIfNotFinite();
}
