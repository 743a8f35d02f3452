#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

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

/** What the format chunk of a hand-made WAV file declares, however unlikely. */
struct WavHeader
{
    int formatTag = 1; // 1 integer PCM, 3 float
    int channels = 1;
    juce::uint32 rate = 48000;
    int bits = 16;
    int formatBytes = 16;      // size of the format chunk
    juce::uint32 frames = 16;  // frames of samples that follow
};

/** One RIFF chunk: id, little-endian size, body, pad byte. */
inline void appendChunk (juce::MemoryOutputStream& out, const char* id, const void* body, size_t size)
{
    out.write (id, 4);
    out.writeInt ((int) size);
    out.write (body, size);
    if ((size & 1) != 0)
        out.writeByte (0);
}

/** The format chunk's body for header. */
inline juce::MemoryBlock formatChunk (const WavHeader& header)
{
    juce::MemoryOutputStream body;
    const auto frameBytes = (juce::uint32) (header.channels * header.bits / 8);
    body.writeShort ((short) header.formatTag);
    body.writeShort ((short) header.channels);
    body.writeInt ((int) header.rate);
    body.writeInt ((int) (header.rate * frameBytes));
    body.writeShort ((short) frameBytes);
    body.writeShort ((short) header.bits);
    while ((int) body.getDataSize() < header.formatBytes)
        body.writeByte (0);
    auto block = body.getMemoryBlock();
    block.setSize ((size_t) header.formatBytes);
    return block;
}

/** A RIFF WAVE file around the chunks written so far. */
inline juce::MemoryBlock riffWave (const juce::MemoryOutputStream& chunks)
{
    juce::MemoryOutputStream file;
    file.write ("RIFF", 4);
    file.writeInt ((int) (4 + chunks.getDataSize()));
    file.write ("WAVE", 4);
    file.write (chunks.getData(), chunks.getDataSize());
    return file.getMemoryBlock();
}

/**
    The bytes of a WAV file: optional chunks before the format, the format
    chunk header declares, the data (one impulse at half scale, as 16-bit or
    float, then silence) and optional chunks after it.
*/
inline juce::MemoryBlock wavBytes (const WavHeader& header,
                                   const std::vector<std::pair<const char*, juce::MemoryBlock>>& before = {},
                                   const std::vector<std::pair<const char*, juce::MemoryBlock>>& after = {})
{
    juce::MemoryOutputStream chunks;
    for (const auto& [id, body] : before)
        appendChunk (chunks, id, body.getData(), body.getSize());

    const auto format = formatChunk (header);
    appendChunk (chunks, "fmt ", format.getData(), format.getSize());

    juce::MemoryBlock samples ((size_t) header.frames * (size_t) std::max (1, header.channels * header.bits / 8), true);
    if (header.bits == 16 && samples.getSize() >= 2)
        samples[1] = 0x40;
    else if (header.formatTag == 3 && header.bits == 32 && samples.getSize() >= 4)
        samples[3] = 0x3f;
    appendChunk (chunks, "data", samples.getData(), samples.getSize());

    for (const auto& [id, body] : after)
        appendChunk (chunks, id, body.getData(), body.getSize());

    return riffWave (chunks);
}

/** A WAV file of one format chunk (body as given) and one data chunk. */
inline juce::MemoryBlock wavFile (const juce::MemoryBlock& format, const void* data, size_t dataSize)
{
    juce::MemoryOutputStream chunks;
    appendChunk (chunks, "fmt ", format.getData(), format.getSize());
    appendChunk (chunks, "data", data, dataSize);
    return riffWave (chunks);
}
} // namespace tavrel::test
