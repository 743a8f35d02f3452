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

    Afterwards every parameter's normalised value is exactly that of the value
    it took (a switch exactly 0 or 1, a knob exactly on its step). The framework
    leaves a parameter alone when the value it takes reads the same as the one it
    has, so a switch that a host had set to 0.755 would otherwise still report
    0.755 although it was restored to "on".

    Threading: message thread (the restore and the preset service run there).
*/
namespace IncomingState
{
/** Removes the values that must not reach a parameter or a processor member. */
void sanitise (juce::AudioProcessorValueTreeState& state, juce::ValueTree& newState);

/** A preset load, the user's own act. Sanitises, gives every parameter without
    a child one and replaces the parameter state's tree (under its lock). The
    host is then told every parameter's exact value as an edit inside a gesture
    of its own, as if the user had set it: the host may hold values between
    the steps that no parameter keeps. */
void replace (juce::AudioProcessorValueTreeState& state, juce::ValueTree newState);

/** A host restoring its saved state. Same replacement, but this function tells
    the host nothing itself: a host reads every value after its restore (the
    VST3 wrapper does so and ignores what it is told during the restore), and an
    edit from a restore could be taken for the user's (undo entries, automation
    written, a project marked changed). */
void restoreFromHost (juce::AudioProcessorValueTreeState& state, juce::ValueTree newState);
} // namespace IncomingState
