/*
 * Keeps a most-recent-first list of built responses, each tagged with the on-disk stamp of its
 * file. FileStamp::of reads size, times and identity from metadata alone. find looks a stamp up by
 * path, dropping the build when the stamp differs and otherwise moving it to the front;
 * findResponse does the same by response pointer. keep puts a build first and returns the builds
 * pushed past the capacity, so the caller can release its own references.
 */
#include "CustomIRCache.h"

#include <algorithm>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

CustomIRCache::FileStamp CustomIRCache::FileStamp::of (const juce::String& path)
{
    FileStamp stamp;
    stamp.path = path;

#if JUCE_WINDOWS
    const juce::File file (path);
    if (file.existsAsFile())
    {
        stamp.size = file.getSize();
        // Milliseconds are scaled to nanoseconds, so a change finer than a millisecond goes unseen
        // here.
        stamp.modifiedNs = file.getLastModificationTime().toMilliseconds() * 1000000;
        stamp.changedNs = file.getCreationTime().toMilliseconds() * 1000000;
        stamp.identity = file.getFileIdentifier();
    }
#else
    // Nanosecond times and the inode: a file replaced by one of the same size
    // (an unpacked library keeps the archive's modification times) still
    // gets a new change time or a new inode. Links are followed, as the
    // response reader follows them.
    struct stat info {};
    if (::stat (path.toRawUTF8(), &info) == 0)
    {
        constexpr juce::int64 nsPerSecond = 1000000000;
        stamp.size = (juce::int64) info.st_size;
        stamp.modifiedNs = (juce::int64) info.st_mtim.tv_sec * nsPerSecond + (juce::int64) info.st_mtim.tv_nsec;
        stamp.changedNs = (juce::int64) info.st_ctim.tv_sec * nsPerSecond + (juce::int64) info.st_ctim.tv_nsec;
        // The device is shifted high and mixed with the inode, so equal inodes on different
        // devices mostly give different identities.
        stamp.identity = ((juce::uint64) info.st_dev << 40) ^ (juce::uint64) info.st_ino;
    }
#endif
    return stamp;
}

bool CustomIRCache::FileStamp::operator== (const FileStamp& other) const noexcept
{
    // A file that could not be examined is never taken for a kept one.
    return size >= 0 && size == other.size && modifiedNs == other.modifiedNs && changedNs == other.changedNs
           && identity == other.identity && path == other.path;
}

CustomIRCache::Build* CustomIRCache::find (const FileStamp& stamp)
{
    for (size_t i = 0; i < kept.size(); ++i)
    {
        if (kept[i].stamp.path != stamp.path)
            continue;

        // Same path but another stamp means the file changed: the stale build is erased and the
        // caller must build anew.
        if (kept[i].stamp != stamp)
        {
            kept.erase (kept.begin() + (std::ptrdiff_t) i);
            return nullptr;
        }

        moveToFront (i);
        // The pointer stays valid only until kept is next changed.
        return &kept.front();
    }
    return nullptr;
}

CustomIRCache::Build* CustomIRCache::findResponse (const ResponsePointer& response)
{
    if (response == nullptr)
        return nullptr;

    for (size_t i = 0; i < kept.size(); ++i)
    {
        if (kept[i].response == response)
        {
            moveToFront (i);
            return &kept.front();
        }
    }
    return nullptr;
}

std::vector<CustomIRCache::Build> CustomIRCache::keep (Build build)
{
    // Forgetting first keeps at most one build per path, which find relies on.
    forget (build.stamp.path);
    kept.insert (kept.begin(), std::move (build));

    std::vector<Build> dropped;
    // With capacity 4 and 4 kept, a fifth build pushes the least recent one into dropped.
    while (kept.size() > maxBuilds)
    {
        dropped.push_back (std::move (kept.back()));
        kept.pop_back();
    }
    return dropped;
}

void CustomIRCache::forget (const juce::String& path)
{
    kept.erase (std::remove_if (kept.begin(), kept.end(), [&path] (const Build& b) { return b.stamp.path == path; }),
                kept.end());
}

void CustomIRCache::moveToFront (size_t index)
{
    // Rotating [0, i+1) brings element i to the front and shifts the earlier ones back: A B C with
    // i = 2 becomes C A B.
    std::rotate (kept.begin(), kept.begin() + (std::ptrdiff_t) index, kept.begin() + (std::ptrdiff_t) index + 1);
}
