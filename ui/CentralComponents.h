#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "CustomButton.h"
#include "CustomLookAndFeel1.h"
#include "CustomRotarySlider.h"
#include "PresetPanel.h"

#include <memory>

class EqAudioProcessor;

/**
    The control surface of the editor window: the re-bindable central knob,
    the input and output knobs with their value labels, five section buttons,
    five preset-slot buttons, the caption and value labels under the central
    knob, the cabinet chooser group and the preset bar. It draws nothing
    itself; the editor paints the background images under it.

    The two impulse-response boxes belong to the processor and outlive every
    panel: the panel shows them, installs their handlers and look, and removes
    both again when it is destroyed.

    Threading: message thread only.
*/
class CentralComponents : public juce::Component,
                          public juce::ComboBox::Listener
{
public:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    /** Builds and wires every control. The knob images are embedded PNG bytes
        (sizes in bytes): the central knob's and the small knobs'. */
    CentralComponents (const void* centralKnobImageData, int centralKnobImageSize,
                       EqAudioProcessor& processor,
                       juce::AudioProcessorValueTreeState& parameterState,
                       const void* smallKnobImageData, int smallKnobImageSize);

    /** Detaches the look-and-feel from the processor's boxes and clears their
        handlers before anything of the panel goes. */
    ~CentralComponents() override;

    /** Forwards a press within 10 pixels around a small knob to that knob. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Hands the release of a forwarded press to the same knob, which closes
        the parameter gesture that the press opened. */
    void mouseUp (const juce::MouseEvent& event) override;

    /** Lays every control out in proportions of the panel's size. */
    void resized() override;

    /** Change handler of the two impulse-response boxes (reached through their
        onChange, never as a registered listener). */
    void comboBoxChanged (juce::ComboBox* box) override;

    /** Click handler of "<", ">" and "Custom IR". */
    void handleIRButtonClick (juce::TextButton* button);

    /** Result of the impulse-response file dialog: the chosen file's folder
        becomes the custom list and the file, when listed, the cabinet. No file
        (a cancelled dialog) changes nothing. */
    void handleIRFileChosen (const juce::File& chosenFile);

    /** Shows or hides ">", "<", "Custom IR" and both impulse-response boxes. */
    void setIRControlsVisible (bool visible);

    /** Sets the text, the pointing-hand cursor, and adds the button as a visible child. */
    void setupTextButton (juce::TextButton& button, const juce::String& text);

    /** The parameter the central knob shows for a section button: "amp gain",
        "noise gate", "eq1"/"eq2" (by "is eq 1"), "ir selection",
        "reverb"/"delay mix" (by "is fx 1"); empty for any other button. */
    juce::String parameterIdForButton (const CustomButton* button) const;

    /** Binds the central knob to a parameter (a fresh attachment, which also
        rewrites the labels) and shows it in place of the cabinet group. */
    void showParameter (const juce::String& parameterId);

    /** Lights the section of the processor's lastBottomButton (gain when it is
        out of range, without writing that back) and shows its control. */
    void showLastTouched();

    /** Unlights a button, repaints it and sets its state parameter to false. */
    void deselectButton (CustomButton* button);

    /** Shows the caption label and makes a slot the preset bar's active slot. */
    void selectPresetSlot (CustomButton* button, bool silently);

    //==============================================================================
    juce::ComboBox* factoryIRBox = nullptr;
    juce::ComboBox* customIRBox = nullptr;
    juce::TextButton irNextButton;
    juce::TextButton irPreviousButton;
    juce::TextButton customIRButton;
    juce::Label captionLabel;
    juce::Label valueLabel;
    juce::Label inputGainLabel;
    juce::Label outputGainLabel;
    /** Window scale (1.0 or 0.75); multiplies the label fonts. Written by the editor. */
    double scale = 1.0;
    /** The preset bar along the top edge; hidden after construction. */
    Gui::PresetPanel presetPanel;
    /** The five slot buttons; index = "lastPresetButton". */
    juce::Array<CustomButton*> presetSlotButtons;
    CustomButton fxButton, gateButton, gainButton, eqButton, irButton;
    CustomButton slotButton1, slotButton2, slotButton3, slotButton4, slotButton5;
    CustomRotarySlider centralKnob;
    CustomRotarySlider inputGainKnob;
    CustomRotarySlider outputGainKnob;
    juce::AudioProcessorValueTreeState* apvts = nullptr;
    EqAudioProcessor* processor = nullptr;
    /** Gain, gate, EQ, IR, FX; index = "lastBottomButton". */
    juce::Array<CustomButton*> sectionButtons;
    std::unique_ptr<juce::FileChooser> irFileChooser;
    CustomLookAndFeel1 irLookAndFeel;
    std::unique_ptr<SliderAttachment> centralAttachment;
    std::unique_ptr<SliderAttachment> inputGainAttachment;
    std::unique_ptr<SliderAttachment> outputGainAttachment;

private:
    void setComponentInfo (CustomButton* button, juce::ComboBox* firstBox, juce::ComboBox* secondBox,
                           juce::TextButton* nextButton, juce::TextButton* previousButton,
                           juce::TextButton* chooserButton);
    void setPresetComponentInfo (CustomButton* button);

    /** A section button was clicked: select it, or on a second click flip its switch. */
    void handleSectionClick (CustomButton* clicked);
    /** A preset-slot button was clicked: select it, or on a second click toggle the preset bar. */
    void handlePresetSlotClick (CustomButton* clicked);

    void lightButton (CustomButton* button);

    /** The small knob that received the current forwarded press, if any. */
    juce::Component::SafePointer<CustomRotarySlider> forwardedPressKnob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CentralComponents)
};
