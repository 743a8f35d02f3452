/*
 * Implements the clip lamp. setClip queues one due time per over and arms the timer for the oldest
 * one. Each timer tick drops every due time that has passed, puts the lamp out if any did, and
 * re-arms for the next one or stops.
 */
#include "ClipIndicator.h"

namespace Gui
{
clipIndicator::clipIndicator (int holdTime) : holdTimeMs (juce::jmax (1, holdTime)) {}

void clipIndicator::setClip (float levelDb)
{
    if (! (levelDb >= 0.0f))
        return;

    showClip = true;
    extinctionTimes.push_back (juce::Time::getMillisecondCounter() + (juce::uint32) holdTimeMs);

    if (! isTimerRunning())
        waitForNextExtinction();
}

void clipIndicator::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();

    bool anyDue = false;
    // The unsigned difference, cast to signed, stays correct across a wrap of the millisecond
    // counter while due times lie less than about 24 days ahead.
    while (! extinctionTimes.empty() && (juce::int32) (extinctionTimes.front() - now) <= 0)
    {
        extinctionTimes.pop_front();
        anyDue = true;
    }

    if (anyDue)
    {
        showClip = false;
        repaint();
    }

    waitForNextExtinction();
}

void clipIndicator::waitForNextExtinction()
{
    if (extinctionTimes.empty())
    {
        stopTimer();
        return;
    }

    const auto remaining = (juce::int32) (extinctionTimes.front() - juce::Time::getMillisecondCounter());
    // A due time already passed gives a remainder of zero or less, and the minimum of 1 ms still
    // makes the timer fire almost at once.
    startTimer (juce::jmax (1, (int) remaining));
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
