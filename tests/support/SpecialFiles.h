#pragma once

#include <juce_core/juce_core.h>

// FIFOs, devices and links as POSIX systems have them.
#if ! JUCE_WINDOWS
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel::test
{
/** Makes a FIFO (named pipe) at file: opening it for reading waits for a writer. */
inline bool makeFifo (const juce::File& file)
{
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
}

/** Makes link a symbolic link to target (which may be a device such as /dev/zero). */
inline bool makeLink (const juce::File& link, const juce::String& target)
{
    return ::symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
}

/** What lies at file, without following a link: "fifo", "link to <target>",
    "file", "folder", "other" or "nothing". */
inline juce::String kindOf (const juce::File& file)
{
    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return "nothing";
    if (S_ISFIFO (info.st_mode))
        return "fifo";
    if (S_ISLNK (info.st_mode))
    {
        char target[4096] {};
        const auto length = ::readlink (file.getFullPathName().toRawUTF8(), target, sizeof (target) - 1);
        return "link to " + juce::String::fromUTF8 (target, (int) std::max<ssize_t> (0, length));
    }
    if (S_ISREG (info.st_mode))
        return "file";
    return S_ISDIR (info.st_mode) ? "folder" : "other";
}
} // namespace tavrel::test
#endif
