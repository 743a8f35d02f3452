#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    The one place where a state tree from outside (a host's state blob, a preset
    file) becomes the parameter state's tree.

    A value that is not a finite number never reaches a parameter: a child
    whose "value" reads as NaN or infinity (as the framework would read it,
    "nan", "inf", "1e999") is treated as absent, so the rule for a parameter
    without a child applies and the parameter keeps its current value. A
    non-finite "size" is dropped as well, and the restore's rule for an absent
    "size" applies.

    After the swap every parameter's value is announced to the processor's
    listeners (the host wrappers among them), also where it did not change:
    a host that last set an unsnapped value (0.68 for a switch) would
    otherwise keep reading it.

    Threading: message thread (the restore and the preset service run there).
*/
namespace IncomingState
{
/** Removes the values that must not reach a parameter or a processor member. */
void sanitise (juce::AudioProcessorValueTreeState& state, juce::ValueTree& newState);

/** Sanitises, gives every parameter without a child one, replaces the
    parameter state's tree (under its lock) and announces every parameter. */
void replace (juce::AudioProcessorValueTreeState& state, juce::ValueTree newState);

/** Tells the processor's listeners every parameter's current value. */
void announceAllParameters (juce::AudioProcessor& processor);

/** Announces every parameter once more from the message loop, after the call
    that restored the state has returned: the VST3 wrapper ignores what is
    announced while it is itself restoring a state. Pending announcements are
    dropped when this object goes. */
class DeferredAnnouncement : private juce::AsyncUpdater
{
public:
    explicit DeferredAnnouncement (juce::AudioProcessor& processorToAnnounce) : processor (processorToAnnounce) {}
    ~DeferredAnnouncement() override { cancelPendingUpdate(); }

    /** Any thread but the audio thread. */
    void schedule() { triggerAsyncUpdate(); }

private:
    void handleAsyncUpdate() override { announceAllParameters (processor); }

    juce::AudioProcessor& processor;
};
} // namespace IncomingState
