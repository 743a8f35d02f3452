#include "DiskNames.h"

#include <cstring>

#if JUCE_WINDOWS
 #include <userfiles/RegularFileInputStream.h>
#else
 #include <dirent.h>
 #include <fnmatch.h>
 #include <sys/stat.h>
#endif

namespace Service::DiskNames
{
namespace
{
/** Bytes of the form that starts at `text` when the framework's decoding,
    encoded again, gives back exactly that form; 0 when it does not. `text`
    must end in a zero byte, where the framework's decoding always stops. */
size_t heldFormLength (const char* text) noexcept
{
    juce::CharPointer_UTF8 reader (text);
    const auto character = reader.getAndAdvance();
    if (character == 0)
        return 0;

    const auto length = (size_t) (reader.getAddress() - text);
    char encoded[8] {};
    juce::CharPointer_UTF8 writer (encoded);
    writer.write (character);
    const auto encodedLength = (size_t) (writer.getAddress() - encoded);

    return encodedLength == length && std::memcmp (encoded, text, length) == 0 ? length : 0;
}
} // namespace

bool holdsFaithfully (const char* bytes, size_t size)
{
    const std::string text (bytes, size); // ends in a zero byte
    for (size_t at = 0; at < size;)
    {
        const auto length = heldFormLength (text.c_str() + at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

bool holdsFaithfully (const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    return holdsFaithfully (bytes, std::strlen (bytes));
}

juce::String toString (const std::string& bytes)
{
    jassert (holdsFaithfully (bytes.data(), bytes.size()));

    // The two-pointer form copies the bytes as they are; the one-pointer form
    // sizes its buffer by decoding and may write past it.
    const auto* start = bytes.c_str();
    return juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + bytes.size()));
}

#if JUCE_WINDOWS
Listing listFiles (const juce::File& folder, const char* pattern, LetterCase)
{
    // Windows matches without regard to letter case, as it opens files.
    Listing listing;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, pattern))
        if (userfiles::isRegularFile (file))
            listing.files.push_back (file);
    return listing;
}
#else
Listing listFiles (const juce::File& folder, const char* pattern, LetterCase letterCase)
{
    const int matchFlags = letterCase == LetterCase::ignored ? FNM_CASEFOLD : 0;
    Listing listing;
    const std::string folderPath = folder.getFullPathName().toRawUTF8();

    DIR* directory = ::opendir (folderPath.c_str());
    if (directory == nullptr)
        return listing;

    while (const auto* entry = ::readdir (directory))
    {
        const std::string name (entry->d_name);
        if (name == "." || name == ".." || ::fnmatch (pattern, name.c_str(), matchFlags) != 0)
            continue;

        const auto path = folderPath + "/" + name;
        struct stat info {};
        if (::stat (path.c_str(), &info) != 0 || ! S_ISREG (info.st_mode))
            continue;

        if (holdsFaithfully (name.data(), name.size()))
            listing.files.emplace_back (toString (path));
        else
            listing.unheldNames.push_back (name);
    }

    ::closedir (directory);
    return listing;
}
#endif
} // namespace Service::DiskNames
