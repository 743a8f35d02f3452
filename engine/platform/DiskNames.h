#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace Service
{
/**
    Names read from the disk, taken in only as the program's strings can hold
    them.

    A framework string keeps the bytes it was given but reads them by UTF-8
    rules of its own wherever its text is used: the XML writer, comparisons,
    its length. Bytes that those rules do not give back unchanged (a lone
    continuation byte, an overlong or cut-short form) would name another file
    after a save and a restore, and building a string from some of them writes
    past the string's buffer. So a name becomes a string only when the
    framework's decoding, encoded again, gives back exactly its bytes. That
    holds for every UTF-8 name and also for the CESU-8 form of a surrogate
    (ED A0 80) and the 4-byte forms beyond U+10FFFF (F4 90 80 80), which the
    XML writer then writes as numeric references and BoundedXmlReader reads
    back into the same bytes.

    On Windows names come from the system as UTF-16, which the framework's
    strings hold whole.

    Threading: any thread but the audio thread.
*/
namespace DiskNames
{
/** The largest code point that a framework string holds from bytes (the
    4-byte form whose lead is 0xFF). */
inline constexpr juce::uint32 largestHeldCodePoint = 0x3FFFFF;

/** True when the bytes, decoded by the framework and encoded again, are the
    same bytes, none of them zero. */
[[nodiscard]] bool holdsFaithfully (const char* bytes, size_t size);

/** The same test for the bytes that a string holds. */
[[nodiscard]] bool holdsFaithfully (const juce::String& text);

/** A string holding exactly these bytes (which must hold faithfully). */
[[nodiscard]] juce::String toString (const std::string& bytes);

/** How a listing's pattern weighs letter case. */
enum class LetterCase
{
    /** "c.WAV" matches "*.wav" everywhere, as the framework's own listing matches. */
    ignored,
    /** As the platform tells names apart (platform::fileNamesIgnoreLetterCase):
        on Linux "Lead.PRESET" does not match "*.preset", so every file listed
        is the file that its name with the pattern's extension opens. */
    asThePlatform
};

/** What lies directly in a folder, as listFiles finds it. */
struct Listing
{
    /** Files whose names hold faithfully. */
    std::vector<juce::File> files;
    /** The names, as bytes, of matching files whose names do not. */
    std::vector<std::string> unheldNames;
};

/** The regular files (or links to one) directly in `folder` whose names
    match `pattern`, letter case weighed as `letterCase` says. Names that do
    not hold faithfully never become strings. */
[[nodiscard]] Listing listFiles (const juce::File& folder, const char* pattern, LetterCase letterCase);
} // namespace DiskNames
} // namespace Service
