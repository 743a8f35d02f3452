#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
/**
    A level bar that rises from its bottom edge: -60 dB and below show nothing,
    +6 dB and above fill the whole height, linear in dB in between.

    Threading: message thread only (the editor's timer writes `level`, then repaints).
*/
class HorizontalMeter : public juce::Component
{
public:
    /** Lowest and highest levels of the scale, in dB. */
    static constexpr float floorDb = -60.0f;
    static constexpr float ceilingDb = 6.0f;

    HorizontalMeter() = default;

    /** Fills the bounds black and draws the white bar for `level`. */
    void paint (juce::Graphics& g) override;

    /** The level to show, in dB. A NaN shows no bar. */
    float level = floorDb;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorizontalMeter)
};
} // namespace Gui
