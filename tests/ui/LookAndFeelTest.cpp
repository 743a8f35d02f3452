/*
 * Pins the fonts, colours and drawing of the two look-and-feel classes, the preset look and the
 * chooser look, by calling their overrides directly or by rendering components through them. Font
 * checks compare typeface, height and boldness. Drawing checks snapshot a button, or paint a combo
 * box into images, and compare pixels. The chooser look's popup menu font follows the last combo
 * box it was asked about, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include "CustomLookAndFeel.h"
#include "CustomLookAndFeel1.h"

namespace
{
void expectFont (const juce::Font& font, float height, bool bold)
{
    EXPECT_EQ (font.getTypefaceName(), juce::String ("Arial"));
    EXPECT_FLOAT_EQ (font.getHeight(), height);
    EXPECT_EQ (font.isBold(), bold);
}

TEST (LookAndFeels, buttonFontsFollowTheButtonHeight)
{
    Gui::CustomLookAndFeel presetLook;
    CustomLookAndFeel1 irLook;
    juce::TextButton button;

    // For a 30-pixel button the preset font is half the height (15); for 31 pixels the chooser
    // font is 0.55 of it (17.05) and bold.
    expectFont (presetLook.getTextButtonFont (button, 30), 15.0f, false);
    expectFont (irLook.getTextButtonFont (button, 31), 17.05f, true);
}

TEST (LookAndFeels, menusTakeTheirHeightFromTheBoxThatAskedLast)
{
    Gui::CustomLookAndFeel presetLook;
    CustomLookAndFeel1 irLook;
    juce::ComboBox tall, small;
    tall.setSize (140, 31);
    small.setSize (140, 20);

    // For a 31-pixel box the chooser gives 21.7 (0.7 × 31) and its menus 18.6 (0.6 × 31); the
    // preset look gives 15.5, half the height, for both.
    expectFont (irLook.getComboBoxFont (tall), 21.7f, true);
    expectFont (irLook.getPopupMenuFont(), 18.6f, true);
    expectFont (presetLook.getComboBoxFont (tall), 15.5f, false);
    expectFont (presetLook.getPopupMenuFont(), 15.5f, false);

    // One instance serving boxes of different heights: the last one asked wins.
    irLook.getComboBoxFont (small);
    // The small box is 20 pixels high, so the menu font becomes 0.6 × 20 = 12.
    expectFont (irLook.getPopupMenuFont(), 12.0f, true);
}

TEST (LookAndFeels, everyLabelDrawnByTheChooserLookIsPlainArial16)
{
    CustomLookAndFeel1 irLook;
    juce::Label label;
    // The label's own font is ignored entirely.
    label.setFont (juce::Font ("Impact", 40.0f, juce::Font::bold));
    expectFont (irLook.getLabelFont (label), 16.0f, false);
}

TEST (LookAndFeels, theChooserLookSetsItsColours)
{
    CustomLookAndFeel1 irLook;
    // The box and button backgrounds are fully transparent; menus and lists are near black.
    EXPECT_EQ (irLook.findColour (juce::ComboBox::backgroundColourId), juce::Colour (0x00000000));
    EXPECT_EQ (irLook.findColour (juce::TextButton::buttonColourId), juce::Colour (0x00000000));
    EXPECT_EQ (irLook.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff050505));
    EXPECT_EQ (irLook.findColour (juce::ListBox::backgroundColourId), juce::Colour (0xff050505));

    Gui::CustomLookAndFeel presetLook;
    for (int id : { (int) juce::ComboBox::backgroundColourId, (int) juce::PopupMenu::backgroundColourId, (int) juce::TextButton::buttonColourId })
        EXPECT_EQ (presetLook.findColour (id), juce::Colour (0xff050505));
}

juce::Image render (juce::Component& component)
{
    // A snapshot at scale 1 that includes child components.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// Compares only within a's size, so b must be at least as large as a.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

TEST (LookAndFeels, chooserButtonsLookTheSameIdleHoveredAndPressed)
{
    CustomLookAndFeel1 irLook;
    juce::TextButton button ("Custom IR");
    button.setLookAndFeel (&irLook);
    button.setSize (142, 31);

    const auto idle = render (button);
    button.setState (juce::Button::buttonOver);
    const auto hovered = render (button);
    button.setState (juce::Button::buttonDown);
    const auto pressed = render (button);
    button.setLookAndFeel (nullptr);

    EXPECT_TRUE (sameImage (idle, hovered));
    EXPECT_TRUE (sameImage (idle, pressed));
    // The white frame is there; the middle of the left edge is on it.
    EXPECT_GT (idle.getPixelAt (1, 15).getBrightness(), 0.8f);
}

TEST (LookAndFeels, chooserBoxDrawsAFrameAndADownwardArrowWhateverTheButtonState)
{
    CustomLookAndFeel1 irLook;
    juce::Image up (juce::Image::ARGB, 142, 31, true), down (juce::Image::ARGB, 142, 31, true);
    juce::ComboBox box;
    box.setSize (142, 31);
    {
        juce::Graphics g (up);
        // The arrow zone starts at x 112, is 30 wide and full height. The same call is made with
        // the button-down flag false and true, to compare the two images.
        irLook.drawComboBox (g, 142, 31, false, 112, 0, 30, 31, box);
    }
    {
        juce::Graphics g (down);
        irLook.drawComboBox (g, 142, 31, true, 112, 0, 30, 31, box);
    }
    EXPECT_TRUE (sameImage (up, down));
    // Arrow zone 112..142: the triangle is wide at 40 % of the height and meets at 60 %.
    EXPECT_GT (up.getPixelAt (127, 13).getBrightness(), 0.8f);
    // Below where the triangle meets, and in the middle of the box body, nothing is drawn, so the
    // background stays transparent.
    EXPECT_EQ (up.getPixelAt (127, 20).getAlpha(), 0);
    EXPECT_EQ (up.getPixelAt (70, 15).getAlpha(), 0);
}
} // namespace
