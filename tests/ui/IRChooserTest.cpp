/*
 * Drives the impulse-response choosers through the editor's central panel and checks what reaches
 * the processor: the response posted for the audio thread, the cabinet on/off flag, the "ir
 * selection" parameter and the properties stored in the state tree. The fixture writes a folder of
 * example responses, builds an editor and drains anything posted during construction, so each test
 * starts with nothing pending. The factory and custom combo boxes each end in an Off entry, and
 * the step buttons walk both as one ring. The last test lists a folder of thousands of files and
 * checks that only the chosen one is opened and built.
 */
#include "PluginEditor.h"
#include "engine/PresetTestEnvironment.h"
#include "support/FilesOpenedIn.h"
#include "support/MessagePump.h"
#include "support/TestWavFiles.h"
#include "support/TestProcessor.h"
#include "support/Watchdog.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

using tavrel::test::pumpMessages;

namespace
{
/** An editor on a fresh processor, and a folder of impulse responses:
    b.wav, A.wav and c.WAV, plus notes.txt and a sub-folder with d.wav. */
struct IRChooserFixture : ::testing::Test
{
    IRChooserFixture()
    {
        folder = folders.root.getChildFile ("cabinets");
        // Each pair gives the sample rate and length in samples of one example response.
        EXPECT_TRUE (tavrel::test::writeExampleIRFolder (folder, { { 48000.0, 64 }, { 48000.0, 32 }, { 48000.0, 16 }, { 48000.0, 8 } }));

        editor = std::make_unique<EqAudioProcessorEditor> (*processor, processor->apvts);
        pumpMessages();
        // Drains whatever construction posted, so a later takePosted returns only what the test
        // itself caused.
        takePosted();
    }

    ~IRChooserFixture() override
    {
        // The editor goes first, and pending messages are delivered while the processor still
        // exists.
        editor.reset();
        pumpMessages();
    }

    CentralComponents& panel() { return editor->centralComponents; }
    juce::ComboBox& factoryBox() { return processor->factoryIRBox; }
    juce::ComboBox& customBox() { return processor->customIRBox; }

    /** The response last posted to the audio thread, taken as the audio thread would. */
    std::shared_ptr<dsp::ImpulseResponse> takePosted()
    {
        std::shared_ptr<dsp::ImpulseResponse> posted;
        // Once taken, nothing is left pending; the tests rely on a second call returning null to
        // show that a response was posted only once.
        processor->pendingIR.takeInto (posted);
        return posted;
    }

    /** Chooses an entry as the user would in a box's menu. */
    void choose (juce::ComboBox& box, int id)
    {
        // Asynchronous notification, as a menu click gives; the pump then delivers the box's
        // change to its listener.
        box.setSelectedId (id, juce::sendNotificationAsync);
        pumpMessages();
    }

    void click (juce::TextButton& button)
    {
        panel().handleIRButtonClick (&button);
        pumpMessages();
    }

    // The parameter holds the zero-based index: factory id 7 reads as 6, and the factory Off entry
    // (id 19) reads as 18.
    int irSelection() { return (int) processor->apvts.getRawParameterValue ("ir selection")->load(); }
    juce::var property (const char* name) { return processor->apvts.state.getProperty (name); }

    tavrel::test::ScopedPresetFolders folders;
    juce::File folder;
    std::unique_ptr<EqAudioProcessor> processor = tavrel::test::makeProcessor();
    std::unique_ptr<EqAudioProcessorEditor> editor;
};
} // namespace

TEST_F (IRChooserFixture, ChoosingAFactoryItemPostsItsResponseAndRecordsTheChoice)
{
    panel().captionLabel.setText ("PRESET", juce::dontSendNotification);
    // Id 7 is the seventh entry, hence factoryIRs[6]. Choosing it also sets the custom box to its
    // last entry and clears the caption.
    choose (factoryBox(), 7);

    EXPECT_EQ (takePosted(), processor->factoryIRs[6]);
    EXPECT_TRUE (processor->irEnabled.load());
    EXPECT_EQ (irSelection(), 6);
    EXPECT_EQ (customBox().getSelectedId(), customBox().getNumItems());
    EXPECT_TRUE ((bool) property ("lastTouchedDropdown"));
    EXPECT_EQ (processor->activeIRBox, &factoryBox());
    EXPECT_EQ (panel().captionLabel.getText(), "");
}

TEST_F (IRChooserFixture, PickingAFileMakesItsFolderTheCustomListAndItsResponseTheCabinet)
{
    // Id 19 is the factory Off entry; picking a file must still move the choice to the custom list
    // from there.
    for (const int factoryBefore : { 3, 19 }) // also when the factory "Off" was chosen before
    {
        choose (factoryBox(), factoryBefore);
        takePosted();
        panel().valueLabel.setText ("7.0", juce::dontSendNotification);

        const auto picked = folder.getChildFile ("b.wav");
        panel().handleIRFileChosen (picked);

        // notes.txt and the sub-folder's d.wav are left out and the rest is sorted regardless of
        // case: A, b, c, then Off. That makes b id 2 and customIRs[1].
        ASSERT_EQ (customBox().getNumItems(), 4) << "A, b, c and Off";
        EXPECT_EQ (customBox().getText(), "b");
        EXPECT_EQ (customBox().getSelectedId(), 2);
        EXPECT_EQ (factoryBox().getSelectedId(), 19);
        EXPECT_EQ (takePosted(), processor->customIRs[1]);
        EXPECT_TRUE (processor->irEnabled.load());
        EXPECT_EQ (property ("customIR").toString(), picked.getFullPathName());
        EXPECT_FALSE ((bool) property ("customIrOff"));
        EXPECT_FALSE ((bool) property ("lastTouchedDropdown"));
        EXPECT_EQ (processor->activeIRBox, &customBox());
        EXPECT_EQ (panel().captionLabel.getText(), "");
        EXPECT_EQ (panel().valueLabel.getText(), "");

        // Further pumping must post nothing more, because the box was set without notification.
        pumpMessages();
        EXPECT_EQ (takePosted(), nullptr) << "selected without notification: posted once";
    }
}

TEST_F (IRChooserFixture, ACancelledDialogChangesNothing)
{
    choose (factoryBox(), 4);
    takePosted();
    const auto stateBefore = processor->apvts.state.createCopy();

    // An empty File stands for a dialog the user closed without picking a file.
    panel().handleIRFileChosen (juce::File());
    pumpMessages();

    EXPECT_EQ (takePosted(), nullptr);
    EXPECT_TRUE (processor->irEnabled.load());
    EXPECT_EQ (factoryBox().getSelectedId(), 4);
    EXPECT_TRUE (processor->apvts.state.isEquivalentTo (stateBefore));
}

TEST_F (IRChooserFixture, AFileTheScanCannotUseTurnsTheCabinetOffButIsStillRecorded)
{
    // A text file alone in its folder leaves the scan nothing usable, so the cabinet goes off
    // while the path is still stored in "customIR".
    const auto notAResponse = folders.root.getChildFile ("empty-folder").getChildFile ("notes.txt");
    notAResponse.create();

    panel().handleIRFileChosen (notAResponse);

    EXPECT_FALSE (processor->irEnabled.load());
    EXPECT_EQ (property ("customIR").toString(), notAResponse.getFullPathName());
    EXPECT_EQ (factoryBox().getSelectedId(), 19);
}

TEST_F (IRChooserFixture, TheStepButtonsWalkBothListsAsOneRing)
{
    // Every case below starts from the custom list A, b, c, Off (ids 1 to 4).
    panel().handleIRFileChosen (folder.getChildFile ("b.wav")); // custom list A, b, c, Off

    enum class Box { factory, custom };
    struct Case
    {
        const char* button;
        Box startBox;
        int startId;
        Box endBox;
        int endId;
        bool cabinetOn;
    };
    // Factory ids 1 to 19, then custom ids 1 to 4, form one ring. Stepping past either end lands
    // on the other box's first or last entry; for example, ">" from custom Off (id 4) reaches
    // factory id 1.
    const Case cases[] = {
        { ">", Box::factory, 18, Box::factory, 19, false },
        { ">", Box::factory, 19, Box::custom, 1, true },
        { ">", Box::custom, 4, Box::factory, 1, true },
        { ">", Box::custom, 2, Box::custom, 3, true },
        { "<", Box::factory, 5, Box::factory, 4, true },
        { "<", Box::factory, 1, Box::custom, 4, false }, // custom "Off" already shown: handled directly
        { "<", Box::custom, 3, Box::custom, 2, true },
        { "<", Box::custom, 1, Box::factory, 19, false }, // factory "Off" already shown: handled directly
    };

    for (const auto& c : cases)
    {
        const auto where = juce::String (c.button) + (c.startBox == Box::factory ? " from factory " : " from custom ")
                         + juce::String (c.startId);
        choose (c.startBox == Box::factory ? factoryBox() : customBox(), c.startId);
        // Discards what choosing the start posted, so only a response posted by the click is
        // compared.
        takePosted();

        click (juce::String (c.button) == ">" ? panel().irNextButton : panel().irPreviousButton);

        auto& endBox = c.endBox == Box::factory ? factoryBox() : customBox();
        auto& otherBox = c.endBox == Box::factory ? customBox() : factoryBox();
        EXPECT_EQ (endBox.getSelectedId(), c.endId) << where;
        EXPECT_EQ (otherBox.getSelectedId(), otherBox.getNumItems()) << where << ": the other box shows its Off";
        EXPECT_EQ (processor->activeIRBox, &endBox) << where;
        EXPECT_EQ (processor->irEnabled.load(), c.cabinetOn) << where;

        if (c.endBox == Box::factory)
        {
            // The stored index is one below the box id, as in the other tests.
            EXPECT_EQ (irSelection(), c.endId - 1) << where;
            EXPECT_TRUE ((bool) property ("lastTouchedDropdown")) << where;
        }
        else
        {
            EXPECT_EQ ((bool) property ("customIrOff"), ! c.cabinetOn) << where;
            EXPECT_FALSE ((bool) property ("lastTouchedDropdown")) << where;
        }

        // A response is posted only when the cabinet ends up on, so only then is there one to
        // compare.
        if (c.cabinetOn)
        {
            EXPECT_EQ (takePosted(), c.endBox == Box::factory ? processor->factoryIRs[(size_t) c.endId - 1]
                                                               : processor->customIRs[(size_t) c.endId - 1])
                << where;
        }
    }
}

TEST_F (IRChooserFixture, WithoutACustomListNextStepsThroughAnEmptyCustomBoxBackToTheFactoryList)
{
    ASSERT_EQ (customBox().getNumItems(), 0);
    choose (factoryBox(), 19);

    // The step goes to custom id 1, which an empty box cannot show, so the box reads 0 and the
    // cabinet stays off with "customIrOff" set.
    click (panel().irNextButton);
    EXPECT_EQ (customBox().getSelectedId(), 0) << "id 1 names no item";
    EXPECT_FALSE (processor->irEnabled.load());
    EXPECT_TRUE ((bool) property ("customIrOff"));
    EXPECT_EQ (processor->activeIRBox, &customBox());

    click (panel().irPreviousButton);
    EXPECT_FALSE (processor->irEnabled.load()) << "still no cabinet";

    // This next step leaves the empty custom box for factory id 1 and turns the cabinet on.
    click (panel().irNextButton);
    EXPECT_EQ (factoryBox().getSelectedId(), 1);
    EXPECT_TRUE (processor->irEnabled.load());
}

TEST_F (IRChooserFixture, AFactoryBoxShowingNothingStoresTheOffChoiceNotTheFirstResponse)
{
    choose (factoryBox(), 5);
    // Id 0 means the box shows nothing. The listener is then called directly, and the stored index
    // must be 18 (Off), not 0.
    factoryBox().setSelectedId (0, juce::dontSendNotification);
    panel().comboBoxChanged (&factoryBox());

    EXPECT_FALSE (processor->irEnabled.load());
    EXPECT_EQ (irSelection(), 18);
}

// A state that names a file of a cabinet library of thousands of files: a
// restore or a preparation lists the folder (names only: no other file of it
// is opened) before it returns, on a host thread as on the message thread,
// and only the chosen response is ever built and posted, with or without an
// editor.
TEST_F (IRChooserFixture, ARestoreOrPreparationNamingALargeFolderListsItBeforeReturningAndBuildsOnlyTheChosenResponse)
{
    // Three thousand copies of one 64-sample response, named "cab 00000" to "cab 02999". The
    // chosen file is index 1234, so id 1235, in a box of 3001 entries including Off.
    constexpr int numFiles = 3000;
    const auto library = folders.root.getChildFile ("library");
    library.createDirectory();
    const auto first = library.getChildFile ("cab 00000.wav");
    ASSERT_TRUE (tavrel::test::writeImpulseWav (first, 48000.0, 64));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (first.loadFileAsData (bytes));
    for (int i = 1; i < numFiles; ++i)
        ASSERT_TRUE (library.getChildFile ("cab " + juce::String (i).paddedLeft ('0', 5) + ".wav").replaceWithData (bytes.getData(), bytes.getSize()));
    const auto chosen = library.getChildFile ("cab 01234.wav");

    // A state that names the chosen file with the custom list active and on, serialised as a host
    // would store it.
    auto tree = processor->apvts.copyState();
    tree.setProperty ("lastTouchedDropdown", false, nullptr);
    tree.setProperty ("customIR", chosen.getFullPathName(), nullptr);
    tree.setProperty ("customIrOff", false, nullptr);
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), state);

    struct Case
    {
        const char* what;
        bool onHostThread;
        bool restore; // else a preparation, with the library's file already in the state
        bool withEditor;
    };
    const Case cases[] = {
        { "restored on a host thread", true, true, true },
        { "restored on the message thread", false, true, true },
        { "prepared on a host thread", true, false, true },
        { "prepared on the message thread", false, false, true },
        // The editor goes for good here.
        { "restored on a host thread, no editor", true, true, false },
        { "prepared on a host thread, no editor", true, false, false },
    };

    for (const auto& c : cases)
    {
        const tavrel::test::Watchdog watchdog (c.what);

        // Another list first, so that the call has to list the library.
        if (c.withEditor)
        {
            panel().handleIRFileChosen (folder.getChildFile ("b.wav"));
        }
        else
        {
            // With no editor, the processor applies the selection itself, and the custom box still
            // lists the example folder.
            editor.reset();
            processor->apvts.state.setProperty ("customIR", folder.getChildFile ("b.wav").getFullPathName(), nullptr);
            processor->applyIRSelection();
            ASSERT_EQ (customBox().getText(), "b") << c.what;
        }
        takePosted();
        if (! c.restore)
            processor->apvts.state.setProperty ("customIR", chosen.getFullPathName(), nullptr);

        const auto enter = [&]
        {
            if (c.restore)
                processor->setStateInformation (state.getData(), (int) state.getSize());
            else
                processor->prepareToPlay (44100.0, 256);
        };

        // Records which files in the library are opened while it lives; the assert ties the test
        // to whether watching is available here.
        tavrel::test::FilesOpenedIn opened (library);
        ASSERT_EQ (opened.isWatching(), tavrel::test::FilesOpenedIn::available);

        // A wait for the message thread that gave up would return before the
        // list is made (and leave the work running behind the host's back).
        int listedOnReturn = 0;
        if (c.onHostThread)
        {
            std::atomic<bool> returned { false };
            std::thread host ([&]
            {
                enter();
                // The list size is read on the calling thread right after the call returns, before
                // any later message delivery could fill it.
                listedOnReturn = processor->customIRPaths.size();
                returned = true;
            });
            // Messages keep being delivered while the host thread works, so any part of the call
            // handed to the message thread can run.
            while (! returned.load())
            {
                pumpMessages();
                juce::Thread::sleep (1);
            }
            host.join();
        }
        else
        {
            enter();
            listedOnReturn = processor->customIRPaths.size();
        }
        EXPECT_EQ (listedOnReturn, numFiles) << c.what;

        pumpMessages();
        EXPECT_EQ (customBox().getNumItems(), numFiles + 1) << c.what;
        EXPECT_EQ (customBox().getSelectedId(), 1235) << c.what;
        const auto posted = takePosted();
        ASSERT_NE (posted, nullptr) << c.what;
        EXPECT_EQ (posted, processor->customIRs[1234]) << c.what;
        const auto rate = processor->currentSampleRate.load();
        // The expected taps are built from the file at 48 kHz, then from that data at the
        // processor's current rate, and compared with the posted response.
        EXPECT_EQ (posted->GetTaps(), dsp::ImpulseResponse (dsp::ImpulseResponse (chosen.getFullPathName().toStdString(), 48000.0).GetData(), rate).GetTaps()) << c.what;
        EXPECT_TRUE (processor->irEnabled.load()) << c.what;
        // All 3000 slots exist, but only the chosen one may hold a built response.
        EXPECT_EQ (std::count_if (processor->customIRs.begin(), processor->customIRs.end(), [] (const auto& r) { return r != nullptr; }), 1)
            << c.what << ": only the chosen response is built";

        // The chosen file is read when it is not kept from an earlier case.
        auto openedNames = opened.names();
        // Apart from the chosen file, no file of the library may have been opened.
        openedNames.erase (chosen.getFileName());
        EXPECT_TRUE (openedNames.empty()) << c.what << ": also opened " << openedNames.size() << " other files, such as "
                                          << (openedNames.empty() ? juce::String() : *openedNames.begin());
    }
}
