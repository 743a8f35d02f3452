#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <iterator>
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

/** Rate (Hz) and length of one impulse file of the example folder. */
struct ExampleWav
{
    double rate = 48000.0;
    int numSamples = 64;
};

/**
    Fills `folder` with the example folder of impulse responses: b.wav, A.wav
    and c.WAV (in that order in `wavs`, mono, each impulse of the given
    height), a sub-folder "sub" with d.wav (the last of `wavs`), and notes.txt,
    which is no response. Returns false when a WAV file could not be written.
*/
inline bool writeExampleIRFolder (const juce::File& folder, const ExampleWav (&wavs)[4], float height = 1.0f)
{
    const auto sub = folder.getChildFile ("sub");
    sub.createDirectory();
    const juce::File files[] = { folder.getChildFile ("b.wav"), folder.getChildFile ("A.wav"), folder.getChildFile ("c.WAV"),
                                 sub.getChildFile ("d.wav") };
    bool written = true;
    for (size_t i = 0; i < std::size (files); ++i)
        written = writeImpulseWav (files[i], wavs[i].rate, wavs[i].numSamples, 1, height) && written;
    folder.getChildFile ("notes.txt").replaceWithText ("not a response");
    return written;
}
} // namespace tavrel::test
