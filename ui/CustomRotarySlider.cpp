#include "CustomRotarySlider.h"

#include "PluginProcessor.h"

#include <cmath>

namespace
{
template <typename Fn>
std::array<float, CustomRotarySlider::numGlowPasses> makeTable (Fn valueAt)
{
    std::array<float, CustomRotarySlider::numGlowPasses> table {};
    for (int i = 0; i < CustomRotarySlider::numGlowPasses; ++i)
        table[(size_t) i] = (float) valueAt ((double) i);
    return table;
}

bool isGainKnobId (const juce::String& id)
{
    return id == "input gain" || id == "output gain";
}
} // namespace

CustomRotarySlider::CustomRotarySlider (const void* knobImageData, int knobImageSize,
                                        EqAudioProcessor& owner,
                                        juce::AudioProcessorValueTreeState& parameterState,
                                        juce::Label* caption, juce::Label* valueText)
    : knobImage (juce::ImageCache::getFromMemory (knobImageData, knobImageSize)),
      processor (&owner),
      apvts (&parameterState),
      captionLabel (caption),
      valueLabel (valueText)
{
    setSliderStyle (juce::Slider::Rotary);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    // The drag turns through the drawn arc's 270 degrees (the framework's
    // default is 288), so the pointer stays under the mouse and the ends sit
    // on the MIN and MAX marks. The slider counts angles from twelve o'clock
    // as the arc does, but wants them positive.
    const auto twoPi = juce::MathConstants<double>::twoPi;
    setRotaryParameters ((float) (startAngle + twoPi), (float) (startAngle + sweepAngle + twoPi), true);
}

const std::array<float, CustomRotarySlider::numGlowPasses>& CustomRotarySlider::glowAlphas()
{
    static const auto table = makeTable ([] (double i) { return 0.95 * std::exp (-0.12 * i); });
    return table;
}

const std::array<float, CustomRotarySlider::numGlowPasses>& CustomRotarySlider::glowOffsets()
{
    static const auto table = makeTable ([] (double i) { return 0.012 * std::exp (0.06 * i); });
    return table;
}

juce::uint8 CustomRotarySlider::alphaByte (float alpha)
{
    if (alpha <= 0.0f)
        return 0;
    if (alpha >= 1.0f)
        return 255;
    // nearbyint rounds to the nearest integer with ties to even in the default mode.
    return (juce::uint8) std::nearbyint (alpha * 255.0f);
}

float CustomRotarySlider::ringFactor() const
{
    return isGainKnobId (paramId) ? 0.9f : 0.96f;
}

double CustomRotarySlider::currentAngle() const
{
    const auto start = getMinimum();
    const auto end = getMaximum();
    const auto proportion = end != start ? (getValue() - start) / (end - start) : 0.0;
    return startAngle + proportion * sweepAngle;
}

void CustomRotarySlider::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto cx = w * 0.5f;
    const auto cy = h * 0.5f;

    const auto endAngle = currentAngle();
    const auto fromAngle = (float) startAngle;
    const auto toAngle = (float) endAngle;

    // Every margin comes from the width, so a knob taller than wide keeps a
    // round arc at the top of its area.
    const auto arcX = 0.093f * w;
    const auto arcY = 0.093f * w;
    const auto arcWidth = juce::jmax (0.0f, w - 0.186f * w);
    const auto arcHeight = juce::jmax (0.0f, h - 0.186f * w);
    const auto ring = ringFactor();
    const juce::Colour colour (arcColour);

    const auto& alphas = glowAlphas();
    const auto& offsets = glowOffsets();

    for (size_t i = 0; i < (size_t) numGlowPasses; ++i)
    {
        g.setColour (colour.withAlpha (alphaByte (alphas[i])));
        juce::Path glow;
        glow.addPieSegment (arcX, arcY, arcWidth, arcHeight, fromAngle, toAngle, ring + offsets[i]);
        g.fillPath (glow);
    }

    g.setColour (colour);
    juce::Path arc;
    arc.addPieSegment (arcX, arcY, arcWidth, arcHeight, fromAngle, toAngle, ring);
    g.fillPath (arc);

    if (! knobImage.isValid())
        return;

    const auto sx = w / (float) knobImage.getWidth();
    const auto sy = h / (float) knobImage.getHeight();
    g.drawImageTransformed (knobImage,
                            juce::AffineTransform::scale (sx, sy).rotated ((float) endAngle, cx, cy));
}

juce::String CustomRotarySlider::captionForParameter() const
{
    if (paramId == "amp gain")
    {
        const auto boostOn = apvts != nullptr && (bool) apvts->getParameterAsValue ("is gain 2").getValue();
        return boostOn ? "GAIN 2\n" : "GAIN 1\n";
    }
    if (paramId == "noise gate") return "GATE\n";
    if (paramId == "eq1")        return "ASSIMILATE\n";
    if (paramId == "eq2")        return "OBLITERATE\n";
    if (paramId == "reverb")     return "REVERB\n";
    if (paramId == "delay mix")  return "DELAY\n";
    return {};
}

juce::String CustomRotarySlider::formatCaption (const juce::String& caption, float value)
{
    if (caption == "GAIN 1\n" || caption == "GAIN 2\n")
        return juce::String ((double) value, 1);

    if (caption == "REVERB\n" || caption == "DELAY\n")
        return juce::String ((int) (value * 100.0f)) + "%";

    if (caption == "GATE\n" && (double) value < -99.9)
        return "OFF";

    return juce::String ((double) value, 1) + " dB";
}

void CustomRotarySlider::startedDragging()
{
    ++userMoves;
}

void CustomRotarySlider::stoppedDragging()
{
    userMoves = juce::jmax (0, userMoves - 1);
}

bool CustomRotarySlider::keyPressed (const juce::KeyPress& key)
{
    const juce::ScopedValueSetter<int> byUser (userMoves, userMoves + 1);
    return juce::Slider::keyPressed (key);
}

void CustomRotarySlider::showAmpGain (double value)
{
    auto* parameter = apvts->getParameter ("amp gain");
    if (parameter == nullptr)
        return;

    if (userMoves == 0)
    {
        // Not the user's move: the knob was set from the parameter, or it still
        // holds the value it had before its attachment set it (an attachment
        // made off the message thread sets the knob later, on that thread).
        // Such a value is not the gain and must never reach the parameter.
        const auto current = (double) parameter->convertFrom0to1 (parameter->getValue());
        const auto tolerance = 1.0e-4 * (double) parameter->getNormalisableRange().getRange().getLength();
        if (std::abs (value - current) > tolerance)
            return;

        // The engine already plays the model of this gain: selecting it again
        // would restart the crossfade and change "amp smooth".
        if (processor->ampModelIndex.load() == EqAudioProcessor::ampModelIndexFor ((float) value))
            return;
    }

    // The engine reads the gain from the tree, so the write comes first.
    apvts->getParameterAsValue ("amp gain").setValue (value);
    processor->selectAmpModel();
}

void CustomRotarySlider::valueChanged()
{
    const auto value = getValue();

    if (paramId == "amp gain" && apvts != nullptr && processor != nullptr)
        showAmpGain (value);

    if (isGainKnobId (paramId))
    {
        if (captionLabel != nullptr)
            captionLabel->setText (juce::String (value, 1) + " dB", juce::dontSendNotification);
        return;
    }

    const auto caption = captionForParameter();
    const auto valueText = caption.isEmpty() ? juce::String() : formatCaption (caption, (float) value);

    if (captionLabel != nullptr)
        captionLabel->setText (caption, juce::dontSendNotification);
    if (valueLabel != nullptr)
        valueLabel->setText (valueText, juce::dontSendNotification);
}
