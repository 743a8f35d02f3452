#include "ClipIndicator.h"

namespace Gui
{
clipIndicator::clipIndicator (int holdTime) : holdTimeMs (holdTime) {}

void clipIndicator::setClip (float levelDb)
{
    if (! (levelDb >= 0.0f))
        return;

    showClip = true;

    // Every over schedules its own extinction and none is cancelled: the first
    // one to fire puts the lamp out, so a run of overs keeps it lit for the hold
    // time after the run's first over.
    juce::Timer::callAfterDelay (holdTimeMs, [lamp = juce::WeakReference<clipIndicator> (this)]
    {
        if (auto* target = lamp.get())
        {
            target->showClip = false;
            target->repaint();
        }
    });
}

void clipIndicator::mouseDown (const juce::MouseEvent&)
{
    if (! showClip)
        return;

    showClip = false;
    repaint();
}

void clipIndicator::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (showClip ? 0xffff0000 : 0xff000000));
    g.fillRect (0, 0, getWidth(), juce::jmin (getHeight(), 20));
}
} // namespace Gui
