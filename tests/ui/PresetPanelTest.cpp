/*
 * Tests the preset bar against a real processor whose presets sit in folders made for each test:
 * picking entries in the factory and custom boxes, stepping with "<" and ">", saving, deleting,
 * selecting by name, and refusing presets that do not load. Each test drives the bar through its
 * controls or public methods. It then pumps the message loop, because picks posted with
 * sendNotificationAsync only take effect once messages are handled. Results are read back from the
 * preset manager, the processor's slot names and saved state properties, the two labels handed to
 * the bar, and the processor's fade-in flag. takeFadeIn reads and clears that flag, so each check
 * sees only the loads made since the previous one.
 */
#include "PresetPanel.h"
#include "PluginEditor.h"
#include "PresetManager.h"
#include "engine/PresetTestEnvironment.h"
#include "support/MessagePump.h"
#include "support/RequiredCases.h"
#include "support/RestrictedFolder.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

using tavrel::test::parameterValue;
using tavrel::test::pumpMessages;
using tavrel::test::setParameter;

namespace
{
/** A processor in a presets folder of its own, and a preset bar on it with the
    control panel's two labels. */
struct PresetPanelFixture : ::testing::Test
{
    PresetPanelFixture()
    {
        // This runs after every member is built, so the preset folders and the processor already
        // exist. The bar keeps the caption and value labels and writes into them when a preset
        // loads.
        panel = std::make_unique<Gui::PresetPanel> (*processor->presetManager, *processor, caption, value);
        // The bounds checked in LaysOutSixControlsInOneRow follow from this size. An 8-pixel
        // margin leaves 964 by 33, which the six controls and their five 8-pixel gaps fill
        // exactly: 924 + 40 = 964.
        panel->setSize (980, 49);
    }

    ~PresetPanelFixture() override
    {
        // The panel goes first because it refers to the processor and labels. Members are
        // destroyed only after this body, so the pump below still runs queued messages while those
        // members are alive.
        panel.reset();
        pumpMessages();
    }

    juce::String currentPreset() const { return processor->presetManager->getCurrentPreset(); }
    // Reading and clearing in one step means a later check sees only loads that happened after
    // this call.
    bool takeFadeIn() { return processor->fadeInPending.exchange (false); }

    /** The value a preset file stores for a parameter. */
    float valueInFile (const juce::String& preset, const juce::String& id) const
    {
        // Yields null when the file is missing or is not XML, and both cases return the same fixed
        // value as an unmatched id.
        auto xml = juce::parseXML (Service::PresetManager::fileForPreset (preset));
        if (xml == nullptr)
            return -12345.0f;
        // The first PARAM child whose id matches wins; later duplicates are never read.
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == id)
                return (float) param->getDoubleAttribute ("value");
        return -12345.0f;
    }

    /** Saves the current state as a user preset, a little apart in time from the last one. */
    void saveUserPreset (const juce::String& name)
    {
        // The pause gives consecutive saves different file times. The custom box lists user
        // presets newest first, and the stepping tests rely on that order.
        juce::Thread::sleep (20);
        processor->presetManager->savePreset (name);
    }

    // Declared first, so the folders exist before the processor is made and outlive it on
    // destruction.
    tavrel::test::ScopedPresetFolders folders;
    std::unique_ptr<EqAudioProcessor> processor = tavrel::test::makeProcessor();
    // Declared before the panel, so both labels are still alive while the panel is destroyed.
    juce::Label caption, value;
    std::unique_ptr<Gui::PresetPanel> panel;
};
} // namespace

TEST_F (PresetPanelFixture, StartsWithTheListsFilledAndTheCurrentPresetShownWithoutLoadingIt)
{
    // The bar is built with the factory list filled, and its first entry is "Singularity".
    EXPECT_EQ (panel->factoryPresetBox.getNumItems(), 20);
    EXPECT_EQ (panel->factoryPresetBox.getItemText (0), "Singularity");
    // Item IDs are 1-based: index 19 holds ID 20, so ID n is the n-th factory entry.
    EXPECT_EQ (panel->factoryPresetBox.getItemId (19), 20);
    EXPECT_EQ (panel->customPresetBox.getNumItems(), 0);
    // The factory box starts on the loaded preset's name without selecting it through a
    // notification.
    EXPECT_EQ (panel->factoryPresetBox.getText(), currentPreset());
    EXPECT_EQ (panel->customPresetBox.getTextWhenNothingSelected(), "Custom presets");
    EXPECT_EQ (panel->factoryPresetBox.getTextWhenNothingSelected(), "Factory presets");
    EXPECT_EQ (panel->activeSlot, 1);

    // Pumping flushes anything construction posted; no fade-in means nothing was loaded.
    pumpMessages();
    EXPECT_FALSE (takeFadeIn()) << "showing the current preset loads nothing";
}

TEST_F (PresetPanelFixture, LaysOutSixControlsInOneRow)
{
    const juce::Rectangle<int> expected[] = { { 8, 8, 186, 33 }, { 202, 8, 89, 33 }, { 299, 8, 186, 33 },
                                              { 493, 8, 186, 33 }, { 687, 8, 89, 33 }, { 784, 8, 188, 33 } };
    // Same order as expected above, left to right: Save, "<", factory box, custom box, ">",
    // Delete.
    const juce::Component* controls[] = { &panel->saveButton, &panel->previousButton, &panel->factoryPresetBox,
                                          &panel->customPresetBox, &panel->nextButton, &panel->deleteButton };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (controls[i]->getBounds(), expected[i]) << "control " << i;

    EXPECT_EQ (panel->saveButton.getButtonText(), "Save");
    EXPECT_EQ (panel->deleteButton.getButtonText(), "Delete");
    EXPECT_EQ (panel->previousButton.getButtonText(), "<");
    EXPECT_EQ (panel->nextButton.getButtonText(), ">");
}

TEST_F (PresetPanelFixture, APickLoadsThePresetArmsTheFadeInAndRemembersItInTheActiveSlot)
{
    // Sets up state that a pick must reset or keep: a changed gain, section 3, slot index 2 and
    // text in the value label.
    setParameter (processor->apvts, "input gain", 7.0f);
    processor->lastBottomButton = 3;
    processor->lastPresetButton = 2;
    value.setText ("8.0", juce::dontSendNotification);

    // ID 3 is the third factory entry.
    panel->factoryPresetBox.setSelectedId (3, juce::sendNotificationAsync); // "Iron Directive"
    // Before the pump nothing has happened, which proves the load runs from the message loop.
    EXPECT_FALSE (processor->fadeInPending.load()) << "the pick is handled asynchronously";
    pumpMessages();

    EXPECT_TRUE (takeFadeIn());
    EXPECT_EQ (currentPreset(), "Iron Directive");
    EXPECT_FLOAT_EQ (parameterValue (processor->apvts, "input gain"), valueInFile ("Iron Directive", "input gain"));
    // With activeSlot at 1 the name goes to index 0, the 1-based slot minus one.
    EXPECT_EQ (processor->presetSlotNames[0], "Iron Directive");
    EXPECT_EQ (processor->presetSlotNames[1], "Flesh Reaver") << "other slots keep their names";
    // A load returns the panel to section 0, both in the field and in the saved state.
    EXPECT_EQ (processor->lastBottomButton, 0);
    EXPECT_EQ ((int) processor->apvts.state.getProperty ("lastBottomButton"), 0);
    // The saved property keeps the processor's own value of 2, not anything stored in the preset
    // file.
    EXPECT_EQ ((int) processor->apvts.state.getProperty ("lastPresetButton"), 2) << "the active slot, not the file's";
    EXPECT_EQ (caption.getText(), "Iron Directive");
    // The value label is cleared, while the caption shows the preset's name.
    EXPECT_EQ (value.getText(), "");
    EXPECT_EQ (panel->customPresetBox.getSelectedId(), 0);
}

TEST_F (PresetPanelFixture, ThePresetNameGoesOnlyToASlotFromOneToFive)
{
    struct Case { int activeSlot; int changedIndex; };
    // Each case pairs an active slot with the slot-name index it may change. Slots 3 and 5 write
    // indices 2 and 4, while slots 0 and 6 lie outside 1 to 5 and write nothing.
    for (const auto& c : { Case { 3, 2 }, Case { 5, 4 }, Case { 0, -1 }, Case { 6, -1 } })
    {
        const auto before = processor->presetSlotNames;
        panel->activeSlot = c.activeSlot;
        // id % 20 + 1 always picks an entry other than the one shown, wrapping at the end. For
        // example, ID 20 becomes 20 % 20 + 1 = 1. Re-picking the shown entry would load nothing,
        // as the next test checks.
        panel->factoryPresetBox.setSelectedId (panel->factoryPresetBox.getSelectedId() % 20 + 1,
                                               juce::sendNotificationAsync);
        pumpMessages();

        for (int k = 0; k < 5; ++k)
        {
            if (k == c.changedIndex)
                EXPECT_EQ (processor->presetSlotNames[(size_t) k], currentPreset()) << "slot " << c.activeSlot;
            else
                EXPECT_EQ (processor->presetSlotNames[(size_t) k], before[(size_t) k]) << "slot " << c.activeSlot;
        }
    }
}

TEST_F (PresetPanelFixture, PickingTheEntryABoxAlreadyShowsLoadsNothing)
{
    setParameter (processor->apvts, "input gain", 7.0f);
    // Re-sending the ID the box already shows must not reload, so the hand-set gain of 7 survives.
    panel->factoryPresetBox.setSelectedId (panel->factoryPresetBox.getSelectedId(), juce::sendNotificationAsync);
    pumpMessages();

    EXPECT_FALSE (takeFadeIn());
    EXPECT_FLOAT_EQ (parameterValue (processor->apvts, "input gain"), 7.0f);
}

TEST_F (PresetPanelFixture, PreviousAndNextStepThroughBothListsAsOneRing)
{
    // Only factory presets: the ring is the factory list.
    panel->factoryPresetBox.setSelectedId (20, juce::sendNotificationAsync);
    pumpMessages();
    // Clears the flag so the next check counts only the ">" load.
    takeFadeIn();

    // From the last factory entry, ">" wraps to the first, since no user presets exist yet.
    panel->nextButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (panel->factoryPresetBox.getText(), "Singularity");
    EXPECT_EQ (currentPreset(), "Singularity");
    EXPECT_TRUE (takeFadeIn()) << "the second load, through the box, fades in";

    panel->previousButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (panel->factoryPresetBox.getText(), "Void Titan");

    // With user presets (newest first) the ring runs on into the custom box.
    saveUserPreset ("Older");
    saveUserPreset ("Newer");
    // Rebuilds both lists so the two saves appear. Loading "Void Titan" directly then puts the
    // current preset back at the end of the factory list.
    panel->refreshPresetLists (true, juce::dontSendNotification);
    processor->presetManager->loadPreset ("Void Titan");

    // From the last factory entry, ">" moves into the custom box at its newest entry and clears
    // the factory selection.
    panel->nextButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (panel->customPresetBox.getText(), "Newer");
    EXPECT_EQ (panel->factoryPresetBox.getSelectedId(), 0);

    panel->nextButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (panel->customPresetBox.getText(), "Older");

    // Past the oldest user preset, the ring wraps back to the first factory entry.
    panel->nextButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (panel->factoryPresetBox.getText(), "Singularity");
    EXPECT_EQ (panel->customPresetBox.getSelectedId(), 0);

    // Going back from the first factory entry wraps to the last custom entry. Because activeSlot
    // is still 1, the name is also stored at index 0.
    panel->previousButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (panel->customPresetBox.getText(), "Older") << "back from the first entry to the oldest user preset";
    EXPECT_EQ (processor->presetSlotNames[0], "Older");
}

TEST_F (PresetPanelFixture, SavingWritesThePresetUnderTheChosenNameAndReloadsItFromTheList)
{
    setParameter (processor->apvts, "input gain", 5.5f);

    // Only the file name without extension is used, so the path and ".wav" are dropped and the
    // preset is saved as "My Tone".
    panel->handleSaveResult (juce::File ("/somewhere/else/My Tone.wav"));
    EXPECT_TRUE (Service::PresetManager::fileForPreset ("My Tone").existsAsFile()) << "folder and extension play no part";
    // The custom box shows the new name straight away; the reload from the list follows on the
    // pump.
    EXPECT_EQ (panel->customPresetBox.getText(), "My Tone");
    EXPECT_EQ (panel->factoryPresetBox.getSelectedId(), 0);

    pumpMessages();
    EXPECT_TRUE (takeFadeIn());
    EXPECT_EQ (caption.getText(), "My Tone");
    EXPECT_EQ (processor->presetSlotNames[0], "My Tone");
    // Reloading the saved file brings back the 5.5 that was saved, so the change survives.
    EXPECT_FLOAT_EQ (parameterValue (processor->apvts, "input gain"), 5.5f);
}

TEST_F (PresetPanelFixture, TheFrameworksOwnSaveBrowserListsTheExistingPresets)
{
    // Where no native dialog exists (no zenity, no kdialog) the framework's own
    // browser shows only the files that the dialog's flags let it select.
    saveUserPreset ("My Tone");
    // "*." plus the extension matches preset files only, while the "*" folder pattern lets every
    // directory show.
    const juce::WildcardFileFilter presetFiles ("*." + Service::presetFileExtension, "*", "presets");
    // Built with the bar's own save flags, so the check covers exactly what the bar's dialog would
    // allow.
    juce::FileBrowserComponent browser (Gui::PresetPanel::saveDialogFlags, Service::presetsFolder(), &presetFiles, nullptr);

    EXPECT_TRUE (browser.isSaveMode());
    EXPECT_TRUE (browser.isFileSuitable (Service::PresetManager::fileForPreset ("My Tone")));
    EXPECT_FALSE (browser.isFileSuitable (Service::presetsFolder().getChildFile ("notes.txt")));
}

TEST_F (PresetPanelFixture, ACancelledOrRefusedSaveChangesNothingAndKeepsUnsavedChanges)
{
    const auto before = currentPreset();
    setParameter (processor->apvts, "input gain", 5.5f);

    // An empty File is a cancelled dialog; a name with a backslash is one the bar refuses. Both
    // must leave everything as it was.
    for (const auto& result : { juce::File(), juce::File ("/tmp/back\\slash.preset") })
    {
        panel->handleSaveResult (result);
        pumpMessages();

        EXPECT_FALSE (takeFadeIn()) << result.getFullPathName();
        EXPECT_EQ (currentPreset(), before);
        EXPECT_FLOAT_EQ (parameterValue (processor->apvts, "input gain"), 5.5f) << "nothing reloaded over the change";
        EXPECT_EQ (panel->customPresetBox.getNumItems(), 0);
    }
    // Proves the refused name left no file in the presets folder under any form of "back".
    EXPECT_EQ (Service::presetsFolder().findChildFiles (juce::File::findFiles, false, "*back*").size(), 0);
}

TEST_F (PresetPanelFixture, DeleteRemovesTheCurrentFileAndLeavesBothBoxesWithoutSelection)
{
    // ID 2 is the second factory entry.
    panel->factoryPresetBox.setSelectedId (2, juce::sendNotificationAsync); // "Flesh Reaver"
    pumpMessages();
    takeFadeIn();
    const auto slotNames = processor->presetSlotNames;
    const auto gain = parameterValue (processor->apvts, "input gain");

    panel->deleteButton.triggerClick();
    pumpMessages();

    // Delete removes the current preset's file and clears the current name, while parameters, slot
    // names and caption stay as they were.
    EXPECT_FALSE (Service::PresetManager::fileForPreset ("Flesh Reaver").exists());
    EXPECT_EQ (currentPreset(), "");
    EXPECT_EQ (panel->factoryPresetBox.getSelectedId(), 0);
    EXPECT_EQ (panel->customPresetBox.getSelectedId(), 0);
    // The name stays listed even though its file is gone.
    EXPECT_EQ (panel->factoryPresetBox.getItemText (1), "Flesh Reaver") << "a factory name stays listed";
    EXPECT_EQ (caption.getText(), "Flesh Reaver");
    EXPECT_EQ (processor->presetSlotNames, slotNames);
    EXPECT_FLOAT_EQ (parameterValue (processor->apvts, "input gain"), gain);
    EXPECT_FALSE (takeFadeIn());

    // With the current name gone, ">" starts from the first entry.
    panel->nextButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (currentPreset(), "Singularity");
}

TEST_F (PresetPanelFixture, SelectingByNameShowsSilentlyOrLoadsAndIgnoresUnknownNames)
{
    saveUserPreset ("Mine");
    panel->refreshPresetLists (true, juce::dontSendNotification);
    processor->presetManager->loadPreset ("Singularity");

    // True shows the name in its box without loading it, so "Singularity" stays current.
    panel->selectPresetByName ("Mine", true);
    pumpMessages();
    EXPECT_EQ (panel->customPresetBox.getText(), "Mine");
    EXPECT_EQ (panel->factoryPresetBox.getSelectedId(), 0);
    EXPECT_FALSE (takeFadeIn());
    EXPECT_EQ (currentPreset(), "Singularity");

    // False loads the preset and, since "Matrix" is a factory name, clears the custom box.
    panel->selectPresetByName ("Matrix", false);
    pumpMessages();
    EXPECT_TRUE (takeFadeIn());
    EXPECT_EQ (currentPreset(), "Matrix");
    EXPECT_EQ (panel->customPresetBox.getSelectedId(), 0);

    // An unknown name changes nothing; the factory box still shows "Matrix".
    panel->selectPresetByName ("No Such Preset", false);
    pumpMessages();
    EXPECT_FALSE (takeFadeIn());
    EXPECT_EQ (panel->factoryPresetBox.getText(), "Matrix");
}

TEST_F (PresetPanelFixture, APresetThatDoesNotLoadIsNeitherShownAsChosenNorRemembered)
{
    // Three ways a listed preset can fail to load: its file is deleted, it is an empty file, or it
    // holds text that is not XML.
    const std::pair<const char*, std::function<void()>> kinds[] = {
        { "Hivemind", [] { Service::PresetManager::fileForPreset ("Hivemind").deleteFile(); } },
        { "Empty", [] { Service::PresetManager::fileForPreset ("Empty").create(); } },
        { "Broken", [] { Service::PresetManager::fileForPreset ("Broken").replaceWithText ("{ \"not\": \"xml\" }"); } },
    };
    for (const auto& kind : kinds)
        kind.second();
    // The lists are rebuilt after the files are altered, so all three names are offered.
    panel->refreshPresetLists (false, juce::dontSendNotification);

    // Sets up a known state for each failed pick to leave alone: "Matrix" loaded and shown, its
    // caption, section 2, a gain of 3 and the current slot names.
    processor->presetManager->loadPreset ("Matrix");
    panel->selectPresetByName ("Matrix", true);
    caption.setText ("Matrix", juce::dontSendNotification);
    processor->lastBottomButton = 2;
    setParameter (processor->apvts, "input gain", 3.0f);
    const auto slotNames = processor->presetSlotNames;

    for (const auto& [name, make] : kinds)
    {
        SCOPED_TRACE (name);
        // Hidden before each attempt, so the visibility checked below comes from this failure
        // alone.
        panel->noticeLabel.setVisible (false);
        panel->selectPresetByName (name, false);
        pumpMessages();

        EXPECT_FALSE (takeFadeIn());
        EXPECT_EQ (currentPreset(), "Matrix");
        EXPECT_EQ (panel->factoryPresetBox.getText(), "Matrix") << "the box shows what is loaded";
        EXPECT_EQ (panel->customPresetBox.getSelectedId(), 0);
        EXPECT_EQ (processor->presetSlotNames, slotNames);
        EXPECT_EQ (caption.getText(), "Matrix");
        EXPECT_EQ (processor->lastBottomButton, 2) << "no section reset";
        EXPECT_FLOAT_EQ (parameterValue (processor->apvts, "input gain"), 3.0f);
        EXPECT_TRUE (panel->noticeLabel.isVisible());
        EXPECT_EQ (panel->noticeLabel.getText(), juce::String ("Not loaded: ") + name);
    }
}

TEST_F (PresetPanelFixture, PreviousAndNextPassOverPresetsThatDoNotLoad)
{
    saveUserPreset ("Older");
    juce::Thread::sleep (20);
    // The short pause gives "Broken" a file time between the two saves, so the newest-first custom
    // list reads Newer, Broken, Older. Reaching "Older" from "Newer" with one ">" and coming back
    // with one "<" means passing over the empty file both ways.
    ASSERT_TRUE (Service::PresetManager::fileForPreset ("Broken").create().wasOk());
    saveUserPreset ("Newer");
    panel->refreshPresetLists (false, juce::dontSendNotification);
    pumpMessages();

    panel->nextButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (currentPreset(), "Older");
    EXPECT_EQ (panel->customPresetBox.getText(), "Older");
    EXPECT_EQ (processor->presetSlotNames[0], "Older");

    panel->previousButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (currentPreset(), "Newer");
    EXPECT_EQ (panel->customPresetBox.getText(), "Newer");
    EXPECT_EQ (processor->presetSlotNames[0], "Newer");

    // With nothing else loadable, stepping keeps the current preset shown.
    for (const auto& name : Service::factoryPresetNames)
        Service::PresetManager::fileForPreset (name).deleteFile();
    Service::PresetManager::fileForPreset ("Older").deleteFile();
    // Clears any earlier fade-in so each check in the loop sees only that click.
    takeFadeIn();

    for (auto* button : { &panel->nextButton, &panel->previousButton })
    {
        button->triggerClick();
        pumpMessages();
        EXPECT_EQ (currentPreset(), "Newer");
        EXPECT_EQ (panel->customPresetBox.getText(), "Newer");
        EXPECT_FALSE (takeFadeIn());
    }
}

TEST_F (PresetPanelFixture, ASaveThatFailsSaysSoInTheBarAndChangesNothing)
{
    struct Case { const char* what; const char* name; bool readOnlyFolder; const char* notice; };
    // Each row gives a reason the save fails and the notice it must show. The lower-case row shows
    // that factory names are matched regardless of letter case.
    const Case cases[] = {
        { "read-only folder", "My Tone", true, "Not saved: the presets folder cannot be written" },
        { "a factory name, which the next start would overwrite", "Coil", false, "Not saved: that name belongs to a factory preset" },
        { "a factory name in other letter case", "cOIL", false, "Not saved: that name belongs to a factory preset" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::optional<tavrel::test::RestrictedFolder> restricted;
        // The folder is made read-only only for the first row. If that fails, the row is reported
        // as unable to run, with RestrictedFolder's reason, and skipped.
        if (c.readOnlyFolder && ! restricted.emplace (Service::presetsFolder()).makeReadOnly())
        {
            tavrel::test::rowCannotRun (c.what, tavrel::test::RestrictedFolder::needsRoot().toStdString());
            continue;
        }

        // The factory file's text is kept so the row can prove a refused save left it untouched.
        const auto coil = Service::PresetManager::fileForPreset ("Coil").loadFileAsString();
        const auto before = currentPreset();
        setParameter (processor->apvts, "input gain", 5.5f);

        panel->handleSaveResult (juce::File ("/somewhere").getChildFile (c.name + juce::String (".preset")));
        pumpMessages();

        EXPECT_TRUE (panel->noticeLabel.isVisible());
        EXPECT_EQ (panel->noticeLabel.getText(), c.notice);
        // The notice spans both boxes: from the factory box's x of 299 to the custom box's right
        // edge at 493 + 186 = 679, so its width is 679 - 299 = 380.
        EXPECT_EQ (panel->noticeLabel.getBounds(), juce::Rectangle<int> (299, 8, 380, 33)) << "over the two boxes";
        EXPECT_EQ (currentPreset(), before);
        EXPECT_FALSE (takeFadeIn());
        EXPECT_FLOAT_EQ (parameterValue (processor->apvts, "input gain"), 5.5f) << "nothing reloaded over the change";
        EXPECT_EQ (Service::PresetManager::fileForPreset ("Coil").loadFileAsString(), coil);

        // Drawn in the bar, in front of the boxes.
        juce::Image shot (juce::Image::RGB, panel->getWidth(), panel->getHeight(), true);
        {
            juce::Graphics g (shot);
            g.fillAll (juce::Colours::black);
            // Painting onto black gives a fixed background, so the pixel read below shows the
            // notice's colour and not the panel's.
            panel->paintEntireComponent (g, false);
        }
        // The point (305, 12) lies inside the notice's bounds and over the factory box, so a
        // strong red with little green means the notice is drawn in front.
        const auto inNotice = shot.getPixelAt (305, 12);
        EXPECT_GT (inNotice.getRed(), 100);
        EXPECT_LT (inNotice.getGreen(), 40);

        // A snapshot is written only when the variable names a folder, and only for the read-only
        // row.
        if (const auto dir = juce::SystemStats::getEnvironmentVariable ("TAVREL_SNAPSHOT_DIR", {});
            dir.isNotEmpty() && c.readOnlyFolder)
        {
            const auto file = juce::File (dir).getChildFile ("preset-bar-save-failed.png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (shot, out);
        }

        // The next click on the bar dismisses it.
        panel->previousButton.triggerClick();
        pumpMessages();
        EXPECT_FALSE (panel->noticeLabel.isVisible());
        takeFadeIn();
    }
}
