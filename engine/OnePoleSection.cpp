/*
 * Sets one-pole high-pass or low-pass coefficients from a cut-off and a rate, and resets the
 * section's history.
 */
#include "OnePoleSection.h"

#include "FilterConstants.h"
#include "FilterSafety.h"

#include <cmath>

using filter_constants::piFloat;

void OnePoleSection::setHighPass (float cutoffHz, float rateHz) noexcept
{
    // For example, a cut-off of rate / (2 pi) gives c = e^-1 ≈ 0.368, so the coefficients are
    // 0.368, -0.368 and -0.368.
    const float c = std::exp (-2.0f * piFloat * cutoffHz / rateHz);
    setCoefficients (c, -c, -c);
}

void OnePoleSection::setLowPass (float cutoffHz, float rateHz) noexcept
{
    const float d = std::exp (-2.0f * piFloat * cutoffHz / rateHz);
    setCoefficients (1.0f - d, 0.0f, -d);
}

void OnePoleSection::setCoefficients (float newB0, float newB1, float newA1) noexcept
{
    b0 = newB0;
    b1 = newB1;
    a1 = newA1;
}

void OnePoleSection::clear() noexcept
{
    x1 = 0.0f;
    y1 = 0.0f;
}
