#pragma once

#include "FilterSafety.h"
#include "FloatPair.h"

#include <atomic>
#include <string_view>

/**
    Second-order peaking filter built on a second-order all-pass (Regalia-Mitra
    form). One object serves two channels with separate memories.

    Every step of process() uses coefficients derived from the current gain,
    centre frequency, q and rate, so a gain that changes from one sample to the
    next is heard at the very next sample; while none of them changes the last
    coefficients are reused. A channel run fixes them for a block.

    Threading: gain, centre frequency and q are atomic and may be written from
    any thread; the memories and the rate belong to the thread that steps the
    filter (the audio thread).
*/
class PeakFilter
{
public:
    /** Creates a filter with gain 0 dB and q 1.0; rate and centre in Hz. */
    PeakFilter (float sampleRate, float centreFrequency) noexcept;

    /** Sets the rate in Hz used by the next steps. Memories are kept. Not thread-safe.
        Where the centre or the bandwidth would reach the Nyquist frequency, the
        steps hold it just below (filter_safety::belowNyquist) and stay stable. */
    void setSampleRate (float rate) noexcept;

    /** Zeroes the memories when one is not a finite number; finite ones are kept. Not thread-safe. */
    void clearMemoriesIfNotFinite() noexcept { filter_safety::clearAllIfAnyNotFinite ({ z1, z2 }, 2); }

    /** Sets the peak gain in dB: 0 or more boosts, below 0 cuts. Any thread. */
    void setGain (float decibels) noexcept;

    /** Sets the quality factor; the bandwidth is centre / q in Hz. Any thread. */
    void setQ (float newQ) noexcept;

    /** Sets the gain for name "g" or q for name "q"; any other name changes nothing. */
    void setParameter (float value, std::string_view name) noexcept;

    /**
        Coefficients and memories held apart from the filter for a run of steps
        during which gain, centre, q and rate stay as they were when the run
        began; the memories go back to the filter when the run ends. Keeping
        them in locals lets a block run without reloading them per sample, with
        the very same arithmetic as process(). A run steps one channel (float)
        or both channels at once (FloatPair).
    */
    template <typename Sample>
    class Run
    {
    public:
        Run (const Run&) = delete;
        Run& operator= (const Run&) = delete;
        ~Run() noexcept
        {
            ChannelMemory<Sample>::store (memory1, slot, z1);
            ChannelMemory<Sample>::store (memory2, slot, z2);
        }

        /** Filters the next sample. */
        [[nodiscard]] Sample step (Sample x) noexcept
        {
            const Sample v = x - feedback * z1 + k * z2;
            const Sample allpass = feedback * z1 - k * v + z2;
            z2 = z1;
            z1 = v;

            const auto xd = widen (x);
            return narrow (xd + halfGainMinusOne * (xd - widen (allpass)));
        }

    private:
        friend class PeakFilter;
        Run (float (&m1)[2], float (&m2)[2], int memorySlot, float A, float d, float kIn) noexcept
            : memory1 (m1), memory2 (m2), slot (memorySlot),
              z1 (ChannelMemory<Sample>::load (m1, memorySlot)), z2 (ChannelMemory<Sample>::load (m2, memorySlot)),
              k (kIn), feedback ((1.0f - kIn) * d), halfGainMinusOne ((static_cast<double> (A) - 1.0) / 2.0)
        {
        }

        float (&memory1)[2];
        float (&memory2)[2];
        const int slot;
        Sample z1, z2;
        const float k, feedback;
        const double halfGainMinusOne;
    };

    /** Starts a run of steps on channel 0 or 1 with the current settings. Audio thread, real-time safe. */
    [[nodiscard]] Run<float> beginRun (int channel) noexcept;

    /** Starts a run of steps on both channels at once with the current settings. Audio thread, real-time safe. */
    [[nodiscard]] Run<FloatPair> beginPairRun() noexcept;

    /** Filters one sample of channel 0 or 1. Audio thread, real-time safe. */
    [[nodiscard]] float process (float x, int channel) noexcept { return beginRun (channel).step (x); }

    [[nodiscard]] float getGain() const noexcept { return gain.load(); }
    [[nodiscard]] float getQ() const noexcept { return q.load(); }
    [[nodiscard]] float getCentreFrequency() const noexcept { return centreFrequency.load(); }

private:
    void updateCoefficients() noexcept;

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
