#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/**
    A button drawn entirely from two pre-rendered images: the "on" image while
    it is selected, the "off" image otherwise. It has no hover, pressed or
    focus look; the central panel decides when it is selected and writes its
    state parameter.

    Threading: message thread only.
*/
class CustomButton : public juce::Button
{
public:
    /** Decodes both images (embedded PNG bytes, sizes in bytes) through the
        image cache. Bytes that do not decode leave that image invalid, and the
        button then paints nothing in that state. */
    CustomButton (juce::AudioProcessorValueTreeState& parameterState,
                  const void* onImageData, int onImageSize,
                  const void* offImageData, int offImageSize,
                  const juce::String& stateParameterId);

    /** Draws the on or the off image stretched over the whole button; the
        hover and pressed flags are ignored. */
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Id of the bool parameter that mirrors whether the button is lit. */
    juce::String stateId;
    /** 1 draws the on image, 0 the off image. Set only by the central panel,
        which also repaints the button. */
    int selected = 0;
    juce::Image onImage;
    juce::Image offImage;
    /** The parameter state in which the panel writes `stateId`; not owned. */
    juce::AudioProcessorValueTreeState* apvts = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomButton)
};
