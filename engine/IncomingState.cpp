/*
 * Cleans a state tree that comes from outside and makes it the parameter state. sanitise removes
 * each parameter child whose "value" would convert to NaN or infinity, and also a non-finite
 * top-level "size". replace then adds children for missing parameters, swaps in the tree and
 * announces every value. Sanitising comes first, so a removed child counts as missing when the
 * gaps are filled.
 */
#include "IncomingState.h"

#include "PresetManager.h"

#include <cmath>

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
    // Both conversions are checked. For example, 1e300 is finite as a double but becomes infinity
    // as a float.
    return std::isfinite (static_cast<float> (value)) && std::isfinite (static_cast<double> (value));
}
} // namespace

void sanitise (juce::AudioProcessorValueTreeState& state, juce::ValueTree& newState)
{
    // The framework binds a parameter to any child whose "id" names it, whatever its type.
    for (int i = newState.getNumChildren(); --i >= 0;)
    {
        // The loop walks backwards, so removing child i does not shift the children still to be
        // visited.
        const auto child = newState.getChild (i);
        // A child whose id names no parameter is kept as it is, and so is a child with no id.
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
    sanitise (state, newState);
    Service::PresetManager::addMissingParameters (state, newState);
    state.replaceState (newState);
    announceAllParameters (state.processor);
}

void announceAllParameters (juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}
} // namespace IncomingState
