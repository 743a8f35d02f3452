/*
 * Exercises Service::PresetManager on a BareStateProcessor's state inside a ScopedPresetFolders
 * tree. It covers listing factory and user presets, loading, saving, deleting and stepping through
 * the list, and the file-system edge cases around each. The fixture declares the folders, then the
 * processor, then a manager bound to processor.state, so members are built in that order. Many
 * tests write preset files by hand to stand for presets from elsewhere and check results both
 * through the manager and directly on disk. POSIX-only tests use FIFOs, links, permission bits and
 * file-size limits.
 */
#include "PresetTestEnvironment.h"

#include "PresetFileWriter.h"
#include "PresetManager.h"
#include "support/SpecialFiles.h"
#include "support/Watchdog.h"
#include "support/RequiredCases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iostream>

#if ! JUCE_WINDOWS
 #include "support/RestrictedFolder.h"
 #include <fcntl.h>
 #include <sys/resource.h>
 #include <sys/stat.h>
 #include <csignal>
#endif

using tavrel::test::BareStateProcessor;
using tavrel::test::parameterValue;
using tavrel::test::ScopedPresetFolders;
using tavrel::test::setParameter;

namespace
{
// Copies Service::factoryPresetNames in their order, so an expected listing can be compared whole.
juce::StringArray factoryNames()
{
    juce::StringArray names;
    for (const auto& name : Service::factoryPresetNames)
        names.add (name);
    return names;
}

class PresetManagerTest : public ::testing::Test
{
protected:
    // Declared before processor and manager, so the folders exist when the manager is constructed;
    // members are built in declaration order.
    ScopedPresetFolders folders;
    BareStateProcessor processor;
    // Bound to processor.state, declared just above, so the state exists before the manager reads
    // it.
    Service::PresetManager manager { processor.state };

    // The ValueTree the manager takes presetName from and replaces on a load.
    juce::ValueTree& tree() { return processor.state.state; }

    // A preset name maps to name plus .preset directly in the presets folder.
    juce::File presetFile (const juce::String& name) const { return folders.presets().getChildFile (name + ".preset"); }

    /** Writes a preset file by hand, as another program or an older version would. */
    void writePreset (const juce::String& name, const juce::String& text) const
    {
        // A failing ASSERT in a void helper returns only from this helper; the calling test goes
        // on.
        ASSERT_TRUE (presetFile (name).replaceWithText (text));
    }

    // Sleeps 15 ms, well over a millisecond, so files made before and after get distinct times and
    // the newest-first order is fixed.
    static void waitForNextMillisecond() { juce::Thread::sleep (15); }

    juce::StringArray userEntries() const
    {
        // getAllPresets puts the numFactoryPresets factory names first, so removing that many
        // leaves the user entries in their listed order.
        auto all = manager.getAllPresets();
        all.removeRange (0, Service::numFactoryPresets);
        return all;
    }
};

// The first PARAM has a value, the second none, and the third has an id the state does not use,
// which lets one file test values, defaults and carried children.
const char* const presetWithMissingValues =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
    "<Corvalith version=\"1.0.0\" presetName=\"2. Flash Reaver\" lastBottomButton=\"0\">\r\n"
    "  <PARAM id=\"amp gain\" value=\"9.300000190734863\"/>\r\n"
    "  <PARAM id=\"is eq 1\"/>\r\n"
    "  <PARAM id=\"feedback\" value=\"0.5\"/>\r\n"
    "</Corvalith>\r\n";

// A minimal preset whose only PARAM is amp gain, so the gain after a load shows which file was
// read.
juce::String presetWithGain (float gain)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Corvalith presetName=\"x\">\r\n  <PARAM id=\"amp gain\" value=\""
           + juce::String (gain) + "\"/>\r\n</Corvalith>\r\n";
}
} // namespace

TEST_F (PresetManagerTest, constructionCreatesThePresetsFolderAndAnEmptyFolderListsTheFactoryNamesInOrder)
{
    // The manager's constructor alone must have created the presets folder; with no user files the
    // list is exactly the factory names.
    EXPECT_TRUE (folders.presets().isDirectory());
    EXPECT_EQ (manager.getAllPresets(), factoryNames());
}

TEST_F (PresetManagerTest, userPresetsFollowTheFactoryNamesNewestFirstAndResavingKeepsTheirPlace)
{
    // The sleep between the saves makes A strictly older than B, so the expected order is B, A.
    manager.savePreset ("A");
    waitForNextMillisecond();
    manager.savePreset ("B");
    EXPECT_EQ (userEntries(), juce::StringArray ({ "B", "A" }));

    waitForNextMillisecond();
    setParameter (processor.state, "amp gain", 3.0f);
    // Resaving A after B replaces its content, yet the order must stay B, A, so the order follows
    // the time a file was made rather than its last change.
    manager.savePreset ("A");

    // Wine keeps no creation time of its own: it reports the Linux file's
    // birth time, which any replace renews. Windows and Linux keep it.
    if (! tavrel::test::runsUnderWine())
    {
        EXPECT_EQ (userEntries(), juce::StringArray ({ "B", "A" }));

        waitForNextMillisecond();
        manager.savePreset ("C");
        EXPECT_EQ (userEntries(), juce::StringArray ({ "C", "B", "A" }));
    }

    // The resaved file holds the new content.
    EXPECT_TRUE (presetFile ("A").loadFileAsString().contains ("value=\"3.0\""));
}

TEST_F (PresetManagerTest, onlyPresetFilesDirectlyInTheFolderAreListedAndFactoryNamesAppearOnce)
{
    // A .txt file, a folder named like a preset and a preset inside a subfolder must all stay out
    // of the listing.
    presetFile ("notes").withFileExtension ("txt").replaceWithText ("x");
    presetFile ("Folder").createDirectory();
    folders.presets().getChildFile ("sub").getChildFile ("Inner.preset").create();
    writePreset ("Coil", presetWithMissingValues);
    writePreset ("My.Tone", presetWithMissingValues);
    // A file named just .preset is listed as ".preset", and My.Tone keeps its inner dot, so only
    // the final extension is removed.
    folders.presets().getChildFile (".preset").replaceWithText (presetWithMissingValues);
#if JUCE_WINDOWS
    const juce::StringArray expected { ".preset", "My.Tone" }; // "coil" is the file "Coil" here
#else
    writePreset ("coil", presetWithMissingValues); // letter case counts on this platform
    const juce::StringArray expected { ".preset", "My.Tone", "coil" };
#endif

    auto entries = userEntries();
    // sort (false) is case-sensitive, which gives a fixed order to compare against.
    entries.sort (false);
    EXPECT_EQ (entries, expected);
    // The factory name Coil keeps its factory position, 16, and its file adds no second entry
    // among the user entries.
    EXPECT_EQ (manager.getAllPresets().indexOf ("Coil"), 16);

    // ".preset" names a file ".preset.preset", which does not exist.
    manager.loadPreset (".preset");
    // The load fails, so presetName keeps the value the fresh state held.
    EXPECT_EQ (tree()["presetName"].toString(), "Singularity");
    manager.loadPreset ("My.Tone");
    EXPECT_EQ (tree()["presetName"].toString(), "My.Tone");
}

TEST_F (PresetManagerTest, everyListedEntryLoadsSavesAndDeletesExactlyTheFileItStandsFor)
{
    // The files are made in this order, file i holding an amp gain of i + 1.
    struct Row
    {
        const char* what;
        juce::StringArray files;
        juce::StringArray listed; // the user entries then listed, sorted
        juce::String name;        // the name loaded, saved and deleted
        int opens;                // the file that the name opens; -1: none yet
        bool saves;               // false for a factory name, which a save refuses
    };
    // Windows opens a name in any letter case, Linux only in its own.
    const Row rows[] = {
#if JUCE_WINDOWS
        { "an extension in capitals", { "Lead.PRESET" }, { "Lead" }, "Lead", 0, true },
        { "an extension in mixed letters", { "Lead.Preset" }, { "Lead" }, "Lead", 0, true },
        { "a factory name in small letters", { "coil.preset" }, {}, "Coil", 0, false },
        { "a factory name in capitals", { "COIL.PRESET" }, {}, "Coil", 0, false },
#else
        { "an extension in capitals", { "Lead.PRESET" }, {}, "Lead", -1, true },
        { "an extension in mixed letters", { "Lead.Preset" }, {}, "Lead", -1, true },
        { "the extension in both letter cases", { "Lead.PRESET", "Lead.preset" }, { "Lead" }, "Lead", 1, true },
        { "a factory name in small letters beside the factory file", { "Coil.preset", "coil.preset" }, { "coil" },
          "coil", 1, false },
        { "a factory name in small letters alone", { "coil.preset" }, { "coil" }, "Coil", -1, false },
#endif
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Each row starts from an empty folder, so files from an earlier row can be neither listed
        // nor opened.
        for (const auto& file : folders.presets().findChildFiles (juce::File::findFiles, false))
            file.deleteFile();

        juce::StringArray contents;
        for (int i = 0; i < row.files.size(); ++i)
        {
            // File i holds gain i + 1, so the gain after a load names the file opened; for
            // example, 2.0 means file 1.
            contents.add (presetWithGain ((float) i + 1.0f));
            ASSERT_TRUE (folders.presets().getChildFile (row.files[i]).replaceWithText (contents[i]));
        }
        // The files other than the one the name opens stay as they were throughout.
        const auto othersUnchanged = [&] (int opened)
        {
            for (int i = 0; i < row.files.size(); ++i)
            {
                if (i != opened)
                {
                    EXPECT_EQ (folders.presets().getChildFile (row.files[i]).loadFileAsString(), contents[i]) << row.files[i];
                }
            }
        };

        auto entries = userEntries();
        entries.sort (false);
        EXPECT_EQ (entries, row.listed);

        // 5.5 matches no prepared file's gain, so after a failed load it shows the state was left
        // alone.
        setParameter (processor.state, "amp gain", 5.5f);
        // loadPreset returns true only when a file was opened, which the row marks with opens >=
        // 0.
        EXPECT_EQ (manager.loadPreset (row.name), row.opens >= 0);
        EXPECT_NEAR (parameterValue (processor.state, "amp gain"), row.opens >= 0 ? (float) row.opens + 1.0f : 5.5f, 1e-5f);

        auto opened = row.opens;
        setParameter (processor.state, "amp gain", 9.0f);
        // Factory names are refused, so wasOk must equal saves; gain 9.0 tells the saved file
        // apart from every prepared one.
        EXPECT_EQ (manager.savePreset (row.name).wasOk(), row.saves);
        if (row.saves)
        {
            // Over the file the name opened, or as a new file of exactly that name.
            const auto filesNow = folders.presets().findChildFiles (juce::File::findFiles, false);
            // A save over the opened file keeps the count; with nothing opened it adds one file
            // with exactly the given name, as in the Linux rows where Lead does not open
            // Lead.PRESET.
            EXPECT_EQ (filesNow.size(), row.files.size() + (opened >= 0 ? 0 : 1));
            if (opened < 0)
            {
                // The new file takes index files.size(), which excludes no prepared file from
                // othersUnchanged.
                opened = row.files.size();
                EXPECT_TRUE (presetFile (row.name).existsAsFile());
            }
            othersUnchanged (opened);
            // A just-saved user preset is the newest, so it lists first after the factory names,
            // at index numFactoryPresets.
            EXPECT_EQ (manager.getAllPresets().indexOf (row.name), Service::numFactoryPresets);
            setParameter (processor.state, "amp gain", 5.5f);
            EXPECT_TRUE (manager.loadPreset (row.name));
            EXPECT_NEAR (parameterValue (processor.state, "amp gain"), 9.0f, 1e-5f);
        }

        // presetName is set to Before first, so the check below shows whether the delete removed a
        // file.
        tree().setProperty ("presetName", "Before", nullptr);
        manager.deletePreset (row.name);
        // A delete that removes a file empties the current name even though it was Before; when
        // nothing was opened nothing is deleted and Before stays.
        EXPECT_EQ (manager.getCurrentPreset(), opened >= 0 ? "" : "Before");
        EXPECT_FALSE (manager.loadPreset (row.name)) << "the file the name opened is gone";
        othersUnchanged (opened);
        // A file the save created is deleted again, so only a prepared file the name opened lowers
        // the count; that is why row.opens is used and not opened.
        EXPECT_EQ (folders.presets().findChildFiles (juce::File::findFiles, false).size(),
                   row.files.size() - (row.opens >= 0 ? 1 : 0));
    }
}

TEST_F (PresetManagerTest, loadingReplacesTheWholeStateAndNamesItAfterTheFile)
{
    // customIR and p1n exist only in the current tree and not in the file, so a load that replaces
    // the whole state must drop them.
    tree().setProperty ("customIR", "/somewhere/cab.wav", nullptr);
    tree().setProperty ("p1n", "Mine", nullptr);
    setParameter (processor.state, "is eq 1", 1.0f);
    setParameter (processor.state, "noise gate", -50.0f);
    writePreset ("Flesh Reaver", presetWithMissingValues);

    manager.loadPreset ("Flesh Reaver");

    // The name comes from the file name, not from the presetName attribute stored inside the file,
    // which differs.
    EXPECT_EQ (tree()["presetName"].toString(), "Flesh Reaver");
    EXPECT_EQ (manager.getCurrentPreset(), "Flesh Reaver");
    EXPECT_FALSE (tree().hasProperty ("customIR"));
    EXPECT_FALSE (tree().hasProperty ("p1n"));
    EXPECT_NEAR (parameterValue (processor.state, "amp gain"), 9.3f, 1e-5f);
    EXPECT_EQ (parameterValue (processor.state, "is eq 1"), 0.0f) << "a child without a value gives the default";
    EXPECT_NEAR (parameterValue (processor.state, "noise gate"), -50.0f, 1e-4f) << "no child: the value stays";

    // The obsolete child travels along into the next save.
    manager.savePreset ("Again");
    // The saved text still holds the feedback child read from the file, so children the state does
    // not use survive a load and a save.
    EXPECT_TRUE (presetFile ("Again").loadFileAsString().contains ("id=\"feedback\" value=\"0.5\""));
}

TEST_F (PresetManagerTest, aUserPresetBringsBackWhatTheStateHeldWhenItWasSaved)
{
    // Properties that are not parameters, such as customIR and size, must be saved and restored
    // along with the parameters.
    tree().setProperty ("customIR", "/irs/cab.wav", nullptr);
    tree().setProperty ("size", 1.0, nullptr);
    setParameter (processor.state, "eq1", -2.5f);
    manager.savePreset ("Kept");

    // Changing the state after the save shows that the load, and not a leftover value, brings each
    // one back.
    tree().removeProperty ("customIR", nullptr);
    setParameter (processor.state, "eq1", 4.0f);
    manager.loadPreset ("Kept");

    EXPECT_EQ (tree()["customIR"].toString(), "/irs/cab.wav");
    EXPECT_EQ ((double) tree()["size"], 1.0);
    EXPECT_NEAR (parameterValue (processor.state, "eq1"), -2.5f, 1e-5f);
    EXPECT_EQ (tree()["presetName"].toString(), "Kept");
}

TEST_F (PresetManagerTest, savedFilesHaveTheDeclarationCrLfLinesAndTwoBlankIndentation)
{
    manager.savePreset ("Layout");
    const auto text = presetFile ("Layout").loadFileAsString();

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Corvalith "));
    EXPECT_TRUE (text.endsWith ("</Corvalith>\r\n"));
    // input gain at 0.0 is expected in the fresh state, written with two-space indentation between
    // CR LF lines.
    EXPECT_TRUE (text.contains ("\r\n  <PARAM id=\"input gain\" value=\"0.0\"/>\r\n"));
    // Once every CR LF is removed, no LF may remain, so no line ends with a bare LF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_TRUE (text.contains ("presetName=\"Layout\""));
}

TEST_F (PresetManagerTest, stepsThroughTheListWrappingAtBothEnds)
{
    // Every factory name gets a file here, so each factory entry loads and stepping stops on it
    // instead of passing over it.
    for (const auto& name : Service::factoryPresetNames)
        writePreset (name, presetWithMissingValues);
    manager.savePreset ("Newest");
    // The only user preset, Newest, lists after the factory names at this last index.
    const auto last = manager.getAllPresets().size() - 1;

    struct Case { juce::String current; bool next; int expected; juce::String loaded; };
    // An empty or unlisted current name has no position: next loads index 0 and previous loads the
    // last entry, the same as a wrap.
    const Case cases[] = {
        { "Newest", true, 0, "Singularity" },
        { "Singularity", false, last, "Newest" },
        { "Coil", true, 17, "Catalyst" },
        { "Coil", false, 15, "Spine Eater" },
        { "", true, 0, "Singularity" },
        { "", false, last, "Newest" },
        { "Not Listed", true, 0, "Singularity" },
        { "Not Listed", false, last, "Newest" },
    };

    for (const auto& c : cases)
    {
        tree().setProperty ("presetName", c.current, nullptr);
        // Both calls return the index they loaded, which is then checked against the list and the
        // current name.
        const int index = c.next ? manager.loadNextPreset() : manager.loadPreviousPreset();
        EXPECT_EQ (index, c.expected) << c.current << (c.next ? " next" : " previous");
        EXPECT_EQ (manager.getAllPresets()[index], c.loaded);
        EXPECT_EQ (manager.getCurrentPreset(), c.loaded);
    }
}

TEST_F (PresetManagerTest, deletingTheCurrentPresetEmptiesItsNameAndFactoryNamesStayListed)
{
    manager.savePreset ("Gone");
    // Deleting the current preset removes its file and empties presetName.
    manager.deletePreset ("Gone");
    EXPECT_FALSE (presetFile ("Gone").exists());
    EXPECT_EQ (tree()["presetName"].toString(), "");
    EXPECT_EQ (manager.getAllPresets(), factoryNames());

    writePreset ("Matrix", presetWithMissingValues);
    tree().setProperty ("presetName", "Kept", nullptr);
    // A name with no file deletes nothing and leaves presetName as it was.
    manager.deletePreset ("Missing");
    EXPECT_EQ (tree()["presetName"].toString(), "Kept") << "nothing deleted, name unchanged";

    // A factory name stays listed even after its file is deleted.
    manager.deletePreset ("Matrix");
    EXPECT_TRUE (manager.getAllPresets().contains ("Matrix"));
    setParameter (processor.state, "eq2", 1.0f);
    // This delete removed a file, which left presetName empty as in the listed-entry test; the
    // failed load then changes neither the name nor eq2.
    manager.loadPreset ("Matrix");
    EXPECT_EQ (tree()["presetName"].toString(), "");
    EXPECT_NEAR (parameterValue (processor.state, "eq2"), 1.0f, 1e-5f);
}

TEST_F (PresetManagerTest, namesThatWouldLeaveThePresetsFolderAreRefusedEverywhere)
{
    const auto outside = folders.documents.getChildFile ("Outside.preset");
    ASSERT_TRUE (outside.replaceWithText (presetWithMissingValues));
    // The full path of Outside.preset without its extension, so the manager would reach that file
    // by adding .preset if it accepted the name.
    const auto absolute = outside.getFullPathName().upToLastOccurrenceOf (".preset", false, false);

    // Each name is absolute, holds a path separator, is or climbs through a folder reference, or
    // starts with a home shortcut.
    const juce::StringArray refused { "../../Outside", "../Outside", absolute, "a/b", "a\\b", "..", ".", "~/x" };
    for (const auto& name : refused)
    {
        tree().setProperty ("presetName", "Before", nullptr);
        setParameter (processor.state, "amp gain", 2.0f);

        manager.loadPreset (name);
        // The outside file sets amp gain to 9.3, so a load that escaped the folder would show
        // here.
        EXPECT_NEAR (parameterValue (processor.state, "amp gain"), 2.0f, 1e-5f) << name;

        // Save and delete are tried too, and neither may change the outside file or the current
        // name.
        manager.savePreset (name);
        manager.deletePreset (name);
        EXPECT_EQ (tree()["presetName"].toString(), "Before") << name;
        EXPECT_TRUE (outside.existsAsFile()) << name;
        EXPECT_EQ (outside.loadFileAsString(), presetWithMissingValues) << name;
    }

    EXPECT_EQ (folders.documents.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 3)
        << "only Outside.preset and the presets folder chain exist";
    outside.deleteFile();
}

TEST_F (PresetManagerTest, brokenFilesLeaveTheStateUnchanged)
{
    // 100000 unclosed opening tags, which no reader can accept as a preset.
    const auto deep = juce::String::repeatedString ("<a>", 100000);

    juce::MemoryBlock binary;
    // Appends one byte of each int's storage, giving 4096 bytes that are not text.
    for (int i = 0; i < 4096; ++i)
        binary.append (&i, 1);

    juce::String huge ("<Corvalith presetName=\"");
    // A single attribute of maxPresetFileSize characters makes the file larger than that bound.
    huge << juce::String::repeatedString ("x", (int) Service::PresetManager::maxPresetFileSize) << "\"/>";

    // Each file is unreadable in a different way: empty, blank, binary, cut off after 90 bytes,
    // nested too deep, declaring an entity, too large, or holding an instruction and text inside
    // the root.
    const std::pair<const char*, juce::MemoryBlock> files[] = {
        { "empty", {} },
        { "blank", juce::MemoryBlock ("  \r\n", 4) },
        { "binary", binary },
        { "truncated", juce::MemoryBlock (presetWithMissingValues, 90) },
        { "deep", juce::MemoryBlock (deep.toRawUTF8(), deep.getNumBytesAsUTF8()) },
        { "doctype", juce::MemoryBlock ("<!DOCTYPE a [<!ENTITY x \"y\">]><a p=\"&x;\"/>", 42) },
        { "huge", juce::MemoryBlock (huge.toRawUTF8(), huge.getNumBytesAsUTF8()) },
        { "instruction", juce::MemoryBlock ("<?xml version=\"1.0\"?><Corvalith presetName=\"Changed\"><?x?>text</Corvalith>", 74) },
    };
    const tavrel::test::Watchdog watchdog ("loading broken preset files");

    for (const auto& [name, content] : files)
    {
        // For the empty case the result of the write is not required, and create() then makes the
        // zero-length file.
        ASSERT_TRUE (presetFile (name).replaceWithData (content.getData(), content.getSize()) || content.isEmpty());
        if (content.isEmpty())
            presetFile (name).create();

        tree().setProperty ("presetName", "Before", nullptr);
        // The whole tree's XML is compared, so any change to any property or parameter fails the
        // case.
        const auto before = tree().toXmlString();

        manager.loadPreset (name);
        EXPECT_EQ (tree().toXmlString(), before) << name;
    }

    // A folder named like a preset can be neither loaded nor deleted, and presetName stays Before.
    presetFile ("Folder").createDirectory();
    manager.loadPreset ("Folder");
    manager.deletePreset ("Folder");
    EXPECT_TRUE (presetFile ("Folder").isDirectory());
    EXPECT_EQ (tree()["presetName"].toString(), "Before");
}

#if ! JUCE_WINDOWS
TEST_F (PresetManagerTest, specialFilesAreNeverListedReadReplacedOrDeleted)
{
    using tavrel::test::kindOf;
    const auto fifo = presetFile ("Fifo");
    // A named pipe, which reading can block on until a writer appears, so the operations below run
    // under the Watchdog.
    ASSERT_TRUE (tavrel::test::makeFifo (fifo));

    // A preset kept elsewhere and linked into the folder is an ordinary preset.
    const auto elsewhere = folders.root.getChildFile ("kept.xml");
    ASSERT_TRUE (elsewhere.replaceWithText (presetWithMissingValues));

    // Links to the pipe and to devices that never end count like special files, while a link to a
    // regular file counts as a preset.
    const std::pair<const char*, juce::String> links[] {
        { "Piped", fifo.getFullPathName() },
        { "Zero", "/dev/zero" },
        { "Random", "/dev/urandom" },
        { "Linked", elsewhere.getFullPathName() },
    };
    for (const auto& [name, target] : links)
        ASSERT_TRUE (tavrel::test::makeLink (presetFile (name), target)) << name;

    const tavrel::test::Watchdog watchdog ("preset operations on special files");
    // Only Linked is listed; the pipe and the links to special files are left out.
    EXPECT_EQ (userEntries(), juce::StringArray ({ "Linked" }));

    for (const char* name : { "Fifo", "Piped", "Zero", "Random" })
    {
        const auto kind = kindOf (presetFile (name));
        tree().setProperty ("presetName", "Before", nullptr);
        const auto before = tree().toXmlString();

        manager.loadPreset (name);
        EXPECT_EQ (tree().toXmlString(), before) << name;

        manager.deletePreset (name);
        EXPECT_EQ (tree()["presetName"].toString(), "Before") << name;

        // Saving under the name refuses: the special file stays as it was, no staging file is left.
        manager.savePreset (name);
        EXPECT_EQ (kindOf (presetFile (name)), kind) << name;
        // The .* pattern lists hidden files, the form staging files take.
        EXPECT_EQ (folders.presets().findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << name;
    }

    manager.loadPreset ("Linked");
    EXPECT_EQ (tree()["presetName"].toString(), "Linked");
    EXPECT_NEAR (parameterValue (processor.state, "amp gain"), 9.3f, 1e-5f);

    // A save never writes outside the presets folder: the link itself is replaced.
    EXPECT_TRUE (manager.savePreset ("Linked").wasOk());
    // kindOf now reports a plain file, so the save replaced the link itself and left its target as
    // it was.
    EXPECT_EQ (kindOf (presetFile ("Linked")), "file");
    EXPECT_TRUE (presetFile ("Linked").loadFileAsString().contains ("presetName=\"Linked\""));
    EXPECT_EQ (elsewhere.loadFileAsString(), presetWithMissingValues);
}

TEST_F (PresetManagerTest, aFailedSaveLeavesTheOldFileWhole)
{
    manager.savePreset ("Precious");
    const auto original = presetFile ("Precious").loadFileAsString();
    ASSERT_TRUE (original.isNotEmpty());

    setParameter (processor.state, "eq1", -6.0f);

    // Let no file grow beyond a few bytes for the duration of the save.
    std::signal (SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored above, so a write past the limit fails with an error instead of ending
    // the process; the old limits are kept here to be restored.
    rlimit previous {};
    getrlimit (RLIMIT_FSIZE, &previous);
    rlimit tiny = previous;
    // 64 bytes is less than the saved preset, so writing the new content must fail partway.
    tiny.rlim_cur = 64;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tiny), 0);

    manager.savePreset ("Precious");

    // Restored at once, before any check, so later file operations in the process are not limited.
    setrlimit (RLIMIT_FSIZE, &previous);

    EXPECT_EQ (presetFile ("Precious").loadFileAsString(), original);
    EXPECT_EQ (folders.presets().findChildFiles (juce::File::findFiles, false).size(), 1) << "no staging file is left";
}

#endif

TEST_F (PresetManagerTest, savingAPresetXmlWritesThatElementAndMakesItsNameCurrent)
{
    auto xml = juce::parseXML (presetWithMissingValues);
    // The element is written as given, so the file's bytes equal the source text, including its
    // own presetName attribute, while the tree takes the name passed in.
    manager.savePresetXml ("Flesh Reaver", std::move (xml));

    EXPECT_EQ (tree()["presetName"].toString(), "Flesh Reaver");
    EXPECT_EQ (presetFile ("Flesh Reaver").loadFileAsString(), presetWithMissingValues);

    // An empty name and a null element are both ignored: neither writes a file nor changes
    // presetName.
    manager.savePresetXml ("", juce::parseXML (presetWithMissingValues));
    manager.savePresetXml ("Nothing", nullptr);
    EXPECT_EQ (tree()["presetName"].toString(), "Flesh Reaver");
    EXPECT_FALSE (presetFile ("Nothing").exists());
}

TEST_F (PresetManagerTest, theCurrentNameFollowsTheTreeWhenTheStateIsReplaced)
{
    juce::ValueTree other ("Corvalith");
    other.setProperty ("presetName", "From Host", nullptr);
    // replaceState swaps in a new tree, and the manager must read the name from the tree it holds
    // now.
    processor.state.replaceState (other);
    EXPECT_EQ (manager.getCurrentPreset(), "From Host");

    manager.savePreset ("Named");
    // The save writes its name into the replaced tree.
    EXPECT_EQ (processor.state.state["presetName"].toString(), "Named");
}

namespace
{
#if ! JUCE_WINDOWS
/** The permission bits of the file (following links). */
mode_t modeOf (const juce::File& file)
{
    struct stat info {};
    // The mask keeps the permission, set-id and sticky bits and drops the file type; a failed stat
    // gives 0, which no expected mode equals.
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

/** Writes bytes under a raw file name, which need not be valid UTF-8. */
bool writeRawName (const juce::File& folder, const std::string& rawName, const juce::String& text)
{
    // The path is built as a byte string, so a name that is not valid UTF-8 reaches open
    // unchanged.
    const auto path = folder.getFullPathName().toStdString() + "/" + rawName;
    const int descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (descriptor < 0)
        return false;
    const auto written = ::write (descriptor, text.toRawUTF8(), text.getNumBytesAsUTF8());
    ::close (descriptor);
    // Only a complete write counts; a short write returns false.
    return written == (ssize_t) text.getNumBytesAsUTF8();
}
#endif

juce::StringArray hiddenFilesIn (const juce::File& folder)
{
    juce::StringArray names;
    // The .* pattern matches names that begin with a dot, the form staging files take.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, ".*"))
        names.add (file.getFileName());
    return names;
}
} // namespace

TEST_F (PresetManagerTest, steppingPassesOverPresetsThatCannotBeLoadedInBothDirectionsAndAcrossTheWrap)
{
    juce::String oversized ("<Corvalith presetName=\"");
    oversized << juce::String::repeatedString ("x", (int) Service::PresetManager::maxPresetFileSize) << "\"/>";

    // Between two loadable presets lies one that cannot be loaded; the twenty
    // factory entries have no files here, so the wrap crosses twenty more.
    const std::pair<const char*, std::function<bool()>> unloadable[] = {
        { "empty file", [&] { return presetFile ("Bad").create().wasOk(); } },
        { "over the size bound", [&] { return presetFile ("Bad").replaceWithText (oversized); } },
        { "unparsable text", [&] { return presetFile ("Bad").replaceWithText ("{ \"not\": \"xml\" }"); } },
#if ! JUCE_WINDOWS // Windows names are UTF-16: no such name exists there
        { "name not valid UTF-8", [&] { return writeRawName (folders.presets(), "Bad\xff\xfe.preset", presetWithGain (5.0f)); } },
#endif
    };

    // Each bad entry is made between Before and After with sleeps, so the list runs After, the bad
    // entry, Before, and the three times differ.
    for (const auto& [kind, makeBadEntry] : unloadable)
    {
        SCOPED_TRACE (kind);
        const tavrel::test::Watchdog watchdog (kind);
        for (const auto& file : folders.presets().findChildFiles (juce::File::findFiles, false))
            file.deleteFile();

        writePreset ("Before", presetWithGain (2.0f));
        waitForNextMillisecond();
        ASSERT_TRUE (makeBadEntry());
        waitForNextMillisecond();
        writePreset ("After", presetWithGain (8.0f));

        const auto names = manager.getAllPresets();
        const auto after = names.indexOf ("After"), before = names.indexOf ("Before");
        // After is the newest file, so it lists first among the user entries, and Before, the
        // oldest, lists last.
        ASSERT_EQ (after, Service::numFactoryPresets);
        ASSERT_EQ (before, names.size() - 1);

        struct Step { const char* from; bool next; int expected; const char* loaded; float gain; };
        // Next from Before wraps across the factory entries, which have no files here and cannot
        // load, and reaches After; previous from After does the same in reverse.
        const Step steps[] = {
            { "After", true, before, "Before", 2.0f },   // over the bad entry
            { "Before", false, after, "After", 8.0f },   // back over it
            { "Before", true, after, "After", 8.0f },    // across the wrap and the factory entries
            { "After", false, before, "Before", 2.0f },  // the same, backwards
        };
        for (const auto& step : steps)
        {
            tree().setProperty ("presetName", step.from, nullptr);
            const int index = step.next ? manager.loadNextPreset() : manager.loadPreviousPreset();
            EXPECT_EQ (index, step.expected) << step.from << (step.next ? " next" : " previous");
            EXPECT_EQ (manager.getCurrentPreset(), step.loaded);
            EXPECT_NEAR (parameterValue (processor.state, "amp gain"), step.gain, 1e-5f);
        }

        // Nothing else loads: stepping loads nothing, neither the current preset again.
        presetFile ("Before").deleteFile();
        tree().setProperty ("presetName", "After", nullptr);
        // 4.0 differs from After's 8.0, so reloading the current preset would show in the
        // comparison.
        setParameter (processor.state, "amp gain", 4.0f);
        const auto stateBefore = tree().toXmlString();
        EXPECT_EQ (manager.loadNextPreset(), -1);
        EXPECT_EQ (manager.loadPreviousPreset(), -1);
        EXPECT_EQ (tree().toXmlString(), stateBefore);
    }
}

TEST_F (PresetManagerTest, longNamesSaveUpToTheFileSystemsLimitAndLongerOnesFailWithAReason)
{
    // Three UTF-8 bytes per repeat, so 68 repeats make 204 bytes.
    const juce::String cjk = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe9\x9f\xb3"), 68);
    // Two UTF-8 bytes per repeat, so 110 repeats make 220 bytes.
    const juce::String accented = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 110);

    struct Case { juce::String name; bool saves; };
    const Case cases[] = {
        { cjk, true },                                         // 204 bytes
        { accented, true },                                    // 220 bytes
        { juce::String::repeatedString ("x", 248), true },     // 248 + ".preset" = 255 bytes
        { juce::String::repeatedString ("y", 249), false },    // one byte too many for any file system
    };

    for (const auto& c : cases)
    {
        // Traced by byte count, since the limit is counted in bytes.
        SCOPED_TRACE (c.name.getNumBytesAsUTF8());
        tree().setProperty ("presetName", "Before", nullptr);
        setParameter (processor.state, "eq2", 2.5f);

        const auto result = manager.savePreset (c.name);
        EXPECT_EQ (result.wasOk(), c.saves) << result.getErrorMessage();
        EXPECT_EQ (hiddenFilesIn (folders.presets()), juce::StringArray()) << "no staging file is left";

        if (c.saves)
        {
            EXPECT_EQ (manager.getCurrentPreset(), c.name);
            EXPECT_TRUE (manager.getAllPresets().contains (c.name));
            setParameter (processor.state, "eq2", -1.0f);
            EXPECT_TRUE (manager.loadPreset (c.name));
            EXPECT_NEAR (parameterValue (processor.state, "eq2"), 2.5f, 1e-5f);
        }
        else
        {
            // The failure carries this fixed reason, and the current name does not move to the
            // refused name.
            EXPECT_EQ (result.getErrorMessage(), "the name is too long");
            EXPECT_EQ (manager.getCurrentPreset(), "Before") << "nothing was saved under the new name";
        }
    }
}

TEST_F (PresetManagerTest, aSaveWritesOnlyInsideThePresetsFolderAndNeverUnderANameThatTheNextStartOverwrites)
{
    // What a link in an unpacked preset pack could lead to.
    const auto outside = folders.root.getChildFile (".bashrc");
    // outside lies in the test root above the presets folder; it is checked after every case to
    // show no save reached it.
    ASSERT_TRUE (outside.replaceWithText ("export PATH"));
#if ! JUCE_WINDOWS
    // A preset kept read-only outside the folder, shared through a link.
    const auto guarded = folders.root.getChildFile ("shared.preset");
    const juce::MemoryBlock guardedBytes (presetWithMissingValues, std::strlen (presetWithMissingValues));
    ASSERT_TRUE (guarded.replaceWithData (guardedBytes.getData(), guardedBytes.getSize()));
    // The shared preset is made read-only for everyone, and its bytes and mode are checked after
    // every case.
    ASSERT_EQ (::chmod (guarded.getFullPathName().toRawUTF8(), 0444), 0);
#endif
    // Coil's file is checked after each case to show that refused factory-name saves wrote
    // nothing.
    writePreset ("Coil", presetWithMissingValues);
    const juce::String accented (juce::CharPointer_UTF8 ("Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9\x65"));

    // Prepares an existing preset with eq2 at -2.0, which differs from the 4.5 the case then
    // saves.
    auto saveWithEq2 = [this] (const juce::String& name)
    {
        setParameter (processor.state, "eq2", -2.0f);
        return manager.savePreset (name).wasOk();
    };

    // refusal holds the expected error message, or nullptr for a save that must succeed.
    struct Case { const char* what; juce::String name; std::function<bool()> prepare; const char* refusal; };
    const Case cases[] = {
        { "a new name", "Fresh", {}, nullptr },
        { "over an existing preset", "Existing", [&] { return saveWithEq2 ("Existing"); }, nullptr },
        { "a name in another alphabet", accented, {}, nullptr },
        { "over an existing preset of that name", accented, [&] { return saveWithEq2 (accented); }, nullptr },
#if ! JUCE_WINDOWS
        { "a link leading outside", "Great Tone",
          [&] { return tavrel::test::makeLink (presetFile ("Great Tone"), "../../../.bashrc"); }, nullptr },
        { "a link leading nowhere", "Nowhere", [&] { return tavrel::test::makeLink (presetFile ("Nowhere"), "../gone/x"); }, nullptr },
        { "a link to a read-only file outside", "Shared",
          [&] { return tavrel::test::makeLink (presetFile ("Shared"), guarded.getFullPathName()); }, nullptr },
#endif
        { "a read-only preset", "Guarded", [&] { return saveWithEq2 ("Guarded") && presetFile ("Guarded").setReadOnly (true); },
          "the preset is read-only" },
        { "a factory name", "Coil", {}, "that name belongs to a factory preset" },
        { "a factory name in small letters", "coil", {}, "that name belongs to a factory preset" },
        { "a factory name in mixed letters", "vOID tITAN", {}, "that name belongs to a factory preset" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Cases run in order over one folder, so files prepared by earlier cases are still there.
        if (c.prepare)
        {
            ASSERT_TRUE (c.prepare());
        }

        const auto filesBefore = folders.presets().findChildFiles (juce::File::findFiles, false).size();
        // Read before the save so a refused case can show the file unchanged; through a link this
        // reads the target.
        const auto contentBefore = presetFile (c.name).loadFileAsString();
        tree().setProperty ("presetName", "Before", nullptr);
        setParameter (processor.state, "eq2", 4.5f);

        const auto result = manager.savePreset (c.name);

        // An empty expected message stands for success.
        EXPECT_EQ (result.getErrorMessage(), c.refusal != nullptr ? c.refusal : "");
        EXPECT_EQ (outside.loadFileAsString(), "export PATH");
#if ! JUCE_WINDOWS
        juce::MemoryBlock guardedNow;
        EXPECT_TRUE (guarded.loadFileAsData (guardedNow));
        EXPECT_EQ (guardedNow, guardedBytes);
        EXPECT_EQ (modeOf (guarded), 0444);
#endif
        EXPECT_EQ (presetFile ("Coil").loadFileAsString(), presetWithMissingValues);
        EXPECT_EQ (hiddenFilesIn (folders.presets()), juce::StringArray()) << "no staging file is left";
        // Read-only is cleared so that later cases can write over the Guarded file.
        presetFile (c.name).setReadOnly (false);

        if (c.refusal != nullptr)
        {
            EXPECT_EQ (manager.getCurrentPreset(), "Before");
            EXPECT_EQ (folders.presets().findChildFiles (juce::File::findFiles, false).size(), filesBefore);
            EXPECT_EQ (presetFile (c.name).loadFileAsString(), contentBefore);
            continue;
        }

        EXPECT_EQ (manager.getCurrentPreset(), c.name);
        // Even when the name was a link before, the saved entry must now be a regular file.
        EXPECT_TRUE (presetFile (c.name).existsAsFile() && ! presetFile (c.name).isSymbolicLink());
        EXPECT_TRUE (manager.getAllPresets().contains (c.name));
        setParameter (processor.state, "eq2", -1.0f);
        EXPECT_TRUE (manager.loadPreset (c.name));
        EXPECT_NEAR (parameterValue (processor.state, "eq2"), 4.5f, 1e-5f);
    }
}

#if ! JUCE_WINDOWS
TEST_F (PresetManagerTest, aSaveIntoAFullOrReadOnlyFolderFailsWithAReasonAndLeavesEveryFileWhole)
{
    // restrict points to the RestrictedFolder method that limits the folder, and reason is the
    // message every save must then fail with.
    struct Case { const char* what; bool (tavrel::test::RestrictedFolder::*restrict)(); const char* reason; };
    const Case cases[] = {
        { "read-only folder", &tavrel::test::RestrictedFolder::makeReadOnly, "the presets folder cannot be written" },
        { "full file system", &tavrel::test::RestrictedFolder::fill, "the disk is full" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        tavrel::test::RestrictedFolder restricted (folders.presets());

        setParameter (processor.state, "eq1", 1.0f);
        // Precious is saved before the restriction, so there is an existing file the failed save
        // must leave whole.
        ASSERT_TRUE (manager.savePreset ("Precious").wasOk());
        const auto original = presetFile ("Precious").loadFileAsString();

        // When the restriction cannot be applied, the case is reported through rowCannotRun with
        // the text from RestrictedFolder::needsRoot and skipped.
        if (! (restricted.*c.restrict)())
        {
            tavrel::test::rowCannotRun (c.what, tavrel::test::RestrictedFolder::needsRoot().toStdString());
            continue;
        }

        // Over an existing preset and under a new name alike.
        for (const char* name : { "Precious", "Fresh" })
        {
            tree().setProperty ("presetName", "Before", nullptr);
            setParameter (processor.state, "eq1", -6.0f);

            const auto result = manager.savePreset (name);
            EXPECT_TRUE (result.failed()) << name;
            EXPECT_EQ (result.getErrorMessage(), c.reason) << name;
            EXPECT_EQ (manager.getCurrentPreset(), "Before") << name;
            EXPECT_EQ (presetFile ("Precious").loadFileAsString(), original) << name;
            EXPECT_FALSE (presetFile ("Fresh").exists()) << name;
            EXPECT_EQ (hiddenFilesIn (folders.presets()), juce::StringArray()) << name;
        }
    }
}

TEST_F (PresetManagerTest, replacingAPresetKeepsItsPermissionBitsAndAReadOnlyPresetIsRefused)
{
    struct Case { mode_t mode; bool replaced; };
    // 0640, 0600 and 0664 let the owner write and must survive a replace; 0444 does not, so that
    // save must be refused.
    for (const auto& c : { Case { 0640, true }, Case { 0600, true }, Case { 0664, true }, Case { 0444, false } })
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.mode));
        setParameter (processor.state, "eq1", 1.0f);
        // Deleting first makes each save create a fresh file, whose mode the chmod then sets.
        ASSERT_TRUE (presetFile ("Kept").deleteFile());
        ASSERT_TRUE (manager.savePreset ("Kept").wasOk());
        const auto original = presetFile ("Kept").loadFileAsString();
        ASSERT_EQ (::chmod (presetFile ("Kept").getFullPathName().toRawUTF8(), c.mode), 0);

        setParameter (processor.state, "eq1", -3.0f);
        const auto result = manager.savePreset ("Kept");

        struct stat info {};
        ASSERT_EQ (::stat (presetFile ("Kept").getFullPathName().toRawUTF8(), &info), 0);
        // The mode must be exactly the one set, so a replace carries the old file's mode over to
        // the new file.
        EXPECT_EQ (info.st_mode & 07777, c.mode);
        EXPECT_EQ (result.wasOk(), c.replaced);
        EXPECT_EQ (presetFile ("Kept").loadFileAsString() != original, c.replaced);
        EXPECT_EQ (result.getErrorMessage(), c.replaced ? "" : "the preset is read-only");

        ::chmod (presetFile ("Kept").getFullPathName().toRawUTF8(), 0644);
    }
}
#endif

TEST_F (PresetManagerTest, stagingFilesLeftByACrashAreRemovedWhenTheServiceStartsAndBeforeASave)
{
    // Two files share the .tavrel- form and differ only in age, so which one the cleanup removes
    // depends on the modification time.
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5);
    auto makeFile = [this] (const char* name, juce::Time modified)
    {
        const auto file = folders.presets().getChildFile (name);
        EXPECT_TRUE (file.replaceWithText ("partial"));
        EXPECT_TRUE (file.setLastModificationTime (modified));
    };

    // This old .tavrel- file and the old hidden name ending in a UUID and .saving are the two that
    // start-up must remove.
    makeFile (".tavrel-0123456789abcdef.saving", longAgo);
    makeFile (".Old Tone.preset.3f2a9c1e-0000-4000-8000-000000000000.saving", longAgo);
    makeFile (".tavrel-fedcba9876543210.saving", juce::Time::getCurrentTime()); // another instance's save in progress
    // Neither file matches a staging form: one is hidden but has neither form, the other is not
    // hidden, and both must stay.
    makeFile (".other.saving", longAgo);
    makeFile ("notes.saving", longAgo);

    // Constructing a second manager runs the start-up cleanup on the same folder.
    Service::PresetManager another (processor.state);

    auto left = hiddenFilesIn (folders.presets());
    left.sort (false);
    EXPECT_EQ (left, juce::StringArray ({ ".other.saving", ".tavrel-fedcba9876543210.saving" }));
    EXPECT_TRUE (folders.presets().getChildFile ("notes.saving").existsAsFile());

    // A save clears them too.
    makeFile (".tavrel-00000000ffffffff.saving", longAgo);
    // An old staging file made after start-up is removed by the next save.
    ASSERT_TRUE (manager.savePreset ("Next").wasOk());
    EXPECT_FALSE (folders.presets().getChildFile (".tavrel-00000000ffffffff.saving").exists());
}
