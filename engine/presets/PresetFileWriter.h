#pragma once

#include <juce_core/juce_core.h>

namespace Service
{
/**
    Writes preset files so that a failed write never costs what is already on
    disk, and an existing file keeps its identity (and so its creation time and
    its place in the preset list).

    The new content first goes to a staging file beside the target and is read
    back. A new target then takes the staging file's place by rename; an
    existing target is overwritten in place and read back. Should that fail, the
    verified staging copy is renamed over the target instead, and should even
    that fail, the old bytes are written back.

    A target that exists but is no regular file (a FIFO, a link to a device)
    is refused before anything is written, and nothing is ever read from one.
*/
class PresetFileWriter
{
public:
    /** Writes `xml` to `target` as a preset document: UTF-8, CR LF line ends,
        the XML declaration, an empty line, children indented by two blanks and
        attributes wrapped after 60 characters. Returns true when the target
        holds the new content afterwards. Any thread but the audio thread. */
    static bool write (const juce::XmlElement& xml, const juce::File& target);

    /** The bytes that write() puts into the file. */
    [[nodiscard]] static juce::MemoryBlock toBytes (const juce::XmlElement& xml);

    /** Writes `bytes` to `target` with the same guarantees as write(). */
    static bool writeBytes (const juce::MemoryBlock& bytes, const juce::File& target);
};
} // namespace Service
