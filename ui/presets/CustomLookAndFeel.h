#pragma once

#include "EmbeddedFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
/**
    Look of the preset bar: near-black buttons, boxes and menus with plain
    Arial sized from the control's height. "Arial" is the embedded Liberation
    Sans (EmbeddedFonts).

    Threading: message thread only (the framework calls it while drawing).
*/
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel();

    /** Plain Arial at half the button height. */
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    /** Plain Arial at half the height of the box that last asked for its font. */
    juce::Font getPopupMenuFont() override;
    /** Records the box height for the pop-up menu; plain Arial at half of it. */
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    /** The embedded faces for "Arial" and "Impact"; the framework's own lookup otherwise. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    /** Height in pixels of the last box that asked for its font. Before any
        box has asked, menus use the height of the bar's boxes at full scale. */
    float comboBoxHeight = 31.0f;

private:
    juce::SharedResourcePointer<EmbeddedFonts> embeddedFonts;
};
} // namespace Gui
