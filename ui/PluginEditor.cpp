/*
 * Builds the editor around the processor and its parameter state. The constructor wires the
 * buttons, meters and tree listener, then sizes the window from the processor's stored scale. A 10
 * ms timer copies the processor's published levels into the meters and clip lamps. The scale
 * toggle writes the shared atomic scale and the "size" property, and applyScale then resizes and
 * lays out. Changes to the two selection properties relight the section and slot buttons. Both
 * that path and applyScale post their work to the message thread through a SafePointer when called
 * from another thread.
 */
#include "PluginEditor.h"

#include "FirstRunSetup.h"
#include "MessageWindowCloseGuard.h"
#include "SettingsPanel.h"
#include "StandaloneAudio.h"
#include "WindowPlacement.h"

#include <BinaryData.h>
#include <cmath>

namespace
{
const juce::Identifier lastBottomButtonProperty { "lastBottomButton" };
const juce::Identifier lastPresetButtonProperty { "lastPresetButton" };
const juce::Identifier sizeProperty { "size" };

constexpr int meterIntervalMs = 10;
// Section index whose selection swaps the plate image in paint for its IR variant.
constexpr int irSectionIndex = 3;

bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

juce::Image imageFromCache (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace

//==============================================================================
EqAudioProcessorEditor::EqAudioProcessorEditor (EqAudioProcessor& p, juce::AudioProcessorValueTreeState& state)
    : juce::AudioProcessorEditor (p),
      centralComponents (BinaryData::buttonbigdial_png, BinaryData::buttonbigdial_pngSize, p, state,
                         BinaryData::rotarydial_png, BinaryData::rotarydial_pngSize),
      parameterState (state),
      audioProcessor (p),
      resizeButton ("ResizeButton", BinaryData::resize_png, BinaryData::resize_pngSize,
                    BinaryData::resizehover_png, BinaryData::resizehover_pngSize),
      settingsButton ("SettingsButton", BinaryData::settingsgear_png, BinaryData::settingsgear_pngSize,
                      BinaryData::settingsgearhover_png, BinaryData::settingsgearhover_pngSize)
{
    // The stored scale may come from restored state, so it is brought into the usable range before
    // the first setSize uses it.
    scale = usableScale (audioProcessor.editorScale);

    // The close guard and the settings gear exist only in the standalone; in a plug-in the gear
    // never becomes a child, which resized checks.
    if (juce::JUCEApplicationBase::isStandaloneApp())
    {
        MessageWindowCloseGuard::install();
        addAndMakeVisible (settingsButton);
        settingsButton.addListener (this);
    }

    startTimer (meterIntervalMs);

    addAndMakeVisible (inputMeter);
    // Passing true places the label to the left of the meter, and the label follows the meter when
    // it moves.
    inputMeterLabel.attachToComponent (&inputMeter, true);
    addAndMakeVisible (outputMeter);
    outputMeterLabel.attachToComponent (&outputMeter, true);

    addAndMakeVisible (inputClip);
    addAndMakeVisible (outputClip);
    addAndMakeVisible (centralComponents);

    resizeButton.addListener (this);
    addAndMakeVisible (resizeButton);

    // Before listening, so that the set-up's own flag writes do not reach us.
    FirstRunSetup::applyInStandalone (parameterState.state);
    parameterState.state.addListener (this);

    // Lights the remembered selection once now, because the listener reacts only to later changes.
    refreshSelectionButtons();

    const auto s = scale.load();
    // Example: a scale of 0.75 gives 980 * 0.75 = 735, so the window is 735 x 735; the int cast
    // drops any fraction.
    setSize ((int) (designWidth * s), (int) (designHeight * s));
}

EqAudioProcessorEditor::~EqAudioProcessorEditor()
{
    // The listener is removed first so that no tree change reaches the editor while its members
    // are being destroyed.
    parameterState.state.removeListener (this);
    stopTimer();
    settingsButton.removeListener (this);
    resizeButton.removeListener (this);
}

//==============================================================================
double EqAudioProcessorEditor::usableScale (double requestedScale) noexcept
{
    return EditorScale::usable (requestedScale);
}

//==============================================================================
void EqAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colour (0xffffffff));

    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto s = (float) scale.load();

    auto draw = [&g] (const juce::Image& image, float x, float y, float w, float h)
    {
        if (image.isValid())
            g.drawImage (image, { x, y, w, h }, juce::RectanglePlacement::stretchToFit);
    };
    auto scaledWidth = [s] (const juce::Image& image) { return (float) image.getWidth() * s; };
    auto scaledHeight = [s] (const juce::Image& image) { return (float) image.getHeight() * s; };

    // After the first load ImageCache returns the cached image, so fetching it on every paint
    // costs only a lookup while the cache holds it.
    backgroundImage = imageFromCache (BinaryData::background_png, BinaryData::background_pngSize);
    draw (backgroundImage, 0.0f, 0.0f, width, height);

    lightImage = imageFromCache (BinaryData::bglight_png, BinaryData::bglight_pngSize);
    draw (lightImage, (width - scaledWidth (lightImage)) * 0.5f, (height - scaledHeight (lightImage)) * 0.5f,
          scaledWidth (lightImage), scaledHeight (lightImage));

    plateImage = audioProcessor.lastBottomButton == irSectionIndex
                   ? imageFromCache (BinaryData::buttonbigir_png, BinaryData::buttonbigir_pngSize)
                   : imageFromCache (BinaryData::buttonbig_png, BinaryData::buttonbig_pngSize);
    // Positions are design pixels times the scale and each image is drawn at its own size times
    // the scale, so the whole picture shrinks evenly with the window.
    draw (plateImage, 287.0f * s, 309.5f * s, scaledWidth (plateImage), scaledHeight (plateImage));

    leftRingImage = imageFromCache (BinaryData::rotary_png, BinaryData::rotary_pngSize);
    draw (leftRingImage, 131.0f * s, 104.0f * s, scaledWidth (leftRingImage), scaledHeight (leftRingImage));

    rightRingImage = imageFromCache (BinaryData::rotary_png, BinaryData::rotary_pngSize);
    draw (rightRingImage, 803.0f * s, 104.0f * s, scaledWidth (rightRingImage), scaledHeight (rightRingImage));
}

void EqAudioProcessorEditor::resized()
{
    centralComponents.setBounds (0, 0, getWidth(), getHeight());
    // Bounds are fractions of the editor's size, so the meters, lamps and toggle follow the scale
    // without any arithmetic of their own.
    inputMeter.setBoundsRelative (0.11846939f, 0.11734694f, 0.0051020407f, 0.039285716f);
    inputClip.setBoundsRelative (0.11846939f, 0.1122449f, 0.0051020407f, 0.0030612245f);
    outputMeter.setBoundsRelative (0.88561225f, 0.11734694f, 0.0051020407f, 0.039285716f);
    outputClip.setBoundsRelative (0.88561225f, 0.1122449f, 0.0051020407f, 0.0030612245f);
    resizeButton.setBoundsRelative (0.93265307f, 0.9403061f, 0.057142857f, 0.05612245f);

    // Relative bounds need a parent: the gear is a child only in the standalone.
    if (settingsButton.getParentComponent() == this)
        settingsButton.setBoundsRelative (0.01377551f, 0.9403061f, 0.057142857f, 0.05612245f);

    // The panel covers the whole editor, so it is sent behind its siblings to keep the meters and
    // buttons in front of it.
    centralComponents.toBack();
}

//==============================================================================
void EqAudioProcessorEditor::timerCallback()
{
    // Each level is read once per tick; the meter and its lamp are fed the same value, so the bar
    // and the clip state always agree.
    const auto inputDb = audioProcessor.inputLevel.get();
    const auto outputDb = audioProcessor.outputLevel.get();

    inputMeter.level = inputDb;
    inputClip.setClip (inputDb);
    outputMeter.level = outputDb;
    outputClip.setClip (outputDb);

    inputMeter.repaint();
    inputClip.repaint();
    outputMeter.repaint();
    outputClip.repaint();
}

//==============================================================================
void EqAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &settingsButton)
    {
        if (auto audio = StandaloneAudio::find())
            SettingsPanel::openDialog (audio->deviceManager, audio->muteInput, settingsLookAndFeel);
        return;
    }

    if (button == &resizeButton)
    {
        const auto current = scale.load();
        auto next = current;
        // Example: 1.0 becomes 0.75 and 0.75 becomes 1.0. Any other value, such as an in-between
        // restored scale, stays as it is and is only brought into range by applyScale.
        if (current == fullScale)
            next = reducedScale;
        else if (current == reducedScale)
            next = fullScale;

        scale = next;
        // Storing the choice in the tree lets it be restored with the state.
        parameterState.state.setProperty (sizeProperty, next, nullptr);
        applyScale();
    }
}

//==============================================================================
void EqAudioProcessorEditor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // Only the two selection properties pass this check, so the parameter write made by
    // refreshSelectionButtons comes back here and returns at once.
    if (property != lastBottomButtonProperty && property != lastPresetButtonProperty)
        return;

    if (onMessageThread())
    {
        refreshSelectionButtons();
        return;
    }

    // The copied SafePointer is checked when the posted call runs; if the editor was deleted in
    // the meantime, the call does nothing.
    juce::MessageManager::callAsync ([editor = selfReference]
    {
        if (auto* target = editor.getComponent())
            target->refreshSelectionButtons();
    });
}

void EqAudioProcessorEditor::refreshSelectionButtons()
{
    centralComponents.showLastTouched();

    const auto selectedSlot = audioProcessor.lastPresetButton;
    auto& slots = centralComponents.presetSlotButtons;

    // A slot index outside the buttons (a hand-edited or foreign state) leaves
    // the slots as they are rather than unlighting all of them.
    if (selectedSlot < 0 || selectedSlot >= slots.size())
        return;

    for (int index = 0; index < slots.size(); ++index)
    {
        auto* slot = slots[index];
        if (index == selectedSlot)
        {
            slot->selected = 1;
            slot->repaint();
            // Setting the slot's parameter through the state records the selection in the
            // parameter as well as in the button's look.
            parameterState.getParameterAsValue (slot->stateId) = true;
        }
        else
        {
            centralComponents.deselectButton (slot);
        }
    }
}

//==============================================================================
void EqAudioProcessorEditor::applyScale()
{
    if (onMessageThread())
    {
        applyScaleOnMessageThread();
        return;
    }

    // The scale read now is written back before applying, so the posted call applies this value
    // even if scale changes before it runs.
    juce::MessageManager::callAsync ([editor = selfReference, requested = scale.load()]
    {
        if (auto* target = editor.getComponent())
        {
            target->scale = requested;
            target->applyScaleOnMessageThread();
        }
    });
}

void EqAudioProcessorEditor::applyScaleOnMessageThread()
{
    // The usable value is stored back so that the toggle's next comparison with fullScale or
    // reducedScale sees the scale actually shown.
    const auto s = usableScale (scale.load());
    scale = s;

    audioProcessor.editorScale = s;
    centralComponents.scale = s;

    // The top-left corner stays where it is and the size changes around it. resized is called
    // directly so the layout runs even when the size did not change.
    setBounds (getX(), getY(), (int) (designWidth * s), (int) (designHeight * s));
    resized();
    repaint();

    // The standalone window has just grown right and down with the editor;
    // a host places its own windows.
    if (juce::JUCEApplicationBase::isStandaloneApp())
        if (auto* window = getTopLevelComponent(); window != this)
            WindowPlacement::keepOnScreen (*window);
}
