#include "userfiles/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace userfiles
{
bool isRegularFile (const std::string& path)
{
    struct stat info {};
    return ! path.empty() && ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode);
}

RegularFile::RegularFile (const std::string& path, std::int64_t maxBytes)
{
    // Looking first keeps a device's open() from ever running: some have side
    // effects, a FIFO's waits for a writer.
    if (! isRegularFile (path))
        return;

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

    descriptor = opened;
    size = std::max<std::int64_t> (0, (std::int64_t) info.st_size);
    limit = std::min (size, std::max<std::int64_t> (0, maxBytes));
}

RegularFile::~RegularFile()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

RegularFile::RegularFile (RegularFile&& other) noexcept
    : descriptor (std::exchange (other.descriptor, -1)), size (other.size), limit (other.limit)
{
}

RegularFile& RegularFile::operator= (RegularFile&& other) noexcept
{
    if (this != &other)
    {
        if (descriptor >= 0)
            ::close (descriptor);
        descriptor = std::exchange (other.descriptor, -1);
        size = other.size;
        limit = other.limit;
    }
    return *this;
}

std::size_t RegularFile::readAt (std::int64_t offset, void* destination, std::size_t count) const noexcept
{
    if (descriptor < 0 || offset < 0 || offset >= limit)
        return 0;

    count = (std::size_t) std::min<std::int64_t> ((std::int64_t) count, limit - offset);
    auto* bytes = static_cast<char*> (destination);
    std::size_t done = 0;

    while (done < count)
    {
        const auto got = ::pread (descriptor, bytes + done, count - done, (off_t) (offset + (std::int64_t) done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // an error, or the file was cut short since it was opened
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
