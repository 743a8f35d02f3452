// Checks the twenty embedded factory preset files against the factory settings: their
// layout, their root attributes and every parameter value.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>

namespace
{
struct FactoryRow
{
    const char* installedName;
    // Text that the root's presetName attribute must hold, checked apart from the installed name
    // because the two can differ, as "2. Flash Reaver" does for "Flesh Reaver".
    const char* nameInFile;
    // amp gain, is gain 2, eq1, eq2, input gain, output gain, noise gate, ir selection,
    // reverb, delay mix, delay feedback, delay timing
    std::array<const char*, 12> sound;
    // lastBottomButton, gain state, eq state, reverb state, is eq 1, is fx 1, reverb decay,
    // reverb predelay ("none": the child has no value; "absent": there is no such child)
    std::array<const char*, 8> interfaceState;
};

// Ids in the same order as FactoryRow::sound, so soundIds[i] names the value in sound[i] of every
// row.
const std::array<const char*, 12> soundIds { "amp gain", "is gain 2", "eq1", "eq2", "input gain", "output gain",
                                             "noise gate", "ir selection", "reverb", "delay mix", "delay feedback",
                                             "delay timing" };
// Pairs with interfaceState shifted by one: interfaceIds[i] names interfaceState[i + 1], because
// interfaceState[0] is checked as the root attribute lastBottomButton rather than as a PARAM
// child.
const std::array<const char*, 7> interfaceIds { "gain state", "eq state", "reverb state", "is eq 1", "is fx 1",
                                                "reverb decay", "reverb predelay" };

// clang-format off
const std::array<FactoryRow, 20> factoryRows {{
    { "Singularity", "1. Singularity", { "8.0", "1", "4.9", "2.7", "0.0", "0.0", "-94.2", "0", "0.01", "0.00", "0.31", "9" }, { "0", "1", "0", "0", "none", "none", "0.22", "30" } },
    { "Flesh Reaver", "2. Flash Reaver", { "9.3", "0", "-1.4", "1.9", "0.0", "0.0", "-94.2", "3", "0.14", "0.00", "0.30", "10" }, { "0", "1", "0", "0", "0", "1", "0.40", "31" } },
    { "Iron Directive", "3. Iron Directive", { "7.7", "0", "1.6", "1.4", "0.0", "0.0", "-92.9", "2", "0.14", "0.00", "0.00", "10" }, { "0", "1", "0", "0", "0", "1", "0.63", "59" } },
    { "Matrix", "4. Matrix", { "7.8", "1", "-2.1", "1.0", "0.8", "4.5", "-80.0", "0", "0.35", "0.48", "0.30", "10" }, { "0", "1", "0", "0", "1", "0", "absent", "absent" } },
    { "Hivemind", "5. Hivemind", { "3.6", "0", "1.2", "2.9", "0.0", "14.2", "-100.0", "1", "0.38", "0.00", "0.54", "4" }, { "4", "0", "0", "1", "0", "0", "0.68", "68" } },
    { "Cybernetic", "6. Cybernetic", { "8.0", "1", "3.3", "4.4", "0.0", "0.0", "-90.0", "0", "0.00", "0.00", "0.31", "9" }, { "0", "1", "0", "0", "1", "1", "0.22", "30" } },
    { "Target Eliminator", "7. Target Eliminater", { "5.1", "1", "1.4", "1.1", "0.0", "5.4", "-94.2", "7", "0.24", "0.65", "0.00", "10" }, { "2", "0", "1", "0", "0", "1", "0.56", "43" } },
    { "Kill Cycle", "8. Kill Cycle", { "8.5", "1", "2.2", "-0.5", "0.0", "0.0", "-94.2", "9", "0.00", "0.00", "0.38", "9" }, { "0", "1", "0", "0", "0", "1", "0.71", "47" } },
    { "Hostile", "9. Hostile", { "7.6", "0", "-4.2", "2.4", "0.0", "0.0", "-94.2", "17", "0.00", "0.00", "0.00", "10" }, { "2", "0", "1", "0", "0", "0", "0.40", "31" } },
    { "Assimilation", "10. Assimilation", { "10.0", "1", "6.0", "6.0", "0.0", "0.0", "-89.2", "4", "0.24", "0.07", "0.25", "4" }, { "0", "1", "0", "0", "1", "none", "0.60", "57" } },
    { "Bio Forge", "11. Bio Forge", { "5.0", "1", "5.9", "1.0", "0.0", "0.0", "-100.0", "11", "0.17", "0.00", "0.25", "4" }, { "0", "1", "0", "0", "none", "none", "0.60", "57" } },
    { "Protocol", "12. Protocol", { "8.6", "0", "2.8", "2.5", "0.0", "2.6", "-91.8", "5", "0.26", "0.19", "0.44", "8" }, { "0", "1", "0", "0", "none", "none", "0.83", "51" } },
    { "Machine Alpha", "13. Machine Alpha", { "2.2", "1", "5.4", "-0.5", "0.0", "14.2", "-89.0", "10", "0.21", "0.37", "0.00", "10" }, { "2", "0", "1", "0", "1", "1", "0.86", "5" } },
    { "Terminus", "14. Terminus", { "8.2", "1", "2.1", "2.4", "0.0", "0.0", "-94.2", "2", "0.30", "0.19", "0.31", "9" }, { "0", "1", "0", "0", "1", "0", "0.22", "30" } },
    { "Activation", "15. Activation", { "2.9", "0", "4.9", "2.3", "0.0", "17.5", "-90.0", "4", "0.65", "0.59", "0.31", "9" }, { "4", "0", "0", "1", "1", "0", "0.22", "30" } },
    { "Spine Eater", "16. Spine Eater", { "5.6", "1", "-0.3", "-0.2", "0.0", "0.0", "-89.0", "17", "0.10", "0.25", "0.64", "6" }, { "0", "1", "0", "0", "none", "none", "0.34", "17" } },
    { "Coil", "17. Coil", { "8.9", "1", "6.0", "-0.9", "0.0", "3.5", "-94.2", "15", "0.35", "0.60", "0.71", "7" }, { "0", "1", "0", "0", "0", "none", "0.40", "95" } },
    { "Catalyst", "18. Catalyst", { "10.0", "0", "2.9", "0.1", "0.0", "0.0", "-91.3", "13", "0.00", "0.08", "0.40", "9" }, { "0", "1", "0", "0", "1", "none", "0.60", "57" } },
    { "Rib Grinder", "19. Rib Grinder", { "5.2", "1", "-5.4", "1.4", "0.0", "0.0", "-93.7", "7", "0.00", "0.00", "0.26", "8" }, { "0", "1", "0", "0", "0", "1", "0.42", "36" } },
    { "Void Titan", "20. Void Titan", { "7.4", "1", "2.3", "1.1", "0.0", "1.5", "-94.2", "8", "0.37", "0.00", "0.30", "10" }, { "4", "0", "0", "1", "0", "1", "0.40", "31" } },
}};
// clang-format on

const std::array<const char*, 32> parameterIds {
    "input gain", "output gain", "eq2", "eq1", "reverb", "delay mix", "delay feedback", "delay timing",
    "amp gain", "boost gain", "is amp 1", "is eq 1", "is fx 1", "amp smooth", "ir selection",
    "custom ir selection", "model id", "noise gate", "p1 state", "p2 state", "p3 state", "p4 state",
    "p5 state", "gain state", "gate state", "eq state", "ir visibility", "reverb state", "delay state",
    "fx state", "back state", "is gain 2"
};

// Preset k, numbered from 1 to 20, is "<k>.preset" two folders above the test data directory under
// resources/presets; for example, k = 3 gives "3.preset".
juce::File presetFile (int k)
{
    return juce::File (TAVREL_TEST_DATA_DIR).getChildFile ("../../resources/presets/" + juce::String (k) + ".preset");
}

/** The "PARAM" children by id; a child without "value" maps to a void var. */
std::map<juce::String, juce::var> paramsOf (const juce::XmlElement& root, int& paramCount)
{
    std::map<juce::String, juce::var> params;
    paramCount = 0;
    for (auto* child : root.getChildIterator())
    {
        // Children with other tags are skipped and not counted, so paramCount counts only PARAM
        // elements.
        if (! child->hasTagName ("PARAM"))
            continue;
        // Counted before the map insert, so a repeated id raises paramCount but not the map size;
        // a caller sees a duplicate as count > size.
        ++paramCount;
        const auto id = child->getStringAttribute ("id");
        // A later child with the same id overwrites the earlier entry.
        params[id] = child->hasAttribute ("value") ? juce::var (child->getStringAttribute ("value")) : juce::var();
    }
    return params;
}

/** A knob's stored value is the 32-bit point of its parameter's grid, start + k * step, with
    the product and sum rounded once: 7.7 on the amp gain grid is 7.700000286102295. */
float gridValue (const juce::String& id, float listed)
{
    // Start and step for each knob whose stored value lies on a grid; both are floats, so the step
    // is 0.1f or 0.01f, not the exact decimal.
    const std::map<juce::String, std::pair<float, float>> grids {
        { "amp gain", { 1.0f, 0.1f } }, { "eq1", { -6.0f, 0.1f } }, { "eq2", { -6.0f, 0.1f } },
        { "input gain", { -20.0f, 0.1f } }, { "output gain", { -20.0f, 0.1f } }, { "noise gate", { -100.0f, 0.1f } },
        { "reverb", { 0.0f, 0.01f } }, { "delay mix", { 0.0f, 0.01f } }, { "delay feedback", { 0.0f, 0.01f } }
    };
    const auto grid = grids.find (id);
    // Ids with no grid, such as the switches, "ir selection", "delay timing" or "reverb decay",
    // keep the listed value unchanged.
    if (grid == grids.end())
        return listed;
    const auto [start, step] = grid->second;
    // The grid index is found in double from the float text value; for amp gain 7.7, (7.7f - 1) /
    // 0.1f is about 67, so k = 67.
    const double k = std::round ((static_cast<double> (listed) - start) / step);
    // The sum is formed in double and cast to float once: 1 + 0.1f * 67 is about 7.7000001, whose
    // nearest float is 7.700000286..., one float step above 7.7f.
    return static_cast<float> (static_cast<double> (start) + static_cast<double> (step) * k);
}

/** The stored text must be the 32-bit value written the way the state's value type writes
    numbers: "7.700000286102295", "0.3100000023841858", "9.0" or "9" for a whole number. */
void expectStoredAs32BitValue (const juce::var& stored, const char* listed, const juce::String& id)
{
    // ASSERT leaves only this helper, so a missing value ends this check while the calling test
    // goes on with the next parameter.
    ASSERT_FALSE (stored.isVoid()) << id;
    const auto text = stored.toString();
    const float listedValue = gridValue (id, juce::String (listed).getFloatValue());

    // The raw listed value is tested, not the grid value, because the grid does not give zero
    // here: -20 + 0.1f * 200 in double is about 2.98e-7, so the exact text match below cannot be
    // used.
    if (juce::String (listed).getFloatValue() == 0.0f && (id == "input gain" || id == "output gain"))
    {
        // "0.0", or the residue of the 0.1 grid that the gain knobs leave at zero.
        EXPECT_LT (std::abs (text.getDoubleValue()), 1e-6) << id << " = " << text;
        return;
    }

    // Expected text is the grid float widened to double and formatted by var, which prints the
    // float's full decimal expansion.
    const auto asDouble = juce::var (static_cast<double> (listedValue)).toString();
    // Whole values, such as a delay timing of 9, may also be stored as plain integer text, so both
    // "9.0" and "9" pass.
    const bool whole = listedValue == std::floor (listedValue);
    EXPECT_TRUE (text == asDouble || (whole && text == juce::String ((int) listedValue)))
        << id << " = " << text << ", expected " << asDouble;
}

TEST (FactoryPresetFiles, EveryFileHasTheServiceLayoutWithDeclarationEmptyLineAndCRLF)
{
    for (int k = 1; k <= 20; ++k)
    {
        SCOPED_TRACE (k);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (presetFile (k).loadFileAsData (bytes));
        const auto text = bytes.toString();

        // The XML declaration, then an empty line, then the root element, all with CRLF line ends.
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Corvalith "));
        EXPECT_TRUE (text.endsWith ("</Corvalith>\r\n"));
        // After every CRLF pair is removed, any CR or LF still found was a lone line end, and its
        // index is not -1.
        EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "bare line end";

        // Writing the parsed document again with the service's writer gives the same bytes.
        const auto root = juce::XmlDocument::parse (text);
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->toString(), text);
    }
}

TEST (FactoryPresetFiles, RootAttributesNameTheFactoryPresetInTheirFixedOrder)
{
    for (int k = 1; k <= 20; ++k)
    {
        SCOPED_TRACE (k);
        // Row k - 1 holds preset k, because files are numbered from 1.
        const auto& row = factoryRows[(size_t) k - 1];
        const auto root = juce::XmlDocument::parse (presetFile (k));
        ASSERT_NE (root, nullptr);
        EXPECT_TRUE (root->hasTagName ("Corvalith"));

        // Names and values are compared by position, so an attribute in the wrong order fails even
        // when every value is present.
        const juce::StringArray expectedNames { "version", "lastTouchedDropdown", "presetName", "lastBottomButton", "lastPresetButton" };
        const juce::StringArray expectedValues { "1.0.0", "1", row.nameInFile, row.interfaceState[0], "0" };
        // ASSERT, so a wrong attribute count stops this file before the loop indexes attributes
        // that may not exist.
        ASSERT_EQ (root->getNumAttributes(), expectedNames.size());
        for (int i = 0; i < expectedNames.size(); ++i)
        {
            EXPECT_EQ (root->getAttributeName (i), expectedNames[i]);
            EXPECT_EQ (root->getAttributeValue (i), expectedValues[i]);
        }
    }
}

TEST (FactoryPresetFiles, EveryParameterHasOneChildWithTheFactoryValue)
{
    for (int k = 1; k <= 20; ++k)
    {
        SCOPED_TRACE (k);
        const auto& row = factoryRows[(size_t) k - 1];
        const auto root = juce::XmlDocument::parse (presetFile (k));
        ASSERT_NE (root, nullptr);
        int paramCount = 0;
        const auto params = paramsOf (*root, paramCount);

        // Preset 4 has only the 32 ids of parameterIds; each other file has 4 more, namely reverb
        // decay, reverb predelay, feedback and timing, which are checked below only outside preset
        // 4.
        const bool isMatrix = k == 4;
        EXPECT_EQ (paramCount, isMatrix ? 32 : 36);
        // The map collapses repeated ids, so a size below the child count means some id appears
        // twice.
        EXPECT_EQ (params.size(), (size_t) paramCount) << "an id occurs twice";
        for (auto* id : parameterIds)
            EXPECT_EQ (params.count (id), 1u) << id;

        for (size_t i = 0; i < soundIds.size(); ++i)
            expectStoredAs32BitValue (params.at (soundIds[i]), row.sound[i], soundIds[i]);

        for (size_t i = 0; i < interfaceIds.size(); ++i)
        {
            // The offset of one skips lastBottomButton, which was checked as a root attribute.
            const juce::String listed (row.interfaceState[i + 1]);
            const juce::String id (interfaceIds[i]);
            // "absent" means no child with this id; "none" means the child exists without a value
            // attribute, which paramsOf maps to a void var.
            if (listed == "absent")
                EXPECT_EQ (params.count (id), 0u) << id;
            else if (listed == "none")
                EXPECT_TRUE (params.at (id).isVoid()) << id;
            else
                expectStoredAs32BitValue (params.at (id), row.interfaceState[i + 1], id);
        }

        // The same in all files.
        const std::array<std::pair<const char*, const char*>, 9> fixedValues {
            { { "amp smooth", "0" }, { "custom ir selection", "1" }, { "model id", "0" }, { "ir visibility", "0" },
              { "gate state", "0" }, { "p2 state", "0" }, { "p3 state", "0" }, { "p4 state", "0" }, { "p5 state", "0" } }
        };
        for (auto [id, value] : fixedValues)
            expectStoredAs32BitValue (params.at (id), value, id);
        // "p1 state" is 1 only in the first file and 0 in all others.
        expectStoredAs32BitValue (params.at ("p1 state"), k == 1 ? "1" : "0", "p1 state");

        // Interface flags: left to their defaults everywhere except in "Matrix".
        const std::array<std::pair<const char*, const char*>, 5> flags {
            { { "back state", "0" }, { "boost gain", "1" }, { "delay state", "0" }, { "fx state", "0" }, { "is amp 1", "0" } }
        };
        // Outside preset 4, these children exist but carry no value; only preset 4 gives them
        // numbers.
        for (auto [id, matrixValue] : flags)
        {
            if (isMatrix)
                expectStoredAs32BitValue (params.at (id), matrixValue, id);
            else
                EXPECT_TRUE (params.at (id).isVoid()) << id;
        }

        // Preset 4 has no "feedback" or "timing" child, so params.at is called for them only in
        // the other files.
        if (! isMatrix)
        {
            expectStoredAs32BitValue (params.at ("feedback"), "0.5", "feedback");
            expectStoredAs32BitValue (params.at ("timing"), "0.0", "timing");
        }
    }
}
} // namespace
