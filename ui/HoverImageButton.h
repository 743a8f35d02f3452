#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A button drawn from one of two images: the hover image while the mouse is
    over it, the normal image otherwise. Pressed and highlighted states do not
    change the look. An image that did not decode is simply not drawn.

    Threading: message thread only.
*/
class HoverImageButton : public juce::Button
{
public:
    /** Decodes both PNG blocks once; a block that does not decode leaves its image null. */
    HoverImageButton (const juce::String& componentName,
                      const void* normalImageData, int normalImageSize,
                      const void* hoverImageData, int hoverImageSize);

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Image normalImage;
    juce::Image hoverImage;
    bool hovered = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverImageButton)
};
