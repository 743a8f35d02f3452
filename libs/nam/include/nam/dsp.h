#pragma once

#include <array>
#include <optional>

namespace nam
{
/** Value reported by GetExpectedSampleRate() when a model file states no rate. */
constexpr double UNKNOWN_EXPECTED_SAMPLE_RATE = -1.0;

/**
    A neural amplifier model that turns a mono signal into a mono signal, block by block.

    Processing is stateful and causal: every call continues where the previous one stopped.
    Internally the model computes in 32-bit float; the host-facing samples are doubles.

    Threading: construction, Reset(), prewarm() and the metadata setters belong to one
    non-real-time thread. Once the model is published to the audio thread, only process()
    and finalize_() may run there, and nothing else may touch the model at the same time.
*/
class DSP
{
public:
    virtual ~DSP() = default;

    DSP(const DSP&) = delete;
    DSP& operator=(const DSP&) = delete;

    /** Processes num_frames mono samples from input into output (the two may be the same
        buffer). Any num_frames >= 0 is accepted, also more than the prepared maximum: long
        blocks are processed in slices. Real-time safe: no allocation, lock or system call. */
    virtual void process(double* input, double* output, int num_frames) noexcept = 0;

    /** End-of-block step kept for callers that follow every block with it. process() already
        advances all state, so this does nothing. Real-time safe. */
    void finalize_(int num_frames) noexcept { (void) num_frames; }

    /** Clears all state, records the host rate (Hz; the model does not resample) and the
        largest block the caller intends to use, then prewarms unless switched off with
        SetPrewarmOnReset(false). Not real-time safe. */
    void Reset(double sampleRate, int maxBufferSize);

    /** Brings every internal history into the steady state of silent input, so that the
        first real sample does not click: the state is the one that feeding silence for
        GetPrewarmSamples() samples (in blocks of the prepared maximum) leaves behind.
        Not real-time safe. */
    virtual void prewarm();

    /** Returns the state to that of Reset() (cleared, prewarmed when Reset() prewarms)
        when any internal history holds a value that is not a finite number, as a NaN or
        infinite input leaves it; a finite state is kept as it is. Returns true when it
        cleared. No allocation, lock or system call, so the thread that runs the model may
        call it between blocks: it costs one scan of the histories, plus a prewarm when it
        clears. */
    bool ClearStateIfNotFinite() noexcept;

    /** Whether Reset() prewarms (default true). */
    void SetPrewarmOnReset(bool shouldPrewarm) noexcept { prewarmOnReset = shouldPrewarm; }

    /** Number of silent samples prewarm() needs at least. */
    [[nodiscard]] virtual int GetPrewarmSamples() const noexcept = 0;

    /** The largest block prepared by Reset() (4096 before the first Reset). */
    [[nodiscard]] int GetMaxBufferSize() const noexcept { return maxBufferSize; }

    /** Rate in Hz the model was trained at, or UNKNOWN_EXPECTED_SAMPLE_RATE. */
    [[nodiscard]] double GetExpectedSampleRate() const noexcept { return expectedSampleRate; }

    /** Output loudness in dB for the trainer's standard test signal, when the file states it. */
    [[nodiscard]] bool HasLoudness() const noexcept { return loudness.has_value(); }
    /** Throws std::logic_error when HasLoudness() is false. */
    [[nodiscard]] double GetLoudness() const;
    void SetLoudness(double loudnessDb) noexcept { loudness = loudnessDb; }

    /** Analogue level in dBu of a full-scale sine at the captured gear's input. */
    [[nodiscard]] bool HasInputLevel() const noexcept { return inputLevel.has_value(); }
    /** Throws std::logic_error when HasInputLevel() is false. */
    [[nodiscard]] double GetInputLevel() const;
    void SetInputLevel(double levelDbu) noexcept { inputLevel = levelDbu; }

    /** Analogue level in dBu of a full-scale sine at the captured gear's output. */
    [[nodiscard]] bool HasOutputLevel() const noexcept { return outputLevel.has_value(); }
    /** Throws std::logic_error when HasOutputLevel() is false. */
    [[nodiscard]] double GetOutputLevel() const;
    void SetOutputLevel(double levelDbu) noexcept { outputLevel = levelDbu; }

protected:
    explicit DSP(double expectedRate) noexcept : expectedSampleRate(expectedRate) {}

    /** Returns every internal history to silence (all zeros). */
    virtual void clearState() noexcept = 0;

    /** True when every internal history holds finite numbers. A model that keeps no
        history has nothing to check. */
    [[nodiscard]] virtual bool stateIsFinite() const noexcept { return true; }

private:
    static constexpr int defaultMaxBufferSize = 4096;
    static constexpr int prewarmSliceSize = 256;

    double expectedSampleRate;
    double hostSampleRate = 0.0;
    int maxBufferSize = defaultMaxBufferSize;
    bool prewarmOnReset = true;
    std::optional<double> loudness, inputLevel, outputLevel;
    std::array<double, prewarmSliceSize> silence {};
    std::array<double, prewarmSliceSize> discarded {};
};
} // namespace nam
