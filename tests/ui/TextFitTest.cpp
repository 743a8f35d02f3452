#include <gtest/gtest.h>

#include "CustomLookAndFeel.h"
#include "CustomLookAndFeel1.h"
#include "FactoryPresetNames.h"
#include "PanelHost.h"
#include "support/TestProcessor.h"

// Every text of the window, drawn by its real component at both scales, must
// show whole, on one line and inside the component's box: the faces decide
// whether a caption wraps, is squeezed to an ellipsis or loses its descenders.

namespace
{
using tavrel::test::PanelHost;

/** One glyph as a component drew it, in the coordinates of that drawing call. */
struct DrawnGlyph
{
    juce::juce_wchar character;
    float baseline;
    juce::Rectangle<float> ink;      // bounds of the glyph's outline as placed
    juce::Rectangle<int> drawable;   // the clip: what the component may draw into
};

/** The software renderer, noting every glyph that is drawn through it. */
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        const auto& font = getFont();
        juce::Path outline;
        font.getTypefacePtr()->getOutlineForGlyph (glyphNumber, outline);
        const auto placed = juce::AffineTransform::scale (font.getHeight() * font.getHorizontalScale(), font.getHeight())
                                .followedBy (transform);
        glyphs.push_back ({ (juce::juce_wchar) glyphNumber, transform.getTranslationY(),
                            outline.getBoundsTransformed (placed), getClipBounds() });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    std::vector<DrawnGlyph> glyphs;
};

std::vector<DrawnGlyph> drawnGlyphs (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    GlyphRecorder recorder (image);
    juce::Graphics g (recorder);
    component.paintEntireComponent (g, true);
    return recorder.glyphs;
}

/** All of `text` drawn (no ellipsis), on one baseline, each glyph's ink inside
    the component's box. Ink may touch the edge by anti-aliasing's half pixel. */
::testing::AssertionResult drawnWholeOnOneLineInside (juce::Component& component, const juce::String& text)
{
    const auto glyphs = drawnGlyphs (component);
    juce::String drawn;
    for (const auto& glyph : glyphs)
        drawn += juce::String::charToString (glyph.character);
    if (drawn != text.removeCharacters (" \n\r\t"))
        return ::testing::AssertionFailure() << "drew \"" << drawn << "\"";

    for (const auto& glyph : glyphs)
    {
        if (glyph.baseline != glyphs.front().baseline)
            return ::testing::AssertionFailure() << "'" << juce::String::charToString (glyph.character)
                                                 << "' wraps onto another line";
        if (! glyph.drawable.toFloat().expanded (0.5f).contains (glyph.ink))
            return ::testing::AssertionFailure() << "'" << juce::String::charToString (glyph.character) << "' ink "
                                                 << glyph.ink.toString() << " leaves the box " << glyph.drawable.toString();
    }
    return ::testing::AssertionSuccess();
}

juce::StringArray itemTexts (const juce::ComboBox& box)
{
    juce::StringArray texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));
    return texts;
}

class TextsAtScale : public ::testing::TestWithParam<double>
{
protected:
    std::unique_ptr<EqAudioProcessor> processor = tavrel::test::makeProcessor();
};

TEST_P (TextsAtScale, everyCaptionValueNameAndButtonTextShowsWholeOnOneLineInsideItsBox)
{
    processor->editorScale = GetParam();
    PanelHost host (*processor);
    auto& panel = host.getPanel();
    auto& bar = panel.presetPanel;

    juce::StringArray captions { "GAIN 1\n", "GAIN 2\n", "GATE\n", "ASSIMILATE\n", "OBLITERATE\n", "REVERB\n", "DELAY\n" };
    for (const auto& name : Service::factoryPresetNames)
        captions.add (name); // a preset choice shows the preset's name as the caption

    const struct
    {
        juce::Label& label;
        juce::StringArray texts;
    } labels[] = {
        { panel.captionLabel, captions },
        { panel.valueLabel, { "1.0", "10.0", "OFF", "-99.8 dB", "-6.0 dB", "6.0 dB", "0%", "100%" } },
        { panel.inputGainLabel, { "-20.0 dB", "20.0 dB", "0.0 dB" } },
        { panel.outputGainLabel, { "-20.0 dB", "20.0 dB", "0.0 dB" } },
    };
    for (const auto& entry : labels)
        for (const auto& text : entry.texts)
        {
            entry.label.setText (text, juce::dontSendNotification);
            EXPECT_TRUE (drawnWholeOnOneLineInside (entry.label, text)) << text.quoted();
        }

    for (auto* button : { &panel.irPreviousButton, &panel.irNextButton, &panel.customIRButton,
                          &bar.saveButton, &bar.previousButton, &bar.nextButton, &bar.deleteButton })
        EXPECT_TRUE (drawnWholeOnOneLineInside (*button, button->getButtonText())) << button->getButtonText().quoted();

    // Each box showing each of its entries (the factory presets' names, the
    // cabinets and "Off"), then the text it shows with nothing selected.
    for (auto* box : { panel.factoryIRBox, panel.customIRBox, &bar.factoryPresetBox, &bar.customPresetBox })
    {
        for (const auto& text : itemTexts (*box))
        {
            box->setText (text, juce::dontSendNotification);
            EXPECT_TRUE (drawnWholeOnOneLineInside (*box, text)) << text.quoted();
        }
        box->setSelectedId (0, juce::dontSendNotification);
        EXPECT_TRUE (drawnWholeOnOneLineInside (*box, box->getTextWhenNothingSelected()))
            << box->getTextWhenNothingSelected().quoted();
    }
    EXPECT_EQ (bar.factoryPresetBox.getNumItems(), Service::numFactoryPresets);
    EXPECT_EQ (panel.factoryIRBox->getNumItems(), 19);
}

INSTANTIATE_TEST_SUITE_P (BothScales, TextsAtScale, ::testing::Values (0.75, 1.0));

TEST (EmbeddedFonts, theArialAndImpactTheInterfaceAsksForResolveToTheEmbeddedFacesWhileALookAndFeelExists)
{
    // Neither face is installed under these names on a Linux machine: only
    // the embedded faces can answer.
    CustomLookAndFeel1 irLook;
    const struct
    {
        juce::Font font;
        const char* face;
        const char* style;
    } cases[] = {
        { juce::Font ("Arial", 16.0f, juce::Font::plain), "Liberation Sans", "Regular" },
        { juce::Font ("Arial", 17.05f, juce::Font::bold), "Liberation Sans", "Bold" },
        { juce::Font ("Impact", 40.0f, juce::Font::plain), "Roboto Condensed", "Bold" },
    };
    for (const auto& c : cases)
    {
        const auto face = c.font.getTypefacePtr();
        EXPECT_EQ (face->getName(), juce::String (c.face)) << c.font.getTypefaceName();
        EXPECT_EQ (face->getStyle(), juce::String (c.style)) << c.font.getTypefaceName();
        // Real metrics: a descent below the baseline, unlike the framework's placeholder.
        EXPECT_GT (c.font.getDescent(), 0.15f * c.font.getHeight()) << c.font.getTypefaceName();
    }

    // Each look-and-feel answers for the names itself too (hosts may make one the default).
    Gui::CustomLookAndFeel presetLook;
    EXPECT_EQ (presetLook.getTypefaceForFont (juce::Font ("Impact", 20.0f, juce::Font::plain))->getName(),
               juce::String ("Roboto Condensed"));
    EXPECT_EQ (irLook.getTypefaceForFont (juce::Font ("Arial", 20.0f, juce::Font::bold))->getStyle(), juce::String ("Bold"));
}
} // namespace
