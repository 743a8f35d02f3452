/*
 * Tests the editor's five preset slot buttons and how they drive the preset bar among its central
 * components. The fixture builds the editor through createEditorIfNeeded and deletes it after
 * calling editorBeingDeleted, pumping messages after each step. clickSlot calls a slot's onClick
 * directly, so the slot's own changes are immediate, while the bar's load runs only after
 * pumpMessages. The tests cover which slot is lit, what gets loaded and remembered, the
 * processor's one-time silent re-selection on the first second click, the later show/hide toggling
 * of the bar, and the switch back to the gain section.
 */
#include "PluginEditor.h"
#include "PresetManager.h"
#include "engine/PresetTestEnvironment.h"
#include "support/MessagePump.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>
#include <memory>

using tavrel::test::pumpMessages;

namespace
{
/** A fresh processor with an open editor, made by the processor as a host does. */
struct PresetSlotsFixture : ::testing::Test
{
    PresetSlotsFixture() { openEditor(); }

    ~PresetSlotsFixture() override { closeEditor(); }

    void openEditor()
    {
        // The cast yields null if the processor makes some other editor type; ASSERT_NE then
        // leaves this function early.
        editor = dynamic_cast<EqAudioProcessorEditor*> (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        pumpMessages();
        // Clears the flag so anything the editor triggered on opening is not counted as a load by
        // later checks.
        processor->fadeInPending = false;
    }

    void closeEditor()
    {
        if (editor == nullptr)
            return;
        // The processor is told before the editor is deleted, and the pump afterward runs any
        // messages still queued.
        processor->editorBeingDeleted (editor);
        delete editor;
        editor = nullptr;
        pumpMessages();
    }

    /** Clicks slot k (1 to 5) and returns before the bar's asynchronous load. */
    void clickSlot (int k) { slot (k).onClick(); }

    // Slots are numbered 1 to 5 in the tests, but the array is 0-based.
    CustomButton& slot (int k) { return *editor->centralComponents.presetSlotButtons[k - 1]; }
    Gui::PresetPanel& bar() { return editor->centralComponents.presetPanel; }
    juce::String currentPreset() const { return processor->presetManager->getCurrentPreset(); }
    bool takeFadeIn() { return processor->fadeInPending.exchange (false); }

    int litSlots()
    {
        int lit = 0;
        for (int k = 1; k <= 5; ++k)
            lit += slot (k).selected;
        return lit;
    }

    bool slotParameterOn (int k)
    {
        // The parameter is normalised, so a value above 0.5 counts as on.
        return processor->apvts.getParameter ("p" + juce::String (k) + " state")->getValue() > 0.5f;
    }

    tavrel::test::ScopedPresetFolders folders;
    std::unique_ptr<EqAudioProcessor> processor = tavrel::test::makeProcessor();
    EqAudioProcessorEditor* editor = nullptr;
};
} // namespace

TEST_F (PresetSlotsFixture, AFreshEditorLightsSlotOneWithTheBarHidden)
{
    EXPECT_EQ (slot (1).selected, 1);
    EXPECT_EQ (litSlots(), 1);
    EXPECT_FALSE (bar().isVisible());
}

TEST_F (PresetSlotsFixture, ClickingAnUnlitSlotLightsItAloneAndLoadsItsPresetThroughTheBar)
{
    clickSlot (3);

    EXPECT_EQ (slot (3).selected, 1);
    EXPECT_EQ (litSlots(), 1);
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ (slotParameterOn (k), k == 3) << "p" << k << " state";
    // The processor stores the slot 0-based (2 for slot 3), while the bar's activeSlot is 1-based
    // (3).
    EXPECT_EQ (processor->lastPresetButton, 2);
    EXPECT_EQ ((int) processor->apvts.state.getProperty ("lastPresetButton"), 2);
    EXPECT_EQ (bar().activeSlot, 3);
    // The bar's load is still queued at this point.
    EXPECT_NE (currentPreset(), "Iron Directive") << "the load follows asynchronously";

    pumpMessages();
    EXPECT_EQ (currentPreset(), "Iron Directive");
    EXPECT_TRUE (takeFadeIn());
    EXPECT_FALSE (bar().isVisible());
    EXPECT_EQ (editor->centralComponents.captionLabel.getText(), "Iron Directive");
}

TEST_F (PresetSlotsFixture, SecondClicksFirstReselectSilentlyOnceThenToggleTheBar)
{
    clickSlot (3);
    pumpMessages();
    takeFadeIn();

    // The first second click in the processor's life only re-selects the name.
    bar().factoryPresetBox.setSelectedId (0, juce::dontSendNotification);
    clickSlot (3);
    pumpMessages();
    EXPECT_FALSE (processor->firstPresetSlotClick);
    EXPECT_EQ (bar().factoryPresetBox.getText(), "Iron Directive");
    EXPECT_FALSE (takeFadeIn()) << "nothing loaded";
    EXPECT_FALSE (bar().isVisible());

    // After the silent re-selection, each further click on the lit slot toggles the bar, and
    // presetVisibility follows.
    clickSlot (3);
    EXPECT_TRUE (bar().isVisible());
    EXPECT_TRUE (processor->presetVisibility);

    clickSlot (3);
    EXPECT_FALSE (bar().isVisible());
    EXPECT_EQ (litSlots(), 1);
}

TEST_F (PresetSlotsFixture, OnAFreshProcessorTheFirstClickOnSlotOneIsASecondClick)
{
    // Loading "Matrix" directly shows that the click puts back slot 1's name in the box without
    // loading it.
    processor->presetManager->loadPreset ("Matrix");
    clickSlot (1);
    pumpMessages();

    EXPECT_FALSE (processor->firstPresetSlotClick);
    EXPECT_EQ (bar().factoryPresetBox.getText(), "Singularity");
    EXPECT_EQ (currentPreset(), "Matrix") << "re-selected without loading";
    EXPECT_FALSE (takeFadeIn());

    clickSlot (1);
    EXPECT_TRUE (bar().isVisible());
    clickSlot (1);
    EXPECT_FALSE (bar().isVisible());
}

TEST_F (PresetSlotsFixture, ASlotWhosePresetIsInNeitherListBecomesActiveButLoadsNothing)
{
    // Index 1 is slot 2, given a name that neither list contains.
    processor->presetSlotNames[1] = "Deleted Long Ago";
    clickSlot (2);
    pumpMessages();

    EXPECT_EQ (slot (2).selected, 1);
    EXPECT_EQ (bar().activeSlot, 2);
    EXPECT_FALSE (takeFadeIn());
}

TEST_F (PresetSlotsFixture, PresetsChosenInTheBarAreRememberedByTheActiveSlot)
{
    clickSlot (4);
    pumpMessages();
    takeFadeIn();

    // ID 12 is the twelfth factory entry; with slot 4 active, its name goes to index 3.
    bar().factoryPresetBox.setSelectedId (12, juce::sendNotificationAsync); // "Protocol"
    pumpMessages();
    EXPECT_EQ (processor->presetSlotNames[3], "Protocol");
    EXPECT_EQ ((int) processor->apvts.state.getProperty ("lastPresetButton"), 3);

    clickSlot (1);
    pumpMessages();
    // Coming back to slot 4 loads the name the bar stored there.
    clickSlot (4);
    pumpMessages();
    EXPECT_EQ (currentPreset(), "Protocol");
}

TEST_F (PresetSlotsFixture, APresetChoiceReturnsThePanelToTheGainSection)
{
    editor->centralComponents.irButton.onClick(); // the IR section
    // The IR button puts the panel in section 3, which the slot click must reset.
    ASSERT_EQ (processor->lastBottomButton, 3);

    clickSlot (2);
    EXPECT_TRUE (editor->centralComponents.captionLabel.isVisible()) << "a slot click shows the caption";
    pumpMessages();

    EXPECT_EQ (processor->lastBottomButton, 0);
    EXPECT_EQ ((int) processor->apvts.state.getProperty ("lastBottomButton"), 0);
    EXPECT_EQ (editor->centralComponents.gainButton.selected, 1);
    EXPECT_EQ (processor->selectedParameterId, "amp gain");
    EXPECT_TRUE (editor->centralComponents.centralKnob.isVisible());
    EXPECT_EQ (editor->centralComponents.captionLabel.getText(), "Flesh Reaver");
}

TEST_F (PresetSlotsFixture, APresetChosenInTheBarWhileTheIRSectionIsOpenShowsItsNameAsCaption)
{
    auto& panel = editor->centralComponents;
    panel.irButton.onClick();
    ASSERT_FALSE (panel.captionLabel.isVisible());

    bar().factoryPresetBox.setSelectedId (12, juce::sendNotificationAsync); // "Protocol"
    pumpMessages();

    EXPECT_EQ (processor->lastBottomButton, 0);
    EXPECT_TRUE (panel.centralKnob.isVisible());
    EXPECT_TRUE (panel.captionLabel.isVisible()) << "the gain section shows its caption again";
    EXPECT_EQ (panel.captionLabel.getText(), "Protocol");
}

TEST_F (PresetSlotsFixture, AReopenedEditorKeepsTheLitSlotAndStartsWithTheBarHidden)
{
    clickSlot (5);
    pumpMessages();
    clickSlot (5); // first second click: silent re-selection
    clickSlot (5); // shows the bar
    ASSERT_TRUE (bar().isVisible());

    closeEditor();
    openEditor();

    EXPECT_EQ (slot (5).selected, 1);
    EXPECT_EQ (litSlots(), 1);
    EXPECT_FALSE (bar().isVisible());
    EXPECT_EQ (bar().activeSlot, 1) << "a new bar starts with slot 1 active";

    // presetVisibility lives on the processor and is still true from before closing. The first
    // click on the lit slot therefore flips it off, and only the second shows the bar.
    clickSlot (5); // presetVisibility was still true: this click hides, so the bar stays hidden
    EXPECT_FALSE (bar().isVisible());
    clickSlot (5);
    EXPECT_TRUE (bar().isVisible());
}
