#pragma once

#include <dsptools/ImpulseResponse.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/**
    The custom cabinet responses built most recently, so that what a folder
    costs is set by the few responses that are played, not by how many files
    it lists.

    A build stays valid while its file keeps its path and stamp (size, times
    and identity on disk), so a rescan of an unchanged folder finds it again.
    At most `capacity` builds are kept; one that is dropped stays alive through
    its shared pointers for as long as the cabinet mailbox or the audio thread
    holds it.

    Threading: message thread only, like the custom bank it serves.
*/
class CustomIRCache
{
public:
    using ResponsePointer = std::shared_ptr<dsp::ImpulseResponse>;

    /** What tells a file's content apart without reading it. */
    struct FileStamp
    {
        juce::String path;
        juce::int64 size = -1;
        juce::int64 modifiedNs = 0;
        juce::int64 changedNs = 0;
        juce::uint64 identity = 0;

        /** The stamp of the file at path as it is now (reads its metadata
            only; a file that cannot be examined gets a stamp that matches no
            build). */
        static FileStamp of (const juce::String& path);

        bool operator== (const FileStamp& other) const noexcept;
        bool operator!= (const FileStamp& other) const noexcept { return ! operator== (other); }
    };

    /** One file's response: `source` as read from the file at the file's own
        rate, `response` built from it for the bank's rate (the same object
        when the rates agree). */
    struct Build
    {
        FileStamp stamp;
        ResponsePointer source;
        ResponsePointer response;
    };

    /** Enough for going back and forth between a few responses; each build of
        a long or high-rate file holds a few MiB. */
    static constexpr size_t defaultCapacity = 4;

    explicit CustomIRCache (size_t capacity = defaultCapacity) : maxBuilds (capacity > 0 ? capacity : 1) {}

    /** The kept build of the file with this stamp, made the most recent; null
        when there is none. A build of the same path with another stamp (the
        file changed) is dropped. */
    Build* find (const FileStamp& stamp);

    /** The kept build whose response is `response`, made the most recent; null when there is none. */
    Build* findResponse (const ResponsePointer& response);

    /** Keeps `build` as the most recent, in place of an older build of the
        same path. Returns the builds dropped to stay within the capacity. */
    std::vector<Build> keep (Build build);

    /** Drops the build of this path, if one is kept. */
    void forget (const juce::String& path);

    /** Every kept build, the most recent first. */
    std::vector<Build>& builds() noexcept { return kept; }

    size_t capacity() const noexcept { return maxBuilds; }

private:
    void moveToFront (size_t index);

    size_t maxBuilds;
    std::vector<Build> kept;
};
