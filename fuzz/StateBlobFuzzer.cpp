// Host state blobs: whatever bytes a host or a damaged project file hands to
// setStateInformation must restore or be ignored, never crash; the restored
// state must save, and the chain must still play.
#include "FuzzEnvironment.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = tavrel::fuzz::FuzzEnvironment::get();
    auto& processor = environment.processor();

    processor.setStateInformation (data, (int) size);
    environment.pumpMessages();

    // Restoring the saved copy again would double the cost of every input
    // (each restore rebuilds the cabinet bank); saving exercises the writer.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    environment.processSomeBlocks();
    return 0;
}
