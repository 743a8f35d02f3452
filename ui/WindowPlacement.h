#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps a window that the program itself places (the standalone
    application's) on the screen when it changes size. */
namespace WindowPlacement
{
/** `window` moved by as little as possible so that it lies inside `area`. A
    window larger than the area keeps its top-left corner inside it, so that
    its title bar and the controls near it stay reachable. */
[[nodiscard]] juce::Rectangle<int> keptInside (juce::Rectangle<int> window, juce::Rectangle<int> area) noexcept;

/** Moves a window on the desktop, frame included, into the usable area of the
    display that shows most of it. A component that is not a desktop window is
    left alone. Message thread. */
void keepOnScreen (juce::Component& window);
} // namespace WindowPlacement
