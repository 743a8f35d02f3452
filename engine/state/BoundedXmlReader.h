#pragma once

#include <juce_core/juce_core.h>
#include <memory>

namespace Service
{
/**
    Reads XML that comes from outside the program (preset files, host state
    blobs) in one pass with an explicit stack, so that what is checked and
    what is built are the same structure, and the work and memory stay in
    proportion to the text whatever it holds.

    Only the XML the program and its factory files write is accepted: UTF-8
    text with an optional byte-order mark, an optional XML declaration,
    comments, elements with attributes in double or single quotes, the five
    predefined entities and numeric character references, and blanks and line
    ends between elements. Everything else (document types, processing
    instructions, CDATA, unknown entities, text inside elements, malformed
    names, mismatched tags, duplicate attributes, text anywhere that is not
    UTF-8, content after the document element) and anything beyond the limits
    is refused.

    The framework's writer turns every character that is not plain ASCII into
    a decimal reference, including those that no XML text may hold but the
    program's strings do (surrogates and code points beyond U+10FFFF, from
    names on disk; see DiskNames). A reference to any of them is read back
    into the very bytes the string held, so whatever the program writes it
    reads again unchanged.

    The framework's own XML parser never sees outside text: it recurses once
    per nesting level, takes quadratic time on some texts and reads an
    entity's name up to the next ';', so its structure can differ from any
    scan made beforehand.
*/
class BoundedXmlReader
{
public:
    /** Bounds of one document. The defaults leave generous room above what
        the program writes (a root with about twenty attributes and some
        forty children of two attributes each, a few kilobytes). */
    struct Limits
    {
        size_t maxTextBytes = 1024 * 1024;
        int maxDepth = 8;
        int maxElements = 128;
        int maxAttributesPerElement = 64;
        int maxNameLength = 64;
        /** Characters of one attribute value after decoding. */
        int maxValueCharacters = 32768;
        /** Characters of all attribute values together after decoding. */
        int maxTotalValueCharacters = 98304;
    };

    struct Result
    {
        /** The document element, or null when the text was refused. */
        std::unique_ptr<juce::XmlElement> element;
        /** Why the text was refused, with the byte offset; empty on success. */
        juce::String refusal;
    };

    /** Reads the bytes of `text` (up to its first zero byte, if any) within
        `limits`; they are never turned into a string as a whole. Any thread;
        not real-time safe. */
    [[nodiscard]] static Result read (const char* text, size_t size, const Limits& limits);

    /** Reads the bytes that `text` holds. */
    [[nodiscard]] static Result read (const juce::String& text, const Limits& limits);

    /** The document element of `text` within the default limits, or null. Any thread. */
    [[nodiscard]] static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);
};
} // namespace Service
