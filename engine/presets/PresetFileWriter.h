#pragma once

#include <juce_core/juce_core.h>

namespace Service
{
/**
    Writes preset files so that the target always holds either its old or its
    new content, whole, whatever fails and even when the program dies midway.

    The new content goes to a staging file beside the target (a short hidden
    name that never matches the preset pattern, whatever the preset's name),
    is flushed to disk and read back, and then takes the target's place in one
    atomic step (platform::replaceFile). A replaced file keeps its permission
    bits and its creation time (and so its place in the preset list). No
    staging file outlives a write; those left by a crash are removed by
    removeStaleStagingFiles.

    Refused before anything is written: a name that the platform would not
    keep as it is (platform::keepsFileName), a target that exists but is no regular
    file (a FIFO, a link to a device), which is never read either, and a
    read-only target, which the user has protected.

    A target that is a link is replaced by a regular file: a save never writes
    outside the folder of its target, and the file the link led to stays as it
    was.
*/
class PresetFileWriter
{
public:
    /** Writes `xml` to `target` as a preset document: UTF-8, CR LF line ends,
        the XML declaration, an empty line, children indented by two blanks and
        attributes wrapped after 60 characters. On failure the result carries a
        short reason fit for the user ("the disk is full"). Any thread but the
        audio thread. */
    static juce::Result write (const juce::XmlElement& xml, const juce::File& target);

    /** The bytes that write() puts into the file. */
    [[nodiscard]] static juce::MemoryBlock toBytes (const juce::XmlElement& xml);

    /** Writes `bytes` to `target` with the same guarantees as write(). */
    static juce::Result writeBytes (const juce::MemoryBlock& bytes, const juce::File& target);

    /** Removes the staging files in `folder` that no write is using any more:
        those older than staleAfterMs (a crash's leftovers; a write in progress
        in another instance takes far less). Nothing else is touched. */
    static void removeStaleStagingFiles (const juce::File& folder);

    /** True for the names that write() gives its staging files, and for those
        that earlier versions gave them. */
    [[nodiscard]] static bool isStagingFileName (const juce::String& fileName);

    static constexpr juce::int64 staleAfterMs = 60 * 1000;
};
} // namespace Service
