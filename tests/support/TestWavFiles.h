#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>

namespace tavrel::test
{
/** Writes a 24-bit WAV file holding one impulse of the given height at its
    first sample of channel 0. Returns false
    when no writer could be made. */
inline bool writeImpulseWav (const juce::File& file, double rate, int numSamples = 64, int channels = 1,
                             float height = 1.0f)
{
    juce::AudioBuffer<float> impulse (channels, numSamples);
    impulse.clear();
    impulse.setSample (0, 0, height);

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples());
}
} // namespace tavrel::test
