/*
 * Turns outside state text into a state element in three steps: the bounded reader parses the
 * bytes, the root's tag is checked against stateType, and UnknownContent walks the tree counting
 * what the program would not write. The first check that fails gives null and one log line naming
 * the source. readFile loads a file's bytes and hands them to read. The counts live only for one
 * call.
 */
#include "StateDocument.h"

#include <userfiles/RegularFileInputStream.h>

#include <algorithm>
#include <set>

namespace Service::StateDocument
{
namespace
{
/** Every root property the program sets or reads. */
constexpr const char* programProperties[] = {
    "version", "presetPath", "presetName", "lastTouchedDropdown", "customIR", "customIrOff", "customIROption",
    "lastPresetButton", "lastBottomButton", "presetVisibility", "size", "p1n", "p2n", "p3n", "p4n", "p5n",
    "muteInputInitialized", "bufferSizeInitialized",
};

// A linear scan of programProperties; any name that matches none of them counts as an unknown root
// property.
bool isProgramProperty (const juce::String& name)
{
    for (const auto* property : programProperties)
        if (name == property)
            return true;
    return false;
}

/** Counts what a state holds beyond what the program itself would write. */
struct UnknownContent
{
    const juce::AudioProcessorValueTreeState& parameters;
    int rootProperties = 0;
    int elements = 0;
    juce::int64 excessCharacters = 0;
    bool tooManyChildAttributes = false;

    void addValue (const juce::String& value, int allowance)
    {
        // Only characters beyond the allowance count: a 70-character parameter value with
        // allowance 64 adds 6, and a shorter value adds nothing rather than a negative amount.
        excessCharacters += std::max (0, value.length() - allowance);
    }

    void addRoot (const juce::XmlElement& root)
    {
        for (int i = 0; i < root.getNumAttributes(); ++i)
        {
            const auto& name = root.getAttributeName (i);
            const bool known = isProgramProperty (name);
            rootProperties += known ? 0 : 1;
            // An unknown property's allowance is 0, so all its characters count; "customIR" gets
            // the path allowance and every other known property the text allowance.
            addValue (root.getAttributeValue (i), ! known ? 0 : name == "customIR" ? maxPathCharacters : maxTextCharacters);
        }

        // The parameter state binds a parameter to the first child whose "id" names it.
        std::set<juce::String> boundIds;
        for (auto* child : root.getChildIterator())
        {
            const auto id = child->getStringAttribute ("id");
            // insert returns false for an id already seen, so a second child naming the same
            // parameter, or a child naming no parameter, counts as an unknown element and gets no
            // allowance for its values.
            const bool bindsParameter = parameters.getParameter (id) != nullptr && boundIds.insert (id).second;
            addBelowRoot (*child, bindsParameter);
        }
    }

    /** The reader bounds the nesting, so this recursion stays shallow. */
    void addBelowRoot (const juce::XmlElement& element, bool bindsParameter)
    {
        // A binding child is free; every other element adds one, at any depth.
        elements += bindsParameter ? 0 : 1;

        int otherAttributes = 0;
        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            const auto& name = element.getAttributeName (i);
            const bool idOrValue = name == "id" || name == "value";
            otherAttributes += idOrValue ? 0 : 1;
            // Only a binding child's "id" and "value" get an allowance; every other attribute
            // value counts in full.
            addValue (element.getAttributeValue (i), bindsParameter && idOrValue ? maxParameterCharacters : 0);
        }
        tooManyChildAttributes = tooManyChildAttributes || otherAttributes > maxUnknownAttributesPerChild;

        // Elements below a child never bind a parameter.
        for (auto* child : element.getChildIterator())
            addBelowRoot (*child, false);
    }

    /** Why the content breaks a bound, or empty. */
    juce::String breach() const
    {
        // The bounds are checked in this order, and only the first one broken is reported, even
        // when several are.
        if (rootProperties > maxUnknownRootProperties)
            return "more than " + juce::String (maxUnknownRootProperties) + " root properties that the program does not use";
        if (elements > maxUnknownElements)
            return "more than " + juce::String (maxUnknownElements) + " elements that the program does not use";
        if (tooManyChildAttributes)
            return "an element below the root with more than " + juce::String (maxUnknownAttributesPerChild)
                   + " attributes besides \"id\" and \"value\"";
        if (excessCharacters > maxUnknownCharacters)
            return "more than " + juce::String (maxUnknownCharacters) + " characters of values that the program does not use";
        return {};
    }
};
} // namespace

BoundedXmlReader::Limits limits()
{
    // The reader's default limits.
    return {};
}

void logRefusal (const juce::String& source, const juce::String& reason)
{
    juce::Logger::writeToLog ("Tavrel: " + source + " was refused: " + reason);
}

std::unique_ptr<juce::XmlElement> read (const char* text, size_t size,
                                        const juce::AudioProcessorValueTreeState& parameters,
                                        const juce::String& source)
{
    auto result = BoundedXmlReader::read (text, size, limits());
    if (result.element == nullptr)
    {
        logRefusal (source, result.refusal);
        return nullptr;
    }

    auto& root = *result.element;
    // Letter case is ignored here. The rename below makes the returned tag always read exactly as
    // stateType, so "corvalith" becomes "Corvalith".
    if (! root.getTagName().equalsIgnoreCase (stateType))
    {
        logRefusal (source, "its root <" + root.getTagName() + "> is not <" + stateType + ">");
        return nullptr;
    }

    UnknownContent unknown { parameters };
    unknown.addRoot (root);
    if (const auto reason = unknown.breach(); reason.isNotEmpty())
    {
        logRefusal (source, reason);
        return nullptr;
    }

    root.setTagName (stateType);
    // The caller takes ownership of the element.
    return std::move (result.element);
}

std::unique_ptr<juce::XmlElement> readFile (const juce::File& file, size_t maxBytes,
                                            const juce::AudioProcessorValueTreeState& parameters)
{
    const auto source = "preset file " + file.getFullPathName();
    // Bytes, not text: the file is UTF-8 or refused, never read in another encoding.
    const auto bytes = userfiles::loadRegularFileAsData (file, maxBytes);
    if (! bytes.has_value())
    {
        // A missing file gives null without a log line. A file that exists but is not regular, is
        // larger than maxBytes or cannot be read is logged.
        if (file.exists())
            logRefusal (source, "it is not a regular file of at most " + juce::String ((juce::int64) maxBytes)
                                    + " bytes, or cannot be read");
        return nullptr;
    }

    // The bytes go to read together with their size, so the text needs no terminating null.
    return read (static_cast<const char*> (bytes->getData()), bytes->getSize(), parameters, source);
}
} // namespace Service::StateDocument
