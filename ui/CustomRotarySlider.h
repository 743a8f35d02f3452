#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class EqAudioProcessor;

/**
    A rotary knob drawn as a glowing value arc with a pre-rendered knob image
    rotated over it. It also writes the caption and value texts that the panel
    shows for it, and while it shows "amp gain" it has the engine select the
    amplifier model for every new gain.

    The knob's parameter is set by the panel (`paramId`) and bound through a
    slider attachment, which supplies range, interval and value.

    Threading: message thread only.
*/
class CustomRotarySlider : public juce::Slider
{
public:
    /** Colour of the value arc and its glow. */
    static constexpr juce::uint32 arcColour = 0xff4efefc;
    /** Number of glow passes painted under the solid arc. */
    static constexpr int numGlowPasses = 40;
    /** Angle of the range start in radians (0 at twelve o'clock, clockwise). */
    static constexpr double startAngle = -2.356194490192345;
    /** Angle swept from range start to range end, in radians (270 degrees). */
    static constexpr double sweepAngle = 4.71238898038469;

    /** Decodes the knob image (embedded PNG bytes, size in bytes). The labels
        are the panel's; valueText may be null (the small knobs have only one). */
    CustomRotarySlider (const void* knobImageData, int knobImageSize,
                        EqAudioProcessor& owner,
                        juce::AudioProcessorValueTreeState& parameterState,
                        juce::Label* caption, juce::Label* valueText);

    /** Paints the glow passes, the solid arc and the rotated knob image. */
    void paint (juce::Graphics& g) override;

    /** Runs on every value change, and once more whenever an attachment is
        created for the knob: writes the labels and, for "amp gain", the tree
        value followed by the amplifier-model selection (see `showAmpGain`). */
    void valueChanged() override;

    /** The user's own moves (drag, wheel, double-click, accessibility) come
        between these two; only they may change "amp gain". */
    void startedDragging() override;
    void stoppedDragging() override;

    /** Arrow keys move the knob without a drag notification: they count as
        the user's move too. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** Value text for a caption: "GAIN" one decimal, "REVERB"/"DELAY" truncated
        percent, "GATE" "OFF" below -99.9 dB, every other caption one decimal
        with " dB". Uses no object state. */
    static juce::String formatCaption (const juce::String& caption, float value);

    /** Caption shown for a parameter id; empty for an id without caption. */
    juce::String captionForParameter() const;

    /** Angle of the knob image in radians for the current value (also the end
        angle of the arc): start angle plus the value's proportion of the sweep. */
    double currentAngle() const;

    /** Inner proportion of the solid arc's ring: 0.9 for the small gain knobs,
        0.96 otherwise. */
    float ringFactor() const;

    /** Glow pass alpha A[i] = 0.95 e^(-0.12 i) and ring offset D[i] = 0.012 e^(0.06 i). */
    static const std::array<float, numGlowPasses>& glowAlphas();
    static const std::array<float, numGlowPasses>& glowOffsets();

    /** Alpha byte of a glow pass: the alpha in 0..1 times 255, to the nearest
        integer with ties to even, clamped to 0..255. */
    static juce::uint8 alphaByte (float alpha);

    /** The parameter the knob shows; empty until the panel binds it. */
    juce::String paramId;
    juce::Image knobImage;
    EqAudioProcessor* processor = nullptr;
    juce::AudioProcessorValueTreeState* apvts = nullptr;
    juce::Label* captionLabel = nullptr;
    juce::Label* valueLabel = nullptr;

private:
    /** "amp gain" shown at `value`: a user's move is written to the tree and
        selects the model; anything else only follows the parameter. */
    void showAmpGain (double value);

    /** Nesting depth of the user's moves now under way. */
    int userMoves = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomRotarySlider)
};
