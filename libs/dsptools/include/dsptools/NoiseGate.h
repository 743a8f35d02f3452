#pragma once

#include <cstddef>
#include <vector>

#include "detail/ChannelBuffers.h"

namespace dsp::noise_gate
{
/** Settings of the gate's trigger. Times in seconds, threshold in dB. */
struct TriggerParams
{
    /** Half-life of the power average, threshold, ratio of the quadratic
        gain-reduction law, and the open, hold and close times. */
    TriggerParams (double time = 0.05, double threshold = -60.0, double ratio = 1.5, double openTime = 0.002,
                   double holdTime = 0.05, double closeTime = 0.05) noexcept
        : time (time), threshold (threshold), ratio (ratio), openTime (openTime), holdTime (holdTime),
          closeTime (closeTime)
    {
    }

    /** The settings one by one: seconds for the times, dB for the threshold. */
    double GetTime() const noexcept { return time; }
    double GetThreshold() const noexcept { return threshold; }
    double GetRatio() const noexcept { return ratio; }
    double GetOpenTime() const noexcept { return openTime; }
    double GetHoldTime() const noexcept { return holdTime; }
    double GetCloseTime() const noexcept { return closeTime; }

    double time, threshold, ratio, openTime, holdTime, closeTime;
};

class Gain;

/**
    Decides, sample by sample, how far the gate is closed.

    Per channel the signal's power is averaged with the given half-life; below
    the threshold the target reduction grows with the square of the distance to
    it (ratio x distance^2 dB, at most the reduction at -120 dB). The reduction
    moves towards its target by half the distance per sample, limited to the
    full range per open time when opening and per close time when closing.
    Because the halving only approaches 0 dB, the gate in practice starts
    closing as soon as the level falls below the threshold, whatever the hold
    time: the engine's gate settings are tuned to exactly this behaviour.

    Process() passes its input through unchanged and hands the block's gain
    reduction (dB per channel per sample) to every registered Gain.

    Threading: SetParams, SetSampleRate and Process on the audio thread (or
    while it does not run); AddListener before processing starts.
*/
class Trigger
{
public:
    Trigger();

    /** Replaces the settings; the state (level, reduction) is kept. Real-time safe. */
    void SetParams (const TriggerParams& newParams) noexcept { params = newParams; }

    /** Sets the sample rate in Hz. Until a rate above 0 is set the gate stays open. Real-time safe. */
    void SetSampleRate (double newSampleRate) noexcept { sampleRate = newSampleRate; }

    /** The sample rate in Hz. */
    [[nodiscard]] double GetSampleRate() const noexcept { return sampleRate; }

    /** Runs the detector over the block and returns the trigger's own output
        channels, a copy of the input, valid until the next call. The state
        starts afresh (gate closed) when the channel count changes. Real-time
        safe for up to 2 channels and 8192 frames. */
    double** Process (double** inputs, size_t numChannels, size_t numFrames) noexcept;

    /** Starts the state afresh (gate closed) when a level, reduction or hold
        time in it is not a finite number, as a NaN input or threshold leaves
        it; a finite state is kept. Real-time safe. */
    void ClearStateIfNotFinite() noexcept;

    /** Registers a gain stage that receives every block's reduction. The gain
        stage must outlive this trigger's processing. Allocates. */
    void AddListener (Gain* gain);

    /** The last block's gain reduction in dB, one array per channel. */
    [[nodiscard]] const double* const* GetGainReductionDB() const noexcept { return reductionPointers.data(); }

private:
    enum class Mode
    {
        moving,
        holding
    };

    struct ChannelState
    {
        double level = 1.0e-12;   // power average
        double reduction = 0.0;   // dB
        Mode mode = Mode::moving;
        double holdTimer = 0.0;   // s
    };

    [[nodiscard]] double targetReduction (double levelDB) const noexcept;
    void resetState (size_t numChannels) noexcept;

    TriggerParams params;
    double sampleRate = 0.0;
    std::vector<ChannelState> state;
    size_t stateChannels = 0;
    detail::ChannelBuffers<double> outputs { detail::reservedChannels, detail::reservedFrames };
    detail::ChannelBuffers<double> reduction { detail::reservedChannels, detail::reservedFrames };
    std::vector<const double*> reductionPointers;
    std::vector<Gain*> listeners;
};

/**
    Applies the gain reduction that its trigger handed over.

    The reduction R (dB) becomes the factor 10^(R / 10): the value is applied
    as a power ratio, which is what the engine's gate settings are tuned to.

    Threading: as Trigger.
*/
class Gain
{
public:
    Gain();

    /** Stores a block's gain reduction (dB per channel per sample). Called by
        the trigger; real-time safe for up to 2 channels and 8192 frames. */
    void SetGainReductionDB (const double* const* reductionDB, size_t numChannels, size_t numFrames) noexcept;

    /** Multiplies the block by the stored reduction and returns the object's
        own output channels, valid until the next call. Channels or frames the
        stored reduction does not cover pass unchanged. Real-time safe for up to
        2 channels and 8192 frames. */
    double** Process (double** inputs, size_t numChannels, size_t numFrames) noexcept;

private:
    detail::ChannelBuffers<double> outputs { detail::reservedChannels, detail::reservedFrames };
    detail::ChannelBuffers<double> reduction { detail::reservedChannels, detail::reservedFrames };
    size_t reductionChannels = 0;
    size_t reductionFrames = 0;
};
} // namespace dsp::noise_gate
