/*
 * Checks how the processor turns stored selection state into a cabinet response. The factory box
 * follows the "ir selection" parameter. The custom box follows the state tree's customIR path, its
 * customIrOff flag and its customIROption. The tree's lastTouchedDropdown decides which box
 * applies, and activeIRBox records that choice. Responses are posted into pendingIR, the mailbox
 * the audio thread takes from. The mailbox is drained before each step, so whatever is peeked or
 * taken afterwards came from that step.
 */
#include "PresetTestEnvironment.h"
#include "PluginEditor.h"
#include "PresetManager.h"
#include "PresetPanel.h"
#include "support/TestWavFiles.h"

#include "../support/MessagePump.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using tavrel::test::pumpMessages;
using tavrel::test::ScopedPresetFolders;
using tavrel::test::setParameter;

namespace
{
// Each test gets temporary preset folders and a new processor. The processor may be replaced
// partway through a test, and tree() always reads the current one.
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
        // One rate for each WAV file the helper writes into the example folder.
        EXPECT_TRUE (tavrel::test::writeExampleIRFolder (folder, { { 48000.0 }, { 44100.0 }, { 48000.0 }, { 48000.0 } }));
        return folder;
    }

    /** Empties the cabinet mailbox, as the audio thread would. */
    void drainPendingIR() { takePosted(); }

    /** The response waiting in the cabinet mailbox (none for a clearing
        request), taken as the audio thread would. */
    std::shared_ptr<dsp::ImpulseResponse> takePosted()
    {
        std::shared_ptr<dsp::ImpulseResponse> taken;
        processor->pendingIR.takeInto (taken);
        return taken;
    }
};

/** Builds a processor for every case, on one thread: kept out of the
    threaded runs of the selection suite. */
class CustomCabinetSelectionTest : public IRSelectionTest {};
} // namespace

TEST_F (IRSelectionTest, aFreshProcessorSelectsAndPostsTheFirstFactoryResponse)
{
    // A new processor sits on factory id 1, "Tavrel 1". It posts factoryIRs[0], enables the
    // cabinet and marks the factory box as the one last touched, while the custom box has no
    // selection.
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
    // Parameter values count from zero and item ids from one. Selection 4 shows id 5 and posts
    // factoryIRs[4]. Selection 18 is past the eighteen factory responses: it shows id 19, Off,
    // disables the cabinet and posts nothing, which posted -1 stands for.
    const Case cases[] = { { 4.0f, 5, 4, true }, { 17.0f, 18, 17, true }, { 18.0f, 19, -1, false }, { 0.0f, 1, 0, true } };

    for (const auto& c : cases)
    {
        // Draining first means the hasPending check in the Off case reflects only this step.
        drainPendingIR();
        setParameter (processor->apvts, "ir selection", c.selection);
        // Setting the parameter is not enough here: applyIRSelection turns it into a box selection
        // and a post.
        processor->applyIRSelection();

        EXPECT_EQ (processor->factoryIRBox.getSelectedId(), c.expectedId) << c.selection;
        EXPECT_EQ (processor->irEnabled.load(), c.enabled) << c.selection;
        if (c.posted >= 0)
            EXPECT_EQ (processor->pendingIR.peekPending(), processor->factoryIRs[(size_t) c.posted]) << c.selection;
        else
            EXPECT_FALSE (processor->pendingIR.hasPending()) << c.selection;
    }
}

// A restore, a preset choice and a preparation that name a custom cabinet
// make it sound themselves, built for the current rate, whether or not an
// editor is open; an open editor's box shows it and posts nothing again.
TEST_F (CustomCabinetSelectionTest, aCustomCabinetNamedByARestoreAPresetOrAPreparationSoundsWithOrWithoutAnEditor)
{
    enum class Entry { restore, presetChoice, preparation };
    struct Case
    {
        Entry entry;
        double rate;
        bool withEditor;
        bool customOff;
        bool fileMissing;
    };

    // Three entries times two editor states, times three rates and two Off states plus one
    // missing-file case, gives 3 × 2 × 7 = 42 cases. The missing file is tried only at 48 kHz.
    std::vector<Case> cases;
    for (const auto entry : { Entry::restore, Entry::presetChoice, Entry::preparation })
        for (const bool withEditor : { false, true })
        {
            for (const double rate : { 44100.0, 48000.0, 96000.0 })
                for (const bool customOff : { false, true })
                    cases.push_back ({ entry, rate, withEditor, customOff, false });
            cases.push_back ({ entry, 48000.0, withEditor, false, true });
        }

    const auto folder = makeCustomFolder();
    const auto chosen = folder.getChildFile ("b.wav"); // recorded at 48 kHz, item 2 of A, b, c, Off
    const auto missing = folder.getChildFile ("gone.wav");
    juce::Label caption, value;

    for (const auto& c : cases)
    {
        const auto where = juce::String (c.entry == Entry::restore ? "restore" : c.entry == Entry::presetChoice ? "preset" : "preparation")
                         + " at " + juce::String (c.rate) + (c.withEditor ? ", editor" : ", no editor")
                         + (c.customOff ? ", custom Off" : "") + (c.fileMissing ? ", file missing" : "");
        SCOPED_TRACE (where);

        // A new processor for each case, so builds, posts and box states left by the previous case
        // cannot satisfy this one.
        processor = std::make_unique<EqAudioProcessor>();
        // The preparation case starts from another rate, so that the old build could keep playing.
        processor->prepareToPlay (c.entry == Entry::preparation ? (c.rate == 48000.0 ? 44100.0 : 48000.0) : c.rate, 512);

        std::unique_ptr<EqAudioProcessorEditor> editor;
        if (c.withEditor)
            editor = std::make_unique<EqAudioProcessorEditor> (*processor, processor->apvts);
        // With no editor, the preset bar on its own.
        std::unique_ptr<Gui::PresetPanel> presetBar;
        // A standalone bar is made only when a preset is chosen with no editor; with an editor,
        // the editor's own preset panel is used.
        if (c.entry == Entry::presetChoice && ! c.withEditor)
            presetBar = std::make_unique<Gui::PresetPanel> (*processor->presetManager, *processor, caption, value);

        // The state that names the custom cabinet; the processor plays factory 1.
        auto named = processor->apvts.copyState();
        // False here makes the custom box the one that applies.
        named.setProperty ("lastTouchedDropdown", false, nullptr);
        named.setProperty ("customIR", (c.fileMissing ? missing : chosen).getFullPathName(), nullptr);
        named.setProperty ("customIrOff", c.customOff, nullptr);

        if (c.entry == Entry::restore)
        {
            juce::MemoryBlock blob;
            // Packs the named state into the AudioProcessor XML blob, the form setStateInformation
            // receives from a host.
            juce::AudioProcessor::copyXmlToBinary (*named.createXml(), blob);
            drainPendingIR();
            processor->setStateInformation (blob.getData(), (int) blob.getSize());
        }
        else if (c.entry == Entry::presetChoice)
        {
            // The preset is saved from the named state and then the factory state is put back.
            // Only choosing the preset can then bring the custom cabinet in.
            const auto factory = processor->apvts.copyState();
            processor->apvts.replaceState (named);
            processor->presetManager->savePreset ("Custom Cab");
            processor->apvts.replaceState (factory);
            drainPendingIR();
            auto& bar = c.withEditor ? editor->centralComponents.presetPanel : *presetBar;
            // The list is refreshed so that the new "Custom Cab" can be found by name. Pumping
            // messages then lets any asynchronous work from the choice run.
            bar.refreshPresetLists (true, juce::dontSendNotification);
            bar.selectPresetByName ("Custom Cab", false);
            pumpMessages();
        }
        else
        {
            // Only the three selection properties are copied into the live tree, so they take
            // effect solely through the prepareToPlay call below.
            for (const auto* property : { "lastTouchedDropdown", "customIR", "customIrOff" })
                tree().setProperty (property, named[property], nullptr);
            drainPendingIR();
            processor->prepareToPlay (c.rate, 512);
        }

        // This must be read before takePosted, because taking empties the mailbox.
        const bool clearRequested = processor->pendingIR.isClearRequestPending();
        const auto posted = takePosted();

        if (c.fileMissing)
        {
            EXPECT_TRUE (clearRequested) << "the file is gone: the cabinet is cleared";
            EXPECT_EQ (processor->customIRBox.getSelectedId(), 0);
        }
        else if (c.customOff)
        {
            EXPECT_EQ (posted, nullptr);
            EXPECT_FALSE (processor->irEnabled.load());
            // Id 4 is the custom Off item that follows A, b and c.
            EXPECT_EQ (processor->customIRBox.getSelectedId(), 4) << "the custom Off";
            EXPECT_TRUE ((bool) tree()["customIrOff"]);
        }
        else
        {
            ASSERT_NE (posted, nullptr);
            // b.wav is position 1 in the case-insensitive order A, b, c.
            EXPECT_EQ (posted, processor->customIRs[1]);
            // b.wav is at 48 kHz, so the 44100 and 96000 cases show it was built for the host's
            // rate, not the file's.
            EXPECT_EQ (posted->GetSampleRate(), c.rate) << "built for the current rate";
            EXPECT_TRUE (processor->irEnabled.load());
            EXPECT_EQ (processor->customIRBox.getSelectedId(), 2);
            EXPECT_EQ (processor->customIRBox.getText(), "b");
            EXPECT_EQ (tree()["customIR"].toString(), chosen.getFullPathName());
            EXPECT_FALSE ((bool) tree()["customIrOff"]);
        }

        if (! c.fileMissing)
        {
            // Id 19 is the factory box's Off item.
            EXPECT_EQ (processor->factoryIRBox.getSelectedId(), 19) << "the factory box shows Off";
            EXPECT_EQ (processor->activeIRBox, &processor->customIRBox);
        }

        // Pumping gives an asynchronous box notification the chance to post a second time; the
        // mailbox must stay empty.
        pumpMessages();
        EXPECT_FALSE (processor->pendingIR.hasPending()) << "posted once, not again by the box";

        // The bar and the editor are destroyed, and their messages pumped, before the next case
        // replaces the processor they were built from.
        presetBar.reset();
        editor.reset();
        pumpMessages();
    }
}

TEST_F (IRSelectionTest, aStoredPathOutsideTheListOrWithLetterCaseChangedSelectsNothing)
{
    const auto folder = makeCustomFolder();
    tree().setProperty ("lastTouchedDropdown", false, nullptr);
    tree().setProperty ("customIR", folder.getChildFile ("c.WAV").getFullPathName(), nullptr);
    processor->applyIRSelection();
    pumpMessages();

    // The lookup compares full paths exactly. The listed c.WAV is index 2, while C.wav, which
    // differs only in case, and sub/d.wav, which sits in a sub-folder and is never listed, both
    // give -1.
    EXPECT_EQ (processor->findCustomIRIndex (folder.getChildFile ("c.WAV").getFullPathName()), 2);
    EXPECT_EQ (processor->findCustomIRIndex (folder.getChildFile ("C.wav").getFullPathName()), -1);
    EXPECT_EQ (processor->findCustomIRIndex (folder.getChildFile ("sub/d.wav").getFullPathName()), -1);

    // The file went away: the scan clears the cabinet and the earlier list is
    // searched. Its entry sounds again when the box did not show it yet, as
    // choosing it there would; a box already showing it changes nothing.
    ASSERT_NE (processor->customIRs[2], nullptr);
    // The taps are kept so that, once the file is gone, the response posted from the earlier list
    // can be matched to the earlier build.
    const auto earlierTaps = processor->customIRs[2]->GetTaps();
    folder.getChildFile ("c.WAV").deleteFile();

    // With id 1 (A) shown, the stored c is not yet on screen, so its earlier entry is posted
    // again. With id 3 shown, nothing changes and only the scan's clearing request is left.
    for (const int shownBefore : { 1, 3 })
    {
        processor->customIRBox.setSelectedId (shownBefore, juce::dontSendNotification);
        drainPendingIR();
        processor->applyIRSelection();
        EXPECT_EQ (processor->customIRBox.getSelectedId(), 3) << shownBefore;
        if (shownBefore == 3)
        {
            EXPECT_TRUE (processor->pendingIR.isClearRequestPending()) << shownBefore;
        }
        else
        {
            const auto posted = processor->pendingIR.peekPending();
            ASSERT_NE (posted, nullptr) << shownBefore;
            EXPECT_EQ (posted->GetTaps(), earlierTaps) << shownBefore;
            EXPECT_TRUE (processor->irEnabled.load()) << shownBefore;
        }
    }
}

TEST_F (IRSelectionTest, theCustomBranchWithoutAStoredFileClearsTheCabinetAndSelectsTheStoredOption)
{
    const auto folder = makeCustomFolder();
    tree().setProperty ("lastTouchedDropdown", false, nullptr);
    tree().setProperty ("customIR", folder.getChildFile ("A.wav").getFullPathName(), nullptr);
    processor->applyIRSelection();
    pumpMessages();

    // Removing customIR leaves the custom branch with no stored file. The ASSERT below confirms
    // that the previous apply had turned the cabinet on.
    tree().removeProperty ("customIR", nullptr);
    ASSERT_TRUE (processor->irEnabled.load());
    drainPendingIR();
    processor->applyIRSelection();

    // Nothing selected, as a choice of no item in the box: the cabinet is off.
    EXPECT_TRUE (processor->pendingIR.isClearRequestPending());
    // The four items are A, b, c and Off.
    EXPECT_EQ (processor->customIRBox.getNumItems(), 4) << "the list stays";
    EXPECT_EQ (processor->customIRBox.getSelectedId(), 0);
    EXPECT_FALSE (processor->irEnabled.load());
    EXPECT_TRUE ((bool) tree()["customIrOff"]);
    EXPECT_EQ (processor->factoryIRBox.getSelectedId(), 19);

    // A stored option names an item, which is chosen as in the box.
    tree().setProperty ("customIROption", 3, nullptr);
    processor->applyIRSelection();
    EXPECT_EQ (processor->customIRBox.getSelectedId(), 3);
    EXPECT_EQ (processor->pendingIR.peekPending(), processor->customIRs[2]);
    EXPECT_TRUE (processor->irEnabled.load());
}

TEST_F (IRSelectionTest, preparationRebuildsForTheHostRateAndAppliesTheSelectionAgain)
{
    // Factory selection 6, item id 7, is set and its post drained, so any post seen below comes
    // from prepareToPlay.
    setParameter (processor->apvts, "ir selection", 6.0f);
    drainPendingIR();
    const auto before = processor->factoryIRs[6];

    processor->prepareToPlay (44100.0, 256);

    // A different pointer shows that the entry was built again for 44100 Hz.
    EXPECT_NE (processor->factoryIRs[6], before) << "rebuilt for the new rate";
    EXPECT_EQ (processor->pendingIR.peekPending(), processor->factoryIRs[6]);
    EXPECT_EQ (processor->factoryIRBox.getSelectedId(), 7);
}
