#pragma once

#include "userfiles/RegularFile.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <optional>

namespace userfiles
{
/**
    The framework's input stream over a RegularFile: what a user's file is
    read through wherever a juce::InputStream is wanted. The stream ends at the
    file's readable end (its size at opening, cut at the byte limit), so
    whoever reads through it can never read more, nor wait for data.

    Threading: one thread at a time; not for the audio thread.
*/
class RegularFileInputStream final : public juce::InputStream
{
public:
    /** Opens file when it is a regular file; see openedOk(). */
    RegularFileInputStream (const juce::File& file, juce::int64 maxBytes)
        : regularFile (file.getFullPathName().toStdString(), maxBytes)
    {
    }

    [[nodiscard]] bool openedOk() const noexcept { return regularFile.isOpen(); }

    juce::int64 getTotalLength() override { return regularFile.readableBytes(); }

    bool isExhausted() override { return position >= regularFile.readableBytes(); }

    int read (void* destination, int maxBytesToRead) override
    {
        const auto got = regularFile.readAt (position, destination, (size_t) std::max (0, maxBytesToRead));
        position += (juce::int64) got;
        return (int) got;
    }

    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit<juce::int64> (0, regularFile.readableBytes(), newPosition);
        return position == newPosition;
    }

private:
    RegularFile regularFile;
    juce::int64 position = 0;
};

/** True when file is a regular file, or a link to one: a FIFO, a device or a
    socket is never opened, since opening it could block or never end. */
inline bool isRegularFile (const juce::File& file)
{
    return isRegularFile (file.getFullPathName().toStdString());
}

/** The bytes of file, when it is a regular file (or links to one) of at most
    maxBytes; nothing otherwise. Never blocks. Not for the audio thread. */
inline std::optional<juce::MemoryBlock> loadRegularFileAsData (const juce::File& file, size_t maxBytes)
{
    const auto bytes = readWholeFile (file.getFullPathName().toStdString(), maxBytes);
    if (! bytes.has_value())
        return std::nullopt;
    return juce::MemoryBlock (bytes->data(), bytes->size());
}

/** The text of file, decoded as juce::File::loadFileAsString does (UTF-8, or
    UTF-16 after a byte-order mark), under the same conditions as
    loadRegularFileAsData(). */
inline std::optional<juce::String> loadRegularFileAsString (const juce::File& file, size_t maxBytes)
{
    const auto bytes = loadRegularFileAsData (file, maxBytes);
    if (! bytes.has_value())
        return std::nullopt;
    juce::MemoryInputStream in (*bytes, false);
    return in.readEntireStreamAsString();
}
} // namespace userfiles
