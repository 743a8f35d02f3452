#include "PresetFileWriter.h"

#include "DiskNames.h"
#include "PlatformFiles.h"

#include <userfiles/RegularFileInputStream.h>

namespace Service
{
namespace
{
const juce::String stagingPrefix (".tavrel-");
const juce::String stagingSuffix (".saving");

/** A reason the user can act on. */
juce::Result resultFor (platform::WriteFailure failure)
{
    using platform::WriteFailure;
    switch (failure)
    {
        case WriteFailure::none:          return juce::Result::ok();
        case WriteFailure::diskFull:      return juce::Result::fail ("the disk is full");
        case WriteFailure::notWritable:   return juce::Result::fail ("the presets folder cannot be written");
        case WriteFailure::nameTooLong:   return juce::Result::fail ("the name is too long");
        case WriteFailure::folderMissing: return juce::Result::fail ("the presets folder is missing");
        case WriteFailure::other:         break;
    }
    return juce::Result::fail ("the file could not be written");
}

bool holdsExactly (const juce::File& file, const juce::MemoryBlock& bytes)
{
    // Reading one byte more than expected tells a longer file from an equal one.
    const auto onDisk = userfiles::loadRegularFileAsData (file, bytes.getSize() + 1);
    return onDisk.has_value() && *onDisk == bytes;
}
} // namespace

juce::MemoryBlock PresetFileWriter::toBytes (const juce::XmlElement& xml)
{
    juce::MemoryOutputStream out;
    xml.writeTo (out, juce::XmlElement::TextFormat());
    return out.getMemoryBlock();
}

juce::Result PresetFileWriter::write (const juce::XmlElement& xml, const juce::File& target)
{
    return writeBytes (toBytes (xml), target);
}

juce::Result PresetFileWriter::writeBytes (const juce::MemoryBlock& bytes, const juce::File& target)
{
    // A name the platform would store otherwise, or hand to a device.
    if (! platform::keepsFileName (target.getFileName()))
        return juce::Result::fail ("that name cannot be used");

    // Only a regular file (or a link to one) is replaced: a FIFO or a device
    // of that name is left alone, and neither is ever read.
    if (target.isDirectory() || (target.exists() && ! userfiles::isRegularFile (target)))
        return juce::Result::fail ("something that is no preset has that name");

    // A link is replaced by the new file itself, so a save never writes
    // outside the folder the name lies in; what the link led to stays whole.
    const bool isLink = target.isSymbolicLink();
    const bool replacing = ! isLink && target.existsAsFile();

    if (replacing && platform::isReadOnly (target))
        return juce::Result::fail ("the preset is read-only");

    const auto folder = target.getParentDirectory();
    removeStaleStagingFiles (folder);

    // A name of this write's own, short whatever the preset's name (so it
    // never passes the file system's name limit first): writes of the same
    // preset by other processes at the same time never meet in it.
    const auto file = platform::createUniqueFile (folder, stagingPrefix, stagingSuffix);
    if (! file->isOpen())
        return resultFor (file->failure());

    const auto staging = file->file();

    file->write (bytes);
    file->flushToDisk();

    // Keeps the replaced preset's place in the list and its protection.
    if (replacing)
        file->takeOverAttributesOf (target);

    auto failure = file->close();
    if (failure == platform::WriteFailure::none && ! holdsExactly (staging, bytes))
        failure = platform::WriteFailure::other;

    if (failure == platform::WriteFailure::none)
        failure = platform::replaceFile (staging, target);

    if (failure != platform::WriteFailure::none)
        staging.deleteFile();

    return resultFor (failure);
}

bool PresetFileWriter::isStagingFileName (const juce::String& fileName)
{
    if (! fileName.endsWith (stagingSuffix))
        return false;

    // Earlier versions named them "." + the preset's file name + "." + a token + ".saving".
    return fileName.startsWith (stagingPrefix) || (fileName.startsWith (".") && fileName.contains (".preset."));
}

void PresetFileWriter::removeStaleStagingFiles (const juce::File& folder)
{
    if (! folder.isDirectory())
        return;

    const auto now = juce::Time::currentTimeMillis();
    // The program's own listing: the framework's would build a string from
    // any name, including those whose bytes a string cannot hold.
    const auto pattern = "*" + stagingSuffix;
    for (const auto& file : DiskNames::listFiles (folder, pattern.toRawUTF8(), DiskNames::LetterCase::asThePlatform).files)
        if (isStagingFileName (file.getFileName()) && userfiles::isRegularFile (file)
            && now - file.getLastModificationTime().toMilliseconds() > staleAfterMs)
            file.deleteFile();
}
} // namespace Service
