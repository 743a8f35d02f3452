#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace userfiles
{
/** True when path names a regular file, directly or through links. Asks the
    file system only; never opens anything. Any thread but the audio thread. */
[[nodiscard]] bool isRegularFile (const std::string& path);

/**
    A user's file opened for reading, only when it is a regular file.

    A FIFO, a device (/dev/zero, a terminal), a socket or a folder is never
    opened for reading: the path is examined first, the open itself cannot
    block, and the opened object is examined again, so a file swapped for
    another kind between the two looks is still refused. Links that lead to a
    regular file are followed.

    Bytes are read as they are on every platform (no text mode), and paths
    are UTF-8 on every platform.

    Reads never go past maxBytes from the start, nor past the size the file
    had when it was opened, whatever the file system reports later.

    Threading: one thread at a time; not for the audio thread.
*/
class RegularFile
{
public:
    /** Opens path, or leaves the object closed (isOpen() false) when it names
        no regular file or cannot be read. Reads stop at maxBytes. */
    RegularFile (const std::string& path, std::int64_t maxBytes);
    ~RegularFile();

    RegularFile (RegularFile&& other) noexcept;
    RegularFile& operator= (RegularFile&& other) noexcept;
    RegularFile (const RegularFile&) = delete;
    RegularFile& operator= (const RegularFile&) = delete;

    [[nodiscard]] bool isOpen() const noexcept { return handle != closed; }

    /** The size of the file when it was opened, in bytes. */
    [[nodiscard]] std::int64_t fileSize() const noexcept { return size; }

    /** How many bytes can be read: the file's size, cut at maxBytes. */
    [[nodiscard]] std::int64_t readableBytes() const noexcept { return limit; }

    /** Copies up to count bytes from offset on into destination and returns
        how many were copied: fewer at the readable end, 0 on an error. */
    std::size_t readAt (std::int64_t offset, void* destination, std::size_t count) const noexcept;

    /** The value of a handle that holds no file. */
    static constexpr std::intptr_t closed = -1;

private:
    /** A POSIX file descriptor, or a Windows file handle. */
    std::intptr_t handle = closed;
    std::int64_t size = 0;
    std::int64_t limit = 0;
};

/** The whole content of the regular file at path, or nothing when it is no
    regular file, holds more than maxBytes or cannot be read whole. */
[[nodiscard]] std::optional<std::vector<char>> readWholeFile (const std::string& path, std::size_t maxBytes);
} // namespace userfiles
