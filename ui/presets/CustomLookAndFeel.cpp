/*
 * Sets near-black colours for boxes, menus and buttons and sizes plain text at half the height of
 * its control. Typefaces come from the shared embedded fonts first, with the default lookup as the
 * fallback.
 */
#include "CustomLookAndFeel.h"

namespace Gui
{
CustomLookAndFeel::CustomLookAndFeel()
{
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff050505));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff050505));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff050505));
}

juce::Font CustomLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font ("Arial", (float) buttonHeight * 0.5f, juce::Font::plain);
}

juce::Font CustomLookAndFeel::getPopupMenuFont()
{
    // A pop-up menu has no box to measure, so it reuses the height that getComboBoxFont last
    // recorded; example: a 31-pixel box gives 15.5-pixel text.
    return juce::Font ("Arial", comboBoxHeight * 0.5f, juce::Font::plain);
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    comboBoxHeight = (float) box.getHeight();
    return juce::Font ("Arial", comboBoxHeight * 0.5f, juce::Font::plain);
}

juce::Typeface::Ptr CustomLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // A null result from the embedded set falls through to the base class lookup.
    if (auto face = embeddedFonts->typefaceFor (font))
        return face;
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}
} // namespace Gui
