#pragma once

/**
    One-pole filter section y = b0 * x + b1 * x1 - a1 * y1, used as the echo
    filters of the delays, the reverb's wet filters and the model crossfade's
    low-pass. All arithmetic is single precision.
*/
class OnePoleSection
{
public:
    /** High-pass at cutoffHz for rateHz: y = c * (x - x1 + y1), c = e^(-2 pi fc / fs). Clears nothing. */
    void setHighPass (float cutoffHz, float rateHz) noexcept;

    /** Low-pass at cutoffHz for rateHz: y = (1 - d) * x + d * y1, d = e^(-2 pi fc / fs). Clears nothing. */
    void setLowPass (float cutoffHz, float rateHz) noexcept;

    /** Sets the three coefficients directly. Clears nothing. */
    void setCoefficients (float newB0, float newB1, float newA1) noexcept;

    /** Forgets the last input and output; the coefficients stay. */
    void clear() noexcept;

    /** One step. Real-time safe. */
    float process (float x) noexcept
    {
        const float y = b0 * x + b1 * x1 - a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;
    float x1 = 0.0f, y1 = 0.0f;
};
