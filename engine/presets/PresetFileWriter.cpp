#include "PresetFileWriter.h"

#include <userfiles/RegularFileInputStream.h>

namespace Service
{
namespace
{
/** Largest old content kept for putting back after a failed write, in bytes. */
constexpr size_t maxKeptBytes = 16 * 1024 * 1024;

bool holdsExactly (const juce::File& file, const juce::MemoryBlock& bytes)
{
    // Reading one byte more than expected tells a longer file from an equal one.
    const auto onDisk = userfiles::loadRegularFileAsData (file, bytes.getSize() + 1);
    return onDisk.has_value() && *onDisk == bytes;
}

/** Replaces the file's content without replacing the file itself. */
bool overwriteInPlace (const juce::File& file, const juce::MemoryBlock& bytes)
{
    {
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! out.setPosition (0) || ! out.truncate().wasOk())
            return false;

        if (! out.write (bytes.getData(), bytes.getSize()))
            return false;

        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    return holdsExactly (file, bytes);
}

bool writeNewFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    {
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! out.write (bytes.getData(), bytes.getSize()))
            return false;

        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    return holdsExactly (file, bytes);
}
} // namespace

juce::MemoryBlock PresetFileWriter::toBytes (const juce::XmlElement& xml)
{
    juce::MemoryOutputStream out;
    xml.writeTo (out, juce::XmlElement::TextFormat());
    return out.getMemoryBlock();
}

bool PresetFileWriter::write (const juce::XmlElement& xml, const juce::File& target)
{
    return writeBytes (toBytes (xml), target);
}

bool PresetFileWriter::writeBytes (const juce::MemoryBlock& bytes, const juce::File& target)
{
    // Only a regular file (or a link to one) is replaced: a FIFO or a device
    // of that name is left alone, and neither is ever read.
    if (target.isDirectory() || (target.exists() && ! userfiles::isRegularFile (target)))
        return false;

    // A hidden name that never matches the preset pattern, unique per save.
    const auto staging = target.getSiblingFile ("." + target.getFileName() + "." + juce::Uuid().toDashedString() + ".saving");

    if (! writeNewFile (staging, bytes))
    {
        staging.deleteFile();
        return false;
    }

    if (! target.exists())
    {
        const bool moved = staging.moveFileTo (target);
        if (! moved)
            staging.deleteFile();
        return moved && holdsExactly (target, bytes);
    }

    // Overwriting in place is tried only with the old content at hand to put back.
    const auto oldBytes = userfiles::loadRegularFileAsData (target, maxKeptBytes);

    if (oldBytes.has_value() && overwriteInPlace (target, bytes))
    {
        staging.deleteFile();
        return true;
    }

    // The verified staging copy takes the target's place; the file loses its
    // creation time but not its content.
    if (staging.moveFileTo (target) && holdsExactly (target, bytes))
        return true;

    staging.deleteFile();
    if (oldBytes.has_value() && ! holdsExactly (target, *oldBytes))
        overwriteInPlace (target, *oldBytes);

    return false;
}
} // namespace Service
