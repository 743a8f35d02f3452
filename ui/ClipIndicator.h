#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
/**
    A clip lamp: lit by a level at or above 0 dB, put out by itself a fixed time
    after each such level, or at once by a click.

    Threading: message thread only. The delayed extinctions refer to the lamp
    weakly, so they do nothing once the lamp has been destroyed.
*/
class clipIndicator : public juce::Component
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
    const int holdTimeMs;

    JUCE_DECLARE_WEAK_REFERENCEABLE (clipIndicator)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (clipIndicator)
};
} // namespace Gui
