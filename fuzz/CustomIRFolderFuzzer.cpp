// The custom impulse-response folder: a folder of damaged WAV files (and
// others) must scan, rebuild for another rate and play, never crash.
//
// Input layout: up to four files, each a one-byte name choice followed by a
// two-byte little-endian length and that many bytes; what is left over
// becomes the last file.
#include "FuzzEnvironment.h"

namespace
{
const char* const fileNames[] = { "a.wav", "B.WAV", "c cab.wav", ".wav", "notes.txt", "x.y.wav", "Z.Wav", "sub" };
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = tavrel::fuzz::FuzzEnvironment::get();
    auto& processor = environment.processor();
    const auto folder = environment.scratchFolder (true);

    juce::File picked;
    for (int n = 0; n < 4 && size > 0; ++n)
    {
        const auto* name = fileNames[data[0] % std::size (fileNames)];
        size_t length = size - 1;
        const uint8_t* body = data + 1;
        if (size >= 3 && n < 3)
        {
            length = std::min<size_t> (size - 3, (size_t) (data[1] | (data[2] << 8)));
            body = data + 3;
        }
        const auto file = folder.getChildFile (name);
        tavrel::fuzz::writeFile (file, body, length);
        if (picked == juce::File())
            picked = file;
        size -= (size_t) (body - data) + length;
        data = body + length;
    }
    if (picked == juce::File())
        picked = folder.getChildFile ("missing.wav");

    const auto names = processor.loadCustomIRs (picked.getFullPathName());
    processor.rebuildCustomIRs (44100.0);
    processor.rebuildCustomIRs (processor.currentSampleRate);

    // Play every listed response once, as choosing it in the custom box does.
    for (size_t i = 0; i < processor.customIRs.size(); ++i)
    {
        processor.pendingIR.post (processor.customIRs[i]);
        processor.irEnabled = true;
        environment.processSomeBlocks();
    }
    juce::ignoreUnused (names);
    environment.pumpMessages();
    return 0;
}
