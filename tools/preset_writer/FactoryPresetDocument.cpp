#include "FactoryPresetDocument.h"

#include <cmath>

namespace PresetWriter
{
namespace
{
// The parameter state stores every value as a double made from the parameter's float,
// so 7.7 becomes "7.700000286102295"; whole numbers keep a ".0".
juce::String floatText (float value)
{
    return juce::var (static_cast<double> (value)).toString();
}

// A knob's value lies on its parameter's grid: start + k * step, with the step held as a
// float and the sum rounded once to float (a fused multiply-add), so 7.7 on the amp gain
// grid 1 .. 10 / 0.1 is stored as "7.700000286102295".
juce::String gridText (float value, float start, float step)
{
    const double k = std::round ((static_cast<double> (value) - start) / step);
    return floatText (static_cast<float> (static_cast<double> (start) + static_cast<double> (step) * k));
}

// Gains at 0 dB were never moved from their default and keep its plain "0.0".
juce::String gainText (float value)
{
    return value == 0.0f ? floatText (0.0f) : gridText (value, -20.0f, 0.1f);
}

// Switches that were stored from a bool keep the plain "0" / "1" form; a preset saved by
// the earlier version that kept every parameter as a number has "0.0" / "1.0".
juce::String switchText (int value, bool asNumber)
{
    return asNumber ? floatText (value != 0 ? 1.0f : 0.0f) : juce::var (value != 0).toString();
}

void addParam (juce::XmlElement& root, const juce::String& id, const juce::String& valueText)
{
    auto* child = root.createNewChildElement ("PARAM");
    child->setAttribute ("id", id);
    child->setAttribute ("value", valueText);
}

void addParamWithoutValue (juce::XmlElement& root, const juce::String& id)
{
    root.createNewChildElement ("PARAM")->setAttribute ("id", id);
}

void addSwitchOrDefault (juce::XmlElement& root, const juce::String& id, int value, bool asNumber)
{
    if (value == noValue)
        addParamWithoutValue (root, id);
    else
        addParam (root, id, switchText (value, asNumber));
}

void addInterfaceFlag (juce::XmlElement& root, const juce::String& id, float value, bool withoutValue)
{
    if (withoutValue)
        addParamWithoutValue (root, id);
    else
        addParam (root, id, floatText (value));
}
} // namespace

std::unique_ptr<juce::XmlElement> createFactoryPresetXml (const FactoryPreset& preset)
{
    auto root = std::make_unique<juce::XmlElement> ("Corvalith");
    root->setAttribute ("version", "1.0.0");
    root->setAttribute ("lastTouchedDropdown", "1");
    root->setAttribute ("presetName", preset.presetNameText);
    root->setAttribute ("lastBottomButton", juce::String (preset.lastBottomButton));
    root->setAttribute ("lastPresetButton", "0");

    const bool flagsWithoutValue = preset.interfaceFlagsWithoutValue;
    // The one preset whose interface flags carry values comes from the earlier version.
    const bool switchesAsNumbers = ! flagsWithoutValue;
    const auto switchValue = [switchesAsNumbers] (int value) { return switchText (value, switchesAsNumbers); };
    const bool isFirstPreset = juce::String (preset.presetNameText).startsWith ("1. ");

    addParam (*root, "input gain", gainText (preset.inputGain));
    addParam (*root, "output gain", gainText (preset.outputGain));
    addParam (*root, "eq2", gridText (preset.eq2, -6.0f, 0.1f));
    addParam (*root, "eq1", gridText (preset.eq1, -6.0f, 0.1f));
    addParam (*root, "reverb", gridText (preset.reverb, 0.0f, 0.01f));
    addParam (*root, "delay mix", gridText (preset.delayMix, 0.0f, 0.01f));
    addParam (*root, "delay feedback", gridText (preset.delayFeedback, 0.0f, 0.01f));
    addParam (*root, "delay timing", floatText ((float) preset.delayTiming));
    addParam (*root, "amp gain", gridText (preset.ampGain, 1.0f, 0.1f));
    addInterfaceFlag (*root, "boost gain", 1.0f, flagsWithoutValue);
    addInterfaceFlag (*root, "is amp 1", 0.0f, flagsWithoutValue);
    addSwitchOrDefault (*root, "is eq 1", preset.isEq1, switchesAsNumbers);
    addSwitchOrDefault (*root, "is fx 1", preset.isFx1, switchesAsNumbers);
    addParam (*root, "amp smooth", switchValue (0));
    addParam (*root, "ir selection", floatText ((float) preset.irSelection));
    addParam (*root, "custom ir selection", floatText (1.0f));
    addParam (*root, "model id", floatText (0.0f));
    addParam (*root, "noise gate", gridText (preset.noiseGate, -100.0f, 0.1f));
    addParam (*root, "p1 state", switchValue (isFirstPreset ? 1 : 0));
    addParam (*root, "p2 state", switchValue (0));
    addParam (*root, "p3 state", switchValue (0));
    addParam (*root, "p4 state", switchValue (0));
    addParam (*root, "p5 state", switchValue (0));
    addParam (*root, "gain state", switchValue (preset.gainState));
    addParam (*root, "gate state", switchValue (0));
    addParam (*root, "eq state", switchValue (preset.eqState));
    addParam (*root, "ir visibility", floatText (0.0f));
    addParam (*root, "reverb state", switchValue (preset.reverbState));
    addInterfaceFlag (*root, "delay state", 0.0f, flagsWithoutValue);
    addInterfaceFlag (*root, "fx state", 0.0f, flagsWithoutValue);
    addInterfaceFlag (*root, "back state", 0.0f, flagsWithoutValue);
    addParam (*root, "is gain 2", switchValue (preset.isGain2));

    // Children left over from an older parameter layout; loading ignores them.
    if (preset.hasObsoleteChildren)
    {
        addParam (*root, "feedback", floatText (0.5f));
        addParam (*root, "timing", floatText (0.0f));
        addParam (*root, "reverb decay", floatText (preset.reverbDecay));
        addParam (*root, "reverb predelay", floatText (preset.reverbPredelay));
    }

    return root;
}

bool writePresetFile (const juce::XmlElement& document, const juce::File& destination)
{
    // The defaults are the preset service's own layout.
    return document.writeTo (destination, juce::XmlElement::TextFormat {});
}
} // namespace PresetWriter
