#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace tavrel::test
{
/**
    Puts an existing folder on a small file system of its own (a tmpfs mounted
    over it, which needs root), so that a test can fill it to the last byte or
    make it read-only for real. Without root it stays a plain folder: it can
    then be made read-only through its mode bits, but not filled.
    Everything is undone when the object goes.
*/
class RestrictedFolder
{
public:
    explicit RestrictedFolder (const juce::File& folderToRestrict, int sizeInBytes = 256 * 1024)
        : folder (folderToRestrict),
          options ("size=" + juce::String (sizeInBytes) + ",mode=0755")
    {
        mounted = ::mount ("tmpfs", path(), "tmpfs", MS_NOSUID | MS_NODEV, options.toRawUTF8()) == 0;
    }

    ~RestrictedFolder()
    {
        if (mounted)
            ::umount2 (path(), MNT_DETACH);
        else
            ::chmod (path(), 0755);
    }

    RestrictedFolder (const RestrictedFolder&) = delete;
    RestrictedFolder& operator= (const RestrictedFolder&) = delete;

    /** Makes the folder refuse new files. False when nothing could make it so
        (root on a plain folder ignores mode bits). */
    bool makeReadOnly()
    {
        if (mounted)
            return ::mount ("tmpfs", path(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, options.toRawUTF8()) == 0;

        ::chmod (path(), 0555);
        return ! canCreateFile();
    }

    /** Fills the file system until not one more byte fits. False without a
        file system of its own. */
    bool fill()
    {
        if (! mounted)
            return false;

        const int descriptor = ::open (folder.getChildFile ("filler.bin").getFullPathName().toRawUTF8(),
                                       O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (descriptor < 0)
            return false;

        const std::vector<char> chunk (4096, 'f');
        for (size_t size = chunk.size(); size > 0; size /= 2)
            while (::write (descriptor, chunk.data(), size) == (ssize_t) size) {}

        ::close (descriptor);
        return errno == ENOSPC;
    }

    /** Why a restriction cannot be made here, for the message of a skipped case. */
    static juce::String needsRoot() { return "needs root to mount a small file system"; }

    bool hasOwnFileSystem() const { return mounted; }

private:
    const char* path() const { return folder.getFullPathName().toRawUTF8(); }

    bool canCreateFile() const
    {
        const auto probe = folder.getChildFile ("probe");
        const int descriptor = ::open (probe.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor < 0)
            return false;
        ::close (descriptor);
        ::unlink (probe.getFullPathName().toRawUTF8());
        return true;
    }

    juce::File folder;
    juce::String options;
    bool mounted = false;
};
} // namespace tavrel::test
