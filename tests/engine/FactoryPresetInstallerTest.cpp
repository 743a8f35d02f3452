/*
 * Tests that building an EqAudioProcessor writes the twenty embedded presets into the preset
 * folder with the same bytes as the embedded resources. Each copy passes through a uniquely named
 * file in the temporary folder, and that file is removed afterwards. Other tests reinstall single
 * presets by number, reject numbers outside 1 to 20, and log one error per preset when the
 * temporary folder cannot be written. Each test works in the folders of a ScopedPresetFolders. The
 * final test starts copies of this test program and installs in all of them at once. The copies
 * stay in step through ready-, go and report- files in a shared folder.
 */
#include "PresetTestEnvironment.h"

#include "BinaryData.h"
#include "PresetManager.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <vector>

using tavrel::test::parameterValue;
using tavrel::test::ScopedPresetFolders;

namespace
{
juce::MemoryBlock embeddedPreset (int k)
{
    int size = 0;
    // Resource names follow "_<k>_preset"; for example, k = 17 gives "_17_preset".
    const char* data = BinaryData::getNamedResource (("_" + juce::String (k) + "_preset").toRawUTF8(), size);
    // A missing resource gives an empty block, which the size checks in the tests then report.
    return data != nullptr ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
}

// Becomes the current logger while it exists and clears it on destruction, so it must be declared
// before the processor and outlive it to catch what construction logs.
class CapturingLogger : public juce::Logger
{
public:
    CapturingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

class FactoryPresetInstallerTest : public ::testing::Test
{
protected:
    ScopedPresetFolders folders;

    // Preset k, counted from 1, is installed under the k-th name in Service::factoryPresetNames
    // with ".preset" added.
    juce::File installed (int k) const
    {
        return folders.presets().getChildFile (Service::factoryPresetNames[(size_t) (k - 1)] + ".preset");
    }
};
} // namespace

TEST_F (FactoryPresetInstallerTest, constructionWritesAllTwentyFilesByteIdenticalToTheEmbeddedOnes)
{
    EqAudioProcessor processor;

    // The processor is only constructed here, and presetName is expected to be the twentieth name.
    EXPECT_EQ (processor.apvts.state["presetName"].toString(), "Void Titan");
    // A non-recursive file count equal to numFactoryPresets rules out any staging file left beside
    // the presets.
    EXPECT_EQ (folders.presets().findChildFiles (juce::File::findFiles, false).size(), Service::numFactoryPresets);

    for (int k = 1; k <= Service::numFactoryPresets; ++k)
    {
        const auto embedded = embeddedPreset (k);
        // ASSERT, so a missing resource stops the test instead of comparing against an empty
        // block.
        ASSERT_GT (embedded.getSize(), 0u) << k;

        juce::MemoryBlock onDisk;
        ASSERT_TRUE (installed (k).loadFileAsData (onDisk)) << k;
        EXPECT_EQ (onDisk, embedded) << Service::factoryPresetNames[(size_t) (k - 1)];
    }
}

TEST_F (FactoryPresetInstallerTest, constructionLeavesNoFileInTheTemporaryFolder)
{
    EqAudioProcessor processor;
    // The search is recursive and includes directories, so any leftover file or folder from the
    // copies fails this test.
    EXPECT_EQ (folders.temporary.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), 0);
}

TEST_F (FactoryPresetInstallerTest, reinstallingRestoresEditedAndDeletedFactoryFiles)
{
    EqAudioProcessor processor;
    installed (17).replaceWithText ("<Corvalith presetName=\"mine\"/>");
    installed (4).deleteFile();

    // Each reinstall overwrites an edited file or recreates a deleted one from the embedded bytes.
    processor.installFactoryPreset (17);
    processor.installFactoryPreset (4);

    juce::MemoryBlock coil, matrix;
    installed (17).loadFileAsData (coil);
    installed (4).loadFileAsData (matrix);
    EXPECT_EQ (coil, embeddedPreset (17));
    EXPECT_EQ (matrix, embeddedPreset (4));
    // The state takes the name of the preset installed last, here preset 4.
    EXPECT_EQ (processor.apvts.state["presetName"].toString(), "Matrix");
}

TEST_F (FactoryPresetInstallerTest, loadingTheInstalledFleshReaverNamesItAfterTheFile)
{
    EqAudioProcessor processor;
    processor.presetManager->loadPreset ("Flesh Reaver");

    // The loaded state is named after the installed file, while the attribute inside still reads
    // "2. Flash Reaver".
    EXPECT_EQ (processor.apvts.state["presetName"].toString(), "Flesh Reaver");
    EXPECT_TRUE (installed (2).loadFileAsString().contains ("presetName=\"2. Flash Reaver\""));
    // A tolerance is used because the stored 9.3 is the nearest 32-bit grid point, not the decimal
    // value.
    EXPECT_NEAR (parameterValue (processor.apvts, "amp gain"), 9.3f, 1e-5f);
}

TEST_F (FactoryPresetInstallerTest, eachCopyIsANewFileOfItsOwnAndWhatLiesInTheTemporaryFolderIsLeftAlone)
{
    EqAudioProcessor processor;

    // What another process, or an earlier version, left under the preset's own name.
    const auto leftover = folders.temporary.getChildFile ("Singularity.preset");
    ASSERT_TRUE (leftover.replaceWithText ("another process's copy"));

    const auto embedded = embeddedPreset (1);
    // Two calls with the same name must yield two distinct files in the temporary folder, each
    // starting with "tavrel-Singularity-" and neither being the leftover.
    auto first = processor.readPresetXmlViaTempFile (embedded.getData(), embedded.getSize(), "Singularity.preset");
    auto second = processor.readPresetXmlViaTempFile (embedded.getData(), embedded.getSize(), "Singularity.preset");

    for (const auto* result : { &first, &second })
    {
        EXPECT_TRUE (result->written);
        EXPECT_EQ (result->file.getParentDirectory(), folders.temporary);
        EXPECT_TRUE (result->file.getFileName().startsWith ("tavrel-Singularity-")) << result->file.getFileName();
        EXPECT_EQ (result->file.getFileExtension(), ".preset");
        juce::MemoryBlock onDisk;
        EXPECT_TRUE (result->file.loadFileAsData (onDisk));
        EXPECT_EQ (onDisk, embedded);
        ASSERT_NE (result->xml, nullptr);
        EXPECT_EQ (result->xml->getTagName(), "Corvalith");
    }
    EXPECT_NE (first.file, second.file);
    EXPECT_NE (first.file, leftover);
    EXPECT_EQ (leftover.loadFileAsString(), "another process's copy");

    const char junk[] = "not a preset";
    // Bytes that are not XML are still written to a file, but parsing yields a null xml.
    auto broken = processor.readPresetXmlViaTempFile (junk, sizeof (junk) - 1, "Junk.preset");
    EXPECT_TRUE (broken.written);
    EXPECT_EQ (broken.xml, nullptr);

    // An installation removes its own copy and nothing else.
    first.file.deleteFile();
    second.file.deleteFile();
    broken.file.deleteFile();
    // After the three copies are removed, installing preset 1 must leave only the leftover, so the
    // expected count is 1.
    processor.installFactoryPreset (1);
    EXPECT_EQ (folders.temporary.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 1);
    EXPECT_EQ (leftover.loadFileAsString(), "another process's copy");
}

TEST_F (FactoryPresetInstallerTest, anUnwritableTemporaryFolderLogsOneLinePerPresetAndConstructionGoesOn)
{
    // A plain file where the temporary folder should be: nothing can be written inside it.
    const auto blocked = folders.root.getChildFile ("blocked");
    // The variable is set before the processor is built, so its construction sees the blocked
    // path.
    blocked.replaceWithText ("x");
    tavrel::test::setEnvironmentVariable (ScopedPresetFolders::temporaryFolderVariable, blocked.getFullPathName());

    CapturingLogger logger;
    EqAudioProcessor processor;

    juce::StringArray errors;
    for (const auto& line : logger.lines)
        if (line.startsWith ("Error: File does not exist at "))
            errors.add (line);

    // Exactly one "File does not exist" line per preset, and the first one is for Singularity
    // inside the blocked path.
    ASSERT_EQ (errors.size(), Service::numFactoryPresets);
    const auto firstPath = errors[0].fromFirstOccurrenceOf ("Error: File does not exist at ", false, false);
    EXPECT_EQ (juce::File (firstPath).getParentDirectory(), blocked) << errors[0];
    EXPECT_TRUE (juce::File (firstPath).getFileName().startsWith ("tavrel-Singularity-")) << errors[0];
    // Nothing reaches the preset folder when no temporary copy could be written.
    EXPECT_EQ (folders.presets().findChildFiles (juce::File::findFiles, false).size(), 0);
    EXPECT_EQ (processor.apvts.state["presetName"].toString(), "Singularity");
}

TEST_F (FactoryPresetInstallerTest, numbersOutsideTheTableInstallNothing)
{
    EqAudioProcessor processor;
    // The folder is emptied after construction, so any file found afterwards comes from the calls
    // below.
    folders.presets().deleteRecursively();
    folders.presets().createDirectory();

    processor.installFactoryPreset (0);
    processor.installFactoryPreset (21);
    processor.installFactoryPreset (-3);
    // 0, 21 and -3 all fall outside 1 to numFactoryPresets and must create nothing.
    EXPECT_EQ (folders.presets().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 0);
}

namespace
{
// Processes that start together (a host scanning plug-ins in parallel
// processes, several standalones) install the same presets through the same
// temporary folder at once. The test below starts copies of this program
// which, told so by this variable ("<meeting folder>|<index>"), act as one
// such process each.
const char* const installerProcessVariable = "TAVREL_INSTALLER_PROCESS";
// Eight processes each run ten rounds of all twenty presets, which makes 1600 installs after the
// installs done at construction.
constexpr int installerProcesses = 8;
constexpr int installerRounds = 10;

/** One of the processes: builds a processor (which installs the presets),
    waits until the others have too, installs them again and again, and
    writes what it logged to its report. */
void runAsInstallerProcess (const juce::String& setting)
{
    // The setting is split at its last "|"; for example, "/tmp/r/meeting|3" gives folder
    // "/tmp/r/meeting" and index "3".
    const juce::File meeting (setting.upToLastOccurrenceOf ("|", false, false));
    const auto index = setting.fromLastOccurrenceOf ("|", false, false);

    CapturingLogger logger;
    {
        EqAudioProcessor processor;
        // Marks this process ready only after its construction-time install has finished.
        meeting.getChildFile ("ready-" + index).create();

        const auto go = meeting.getChildFile ("go");
        // The counter adds up sleep time in 2 ms steps, so the wait ends after about 120 s even
        // without "go" and the rounds then run anyway.
        for (int waited = 0; ! go.exists() && waited < 120 * 1000; waited += 2)
            juce::Thread::sleep (2);

        for (int round = 0; round < installerRounds; ++round)
            for (int k = 1; k <= Service::numFactoryPresets; ++k)
                processor.installFactoryPreset (k);
    }

    // The report starts with "done" and gains only lines beginning with "Error"; it is written
    // after the processor's scope ends, so logging from destruction is included.
    juce::StringArray report { "done" };
    for (const auto& line : logger.lines)
        if (line.startsWith ("Error"))
            report.add (line);
    meeting.getChildFile ("report-" + index).replaceWithText (report.joinIntoString ("\n"));
}
} // namespace

TEST (FactoryPresetInstallerProcesses, processesInstallingAtOnceLeaveAllTwentyFilesWholeAndNoTemporaryFile)
{
    // Only the started copies have the variable set, so in them this test becomes one installer
    // process and returns without running the parent's checks.
    if (const auto setting = tavrel::test::environmentVariable (installerProcessVariable))
        return runAsInstallerProcess (*setting);

    ScopedPresetFolders folders;
    const tavrel::test::Watchdog watchdog ("factory installers in several processes", std::chrono::seconds (600));
    const auto meeting = folders.root.getChildFile ("meeting");
    ASSERT_TRUE (meeting.createDirectory().wasOk());

    // This program again, running only this test, in the same presets and
    // temporary folders (the environment is inherited).
    const juce::StringArray command { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                      "--gtest_filter=FactoryPresetInstallerProcesses.*" };
    std::vector<std::unique_ptr<juce::ChildProcess>> processes;
    {
        // The copies must not inherit the sharding variables, or googletest could assign this test
        // to another shard and skip it; these two settings last only for this block.
        const tavrel::test::ScopedEnvironment noShards ("GTEST_TOTAL_SHARDS", std::nullopt);
        const tavrel::test::ScopedEnvironment noShardIndex ("GTEST_SHARD_INDEX", std::nullopt);
        for (int i = 0; i < installerProcesses; ++i)
        {
            // Each copy gets its own index in the variable, set only while that copy is started.
            const tavrel::test::ScopedEnvironment role (installerProcessVariable,
                                                        meeting.getFullPathName() + "|" + juce::String (i));
            processes.push_back (std::make_unique<juce::ChildProcess>());
            // Standard output and error are captured so a failing copy's output can be printed
            // below.
            EXPECT_TRUE (processes.back()->start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)) << i;
        }
    }

    // Once every process has built its processor, all install at the same time.
    const auto startedWaiting = juce::Time::getMillisecondCounter();
    // Waits up to 240 s, checking every 5 ms, for all eight ready- files.
    while (meeting.findChildFiles (juce::File::findFiles, false, "ready-*").size() < installerProcesses
           && juce::Time::getMillisecondCounter() - startedWaiting < 240 * 1000)
        juce::Thread::sleep (5);
    EXPECT_EQ (meeting.findChildFiles (juce::File::findFiles, false, "ready-*").size(), installerProcesses);
    // Creating "go" releases every waiting copy at nearly the same moment.
    ASSERT_TRUE (meeting.getChildFile ("go").create().wasOk());

    for (int i = 0; i < installerProcesses; ++i)
    {
        // Read to the end, which comes when the process ends (the watchdog
        // ends a process that never does).
        auto& process = *processes[(size_t) i];
        const auto output = process.readAllProcessOutput();
        EXPECT_TRUE (process.waitForProcessToFinish (60 * 1000)) << i;
        // A nonzero exit code prints that copy's whole output, including its own googletest
        // failures.
        EXPECT_EQ (process.getExitCode(), 0u) << "process " << i << ":\n" << output;
        // "done" alone: it ran to the end and logged no error.
        EXPECT_EQ (meeting.getChildFile ("report-" + juce::String (i)).loadFileAsString(), juce::String ("done")) << "process " << i;
    }

    // Both lists are sorted and joined, so a missing or extra file shows up as a readable text
    // difference.
    juce::StringArray expectedNames, presetFolderNames;
    for (const auto& name : Service::factoryPresetNames)
        expectedNames.add (name + ".preset");
    for (const auto& file : folders.presets().findChildFiles (juce::File::findFilesAndDirectories, false))
        presetFolderNames.add (file.getFileName());
    expectedNames.sort (false);
    presetFolderNames.sort (false);

    // Wine's ReplaceFileW first moves the replaced file aside to an "rf*.tmp"
    // file of its own beside it, and leaves that file behind when another
    // process has moved the target away in between. That is Wine's, not ours:
    // left out under Wine alone, and counted.
    if (tavrel::test::runsUnderWine())
    {
        const auto before = presetFolderNames.size();
        // Iterates backwards so each removal shifts only entries that were already checked.
        for (int i = presetFolderNames.size(); --i >= 0;)
            if (presetFolderNames[i].matchesWildcard ("rf*.tmp", true))
                presetFolderNames.remove (i);
        std::cout << "[   NOTE   ] Wine's ReplaceFileW left " << before - presetFolderNames.size()
                  << " file(s) rf*.tmp in the presets folder" << std::endl;
    }
    EXPECT_EQ (presetFolderNames.joinIntoString ("\n"), expectedNames.joinIntoString ("\n")) << "no staging file is left";
    // Matching bytes show that no install, running at the same time as the others, left a partial
    // or mixed file.
    for (int k = 1; k <= Service::numFactoryPresets; ++k)
    {
        juce::MemoryBlock onDisk;
        const auto& name = Service::factoryPresetNames[(size_t) (k - 1)];
        EXPECT_TRUE (folders.presets().getChildFile (name + ".preset").loadFileAsData (onDisk)) << name;
        EXPECT_EQ (onDisk, embeddedPreset (k)) << name;
    }

    juce::StringArray left;
    // A recursive listing, so staging files in subfolders are also counted.
    for (const auto& file : folders.temporary.findChildFiles (juce::File::findFilesAndDirectories, true))
        left.add (file.getFileName());
    EXPECT_EQ (left.joinIntoString ("\n"), juce::String()) << "the temporary folder is empty";
}
