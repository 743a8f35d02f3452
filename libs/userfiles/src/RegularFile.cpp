#include "userfiles/RegularFile.h"

#include <algorithm>
#include <utility>

#if defined(_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#else
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

// What each platform does:
// - POSIX: the path is looked at with stat(), opened with O_NONBLOCK (a FIFO's
//   open never waits), looked at again with fstat(), and read with pread().
//   No text mode exists, so every byte is read as it is.
// - Windows: paths are UTF-8 turned into UTF-16 for the wide-character calls
//   (the narrow ones read them in the local code page). The path is looked at
//   with GetFileAttributesExW, opened with CreateFileW for reading, shared for
//   reading, and kept only when the handle is a disk file that is no folder.
//   ReadFile with an offset in an OVERLAPPED reads at a position, as pread does;
//   handles have no text mode, so CR LF and ^Z are read as they are.
namespace userfiles
{
namespace
{
#if defined(_WIN32)
/** The UTF-16 form of a UTF-8 path; empty when the bytes are no valid UTF-8. */
std::wstring widePath (const std::string& path)
{
    if (path.empty() || path.size() > 32767)
        return {};

    const int length = ::MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), (int) path.size(), nullptr, 0);
    if (length <= 0)
        return {};

    std::wstring wide ((size_t) length, L'\0');
    ::MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), (int) path.size(), wide.data(), length);
    return wide;
}

HANDLE handleOf (std::intptr_t value) noexcept { return reinterpret_cast<HANDLE> (value); }

void closeHandle (std::intptr_t value) noexcept
{
    if (value != RegularFile::closed)
        ::CloseHandle (handleOf (value));
}
#else
void closeHandle (std::intptr_t value) noexcept
{
    if (value != RegularFile::closed)
        ::close ((int) value);
}
#endif
} // namespace

bool isRegularFile (const std::string& path)
{
#if defined(_WIN32)
    const auto wide = widePath (path);
    WIN32_FILE_ATTRIBUTE_DATA info {};
    return ! wide.empty() && ::GetFileAttributesExW (wide.c_str(), GetFileExInfoStandard, &info)
           && (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
#else
    struct stat info {};
    return ! path.empty() && ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode);
#endif
}

RegularFile::RegularFile (const std::string& path, std::int64_t maxBytes)
{
    // Looking first keeps a device's open from ever running: some have side
    // effects, a FIFO's waits for a writer.
    if (! isRegularFile (path))
        return;

#if defined(_WIN32)
    const HANDLE opened = ::CreateFileW (widePath (path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return;

    // The name may lead elsewhere by now: only a disk file that is no folder is kept.
    BY_HANDLE_FILE_INFORMATION info {};
    LARGE_INTEGER bytes {};
    if (::GetFileType (opened) != FILE_TYPE_DISK || ! ::GetFileInformationByHandle (opened, &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || ! ::GetFileSizeEx (opened, &bytes))
    {
        ::CloseHandle (opened);
        return;
    }

    handle = reinterpret_cast<std::intptr_t> (opened);
    size = std::max<std::int64_t> (0, (std::int64_t) bytes.QuadPart);
#else
    // Should the name now lead to a FIFO, O_NONBLOCK keeps open() from waiting.
    const int opened = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened < 0)
        return;

    struct stat info {};
    if (::fstat (opened, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (opened);
        return;
    }

    handle = opened;
    size = std::max<std::int64_t> (0, (std::int64_t) info.st_size);
#endif
    limit = std::min (size, std::max<std::int64_t> (0, maxBytes));
}

RegularFile::~RegularFile()
{
    closeHandle (handle);
}

RegularFile::RegularFile (RegularFile&& other) noexcept
    : handle (std::exchange (other.handle, closed)), size (other.size), limit (other.limit)
{
}

RegularFile& RegularFile::operator= (RegularFile&& other) noexcept
{
    if (this != &other)
    {
        closeHandle (handle);
        handle = std::exchange (other.handle, closed);
        size = other.size;
        limit = other.limit;
    }
    return *this;
}

std::size_t RegularFile::readAt (std::int64_t offset, void* destination, std::size_t count) const noexcept
{
    if (handle == closed || offset < 0 || offset >= limit)
        return 0;

    count = (std::size_t) std::min<std::int64_t> ((std::int64_t) count, limit - offset);
    auto* bytes = static_cast<char*> (destination);
    std::size_t done = 0;

    while (done < count)
    {
        const auto position = offset + (std::int64_t) done;
#if defined(_WIN32)
        OVERLAPPED at {};
        at.Offset = (DWORD) ((std::uint64_t) position & 0xffffffffu);
        at.OffsetHigh = (DWORD) ((std::uint64_t) position >> 32);
        DWORD got = 0;
        const auto chunk = (DWORD) std::min<std::size_t> (count - done, 1u << 30);
        if (! ::ReadFile (handleOf (handle), bytes + done, chunk, &got, &at) || got == 0)
            break; // an error, or the file was cut short since it was opened
#else
        const auto got = ::pread ((int) handle, bytes + done, count - done, (off_t) position);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // an error, or the file was cut short since it was opened
#endif
        done += (std::size_t) got;
    }
    return done;
}

std::optional<std::vector<char>> readWholeFile (const std::string& path, std::size_t maxBytes)
{
    // A limit one byte past maxBytes tells a file that is too long from one that fits.
    const RegularFile file (path, (std::int64_t) maxBytes + 1);
    if (! file.isOpen() || file.readableBytes() > (std::int64_t) maxBytes)
        return std::nullopt;

    std::vector<char> content ((std::size_t) file.readableBytes());
    if (file.readAt (0, content.data(), content.size()) != content.size())
        return std::nullopt;
    return content;
}
} // namespace userfiles
