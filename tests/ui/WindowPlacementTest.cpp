/*
 * These tests check that window placement pulls a rectangle back inside an area by the smallest
 * move. They do this first as pure geometry through `keptInside`, then on a real desktop window
 * through `keepOnScreen`.
 */
#include "WindowPlacement.h"
#include "X11TestDisplay.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

using juce::Rectangle;

TEST (WindowPlacement, aWindowIsMovedBackInsideTheAreaByAsLittleAsPossible)
{
    const Rectangle<int> area (0, 24, 1280, 1076); // a 1100-pixel screen less a 24-pixel panel

    struct Case { const char* what; Rectangle<int> window; Rectangle<int> expected; };
    // The area's bottom is 24 + 1076 = 1100. "Off the bottom" has 500 + 765 = 1265, so it moves up
    // to 1100 - 765 = 335. "Off the right" has a right edge of 600 + 980 = 1580, so it moves to
    // 1280 - 980 = 300, and its bottom of 1110 lifts it 10 pixels to 90. An oversized window has
    // only its top-left pinned to (0, 24).
    const Case cases[] = {
        { "inside stays", { 100, 100, 735, 765 }, { 100, 100, 735, 765 } },
        { "off the right (and 10 pixels off the bottom)", { 600, 100, 980, 1010 }, { 300, 90, 980, 1010 } },
        { "touching no edge stays", { 100, 300, 735, 765 }, { 100, 300, 735, 765 } },
        { "off the bottom", { 100, 500, 735, 765 }, { 100, 335, 735, 765 } },
        { "off right and bottom", { 500, 300, 980, 1010 }, { 300, 90, 980, 1010 } },
        { "above and left of the area", { -50, 0, 735, 765 }, { 0, 24, 735, 765 } },
        { "larger than the area keeps its top-left inside", { 300, 200, 1400, 1200 }, { 0, 24, 1400, 1200 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WindowPlacement::keptInside (c.window, area), c.expected) << c.what;
}

TEST (WindowPlacement, aDesktopWindowThatGrewOffTheDisplayComesBackInside)
{
    if (! tavrel::test::prepareX11Display())
        GTEST_SKIP() << "needs an X display (the CI runs the tests under Xvfb)";

    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto area = display->userArea;

    juce::Component window;
    // The window starts 300 pixels in from the right and bottom edges of the user area, with room
    // for its 250-pixel size.
    window.setBounds (area.getRight() - 300, area.getBottom() - 300, 250, 250);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    tavrel::test::pumpMessages();

    window.setSize (area.getWidth() / 2, area.getHeight() / 2); // grows right and down, off the display
    WindowPlacement::keepOnScreen (window);

    EXPECT_TRUE (area.contains (window.getScreenBounds())) << window.getScreenBounds().toString() << " in " << area.toString();
    // The window is moved only as far as needed, so its right and bottom edges end up exactly on
    // the area's edges.
    EXPECT_EQ (window.getRight(), area.getRight());
    EXPECT_EQ (window.getBottom(), area.getBottom());

    window.removeFromDesktop();
}
