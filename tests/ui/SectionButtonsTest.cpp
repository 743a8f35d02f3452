/*
 * These tests drive the panel's section buttons against a test processor, asserting after each
 * click the knob binding, caption, value text and which button is lit. They also check the
 * remembered section in `lastBottomButton` and that at most one section state parameter is on.
 * Every click goes through `click()`, which pumps the message loop before the test asserts. The
 * fixture builds the processor, then a host over it, then takes the panel from that host. Each
 * member's initializer uses the one declared before it.
 */
#include <gtest/gtest.h>

#include "PanelHost.h"
#include "support/MessagePump.h"
#include "support/TestProcessor.h"

namespace
{
using tavrel::test::PanelHost;
using tavrel::test::parameterValue;

class SectionButtons : public ::testing::Test
{
protected:
    // Members are destroyed in reverse order, so the host and its panel go before the processor
    // they read.
    std::unique_ptr<EqAudioProcessor> processor = tavrel::test::makeProcessor();
    std::unique_ptr<PanelHost> host = std::make_unique<PanelHost> (*processor);
    // This stays bound to the first host's panel, so a test that replaces `host` must fetch the
    // new panel itself.
    CentralComponents& panel = host->getPanel();

    void click (CustomButton& button)
    {
        button.triggerClick();
        // Runs whatever the click posted to the message loop, so the assertions see the finished
        // update.
        tavrel::test::pumpMessages();
    }

    int litCount() const
    {
        int lit = 0;
        // Adds each button's `selected` as an integer, so the tests can demand exactly one lit
        // button.
        for (auto* button : panel.sectionButtons)
            lit += button->selected;
        return lit;
    }

    int trueStateCount()
    {
        int on = 0;
        // Counts the four section state parameters above 0.5; the IR section has none of its own,
        // so its expected count is 0.
        for (auto* id : { "gain state", "gate state", "eq state", "reverb state" })
            on += parameterValue (*processor, id) > 0.5f ? 1 : 0;
        return on;
    }

    bool irGroupVisible() const
    {
        return panel.irNextButton.isVisible() && panel.irPreviousButton.isVisible() && panel.customIRButton.isVisible()
            && panel.factoryIRBox->isVisible() && panel.customIRBox->isVisible();
    }

    bool irGroupHidden() const
    {
        // Both helpers are needed because a mixed group, with some parts shown and some hidden,
        // fails each of them.
        return ! panel.irNextButton.isVisible() && ! panel.irPreviousButton.isVisible() && ! panel.customIRButton.isVisible()
            && ! panel.factoryIRBox->isVisible() && ! panel.customIRBox->isVisible();
    }
};

TEST_F (SectionButtons, aFreshPanelShowsGainAndAClickOnItTogglesTheBoost)
{
    EXPECT_EQ (panel.gainButton.selected, 1);
    EXPECT_EQ (panel.centralKnob.paramId, juce::String ("amp gain"));
    EXPECT_EQ (panel.captionLabel.getText(), juce::String ("GAIN 2\n"));
    EXPECT_EQ (panel.valueLabel.getText(), juce::String ("8.0"));
    EXPECT_DOUBLE_EQ (panel.centralKnob.getValue(), 8.0);
    EXPECT_GT (parameterValue (*processor, "gain state"), 0.5f);

    // The remembered section is already lit: the first click is a second click.
    click (panel.gainButton);
    // The first click flips "is gain 2" off and the caption drops to GAIN 1, while the knob stays
    // on "amp gain".
    EXPECT_LT (parameterValue (*processor, "is gain 2"), 0.5f);
    EXPECT_EQ (panel.captionLabel.getText(), juce::String ("GAIN 1\n"));
    EXPECT_EQ (panel.centralKnob.paramId, juce::String ("amp gain"));

    click (panel.gainButton);
    EXPECT_GT (parameterValue (*processor, "is gain 2"), 0.5f);
    EXPECT_EQ (panel.captionLabel.getText(), juce::String ("GAIN 2\n"));
}

struct ClickStep
{
    const char* button;
    const char* parameter;
    const char* caption;
    // The value expected in `lastBottomButton` after the click: gate 1, eq 2 and fx 4 in the steps
    // below.
    int section;
};

TEST_F (SectionButtons, clicksBindTheKnobAndSecondClicksSwitchBetweenTheTwoSettings)
{
    const std::map<juce::String, CustomButton*> buttons { { "gain", &panel.gainButton }, { "gate", &panel.gateButton },
                                                          { "eq", &panel.eqButton }, { "fx", &panel.fxButton } };
    // Starting from a fresh panel with gain lit, the first eq click binds eq2 because "is eq 1"
    // starts off. Each fx click alternates between delay mix and reverb. The last eq click shows
    // that returning to a section keeps its switch as it was left.
    const ClickStep steps[] = {
        { "eq", "eq2", "OBLITERATE\n", 2 },   // "is eq 1" off
        { "eq", "eq1", "ASSIMILATE\n", 2 },   // second click turns it on
        { "fx", "delay mix", "DELAY\n", 4 },  // "is fx 1" off
        { "fx", "reverb", "REVERB\n", 4 },
        { "fx", "delay mix", "DELAY\n", 4 },
        { "gate", "noise gate", "GATE\n", 1 },
        { "gate", "noise gate", "GATE\n", 1 }, // a second gate click re-binds and changes nothing else
        { "eq", "eq1", "ASSIMILATE\n", 2 },   // the EQ section comes back with the last tone control
    };

    for (const auto& step : steps)
    {
        click (*buttons.at (step.button));
        EXPECT_EQ (panel.centralKnob.paramId, juce::String (step.parameter)) << step.button;
        EXPECT_EQ (processor->selectedParameterId, juce::String (step.parameter)) << step.button;
        EXPECT_EQ (panel.captionLabel.getText(), juce::String (step.caption)) << step.button;
        EXPECT_EQ (processor->lastBottomButton, step.section);
        // The section is checked both on the processor and in the state tree that is saved with
        // it.
        EXPECT_EQ ((int) processor->apvts.state.getProperty ("lastBottomButton"), step.section);
        EXPECT_TRUE (panel.centralKnob.isVisible());
        EXPECT_TRUE (irGroupHidden());
    }

    // The knob writes the parameter it shows now.
    panel.centralKnob.setValue (-3.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (parameterValue (*processor, "eq1"), -3.0f);
    EXPECT_EQ (panel.valueLabel.getText(), juce::String ("-3.0 dB"));
}

TEST_F (SectionButtons, theIRSectionReplacesTheKnobWithTheCabinetGroup)
{
    for (int clicks = 0; clicks < 2; ++clicks) // a second IR click shows the same
    {
        click (panel.irButton);
        EXPECT_FALSE (panel.centralKnob.isVisible());
        EXPECT_FALSE (panel.captionLabel.isVisible());
        EXPECT_TRUE (panel.valueLabel.getText().isEmpty());
        EXPECT_TRUE (irGroupVisible());
        EXPECT_EQ (processor->lastBottomButton, 3);
        EXPECT_EQ (processor->selectedParameterId, juce::String ("ir selection"));
        // Choosing IR turns every section state parameter off.
        EXPECT_EQ (trueStateCount(), 0);
    }

    // A layout pass keeps the caption hidden while the IR section is selected.
    panel.resized();
    EXPECT_FALSE (panel.captionLabel.isVisible());

    click (panel.gateButton);
    EXPECT_TRUE (panel.centralKnob.isVisible());
    EXPECT_TRUE (panel.captionLabel.isVisible());
    EXPECT_TRUE (irGroupHidden());
    EXPECT_EQ (panel.centralKnob.paramId, juce::String ("noise gate"));
    EXPECT_EQ (panel.captionLabel.getText(), juce::String ("GATE\n"));
    EXPECT_EQ (panel.valueLabel.getText(), juce::String ("-94.2 dB"));
    panel.resized();
    EXPECT_TRUE (panel.captionLabel.isVisible());
}

TEST_F (SectionButtons, exactlyOneButtonIsLitAndAtMostOneStateIsOnAfterAnyClicks)
{
    // Repeated IR and EQ clicks make second clicks part of the sequence, so the one-lit rule is
    // checked for them too.
    CustomButton* const order[] = { &panel.fxButton, &panel.irButton, &panel.irButton, &panel.gainButton, &panel.eqButton,
                                    &panel.eqButton, &panel.gateButton, &panel.irButton, &panel.fxButton, &panel.gainButton };
    for (auto* button : order)
    {
        click (*button);
        EXPECT_EQ (litCount(), 1);
        EXPECT_EQ (button->selected, 1);
        EXPECT_EQ (trueStateCount(), button == &panel.irButton ? 0 : 1);
        if (button != &panel.irButton)
        {
            // `stateId` names the button's own state parameter and is passed as raw UTF-8 because
            // `parameterValue` takes a C string.
            EXPECT_GT (parameterValue (*processor, button->stateId.toRawUTF8()), 0.5f);
        }
    }
}

TEST_F (SectionButtons, anOutOfRangeRememberedSectionShowsGainWithoutRewritingIt)
{
    // Selecting IR first means that gain showing afterwards comes from `showLastTouched`, not from
    // the previous state. The values 7 and -1 fall outside the sections used here.
    for (int stored : { 7, -1 })
    {
        click (panel.irButton);
        processor->lastBottomButton = stored;
        panel.showLastTouched();

        EXPECT_EQ (panel.gainButton.selected, 1);
        EXPECT_EQ (litCount(), 1);
        EXPECT_EQ (panel.centralKnob.paramId, juce::String ("amp gain"));
        EXPECT_TRUE (panel.centralKnob.isVisible());
        EXPECT_TRUE (irGroupHidden());
        EXPECT_EQ (processor->lastBottomButton, stored);
    }
}

TEST_F (SectionButtons, aNewPanelLightsTheRememberedSection)
{
    click (panel.fxButton);
    click (panel.fxButton); // reverb
    // The first host is destroyed before the second is built, so the new panel can only learn the
    // section from the processor.
    host.reset();

    host = std::make_unique<PanelHost> (*processor);
    auto& next = host->getPanel();
    EXPECT_EQ (next.fxButton.selected, 1);
    EXPECT_EQ (next.centralKnob.paramId, juce::String ("reverb"));
    EXPECT_EQ (next.captionLabel.getText(), juce::String ("REVERB\n"));
}

TEST_F (SectionButtons, parameterIdForButtonFollowsTheSwitches)
{
    EXPECT_EQ (panel.parameterIdForButton (&panel.gainButton), juce::String ("amp gain"));
    EXPECT_EQ (panel.parameterIdForButton (&panel.gateButton), juce::String ("noise gate"));
    EXPECT_EQ (panel.parameterIdForButton (&panel.eqButton), juce::String ("eq2"));
    EXPECT_EQ (panel.parameterIdForButton (&panel.irButton), juce::String ("ir selection"));
    EXPECT_EQ (panel.parameterIdForButton (&panel.fxButton), juce::String ("delay mix"));
    // A slot button maps to no parameter and gives an empty ID.
    EXPECT_TRUE (panel.parameterIdForButton (&panel.slotButton1).isEmpty());

    processor->apvts.getParameterAsValue ("is eq 1").setValue (true);
    processor->apvts.getParameterAsValue ("is fx 1").setValue (true);
    EXPECT_EQ (panel.parameterIdForButton (&panel.eqButton), juce::String ("eq1"));
    EXPECT_EQ (panel.parameterIdForButton (&panel.fxButton), juce::String ("reverb"));
}
} // namespace
