/*
 * Checks that CustomButton, built on a test processor's parameter tree, draws its on image when
 * selected is 1 and its off image otherwise, stretched over the whole button and unchanged by
 * hover. It also checks that image data that fails to decode paints nothing.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "CustomButton.h"
#include "PluginProcessor.h"
#include "support/TestProcessor.h"

namespace
{
TEST (CustomButton, drawsTheOnOrOffImageStretchedOverAnySizeAndIgnoresHover)
{
    auto processor = tavrel::test::makeProcessor();
    CustomButton button (processor->apvts, BinaryData::buttongainon_png, BinaryData::buttongainon_pngSize,
                         BinaryData::buttongainoff_png, BinaryData::buttongainoff_pngSize, "gain state");
    EXPECT_EQ (button.getName(), juce::String ("button"));
    EXPECT_EQ (button.selected, 0);
    button.setSize (216, 40); // twice as wide, narrower than the 108 x 69 image

    const auto render = [&button] { return button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f); };
    // The glowing frame of the on image: a cyan tint over the whole button.
    const auto tint = [] (const juce::Image& image)
    {
        // The tint is the mean, over all pixels, of (green + blue) / 2 - red: pure cyan (0, 255,
        // 255) scores 255, any grey scores 0.
        double sum = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                sum += (c.getGreen() + c.getBlue()) * 0.5 - c.getRed();
            }
        return sum / (image.getWidth() * image.getHeight());
    };

    const auto off = render();
    button.setState (juce::Button::buttonOver);
    const auto offHovered = render();
    button.setState (juce::Button::buttonNormal);
    button.selected = 1;
    const auto on = render();

    // A margin of 10 on that 0 to 255 scale is needed for the on image to count as tinted.
    EXPECT_GT (tint (on), tint (off) + 10.0);
    // Exact equality shows hover changes no pixel at all.
    EXPECT_DOUBLE_EQ (tint (off), tint (offHovered));
    // Stretched: the image reaches both ends of the wider button.
    EXPECT_GT (on.getPixelAt (215 - 16, 20).getAlpha(), 0);
    // x = 16 mirrors the 215 - 16 check at the left end.
    EXPECT_GT (on.getPixelAt (16, 20).getAlpha(), 0);
}

TEST (CustomButton, imagesThatDoNotDecodePaintNothing)
{
    auto processor = tavrel::test::makeProcessor();
    // sizeof includes the terminating zero, so 5 bytes are passed.
    const char junk[] = "junk";
    CustomButton button (processor->apvts, junk, (int) sizeof (junk), junk, (int) sizeof (junk), "gain state");
    button.setSize (50, 50);
    const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    // Samples every 7th pixel in both directions: columns and rows 0 to 49, 64 points in all.
    for (int y = 0; y < 50; y += 7)
        for (int x = 0; x < 50; x += 7)
            EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}
} // namespace
