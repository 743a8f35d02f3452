/*
 * Tests the clip lamp: a level at or above 0 dB lights it, a lower or NaN level leaves it as it
 * was, and each over schedules a one-shot on the message thread that clears showClip after the
 * hold time. Timed tests record a start time and pump the message queue up to fixed offsets from
 * it, so each check falls clearly before or after a hold boundary. paintedColour renders a lamp
 * into an image to check its colour. Tests that leave one-shots pending pump messages afterwards,
 * so those one-shots fire while the test still runs.
 */
#include "ClipIndicator.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <limits>
#include <memory>

using tavrel::test::pumpMessagesFor;

namespace
{
/** Pumps the message queue until `milliseconds` have passed since `start`. */
void pumpUntil (juce::uint32 start, int milliseconds)
{
    // The unsigned subtraction target - now is done only when the target is still ahead, so a
    // target already passed pumps nothing.
    const auto now = juce::Time::getMillisecondCounter();
    const auto target = start + (juce::uint32) milliseconds;
    if (now < target)
        pumpMessagesFor ((int) (target - now));
}

juce::Colour paintedColour (bool lit, int height, int row)
{
    Gui::clipIndicator lamp;
    lamp.setSize (5, height);
    lamp.showClip = lit;
    // The image starts cleared, so rows the lamp does not paint keep alpha 0, which the last paint
    // check relies on.
    juce::Image image (juce::Image::ARGB, 5, height, true);
    {
        // The Graphics context lives only inside the braces, so painting is finished before the
        // pixel in column 2 is read.
        juce::Graphics g (image);
        lamp.paint (g);
    }
    return image.getPixelAt (2, row);
}
} // namespace

TEST (ClipIndicator, LightsAtZeroDbAndAboveButNotBelowOrForNaN)
{
    struct Case { float levelDb; bool lit; };
    const Case cases[] = { { 0.0f, true }, { 3.0f, true }, { -0.01f, false }, { -100.0f, false },
                           { std::numeric_limits<float>::quiet_NaN(), false } };

    for (const auto& c : cases)
    {
        // A 50 ms hold makes each lit lamp's one-shot due before the 80 ms pump below.
        Gui::clipIndicator lamp (50);
        lamp.setClip (c.levelDb);
        EXPECT_EQ (lamp.showClip, c.lit) << c.levelDb << " dB";
    }
    pumpMessagesFor (80); // let the scheduled one-shots fire on lamps that are gone
}

TEST (ClipIndicator, ALevelBelowZeroLeavesALitLampLit)
{
    // A 10 s hold keeps any one-shot from firing here, so only the -30 dB call could put the lamp
    // out.
    Gui::clipIndicator lamp (10000);
    lamp.setClip (0.0f);
    lamp.setClip (-30.0f);
    EXPECT_TRUE (lamp.showClip);
}

TEST (ClipIndicator, ASingleOverKeepsTheLampLitForTheDefaultFiveSeconds)
{
    EXPECT_EQ (Gui::clipIndicator::holdMilliseconds, 5000);

    Gui::clipIndicator lamp;
    const auto start = juce::Time::getMillisecondCounter();
    lamp.setClip (0.0f);

    // 4700 and 5400 ms lie 300 and 400 ms either side of the 5000 ms hold.
    pumpUntil (start, 4700);
    EXPECT_TRUE (lamp.showClip) << "still lit shortly before five seconds";

    pumpUntil (start, 5400);
    EXPECT_FALSE (lamp.showClip) << "out shortly after five seconds";
}

TEST (ClipIndicator, ARunOfOversEndsHoldTimeAfterItsFirstOverAndLaterOneShotsChangeNothing)
{
    constexpr int hold = 400;
    Gui::clipIndicator lamp (hold);
    const auto start = juce::Time::getMillisecondCounter();

    // Overs every 40 ms for 160 ms.
    for (int t = 0; t <= 160; t += 40)
    {
        pumpUntil (start, t);
        lamp.setClip (1.0f);
    }

    // Overs at 0, 40, …, 160 ms schedule one-shots due at 400 to 560 ms, and this check falls at
    // 300 ms.
    pumpUntil (start, hold - 100);
    EXPECT_TRUE (lamp.showClip);

    // At 500 ms the first one-shot has fired, but the ones due at 440 to 560 ms may still be
    // pending.
    pumpUntil (start, hold + 100);
    EXPECT_FALSE (lamp.showClip) << "the first over's one-shot puts it out";

    // By 700 ms every one-shot, the last being due at 560 ms, has fired.
    pumpUntil (start, hold + 300);
    EXPECT_FALSE (lamp.showClip) << "the later one-shots only clear it again";
}

TEST (ClipIndicator, OversLastingLongerThanTheHoldTimeLightTheLampAgainAfterItWentOut)
{
    constexpr int hold = 200;
    Gui::clipIndicator lamp (hold);
    const auto start = juce::Time::getMillisecondCounter();
    lamp.setClip (0.5f);

    // 280 ms is past the 200 ms one-shot of the first over.
    pumpUntil (start, hold + 80);
    EXPECT_FALSE (lamp.showClip);

    lamp.setClip (0.5f); // the next tick of a continuing over
    EXPECT_TRUE (lamp.showClip);
    pumpMessagesFor (hold + 80);
}

TEST (ClipIndicator, AClickPutsALitLampOutAndPendingOneShotsChangeNothingVisible)
{
    constexpr int hold = 150;
    Gui::clipIndicator lamp (hold);
    lamp.setClip (0.0f);

    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, &lamp, &lamp, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1,
                                  false);
    lamp.mouseDown (click);
    EXPECT_FALSE (lamp.showClip);

    lamp.mouseDown (click); // unlit: nothing happens
    EXPECT_FALSE (lamp.showClip);

    // 230 ms covers the 150 ms one-shot left by the over.
    pumpMessagesFor (hold + 80);
    EXPECT_FALSE (lamp.showClip);
}

TEST (ClipIndicator, OneShotsThatFireAfterTheLampIsDestroyedDoNothing)
{
    auto lamp = std::make_unique<Gui::clipIndicator> (60);
    lamp->setClip (0.0f);
    lamp->setClip (2.0f);
    lamp.reset();

    // 150 ms covers the 60 ms one-shots of both overs.
    pumpMessagesFor (150); // under the address sanitizer a write to the dead lamp would be reported
    SUCCEED();
}

TEST (ClipIndicator, PaintsRedWhileLitAndBlackOtherwiseAtMostTwentyPixelsFromTheTop)
{
    EXPECT_EQ (paintedColour (true, 3, 1), juce::Colour (0xffff0000));
    EXPECT_EQ (paintedColour (false, 3, 1), juce::Colour (0xff000000));
    // At height 30, row 19 is the last painted row and row 20 the first unpainted one.
    EXPECT_EQ (paintedColour (true, 30, 19), juce::Colour (0xffff0000));
    EXPECT_EQ (paintedColour (true, 30, 20).getAlpha(), 0) << "rows below 20 stay unpainted";
}
