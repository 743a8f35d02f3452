/*
 * Checks a size-limited XML reader against the framework's own parser and against its limits. The
 * documents the program writes must come out of both readers as the same element tree and the same
 * text: factory presets, host state, a saved preset and a hand-edited file. A table with tightened
 * limits lists what must be refused. Every code point a string can hold is written by the
 * framework and read back as the same bytes. Each default limit is probed at its value and one
 * past it. The tests expect a read to give either an element or a non-empty refusal text.
 */
#include "PresetTestEnvironment.h"

#include "../support/TestProcessor.h"
#include "BinaryData.h"
#include "BoundedXmlReader.h"
#include "DiskNames.h"
#include "PresetManager.h"

#include <gtest/gtest.h>

using Service::BoundedXmlReader;

namespace
{
// Reads the same text with both parsers and requires an element from each, equivalent trees and
// identical serialised text, tagging every failure with the label given.
void expectReadAsTheFrameworkReadsIt (const juce::String& text, const juce::String& what)
{
    // Empty braces select the default limits, the ones the last test pins to written-out numbers.
    const auto ours = BoundedXmlReader::read (text, {});
    const auto theirs = juce::XmlDocument (text).getDocumentElement();
    // An ASSERT inside a helper returns only from the helper, so the test is marked failed but the
    // caller goes on to its next document.
    ASSERT_NE (ours.element, nullptr) << what << ": " << ours.refusal;
    ASSERT_NE (theirs, nullptr) << what;
    // Passing false makes attribute order count. The serialised strings are compared as well, so
    // any difference the writer would show fails even when the trees compare equivalent.
    EXPECT_TRUE (ours.element->isEquivalentTo (theirs.get(), false)) << what;
    EXPECT_EQ (ours.element->toString(), theirs->toString()) << what;
}
} // namespace

TEST (BoundedXmlReaderTest, theProgramsOwnDocumentsReadExactlyAsTheFrameworksParserReadsThem)
{
    tavrel::test::ScopedPresetFolders folders;

    for (int k = 1; k <= Service::numFactoryPresets; ++k)
    {
        int size = 0;
        // Resource names are built as '_' + number + '_preset' for numbers 1 to numFactoryPresets
        // inclusive, and a missing one fails at once with its number.
        const auto* data = BinaryData::getNamedResource (("_" + juce::String (k) + "_preset").toRawUTF8(), size);
        ASSERT_NE (data, nullptr) << k;
        expectReadAsTheFrameworkReadsIt (juce::String::fromUTF8 (data, size), "factory preset " + juce::String (k));
    }

    // A host state and a preset file as the program writes them, with every
    // kind of character that the writer escapes or passes through.
    auto processor = tavrel::test::makeProcessor();
    // Holds '&', both quote kinds, '<', '>', non-ASCII text given as UTF-8 bytes, and the control
    // characters \x01, tab, CR and LF, so the writer's handling of each reaches both readers.
    const auto awkward = juce::String::fromUTF8 ("Tom & \"Jerry\" <live> 'take' \xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80 \x01\t\r\n;");
    processor->apvts.state.setProperty ("p1n", awkward, nullptr);
    processor->apvts.state.setProperty ("customIR", "/home/me/cabs & more/\"v30\".wav", nullptr);

    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    // The text handed to both readers is the blob from byte 8 up to, but not including, its last
    // byte.
    expectReadAsTheFrameworkReadsIt (juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9),
                                     "host state");

    processor->presetManager->savePreset ("Escapes");
    // The file read is the one savePreset just wrote under that name, read back from disk as a
    // string.
    expectReadAsTheFrameworkReadsIt (Service::PresetManager::fileForPreset ("Escapes").loadFileAsString(), "preset file");

    // What a hand-edited file may hold and the framework reads the same way.
    expectReadAsTheFrameworkReadsIt ("<?xml version='1.0'?>\n<!-- mine -->\n"
                                     "<Corvalith a = 'single &quot;quoted&quot;' b=\"&#x41;&#66;&lt;&gt;&amp;&apos;\">\r\n"
                                     "  <!-- inside -->\n  <PARAM id=\"eq1\" value=\"1\" ></PARAM >\n</Corvalith>\n<!-- after -->\n",
                                     "hand-edited");
}

TEST (BoundedXmlReaderTest, refusesWhatTheProgramNeverWritesAndAnythingBeyondALimit)
{
    // The limits are tightened so each bound can be reached, and passed by one, with a document of
    // a few dozen bytes.
    BoundedXmlReader::Limits small;
    small.maxTextBytes = 200;
    small.maxDepth = 3;
    small.maxElements = 4;
    small.maxAttributesPerElement = 2;
    small.maxNameLength = 5;
    small.maxValueCharacters = 3;
    small.maxTotalValueCharacters = 5;

    struct Case
    {
        const char* what;
        std::string text;
        bool accepted;
    };
    // The first case sits on every bound. 'abcde' is 5 characters, x and y are two attributes,
    // 'abc' is 3 characters, and the two references in y count as 2 characters, so 3 + 2 = 5 in
    // total. abcde, b, c and b are 4 elements, and abcde > b > c is 3 levels. The size cases after
    // it add one each: a > b > c > d is 4 levels, there are five elements, '&amp;bcd' is 4
    // characters, the values total 3 + 3 = 6, and 3 + 192 + 4 + 2 = 201 bytes of text.
    const Case cases[] = {
        { "at every limit", "<abcde x='abc' y='&#x1F600;&#65;'><b><c/></b><b/></abcde>", true },
        { "one level too deep", "<a><b><c><d/></c></b></a>", false },
        { "one element too many", "<a><b/><b/><b/><b/></a>", false },
        { "one attribute too many", "<a x='' y='' z=''/>", false },
        { "a name one too long", "<abcdef/>", false },
        { "a value one too long", "<a x='&amp;bcd'/>", false },
        { "values one too long together", "<a x='abc' y='def'/>", false },
        { "text one byte too large", "<a>" + std::string (192, ' ') + "</a>  ", false },
        { "document type", "<!DOCTYPE a [<!ENTITY e 'x'>]><a x='&e;'/>", false },
        { "processing instruction", "<a><?pi x?></a>", false },
        { "CDATA", "<a><![CDATA[x]]></a>", false },
        { "close tag swallowed by an entity", "<a><b>&x</b>;</b></a>", false },
        { "unknown entity", "<a x='&x;'/>", false },
        { "entity without ';'", "<a x='&amp'/>", false },
        { "text inside an element", "<a>text</a>", false },
        { "comment with a quote inside a start tag", "<a <!-- ' -->/>", false },
        { "mismatched end tag", "<a></b>", false },
        { "unclosed element", "<a><b/>", false },
        { "unterminated comment", "<a/><!-- x", false },
        { "duplicate attribute", "<a x='1' x='2'/>", false },
        { "attributes without a blank between", "<a x='1'y='2'/>", false },
        { "unquoted value", "<a x=1/>", false },
        { "'<' in a value", "<a x='<'/>", false },
        { "raw control character", "<a x='\x01'/>", false },
        { "truncated UTF-8", "<a x='\xc3'/>", false },
        { "overlong UTF-8", "<a x='\xc0\xaf'/>", false },
        { "encoded surrogate", "<a x='\xed\xa0\x80'/>", false },
        { "a 4-byte form past U+10FFFF", "<a x='\xf4\x90\x80\x80'/>", false },
        { "invalid UTF-8 in a comment", "<a/><!-- \xc3 -->", false },
        { "reference to zero", "<a x='&#0;'/>", false },
        { "reference to a surrogate, which a name on disk may hold", "<a x='&#xD800;'/>", true },
        { "reference beyond Unicode, which a name on disk may hold", "<a x='&#1114112;'/>", true },
        { "reference to the largest code point a string holds", "<a x='&#x3FFFFF;'/>", true },
        { "reference beyond what a string holds", "<a x='&#4194304;'/>", false },
        { "name starting with a digit", "<1a/>", false },
        { "second root", "<a/><b/>", false },
        { "text after the root", "<a/>x", false },
        { "nothing", "  ", false },
    };

    // The accepted references show that a reference is bounded by what a string holds, 0x3FFFFF,
    // not by U+10FFFF. 4194304 is 0x3FFFFF + 1 and is refused.
    for (const auto& c : cases)
    {
        const auto result = BoundedXmlReader::read (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()), small);
        EXPECT_EQ (result.element != nullptr, c.accepted) << c.what << ": " << result.refusal;
        // Both halves are checked per case: an element is present exactly when the refusal text is
        // empty.
        EXPECT_EQ (result.refusal.isEmpty(), c.accepted) << c.what;
    }
}

TEST (BoundedXmlReaderTest, everyCharacterTheProgramsStringsHoldIsWrittenAndReadBackAsTheSameBytes)
{
    // Every code point from 1 up to the largest a string holds from a name on
    // disk, surrogates and code points beyond U+10FFFF included, in values of
    // 8192 characters, through the framework's writer and back.
    BoundedXmlReader::Limits wide;
    // Raised so that a whole chunk fits: 8192 characters per value stay under 16384, and 1 MiB
    // leaves room for the escaped text.
    wide.maxTextBytes = 1 << 20;
    wide.maxValueCharacters = wide.maxTotalValueCharacters = 1 << 14;
    constexpr juce::uint32 perValue = 8192;

    std::vector<char> bytes;
    for (juce::uint32 first = 1; first <= Service::DiskNames::largestHeldCodePoint; first += perValue)
    {
        // The buffer has room for four bytes per code point plus a zero, and it is cleared again
        // for every chunk.
        bytes.assign (perValue * 4 + 1, 0);
        juce::CharPointer_UTF8 writer (bytes.data());
        // The second condition cuts the last chunk short at largestHeldCodePoint.
        for (auto c = first; c < first + perValue && c <= Service::DiskNames::largestHeldCodePoint; ++c)
            writer.write ((juce::juce_wchar) c);
        const auto length = (size_t) (writer.getAddress() - bytes.data());
        // The value is built from a byte range rather than a terminator, so it holds exactly the
        // bytes written.
        const juce::String value (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + length));

        juce::XmlElement element ("a");
        element.setAttribute ("v", value);
        // Single-line formatting keeps the framework's writer from adding line breaks around the
        // element.
        const auto result = BoundedXmlReader::read (element.toString (juce::XmlElement::TextFormat().singleLine()), wide);
        ASSERT_NE (result.element, nullptr) << "from " << first << ": " << result.refusal;
        const auto* readBack = result.element->getStringAttribute ("v").toRawUTF8();
        // The comparison is byte for byte, so any code point altered, dropped or re-encoded on the
        // round trip fails here, with the chunk's first code point in the message.
        ASSERT_EQ (std::string (readBack), std::string (bytes.data(), length)) << "from " << first;
    }
}

namespace
{
// Each level opens one 'e' element, so nested (8) is a document 8 levels deep.
std::string nested (int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<e>";
    for (int i = 0; i < levels; ++i)
        text += "</e>";
    return text;
}

// The root counts as an element, so withChildren (127) makes 128 elements.
std::string withChildren (int children)
{
    std::string text = "<a>";
    for (int i = 0; i < children; ++i)
        text += "<b/>";
    return text + "</a>";
}

// The names x0, x1 and so on stay distinct, so only the count can cause a refusal.
std::string withAttributes (int count)
{
    std::string text = "<a";
    for (int i = 0; i < count; ++i)
        text += " x" + std::to_string (i) + "=''";
    return text + "/>";
}

std::string repeatedText (const std::string& unit, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}
} // namespace

// The numbers are written out here, not read from the limits: a default
// raised by mistake must fail this table.
TEST (BoundedXmlReaderTest, eachDefaultBoundAcceptsADocumentAtItAndRefusesOnePast)
{
    struct Case
    {
        const char* what;
        std::string atBound;
        std::string onePast;
        const char* refusal;
    };
    // Wraps the characters as the single attribute v of one element.
    const auto value = [] (const std::string& characters) { return "<a v='" + characters + "'/>"; };
    // The bounds are worked out as follows. nested (8) is 8 levels against 9. 127 children plus
    // the root make 128 elements. The values total 3 × 32768 = 98304 characters, and w='v' adds
    // one. '<a/>' is 4 bytes, plus 1048572 spaces, for 1048576 bytes.
    const Case cases[] = {
        { "8 levels", nested (8), nested (9), "nesting deeper than 8 levels" },
        { "128 elements", withChildren (127), withChildren (128), "more than 128 elements" },
        { "64 attributes on one element", withAttributes (64), withAttributes (65), "more than 64 attributes" },
        { "an element's name of 64 characters", "<" + std::string (64, 'n') + "/>", "<" + std::string (65, 'n') + "/>",
          "a name longer than 64 characters" },
        { "an attribute's name of 64 characters", "<a " + std::string (64, 'n') + "=''/>", "<a " + std::string (65, 'n') + "=''/>",
          "a name longer than 64 characters" },
        { "a value of 32768 characters", value (std::string (32768, 'v')), value (std::string (32769, 'v')),
          "an attribute value longer than 32768 characters" },
        // Characters, not bytes: two bytes each, or a reference of five.
        { "a value of 32768 two-byte characters", value (repeatedText ("\xc3\xa9", 32768)), value (repeatedText ("\xc3\xa9", 32769)),
          "an attribute value longer than 32768 characters" },
        { "a value of 32768 references", value (repeatedText ("&amp;", 32768)), value (repeatedText ("&amp;", 32769)),
          "an attribute value longer than 32768 characters" },
        { "values of 98304 characters together",
          "<a x='" + std::string (32768, 'v') + "' y='" + std::string (32768, 'v') + "' z='" + std::string (32768, 'v') + "'/>",
          "<a x='" + std::string (32768, 'v') + "' y='" + std::string (32768, 'v') + "' z='" + std::string (32768, 'v') + "' w='v'/>",
          "attribute values longer than 98304 characters in all" },
        { "1 MiB of text", "<a/>" + std::string (1048576 - 4, ' '), "<a/>" + std::string (1048577 - 4, ' '),
          "the text is larger than 1048576 bytes" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The overload taking a pointer and a size reads the bytes as given, and empty braces
        // again mean the default limits.
        const auto accepted = BoundedXmlReader::read (c.atBound.data(), c.atBound.size(), {});
        EXPECT_NE (accepted.element, nullptr) << accepted.refusal;

        const auto refused = BoundedXmlReader::read (c.onePast.data(), c.onePast.size(), {});
        EXPECT_TRUE (refused.element == nullptr) << "one past the bound was read";
        // Only the start of the refusal is fixed, so the reason may carry more detail after it.
        EXPECT_TRUE (refused.refusal.startsWith (c.refusal)) << refused.refusal;
    }
}
