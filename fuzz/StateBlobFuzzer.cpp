// Host state blobs: whatever bytes a host or a damaged project file hands to
// setStateInformation must restore or be ignored, never crash; a restored
// state must save and restore again, and the chain must still play.
#include "FuzzEnvironment.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = tavrel::fuzz::FuzzEnvironment::get();
    auto& processor = environment.processor();

    processor.setStateInformation (data, (int) size);
    environment.pumpMessages();

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    environment.pumpMessages();

    environment.processSomeBlocks();
    return 0;
}
