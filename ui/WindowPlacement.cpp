#include "WindowPlacement.h"

namespace WindowPlacement
{
juce::Rectangle<int> keptInside (juce::Rectangle<int> window, juce::Rectangle<int> area) noexcept
{
    // Right and bottom edges first, then left and top, which win when the
    // window is larger than the area.
    auto x = juce::jmin (window.getX(), area.getRight() - window.getWidth());
    auto y = juce::jmin (window.getY(), area.getBottom() - window.getHeight());
    x = juce::jmax (x, area.getX());
    y = juce::jmax (y, area.getY());
    return window.withPosition (x, y);
}

void keepOnScreen (juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr || ! window.isOnDesktop())
        return;

    // The frame a window manager draws round the window is part of what must fit.
    auto outer = window.getScreenBounds();
    if (const auto frame = peer->getFrameSizeIfPresent())
        outer = frame->addedTo (outer);
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (outer);
    if (display == nullptr)
        return;

    const auto placed = keptInside (outer, display->userArea);
    if (placed != outer)
        window.setTopLeftPosition (window.getPosition() + (placed.getPosition() - outer.getPosition()));
}
} // namespace WindowPlacement
