#include <gtest/gtest.h>

#include "BinaryData.h"
#include "CustomRotarySlider.h"
#include "PluginProcessor.h"
#include "PanelHost.h"
#include "support/TestProcessor.h"

#include <cmath>

namespace
{
using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;

struct FormatCase
{
    const char* caption;
    float value;
    const char* expected;
};

TEST (CustomRotarySlider, formatsTheValueTextForEachCaption)
{
    const FormatCase cases[] = {
        { "GAIN 1\n", 8.0f, "8.0" },
        { "GAIN 2\n", 10.0f, "10.0" },
        { "REVERB\n", 0.255f, "25%" },
        { "REVERB\n", 0.0f, "0%" },
        { "DELAY\n", 1.0f, "100%" },
        { "DELAY\n", 0.999f, "99%" },
        { "GATE\n", -100.0f, "OFF" },
        { "GATE\n", -99.9f, "OFF" }, // -99.9 in single precision lies just below -99.9
        { "GATE\n", -99.8f, "-99.8 dB" },
        { "GATE\n", 0.0f, "0.0 dB" },
        { "ASSIMILATE\n", 4.9f, "4.9 dB" },
        { "OBLITERATE\n", -6.0f, "-6.0 dB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CustomRotarySlider::formatCaption (c.caption, c.value), juce::String (c.expected))
            << "caption " << juce::String (c.caption).trim() << " value " << c.value;
}

TEST (CustomRotarySlider, glowAlphaBytesFadeFrom242To2)
{
    const int expected[] = { 242, 215, 191, 169, 150, 133, 118, 105, 93, 82, 73, 65, 57, 51, 45, 40, 36, 31, 28, 25,
                             22, 19, 17, 15, 14, 12, 11, 9, 8, 7, 7, 6, 5, 5, 4, 4, 3, 3, 3, 2 };
    const auto& alphas = CustomRotarySlider::glowAlphas();
    for (size_t i = 0; i < alphas.size(); ++i)
        EXPECT_EQ ((int) CustomRotarySlider::alphaByte (alphas[i]), expected[i]) << "pass " << i;

    EXPECT_FLOAT_EQ (CustomRotarySlider::glowOffsets().front(), 0.012f);
    EXPECT_FLOAT_EQ (CustomRotarySlider::glowOffsets().back(), 0.12457484f);
    EXPECT_EQ (CustomRotarySlider::alphaByte (-0.5f), 0);
    EXPECT_EQ (CustomRotarySlider::alphaByte (1.5f), 255);
}

class BoundKnob : public ::testing::Test
{
protected:
    std::unique_ptr<EqAudioProcessor> processor = tavrel::test::makeProcessor();
    juce::Label caption, value;
    CustomRotarySlider knob { BinaryData::buttonbigdial_png, BinaryData::buttonbigdial_pngSize,
                              *processor, processor->apvts, &caption, &value };

    void bind (const juce::String& id)
    {
        knob.paramId = id;
        attachment.reset();
        attachment = std::make_unique<Attachment> (processor->apvts, id, knob);
    }

    std::unique_ptr<Attachment> attachment;
};

struct CaptionCase
{
    const char* parameterId;
    bool boostOn;
    const char* caption;
    const char* valueText;
};

TEST_F (BoundKnob, bindingWritesTheCaptionAndValueOfTheParameterShown)
{
    // Default parameter values: amp gain 8, noise gate -94.2, eq1 4.9, eq2 2.7, reverb 0.01, delay mix 0.
    const CaptionCase cases[] = {
        { "amp gain", true, "GAIN 2\n", "8.0" },
        { "amp gain", false, "GAIN 1\n", "8.0" },
        { "noise gate", true, "GATE\n", "-94.2 dB" },
        { "eq1", true, "ASSIMILATE\n", "4.9 dB" },
        { "eq2", true, "OBLITERATE\n", "2.7 dB" },
        { "reverb", true, "REVERB\n", "1%" },
        { "delay mix", true, "DELAY\n", "0%" },
    };

    for (const auto& c : cases)
    {
        processor->apvts.getParameterAsValue ("is gain 2").setValue (c.boostOn);
        caption.setText ("stale", juce::dontSendNotification);
        value.setText ("stale", juce::dontSendNotification);

        bind (c.parameterId);

        EXPECT_EQ (caption.getText(), juce::String (c.caption)) << c.parameterId;
        EXPECT_EQ (value.getText(), juce::String (c.valueText)) << c.parameterId;
    }
}

TEST_F (BoundKnob, anUnboundKnobEmptiesBothLabelsAndUsesTheWideRing)
{
    caption.setText ("stale", juce::dontSendNotification);
    value.setText ("stale", juce::dontSendNotification);

    knob.setValue (3.0, juce::sendNotificationSync);

    EXPECT_TRUE (caption.getText().isEmpty());
    EXPECT_TRUE (value.getText().isEmpty());
    EXPECT_FLOAT_EQ (knob.ringFactor(), 0.96f);
}

TEST_F (BoundKnob, aGainKnobWritesOnlyItsOwnLabelWithOneDecimalInDecibels)
{
    juce::Label own;
    CustomRotarySlider small { BinaryData::rotarydial_png, BinaryData::rotarydial_pngSize,
                               *processor, processor->apvts, &own, nullptr };
    small.paramId = "input gain";
    Attachment smallAttachment (processor->apvts, "input gain", small);
    EXPECT_FLOAT_EQ (small.ringFactor(), 0.9f);

    const std::pair<double, const char*> cases[] = { { -3.5, "-3.5 dB" }, { 0.0, "0.0 dB" }, { 12.0, "12.0 dB" } };
    for (const auto& [gain, text] : cases)
    {
        small.setValue (gain, juce::sendNotificationSync);
        EXPECT_EQ (own.getText(), juce::String (text));
        EXPECT_FLOAT_EQ (tavrel::test::parameterValue (*processor, "input gain"), (float) gain);
    }
}

TEST_F (BoundKnob, theUsersMoveOfAmpGainWritesTheTreeAndSelectsTheModelForIt)
{
    bind ("amp gain");
    {
        const juce::Slider::ScopedDragNotification usersMove (knob);
        knob.setValue (5.3, juce::sendNotificationSync);
    }

    // The parameter keeps single precision, and may write its own value back.
    EXPECT_NEAR ((double) processor->apvts.getParameterAsValue ("amp gain").getValue(), 5.3, 1e-6);
    // The selection reads the gain from the tree: 5.3 picks the model of 5.0, bank index 8.
    EXPECT_EQ (processor->ampModelIndex.load(), 8);
}

TEST_F (BoundKnob, ampGainFromTheHostSelectsItsModelWhileAValueThatIsNotTheParametersChangesNothing)
{
    bind ("amp gain"); // 8.0, model 14
    auto* gain = processor->apvts.getParameter ("amp gain");
    auto* smooth = processor->apvts.getParameter ("amp smooth");

    // Automation: the parameter moves first, the attachment then sets the knob.
    gain->setValueNotifyingHost (gain->convertTo0to1 (3.5f));
    EXPECT_EQ (knob.getValue(), 3.5);
    EXPECT_EQ (processor->ampModelIndex.load(), 5);
    EXPECT_EQ ((double) processor->apvts.getParameterAsValue ("amp gain").getValue(), 3.5);

    // The same gain shown again (a re-binding) restarts no crossfade.
    smooth->setValueNotifyingHost (0.0f);
    bind ("amp gain");
    EXPECT_EQ (smooth->getValue(), 0.0f);

    // A value that the knob holds without the user and before an attachment
    // has set it is not the gain: an attachment made off the message thread
    // runs the knob's handling with the knob's old value (the range start
    // here) and sets the knob only later. Its slider listener is not there yet.
    attachment.reset();
    knob.setValue (1.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (gain->convertFrom0to1 (gain->getValue()), 3.5f);
    EXPECT_EQ ((double) processor->apvts.getParameterAsValue ("amp gain").getValue(), 3.5);
    EXPECT_EQ (processor->ampModelIndex.load(), 5);
    EXPECT_EQ (smooth->getValue(), 0.0f);
}

/** A mouse event on the knob at a point given by its angle (degrees, 0 at twelve
    o'clock, clockwise) on a circle around the knob's centre. */
juce::MouseEvent mouseAt (juce::Slider& knob, float degrees, bool dragged)
{
    const auto a = juce::degreesToRadians (degrees);
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    const juce::Point<float> position { centre.x + 60.0f * std::sin (a), centre.y - 60.0f * std::cos (a) };
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &knob, &knob, now, position, now, 1, dragged };
}

TEST_F (BoundKnob, aDragTurnsTheKnobToTheMouseAcrossTheDrawnArcAndWritesTheGain)
{
    bind ("amp gain");
    knob.setSize (200, 200);

    // Pressed at nine o'clock, dragged over the top: the drawn pointer follows
    // the mouse, and the arc's ends (lower left and right) are MIN and MAX.
    struct DragCase { float degrees; double value; };
    const DragCase path[] = { { -90.0f, 2.5 }, { -45.0f, 4.0 }, { 0.0f, 5.5 }, { 90.0f, 8.5 }, { 135.0f, 10.0 },
                              { 170.0f, 10.0 } };

    knob.mouseDown (mouseAt (knob, path[0].degrees, false));
    for (const auto& step : path)
    {
        if (&step != &path[0])
            knob.mouseDrag (mouseAt (knob, step.degrees, true));
        EXPECT_NEAR (knob.getValue(), step.value, 1e-9) << "pointer at " << step.degrees << " degrees";
        if (step.value < 10.0)
        {
            EXPECT_NEAR (juce::radiansToDegrees (knob.currentAngle()), step.degrees, 1e-3);
        }
    }
    knob.mouseDrag (mouseAt (knob, 90.0f, true));
    knob.mouseUp (mouseAt (knob, 90.0f, true));

    EXPECT_NEAR ((double) processor->apvts.getParameterAsValue ("amp gain").getValue(), 8.5, 1e-6);
    EXPECT_EQ (processor->ampModelIndex.load(), 15);

    // Pressed anywhere on the arc, the knob jumps there; below its ends it takes the nearer end.
    const DragCase presses[] = { { -135.0f, 1.0 }, { -170.0f, 1.0 }, { 45.0f, 7.0 } };
    for (const auto& press : presses)
    {
        knob.mouseDown (mouseAt (knob, press.degrees, false));
        knob.mouseUp (mouseAt (knob, press.degrees, false));
        EXPECT_NEAR (knob.getValue(), press.value, 1e-9) << "pressed at " << press.degrees << " degrees";
    }
}

TEST_F (BoundKnob, bindingToAnUnchangedAmpGainStillSelectsTheModel)
{
    bind ("amp gain"); // 8.0
    processor->ampModelIndex = 3;

    bind ("amp gain");

    EXPECT_EQ (processor->ampModelIndex.load(), 14);
}

//==============================================================================
// Painting: a synthetic knob image with a red dot at twelve o'clock shows
// where the image is turned; the arc is found by its colour.

juce::MemoryBlock markerKnobPng()
{
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::red);
    g.fillEllipse (46.0f, 11.0f, 8.0f, 8.0f); // centred at (50, 15)
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return stream.getMemoryBlock();
}

bool isArcColour (juce::Colour c)
{
    return c.getRed() < 140 && c.getGreen() > 200 && c.getBlue() > 200;
}

bool isMarker (juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() < 80 && c.getBlue() < 80;
}

/** Pixel on a circle around the knob's centre at an angle in degrees (0 at twelve o'clock, clockwise). */
juce::Colour pixelAt (const juce::Image& image, float radius, float degrees)
{
    const auto a = juce::degreesToRadians (degrees);
    return image.getPixelAt (juce::roundToInt (100.0f + radius * std::sin (a)),
                             juce::roundToInt (100.0f - radius * std::cos (a)));
}

struct AngleCase
{
    double value;
    double expectedAngle;
    std::vector<float> litDegrees;
    std::vector<float> darkDegrees;
    juce::Point<int> marker;
};

TEST (CustomRotarySliderPaint, arcAndKnobImageFollowTheValueFromLowerLeftOverTheTopToLowerRight)
{
    auto processor = tavrel::test::makeProcessor();
    const auto png = markerKnobPng();
    juce::Label caption, value;
    CustomRotarySlider knob (png.getData(), (int) png.getSize(), *processor, processor->apvts, &caption, &value);
    knob.setRange (0.0, 10.0);
    knob.setSize (200, 200); // arc ring from 0.96 R to R with R = 81.4, centre (100, 100)

    const auto quarter = juce::MathConstants<double>::pi * 0.75;
    const AngleCase cases[] = {
        { 0.0, -quarter, {}, { -120.0f, -90.0f, 0.0f, 90.0f, 120.0f }, { 51, 149 } },
        { 5.0, 0.0, { -120.0f, -90.0f, -10.0f }, { 20.0f, 90.0f, 120.0f }, { 100, 30 } },
        { 10.0, quarter, { -120.0f, -90.0f, 0.0f, 90.0f, 120.0f }, { 180.0f }, { 149, 149 } },
    };

    for (const auto& c : cases)
    {
        knob.setValue (c.value, juce::dontSendNotification);
        EXPECT_NEAR (knob.currentAngle(), c.expectedAngle, 1e-12);

        const auto snapshot = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
        for (auto degrees : c.litDegrees)
            EXPECT_TRUE (isArcColour (pixelAt (snapshot, 79.8f, degrees))) << "value " << c.value << " at " << degrees;
        for (auto degrees : c.darkDegrees)
            EXPECT_FALSE (isArcColour (pixelAt (snapshot, 79.8f, degrees))) << "value " << c.value << " at " << degrees;

        EXPECT_TRUE (isMarker (snapshot.getPixelAt (c.marker.x, c.marker.y))) << "value " << c.value;
    }
}

TEST (CustomRotarySliderPaint, anUndecodableKnobImageLeavesTheArcOnly)
{
    auto processor = tavrel::test::makeProcessor();
    const char junk[] = "not an image";
    CustomRotarySlider knob (junk, (int) sizeof (junk), *processor, processor->apvts, nullptr, nullptr);
    EXPECT_FALSE (knob.knobImage.isValid());
    knob.setRange (0.0, 1.0);
    knob.setValue (1.0, juce::dontSendNotification);
    knob.setSize (200, 200);

    const auto snapshot = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (isArcColour (pixelAt (snapshot, 79.8f, 0.0f)));
    EXPECT_EQ (snapshot.getPixelAt (100, 100).getAlpha(), 0);
}
} // namespace
