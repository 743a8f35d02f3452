#pragma once

#include <atomic>
#include <string_view>

/**
    Second-order peaking filter built on a second-order all-pass (Regalia-Mitra
    form). One object serves two channels with separate memories.

    Every step uses coefficients derived from the current gain, centre
    frequency, q and rate, so a gain that changes from one sample to the next is
    heard at the very next sample; while none of them changes the last
    coefficients are reused.

    Threading: gain, centre frequency and q are atomic and may be written from
    any thread; the memories and the rate belong to the thread that steps the
    filter (the audio thread).
*/
class PeakFilter
{
public:
    /** Creates a filter with gain 0 dB and q 1.0; rate and centre in Hz. */
    PeakFilter (float sampleRate, float centreFrequency) noexcept;

    /** Sets the rate in Hz used by the next steps. Memories are kept. Not thread-safe. */
    void setSampleRate (float rate) noexcept;

    /** Sets the peak gain in dB: 0 or more boosts, below 0 cuts. Any thread. */
    void setGain (float decibels) noexcept;

    /** Sets the quality factor; the bandwidth is centre / q in Hz. Any thread. */
    void setQ (float newQ) noexcept;

    /** Sets the gain for name "g" or q for name "q"; any other name changes nothing. */
    void setParameter (float value, std::string_view name) noexcept;

    /** Filters one sample of channel 0 or 1. Audio thread, real-time safe. */
    [[nodiscard]] float process (float x, int channel) noexcept;

    [[nodiscard]] float getGain() const noexcept { return gain.load(); }
    [[nodiscard]] float getQ() const noexcept { return q.load(); }
    [[nodiscard]] float getCentreFrequency() const noexcept { return centreFrequency.load(); }

private:
    float sampleRate;
    std::atomic<float> gain { 0.0f };
    std::atomic<float> centreFrequency;
    std::atomic<float> q { 1.0f };
    float z1[2] {};
    float z2[2] {};

    // Coefficients of the last step and what they were derived from: a step whose
    // gain, centre, q and rate are all unchanged reuses them (the very same numbers).
    struct Derived
    {
        float gain = 0.0f, centre = -1.0f, q = 0.0f, rate = 0.0f;
        float A = 1.0f, d = 0.0f, k = 0.0f;
    } derived;
};
