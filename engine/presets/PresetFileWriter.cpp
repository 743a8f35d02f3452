#include "PresetFileWriter.h"

namespace Service
{
namespace
{
bool holdsExactly (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock onDisk;
    return file.existsAsFile() && file.loadFileAsData (onDisk) && onDisk == bytes;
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
    if (target.isDirectory())
        return false;

    // A hidden name that never matches the preset pattern, unique per save.
    const auto staging = target.getSiblingFile ("." + target.getFileName() + "." + juce::Uuid().toDashedString() + ".saving");

    if (! writeNewFile (staging, bytes))
    {
        staging.deleteFile();
        return false;
    }

    if (! target.existsAsFile())
    {
        const bool moved = staging.moveFileTo (target);
        if (! moved)
            staging.deleteFile();
        return moved && holdsExactly (target, bytes);
    }

    juce::MemoryBlock oldBytes;
    const bool haveOldBytes = target.loadFileAsData (oldBytes);

    if (overwriteInPlace (target, bytes))
    {
        staging.deleteFile();
        return true;
    }

    // The verified staging copy takes the target's place; the file loses its
    // creation time but not its content.
    if (staging.moveFileTo (target) && holdsExactly (target, bytes))
        return true;

    staging.deleteFile();
    if (haveOldBytes && ! holdsExactly (target, oldBytes))
        overwriteInPlace (target, oldBytes);

    return false;
}
} // namespace Service
