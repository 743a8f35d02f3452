#pragma once

#include <juce_core/juce_core.h>

namespace Service::platform
{
/** The user's documents folder: $XDG_DOCUMENTS_DIR when it holds an absolute
    path, else the XDG_DOCUMENTS_DIR entry of the user-dirs.dirs file in the
    configuration folder, else ~/Documents. Nothing is created.
    Any thread; reads the environment and one small file. */
juce::File userDocumentsFolder();

/** The system's temporary folder ($TMPDIR, else /tmp). Nothing is created. Any thread. */
juce::File temporaryFolder();

/** When the file was created, in whole milliseconds since 1 January 1970 UTC:
    the time recorded by recordCreationTime, else its birth time where the file
    system keeps one, else its modification time; 0 when its attributes cannot
    be read. Any thread; two system calls. */
juce::int64 creationTimeMs (const juce::File& file);

/** Records on the file the creation time that creationTimeMs reports for it,
    so that a file which replaces another can keep the other's age. False when
    the file system keeps no such record. Any thread. */
bool recordCreationTime (const juce::File& file, juce::int64 milliseconds);
} // namespace Service::platform
