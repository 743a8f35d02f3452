/*
 * Checks the plugin editor on a real processor: window size from the stored scale, the scale
 * toggle and the "size" property, how unusable scales are brought into range, layout and child
 * order, slot lighting driven by the state's selection properties, work from other threads, the
 * meter timer, the IR plate and a restored state. The fixture keeps one processor and at most one
 * editor, as a host does. Most asynchronous steps only land after pumpMessages, so each test pumps
 * before it checks what happened. The HoverImageButton tests run on their own, without a
 * processor.
 */
#include "PluginEditor.h"
#include "HoverImageButton.h"
#include "support/MessagePump.h"
#include "support/TestProcessor.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>

using tavrel::test::pumpMessages;
using tavrel::test::pumpMessagesFor;

namespace
{
struct EditorFixture : ::testing::Test
{
    ~EditorFixture() override
    {
        // The editor goes first, and the pump then runs any pending messages while the processor
        // still exists.
        editor.reset();
        pumpMessages();
    }

    EqAudioProcessorEditor& openEditor()
    {
        // The old editor is destroyed before the new one is built, so two editors never share the
        // processor.
        editor.reset(); // one editor at a time, as a host has it
        editor = std::make_unique<EqAudioProcessorEditor> (*processor, processor->apvts);
        return *editor;
    }

    // Slot indices run from 0 to 4, and a slot counts as lit only when its selected flag is
    // exactly 1.
    bool slotLit (int index) const { return editor->centralComponents.presetSlotButtons[index]->selected == 1; }

    bool slotParameterOn (int index) const
    {
        // Index 0 maps to "p1 state". getValue is the normalised value, so anything above 0.5
        // counts as on.
        const auto id = "p" + juce::String (index + 1) + " state";
        return processor->apvts.getParameter (id)->getValue() > 0.5f;
    }

    void clickScaleToggle()
    {
        // triggerClick delivers the click through the message queue, so nothing changes until the
        // pump runs.
        editor->resizeButton.triggerClick();
        pumpMessages();
    }

    std::unique_ptr<EqAudioProcessor> processor = tavrel::test::makeProcessor();
    std::unique_ptr<EqAudioProcessorEditor> editor;
};

// Only the editor's own paint runs, without its children, so the image holds just the background
// layers on a transparent start.
juce::Image paintEditorOnly (EqAudioProcessorEditor& editor)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    editor.paint (g);
    return image;
}

// Only every second pixel in each direction is compared, so a difference confined to odd rows or
// columns goes unseen.
bool imagesDiffer (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return true;
    return false;
}
} // namespace

//==============================================================================
TEST_F (EditorFixture, OpensAtTheDesignSizeTimesTheProcessorsScale)
{
    struct Case { double scale; int side; };
    // The side is 980 times the scale, cut off: 0.75 gives 735 and 0.5 gives 490.
    for (const auto& c : { Case { 0.75, 735 }, Case { 1.0, 980 }, Case { 0.5, 490 } })
    {
        processor->editorScale = c.scale;
        auto& e = openEditor();
        EXPECT_EQ (e.getWidth(), c.side) << "scale " << c.scale;
        EXPECT_EQ (e.getHeight(), c.side) << "scale " << c.scale;
        EXPECT_EQ (e.scale.load(), c.scale);
        EXPECT_EQ (e.centralComponents.getBounds(), e.getLocalBounds());
    }
}

TEST_F (EditorFixture, TheScaleToggleSwitchesBetweenTheTwoScalesAndRecordsTheSize)
{
    auto& e = openEditor();
    // A fresh processor opens at scale 0.75, which is 735 pixels.
    ASSERT_EQ (e.getWidth(), 735);

    clickScaleToggle();
    EXPECT_EQ (e.getWidth(), 980);
    EXPECT_EQ (e.getHeight(), 980);
    EXPECT_EQ ((double) processor->apvts.state.getProperty ("size"), 1.0);
    EXPECT_EQ (processor->editorScale, 1.0);
    EXPECT_EQ (e.centralComponents.scale, 1.0);

    clickScaleToggle();
    EXPECT_EQ (e.getWidth(), 735);
    EXPECT_EQ ((double) processor->apvts.state.getProperty ("size"), 0.75);
    EXPECT_EQ (processor->editorScale, 0.75);
    EXPECT_EQ (e.centralComponents.scale, 0.75);
}

TEST_F (EditorFixture, TheScaleToggleLeavesAnyOtherRestoredScaleAsItIs)
{
    // The value 0.5 is neither of the two toggle scales, so the click leaves it unchanged.
    processor->editorScale = 0.5;
    auto& e = openEditor();

    clickScaleToggle();
    EXPECT_EQ (e.getWidth(), 490);
    EXPECT_EQ ((double) processor->apvts.state.getProperty ("size"), 0.5);
}

TEST_F (EditorFixture, TheNextEditorOpensAtTheLastScale)
{
    openEditor();
    clickScaleToggle();
    // The processor keeps scale 1.0 after the editor is gone, and the next editor opens from it.
    editor.reset();

    EXPECT_EQ (openEditor().getWidth(), 980);
}

TEST_F (EditorFixture, UnusableScalesStillGiveAUsableWindow)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();

    struct Case { double requested; int side; };
    // The sides show the limits: 245 / 980 is 0.25 and 3920 / 980 is 4.0. Zero, negative and
    // non-finite values fall back to 0.75.
    const Case cases[] = {
        { 0.0, 735 }, { -2.0, 735 }, { nan, 735 }, { inf, 735 }, { -inf, 735 }, // no scale at all: the default
        { 0.001, 245 }, { 1.0e300, 3920 },                                     // brought into range
        { 0.5, 490 }, { 1.25, 1225 },                                          // ordinary values as they are
    };

    auto& e = openEditor();
    for (const auto& c : cases)
    {
        e.scale = c.requested;
        e.applyScale();
        EXPECT_EQ (e.getWidth(), c.side) << "scale " << c.requested;
        EXPECT_EQ (e.getHeight(), c.side) << "scale " << c.requested;
        EXPECT_TRUE (std::isfinite (processor->editorScale));
        // The processor stores the corrected scale itself, not the requested one. For 0.001 it
        // stores 0.25, and 0.25 x 980 is 245.
        EXPECT_EQ (processor->editorScale * 980.0, (double) c.side);
    }

    // A broken scale at construction too, and the panel's fonts follow the
    // scale the window uses, not the stored one.
    for (const auto& c : cases)
    {
        editor.reset();
        processor->editorScale = c.requested;
        auto& opened = openEditor();
        EXPECT_EQ (opened.getWidth(), c.side) << "scale " << c.requested;
        const auto& panel = opened.centralComponents;
        // The font heights follow side / 980. A side of 735 gives a caption of 30, a value label
        // of 21 and an input gain label of 11.25.
        EXPECT_FLOAT_EQ (panel.captionLabel.getFont().getHeight(), 40.0f * (float) c.side / 980.0f) << "scale " << c.requested;
        EXPECT_FLOAT_EQ (panel.valueLabel.getFont().getHeight(), 28.0f * (float) c.side / 980.0f) << "scale " << c.requested;
        EXPECT_FLOAT_EQ (panel.inputGainLabel.getFont().getHeight(), 15.0f * (float) c.side / 980.0f) << "scale " << c.requested;
    }
}

TEST_F (EditorFixture, LaysOutMetersLampsAndButtonsOnTheDesignGrid)
{
    processor->editorScale = 1.0;
    auto& e = openEditor();

    // Design pixels: meters 5 x 38.5 at (116.1, 115) and (867.9, 115), lamps 5 x 3 just above.
    EXPECT_EQ (e.inputMeter.getBounds().withHeight (0), juce::Rectangle<int> (116, 115, 5, 0));
    // At scale 1 the design value 116.1 rounds to 116, the value 867.9 rounds to 868, and the
    // meter height of 38.5 may land on 38 or 39.
    EXPECT_NEAR (e.inputMeter.getHeight(), 38.5, 0.5);
    EXPECT_EQ (e.inputClip.getBounds(), juce::Rectangle<int> (116, 110, 5, 3));
    EXPECT_EQ (e.outputMeter.getBounds().withHeight (0), juce::Rectangle<int> (868, 115, 5, 0));
    EXPECT_EQ (e.outputClip.getBounds(), juce::Rectangle<int> (868, 110, 5, 3));
    EXPECT_EQ (e.resizeButton.getBounds().withY (0), juce::Rectangle<int> (914, 0, 56, 55));
    EXPECT_NEAR (e.resizeButton.getY(), 921.5, 0.5);
    EXPECT_EQ (e.resizeButton.getName(), "ResizeButton");

    // Back to front: the panel behind everything, the scale toggle in front.
    EXPECT_EQ (e.getChildComponent (0), &e.centralComponents);
    // The scale toggle has to be the last child, so it sits on top of everything else.
    EXPECT_EQ (e.getChildComponent (e.getNumChildComponents() - 1), &e.resizeButton);
    EXPECT_EQ (e.getIndexOfChildComponent (&e.inputMeterLabel), e.getIndexOfChildComponent (&e.inputMeter) + 1);
    EXPECT_LT (e.getIndexOfChildComponent (&e.outputMeterLabel), e.getIndexOfChildComponent (&e.inputClip));
}

//==============================================================================
TEST_F (EditorFixture, ARememberedSlotInRangeIsTheOnlyLitSlotWithItsStateParameterOn)
{
    // The index is zero-based, so the value 2 lights the third slot.
    processor->lastPresetButton = 2;
    openEditor();

    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ (slotLit (k), k == 2) << "slot " << k + 1;
        EXPECT_EQ (slotParameterOn (k), k == 2) << "slot " << k + 1;
    }
}

TEST_F (EditorFixture, ASlotIndexOutOfRangeLeavesEverySlotAsItWas)
{
    auto& e = openEditor(); // slot 1 lit on a fresh processor
    ASSERT_TRUE (slotLit (0));
    // Slot 4 is lit by hand, so any refresh that went past the range check would show here.
    e.centralComponents.presetSlotButtons[3]->selected = 1; // a pattern the refresh must not touch

    for (const int outOfRange : { -1, 5, 1000 })
    {
        processor->lastPresetButton = outOfRange;
        // Setting the tree property is what fires the refresh. The member is set as well because
        // the refresh reads its index from the member.
        processor->apvts.state.setProperty ("lastPresetButton", outOfRange, nullptr);

        EXPECT_TRUE (slotLit (0)) << outOfRange;
        EXPECT_TRUE (slotLit (3)) << outOfRange;
        EXPECT_FALSE (slotLit (1)) << outOfRange;
        EXPECT_TRUE (slotParameterOn (0)) << outOfRange;
    }
}

TEST_F (EditorFixture, OnlyTheTwoSelectionPropertiesRefreshTheButtonsAndAtOnce)
{
    openEditor();

    // Changing the member alone fires nothing. Only a change of the listened property does.
    processor->lastPresetButton = 4;
    processor->apvts.state.setProperty ("presetName", "Something else", nullptr);
    EXPECT_TRUE (slotLit (0)) << "another property is ignored";
    EXPECT_FALSE (slotLit (4));

    processor->apvts.state.setProperty ("lastPresetButton", 4, nullptr);
    EXPECT_TRUE (slotLit (4)) << "refreshed before setProperty returns";
    EXPECT_FALSE (slotLit (0));

    processor->lastPresetButton = 1;
    // A change of the section property also refreshes the slots, and the refresh reads the member
    // value 1.
    processor->apvts.state.setProperty ("lastBottomButton", 2, nullptr);
    EXPECT_TRUE (slotLit (1)) << "a section change refreshes the slots too";
}

//==============================================================================
TEST_F (EditorFixture, ScaleAndSelectionChangesFromAnotherThreadAreAppliedOnTheMessageThread)
{
    auto& e = openEditor();

    std::thread hostThread ([this]
    {
        editor->scale = 1.0;
        editor->applyScale();
        processor->lastPresetButton = 3;
        processor->apvts.state.setProperty ("lastPresetButton", 3, nullptr);
    });
    hostThread.join();

    // Both changes were queued from the host thread, so the window and the slots stay as they were
    // until the message thread runs.
    EXPECT_EQ (e.getWidth(), 735) << "nothing touched off the message thread";
    EXPECT_FALSE (slotLit (3));

    pumpMessages();
    EXPECT_EQ (e.getWidth(), 980);
    EXPECT_EQ (processor->editorScale, 1.0);
    EXPECT_TRUE (slotLit (3));
    EXPECT_FALSE (slotLit (0));
}

TEST_F (EditorFixture, WorkPostedFromAnotherThreadDoesNothingOnceTheEditorIsGone)
{
    openEditor();

    std::thread hostThread ([this]
    {
        editor->scale = 1.0;
        editor->applyScale();
        processor->apvts.state.setProperty ("lastPresetButton", 2, nullptr);
    });
    hostThread.join();

    editor.reset();
    pumpMessages(); // under the address sanitizer a use of the dead editor would be reported
    // The queued scale change was dropped with the editor, so the processor keeps its starting
    // scale of 0.75.
    EXPECT_EQ (processor->editorScale, 0.75);
}

//==============================================================================
TEST_F (EditorFixture, TheTimerCopiesBothLevelsIntoTheMetersAndLightsLampsAtZeroDb)
{
    auto& e = openEditor();

    // An unprepared processor reports 0 dB on both sides.
    pumpMessagesFor (60);
    EXPECT_EQ (e.inputMeter.level, 0.0f);
    EXPECT_EQ (e.outputMeter.level, 0.0f);
    EXPECT_TRUE (e.inputClip.showClip);
    EXPECT_TRUE (e.outputClip.showClip);

    e.inputClip.showClip = false;
    e.outputClip.showClip = false;
    // Clip lamps are switched off by hand first, so only a timer tick can light them again. The
    // lamp for -27 dB stays off and the lamp for 1.5 dB lights.
    processor->inputLevel.published = -27.0f;
    processor->outputLevel.published = 1.5f;
    pumpMessagesFor (60);

    EXPECT_EQ (e.inputMeter.level, -27.0f);
    EXPECT_EQ (e.outputMeter.level, 1.5f);
    EXPECT_FALSE (e.inputClip.showClip);
    EXPECT_TRUE (e.outputClip.showClip);
}

TEST_F (EditorFixture, TheIRSectionPaintsItsOwnPlateUnderTheCentralKnob)
{
    processor->editorScale = 1.0;
    auto& e = openEditor();
    // The rectangle covers where the plate is drawn at scale 1.
    const juce::Rectangle<int> plateArea (287, 310, 406, 409);

    processor->lastBottomButton = 0;
    const auto gainSection = paintEditorOnly (e);
    processor->lastBottomButton = 4;
    const auto fxSection = paintEditorOnly (e);
    processor->lastBottomButton = 3;
    const auto irSection = paintEditorOnly (e);

    // Sections 0 and 4 both use the plain plate, so their images match over the whole window.
    EXPECT_FALSE (imagesDiffer (gainSection, fxSection, e.getLocalBounds()));
    EXPECT_TRUE (imagesDiffer (gainSection, irSection, plateArea));
    EXPECT_FALSE (imagesDiffer (gainSection, irSection, { 0, 0, 980, 300 })) << "only the plate changes";
}

//==============================================================================
namespace
{
juce::Image paintButton (HoverImageButton& button)
{
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    // Calling paintButton directly with both flags false leaves the button's own hovered member in
    // charge of which image is drawn.
    button.paintButton (g, false, false);
    return image;
}

juce::MouseEvent mouseEventFor (juce::Component& component)
{
    const auto now = juce::Time::getCurrentTime();
    // The event uses the main mouse source at position zero, with the button as both its component
    // and its originator.
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, {}, now, 0, false };
}

bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    // An image counts as blank only when every pixel has zero alpha.
    return true;
}
} // namespace

TEST (HoverImageButton, ShowsTheHoverImageOnlyWhileTheMouseIsOverIt)
{
    HoverImageButton button ("ResizeButton", BinaryData::resize_png, BinaryData::resize_pngSize,
                             BinaryData::resizehover_png, BinaryData::resizehover_pngSize);
    button.setSize (56, 55);
    const auto normal = paintButton (button);

    button.mouseEnter (mouseEventFor (button));
    EXPECT_TRUE (button.hovered);
    const auto hovered = paintButton (button);

    button.mouseExit (mouseEventFor (button));
    EXPECT_FALSE (button.hovered);

    EXPECT_FALSE (isBlank (normal));
    EXPECT_TRUE (imagesDiffer (normal, hovered, { 0, 0, 56, 55 }));
    EXPECT_FALSE (imagesDiffer (normal, paintButton (button), { 0, 0, 56, 55 }));
}

TEST (HoverImageButton, AMissingHoverImageMakesTheButtonInvisibleWhileHovered)
{
    // Data that is not a PNG gives an invalid hover image, so a hovered button draws nothing.
    const char garbage[] = "not a png";
    HoverImageButton button ("SettingsButton", BinaryData::settingsgear_png, BinaryData::settingsgear_pngSize,
                             garbage, (int) sizeof (garbage));
    button.setSize (53, 52);
    EXPECT_FALSE (button.hoverImage.isValid());

    button.hovered = true;
    EXPECT_TRUE (isBlank (paintButton (button)));
    button.hovered = false;
    EXPECT_FALSE (isBlank (paintButton (button)));
}

//==============================================================================
namespace
{
// The helper takes the current state, then rewrites or removes its "size" attribute and restores
// it. A void var removes the attribute, and any other value is written as text.
void restoreWithSize (EqAudioProcessor& processor, const juce::var& size)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);

    if (size.isVoid())
        xml->removeAttribute ("size");
    else
        xml->setAttribute ("size", size.toString());

    juce::MemoryBlock restored;
    juce::AudioProcessor::copyXmlToBinary (*xml, restored);
    processor.setStateInformation (restored.getData(), (int) restored.getSize());
    // The scale reaches the open editor only after the pump.
    pumpMessages();
}
} // namespace

TEST (EditorRestore, ARestoredStateHandsItsScaleToTheOpenEditor)
{
    auto processor = tavrel::test::makeProcessor();
    // createEditorIfNeeded makes the processor the editor's owner, which is why editorBeingDeleted
    // is called before the manual delete at the end.
    auto* editor = dynamic_cast<EqAudioProcessorEditor*> (processor->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (editor->getWidth(), 735);

    restoreWithSize (*processor, 1.0);
    EXPECT_EQ (editor->getWidth(), 980);
    EXPECT_EQ (editor->getHeight(), 980);

    restoreWithSize (*processor, {});
    EXPECT_EQ (editor->getWidth(), 980) << "a state without a size keeps the current one";
    // A state without a size leaves the editor at 980, while the property reads 0.75.
    EXPECT_EQ ((double) processor->apvts.state.getProperty ("size"), 0.75);

    restoreWithSize (*processor, 0.5);
    EXPECT_EQ (editor->getWidth(), 490);

    restoreWithSize (*processor, "not a number");
    // Text that is no number falls back to 0.75, the same as the unusable values in the earlier
    // table.
    EXPECT_EQ (editor->getWidth(), 735) << "a size that is no scale falls back to the default window";
    EXPECT_EQ (processor->editorScale, 0.75);

    processor->editorBeingDeleted (editor);
    delete editor;
}
