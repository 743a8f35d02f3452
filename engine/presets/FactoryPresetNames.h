#pragma once

#include <juce_core/juce_core.h>
#include <array>

namespace Service
{
/** Number of factory presets embedded in the program. */
inline constexpr int numFactoryPresets = 20;

/** The factory presets' names; factory preset k (1 to 20) is entry k - 1. */
inline const std::array<juce::String, numFactoryPresets> factoryPresetNames {
    "Singularity", "Flesh Reaver", "Iron Directive", "Matrix", "Hivemind",
    "Cybernetic", "Target Eliminator", "Kill Cycle", "Hostile", "Assimilation",
    "Bio Forge", "Protocol", "Machine Alpha", "Terminus", "Activation",
    "Spine Eater", "Coil", "Catalyst", "Rib Grinder", "Void Titan"
};

/** File extension of preset files, without the dot. */
inline const juce::String presetFileExtension { "preset" };

/** The state property that holds the current preset's name. */
inline const juce::String presetNameProperty { "presetName" };
} // namespace Service
