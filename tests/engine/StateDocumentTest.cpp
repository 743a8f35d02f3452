// State text from outside (a host's state blob, a preset file) whose structure
// or size is hostile: refused in bounded time with one log line, nothing
// changed; and a state at every bound survives the program's own save.

#include "PresetTestEnvironment.h"

#include "../support/MessagePump.h"
#include "../support/TestProcessor.h"
#include "../support/Watchdog.h"
#include "PresetManager.h"
#include "StateDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace std::chrono_literals;
using tavrel::test::pumpMessages;
using tavrel::test::ScopedPresetFolders;

namespace
{
enum class Entry
{
    stateRestore,
    presetLoad
};

std::string repeated (const std::string& text, int times)
{
    std::string result;
    result.reserve (text.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

std::string state (const std::string& rootAttributes, const std::string& children = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Corvalith" + rootAttributes + ">" + children + "</Corvalith>";
}

/** Attributes a0="value" .. a(n-1)="value". */
std::string attributes (int count, const std::string& value, const char* prefix = "a")
{
    std::string result;
    for (int i = 0; i < count; ++i)
        result += " " + std::string (prefix) + std::to_string (i) + "=\"" + value + "\"";
    return result;
}

/** `count` attributes with names of three characters and empty values, as
    many as fit in little space. */
std::string compactAttributes (int count)
{
    static const std::string first = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    static const std::string other = first + "0123456789-.";
    std::string result;
    for (int i = 0; i < count; ++i)
    {
        const auto o = other.size();
        result += ' ';
        result += first[(size_t) i / (o * o) % first.size()];
        result += other[(size_t) i / o % o];
        result += other[(size_t) i % o];
        result += "=\"\"";
    }
    return result;
}

/** `text` (ASCII) as UTF-16, little-endian, after a byte-order mark. */
std::string utf16 (const std::string& text)
{
    std::string result = "\xFF\xFE";
    for (const auto c : text)
        result += { c, '\0' };
    return result;
}

struct LogLines : juce::Logger
{
    LogLines() { juce::Logger::setCurrentLogger (this); }
    ~LogLines() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

using tavrel::test::stateText;

/** Hands `text` to the processor as a host's state blob or as a preset file the user picks. */
void bringIn (EqAudioProcessor& processor, Entry entry, const std::string& text)
{
    if (entry == Entry::stateRestore)
    {
        juce::MemoryOutputStream blob;
        blob.write ("VC2!", 4);
        blob.writeInt ((int) text.size());
        blob.write (text.data(), text.size());
        blob.writeByte (0);
        processor.setStateInformation (blob.getData(), (int) blob.getDataSize());
    }
    else
    {
        const auto file = Service::PresetManager::fileForPreset ("Incoming");
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        processor.presetManager->loadPreset ("Incoming");
    }
    pumpMessages();
}

/** True when a second of a sine comes out finite and audible. */
bool playsSound (EqAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    bool finite = true;
    for (int start = 0; start < 48000; start += 512)
    {
        for (int i = 0; i < 512; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (start + i) / 48000.0));
        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
            {
                finite = finite && std::isfinite (buffer.getSample (c, i));
                peak = std::max (peak, std::abs (buffer.getSample (c, i)));
            }
    }
    return finite && peak > 1.0e-3f && peak < 4.0f;
}

class StateDocumentTest : public ::testing::TestWithParam<Entry>
{
protected:
    ScopedPresetFolders folders;
    std::unique_ptr<EqAudioProcessor> processor = tavrel::test::makePreparedProcessor (48000.0, 512);
};
} // namespace

TEST_P (StateDocumentTest, hostileTextIsRefusedInBoundedTimeWithOneLogLineAndChangesNothing)
{
    const std::string swallowed = "<a>&x</a>;";
    const std::string commentQuote = "<a <!-- ' -->>";
    const auto parameterChild = "<PARAM id=\"eq2\" value=\"-3\"/>";

    const std::pair<const char*, std::string> cases[] = {
        // The framework's parser reads "&x</a>;" as one entity, so this nesting
        // is real for it: 40 levels were once accepted and saved back, 40 000
        // overflowed its stack.
        { "close tags swallowed by entities, 40 levels", state ("", repeated (swallowed, 40) + repeated ("</a>", 40)) },
        { "close tags swallowed by entities, 40 000 levels", state ("", repeated (swallowed, 40000) + repeated ("</a>", 40000)) },
        { "quote in a comment inside a start tag, 40 000 levels", state ("", repeated (commentQuote, 40000) + repeated ("</a>", 40000)) },
        { "a run of 1 000 000 '&'", state ("", std::string (1000000, '&')) },
        { "143 000 attributes on the root, under 1 MiB", state (compactAttributes (143000)) },
        { "text over 1 MiB", state (" presetName=\"" + std::string (1100000, 'x') + "\"") },
        { "root <Foo>", "<Foo presetName=\"x\">" + std::string (parameterChild) + "</Foo>" },
        { "root <PARAM>", parameterChild },
        { "33 root properties the program does not use", state (attributes (33, "1")) },
        { "65 elements the program does not use", state ("", repeated ("<extra/>", 65)) },
        { "a child with 9 attributes besides id and value", state ("", "<PARAM id=\"eq1\"" + attributes (9, "") + "/>") },
        { "16 385 characters of values the program does not use",
          state (attributes (1, std::string (16385, 'v')), "<PARAM id=\"eq1\" value=\"1\"/>") },
        { "a parameter's value too long as well", state (attributes (1, std::string (16384, 'v')),
                                                         "<PARAM id=\"eq1\" value=\"1" + std::string (64, '0') + "\"/>") },
        // Text that is not UTF-8 is refused, never read in another encoding.
        { "Windows-1252 text", state (" presetName=\"Caf\xE9\"", parameterChild) },
        { "Windows-1252 text in a comment only", state ("", "<!-- Caf\xE9 -->" + std::string (parameterChild)) },
        { "UTF-16 text with a byte-order mark", utf16 (state ("", parameterChild)) },
        { "an overlong zero before more text", state (" presetName=\"\xC0\x80" + std::string (200, 'x') + "\"") },
        { "a surrogate as raw bytes", state (" presetName=\"\xED\xA0\x80\"", parameterChild) },
        { "a code point past U+10FFFF as raw bytes", state (" presetName=\"\xF4\x90\x80\x80\"", parameterChild) },
    };

    const auto before = stateText (*processor);
    const auto posted = processor->pendingAmpModel.peekPending();

    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        LogLines log;
        {
            const tavrel::test::Watchdog watchdog (what, 60s);
            bringIn (*processor, GetParam(), text);
        }
        EXPECT_EQ (stateText (*processor), before);
        EXPECT_EQ (processor->pendingAmpModel.peekPending(), posted);
        ASSERT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
        EXPECT_TRUE (log.lines[0].contains ("was refused")) << log.lines[0];
    }

    EXPECT_TRUE (playsSound (*processor));
}

TEST_P (StateDocumentTest, aStateAtEveryBoundIsAcceptedAndWhatTheProgramSavesFromItIsAcceptedAgain)
{
    // Values that grow most when written back: astral characters become
    // "&#128512;". The properties a restore adds are there already, so that
    // both entries give the same tree.
    const std::string astral = "\xf0\x9f\x98\x80";
    const auto longText = [&] (int characters) { return repeated (astral, characters); };

    std::string root = " lastPresetButton=\"0\" lastBottomButton=\"0\" size=\"0.75\" lastTouchedDropdown=\"1\"";
    root += " customIR=\"/" + longText (Service::StateDocument::maxPathCharacters - 1) + "\"";
    for (const auto* name : { "p1n", "p2n", "p3n", "p4n", "p5n", "presetPath" })
        root += std::string (" ") + name + "=\"" + longText (Service::StateDocument::maxTextCharacters) + "\"";
    const auto unknownProperties = Service::StateDocument::maxUnknownRootProperties;
    root += attributes (unknownProperties, longText (Service::StateDocument::maxUnknownCharacters / unknownProperties), "u");

    // The unknown elements: one chain as deep as the reader allows, the rest
    // with every attribute they may carry; a single parameter's child, so the
    // program adds the other 31.
    const auto depth = Service::StateDocument::limits().maxDepth;
    std::string children = "<PARAM id=\"eq1\" value=\"-1." + std::string (58, '0') + "\"/>";
    children += repeated ("<c>", depth - 1) + repeated ("</c>", depth - 1);
    const auto flatOnes = Service::StateDocument::maxUnknownElements - (depth - 1);
    children += repeated ("<extra id=\"\" value=\"\"" + attributes (Service::StateDocument::maxUnknownAttributesPerChild, "") + "/>", flatOnes);
    const auto text = state (root, children);

    LogLines log;
    const tavrel::test::Watchdog watchdog ("a state at every bound", 120s);
    bringIn (*processor, GetParam(), text);
    ASSERT_EQ (processor->apvts.state.getNumChildren(), 1 + (depth > 1 ? 1 : 0) + flatOnes + 31) << log.lines.joinIntoString ("\n");
    EXPECT_NEAR (tavrel::test::parameterValue (processor->apvts, "eq1"), -1.0f, 1e-6f);

    // Saved as a host state and as a preset, it comes back whole in a new instance.
    processor->presetManager->savePreset ("Again");
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    const auto expected = stateText (*processor);
    EXPECT_LE (blob.getSize() - 9, Service::StateDocument::limits().maxTextBytes);

    auto restored = tavrel::test::makePreparedProcessor (48000.0, 512);
    restored->setStateInformation (blob.getData(), (int) blob.getSize());
    pumpMessages();
    EXPECT_EQ (stateText (*restored), expected);

    auto loaded = tavrel::test::makePreparedProcessor (48000.0, 512);
    loaded->presetManager->loadPreset ("Again");
    pumpMessages();
    EXPECT_EQ (stateText (*loaded), expected);

    EXPECT_FALSE (log.lines.joinIntoString ("\n").contains ("refused")) << log.lines.joinIntoString ("\n");
    EXPECT_TRUE (playsSound (*loaded));
}

INSTANTIATE_TEST_SUITE_P (BothEntries, StateDocumentTest, ::testing::Values (Entry::stateRestore, Entry::presetLoad),
                          [] (const auto& info) { return info.param == Entry::stateRestore ? "hostRestore" : "presetLoad"; });
