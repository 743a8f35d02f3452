#include "IncomingState.h"

#include "PresetManager.h"

#include <cmath>
#include <vector>

namespace IncomingState
{
namespace
{
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
const juce::Identifier sizeProperty { "size" };

/** Reads a property as the framework turns it into a parameter value. */
bool readsAsFiniteNumber (const juce::var& value)
{
    return std::isfinite (static_cast<float> (value)) && std::isfinite (static_cast<double> (value));
}

std::vector<juce::RangedAudioParameter*> parametersOf (juce::AudioProcessorValueTreeState& state)
{
    std::vector<juce::RangedAudioParameter*> parameters;
    for (auto* parameter : state.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            parameters.push_back (ranged);
    return parameters;
}

/** The normalised form of the value the parameter holds, exactly on its step. */
float exactValueOf (juce::AudioProcessorValueTreeState& state, const juce::RangedAudioParameter& parameter)
{
    return parameter.convertTo0to1 (state.getRawParameterValue (parameter.paramID)->load());
}

/** Brings every parameter's normalised value to the exact form of the value it
    holds, telling nobody. The framework only writes a parameter whose value
    reads differently, so a switch a host had left at 0.755 would still say
    0.755 after being restored to "on". */
void settleOnExactValues (juce::AudioProcessorValueTreeState& state)
{
    for (auto* parameter : parametersOf (state))
        if (const float exact = exactValueOf (state, *parameter); parameter->getValue() != exact)
            parameter->setValue (exact);
}

void prepare (juce::AudioProcessorValueTreeState& state, juce::ValueTree& newState)
{
    sanitise (state, newState);
    Service::PresetManager::addMissingParameters (state, newState);
}
} // namespace

void sanitise (juce::AudioProcessorValueTreeState& state, juce::ValueTree& newState)
{
    // The framework binds a parameter to any child whose "id" names it, whatever its type.
    for (int i = newState.getNumChildren(); --i >= 0;)
    {
        const auto child = newState.getChild (i);
        if (state.getParameter (child.getProperty (idProperty).toString()) == nullptr)
            continue;

        if (child.hasProperty (valueProperty) && ! readsAsFiniteNumber (child.getProperty (valueProperty)))
            newState.removeChild (i, nullptr);
    }

    if (newState.hasProperty (sizeProperty) && ! readsAsFiniteNumber (newState.getProperty (sizeProperty)))
        newState.removeProperty (sizeProperty, nullptr);
}

void replace (juce::AudioProcessorValueTreeState& state, juce::ValueTree newState)
{
    prepare (state, newState);

    // The host may hold values between the steps that the parameters do not
    // keep (a knob at 0.7676 where the parameter holds 0.75), so it is told
    // every exact value, changed or not. Hosts record the user's edits between
    // a gesture's begin and end (touch automation, undo points); the
    // framework's own writes during the swap come without one.
    const auto parameters = parametersOf (state);
    for (auto* parameter : parameters)
        parameter->beginChangeGesture();

    state.replaceState (newState);
    for (auto* parameter : parameters)
        parameter->setValueNotifyingHost (exactValueOf (state, *parameter));

    for (auto* parameter : parameters)
        parameter->endChangeGesture();
}

void restoreFromHost (juce::AudioProcessorValueTreeState& state, juce::ValueTree newState)
{
    prepare (state, newState);
    state.replaceState (newState);
    settleOnExactValues (state);
}
} // namespace IncomingState
