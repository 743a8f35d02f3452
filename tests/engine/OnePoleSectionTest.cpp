/*
 * Checks the two filters of the one-pole section: the high-pass follows y[n] = c·(x[n] − x[n−1] +
 * y[n−1]) and the low-pass y[n] = (1 − d)·x[n] + d·y[n−1], with c and d = exp(−2π·f/rate), and
 * clear() empties only their history.
 */
#include "OnePoleSection.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (OnePoleSection, HighPassRemovesDcAndLowPassKeepsIt)
{
    OnePoleSection highPass, lowPass;
    highPass.setHighPass (150.0f, 48000.0f);
    lowPass.setLowPass (5000.0f, 48000.0f);
    float h = 0.0f, l = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        h = highPass.process (1.0f);
        l = lowPass.process (1.0f);
    }
    // After one second of constant input, the high-pass has decayed to zero and the low-pass has
    // settled at the input.
    EXPECT_NEAR (h, 0.0f, 1e-6f);
    EXPECT_NEAR (l, 1.0f, 1e-5f);
}

TEST (OnePoleSection, FirstStepsFollowTheDifferenceEquations)
{
    const float c = std::exp (-2.0f * 3.14159265f * 300.0f / 44100.0f);
    OnePoleSection highPass;
    highPass.setHighPass (300.0f, 44100.0f);
    EXPECT_FLOAT_EQ (highPass.process (1.0f), c);
    // Second step with x falling from 1 to 0 and y = c: c·(0 − 1 + c).
    EXPECT_FLOAT_EQ (highPass.process (0.0f), c * (0.0f - 1.0f + c));

    const float d = std::exp (-2.0f * 3.14159265f * 6000.0f / 44100.0f);
    OnePoleSection lowPass;
    lowPass.setLowPass (6000.0f, 44100.0f);
    EXPECT_FLOAT_EQ (lowPass.process (1.0f), 1.0f - d);
    EXPECT_FLOAT_EQ (lowPass.process (0.0f), d * (1.0f - d));
}

TEST (OnePoleSection, ClearForgetsTheHistoryButKeepsTheCoefficients)
{
    OnePoleSection section;
    section.setLowPass (1000.0f, 48000.0f);
    const float first = section.process (1.0f);
    (void) section.process (1.0f);
    section.clear();
    // Equal to the first output only if the coefficient survived and the history restarted from
    // zero.
    EXPECT_EQ (section.process (1.0f), first);
}
