/*
 * Builds the image-only button: the constructor decodes both images through the image cache and
 * keeps the parameter state pointer, and painting picks the image from `selected`.
 */
#include "CustomButton.h"

CustomButton::CustomButton (juce::AudioProcessorValueTreeState& parameterState,
                            const void* onImageData, int onImageSize,
                            const void* offImageData, int offImageSize,
                            const juce::String& stateParameterId)
    : juce::Button ("button"),
      stateId (stateParameterId),
      onImage (juce::ImageCache::getFromMemory (onImageData, onImageSize)),
      offImage (juce::ImageCache::getFromMemory (offImageData, offImageSize)),
      apvts (&parameterState)
{
}

void CustomButton::paintButton (juce::Graphics& g, bool, bool)
{
    // Any nonzero value of selected draws the on image.
    const auto& image = selected != 0 ? onImage : offImage;

    if (! image.isValid())
        return;

    g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
