#pragma once

#include <juce_core/juce_core.h>
#include <memory>

namespace Service
{
/**
    Parses XML that comes from outside the program (preset files, host state
    blobs) without letting the text decide how much work or stack the parse
    takes: the framework's parser and the value-tree conversion recurse once per
    nesting level, and its document-type support would expand entities and
    read external files. The program's own documents are two levels deep and
    carry no document type and no processing instruction but the XML
    declaration, so deeper texts, any "<!DOCTYPE" and any later "<?" (on which
    the framework's parser can loop for ever) are refused.
*/
class BoundedXmlReader
{
public:
    /** Deepest element nesting that is accepted. */
    static constexpr int maxNestingDepth = 32;

    /** The document element of `text`, or null when the text does not parse,
        holds a document type declaration or a processing instruction after the
        XML declaration, or nests deeper than maxNestingDepth.
        Text made only of blanks and line ends is ignored. Any thread. */
    [[nodiscard]] static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** True when some element of `text` lies deeper than `depthLimit` levels
        (a cheap scan that skips comments, processing instructions, CDATA and
        quoted attribute values). Any thread. */
    [[nodiscard]] static bool nestsDeeperThan (const juce::String& text, int depthLimit);
};
} // namespace Service
