/*
 * Gives tests a window content that carries one CentralComponents panel without the editor around
 * it. The panel is built from embedded images and sized to a square of 980 times the processor's
 * editorScale. The host registers itself on the processor's state tree, and a change to either
 * selection property runs refreshSelection at once. paint draws the background layers with the
 * same scale, so a scale change is meant to go through setScale, which keeps processor, panel and
 * window in step. destroyPanel leaves the panel empty while the listener stays registered.
 */
#pragma once

#include "BinaryData.h"
#include "CentralComponents.h"
#include "PluginProcessor.h"

#include <memory>

namespace tavrel::test
{
/**
    A plain window content around one CentralComponents panel, doing for it
    what the editor window does: it paints the background images under the
    panel, sizes it to 980 x scale, and re-selects the section and slot
    buttons whenever "lastBottomButton" or "lastPresetButton" change.
*/
class PanelHost : public juce::Component,
                  private juce::ValueTree::Listener
{
public:
    explicit PanelHost (EqAudioProcessor& owner)
        : processor (owner)
    {
        // Both dial images come from the embedded binary data: the big dial image first and the
        // rotary dial image last.
        panel = std::make_unique<CentralComponents> (BinaryData::buttonbigdial_png, BinaryData::buttonbigdial_pngSize,
                                                     processor, processor.apvts,
                                                     BinaryData::rotarydial_png, BinaryData::rotarydial_pngSize);
        addAndMakeVisible (*panel);
        // The listener is removed again in the destructor, because the processor and its tree can
        // outlive this host and would otherwise call a deleted listener.
        processor.apvts.state.addListener (this);
        refreshSelection();
        // The fraction is cut off, not rounded: scale 0.75 gives 735 x 735 and scale 0.333 gives
        // 326 x 326.
        const auto side = (int) (980.0 * processor.editorScale);
        setSize (side, side);
    }

    ~PanelHost() override
    {
        processor.apvts.state.removeListener (this);
    }

    CentralComponents& getPanel() { return *panel; }

    /** Deletes the panel while the processor lives on, as closing the editor does. */
    void destroyPanel() { panel.reset(); }

    void setScale (double scale)
    {
        // Processor and panel get the same scale, so the layers paint draws and the panel's own
        // layout agree.
        processor.editorScale = scale;
        panel->scale = scale;
        const auto side = (int) (980.0 * scale);
        setSize (side, side);
        // This lays the panel out again even when the cut-off side, and with it the window size,
        // has not changed.
        resized();
    }

    void paint (juce::Graphics& g) override
    {
        // The layers are drawn back to front from the processor's scale. The background is
        // stretched over the whole window and the light is a centred square of 980 x s.
        const auto s = (float) processor.editorScale;
        const auto w = (float) getWidth();
        const auto h = (float) getHeight();
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);

        const auto draw = [&g] (const void* data, int size, juce::Rectangle<float> area)
        {
            g.drawImage (juce::ImageCache::getFromMemory (data, size), area, juce::RectanglePlacement::stretchToFit);
        };
        // Each image is placed at its own pixel size times the scale. At s = 0.75 the plate starts
        // at (215.25, 232.125).
        const auto sized = [s] (float x, float y, const void* data, int size)
        {
            const auto image = juce::ImageCache::getFromMemory (data, size);
            return juce::Rectangle<float> (x, y, (float) image.getWidth() * s, (float) image.getHeight() * s);
        };

        draw (BinaryData::background_png, BinaryData::background_pngSize, { 0.0f, 0.0f, w, h });
        draw (BinaryData::bglight_png, BinaryData::bglight_pngSize,
              { (w - 980.0f * s) * 0.5f, (h - 980.0f * s) * 0.5f, 980.0f * s, 980.0f * s });
        // Section 3 swaps the plain plate for the IR plate, and nothing else in the painting
        // changes.
        const auto irShown = processor.lastBottomButton == 3;
        const auto* plate = irShown ? BinaryData::buttonbigir_png : BinaryData::buttonbig_png;
        const auto plateSize = irShown ? BinaryData::buttonbigir_pngSize : BinaryData::buttonbig_pngSize;
        draw (plate, plateSize, sized (287.0f * s, 309.5f * s, plate, plateSize));
        draw (BinaryData::rotary_png, BinaryData::rotary_pngSize,
              sized (131.0f * s, 104.0f * s, BinaryData::rotary_png, BinaryData::rotary_pngSize));
        draw (BinaryData::rotary_png, BinaryData::rotary_pngSize,
              sized (803.0f * s, 104.0f * s, BinaryData::rotary_png, BinaryData::rotary_pngSize));
    }

    void resized() override
    {
        if (panel != nullptr)
            panel->setBounds (getLocalBounds());
    }

    void refreshSelection()
    {
        // showLastTouched runs before the range check, so the section buttons follow the state
        // even when the slot index is unusable.
        panel->showLastTouched();

        const auto slot = processor.lastPresetButton;
        // An index outside the slot list returns early and leaves every slot button as it was.
        if (slot < 0 || slot >= panel->presetSlotButtons.size())
            return;

        for (int i = 0; i < panel->presetSlotButtons.size(); ++i)
        {
            auto* button = panel->presetSlotButtons[i];
            if (i != slot)
            {
                panel->deselectButton (button);
                continue;
            }
            button->selected = 1;
            button->repaint();
            // Lighting the slot also switches its state parameter on. Other slots are only
            // deselected, and their parameters are not written here.
            processor.apvts.getParameterAsValue (button->stateId).setValue (true);
        }
    }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        // The panel can be empty after destroyPanel while this listener is still registered, so
        // the call is guarded. Every other property is ignored.
        if (panel != nullptr && (property == juce::Identifier ("lastBottomButton")
                                 || property == juce::Identifier ("lastPresetButton")))
            refreshSelection();
    }

    EqAudioProcessor& processor;
    std::unique_ptr<CentralComponents> panel;
};

/** Reads a parameter's current (denormalised) value. */
inline float parameterValue (EqAudioProcessor& processor, const char* id)
{
    // The raw value is the parameter's atomic in its real range, read without normalising.
    return processor.apvts.getRawParameterValue (id)->load();
}
} // namespace tavrel::test
