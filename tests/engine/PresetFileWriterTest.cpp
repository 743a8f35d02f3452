/*
 * Checks that PresetFileWriter::writeBytes stores a byte block unchanged at a target path, whether
 * the file is new or replaced and whatever its folder and file names are, and that it leaves no
 * extra file behind. It also checks that names Windows would store under another name or hand to a
 * device are refused on Windows and accepted elsewhere. Each test works inside a ScopedFolder, so
 * every file it makes goes away when the test ends.
 */
#include "PlatformFolders.h"
#include "PresetFileWriter.h"

#include <userfiles/RegularFile.h>

#include <gtest/gtest.h>

namespace
{
/** A folder of the test's own in the temporary folder, removed afterwards. */
struct ScopedFolder
{
    // The folder is created on construction and removed with all its contents on destruction, so
    // files left by a failing case do not reach later tests.
    ScopedFolder() { root.createDirectory(); }
    ~ScopedFolder() { root.deleteRecursively(); }

    // A fresh UUID in the name keeps repeated or parallel runs from sharing a folder; the member
    // initialiser runs before the constructor body, so root is set when createDirectory is called.
    juce::File root = Service::platform::temporaryFolder().getChildFile ("tavrel-writer-" + juce::Uuid().toDashedString());
};

#if JUCE_WINDOWS
// Lets a case choose its expectation at run time, so one case table serves every platform.
constexpr bool onWindows = true;
#else
constexpr bool onWindows = false;
#endif
} // namespace

TEST (PresetFileWriter, writesEveryByteAsItIsUnderAnyNameAndOverAnExistingFile)
{
    // CR LF, a lone CR and LF, ^Z (which ends a file read in text mode), NUL and 0xFF.
    const char awkward[] = "<a>\r\n\x1a\n\r\0\xff</a>\r\n\x1a";
    // sizeof counts the literal's terminating NUL, so one is subtracted; the explicit length keeps
    // the embedded NUL from cutting the block short, as a C-string constructor would.
    const juce::MemoryBlock bytes (awkward, sizeof (awkward) - 1);
    // Built from UTF-8 byte escapes, so the names do not depend on the encoding the source file is
    // read in.
    const juce::String accentedFolder (juce::CharPointer_UTF8 ("\xc3\x9c" "n\xc3\xaf" "c\xc3\xb6" "d\xc3\xa9"));
    const juce::String accentedFile (juce::CharPointer_UTF8 ("Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9\x65.preset"));
    const juce::String cjkFile (juce::CharPointer_UTF8 ("\xe9\x9f\xb3\xe8\x89\xb2.preset"));

    // When existing is set, the case first writes other content to the target, so the write under
    // test must replace a file.
    struct Case { const char* what; juce::String folder; juce::String fileName; bool existing; };
    const Case cases[] = {
        { "a new file", "plain", "Tone.preset", false },
        { "over an existing file", "plain", "Old.preset", true },
        { "non-ASCII folder and file names", accentedFolder, accentedFile, false },
        { "over an existing file with a non-ASCII name", accentedFolder, cjkFile, true },
    };

    const ScopedFolder scoped;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = scoped.root.getChildFile (c.folder);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const auto target = folder.getChildFile (c.fileName);
        if (c.existing)
        {
            ASSERT_TRUE (target.replaceWithText ("older content\n"));
        }
        // Counting before the write lets the check after it tell the target apart from any staging
        // file left beside it.
        const auto filesBefore = folder.findChildFiles (juce::File::findFiles, false).size();

        const auto result = Service::PresetFileWriter::writeBytes (bytes, target);

        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        // A replace must leave the count unchanged and a new name must add exactly one file; a
        // staging file that outlived the write would add one more.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), filesBefore + (c.existing ? 0 : 1))
            << "no staging file is left";

        // Read back both by the program's reader of users' files and by the framework.
        const auto ours = userfiles::readWholeFile (target.getFullPathName().toStdString(), 1024);
        // ASSERT ends the case if the read gave no value, since the dereferences below would
        // otherwise be invalid; comparing MemoryBlocks checks both the length and every byte.
        ASSERT_TRUE (ours.has_value());
        EXPECT_EQ (juce::MemoryBlock (ours->data(), ours->size()), bytes);
        juce::MemoryBlock theirs;
        // A second read through the framework checks the same bytes by an independent path.
        EXPECT_TRUE (target.loadFileAsData (theirs));
        EXPECT_EQ (theirs, bytes);
    }
}

TEST (PresetFileWriter, namesThatWindowsWouldStoreOtherwiseOrGiveToADeviceAreRefusedThere)
{
    struct Case { const char* fileName; bool windowsRefuses; };
    // windowsRefuses marks names the Windows build must reject; the last three only resemble
    // device names, and every platform must store them.
    const Case cases[] = {
        { "a:b.preset", true },         // the stream "b.preset" of a file "a"
        { "CON.preset", true },         // the console, whatever the extension
        { "com1.preset", true },
        { "NUL.tone.preset", true },
        { "LPT9 .preset", true },
        { "what?.preset", true },
        { "tab\there.preset", true },
        { "CONSOLE.preset", false },
        { "COM10.preset", false },
        { "Coil.preset", false },
    };

    const ScopedFolder scoped;
    const juce::MemoryBlock bytes ("<a/>\r\n", 6);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        // On other platforms every name in the table is expected to be written.
        const bool refused = onWindows && c.windowsRefuses;
        const auto result = Service::PresetFileWriter::writeBytes (bytes, scoped.root.getChildFile (c.fileName));

        // An empty message means success, so one comparison checks both the outcome and the
        // wording of the refusal.
        EXPECT_EQ (result.getErrorMessage(), refused ? "that name cannot be used" : "");
        // A refused name must leave no file at all, staging file included; an accepted one leaves
        // exactly one.
        EXPECT_EQ (scoped.root.findChildFiles (juce::File::findFiles, false).size(), refused ? 0 : 1);
        // Emptying the folder after each case lets the next case's count start from zero.
        for (const auto& file : scoped.root.findChildFiles (juce::File::findFiles, false))
            file.deleteFile();
    }
}
