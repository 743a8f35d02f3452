/*
 * Tests the central panel that PanelHost builds around a processor: where each control sits at two
 * window scales, what is hidden or on top at the start, how a small knob's change and a press near
 * it are handled, and what tearing the panel down leaves on the processor's own combo boxes.
 * Placement is checked against design rectangles on a 980-pixel surface, multiplied by the scale.
 * The snapshot test renders the host headless and measures colour and brightness inside areas
 * taken from the controls' bounds, so it passes or fails on where the layout puts things, not on
 * exact pixels.
 */
#include <gtest/gtest.h>

#include "PanelHost.h"
#include "support/MessagePump.h"
#include "support/TestProcessor.h"

namespace
{
using tavrel::test::PanelHost;

// One row of the layout table: a name for failure messages, an accessor that picks the control out
// of a given panel, and its unscaled design rectangle.
struct Placement
{
    const char* name;
    // An accessor rather than a reference, because the table is built before any panel exists; it
    // dereferences the two box members, which the panel holds by pointer.
    std::function<juce::Component& (CentralComponents&)> component;
    juce::Rectangle<float> design; // design pixels on the 980 x 980 surface
};

// Built anew on each call; every row is checked at both scales.
std::vector<Placement> layoutTable()
{
    return {
        { "central knob", [] (CentralComponents& p) -> juce::Component& { return p.centralKnob; }, { 242.0f, 254.0f, 496.06f, 500.0f } },
        { "gain", [] (CentralComponents& p) -> juce::Component& { return p.gainButton; }, { 211.5f, 746.5f, 108.0f, 69.0f } },
        { "gate", [] (CentralComponents& p) -> juce::Component& { return p.gateButton; }, { 326.5f, 747.5f, 104.0f, 63.0f } },
        { "eq", [] (CentralComponents& p) -> juce::Component& { return p.eqButton; }, { 438.0f, 745.0f, 105.0f, 66.0f } },
        { "ir", [] (CentralComponents& p) -> juce::Component& { return p.irButton; }, { 549.5f, 747.0f, 106.0f, 64.0f } },
        { "fx", [] (CentralComponents& p) -> juce::Component& { return p.fxButton; }, { 662.5f, 747.5f, 108.0f, 67.0f } },
        { "<", [] (CentralComponents& p) -> juce::Component& { return p.irPreviousButton; }, { 382.69f, 485.1f, 29.4f, 31.0f } },
        { ">", [] (CentralComponents& p) -> juce::Component& { return p.irNextButton; }, { 568.89f, 485.1f, 29.4f, 31.0f } },
        { "factory box", [] (CentralComponents& p) -> juce::Component& { return *p.factoryIRBox; }, { 419.44f, 441.0f, 142.1f, 31.0f } },
        { "custom box", [] (CentralComponents& p) -> juce::Component& { return *p.customIRBox; }, { 419.44f, 485.1f, 142.1f, 31.0f } },
        { "Custom IR", [] (CentralComponents& p) -> juce::Component& { return p.customIRButton; }, { 419.44f, 529.2f, 142.1f, 31.0f } },
        { "slot 1", [] (CentralComponents& p) -> juce::Component& { return p.slotButton1; }, { 212.0f, 183.5f, 108.0f, 69.0f } },
        { "slot 2", [] (CentralComponents& p) -> juce::Component& { return p.slotButton2; }, { 327.0f, 185.5f, 104.0f, 63.0f } },
        { "slot 3", [] (CentralComponents& p) -> juce::Component& { return p.slotButton3; }, { 437.5f, 183.0f, 105.0f, 66.0f } },
        { "slot 4", [] (CentralComponents& p) -> juce::Component& { return p.slotButton4; }, { 550.0f, 185.0f, 106.0f, 64.0f } },
        { "slot 5", [] (CentralComponents& p) -> juce::Component& { return p.slotButton5; }, { 663.0f, 185.5f, 108.0f, 67.0f } },
        { "caption", [] (CentralComponents& p) -> juce::Component& { return p.captionLabel; }, { 392.0f, 441.0f, 196.0f, 58.8f } },
        { "value", [] (CentralComponents& p) -> juce::Component& { return p.valueLabel; }, { 392.0f, 494.9f, 196.0f, 39.2f } },
        { "input knob", [] (CentralComponents& p) -> juce::Component& { return p.inputGainKnob; }, { 132.0f, 104.0f, 55.0f, 55.0f } },
        { "input label", [] (CentralComponents& p) -> juce::Component& { return p.inputGainLabel; }, { 131.0f, 125.0f, 57.0f, 98.0f } },
        { "output knob", [] (CentralComponents& p) -> juce::Component& { return p.outputGainKnob; }, { 804.0f, 103.5f, 55.0f, 55.0f } },
        { "output label", [] (CentralComponents& p) -> juce::Component& { return p.outputGainLabel; }, { 803.0f, 125.0f, 57.0f, 98.0f } },
    };
}

// Parameterised by editor scale; each test gets a fresh processor, so a scale set by one test
// never reaches another.
class PanelAtScale : public ::testing::TestWithParam<double>
{
protected:
    std::unique_ptr<EqAudioProcessor> processor = tavrel::test::makeProcessor();
};

TEST_P (PanelAtScale, placesEveryControlAtItsDesignPositionScaledToTheWindow)
{
    const auto scale = GetParam();
    // Set before the host is made, so the panel is laid out at this scale from the start.
    processor->editorScale = scale;
    PanelHost host (*processor);
    auto& panel = host.getPanel();
    // Stops here if the panel is not 980 wide at scale 1.0 or 735 at 0.75, since every table check
    // depends on that width.
    ASSERT_EQ (panel.getWidth(), (int) (980 * scale));

    // Each edge is the scaled design value rounded to the nearest pixel.
    for (const auto& entry : layoutTable())
    {
        const auto actual = entry.component (panel).getBounds();
        const auto expected = entry.design * (float) scale;
        // Just over half a pixel, so either rounding of an exact half is accepted: at 0.75 the
        // gain button's x of 211.5 becomes 158.625, which only 159 meets, while at 1.0 it is
        // 211.5, which 211 and 212 both meet.
        const auto tolerance = 0.501f;
        EXPECT_NEAR ((float) actual.getX(), expected.getX(), tolerance) << entry.name;
        EXPECT_NEAR ((float) actual.getY(), expected.getY(), tolerance) << entry.name;
        EXPECT_NEAR ((float) actual.getWidth(), expected.getWidth(), tolerance) << entry.name;
        EXPECT_NEAR ((float) actual.getHeight(), expected.getHeight(), tolerance) << entry.name;
    }

    // The preset bar fills the top of the panel at full width; its height is checked as 49 at
    // scale 1.0 and 37 at 0.75, not scaled from 49.
    EXPECT_EQ (panel.presetPanel.getBounds(), juce::Rectangle<int> (0, 0, panel.getWidth(), scale == 1.0 ? 49 : 37));
    // Font heights scale linearly: the caption's 40 becomes 30 at 0.75, the value's 28 becomes 21.
    EXPECT_FLOAT_EQ (panel.captionLabel.getFont().getHeight(), (float) (40.0 * scale));
    EXPECT_FLOAT_EQ (panel.valueLabel.getFont().getHeight(), (float) (28.0 * scale));
    EXPECT_FLOAT_EQ (panel.inputGainLabel.getFont().getHeight(), (float) (15.0 * scale));
    EXPECT_FLOAT_EQ (panel.outputGainLabel.getFont().getHeight(), (float) (15.0 * scale));
    EXPECT_EQ (panel.captionLabel.getFont().getTypefaceName(), juce::String ("Impact"));
}

// Runs every PanelAtScale test, the snapshot test included, at both scales.
INSTANTIATE_TEST_SUITE_P (BothScales, PanelAtScale, ::testing::Values (1.0, 0.75));

TEST (CentralComponents, startsWithTheCabinetGroupAndPresetBarHiddenAndTheChooserOnTop)
{
    auto processor = tavrel::test::makeProcessor();
    // Set to true on purpose, so the check that follows shows a new panel ignores the processor's
    // remembered visibility.
    processor->presetVisibility = true; // a new panel hides the bar whatever the processor remembers
    PanelHost host (*processor);
    auto& panel = host.getPanel();

    EXPECT_FALSE (panel.presetPanel.isVisible());
    // The casts give the list one element type; the two boxes are already pointers.
    for (juce::Component* c : { (juce::Component*) &panel.irNextButton, (juce::Component*) &panel.irPreviousButton,
                                (juce::Component*) &panel.customIRButton, (juce::Component*) panel.factoryIRBox,
                                (juce::Component*) panel.customIRBox })
    {
        EXPECT_FALSE (c->isVisible());
        EXPECT_TRUE (c->isAlwaysOnTop());
        // These are direct children of the panel, not of a section component, and stay always on
        // top so nothing covers them once shown.
        EXPECT_EQ (c->getParentComponent(), &panel);
    }

    // The small knobs sit in front of their labels.
    EXPECT_LT (panel.getIndexOfChildComponent (&panel.inputGainLabel), panel.getIndexOfChildComponent (&panel.inputGainKnob));
    // A later child index paints over an earlier one, so a lower index for the label puts the knob
    // in front.
    EXPECT_LT (panel.getIndexOfChildComponent (&panel.outputGainLabel), panel.getIndexOfChildComponent (&panel.outputGainKnob));
    EXPECT_EQ (panel.inputGainLabel.getText(), juce::String ("0.0 dB"));
    EXPECT_EQ (panel.sectionButtons.size(), 5);
    EXPECT_EQ (panel.presetSlotButtons.size(), 5);
    // The cabinet section's button is the fourth of the five section buttons.
    EXPECT_EQ (panel.sectionButtons.indexOf (&panel.irButton), 3);
    EXPECT_EQ (&panel.irPreviousButton.getLookAndFeel(), &panel.irLookAndFeel);
    EXPECT_EQ (&panel.factoryIRBox->getLookAndFeel(), &panel.irLookAndFeel);
}

TEST (CentralComponents, aSmallKnobLeavesTheCentralCaptionAndValueAlone)
{
    auto processor = tavrel::test::makeProcessor();
    PanelHost host (*processor);
    auto& panel = host.getPanel();
    const auto caption = panel.captionLabel.getText();
    const auto value = panel.valueLabel.getText();

    // A synchronous notification, so the knob's listeners have run before the checks below without
    // pumping messages.
    panel.outputGainKnob.setValue (-7.5, juce::sendNotificationSync);

    EXPECT_EQ (panel.outputGainLabel.getText(), juce::String ("-7.5 dB"));
    // The knob writes through to the processor's "output gain" parameter, not only to its own
    // label.
    EXPECT_FLOAT_EQ (tavrel::test::parameterValue (*processor, "output gain"), -7.5f);
    EXPECT_EQ (panel.captionLabel.getText(), caption);
    EXPECT_EQ (panel.valueLabel.getText(), value);
}

//==============================================================================
juce::MouseEvent pressAt (juce::Component& on, juce::Point<int> position)
{
    // A left-button press at position in on's coordinates, with on as both the event component and
    // the originator, a click count of one and no drag; it is delivered by calling the panel's
    // handlers directly, not through the desktop.
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(),
             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &on, &on, now, position.toFloat(), now, 1, false };
}

TEST (CentralComponents, aPressWithinTenPixelsOfASmallKnobReachesThatKnob)
{
    auto processor = tavrel::test::makeProcessor();
    processor->editorScale = 1.0;
    PanelHost host (*processor);
    auto& panel = host.getPanel();

    int inputPresses = 0, outputPresses = 0, releases = 0;
    panel.inputGainKnob.onDragStart = [&] { ++inputPresses; };
    panel.outputGainKnob.onDragStart = [&] { ++outputPresses; };
    panel.inputGainKnob.onDragEnd = [&] { ++releases; };
    panel.outputGainKnob.onDragEnd = [&] { ++releases; };

    const auto input = panel.inputGainKnob.getBounds();   // 132, 104, 55 x 55
    const auto output = panel.outputGainKnob.getBounds();
    // Cases: 5 px left of the input knob reaches it; 10 px out on both axes at its corner still
    // does; 11 px left or 11 px below its bottom edge reaches neither knob; 4 px right of the
    // output knob reaches that one; a point far below reaches neither.
    const struct { juce::Point<int> at; int input, output; } cases[] = {
        { { input.getX() - 5, input.getCentreY() }, 1, 0 },
        { { input.getX() - 10, input.getY() - 10 }, 1, 0 },
        { { input.getX() - 11, input.getCentreY() }, 0, 0 },
        { { input.getCentreX(), input.getBottom() + 11 }, 0, 0 },
        { { output.getRight() + 4, output.getCentreY() }, 0, 1 },
        { { 490, 900 }, 0, 0 },
    };

    for (const auto& c : cases)
    {
        // Counters are reset per case, so each case's counts stand alone.
        inputPresses = outputPresses = releases = 0;
        const auto event = pressAt (panel, c.at);
        // Called on the panel itself, so it is the panel's own forwarding to the nearby knob that
        // is tested, not component hit-testing.
        panel.mouseDown (event);
        EXPECT_EQ (inputPresses, c.input) << c.at.toString();
        EXPECT_EQ (outputPresses, c.output) << c.at.toString();

        // The release reaches the panel, which closes the knob's drag (and gesture).
        panel.mouseUp (event);
        // Exactly one drag end for each drag start, and none where no knob was pressed.
        EXPECT_EQ (releases, c.input + c.output) << c.at.toString();
    }
}

TEST (CentralComponents, destructionLeavesTheProcessorBoxesParentlessWithoutHandlersOrLook)
{
    auto processor = tavrel::test::makeProcessor();
    auto host = std::make_unique<PanelHost> (*processor);
    // The boxes belong to the processor and outlive any panel, which is why their state after
    // destruction matters.
    auto& factory = processor->factoryIRBox;
    auto& custom = processor->customIRBox;
    // An extra item with id 1000 shows later that items survive the panel.
    factory.addItem ("extra", 1000);
    const auto items = factory.getNumItems();
    ASSERT_TRUE (factory.onChange != nullptr);
    ASSERT_TRUE (custom.onChange != nullptr);

    host->destroyPanel();

    for (auto* box : { &factory, &custom })
    {
        EXPECT_EQ (box->getParentComponent(), nullptr);
        EXPECT_TRUE (box->onChange == nullptr);
        // Reset to the default look, so the boxes keep no look-and-feel of the destroyed panel.
        EXPECT_EQ (&box->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    }

    // A selection change between two editors runs nothing, and the next panel
    // shows the same items with handlers of its own.
    factory.setSelectedId (1000, juce::sendNotificationSync);
    host = std::make_unique<PanelHost> (*processor);
    EXPECT_EQ (factory.getNumItems(), items);
    EXPECT_EQ (factory.getSelectedId(), 1000);
    EXPECT_EQ (factory.getParentComponent(), &host->getPanel());
    EXPECT_TRUE (factory.onChange != nullptr);
}

//==============================================================================
// The whole face, rendered headless: the key elements must be where the
// layout puts them.

double cyanTint (const juce::Image& image, juce::Rectangle<int> area)
{
    // Mean over the area of (green + blue) / 2 minus red: pure cyan (0, 255, 255) scores 255, any
    // grey 0, pure red -255. Divides by width and height, so the area must not be empty.
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            sum += (c.getGreen() + c.getBlue()) * 0.5 - c.getRed();
        }
    return sum / area.getWidth() / area.getHeight();
}

// Counts pixels whose brightness is above 0.85, which light text on the dark window gives.
int brightPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.85f)
                ++count;
    return count;
}

/** The rows of `area` that hold text ink (bright pixels): how many separate
    bands they form, and whether ink reaches the area's top or bottom row. One
    band clear of both edges is one whole line; a wrapped caption makes two, a
    caption cut by its box reaches an edge. */
struct InkRows
{
    int bands = 0;
    bool reachesEdge = false;
};

// A row is ink when any of its pixels is that bright; a band starts at each ink row with no ink
// row directly above it inside the area, so ink rows 0 1 1 0 1 make two bands.
InkRows inkRows (const juce::Image& image, juce::Rectangle<int> area)
{
    InkRows rows;
    bool previous = false;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        bool ink = false;
        // Stops scanning a row at its first bright pixel.
        for (int x = area.getX(); x < area.getRight() && ! ink; ++x)
            ink = image.getPixelAt (x, y).getBrightness() > 0.85f;
        if (ink && ! previous)
            ++rows.bands;
        // Only the area's first and last rows count as its edge.
        if (ink && (y == area.getY() || y == area.getBottom() - 1))
            rows.reachesEdge = true;
        previous = ink;
    }
    return rows;
}

bool isArcColour (juce::Colour c)
{
    // Thresholds for the arc's cyan: red below 140, green and blue above 200.
    return c.getRed() < 140 && c.getGreen() > 200 && c.getBlue() > 200;
}

/** Writes a snapshot into the folder named by TAVREL_SNAPSHOT_DIR, when set
    (how the pictures in docs/ are made); otherwise does nothing. */
void saveSnapshot (const juce::Image& image, const juce::String& name)
{
    // An empty default, so an unset variable writes nothing.
    const auto dir = juce::SystemStats::getEnvironmentVariable ("TAVREL_SNAPSHOT_DIR", {});
    if (dir.isEmpty())
        return;
    juce::File file (juce::File (dir).getChildFile (name));
    // Deleted first, because a file output stream writes after any existing content.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

TEST_P (PanelAtScale, snapshotShowsTheLitButtonsTheGainArcAndTheTexts)
{
    const auto scale = GetParam();
    processor->editorScale = scale;
    PanelHost host (*processor);
    auto& panel = host.getPanel();
    // A snapshot of the whole host with its children at scale 1.0, one image pixel per component
    // pixel.
    const auto shot = host.createComponentSnapshot (host.getLocalBounds(), true, 1.0f);

    // Named panel-980.png or panel-735.png by the window width.
    saveSnapshot (shot, "panel-" + juce::String ((int) (980 * scale)) + ".png");

    // Lit: the gain section and slot 1; every other button dim.
    const auto gainTint = cyanTint (shot, panel.gainButton.getBounds());
    const auto slotTint = cyanTint (shot, panel.slotButton1.getBounds());
    for (auto* dim : { &panel.gateButton, &panel.eqButton, &panel.irButton, &panel.fxButton, &panel.slotButton2, &panel.slotButton5 })
    {
        // A lit button must be more than 8 tint units above each dim one; the dim set samples the
        // section buttons and two slots.
        EXPECT_GT (gainTint, cyanTint (shot, dim->getBounds()) + 8.0);
        EXPECT_GT (slotTint, cyanTint (shot, dim->getBounds()) + 8.0);
    }

    // Amp gain 8 of 1..10: the arc runs from lower left over the top to 75 degrees right of it.
    const auto knob = panel.centralKnob.getBounds().toFloat();
    const auto centre = knob.getCentre();
    // The arc's radius: the knob's half-width less 18.6% and then 2%; a knob 496 wide gives about
    // 198 pixels.
    const auto radius = knob.getWidth() * (1.0f - 0.186f) * 0.5f * 0.98f;
    // Degrees run clockwise from the top of the knob: 0 is straight up, positive is to the right,
    // since screen y grows downward.
    const auto onArc = [&] (float degrees)
    {
        const auto a = juce::degreesToRadians (degrees);
        return shot.getPixelAt (juce::roundToInt (centre.x + radius * std::sin (a)),
                                juce::roundToInt (centre.y - radius * std::cos (a)));
    };
    // Points inside the arc, from -120 to 60; 100 and 130 lie past its end at 75 and must not show
    // arc colour.
    for (auto degrees : { -120.0f, -60.0f, 0.0f, 60.0f })
        EXPECT_TRUE (isArcColour (onArc (degrees))) << degrees;
    for (auto degrees : { 100.0f, 130.0f })
        EXPECT_FALSE (isArcColour (onArc (degrees))) << degrees;

    // Caption "GAIN 2" and value "8.0" are drawn in the knob's dark window, the
    // input and output values under their knobs.
    EXPECT_GT (brightPixels (shot, panel.captionLabel.getBounds()), 30);
    EXPECT_GT (brightPixels (shot, panel.valueLabel.getBounds()), 15);
    // Each on one line, whole: its ink stays off its box's edges.
    for (auto* label : { &panel.captionLabel, &panel.valueLabel })
    {
        const auto rows = inkRows (shot, label->getBounds());
        EXPECT_EQ (rows.bands, 1) << label->getText();
        EXPECT_FALSE (rows.reachesEdge) << label->getText();
    }
    // Only the part of each label below its knob is counted, since the label's box reaches up
    // behind the knob.
    EXPECT_GT (brightPixels (shot, panel.inputGainLabel.getBounds().withTop (panel.inputGainKnob.getBottom())), 10);
    EXPECT_GT (brightPixels (shot, panel.outputGainLabel.getBounds().withTop (panel.outputGainKnob.getBottom())), 10);

    // The IR section: no knob and no arc; the cabinet plate frames the chooser
    // group with a glowing screen whose edge runs just outside the group.
    panel.irButton.triggerClick();
    // The click's effects are handled before the second snapshot is taken.
    tavrel::test::pumpMessages();
    const auto irShot = host.createComponentSnapshot (host.getLocalBounds(), true, 1.0f);
    saveSnapshot (irShot, "panel-" + juce::String ((int) (980 * scale)) + "-ir.png");
    // The top of the knob's circle, lit in the gain shot, is no longer arc-coloured once the
    // cabinet section shows.
    EXPECT_FALSE (isArcColour (irShot.getPixelAt (juce::roundToInt (centre.x), juce::roundToInt (centre.y - radius))));
    const auto group = panel.factoryIRBox->getBounds().getUnion (panel.customIRButton.getBounds())
                           .getUnion (panel.irPreviousButton.getBounds()).getUnion (panel.irNextButton.getBounds());
    // A strip 6 pixels wide (scaled) at the left edge of the chooser group grown by 14, so it lies
    // just outside the group, where the screen's glow edge should run.
    const auto frameBand = group.expanded (juce::roundToInt (14 * scale)).removeFromLeft (juce::roundToInt (6 * scale));
    // The same strip must be over 20 tint units more cyan than in the gain section's shot.
    EXPECT_GT (cyanTint (irShot, frameBand), cyanTint (shot, frameBand) + 20.0);
}
} // namespace
