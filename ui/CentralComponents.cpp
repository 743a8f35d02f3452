/*
 * Builds, lays out and drives the editor's control surface. The constructor registers the five
 * section buttons and five slot buttons with click handlers and collects them in sectionButtons
 * and presetSlotButtons, whose order gives the indices stored as lastBottomButton and
 * lastPresetButton. A section click or showLastTouched lights one section, writes each button's
 * state flag, and either rebinds the central knob through showParameter or reveals the cabinet
 * group. The processor's selectedParameterId and lastBottomButton are shared with the editor, and
 * the processor-owned impulse-response boxes get this panel's look-and-feel and handlers, which
 * the destructor removes again.
 */
#include "CentralComponents.h"

#include "BinaryData.h"
#include "EditorScale.h"
#include "PluginProcessor.h"

namespace
{
// Positions are given in pixels of a 980-pixel square design and divided by this to get
// proportions for setBoundsRelative, so the layout follows the panel's size; for example, x 490
// becomes 0.5 of the width.
constexpr float designSize = 980.0f;

/** A design-pixel position as a proportion of the 980-pixel design surface. */
constexpr float design (float pixels) { return pixels / designSize; }

/** Places a button at a design position with its on-image's own size. */
void placeAtImageSize (CustomButton& button, float x, float y)
{
    // Width and height come from the on-image, so the button keeps its artwork's proportions; a
    // 98-pixel-wide image takes 0.1 of the panel width.
    button.setBoundsRelative (design (x), design (y),
                              (float) button.onImage.getWidth() / designSize,
                              (float) button.onImage.getHeight() / designSize);
}

// The same placement for knobs, sized by their knob image.
void placeAtImageSize (CustomRotarySlider& knob, float x, float y)
{
    knob.setBoundsRelative (design (x), design (y),
                            (float) knob.knobImage.getWidth() / designSize,
                            (float) knob.knobImage.getHeight() / designSize);
}

// deselectButton and lightButton use this to mirror a button's selection in its "... state"
// parameter.
void setParameterFlag (juce::AudioProcessorValueTreeState& state, const juce::String& id, bool on)
{
    // An id without parameter yields a detached value: the write goes nowhere.
    state.getParameterAsValue (id).setValue (on);
}
} // namespace

// presetPanel and the knobs receive the caption and value labels; the header declares those labels
// before them, so they are already constructed when passed.
CentralComponents::CentralComponents (const void* centralKnobImageData, int centralKnobImageSize,
                                      EqAudioProcessor& owner,
                                      juce::AudioProcessorValueTreeState& parameterState,
                                      const void* smallKnobImageData, int smallKnobImageSize)
    : factoryIRBox (&owner.factoryIRBox),
      customIRBox (&owner.customIRBox),
      presetPanel (*owner.presetManager, owner, captionLabel, valueLabel),
      fxButton (parameterState, BinaryData::button_fx_on_png, BinaryData::button_fx_on_pngSize,
                BinaryData::button_fx_off_png, BinaryData::button_fx_off_pngSize, "reverb state"),
      gateButton (parameterState, BinaryData::buttongateon_png, BinaryData::buttongateon_pngSize,
                  BinaryData::buttongateoff_png, BinaryData::buttongateoff_pngSize, "gate state"),
      gainButton (parameterState, BinaryData::buttongainon_png, BinaryData::buttongainon_pngSize,
                  BinaryData::buttongainoff_png, BinaryData::buttongainoff_pngSize, "gain state"),
      eqButton (parameterState, BinaryData::button_eq_on_png, BinaryData::button_eq_on_pngSize,
                BinaryData::button_eq_off_png, BinaryData::button_eq_off_pngSize, "eq state"),
      irButton (parameterState, BinaryData::button_ir_on_png, BinaryData::button_ir_on_pngSize,
                BinaryData::button_ir_off_png, BinaryData::button_ir_off_pngSize, "ir state"),
      slotButton1 (parameterState, BinaryData::button_P1_on_png, BinaryData::button_P1_on_pngSize,
                   BinaryData::button_P1_off_png, BinaryData::button_P1_off_pngSize, "p1 state"),
      slotButton2 (parameterState, BinaryData::button_P2_on_png, BinaryData::button_P2_on_pngSize,
                   BinaryData::button_P2_off_png, BinaryData::button_P2_off_pngSize, "p2 state"),
      slotButton3 (parameterState, BinaryData::button_P3_on_png, BinaryData::button_P3_on_pngSize,
                   BinaryData::button_P3_off_png, BinaryData::button_P3_off_pngSize, "p3 state"),
      slotButton4 (parameterState, BinaryData::button_P4_on_png, BinaryData::button_P4_on_pngSize,
                   BinaryData::button_P4_off_png, BinaryData::button_P4_off_pngSize, "p4 state"),
      slotButton5 (parameterState, BinaryData::button_P5_on_png, BinaryData::button_P5_on_pngSize,
                   BinaryData::button_P5_off_png, BinaryData::button_P5_off_pngSize, "p5 state"),
      centralKnob (centralKnobImageData, centralKnobImageSize, owner, parameterState, &captionLabel, &valueLabel),
      inputGainKnob (smallKnobImageData, smallKnobImageSize, owner, parameterState, &inputGainLabel, nullptr),
      outputGainKnob (smallKnobImageData, smallKnobImageSize, owner, parameterState, &outputGainLabel, nullptr),
      apvts (&parameterState),
      processor (&owner)
{
    // A restored state may carry any scale; the fonts take the one the editor uses.
    scale = EditorScale::usable (owner.editorScale);

    // Registration order gain, gate, EQ, IR, FX fixes the sectionButtons indices 0 to 4 used as
    // lastBottomButton; only the IR button gets the boxes and the three text buttons.
    setComponentInfo (&gainButton, nullptr, nullptr, nullptr, nullptr, nullptr);
    setComponentInfo (&gateButton, nullptr, nullptr, nullptr, nullptr, nullptr);
    setComponentInfo (&eqButton, nullptr, nullptr, nullptr, nullptr, nullptr);
    setComponentInfo (&irButton, factoryIRBox, customIRBox, &irNextButton, &irPreviousButton, &customIRButton);
    setComponentInfo (&fxButton, nullptr, nullptr, nullptr, nullptr, nullptr);

    // Slot order 1 to 5 becomes the index into presetSlotButtons.
    for (auto* slot : { &slotButton1, &slotButton2, &slotButton3, &slotButton4, &slotButton5 })
        setPresetComponentInfo (slot);

    // The central knob stays unbound until the first selection refresh.
    addAndMakeVisible (centralKnob);

    addAndMakeVisible (inputGainKnob);
    // Both paramIds are set before their attachments are made.
    inputGainKnob.paramId = "input gain";
    outputGainKnob.paramId = "output gain";
    inputGainAttachment = std::make_unique<SliderAttachment> (parameterState, "input gain", inputGainKnob);
    addAndMakeVisible (outputGainKnob);
    outputGainAttachment = std::make_unique<SliderAttachment> (parameterState, "output gain", outputGainKnob);

    // The boxes are processor-owned pointers; the panel only adds them as children.
    addAndMakeVisible (factoryIRBox);
    addAndMakeVisible (customIRBox);

    setupTextButton (irNextButton, ">");
    setupTextButton (irPreviousButton, "<");
    setupTextButton (customIRButton, "Custom IR");

    // irLookAndFeel is a member of this panel, so every control that uses it is detached again in
    // the destructor.
    irPreviousButton.setLookAndFeel (&irLookAndFeel);
    irNextButton.setLookAndFeel (&irLookAndFeel);
    customIRButton.setLookAndFeel (&irLookAndFeel);

    // Every new panel starts with the preset bar hidden, whatever the processor remembers.
    addAndMakeVisible (presetPanel);
    // The cabinet group starts hidden; showLastTouched or a click on the IR button reveals it.
    setIRControlsVisible (false);
    presetPanel.setVisible (false);

    addAndMakeVisible (captionLabel);
    addAndMakeVisible (valueLabel);
    addAndMakeVisible (inputGainLabel);
    addAndMakeVisible (outputGainLabel);
    inputGainLabel.setJustificationType (juce::Justification::centred);
    outputGainLabel.setJustificationType (juce::Justification::centred);
    captionLabel.setJustificationType (juce::Justification::centredBottom);
    valueLabel.setJustificationType (juce::Justification::centred);

    factoryIRBox->setLookAndFeel (&irLookAndFeel);
    customIRBox->setLookAndFeel (&irLookAndFeel);
}

// Removal happens in the destructor body, while every member still exists.
CentralComponents::~CentralComponents()
{
    // The boxes outlive this panel and its look-and-feel and handlers with it.
    irPreviousButton.setLookAndFeel (nullptr);
    irNextButton.setLookAndFeel (nullptr);
    customIRButton.setLookAndFeel (nullptr);
    factoryIRBox->setLookAndFeel (nullptr);
    customIRBox->setLookAndFeel (nullptr);

    // These handlers capture this; clearing them stops a box that outlives the panel from calling
    // into a destroyed one.
    factoryIRBox->onChange = nullptr;
    customIRBox->onChange = nullptr;

    // The attachments go here, before any member is destroyed, so none outlives its slider.
    inputGainAttachment.reset();
    outputGainAttachment.reset();
    centralAttachment.reset();
}

//==============================================================================
void CentralComponents::setComponentInfo (CustomButton* button, juce::ComboBox* firstBox, juce::ComboBox* secondBox,
                                          juce::TextButton* nextButton, juce::TextButton* previousButton,
                                          juce::TextButton* chooserButton)
{
    // Every section button is shown, routed to handleSectionClick and appended to sectionButtons;
    // the remaining pointers are only used for the IR button, which is the only one passed
    // non-null ones.
    addAndMakeVisible (button);
    button->onClick = [this, button] { handleSectionClick (button); };
    sectionButtons.add (button);

    if (button != &irButton)
        return;

    firstBox->onChange = [this, firstBox] { comboBoxChanged (firstBox); };
    secondBox->onChange = [this, secondBox] { comboBoxChanged (secondBox); };

    // The three text buttons share one handler, which tells them apart by pointer.
    for (auto* textButton : { nextButton, previousButton, chooserButton })
        textButton->onClick = [this, textButton] { handleIRButtonClick (textButton); };
}

// Slot buttons are routed to handlePresetSlotClick and appended in call order.
void CentralComponents::setPresetComponentInfo (CustomButton* button)
{
    addAndMakeVisible (button);
    button->onClick = [this, button] { handlePresetSlotClick (button); };
    presetSlotButtons.add (button);
}

void CentralComponents::setupTextButton (juce::TextButton& button, const juce::String& text)
{
    button.setButtonText (text);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (button);
}

void CentralComponents::setIRControlsVisible (bool visible)
{
    irNextButton.setVisible (visible);
    irPreviousButton.setVisible (visible);
    customIRButton.setVisible (visible);
    factoryIRBox->setVisible (visible);
    customIRBox->setVisible (visible);
}

//==============================================================================
void CentralComponents::resized()
{
    // The central knob's width is trimmed by 0.003 of the panel width from its image size.
    centralKnob.setBoundsRelative (design (242.0f), design (254.0f),
                                   (float) centralKnob.knobImage.getWidth() / designSize - 0.003f,
                                   (float) centralKnob.knobImage.getHeight() / designSize);
    placeAtImageSize (gainButton, 211.5f, 746.5f);
    placeAtImageSize (gateButton, 326.5f, 747.5f);
    placeAtImageSize (eqButton, 438.0f, 745.0f);
    placeAtImageSize (irButton, 549.5f, 747.0f);
    placeAtImageSize (fxButton, 662.5f, 747.5f);

    // The cabinet group overlaps the central knob and the caption labels and
    // must stay above them.
    const auto rowHeight = design (31.0f);
    // These values are proportions of the panel, not design pixels; rowHeight is 31/980, about
    // 0.032 of the height.
    irPreviousButton.setBoundsRelative (0.3905f, 0.495f, 0.03f, rowHeight);
    irPreviousButton.setAlwaysOnTop (true);
    irNextButton.setBoundsRelative (0.5805f, 0.495f, 0.03f, rowHeight);
    irNextButton.setAlwaysOnTop (true);
    factoryIRBox->setBoundsRelative (0.428f, 0.45f, 0.145f, rowHeight);
    customIRBox->setBoundsRelative (0.428f, 0.495f, 0.145f, rowHeight);
    customIRBox->setAlwaysOnTop (true);
    customIRButton.setBoundsRelative (0.428f, 0.54f, 0.145f, rowHeight);
    customIRButton.setAlwaysOnTop (true);
    factoryIRBox->setAlwaysOnTop (true);
    factoryIRBox->repaint();

    placeAtImageSize (slotButton1, 212.0f, 183.5f);
    placeAtImageSize (slotButton2, 327.0f, 185.5f);
    placeAtImageSize (slotButton3, 437.5f, 183.0f);
    placeAtImageSize (slotButton4, 550.0f, 185.0f);
    placeAtImageSize (slotButton5, 663.0f, 185.5f);

    // The preset bar takes the top 5% of the panel; at 980 pixels high that is 49 pixels.
    presetPanel.setBounds (0, 0, getWidth(), juce::jmin (getHeight(), juce::roundToInt (getHeight() * 0.05)));

    // Index 3 is the IR section, where the caption stays hidden.
    captionLabel.setVisible (processor->lastBottomButton != 3);
    captionLabel.setBoundsRelative (0.4f, 0.45f, 0.2f, 0.06f);
    valueLabel.setBoundsRelative (0.4f, 0.505f, 0.2f, 0.04f);

    // Fonts scale with the window: 40 and 28 points at 1.0, 30 and 21 at 0.75.
    captionLabel.setFont (juce::Font ("Impact", (float) (40.0 * scale), juce::Font::plain));
    valueLabel.setFont (juce::Font ("Impact", (float) (28.0 * scale), juce::Font::plain));

    const juce::Font smallLabelFont ((float) (15.0 * scale));
    placeAtImageSize (inputGainKnob, 132.0f, 104.0f);
    // Each label is 57 design pixels wide and a tenth of the panel high, starting one design pixel
    // left of its knob.
    inputGainLabel.setBoundsRelative (design (131.0f), design (125.0f), design (57.0f), 0.1f);
    inputGainLabel.setFont (smallLabelFont);
    placeAtImageSize (outputGainKnob, 804.0f, 103.5f);
    outputGainLabel.setBoundsRelative (design (803.0f), design (125.0f), design (57.0f), 0.1f);
    outputGainLabel.setFont (smallLabelFont);

    // The knobs overlap the upper part of their labels and stay in front.
    inputGainLabel.toBack();
    outputGainLabel.toBack();
}

// The panel only receives presses that miss its children; one landing within 10 pixels of a small
// knob's bounds goes to the first knob that contains it, and any other press is ignored.
void CentralComponents::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();

    for (auto* knob : { &inputGainKnob, &outputGainKnob })
    {
        if (knob->getBounds().expanded (10).contains (position))
        {
            forwardedPressKnob = knob;
            knob->mouseDown (event.getEventRelativeTo (knob));
            return;
        }
    }
}

void CentralComponents::mouseUp (const juce::MouseEvent& event)
{
    // Without the release the knob would keep its drag, and the host its
    // parameter gesture, open until the next press on that knob.
    if (auto* knob = forwardedPressKnob.getComponent())
        knob->mouseUp (event.getEventRelativeTo (knob));

    // Cleared on every release, so a later release without a forwarded press reaches no knob.
    forwardedPressKnob = nullptr;
}

//==============================================================================
juce::String CentralComponents::parameterIdForButton (const CustomButton* button) const
{
    // A parameter id with no raw value counts as off; otherwise above 0.5 means on.
    const auto switchIsOn = [this] (const char* id)
    {
        const auto* value = apvts->getRawParameterValue (id);
        return value != nullptr && value->load() > 0.5f;
    };

    // Buttons are matched by identity; a slot button or any other yields an empty id.
    if (button == &gainButton) return "amp gain";
    if (button == &gateButton) return "noise gate";
    if (button == &eqButton)   return switchIsOn ("is eq 1") ? "eq1" : "eq2";
    if (button == &irButton)   return "ir selection";
    if (button == &fxButton)   return switchIsOn ("is fx 1") ? "reverb" : "delay mix";
    return {};
}

void CentralComponents::deselectButton (CustomButton* button)
{
    button->selected = 0;
    button->repaint();
    setParameterFlag (*apvts, button->stateId, false);
}

void CentralComponents::lightButton (CustomButton* button)
{
    button->selected = 1;
    button->repaint();
    setParameterFlag (*apvts, button->stateId, true);
}

// The processor's selectedParameterId and the knob's paramId are updated before the rebinding.
void CentralComponents::showParameter (const juce::String& parameterId)
{
    processor->selectedParameterId = parameterId;
    centralKnob.paramId = parameterId;

    // A new attachment sets the knob to the parameter's value and runs its
    // value-change handling once, which rewrites both labels (and, for
    // "amp gain", selects the amplifier model again).
    centralAttachment.reset();
    // The old attachment is released before the new one binds the same slider, so only one
    // attachment drives the knob at a time.
    centralAttachment = std::make_unique<SliderAttachment> (*apvts, parameterId, centralKnob);

    centralKnob.setVisible (true);
    setIRControlsVisible (false);
    // The IR section hid the caption; every knob section shows it again, also
    // when the section changes without a click (a preset choice, a restore).
    captionLabel.setVisible (true);
}

// With no section buttons registered there is nothing to light, so the call returns without
// changes.
void CentralComponents::showLastTouched()
{
    const auto count = sectionButtons.size();
    if (count == 0)
        return;

    // An index outside 0 to 4 falls back to the gain section for display only; lastBottomButton
    // keeps its stored value.
    auto index = processor->lastBottomButton;
    if (index < 0 || index >= count)
        index = 0;

    auto* shown = sectionButtons[index];
    processor->selectedParameterId = parameterIdForButton (shown);

    // Lighting the shown button and unlighting the rest leaves exactly one section flag true.
    lightButton (shown);
    for (auto* button : sectionButtons)
        if (button != shown)
            deselectButton (button);

    // For the IR section the knob is hidden but not rebound; both labels are emptied while
    // selectedParameterId holds "ir selection".
    if (shown == &irButton)
    {
        centralKnob.setVisible (false);
        setIRControlsVisible (true);
        captionLabel.setText ({}, juce::dontSendNotification);
        valueLabel.setText ({}, juce::dontSendNotification);
        return;
    }

    showParameter (processor->selectedParameterId);
}

// Every button other than the clicked one is unlit; the clicked one is selected on its first
// click, and on a later click gain, EQ and FX flip their switch while gate and IR only show their
// control again.
void CentralComponents::handleSectionClick (CustomButton* clicked)
{
    for (int index = 0; index < sectionButtons.size(); ++index)
    {
        auto* button = sectionButtons[index];

        if (button != clicked)
        {
            deselectButton (button);
            continue;
        }

        if (button->selected == 0)
        {
            button->selected = 1;
            processor->selectedParameterId = parameterIdForButton (button);
        }
        else
        {
            // For example, a second EQ click with "is eq 1" on turns it off, so
            // parameterIdForButton then returns "eq2" and the knob moves to that parameter.
            const char* switchId = button == &gainButton ? "is gain 2"
                                 : button == &eqButton   ? "is eq 1"
                                 : button == &fxButton   ? "is fx 1"
                                                         : nullptr;
            if (switchId != nullptr)
            {
                auto value = apvts->getParameterAsValue (switchId);
                value.setValue (! (bool) value.getValue());
                processor->selectedParameterId = parameterIdForButton (button);
            }
        }

        // The IR section hides the caption and empties the value text; any other section rebinds
        // the knob to the selected parameter.
        if (button == &irButton)
        {
            // The knob keeps its attachment while hidden.
            centralKnob.setVisible (false);
            setIRControlsVisible (true);
            captionLabel.setVisible (false);
            valueLabel.setText ({}, juce::dontSendNotification);
        }
        else
        {
            captionLabel.setVisible (true);
            showParameter (processor->selectedParameterId);
        }

        // The clicked button's index is stored, so clicking FX stores 4.
        processor->lastBottomButton = index;
        // Listeners (the editor's selection refresh) hear of it only when the value changes.
        apvts->state.setProperty ("lastBottomButton", index, nullptr);
    }
}
