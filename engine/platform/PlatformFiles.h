#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    The file operations a preset save needs, as each platform does them.
    Bytes are written as they are everywhere (no text mode).

    - Linux: a new file is opened with O_EXCL, flushed with fsync and put in
      place by rename(), after which the folder is synced; a replaced file's
      permission bits and creation time (PlatformFolders.h) are given to its
      replacement first. A file is read-only when it has no write bit or this
      user may not write it.
    - Windows: paths go to the wide-character calls. A new file is made by
      CreateFileW (CREATE_NEW), flushed with FlushFileBuffers and put in place
      by ReplaceFileW when the target exists, which keeps the target's creation
      time and attributes, else by MoveFileExW with write-through. A file is
      read-only when it carries the read-only attribute.

    Threading: any thread but the audio thread.
*/
namespace Service::platform
{
/** True where names that differ only in letter case open the same file
    (Windows); on Linux letter case counts. */
#if JUCE_WINDOWS
inline constexpr bool fileNamesIgnoreLetterCase = true;
#else
inline constexpr bool fileNamesIgnoreLetterCase = false;
#endif

/** True when the two names, given to files in one folder, open the same file. */
[[nodiscard]] bool sameFileName (const juce::String& a, const juce::String& b);

/** Why writing failed, in the terms the user can act on. */
enum class WriteFailure { none, diskFull, notWritable, nameTooLong, folderMissing, other };

/** True when the platform stores a file under exactly this name. Windows
    reads a colon as naming a stream of another file, gives the device names
    (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with any extension) to
    the device, drops a final dot or blank and forbids < > " / \ | ? * and
    control characters. POSIX forbids only '/' and NUL, and "." and "..". */
[[nodiscard]] bool keepsFileName (const juce::String& fileName);

/** True when the existing file is protected against writing (see above). */
[[nodiscard]] bool isReadOnly (const juce::File& file);

/**
    A file that did not exist before, written from start to end and closed.
    The first failure is kept; later steps then do nothing.
*/
class NewFile
{
public:
    /** Creates `file`; fails when anything of that name exists already. */
    explicit NewFile (const juce::File& file);
    ~NewFile();

    [[nodiscard]] bool isOpen() const noexcept;

    /** True when creating failed because something of that name existed. */
    [[nodiscard]] bool nameWasTaken() const noexcept { return nameTaken; }

    [[nodiscard]] const juce::File& file() const noexcept { return createdFile; }

    /** Appends the bytes. */
    void write (const juce::MemoryBlock& bytes);

    /** Waits until what was written is on the disk. */
    void flushToDisk();

    /** Gives the file what a replacement of `replaced` must keep where the
        replacing step itself does not carry it over (on Linux its permission
        bits and its creation time). */
    void takeOverAttributesOf (const juce::File& replaced);

    /** Closes the file; what failed so far, or on closing. */
    WriteFailure close();

    [[nodiscard]] WriteFailure failure() const noexcept { return firstFailure; }

    NewFile (const NewFile&) = delete;
    NewFile& operator= (const NewFile&) = delete;

private:
    void fail (WriteFailure failure) noexcept;

    juce::File createdFile;
    std::intptr_t handle = -1; // a POSIX file descriptor, or a Windows file handle
    WriteFailure firstFailure = WriteFailure::none;
    bool nameTaken = false;
};

/** A new file in `folder` named `prefix`, a random part and `suffix`, which
    nothing else had: a name that exists already, made by this process or
    another, is never opened or reused, another is drawn instead (a few
    times). What failed is in the returned file's failure(). */
std::unique_ptr<NewFile> createUniqueFile (const juce::File& folder, const juce::String& prefix,
                                           const juce::String& suffix);

/** Puts `replacement` in the place of `target` in one step, so that the name
    leads to either the old or the new file whatever happens. A target that is
    a link is itself replaced; the file it led to is never touched. */
WriteFailure replaceFile (const juce::File& replacement, const juce::File& target);
} // namespace Service::platform
