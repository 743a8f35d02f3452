#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detail/ChannelBuffers.h"

namespace dsp
{
class PartitionedConvolver;

/** A mono impulse response as recorded: its samples and their sample rate (Hz). */
struct IRData
{
    std::vector<float> samples;
    double sampleRate = 0.0;
};

/**
    What a WAV file may declare for its samples to be read at all. A file
    outside these bounds is no cabinet response, and some of them would make
    the framework's reader loop without end (frames wider than its buffer) or
    the resampler crawl (rates far below audio).
*/
struct WavFileLimits
{
    static constexpr int maxChannels = 64;
    /** Below this no cabinet response is recorded, in Hz. */
    static constexpr double lowestSampleRate = 8000.0;
    static constexpr double highestSampleRate = 768000.0;
    /** Real files hold a handful of chunks; each one costs a read. */
    static constexpr int maxChunks = 1024;
    /** Bytes beyond this are never read: a longer file counts as cut there. */
    static constexpr std::int64_t maxFileBytes = std::int64_t { 64 } << 20;
};

/** The sample rate (Hz) that the WAV file at path declares, when it is a
    regular file (directly or through links) whose header this library reads
    (RIFF or RF64, integer PCM of 8, 16, 24 or 32 bits or float of 32 or 64
    bits, within WavFileLimits, no chunk but the data running past the end);
    nothing otherwise. Reads the header only, never blocks. Not for the audio
    thread. */
[[nodiscard]] std::optional<double> wavFileSampleRate (const std::string& path);

/**
    A cabinet impulse response, built for one sample rate, that convolves one
    channel of doubles with zero latency.

    Building: the recorded samples are brought to the target rate with a
    band-limited resampler, cut to at most maxTaps taps and scaled by
    10^(-18/20) x 48000 / targetRate, so that the level of the low end stays the
    same at every rate. Processing uses a partitioned FFT convolution whose
    first partition runs in the time domain, so the output has no delay.

    A response without usable samples (an unreadable file, empty data, a
    sample that is not finite, a gain at some frequency beyond
    maxResponseGain, a sample rate outside 1 Hz to 1 MHz, for the recording
    or the target) is still a valid object: it passes the signal through
    unchanged.

    Threading: construct on any thread (construction allocates and may read a
    file); afterwards Process() belongs to one thread at a time (the audio
    thread) and the const accessors may be called from any thread.
*/
class ImpulseResponse
{
public:
    using IRData = dsp::IRData;

    /** The longest response after resampling, in taps. */
    static constexpr size_t maxTaps = 8192;

    /** The largest gain a response may have at any one frequency, over a unit
        impulse: |sum of h[n] e^(-i w n)| for every recorded sample that a
        build for any rate from lowestWeighedRate up can read (at a recording's
        rate R, the first 8192 x R / 8000 and the resampler's margin of
        512 x R / 8000 beyond them), counted as if recorded at 48 kHz (the
        level law plays a recording at R Hz with 48000 / R times its own
        gain). 64 is +36 dB; built, the level law's -18 dB makes it +18 dB
        through the cabinet stage.
        Why there: a cabinet is a loudspeaker heard through a microphone,
        normalised near full scale; its energy lies in a few milliseconds, and
        its gain at its loudest frequency is at most the sum of its sample
        magnitudes: the factory responses measure 9.7 to 19.1 (+19.7 to
        +25.6 dB). A room's response spreads its energy over the reverberation
        and behaves like noise in frequency, peaking at 3 to 4 times its
        root-sum-square: a response normalised to its direct sound stays
        near +30 dB. What lies beyond is another kind of sound: a held tone of
        amplitude a over n samples has a gain of a n / 2 (a 1 kHz tone of 0.1
        for 0.1 s: +48 dB), full-scale noise over the span about +48 dB. The
        bound also holds every sample within 64 and the samples' root-sum-square
        within 64 (at 48 kHz). */
    static constexpr double maxResponseGain = 64.0;

    /** The gain check weighs what a build for this rate (Hz) reads, which holds
        all that a build for any higher rate reads: from here up the verdict is
        the same at every rate. A build for a lower rate weighs its own span.
        The processor's lowest host rate lies here. */
    static constexpr double lowestWeighedRate = 8000.0;

    /** What became of reading the response's samples. */
    enum class WavState
    {
        success,       ///< samples were read and are in use
        fileNotFound,  ///< the path names no existing file
        unreadable,    ///< the file exists but is no audio file this program reads, or a
                       ///< sample is not a finite number, or the response's gain at some
                       ///< frequency lies beyond maxResponseGain
        noSamples      ///< the data hold no samples or no valid sample rate
    };

    /** Builds the response from recorded samples for targetSampleRate (Hz).
        Allocates; not for the audio thread. */
    ImpulseResponse (const IRData& data, double targetSampleRate);

    /** Reads the first channel of the WAV file at wavPath and builds the
        response for targetSampleRate (Hz). Only a regular file (or a link to
        one) whose header wavFileSampleRate() accepts is read, and of it only
        the samples that can reach the response, however long the file is. A
        file that cannot be read gives a pass-through response. Reads the
        disk, never blocks; not for the audio thread. */
    ImpulseResponse (const std::string& wavPath, double targetSampleRate);

    ~ImpulseResponse();
    ImpulseResponse (const ImpulseResponse&) = delete;
    ImpulseResponse& operator= (const ImpulseResponse&) = delete;

    /** Convolves input channel 0 with the response and returns the object's own
        output channels (numChannels of them, each numFrames long, all holding
        the same result), valid until the next call. A pass-through response
        copies each input channel to its output. Real-time safe for up to 2
        channels and 8192 frames; larger requests grow the buffers first. */
    double** Process (double** inputs, size_t numChannels, size_t numFrames) noexcept;

    /** Forgets the input history (the convolution's tail). Real-time safe. */
    void Reset() noexcept;

    /** The recorded samples and their rate, before resampling, cutting and
        gain, so the response can be built again for another rate. */
    [[nodiscard]] const IRData& GetData() const noexcept { return rawData; }

    /** The rate the response was built for, in Hz. */
    [[nodiscard]] double GetSampleRate() const noexcept { return targetRate; }

    /** What became of reading the samples; anything but success means pass-through. */
    [[nodiscard]] WavState GetWavState() const noexcept { return wavState; }

    /** The taps in use (resampled, cut and scaled); empty for a pass-through response. */
    [[nodiscard]] const std::vector<double>& GetTaps() const noexcept { return taps; }

    /** How many recorded samples at rawRate can reach a response built for
        targetRate or for any rate down to 22050 Hz, including the resampler's
        margin. Readers stop there, so long files cost neither time nor memory. */
    [[nodiscard]] static size_t usefulRawSamples (double rawRate, double targetRate) noexcept;

private:
    void build();

    IRData rawData;
    double targetRate = 0.0;
    WavState wavState = WavState::noSamples;
    std::vector<double> taps;
    std::unique_ptr<PartitionedConvolver> convolver;
    detail::ChannelBuffers<double> outputs { detail::reservedChannels, detail::reservedFrames };
};
} // namespace dsp
