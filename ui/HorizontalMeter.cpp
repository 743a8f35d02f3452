#include "HorizontalMeter.h"

namespace Gui
{
void HorizontalMeter::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    g.fillAll (juce::Colour (0xff000000));

    const auto barHeight = juce::jmap (level, floorDb, ceilingDb, 0.0f, height);

    // Written as a negated comparison so that a NaN level draws nothing rather
    // than a full bar.
    if (! (barHeight > 0.0f))
        return;

    const auto clampedHeight = juce::jmin (height, barHeight);
    g.setColour (juce::Colour (0xffffffff));
    g.fillRect (juce::Rectangle<float> (0.0f, height - clampedHeight, width, clampedHeight));
}
} // namespace Gui
