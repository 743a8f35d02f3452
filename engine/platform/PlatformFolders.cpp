/*
 * Finds the documents and temporary folders and reads or records a file's creation time, with one
 * implementation per platform chosen at compile time. On Windows each function hands the work to
 * the framework's special locations and file times. On Linux each folder lookup first tries an
 * environment variable that holds an absolute path, then a file or built-in default. Creation time
 * prefers the value that recordCreationTime stored in an extended attribute, so a replacing file
 * reports the age of the file it replaced, and otherwise falls back to statx.
 */
#include "PlatformFolders.h"

#if JUCE_WINDOWS
namespace Service::platform
{
juce::File userDocumentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
}

juce::File temporaryFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

juce::int64 creationTimeMs (const juce::File& file)
{
    return file.getCreationTime().toMilliseconds();
}

bool recordCreationTime (const juce::File& file, juce::int64 milliseconds)
{
    return file.setCreationTime (juce::Time (milliseconds));
}
} // namespace Service::platform

#else
#include <userfiles/RegularFileInputStream.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <optional>

namespace Service::platform
{
namespace
{
juce::File homeFolder()
{
    // An unset or relative HOME is ignored, so the path is never resolved against the working
    // directory.
    if (const char* home = std::getenv ("HOME"); home != nullptr && juce::File::isAbsolutePath (home))
        return juce::File (juce::CharPointer_UTF8 (home));

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File configFolder()
{
    if (const char* config = std::getenv ("XDG_CONFIG_HOME"); config != nullptr && juce::File::isAbsolutePath (config))
        return juce::File (juce::CharPointer_UTF8 (config));

    return homeFolder().getChildFile (".config");
}

/** The documents entry of user-dirs.dirs, written as XDG_DOCUMENTS_DIR="$HOME/Documents"
    or with an absolute path; anything else counts as no entry. */
juce::File documentsFolderFromUserDirsFile()
{
    // Read with a 64 KiB cap; when nothing comes back, the caller falls back to ~/Documents.
    const auto text = userfiles::loadRegularFileAsString (configFolder().getChildFile ("user-dirs.dirs"), 64 * 1024);
    if (! text.has_value())
        return {};

    juce::StringArray lines;
    lines.addLines (*text);

    for (auto line : lines)
    {
        line = line.trim();
        if (! line.startsWith ("XDG_DOCUMENTS_DIR="))
            continue;

        auto value = line.fromFirstOccurrenceOf ("=", false, false).trim().unquoted();

        if (value.startsWith ("$HOME"))
            return homeFolder().getChildFile (value.substring (5).trimCharactersAtStart ("/"));

        if (juce::File::isAbsolutePath (value))
            return juce::File (value);
    }

    return {};
}
} // namespace

juce::File userDocumentsFolder()
{
    if (const char* documents = std::getenv ("XDG_DOCUMENTS_DIR"); documents != nullptr && juce::File::isAbsolutePath (documents))
        return juce::File (juce::CharPointer_UTF8 (documents));

    // A default-constructed File stands for "no usable entry".
    if (auto fromFile = documentsFolderFromUserDirsFile(); fromFile != juce::File())
        return fromFile;

    return homeFolder().getChildFile ("Documents");
}

juce::File temporaryFolder()
{
    if (const char* tmp = std::getenv ("TMPDIR"); tmp != nullptr && juce::File::isAbsolutePath (tmp))
        return juce::File (juce::CharPointer_UTF8 (tmp));

    return juce::File ("/tmp");
}

namespace
{
// A save replaces a preset by a new file; this attribute carries the first
// file's creation time along.
const char* const createdAttribute = "user.tavrel.created";

std::optional<juce::int64> recordedCreationTime (const juce::File& file)
{
    char text[24] {};
    // At most 23 bytes are read, enough for the digits of any positive int64; a length of 0 or -1
    // means the attribute is empty or absent.
    const auto length = ::getxattr (file.getFullPathName().toRawUTF8(), createdAttribute, text, sizeof (text) - 1);
    if (length <= 0)
        return std::nullopt;

    const juce::String digits (text, (size_t) length);
    // Only plain digits are accepted, so a signed or foreign value falls back to the file system's
    // times.
    if (! digits.containsOnly ("0123456789"))
        return std::nullopt;

    return digits.getLargeIntValue();
}
} // namespace

bool recordCreationTime (const juce::File& file, juce::int64 milliseconds)
{
    const auto text = juce::String (milliseconds);
    return ::setxattr (file.getFullPathName().toRawUTF8(), createdAttribute, text.toRawUTF8(),
                       text.getNumBytesAsUTF8(), 0) == 0;
}

juce::int64 creationTimeMs (const juce::File& file)
{
    if (const auto recorded = recordedCreationTime (file))
        return *recorded;

    struct statx info {};
    if (statx (AT_FDCWD, file.getFullPathName().toRawUTF8(), 0, STATX_BTIME | STATX_MTIME, &info) != 0)
        return 0;

    // Not every file system reports a birth time, so the mask decides whether stx_btime was
    // filled.
    const auto& time = (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_mtime;
    // For example, 12 s and 345678901 ns give 12 * 1000 + 345 = 12345 ms.
    return (juce::int64) time.tv_sec * 1000 + (juce::int64) (time.tv_nsec / 1000000);
}
} // namespace Service::platform
#endif
