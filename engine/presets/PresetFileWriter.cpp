#include "PresetFileWriter.h"

#include "PlatformFolders.h"

#include <userfiles/RegularFileInputStream.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Service
{
namespace
{
const juce::String stagingPrefix (".tavrel-");
const juce::String stagingSuffix (".saving");

/** A reason the user can act on, for the error a system call gave. */
juce::Result failureFor (int error)
{
    switch (error)
    {
        case ENOSPC:
        case EDQUOT:
            return juce::Result::fail ("the disk is full");
        case EROFS:
        case EACCES:
        case EPERM:
            return juce::Result::fail ("the presets folder cannot be written");
        case ENAMETOOLONG:
            return juce::Result::fail ("the name is too long");
        case ENOENT:
        case ENOTDIR:
            return juce::Result::fail ("the presets folder is missing");
        default:
            return juce::Result::fail ("the file could not be written");
    }
}

bool holdsExactly (const juce::File& file, const juce::MemoryBlock& bytes)
{
    // Reading one byte more than expected tells a longer file from an equal one.
    const auto onDisk = userfiles::loadRegularFileAsData (file, bytes.getSize() + 1);
    return onDisk.has_value() && *onDisk == bytes;
}

bool writeAll (int descriptor, const juce::MemoryBlock& bytes)
{
    auto* data = static_cast<const char*> (bytes.getData());
    auto remaining = bytes.getSize();

    while (remaining > 0)
    {
        const auto written = ::write (descriptor, data, remaining);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        remaining -= (size_t) written;
    }
    return true;
}

/** The file whose content a save replaces: the target, or for a link the file
    it leads to, so that a preset kept elsewhere and linked in stays linked. */
juce::File fileToReplace (const juce::File& target)
{
    if (! target.isSymbolicLink())
        return target;

    char resolved[PATH_MAX];
    if (::realpath (target.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return target; // a dangling link is itself replaced

    return juce::File (juce::CharPointer_UTF8 (resolved));
}

/** Creates a new staging file in `folder`; its name is short whatever the
    preset's name, so it never passes the file system's name limit first. */
int createStagingFile (const juce::File& folder, juce::File& staging)
{
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        staging = folder.getChildFile (stagingPrefix + juce::Uuid().toString().substring (0, 16) + stagingSuffix);
        const int descriptor = ::open (staging.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    errno = EEXIST;
    return -1;
}

/** Makes a rename in `folder` survive a power cut. Best effort: the content
    itself is already safe either way. */
void syncFolder (const juce::File& folder)
{
    const int descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0)
    {
        ::fsync (descriptor);
        ::close (descriptor);
    }
}
} // namespace

juce::MemoryBlock PresetFileWriter::toBytes (const juce::XmlElement& xml)
{
    juce::MemoryOutputStream out;
    xml.writeTo (out, juce::XmlElement::TextFormat());
    return out.getMemoryBlock();
}

juce::Result PresetFileWriter::write (const juce::XmlElement& xml, const juce::File& target)
{
    return writeBytes (toBytes (xml), target);
}

juce::Result PresetFileWriter::writeBytes (const juce::MemoryBlock& bytes, const juce::File& target)
{
    // Only a regular file (or a link to one) is replaced: a FIFO or a device
    // of that name is left alone, and neither is ever read.
    if (target.isDirectory() || (target.exists() && ! userfiles::isRegularFile (target)))
        return juce::Result::fail ("something that is no preset has that name");

    const auto destination = fileToReplace (target);
    const auto path = destination.getFullPathName();

    struct stat old {};
    const bool replacing = ::stat (path.toRawUTF8(), &old) == 0;

    // The mode bits count even for a user whom the system would let write.
    if (replacing && ((old.st_mode & 0222) == 0 || (::access (path.toRawUTF8(), W_OK) != 0 && errno == EACCES)))
        return juce::Result::fail ("the preset is read-only");

    const auto folder = destination.getParentDirectory();
    removeStaleStagingFiles (folder);

    juce::File staging;
    const int descriptor = createStagingFile (folder, staging);
    if (descriptor < 0)
        return failureFor (errno);

    int error = 0;
    auto check = [&error] (bool ok) { if (! ok && error == 0) error = errno != 0 ? errno : EIO; };

    errno = 0;
    check (writeAll (descriptor, bytes));
    if (error == 0)
        check (::fsync (descriptor) == 0);
    if (error == 0 && ! holdsExactly (staging, bytes))
        error = EIO;

    // Keeps the replaced preset's place in the list; where the file system
    // cannot record it, the preset merely counts as new. Recorded before the
    // mode bits change, which could forbid it.
    if (error == 0 && replacing)
        platform::recordCreationTime (staging, platform::creationTimeMs (destination));

    if (error == 0 && replacing)
        check (::fchmod (descriptor, old.st_mode & 07777) == 0);
    check (::close (descriptor) == 0);

    if (error == 0)
        check (::rename (staging.getFullPathName().toRawUTF8(), path.toRawUTF8()) == 0);

    if (error != 0)
    {
        ::unlink (staging.getFullPathName().toRawUTF8());
        return failureFor (error);
    }

    syncFolder (folder);
    return juce::Result::ok();
}

bool PresetFileWriter::isStagingFileName (const juce::String& fileName)
{
    if (! fileName.endsWith (stagingSuffix))
        return false;

    // Earlier versions named them "." + the preset's file name + "." + a token + ".saving".
    return fileName.startsWith (stagingPrefix) || (fileName.startsWith (".") && fileName.contains (".preset."));
}

void PresetFileWriter::removeStaleStagingFiles (const juce::File& folder)
{
    if (! folder.isDirectory())
        return;

    const auto now = juce::Time::currentTimeMillis();
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + stagingSuffix))
        if (isStagingFileName (file.getFileName()) && userfiles::isRegularFile (file)
            && now - file.getLastModificationTime().toMilliseconds() > staleAfterMs)
            file.deleteFile();
}
} // namespace Service
