/*
 * Loads the three embedded faces, makes a resolving look-and-feel the framework default for as
 * long as this object lives, and maps font names to the faces for it and for the other
 * look-and-feels.
 */
#include "EmbeddedFonts.h"

#include "BinaryData.h"

namespace
{
juce::Typeface::Ptr load (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}
} // namespace

EmbeddedFonts::EmbeddedFonts()
    : arial (load (BinaryData::LiberationSansRegular_ttf, BinaryData::LiberationSansRegular_ttfSize)),
      arialBold (load (BinaryData::LiberationSansBold_ttf, BinaryData::LiberationSansBold_ttfSize)),
      impact (load (BinaryData::RobotoCondensedBold_ttf, BinaryData::RobotoCondensedBold_ttfSize))
{
    previousDefault = &juce::LookAndFeel::getDefaultLookAndFeel();
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    // Fonts resolved before (to the placeholder) are cached by name, their
    // glyphs too: forget them so every font asks again.
    juce::Typeface::clearTypefaceCache();
}

EmbeddedFonts::~EmbeddedFonts()
{
    // The previous default is put back only if no other code has replaced the default in the
    // meantime, so a later default is left in place.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (previousDefault.get());
}

juce::Typeface::Ptr EmbeddedFonts::typefaceFor (const juce::Font& font) const
{
    const auto name = font.getTypefaceName();
    // The name match ignores case, so "arial" resolves as well.
    if (name.equalsIgnoreCase ("Arial"))
        return font.isBold() ? arialBold : arial;
    if (name.equalsIgnoreCase ("Impact"))
        return impact;
    return nullptr;
}

juce::Typeface::Ptr EmbeddedFonts::ResolvingLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (auto face = owner.typefaceFor (font))
        return face;
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}
