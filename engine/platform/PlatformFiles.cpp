#include "PlatformFiles.h"

#include "PlatformFolders.h"

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace Service::platform
{
namespace
{
#if JUCE_WINDOWS
HANDLE handleOf (std::intptr_t value) noexcept { return reinterpret_cast<HANDLE> (value); }

const wchar_t* wide (const juce::File& file) { return file.getFullPathName().toWideCharPointer(); }

WriteFailure failureFor (DWORD error) noexcept
{
    switch (error)
    {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return WriteFailure::diskFull;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION:
            return WriteFailure::notWritable;
        case ERROR_FILENAME_EXCED_RANGE:
            return WriteFailure::nameTooLong;
        case ERROR_PATH_NOT_FOUND:
            return WriteFailure::folderMissing;
        default:
            return WriteFailure::other;
    }
}

WriteFailure lastFailure() noexcept { return failureFor (::GetLastError()); }
#else
WriteFailure failureFor (int error) noexcept
{
    switch (error)
    {
        case ENOSPC:
        case EDQUOT:
            return WriteFailure::diskFull;
        case EROFS:
        case EACCES:
        case EPERM:
            return WriteFailure::notWritable;
        case ENAMETOOLONG:
            return WriteFailure::nameTooLong;
        case ENOENT:
        case ENOTDIR:
            return WriteFailure::folderMissing;
        default:
            return WriteFailure::other;
    }
}

WriteFailure lastFailure() noexcept { return failureFor (errno); }

const char* narrow (const juce::File& file) { return file.getFullPathName().toRawUTF8(); }

/** Makes a rename in `folder` survive a power cut. Best effort: the content
    itself is already safe either way. */
void syncFolder (const juce::File& folder)
{
    const int descriptor = ::open (narrow (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0)
    {
        ::fsync (descriptor);
        ::close (descriptor);
    }
}
#endif
} // namespace

bool sameFileName (const juce::String& a, const juce::String& b)
{
    return fileNamesIgnoreLetterCase ? a.equalsIgnoreCase (b) : a == b;
}

bool keepsFileName (const juce::String& fileName)
{
    if (fileName.isEmpty() || fileName == "." || fileName == ".." || fileName.containsChar ('/') || fileName.containsChar (0))
        return false;
#if JUCE_WINDOWS
    if (fileName.containsAnyOf ("<>:\"\\|?*") || fileName.endsWithChar ('.') || fileName.endsWithChar (' '))
        return false;

    for (auto character : fileName)
        if (character < 32)
            return false;

    // The device names hold whatever follows their first dot.
    const auto stem = fileName.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    const bool numberedDevice = stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT"))
                                && stem.getLastCharacter() >= '1' && stem.getLastCharacter() <= '9';
    return ! numberedDevice && ! juce::StringArray { "CON", "PRN", "AUX", "NUL" }.contains (stem);
#else
    return true;
#endif
}

bool isReadOnly (const juce::File& file)
{
#if JUCE_WINDOWS
    const auto attributes = ::GetFileAttributesW (wide (file));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
    // The mode bits count even for a user whom the system would let write.
    struct stat info {};
    return ::stat (narrow (file), &info) == 0
           && ((info.st_mode & 0222) == 0 || (::access (narrow (file), W_OK) != 0 && errno == EACCES));
#endif
}

NewFile::NewFile (const juce::File& file) : createdFile (file)
{
#if JUCE_WINDOWS
    const HANDLE created = ::CreateFileW (wide (file), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE)
    {
        const auto error = ::GetLastError();
        nameTaken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        fail (failureFor (error));
    }
    else
        handle = reinterpret_cast<std::intptr_t> (created);
#else
    const int descriptor = ::open (narrow (file), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
    {
        nameTaken = errno == EEXIST;
        fail (lastFailure());
    }
    else
        handle = descriptor;
#endif
}

NewFile::~NewFile()
{
    close();
}

bool NewFile::isOpen() const noexcept
{
    return handle != -1;
}

void NewFile::fail (WriteFailure failure) noexcept
{
    if (firstFailure == WriteFailure::none)
        firstFailure = failure;
}

void NewFile::write (const juce::MemoryBlock& bytes)
{
    if (! isOpen() || firstFailure != WriteFailure::none)
        return;

    auto* data = static_cast<const char*> (bytes.getData());
    auto remaining = bytes.getSize();

    while (remaining > 0)
    {
#if JUCE_WINDOWS
        DWORD written = 0;
        const auto chunk = (DWORD) juce::jmin<size_t> (remaining, 1u << 30);
        if (! ::WriteFile (handleOf (handle), data, chunk, &written, nullptr))
            return fail (lastFailure());
#else
        const auto written = ::write ((int) handle, data, remaining);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return fail (lastFailure());
#endif
        if (written == 0)
            return fail (WriteFailure::other);
        data += written;
        remaining -= (size_t) written;
    }
}

void NewFile::flushToDisk()
{
    if (! isOpen() || firstFailure != WriteFailure::none)
        return;
#if JUCE_WINDOWS
    if (! ::FlushFileBuffers (handleOf (handle)))
        fail (lastFailure());
#else
    if (::fsync ((int) handle) != 0)
        fail (lastFailure());
#endif
}

void NewFile::takeOverAttributesOf (const juce::File& replaced)
{
    if (! isOpen() || firstFailure != WriteFailure::none)
        return;
#if JUCE_WINDOWS
    juce::ignoreUnused (replaced); // ReplaceFileW carries both over itself
#else
    struct stat old {};
    if (::stat (narrow (replaced), &old) != 0)
        return;

    // Keeps the replaced preset's place in the list; where the file system
    // cannot record it, the preset merely counts as new. Recorded before the
    // mode bits change, which could forbid it.
    recordCreationTime (createdFile, creationTimeMs (replaced));

    if (::fchmod ((int) handle, old.st_mode & 07777) != 0)
        fail (lastFailure());
#endif
}

WriteFailure NewFile::close()
{
    if (isOpen())
    {
#if JUCE_WINDOWS
        if (! ::CloseHandle (handleOf (handle)))
            fail (lastFailure());
#else
        if (::close ((int) handle) != 0)
            fail (lastFailure());
#endif
        handle = -1;
    }
    return firstFailure;
}

std::unique_ptr<NewFile> createUniqueFile (const juce::File& folder, const juce::String& prefix,
                                           const juce::String& suffix)
{
    // 64 random bits: two processes drawing the same name is all but
    // impossible, and the exclusive create settles it if they do.
    const auto nameIn = [&] { return folder.getChildFile (prefix + juce::Uuid().toString().substring (0, 16) + suffix); };

    auto file = std::make_unique<NewFile> (nameIn());
    for (int attempt = 0; attempt < 8 && file->nameWasTaken(); ++attempt)
        file = std::make_unique<NewFile> (nameIn());
    return file;
}

WriteFailure replaceFile (const juce::File& replacement, const juce::File& target)
{
#if JUCE_WINDOWS
    // Windows file systems take names of up to 255 UTF-16 units; past that
    // the error codes vary (Wine reports a missing file).
    const auto nameUnits = juce::CharPointer_UTF16::getBytesRequiredFor (target.getFileName().getCharPointer()) / 2;
    if (nameUnits > 255)
        return WriteFailure::nameTooLong;

    // ReplaceFileW keeps the old file's creation time and attributes; a link
    // (or a name that is free) is moved onto instead, so that a link is itself
    // replaced and what it led to stays as it was.
    const auto attributes = ::GetFileAttributesW (wide (target));
    const bool replaceInPlace = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;

    if (replaceInPlace)
        return ::ReplaceFileW (wide (target), wide (replacement), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                   ? WriteFailure::none
                   : lastFailure();

    return ::MoveFileExW (wide (replacement), wide (target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? WriteFailure::none
               : lastFailure();
#else
    if (::rename (narrow (replacement), narrow (target)) != 0)
        return lastFailure();

    syncFolder (target.getParentDirectory());
    return WriteFailure::none;
#endif
}
} // namespace Service::platform
