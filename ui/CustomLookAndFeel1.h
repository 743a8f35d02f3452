#pragma once

#include "EmbeddedFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Look of the cabinet chooser (its text buttons and the two impulse-response
    boxes) and of the standalone settings dialog: transparent controls with a
    white rounded frame, bold Arial, and a white arrow on the boxes. "Arial"
    is the embedded Liberation Sans (EmbeddedFonts).

    Threading: message thread only (the framework calls it while drawing).
*/
class CustomLookAndFeel1 : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel1();

    /** Transparent fill and white frame; colour and hover/pressed flags are ignored. */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    /** Bold Arial at 0.55 of the button height. */
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    /** Bold Arial at 0.6 of the height of the box that last asked for its font. */
    juce::Font getPopupMenuFont() override;
    /** The frame and a white downward arrow in the arrow zone; the button-down flag is ignored. */
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
    /** Records the box height for the pop-up menu; bold Arial at 0.7 of it. */
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    /** Plain Arial 16 for every label, whatever font the label holds. */
    juce::Font getLabelFont (juce::Label& label) override;
    /** The embedded faces for "Arial" and "Impact"; the framework's own lookup otherwise. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    /** Height in pixels of the last box that asked for its font. Before any
        box has asked, menus use the height of a 31-pixel box (the chooser's). */
    float comboBoxHeight = 31.0f;

private:
    juce::SharedResourcePointer<EmbeddedFonts> embeddedFonts;

    static void drawFrame (juce::Graphics& g, float width, float height);
};
