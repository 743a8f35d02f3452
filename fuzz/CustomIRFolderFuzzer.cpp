// The custom impulse-response folder: a folder of damaged WAV files (and
// others) must scan, rebuild for another rate and play, never crash.
//
// Input layout: up to four files, each a one-byte choice followed by a
// two-byte little-endian length and that many bytes; what is left over
// becomes the last file. The choice's low three bits pick the name, its top
// three bits the kind of file: a regular file holding the bytes, or a special
// file whose bytes are ignored.
#include "FuzzEnvironment.h"

#include <userfiles/RegularFileInputStream.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
const char* const fileNames[] = { "a.wav", "B.WAV", "c cab.wav", ".wav", "notes.txt", "x.y.wav", "Z.Wav", "sub" };

enum class Kind { regular, fifo, zero, urandom, folder };
const Kind kinds[] = { Kind::regular, Kind::fifo, Kind::zero, Kind::urandom, Kind::folder, Kind::regular, Kind::regular, Kind::regular };

void makeFile (const juce::File& file, uint8_t choice, const uint8_t* body, size_t length)
{
    switch (kinds[choice >> 5])
    {
        case Kind::regular: tavrel::fuzz::writeFile (file, body, length); break;
        case Kind::fifo: tavrel::fuzz::makeFifo (file); break;
        case Kind::zero: file.deleteRecursively(); juce::File ("/dev/zero").createSymbolicLink (file, true); break;
        case Kind::urandom: file.deleteRecursively(); juce::File ("/dev/urandom").createSymbolicLink (file, true); break;
        case Kind::folder: file.deleteRecursively(); file.createDirectory(); break;
    }
}
/** Convolves a short burst with the response; aborts on a non-finite sample. */
void checkFiniteResponse (dsp::ImpulseResponse& response)
{
    std::array<double, 64> burst {};
    burst[0] = 1.0;
    burst[17] = -0.5;
    double* channels[] = { burst.data() };
    double** output = response.Process (channels, 1, burst.size());
    for (size_t i = 0; i < burst.size(); ++i)
        if (! std::isfinite (output[0][i]))
        {
            std::fprintf (stderr, "non-finite output from a custom response\n");
            std::abort();
        }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    tavrel::fuzz::FuzzEnvironment::get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = tavrel::fuzz::FuzzEnvironment::get();
    auto& processor = environment.processor();
    const auto folder = environment.scratchFolder (true);

    juce::File picked;
    juce::MemoryBlock lastBody;
    for (int n = 0; n < 4 && size > 0; ++n)
    {
        const auto choice = data[0];
        const auto* name = fileNames[choice % std::size (fileNames)];
        size_t length = size - 1;
        const uint8_t* body = data + 1;
        if (size >= 3 && n < 3)
        {
            length = std::min<size_t> (size - 3, (size_t) (data[1] | (data[2] << 8)));
            body = data + 3;
        }
        const auto file = folder.getChildFile (name);
        makeFile (file, choice, body, length);
        lastBody.replaceAll (body, length);
        if (picked == juce::File())
            picked = file;
        size -= (size_t) (body - data) + length;
        data = body + length;
    }
    if (picked == juce::File())
        picked = folder.getChildFile ("missing.wav");

    const auto names = processor.loadCustomIRs (picked.getFullPathName());

    // Every listed response is built, as choosing it does, rebuilt for
    // another rate and back; each convolves a burst at the other rate. The
    // first one then plays through the chain, as choosing it in the custom box
    // does (the chain around the cabinet would only repeat the amplifier's
    // work for the others).
    const auto listed = (int) processor.customIRs.size();
    for (int i = 0; i < listed; ++i)
        processor.customIRAt (i);
    processor.rebuildCustomIRs (44100.0);
    for (const auto& response : processor.customIRs)
        if (response != nullptr)
            checkFiniteResponse (*response);
    processor.rebuildCustomIRs (processor.currentSampleRate.load());

    if (listed > 0)
    {
        processor.pendingIR.post (processor.customIRAt (0));
        processor.irEnabled = true;
        environment.processSomeBlocks();
    }

    // The picked file changes under its kept build (it takes the last file's
    // bytes): the rescan must read it again, and what it builds must play.
    if (listed > 0 && userfiles::isRegularFile (picked))
    {
        picked.replaceWithData (lastBody.getData(), lastBody.getSize());
        processor.loadCustomIRs (picked.getFullPathName());
        const auto position = processor.findCustomIRIndex (picked.getFullPathName());
        if (const auto response = processor.customIRAt (position))
            checkFiniteResponse (*response);
    }
    juce::ignoreUnused (names);
    environment.pumpMessages();
    environment.finishInput();
    return 0;
}
