#include "PresetTestEnvironment.h"
#include "support/TestWavFiles.h"

#include "../support/MessagePump.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using tavrel::test::pumpMessages;
using tavrel::test::ScopedPresetFolders;
using tavrel::test::setParameter;

namespace
{
/** Counts the change notifications of a box, as the editor's handler would see them. */
struct ChangeCounter : juce::ComboBox::Listener
{
    explicit ChangeCounter (juce::ComboBox& b) : box (b) { box.addListener (this); }
    ~ChangeCounter() override { box.removeListener (this); }
    void comboBoxChanged (juce::ComboBox*) override { ids.push_back (box.getSelectedId()); }

    juce::ComboBox& box;
    std::vector<int> ids;
};

class IRSelectionTest : public ::testing::Test
{
protected:
    ScopedPresetFolders folders;
    std::unique_ptr<EqAudioProcessor> processor = std::make_unique<EqAudioProcessor>();

    juce::ValueTree& tree() { return processor->apvts.state; }

    /** The folder example: b.wav, A.wav, c.WAV, notes.txt and sub/d.wav. */
    juce::File makeCustomFolder()
    {
        const auto folder = folders.root.getChildFile ("irs");
        EXPECT_TRUE (tavrel::test::writeExampleIRFolder (folder, { { 48000.0 }, { 44100.0 }, { 48000.0 }, { 48000.0 } }));
        return folder;
    }

    /** Empties the cabinet mailbox, as the audio thread would. */
    void drainPendingIR()
    {
        std::shared_ptr<dsp::ImpulseResponse> taken;
        processor->pendingIR.takeInto (taken);
    }
};
} // namespace

TEST_F (IRSelectionTest, aFreshProcessorSelectsAndPostsTheFirstFactoryResponse)
{
    EXPECT_EQ (processor->factoryIRBox.getSelectedId(), 1);
    EXPECT_EQ (processor->factoryIRBox.getText(), "Tavrel 1");
    EXPECT_EQ (processor->pendingIR.peekPending(), processor->factoryIRs[0]);
    EXPECT_NE (processor->factoryIRs[0], nullptr);
    EXPECT_TRUE (processor->irEnabled.load());
    EXPECT_TRUE (tree().hasProperty ("lastTouchedDropdown"));
    EXPECT_TRUE ((bool) tree()["lastTouchedDropdown"]);
    EXPECT_EQ (processor->customIRBox.getSelectedId(), 0);
    EXPECT_EQ (processor->activeIRBox, &processor->factoryIRBox);
}

TEST_F (IRSelectionTest, theFactoryBranchPostsTheChosenResponseOrSwitchesTheCabinetOff)
{
    struct Case { float selection; int expectedId; int posted; bool enabled; };
    const Case cases[] = { { 4.0f, 5, 4, true }, { 17.0f, 18, 17, true }, { 18.0f, 19, -1, false }, { 0.0f, 1, 0, true } };

    for (const auto& c : cases)
    {
        drainPendingIR();
        setParameter (processor->apvts, "ir selection", c.selection);
        processor->applyIRSelection();

        EXPECT_EQ (processor->factoryIRBox.getSelectedId(), c.expectedId) << c.selection;
        EXPECT_EQ (processor->irEnabled.load(), c.enabled) << c.selection;
        if (c.posted >= 0)
            EXPECT_EQ (processor->pendingIR.peekPending(), processor->factoryIRs[(size_t) c.posted]) << c.selection;
        else
            EXPECT_FALSE (processor->pendingIR.hasPending()) << c.selection;
    }
}

TEST_F (IRSelectionTest, theCustomBranchSelectsTheStoredFileAsynchronouslyAndLeavesPostingToTheHandler)
{
    const auto folder = makeCustomFolder();
    ChangeCounter counter (processor->customIRBox);

    tree().setProperty ("lastTouchedDropdown", false, nullptr);
    tree().setProperty ("customIR", folder.getChildFile ("b.wav").getFullPathName(), nullptr);
    drainPendingIR();
    processor->applyIRSelection();

    EXPECT_EQ (processor->activeIRBox, &processor->customIRBox);
    ASSERT_EQ (processor->customIRBox.getNumItems(), 4);
    EXPECT_EQ (processor->customIRBox.getItemText (0), "A");
    EXPECT_EQ (processor->customIRBox.getSelectedId(), 2);
    EXPECT_FALSE (processor->pendingIR.hasPending()) << "the handler posts, not the selection";
    EXPECT_TRUE (counter.ids.empty()) << "the notification is asynchronous";

    pumpMessages();
    EXPECT_EQ (counter.ids, std::vector<int> ({ 2 }));

    // "Off" stored: the box goes to its last item.
    tree().setProperty ("customIrOff", true, nullptr);
    processor->applyIRSelection();
    pumpMessages();
    EXPECT_EQ (processor->customIRBox.getSelectedId(), 4);
    EXPECT_EQ (counter.ids.back(), 4);
}

TEST_F (IRSelectionTest, aStoredPathOutsideTheListOrWithLetterCaseChangedSelectsNothing)
{
    const auto folder = makeCustomFolder();
    tree().setProperty ("lastTouchedDropdown", false, nullptr);
    tree().setProperty ("customIR", folder.getChildFile ("c.WAV").getFullPathName(), nullptr);
    processor->applyIRSelection();
    pumpMessages();

    EXPECT_EQ (processor->findCustomIRIndex (folder.getChildFile ("c.WAV").getFullPathName()), 2);
    EXPECT_EQ (processor->findCustomIRIndex (folder.getChildFile ("C.wav").getFullPathName()), -1);
    EXPECT_EQ (processor->findCustomIRIndex (folder.getChildFile ("sub/d.wav").getFullPathName()), -1);

    // The file went away: the cabinet is cleared and the earlier list is searched.
    folder.getChildFile ("c.WAV").deleteFile();
    processor->customIRBox.setSelectedId (1, juce::dontSendNotification);
    drainPendingIR();
    processor->applyIRSelection();
    EXPECT_TRUE (processor->pendingIR.isClearRequestPending());
    EXPECT_EQ (processor->customIRBox.getSelectedId(), 3);
}

TEST_F (IRSelectionTest, theCustomBranchWithoutAStoredFileClearsTheCabinetAndSelectsTheStoredOption)
{
    const auto folder = makeCustomFolder();
    tree().setProperty ("lastTouchedDropdown", false, nullptr);
    tree().setProperty ("customIR", folder.getChildFile ("A.wav").getFullPathName(), nullptr);
    processor->applyIRSelection();
    pumpMessages();

    tree().removeProperty ("customIR", nullptr);
    const bool enabledBefore = processor->irEnabled.load();
    drainPendingIR();
    processor->applyIRSelection();

    EXPECT_TRUE (processor->pendingIR.isClearRequestPending());
    EXPECT_EQ (processor->customIRBox.getNumItems(), 4) << "the list stays";
    EXPECT_EQ (processor->customIRBox.getSelectedId(), 0);
    EXPECT_EQ (processor->irEnabled.load(), enabledBefore);

    tree().setProperty ("customIROption", 3, nullptr);
    processor->applyIRSelection();
    EXPECT_EQ (processor->customIRBox.getSelectedId(), 3);
}

TEST_F (IRSelectionTest, preparationRebuildsForTheHostRateAndAppliesTheSelectionAgain)
{
    setParameter (processor->apvts, "ir selection", 6.0f);
    drainPendingIR();
    const auto before = processor->factoryIRs[6];

    processor->prepareToPlay (44100.0, 256);

    EXPECT_NE (processor->factoryIRs[6], before) << "rebuilt for the new rate";
    EXPECT_EQ (processor->pendingIR.peekPending(), processor->factoryIRs[6]);
    EXPECT_EQ (processor->factoryIRBox.getSelectedId(), 7);
}
