// Host state blobs: whatever bytes a host or a damaged project file hands to
// setStateInformation must restore or be ignored, never crash or hang; the
// restored state must save, the chain must still play, and a valid state
// afterwards must bring the instance back.
//
// "@special@" in an input stands for the folder of special files (see
// FuzzEnvironment), so a state can name a FIFO or a device as its custom
// response; the blob's length field grows with the text it covers.
#include "FuzzEnvironment.h"

#include <string>

namespace
{
std::string withSpecialFolder (const tavrel::fuzz::FuzzEnvironment& environment, const uint8_t* data, size_t size)
{
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    if (size < 8 || bytes.compare (0, 4, "VC2!") != 0)
        return environment.withSpecialFolder (bytes);

    auto length = (int32_t) juce::ByteOrder::littleEndianInt (data + 4);
    const size_t covered = length <= 0 ? 0 : std::min ((size_t) length, size - 8);
    const auto head = environment.withSpecialFolder (bytes.substr (8, covered));
    if (length > 0)
        length += (int32_t) (head.size() - covered);

    std::string blob = bytes.substr (0, 4);
    const auto stored = juce::ByteOrder::swapIfBigEndian ((uint32_t) length);
    blob.append (reinterpret_cast<const char*> (&stored), sizeof (stored));
    return blob + head + environment.withSpecialFolder (bytes.substr (8 + covered));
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

    const auto blob = withSpecialFolder (environment, data, size);
    const auto treeBefore = processor.apvts.state;
    processor.setStateInformation (blob.data(), (int) blob.size());
    environment.pumpMessages();

    // A refused blob returns before it touches anything (an accepted one
    // always replaces the tree): the instance is still where the last input
    // left it, so there is nothing new to hear and nothing to undo.
    if (processor.apvts.state == treeBefore)
        return 0;

    // Restoring the saved copy again would double the cost of every input;
    // saving exercises the writer.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    environment.processSomeBlocks();
    environment.finishInput();
    return 0;
}
