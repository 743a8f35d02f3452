#include "PresetTestEnvironment.h"

#include "BinaryData.h"
#include "PresetManager.h"

#include <gtest/gtest.h>

using tavrel::test::parameterValue;
using tavrel::test::ScopedPresetFolders;

namespace
{
juce::MemoryBlock embeddedPreset (int k)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (("_" + juce::String (k) + "_preset").toRawUTF8(), size);
    return data != nullptr ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
}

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

    juce::File installed (int k) const
    {
        return folders.presets().getChildFile (Service::factoryPresetNames[(size_t) (k - 1)] + ".preset");
    }
};
} // namespace

TEST_F (FactoryPresetInstallerTest, constructionWritesAllTwentyFilesByteIdenticalToTheEmbeddedOnes)
{
    EqAudioProcessor processor;

    EXPECT_EQ (processor.apvts.state["presetName"].toString(), "Void Titan");
    EXPECT_EQ (folders.presets().findChildFiles (juce::File::findFiles, false).size(), Service::numFactoryPresets);

    for (int k = 1; k <= Service::numFactoryPresets; ++k)
    {
        const auto embedded = embeddedPreset (k);
        ASSERT_GT (embedded.getSize(), 0u) << k;

        juce::MemoryBlock onDisk;
        ASSERT_TRUE (installed (k).loadFileAsData (onDisk)) << k;
        EXPECT_EQ (onDisk, embedded) << Service::factoryPresetNames[(size_t) (k - 1)];
    }
}

TEST_F (FactoryPresetInstallerTest, constructionLeavesNoFileInTheTemporaryFolder)
{
    EqAudioProcessor processor;
    EXPECT_EQ (folders.temporary.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), 0);
}

TEST_F (FactoryPresetInstallerTest, reinstallingRestoresEditedAndDeletedFactoryFiles)
{
    EqAudioProcessor processor;
    installed (17).replaceWithText ("<Corvalith presetName=\"mine\"/>");
    installed (4).deleteFile();

    processor.installFactoryPreset (17);
    processor.installFactoryPreset (4);

    juce::MemoryBlock coil, matrix;
    installed (17).loadFileAsData (coil);
    installed (4).loadFileAsData (matrix);
    EXPECT_EQ (coil, embeddedPreset (17));
    EXPECT_EQ (matrix, embeddedPreset (4));
    EXPECT_EQ (processor.apvts.state["presetName"].toString(), "Matrix");
}

TEST_F (FactoryPresetInstallerTest, loadingTheInstalledFleshReaverNamesItAfterTheFile)
{
    EqAudioProcessor processor;
    processor.presetManager->loadPreset ("Flesh Reaver");

    EXPECT_EQ (processor.apvts.state["presetName"].toString(), "Flesh Reaver");
    EXPECT_TRUE (installed (2).loadFileAsString().contains ("presetName=\"2. Flash Reaver\""));
    EXPECT_NEAR (parameterValue (processor.apvts, "amp gain"), 9.3f, 1e-5f);
}

TEST_F (FactoryPresetInstallerTest, aLeftoverTemporaryCopyIsReplacedNotAppendedTo)
{
    EqAudioProcessor processor;
    const auto temp = folders.temporary.getChildFile ("Singularity.preset");
    temp.replaceWithText (juce::String::repeatedString ("leftover ", 1000));

    const auto embedded = embeddedPreset (1);
    auto result = processor.readPresetXmlViaTempFile (embedded.getData(), embedded.getSize(), "Singularity.preset");

    EXPECT_EQ (result.file, temp);
    juce::MemoryBlock onDisk;
    temp.loadFileAsData (onDisk);
    EXPECT_EQ (onDisk, embedded);
    ASSERT_NE (result.xml, nullptr);
    EXPECT_EQ (result.xml->getTagName(), "Corvalith");

    const char junk[] = "not a preset";
    EXPECT_EQ (processor.readPresetXmlViaTempFile (junk, sizeof (junk) - 1, "Junk.preset").xml, nullptr);
}

TEST_F (FactoryPresetInstallerTest, anUnwritableTemporaryFolderLogsOneLinePerPresetAndConstructionGoesOn)
{
    // A plain file where the temporary folder should be: nothing can be written inside it.
    const auto blocked = folders.root.getChildFile ("blocked");
    blocked.replaceWithText ("x");
    tavrel::test::setEnvironmentVariable (ScopedPresetFolders::temporaryFolderVariable, blocked.getFullPathName());

    CapturingLogger logger;
    EqAudioProcessor processor;

    juce::StringArray errors;
    for (const auto& line : logger.lines)
        if (line.startsWith ("Error: File does not exist at "))
            errors.add (line);

    ASSERT_EQ (errors.size(), Service::numFactoryPresets);
    EXPECT_EQ (errors[0], "Error: File does not exist at " + blocked.getChildFile ("Singularity.preset").getFullPathName());
    EXPECT_EQ (folders.presets().findChildFiles (juce::File::findFiles, false).size(), 0);
    EXPECT_EQ (processor.apvts.state["presetName"].toString(), "Singularity");
}

TEST_F (FactoryPresetInstallerTest, numbersOutsideTheTableInstallNothing)
{
    EqAudioProcessor processor;
    folders.presets().deleteRecursively();
    folders.presets().createDirectory();

    processor.installFactoryPreset (0);
    processor.installFactoryPreset (21);
    processor.installFactoryPreset (-3);
    EXPECT_EQ (folders.presets().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 0);
}
