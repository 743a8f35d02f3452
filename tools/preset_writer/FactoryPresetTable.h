#pragma once

#include <array>

namespace PresetWriter
{
/** A "PARAM" child that is written without a "value" attribute (the parameter takes its default on load). */
inline constexpr int noValue = -1;

/** The settings of one factory preset, as the sound designer left them. */
struct FactoryPreset
{
    const char* presetNameText; ///< "presetName" inside the file (not the name the file is installed under)
    int lastBottomButton;       ///< section shown when the preset was saved: 0 gain, 2 EQ, 4 FX

    float ampGain, eq1, eq2, inputGain, outputGain, noiseGate, reverb, delayMix, delayFeedback;
    int isGain2, irSelection, delayTiming;

    int gainState, eqState, reverbState;
    int isEq1, isFx1;           ///< 0, 1 or noValue

    bool hasObsoleteChildren;   ///< "feedback", "timing", "reverb decay" and "reverb predelay"
    float reverbDecay, reverbPredelay;
    bool interfaceFlagsWithoutValue; ///< "back state", "boost gain", "delay state", "fx state", "is amp 1"
};

// clang-format off
inline constexpr std::array<FactoryPreset, 20> factoryPresets {{
    // name                      btn  amp   eq1   eq2  in   out    gate    rev   dmix  dfb   boost ir  dt  gain eq rev  isEq1    isFx1    extra  decay predelay noValueFlags
    { "1. Singularity",          0,   8.0f, 4.9f, 2.7f, 0.0f, 0.0f, -94.2f, 0.01f, 0.00f, 0.31f, 1,  0,  9,  1,  0, 0, noValue, noValue, true,  0.22f, 30.0f, true },
    { "2. Flash Reaver",         0,   9.3f,-1.4f, 1.9f, 0.0f, 0.0f, -94.2f, 0.14f, 0.00f, 0.30f, 0,  3, 10,  1,  0, 0, 0,       1,       true,  0.40f, 31.0f, true },
    { "3. Iron Directive",       0,   7.7f, 1.6f, 1.4f, 0.0f, 0.0f, -92.9f, 0.14f, 0.00f, 0.00f, 0,  2, 10,  1,  0, 0, 0,       1,       true,  0.63f, 59.0f, true },
    { "4. Matrix",               0,   7.8f,-2.1f, 1.0f, 0.8f, 4.5f, -80.0f, 0.35f, 0.48f, 0.30f, 1,  0, 10,  1,  0, 0, 1,       0,       false, 0.0f,  0.0f,  false },
    { "5. Hivemind",             4,   3.6f, 1.2f, 2.9f, 0.0f,14.2f,-100.0f, 0.38f, 0.00f, 0.54f, 0,  1,  4,  0,  0, 1, 0,       0,       true,  0.68f, 68.0f, true },
    { "6. Cybernetic",           0,   8.0f, 3.3f, 4.4f, 0.0f, 0.0f, -90.0f, 0.00f, 0.00f, 0.31f, 1,  0,  9,  1,  0, 0, 1,       1,       true,  0.22f, 30.0f, true },
    { "7. Target Eliminater",    2,   5.1f, 1.4f, 1.1f, 0.0f, 5.4f, -94.2f, 0.24f, 0.65f, 0.00f, 1,  7, 10,  0,  1, 0, 0,       1,       true,  0.56f, 43.0f, true },
    { "8. Kill Cycle",           0,   8.5f, 2.2f,-0.5f, 0.0f, 0.0f, -94.2f, 0.00f, 0.00f, 0.38f, 1,  9,  9,  1,  0, 0, 0,       1,       true,  0.71f, 47.0f, true },
    { "9. Hostile",              2,   7.6f,-4.2f, 2.4f, 0.0f, 0.0f, -94.2f, 0.00f, 0.00f, 0.00f, 0, 17, 10,  0,  1, 0, 0,       0,       true,  0.40f, 31.0f, true },
    { "10. Assimilation",        0,  10.0f, 6.0f, 6.0f, 0.0f, 0.0f, -89.2f, 0.24f, 0.07f, 0.25f, 1,  4,  4,  1,  0, 0, 1,       noValue, true,  0.60f, 57.0f, true },
    { "11. Bio Forge",           0,   5.0f, 5.9f, 1.0f, 0.0f, 0.0f,-100.0f, 0.17f, 0.00f, 0.25f, 1, 11,  4,  1,  0, 0, noValue, noValue, true,  0.60f, 57.0f, true },
    { "12. Protocol",            0,   8.6f, 2.8f, 2.5f, 0.0f, 2.6f, -91.8f, 0.26f, 0.19f, 0.44f, 0,  5,  8,  1,  0, 0, noValue, noValue, true,  0.83f, 51.0f, true },
    { "13. Machine Alpha",       2,   2.2f, 5.4f,-0.5f, 0.0f,14.2f, -89.0f, 0.21f, 0.37f, 0.00f, 1, 10, 10,  0,  1, 0, 1,       1,       true,  0.86f,  5.0f, true },
    { "14. Terminus",            0,   8.2f, 2.1f, 2.4f, 0.0f, 0.0f, -94.2f, 0.30f, 0.19f, 0.31f, 1,  2,  9,  1,  0, 0, 1,       0,       true,  0.22f, 30.0f, true },
    { "15. Activation",          4,   2.9f, 4.9f, 2.3f, 0.0f,17.5f, -90.0f, 0.65f, 0.59f, 0.31f, 0,  4,  9,  0,  0, 1, 1,       0,       true,  0.22f, 30.0f, true },
    { "16. Spine Eater",         0,   5.6f,-0.3f,-0.2f, 0.0f, 0.0f, -89.0f, 0.10f, 0.25f, 0.64f, 1, 17,  6,  1,  0, 0, noValue, noValue, true,  0.34f, 17.0f, true },
    { "17. Coil",                0,   8.9f, 6.0f,-0.9f, 0.0f, 3.5f, -94.2f, 0.35f, 0.60f, 0.71f, 1, 15,  7,  1,  0, 0, 0,       noValue, true,  0.40f, 95.0f, true },
    { "18. Catalyst",            0,  10.0f, 2.9f, 0.1f, 0.0f, 0.0f, -91.3f, 0.00f, 0.08f, 0.40f, 0, 13,  9,  1,  0, 0, 1,       noValue, true,  0.60f, 57.0f, true },
    { "19. Rib Grinder",         0,   5.2f,-5.4f, 1.4f, 0.0f, 0.0f, -93.7f, 0.00f, 0.00f, 0.26f, 1,  7,  8,  1,  0, 0, 0,       1,       true,  0.42f, 36.0f, true },
    { "20. Void Titan",          4,   7.4f, 2.3f, 1.1f, 0.0f, 1.5f, -94.2f, 0.37f, 0.00f, 0.30f, 1,  8, 10,  0,  0, 1, 0,       1,       true,  0.40f, 31.0f, true },
}};
// clang-format on
} // namespace PresetWriter
