#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "CentralComponents.h"
#include "ClipIndicator.h"
#include "CustomLookAndFeel1.h"
#include "EditorScale.h"
#include "HorizontalMeter.h"
#include "HoverImageButton.h"
#include "PluginProcessor.h"

#include <atomic>

/**
    The program's window content: the background images, the central control
    panel over the whole area, the two level meters with their clip lamps, the
    scale toggle and, in the standalone application, the settings button. The
    window is a 980 x 980 design drawn at the editor's scale (1.0 or 0.75).

    Threading: built, painted, laid out and destroyed on the message thread.
    `applyScale` and the tree listener may also be reached from the thread on
    which the host restores state; their work is then carried over to the
    message thread and skipped when the editor is gone by the time it runs.
*/
class EqAudioProcessorEditor : public juce::AudioProcessorEditor,
                               public juce::Timer,
                               public juce::Button::Listener,
                               public juce::ValueTree::Listener
{
public:
    /** Side of the square design surface in pixels. */
    static constexpr int designSize = 980;
    /** Scales that the toggle switches between. */
    static constexpr double fullScale = EditorScale::full;
    static constexpr double reducedScale = EditorScale::reduced;
    /** Range of scales that still give a usable window (EditorScale::usable). */
    static constexpr double minimumScale = EditorScale::minimum;
    static constexpr double maximumScale = EditorScale::maximum;

    /** Called by the processor's createEditor only. Message thread. */
    EqAudioProcessorEditor (EqAudioProcessor& processor, juce::AudioProcessorValueTreeState& parameterState);
    ~EqAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Copies both published levels into the meters and lamps; every 10 ms. */
    void timerCallback() override;

    /** The scale toggle and the settings button. */
    void buttonClicked (juce::Button* button) override;

    /** Re-selects the section and slot buttons when "lastBottomButton" or
        "lastPresetButton" changes. Any thread: off the message thread the refresh
        is posted to it. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Applies `scale`: stores it in the processor and the central panel, resizes
        the window to the design size times the scale, lays out and repaints. On the
        message thread this happens at once; from another thread the scale read now
        is applied on the message thread later (nothing happens if the editor has
        been deleted by then). Never writes the "size" property. */
    void applyScale();

    /** Lights the remembered section and preset slot. Message thread. */
    void refreshSelectionButtons();

    /** `scale` brought into the usable range (see minimumScale). */
    [[nodiscard]] static double usableScale (double requestedScale) noexcept;

    //==============================================================================
    /** Button drawn from a normal and a hover image (the scale toggle). */
    class ResizeButton : public HoverImageButton
    {
    public:
        using HoverImageButton::HoverImageButton;
    };

    /** Button drawn from a normal and a hover image (the settings gear). */
    class SettingsButton : public HoverImageButton
    {
    public:
        using HoverImageButton::HoverImageButton;
    };

    //==============================================================================
    CentralComponents centralComponents;
    /** Written by the toggle and by the state restore (possibly on another thread). */
    std::atomic<double> scale { 1.0 };
    CustomLookAndFeel1 settingsLookAndFeel;
    const int designWidth = designSize;
    const int designHeight = designSize;

private:
    juce::AudioProcessorValueTreeState& parameterState;
    EqAudioProcessor& audioProcessor;

public:
    Gui::HorizontalMeter inputMeter;
    Gui::HorizontalMeter outputMeter;
    Gui::clipIndicator inputClip;
    Gui::clipIndicator outputClip;
    juce::Label inputMeterLabel;
    juce::Label outputMeterLabel;

private:
    juce::Image backgroundImage;
    juce::Image lightImage;
    juce::Image plateImage;
    juce::Image leftRingImage;
    juce::Image rightRingImage;

public:
    ResizeButton resizeButton;
    SettingsButton settingsButton;

private:
    void applyScaleOnMessageThread();

    /** Made on the message thread at construction; copied by calls from other
        threads so that their posted work can tell whether the editor still exists. */
    juce::Component::SafePointer<EqAudioProcessorEditor> selfReference { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqAudioProcessorEditor)
};
