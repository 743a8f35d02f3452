#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The faces that the interface's texts are drawn in.

    The look-and-feels and the caption labels ask for "Arial" (plain and bold)
    and "Impact". Most Linux desktops have neither, and the framework finds a
    face only by the family name stored in the installed font files, so it
    would fall back to a placeholder whose metrics are wrong (texts too wide,
    sitting on the bottom edge, descenders cut). The program carries free faces
    of the same kind, compiled in from resources/fonts: Liberation Sans, which
    has Arial's metrics, and Roboto Condensed Bold, heavy and condensed like
    Impact. This class resolves the two names to them, so the texts look the
    same on every desktop and in every host.

    The framework asks its default look-and-feel for the face of every font,
    whichever component or look-and-feel draws the text. While at least one
    EmbeddedFonts exists, the default look-and-feel is one that resolves the
    two names and otherwise is the framework's own LookAndFeel_V4. Each of the
    program's look-and-feels holds one through juce::SharedResourcePointer, so
    the faces are in place whenever an editor is.

    Threading: message thread only.
*/
class EmbeddedFonts
{
public:
    EmbeddedFonts();
    ~EmbeddedFonts();

    /** The embedded face for a font named "Arial" (bold or plain) or
        "Impact"; null for any other name. */
    juce::Typeface::Ptr typefaceFor (const juce::Font& font) const;

private:
    /** Resolves the two names; everything else is LookAndFeel_V4's. */
    struct ResolvingLookAndFeel : public juce::LookAndFeel_V4
    {
        explicit ResolvingLookAndFeel (const EmbeddedFonts& fonts) : owner (fonts) {}
        juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
        const EmbeddedFonts& owner;
    };

    const juce::Typeface::Ptr arial, arialBold, impact;
    ResolvingLookAndFeel lookAndFeel { *this };
    juce::WeakReference<juce::LookAndFeel> previousDefault;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedFonts)
};
