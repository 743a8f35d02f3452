/*
 * Tests how the platform layer finds the documents folder, the temporary folder and a file's
 * creation time, using scoped environment overrides. Off Windows, the documents folder comes from
 * an absolute XDG_DOCUMENTS_DIR, else from the entry in home/.config/user-dirs.dirs with $HOME
 * expanded, else from home/Documents. The presets folder is built under whichever folder is
 * chosen. The temporary folder follows TMPDIR there and TMP on Windows.
 */
#include "PresetTestEnvironment.h"

#include "PlatformFolders.h"
#include "PresetManager.h"
#include "support/SpecialFiles.h"
#include "support/ScopedEnvironment.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

using tavrel::test::ScopedPresetFolders;

namespace
{
using tavrel::test::ScopedEnvironment;

#if ! JUCE_WINDOWS
/** A home folder of the test's own with a configuration folder inside, and no
    XDG_CONFIG_HOME, so user-dirs.dirs is read from home/.config. */
struct ScopedHome
{
    // Declared first so that it outlives the home folder and the environment overrides built from
    // its root.
    ScopedPresetFolders folders;
    juce::File home = folders.root.getChildFile ("home");
    juce::File config = home.getChildFile (".config");
    // Records whether .config could be made. Each test asserts it before writing user-dirs.dirs
    // there.
    bool created = config.createDirectory().wasOk();
    ScopedEnvironment homeVariable { "HOME", home.getFullPathName() };
    ScopedEnvironment configVariable { "XDG_CONFIG_HOME", std::nullopt };
};

std::optional<juce::String> valueOrNothing (const char* value)
{
    // A null pointer means the variable must be absent, not empty.
    return value != nullptr ? std::optional<juce::String> (value) : std::nullopt;
}
#endif
} // namespace

#if ! JUCE_WINDOWS

TEST (PlatformFolders, theDocumentsFolderComesFromTheEnvironmentThenUserDirsThenTheHomeFolder)
{
    const ScopedHome scoped;
    ASSERT_TRUE (scoped.created);
    const auto& home = scoped.home;
    const auto& config = scoped.config;

    struct Case { const char* environment; const char* userDirsLine; juce::File expected; };
    // An absolute variable wins over the file, and a relative one is ignored. The file's $HOME is
    // replaced by the scoped home, and a quoted path with a space is kept whole. With neither
    // source, the home's Documents folder is used.
    const Case cases[] = {
        { "/data/docs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"", juce::File ("/data/docs") },
        { nullptr, "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"", home.getChildFile ("Papers") },
        { nullptr, "XDG_DOCUMENTS_DIR=\"/srv/shared docs\"", juce::File ("/srv/shared docs") },
        { "relative/docs", "# no entry", home.getChildFile ("Documents") },
        { nullptr, nullptr, home.getChildFile ("Documents") },
    };

    for (const auto& c : cases)
    {
        ScopedEnvironment documents ("XDG_DOCUMENTS_DIR", valueOrNothing (c.environment));
        const auto userDirs = config.getChildFile ("user-dirs.dirs");
        // The file is deleted first so an earlier case's file cannot answer for this one. The last
        // case leaves no file at all.
        userDirs.deleteFile();
        if (c.userDirsLine != nullptr)
            userDirs.replaceWithText (juce::String ("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n") + c.userDirsLine + "\n");

        EXPECT_EQ (Service::platform::userDocumentsFolder(), c.expected) << (c.environment ? c.environment : "-");
        EXPECT_EQ (Service::presetsFolder(), c.expected.getChildFile ("Vorlith").getChildFile ("Tavrel Presets"));
    }
}

TEST (PlatformFolders, aUserDirsFileThatIsNoRegularFileIsIgnoredWithoutWaiting)
{
    const ScopedHome scoped;
    ASSERT_TRUE (scoped.created);
    const auto& home = scoped.home;
    const auto& config = scoped.config;
    ScopedEnvironment documents ("XDG_DOCUMENTS_DIR", std::nullopt);

    const auto userDirs = config.getChildFile ("user-dirs.dirs");
    const tavrel::test::Watchdog watchdog ("reading a special user-dirs.dirs");
    // An empty target makes a named pipe, which waits for a writer that never comes, and the two
    // devices never end. The watchdog bounds the wait on each of them.
    for (const char* target : { "", "/dev/zero", "/dev/urandom" })
    {
        userDirs.deleteFile();
        ASSERT_TRUE (*target == 0 ? tavrel::test::makeFifo (userDirs) : tavrel::test::makeLink (userDirs, target));
        EXPECT_EQ (Service::platform::userDocumentsFolder(), home.getChildFile ("Documents")) << target;
    }
}

TEST (PlatformFolders, theTemporaryFolderIsTheSystemsOne)
{
    {
        ScopedEnvironment tmp ("TMPDIR", juce::String ("/var/scratch"));
        EXPECT_EQ (Service::platform::temporaryFolder(), juce::File ("/var/scratch"));
    }
    // TMPDIR is now removed altogether, the earlier override already undone at the end of its
    // scope.
    ScopedEnvironment tmp ("TMPDIR", std::nullopt);
    EXPECT_EQ (Service::platform::temporaryFolder(), juce::File ("/tmp"));
}
#else
TEST (PlatformFolders, theTemporaryFolderIsTheOneTheSystemReportsAndAnyNameSurvives)
{
    // GetTempPathW takes TMP first; a narrow-character lookup would lose these letters.
    tavrel::test::ScopedPresetFolders folders;
    const auto scratch = folders.root.getChildFile (juce::CharPointer_UTF8 ("\xc3\x9c" "n\xc3\xaf" "c\xc3\xb6" "d\xc3\xa9 tmp"));
    ASSERT_TRUE (scratch.createDirectory().wasOk());
    ScopedEnvironment tmp ("TMP", scratch.getFullPathName());
    EXPECT_EQ (Service::platform::temporaryFolder(), scratch);
}
#endif

TEST (PlatformFolders, aFilesCreationTimeSurvivesRewritingItInPlaceAndAMissingFileCountsAsZero)
{
    ScopedPresetFolders folders;
    const auto file = folders.root.getChildFile ("a.preset");
    ASSERT_TRUE (file.replaceWithText ("first"));
    const auto created = Service::platform::creationTimeMs (file);
    // A fresh file's creation time lies within the last minute.
    EXPECT_GT (created, juce::Time::currentTimeMillis() - 60 * 1000);

    // The 20 ms pause means a renewed time would differ from the first.
    juce::Thread::sleep (20);
    {
        // Rewritten through a stream on the same file, truncated at position 0, so the file is
        // changed in place.
        juce::FileOutputStream out (file);
        out.setPosition (0);
        out.truncate();
        out << "second";
    }
    // Wine keeps no creation time of its own: it reports a time that any
    // write renews. Windows and Linux keep it.
    if (! tavrel::test::runsUnderWine())
    {
        EXPECT_EQ (Service::platform::creationTimeMs (file), created);
    }
    // A missing file yields 0 instead of an error.
    EXPECT_EQ (Service::platform::creationTimeMs (folders.root.getChildFile ("missing")), 0);
}
