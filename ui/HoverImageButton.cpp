/*
 * Decodes two embedded images once at construction and paints the one that matches the hover flag,
 * stretched over the button's bounds; mouseEnter and mouseExit keep that flag current.
 */
#include "HoverImageButton.h"

namespace
{
juce::Image decode (const void* data, int size)
{
    // Null or empty data gives an invalid image, which paintButton then skips, leaving the button
    // blank in that state.
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}
} // namespace

HoverImageButton::HoverImageButton (const juce::String& componentName,
                                    const void* normalImageData, int normalImageSize,
                                    const void* hoverImageData, int hoverImageSize)
    : juce::Button (componentName),
      normalImage (decode (normalImageData, normalImageSize)),
      hoverImage (decode (hoverImageData, hoverImageSize))
{
}

void HoverImageButton::mouseEnter (const juce::MouseEvent& event)
{
    // The base class updates its own over/down state first; the flag only picks which image to
    // draw, and repaint makes the swap visible at once.
    juce::Button::mouseEnter (event);
    hovered = true;
    repaint();
}

void HoverImageButton::mouseExit (const juce::MouseEvent& event)
{
    juce::Button::mouseExit (event);
    hovered = false;
    repaint();
}

void HoverImageButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto& image = hovered ? hoverImage : normalImage;
    if (! image.isValid())
        return;

    // stretchToFit ignores the aspect ratio, so an image of a different shape from the button is
    // distorted to fill it.
    const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                               .getTransformToFit (image.getBounds().toFloat(), getLocalBounds().toFloat());
    g.drawImageTransformed (image, transform);
}
