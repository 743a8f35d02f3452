#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>

namespace Gui
{
/**
    A clip lamp: lit by a level at or above 0 dB, put out by itself a fixed time
    after each such level, or at once by a click.

    Every over schedules its own extinction and none is cancelled, so a run of
    overs keeps the lamp lit for the hold time after the run's first over. The
    scheduled extinctions belong to the lamp: they end with it, so nothing
    outlives a closed editor (no timer is left behind when a host unloads the
    plug-in).

    Threading: message thread only.
*/
class clipIndicator : public juce::Component,
                      private juce::Timer
{
public:
    /** How long a lamp stays lit after the over that lit it, in milliseconds. */
    static constexpr int holdMilliseconds = 5000;

    /** @param holdTimeMs  time from an over to the lamp going out; tests pass a
                           shorter one to keep their run time short. */
    explicit clipIndicator (int holdTimeMs = holdMilliseconds);

    /** Lights the lamp when levelDb >= 0 (a NaN does not) and schedules its
        extinction holdTime later; a lower level changes nothing. Message thread. */
    void setClip (float levelDb);

    /** Puts a lit lamp out at once. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Red while lit, black otherwise, at most 20 pixels from the top. */
    void paint (juce::Graphics& g) override;

    /** True while the lamp is lit. */
    bool showClip = false;

private:
    void timerCallback() override;
    void waitForNextExtinction();

    const int holdTimeMs;
    /** Due times (millisecond counter) of the scheduled extinctions, oldest first. */
    std::deque<juce::uint32> extinctionTimes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (clipIndicator)
};
} // namespace Gui
