/*
 * Parses XML text in a single pass into a juce::XmlElement tree, refusing anything outside a small
 * accepted form or beyond the given Limits. The public read entry points cut the text at its first
 * zero byte and hand it to Parser::run, which checks the size, then validates the whole text as
 * UTF-8, then calls readDocument. readDocument skips the prolog, reads the root start tag and
 * calls readContent until the stack of open elements is empty, then allows only blanks and
 * comments after it. All parsing methods share the cursor `p`, the two parallel stacks and the
 * owning `root`; any failure goes through fail, which records the reason and the cursor for the
 * refusal message.
 */
#include "BoundedXmlReader.h"

#include "DiskNames.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace Service
{
namespace
{
// Only these four bytes count as blanks between markup; any other byte outside a tag is refused as
// text.
bool isBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Only ASCII letters, '_' and ':' may start a name, so any non-ASCII byte ends or refuses a name
// and its length in bytes equals its length in characters.
bool isNameStart (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameChar (char c) noexcept
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

/** Length of the UTF-8 form at `p`, or 0 when it is not one: overlong forms,
    surrogates and code points beyond U+10FFFF are refused, as the framework's
    writer never puts them into text (it writes them as references). */
int utf8FormLength (const char* p, const char* end) noexcept
{
    const auto lead = (unsigned char) *p;
    if (lead < 0x80)
        return 1;

    // The lead byte decides the length. For example, 0xE2 gives 3, while a stray continuation byte
    // (0x80 to 0xBF) or a lead of 0xF8 or more gives 0.
    const int length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || end - p < length)
        return 0;

    // This keeps only the payload bits of the lead byte. Shifting 0x7F right by the length gives
    // 0x1F for 2 bytes, 0x0F for 3 and 0x07 for 4.
    juce::uint32 code = lead & (0x7Fu >> length);
    for (int i = 1; i < length; ++i)
    {
        const auto next = (unsigned char) p[i];
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3Fu);
    }

    // These are the smallest code points each length may carry. For example, C0 80 decodes to 0,
    // which is below 0x80, so this overlong form is refused.
    const juce::uint32 smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < smallest[length] || surrogate || code > 0x10FFFF ? 0 : length;
}

/** The code points that a reference may name: every one that the program's
    strings can hold except zero, which ends them. The framework's writer
    turns each character that is not plain ASCII into such a reference,
    surrogates and code points beyond U+10FFFF included. */
bool isReferableCodePoint (juce::uint32 c) noexcept
{
    return c != 0 && c <= DiskNames::largestHeldCodePoint;
}

juce::String textOf (std::string_view text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

class Parser
{
public:
    Parser (const char* text, size_t size, const BoundedXmlReader::Limits& limitsToUse)
        : start (text), p (start), end (start + size), limits (limitsToUse)
    {
    }

    BoundedXmlReader::Result run()
    {
        BoundedXmlReader::Result result;
        // The size is checked before any byte is scanned, so oversized text costs no further work.
        if ((size_t) (end - start) > limits.maxTextBytes)
            fail ("the text is larger than " + juce::String ((juce::int64) limits.maxTextBytes) + " bytes");
        else if (isUtf8() && readDocument())
            result.element = std::move (root);

        // On any failure the partly built tree in root is dropped with the Parser, and the message
        // gets the offset of errorAt from the start of the text.
        if (result.element == nullptr)
            result.refusal = refusal + " at byte " + juce::String ((juce::int64) (errorAt - start));
        return result;
    }

private:
    const char* const start;
    const char* p;
    const char* const end;
    const BoundedXmlReader::Limits& limits;

    std::unique_ptr<juce::XmlElement> root;
    // open and openNames grow and shrink together. open holds non-owning pointers into root's
    // tree, and openNames holds views into the input text, which stays valid for the whole parse.
    std::vector<juce::XmlElement*> open;
    std::vector<std::string_view> openNames;
    // This counts start tags across the whole document, the root included.
    int numElements = 0;
    juce::int64 totalValueCharacters = 0;
    // This buffer is reused for each attribute value and holds the decoded UTF-8 bytes.
    std::string value;

    juce::String refusal;
    const char* errorAt = nullptr;

    bool fail (const juce::String& why)
    {
        refusal = why;
        // In isUtf8 this is the first invalid byte; elsewhere it is wherever the cursor stopped.
        errorAt = p;
        return false;
    }

    /** Checks the whole text first, so that no part of it (a comment
        included) is read in another encoding. */
    bool isUtf8()
    {
        for (; p < end; ++p)
        {
            const auto length = utf8FormLength (p, end);
            if (length == 0)
                return fail ("invalid UTF-8");
            // The step is one less than the length because the loop's ++p adds the last byte.
            p += length - 1;
        }
        // The cursor is rewound so that readDocument starts from the first byte again.
        p = start;
        return true;
    }

    bool startsWith (std::string_view prefix) const noexcept
    {
        return (size_t) (end - p) >= prefix.size() && std::memcmp (p, prefix.data(), prefix.size()) == 0;
    }

    bool skipBlanks() noexcept
    {
        const auto* before = p;
        while (p < end && isBlank (*p))
            ++p;
        return p != before;
    }

    bool skipPast (std::string_view terminator, const char* what)
    {
        // This finds the first occurrence only. A comment ends at its first "-->", and "--" inside
        // it is not checked.
        const std::string_view rest (p, (size_t) (end - p));
        const auto found = rest.find (terminator);
        if (found == std::string_view::npos)
            return fail (juce::String ("unterminated ") + what);
        p += found + terminator.size();
        return true;
    }

    /** Comments and blanks, before or after the document element. */
    bool skipMisc()
    {
        for (;;)
        {
            skipBlanks();
            if (! startsWith ("<!--"))
                return true;
            p += 4;
            if (! skipPast ("-->", "comment"))
                return false;
        }
    }

    bool readDocument()
    {
        if (startsWith ("\xEF\xBB\xBF"))
            p += 3;

        // A blank or '?' must follow "<?xml", so "<?xmlfoo" is not taken as a declaration and is
        // refused below as a processing instruction.
        if (startsWith ("<?xml") && (size_t) (end - p) > 5 && (isBlank (p[5]) || p[5] == '?'))
        {
            p += 5;
            if (! skipPast ("?>", "XML declaration"))
                return false;
        }

        if (! skipMisc())
            return false;
        // Empty text, or text holding only blanks and comments, fails here.
        if (p == end || *p != '<')
            return fail ("no document element");
        if (startsWith ("<!") || startsWith ("<?"))
            return fail ("a declaration, CDATA section or processing instruction");
        if (! readStartTag())
            return false;

        // Each readContent call consumes one blank run, comment or tag. The loop ends when the
        // root's end tag pops the last open element. An empty root such as "<a/>" is never pushed,
        // so the loop is skipped.
        while (! open.empty())
            if (! readContent())
                return false;

        if (! skipMisc())
            return false;
        return p == end || fail ("content after the document element");
    }

    bool readContent()
    {
        // A run of blanks is consumed as one piece of content.
        if (skipBlanks())
            return true;
        if (p == end)
            return fail ("unclosed element <" + textOf (openNames.back()) + ">");
        if (*p != '<')
            return fail ("text inside an element");
        if (startsWith ("<!--"))
        {
            p += 4;
            return skipPast ("-->", "comment");
        }
        if (startsWith ("</"))
            return readEndTag();
        if (startsWith ("<!"))
            return fail ("a declaration or CDATA section");
        if (startsWith ("<?"))
            return fail ("a processing instruction");
        return readStartTag();
    }

    bool readName (std::string_view& name)
    {
        const auto* first = p;
        if (p == end || ! isNameStart (*p))
            return fail ("a malformed name");
        while (p < end && isNameChar (*p))
            ++p;
        // The limit is checked after the scan; the scan itself is bounded by the end of the text.
        if (p - first > limits.maxNameLength)
            return fail ("a name longer than " + juce::String (limits.maxNameLength) + " characters");
        name = std::string_view (first, (size_t) (p - first));
        return true;
    }

    bool readStartTag()
    {
        ++p; // '<'
        std::string_view name;
        if (! readName (name))
            return false;
        // Depth is the number of open ancestors. With maxDepth 8, an element that would have eight
        // open ancestors (the ninth level) is refused before it is created.
        if ((int) open.size() >= limits.maxDepth)
            return fail ("nesting deeper than " + juce::String (limits.maxDepth) + " levels");
        if (++numElements > limits.maxElements)
            return fail ("more than " + juce::String (limits.maxElements) + " elements");

        auto element = std::make_unique<juce::XmlElement> (textOf (name));
        int numAttributes = 0;

        for (;;)
        {
            // separated records whether blanks came before the attribute, so <a b="1"c="2"> is
            // refused below.
            const bool separated = skipBlanks();
            if (p == end)
                return fail ("an unterminated start tag");

            if (*p == '/' || *p == '>')
            {
                // An element closed by "/>" is attached but never pushed, so no end tag is
                // expected for it.
                const bool empty = *p == '/';
                if (empty && (p + 1 == end || p[1] != '>'))
                    return fail ("a malformed start tag");
                p += empty ? 2 : 1;
                attach (std::move (element), name, empty);
                return true;
            }

            if (! separated)
                return fail ("attributes not separated by blanks");
            if (! readAttribute (*element, numAttributes))
                return false;
        }
    }

    bool readAttribute (juce::XmlElement& element, int& numAttributes)
    {
        std::string_view name;
        if (! readName (name))
            return false;

        skipBlanks();
        if (p == end || *p != '=')
            return fail ("an attribute without '='");
        ++p;
        skipBlanks();
        if (p == end || (*p != '"' && *p != '\''))
            return fail ("an unquoted attribute value");
        // The quote character that opened the value is the only one that can close it, and p moves
        // past it.
        if (! readValue (*p++))
            return false;

        const juce::Identifier identifier (textOf (name));
        // Duplicates are found by the exact name; the check runs after the value is read, so the
        // offset lies past the value.
        if (element.hasAttribute (identifier.toString()))
            return fail ("a duplicate attribute \"" + identifier.toString() + "\"");
        if (++numAttributes > limits.maxAttributesPerElement)
            return fail ("more than " + juce::String (limits.maxAttributesPerElement) + " attributes on one element");

        // The two-pointer form keeps the bytes exactly, references beyond
        // U+10FFFF included.
        const auto* bytes = value.c_str();
        element.setAttribute (identifier, juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + value.size())));
        return true;
    }

    /** Decodes a quoted value into `value`; checks UTF-8 and the value limits. */
    bool readValue (char quote)
    {
        value.clear();
        int characters = 0;

        // The loop counts decoded characters: one per reference, per ASCII byte or per UTF-8
        // sequence. For example, "&amp;é" counts 2.
        while (p < end && *p != quote)
        {
            const auto c = (unsigned char) *p;
            if (c == '<')
                return fail ("'<' in an attribute value");

            if (c == '&')
            {
                if (! readReference())
                    return false;
            }
            else if (c < 0x80)
            {
                // Tab, CR and LF are kept as they are; no other control byte is accepted.
                if (c < 0x20 && ! isBlank ((char) c))
                    return fail ("a control character in an attribute value");
                value.push_back ((char) c);
                ++p;
            }
            else
            {
                copyUtf8Sequence();
            }

            // Each decoded character counts against the value's own limit and against the
            // document-wide total.
            if (++characters > limits.maxValueCharacters)
                return fail ("an attribute value longer than " + juce::String (limits.maxValueCharacters) + " characters");
            if (++totalValueCharacters > limits.maxTotalValueCharacters)
                return fail ("attribute values longer than " + juce::String (limits.maxTotalValueCharacters) + " characters in all");
        }

        if (p == end)
            return fail ("an unterminated attribute value");
        ++p;
        return true;
    }

    /** Copies one character that isUtf8 has checked already. */
    void copyUtf8Sequence()
    {
        // isUtf8 has already accepted every sequence, so the length here is never 0.
        const auto length = (size_t) utf8FormLength (p, end);
        value.append (p, length);
        p += length;
    }

    bool readReference()
    {
        ++p; // '&'
        // The trailing ';' is part of each name, so "&ampx" matches none of them and is refused as
        // an unknown entity.
        static constexpr std::pair<std::string_view, char> named[] = {
            { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' }
        };
        for (const auto& [name, character] : named)
        {
            if (startsWith (name))
            {
                value.push_back (character);
                p += name.size();
                return true;
            }
        }

        if (p == end || *p != '#')
            return fail ("an unknown entity");
        ++p;
        // Only a lowercase 'x' marks hex. "&#X41;" has no digits and is refused.
        const bool hex = p < end && *p == 'x';
        if (hex)
            ++p;

        juce::uint32 code = 0;
        int digits = 0;
        // The bound lets a ninth digit be read so that it can be refused below; leading zeros
        // count as digits. Unsigned wrap-around on that ninth digit is harmless because the
        // reference is refused anyway.
        for (; p < end && digits <= 8; ++p, ++digits)
        {
            const auto c = *p;
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                break;
            code = code * (hex ? 16u : 10u) + (juce::uint32) digit;
        }

        // For example, "&#65;" gives code 65 and passes. "&#0;", "&#;" or a missing ';' is
        // refused.
        if (digits == 0 || digits > 8 || p == end || *p != ';' || ! isReferableCodePoint (code))
            return fail ("a malformed character reference");
        ++p;

        // Encoded as the framework encodes its own characters, so a string
        // that held these bytes before it was written holds them again.
        char encoded[8] {};
        juce::CharPointer_UTF8 writer (encoded);
        writer.write ((juce::juce_wchar) code);
        value.append (encoded, (size_t) (writer.getAddress() - encoded));
        return true;
    }

    bool readEndTag()
    {
        p += 2; // "</"
        std::string_view name;
        if (! readName (name))
            return false;
        // The end tag must match the innermost open name byte for byte.
        if (name != openNames.back())
            return fail ("</" + textOf (name) + "> closes <" + textOf (openNames.back()) + ">");
        skipBlanks();
        if (p == end || *p != '>')
            return fail ("a malformed end tag");
        ++p;
        open.pop_back();
        openNames.pop_back();
        return true;
    }

    void attach (std::unique_ptr<juce::XmlElement> element, std::string_view name, bool empty)
    {
        auto* raw = element.get();
        // The first element becomes the root. After the root closes no further start tag is read,
        // so open is never empty here once root is set.
        if (root == nullptr)
            root = std::move (element);
        else
            open.back()->addChildElement (element.release());

        if (! empty)
        {
            open.push_back (raw);
            openNames.push_back (name);
        }
    }
};
} // namespace

BoundedXmlReader::Result BoundedXmlReader::read (const char* text, size_t size, const Limits& limits)
{
    // The text ends at its first zero byte, as it always has for state blobs.
    const auto* zero = size > 0 ? static_cast<const char*> (std::memchr (text, 0, size)) : nullptr;
    // Only the bytes before the first zero byte reach the Parser, so the size limit applies to
    // that part alone.
    return Parser (text, zero != nullptr ? (size_t) (zero - text) : size, limits).run();
}

BoundedXmlReader::Result BoundedXmlReader::read (const juce::String& text, const Limits& limits)
{
    const char* bytes = text.toRawUTF8();
    // strlen stops at the first zero byte, just as the pointer form would.
    return read (bytes, std::strlen (bytes), limits);
}

std::unique_ptr<juce::XmlElement> BoundedXmlReader::parse (const juce::String& text)
{
    // This uses the default Limits, and the reason for any refusal is discarded.
    return read (text, Limits()).element;
}
} // namespace Service
