/*
 * Paints Gui::HorizontalMeter into an offscreen image and measures its bar by counting the white
 * pixels in the middle column. Each row must be opaque, each non-white row must be black, and the
 * white part must rise unbroken from the bottom edge. The cases pin a linear map from -60 dB to +6
 * dB onto the full height, clamped outside that range, with NaN drawn as an empty bar.
 */
#include "HorizontalMeter.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{
/** Paints the meter at the given size and counts the white rows of its middle column. */
int paintedBarRows (float levelDb, int width = 5, int height = 66)
{
    Gui::HorizontalMeter meter;
    meter.setSize (width, height);
    meter.level = levelDb;

    // The image is cleared to transparent, so any row the meter leaves unpainted fails the alpha
    // check.
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        meter.paint (g);
    }

    int whiteRows = 0;
    bool barIsContiguousFromBottom = true;
    bool seenBlack = false;
    for (int y = height - 1; y >= 0; --y)
    {
        const auto pixel = image.getPixelAt (width / 2, y);
        EXPECT_EQ (pixel.getAlpha(), 255) << "row " << y << " must be painted";
        const bool white = pixel == juce::Colours::white;
        if (white)
        {
            ++whiteRows;
            // Scanning upward, a white row found after any black one marks a gap, and the flag
            // stays false from then on.
            barIsContiguousFromBottom = barIsContiguousFromBottom && ! seenBlack;
        }
        else
        {
            EXPECT_EQ (pixel, juce::Colours::black) << "row " << y;
            seenBlack = true;
        }
    }
    EXPECT_TRUE (barIsContiguousFromBottom) << "the bar rises from the bottom edge";
    return whiteRows;
}
} // namespace

TEST (HorizontalMeter, BarHeightFollowsTheLevelLinearlyFromMinus60ToPlus6Db)
{
    struct Case { float levelDb; int expectedRows; };
    // Rows = (level + 60) / 66 × height. With a height of 66 that is one row per dB above -60, so
    // -27 dB gives 33 rows.
    const Case cases[] = {
        { -100.0f, 0 },  // the engine's floor
        { -60.0f, 0 },
        { -27.0f, 33 },  // half the scale
        { 0.0f, 60 },    // 60/66 of the height
        { 6.0f, 66 },
        { 20.0f, 66 },   // above the scale: still the whole height
    };

    for (const auto& c : cases)
        EXPECT_EQ (paintedBarRows (c.levelDb), c.expectedRows) << "level " << c.levelDb << " dB";
}

TEST (HorizontalMeter, ANotANumberLevelShowsNoBarInsteadOfAFullOne)
{
    EXPECT_EQ (paintedBarRows (std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST (HorizontalMeter, StartsAtTheBottomOfTheScale)
{
    Gui::HorizontalMeter meter;
    EXPECT_EQ (meter.level, -60.0f);
}
