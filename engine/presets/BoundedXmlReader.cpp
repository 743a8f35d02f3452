#include "BoundedXmlReader.h"

#include <algorithm>
#include <cstring>

namespace Service
{
namespace
{
/** Position just after `terminator` at or after `from`, or `end` when there is none. */
const char* skipPast (const char* from, const char* end, const char* terminator)
{
    const auto length = std::strlen (terminator);
    for (auto* p = from; p + length <= end; ++p)
        if (std::memcmp (p, terminator, length) == 0)
            return p + length;

    return end;
}

bool startsWith (const char* p, const char* end, const char* prefix)
{
    const auto length = std::strlen (prefix);
    return (size_t) (end - p) >= length && std::memcmp (p, prefix, length) == 0;
}

/** True when a processing instruction ("<?...?>") stands anywhere but in the
    declaration at the start. The framework's parser loops for ever on one
    that is followed by text inside an element, and our documents have none. */
bool hasProcessingInstructionAfterDeclaration (const juce::String& text)
{
    const char* p = text.toRawUTF8();
    const char* const end = p + text.getNumBytesAsUTF8();

    if (startsWith (p, end, "\xEF\xBB\xBF"))
        p += 3;
    while (p < end && juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    if (startsWith (p, end, "<?xml"))
        p = skipPast (p + 5, end, "?>");

    const char instruction[] = "<?";
    return std::search (p, end, instruction, instruction + 2) != end;
}
} // namespace

bool BoundedXmlReader::nestsDeeperThan (const juce::String& text, int depthLimit)
{
    const char* p = text.toRawUTF8();
    const char* const end = p + text.getNumBytesAsUTF8();
    int depth = 0;

    while (p < end)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, end, "<!--"))
            p = skipPast (p + 4, end, "-->");
        else if (startsWith (p, end, "<![CDATA["))
            p = skipPast (p + 9, end, "]]>");
        else if (startsWith (p, end, "<?") || startsWith (p, end, "<!"))
            p = skipPast (p + 2, end, ">");
        else if (startsWith (p, end, "</"))
        {
            --depth;
            p = skipPast (p + 2, end, ">");
        }
        else
        {
            // A start tag: find its end outside quoted attribute values.
            char quote = 0;
            const char* q = p + 1;
            for (; q < end; ++q)
            {
                if (quote != 0)
                {
                    if (*q == quote)
                        quote = 0;
                }
                else if (*q == '"' || *q == '\'')
                    quote = *q;
                else if (*q == '>')
                    break;
            }

            const bool selfClosing = q < end && q[-1] == '/';
            if (! selfClosing && ++depth > depthLimit)
                return true;

            p = q < end ? q + 1 : end;
        }
    }

    return false;
}

std::unique_ptr<juce::XmlElement> BoundedXmlReader::parse (const juce::String& text)
{
    if (text.contains ("<!DOCTYPE") || hasProcessingInstructionAfterDeclaration (text)
        || nestsDeeperThan (text, maxNestingDepth))
        return nullptr;

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}
} // namespace Service
