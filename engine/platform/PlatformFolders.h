#pragma once

#include <juce_core/juce_core.h>

/**
    The folders and file times the program asks of the platform.

    - Windows: the shared documents folder is the shell's common documents
      folder (which follows a redirection), the temporary folder is the one
      GetTempPathW reports, and a file's creation time is the one the file
      system keeps; a preset replaced in place keeps it (PlatformFiles.h).
    - Linux: the documents folder is the user's ($XDG_DOCUMENTS_DIR, the
      user-dirs.dirs entry, else ~/Documents), the temporary folder is $TMPDIR
      or /tmp, and a file's creation time is its birth time where the file
      system records one, else its modification time. A replaced preset
      carries the old file's creation time along in an extended attribute.
*/
namespace Service::platform
{
/** The documents folder that holds the presets folder. Nothing is created.
    Any thread; on Linux reads the environment and one small file. */
juce::File userDocumentsFolder();

/** The system's temporary folder. Nothing is created. Any thread. */
juce::File temporaryFolder();

/** When the file was created, in whole milliseconds since 1 January 1970 UTC
    (see above for what counts as creation on each platform); 0 when its
    attributes cannot be read. Any thread; one or two system calls. */
juce::int64 creationTimeMs (const juce::File& file);

/** Records on the file the creation time that creationTimeMs reports for it,
    so that a file which replaces another can keep the other's age. False when
    the file system keeps no such record. Any thread. */
bool recordCreationTime (const juce::File& file, juce::int64 milliseconds);
} // namespace Service::platform
