/*
 * Makes boxes and buttons transparent and menus and lists near-black, draws every button and box
 * with the same frame, sizes fonts from control heights, and looks up faces in the embedded fonts
 * first.
 */
#include "CustomLookAndFeel1.h"

CustomLookAndFeel1::CustomLookAndFeel1()
{
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff050505));
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff050505));
}

void CustomLookAndFeel1::drawFrame (juce::Graphics& g, float width, float height)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, width, height);
    g.setColour (juce::Colour (0x00000000));
    g.fillRoundedRectangle (area, 5.0f);
    g.setColour (juce::Colour (0xffffffff));
    // The stroke is centred on the edge of the full area, so about half of its 2.5 pixels lies
    // outside the bounds.
    g.drawRoundedRectangle (area, 5.0f, 2.5f);
}

void CustomLookAndFeel1::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    drawFrame (g, (float) button.getWidth(), (float) button.getHeight());
}

juce::Font CustomLookAndFeel1::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // For example, a 30-pixel button gets a 16.5-pixel font.
    return juce::Font ("Arial", (float) buttonHeight * 0.55f, juce::Font::bold);
}

juce::Font CustomLookAndFeel1::getPopupMenuFont()
{
    return juce::Font ("Arial", comboBoxHeight * 0.6f, juce::Font::bold);
}

void CustomLookAndFeel1::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&)
{
    drawFrame (g, (float) width, (float) height);

    const auto bx = (float) buttonX;
    const auto by = (float) buttonY;
    const auto bw = (float) buttonW;
    const auto bh = (float) buttonH;

    juce::Path arrow;
    // The triangle's corners are fractions of the arrow zone: a 20 by 20 zone at the origin gives
    // (6,8), (14,8) and (10,12).
    arrow.startNewSubPath (bx + 0.3f * bw, by + 0.4f * bh);
    arrow.lineTo (bx + 0.7f * bw, by + 0.4f * bh);
    arrow.lineTo (bx + 0.5f * bw, by + 0.6f * bh);
    arrow.closeSubPath();

    g.setColour (juce::Colour (0xffffffff));
    g.fillPath (arrow);
}

juce::Font CustomLookAndFeel1::getComboBoxFont (juce::ComboBox& box)
{
    // getPopupMenuFont reads this stored height, so a 31-pixel box gives 21.7-pixel box text and
    // an 18.6-pixel menu font.
    comboBoxHeight = (float) box.getHeight();
    return juce::Font ("Arial", comboBoxHeight * 0.7f, juce::Font::bold);
}

juce::Font CustomLookAndFeel1::getLabelFont (juce::Label&)
{
    return juce::Font ("Arial", 16.0f, juce::Font::plain);
}

juce::Typeface::Ptr CustomLookAndFeel1::getTypefaceForFont (const juce::Font& font)
{
    if (auto face = embeddedFonts->typefaceFor (font))
        return face;
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}
