/*
 * Checks that the processor's state saves as a four-byte magic, a little-endian length,
 * single-line XML and a final zero byte, and that restoring such a block reproduces parameters,
 * root properties and derived settings. blobFor builds these blocks by hand, with an adjustable
 * length field and an optional final zero, so tests can feed variant or broken blocks. saveState
 * and restore wrap the two processor calls. Each test gets a fresh processor beside a
 * ScopedPresetFolders, and editedState packs an edited copy of its tree. Restores are checked for
 * rejection of bad blocks, PARAM rules, write-backs and their notifications, amp and cabinet
 * selection, response rates and an open editor's size.
 */
#include "PresetTestEnvironment.h"

#include "../support/MessagePump.h"
#include "../support/TestProcessor.h"
#include "../support/Watchdog.h"
#include "PluginEditor.h"

#include <gtest/gtest.h>

using tavrel::test::parameterValue;
using tavrel::test::pumpMessages;
using tavrel::test::ScopedPresetFolders;
using tavrel::test::setParameter;

namespace
{
// Lays out magic, length field, UTF-8 text and an optional zero; "abc" with defaults gives 12
// bytes with the length field 3, so the length is always the block size minus 9 when nothing is
// adjusted.
juce::MemoryBlock blobFor (const juce::String& xmlText, int lengthAdjustment = 0, bool withZero = true)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    // lengthAdjustment makes the field disagree with the data: minus the byte count gives zero, a
    // large positive value claims more bytes than follow.
    out.writeInt ((int) xmlText.getNumBytesAsUTF8() + lengthAdjustment);
    out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    // Leaving the zero out lets a test end the block on the last XML byte.
    if (withZero)
        out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock saveState (EqAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

void restore (EqAudioProcessor& processor, const juce::MemoryBlock& blob)
{
    // The size is narrowed to int, as setStateInformation takes it.
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

using tavrel::test::stateText;

class StateInformationTest : public ::testing::Test
{
protected:
    ScopedPresetFolders folders;
    // Declared after folders, so each test's processor is built after them and destroyed before
    // them.
    std::unique_ptr<EqAudioProcessor> processor = std::make_unique<EqAudioProcessor>();

    // The live tree: edits through it change the processor at once, unlike the copy editedState
    // works on.
    juce::ValueTree& tree() { return processor->apvts.state; }

    /** A blob holding the processor's current state with `edit` applied to its tree. */
    juce::MemoryBlock editedState (const std::function<void (juce::ValueTree&)>& edit)
    {
        // A copy, so the edit reaches the processor only through the restore; singleLine matches
        // the layout getStateInformation writes.
        auto copy = processor->apvts.copyState();
        edit (copy);
        return blobFor (copy.toXmlString (juce::XmlElement::TextFormat().singleLine()));
    }
};
} // namespace

TEST_F (StateInformationTest, theBlobIsMagicLengthSingleLineXmlAndAZeroByte)
{
    const auto blob = saveState (*processor);
    const auto* bytes = static_cast<const char*> (blob.getData());

    // Nine bytes is the magic, the length field and the zero with no text at all.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    // Reads from offset 8 up to the final zero, so the zero byte also ends the string.
    const juce::String text (juce::CharPointer_UTF8 (bytes + 8));
    // The XML declaration and root sit on one line, separated by a single space.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Corvalith "));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.endsWith ("</Corvalith>"));

    // Saving again into a block that held something else replaces it.
    juce::MemoryBlock reused (100000, true);
    // The 100000 zero bytes must not survive: equality needs both content and size replaced.
    processor->getStateInformation (reused);
    EXPECT_EQ (reused, blob);
}

TEST_F (StateInformationTest, aStateRoundTripsThroughANewInstanceWithEveryValueAndUnknownContent)
{
    setParameter (processor->apvts, "amp gain", 6.3f);
    setParameter (processor->apvts, "noise gate", -61.5f);
    setParameter (processor->apvts, "is eq 1", 1.0f);
    setParameter (processor->apvts, "delay timing", 13.0f);
    tree().setProperty ("customIrOff", true, nullptr);
    tree().setProperty ("size", 1.0, nullptr);
    // Ampersand, quotes and angle brackets must be escaped on save and unescaped on restore.
    tree().setProperty ("somethingNew", "kept & \"escaped\" <text>", nullptr);
    // An extra PARAM child beside those the tree already has, to see it carried through.
    tree().appendChild (juce::ValueTree ("PARAM").setProperty ("id", "reverb decay", nullptr).setProperty ("value", 0.4, nullptr), nullptr);

    const auto blob = saveState (*processor);
    // Taken after the save, so it is the text the restored tree is compared with.
    const auto expected = stateText (*processor);

    auto restored = std::make_unique<EqAudioProcessor>();
    restore (*restored, blob);

    EXPECT_NEAR (parameterValue (restored->apvts, "amp gain"), 6.3f, 1e-5f);
    EXPECT_NEAR (parameterValue (restored->apvts, "noise gate"), -61.5f, 1e-4f);
    EXPECT_EQ (parameterValue (restored->apvts, "is eq 1"), 1.0f);
    EXPECT_EQ (parameterValue (restored->apvts, "delay timing"), 13.0f);
    EXPECT_EQ (restored->apvts.state["somethingNew"].toString(), "kept & \"escaped\" <text>");
    // Comes from the "size" property of 1.0 set above.
    EXPECT_EQ (restored->editorScale, 1.0);

    // Saved again, the restored instance gives the same tree (write-backs change nothing here
    // but "lastPresetButton" and "lastBottomButton", which the original lacked).
    auto again = restored->apvts.copyState();
    again.removeProperty ("lastPresetButton", nullptr);
    again.removeProperty ("lastBottomButton", nullptr);
    EXPECT_EQ (again.toXmlString(), expected);
}

TEST_F (StateInformationTest, blocksThatFailAnyCheckChangeNothingAtAll)
{
    const auto good = stateText (*processor).replace ("\r\n", " ");
    // Would rename the preset and change amp gain if accepted, so any partial restore shows up in
    // the comparison.
    const juce::String validXml ("<?xml version=\"1.0\"?> <Corvalith presetName=\"Changed\"><PARAM id=\"amp gain\" value=\"2.0\"/></Corvalith>");

    juce::MemoryBlock wrongMagic = blobFor (validXml);
    // Replaces the magic's last character only.
    static_cast<char*> (wrongMagic.getData())[3] = '?';

    juce::MemoryBlock binary;
    for (int i = 0; i < 5000; ++i)
        binary.append (&i, 1);
    auto binaryBlob = blobFor ({});
    // Keeps only the eight header bytes before appending the binary data.
    binaryBlob.setSize (8);
    binaryBlob.append (binary.getData(), binary.getSize());
    // Overwrites the length field so it matches the 5000 appended bytes.
    static_cast<juce::uint32*> (binaryBlob.getData())[1] = 5000;

    auto invalidUtf8 = blobFor (validXml);
    // 0xF0 starts a four-byte UTF-8 sequence but the next byte is plain ASCII, so the text is not
    // valid UTF-8.
    static_cast<unsigned char*> (invalidUtf8.getData())[8 + 50] = 0xF0; // a lead byte at the end of a tag
    auto truncatedLead = blobFor (validXml, 0, false);
    // With no final zero the last byte is the closing '>', turned into a three-byte lead with
    // nothing after it.
    static_cast<unsigned char*> (truncatedLead.getData())[truncatedLead.getSize() - 1] = 0xE2;

    // 200000 nested PARAM tags that are never closed.
    const auto deep = "<Corvalith>" + juce::String::repeatedString ("<PARAM>", 200000);

    // Each case must leave both the tree text and the pending amp model as they were.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock ("VC2!\x01\0\0\0", 8) },
        { "wrong magic", wrongMagic },
        { "zero length", blobFor (validXml, -(int) validXml.getNumBytesAsUTF8()) },
        { "negative length", blobFor (validXml, -(int) validXml.getNumBytesAsUTF8() - 5) },
        { "not xml", blobFor ("this is not xml at all") },
        { "truncated xml", blobFor (validXml.substring (0, 60)) },
        { "binary", binaryBlob },
        { "other root", blobFor ("<Elsewhere presetName=\"Changed\"/>") },
        { "invalid utf-8", invalidUtf8 },
        { "truncated utf-8", truncatedLead },
        { "deep nesting", blobFor (deep) },
        { "document type", blobFor ("<!DOCTYPE Corvalith [<!ENTITY a \"b\">]><Corvalith presetName=\"&a;\"/>") },
        { "processing instruction before text", blobFor ("<Corvalith presetName=\"Changed\"><?x?>text</Corvalith>") },
    };

    // Recorded so a rejected block that still posted a new amp model would be caught.
    const auto posted = processor->pendingAmpModel.peekPending();
    const auto before = stateText (*processor);
    const tavrel::test::Watchdog watchdog ("restoring broken state blobs");

    for (const auto& [name, blob] : cases)
    {
        processor->setStateInformation (blob.getData(), (int) blob.getSize());
        // Runs anything a restore queued for the message thread before comparing.
        pumpMessages();
        EXPECT_EQ (stateText (*processor), before) << name;
        EXPECT_EQ (processor->pendingAmpModel.peekPending(), posted) << name;
    }

    // A null pointer with a non-zero size must be refused too.
    processor->setStateInformation (nullptr, 100);
    EXPECT_EQ (stateText (*processor), before);
}

TEST_F (StateInformationTest, acceptedBlocksMayDifferInRootCaseLengthAndFinalZero)
{
    // Root in capitals; the PARAM sets eq1 to -1 so acceptance is visible.
    const juce::String xml ("<?xml version=\"1.0\"?> <CORVALITH presetName=\"Case\"><PARAM id=\"eq1\" value=\"-1.0\"/></CORVALITH>");

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "root in capitals", blobFor (xml) },
        { "length beyond the data", blobFor (xml, 1000) },
        { "no final zero", blobFor (xml, 0, false) },
    };

    for (const auto& [name, blob] : cases)
    {
        // Reset before each case so each one proves its own restore.
        tree().setProperty ("presetName", "Before", nullptr);
        setParameter (processor->apvts, "eq1", 3.0f);
        restore (*processor, blob);
        EXPECT_EQ (tree()["presetName"].toString(), "Case") << name;
        EXPECT_NEAR (parameterValue (processor->apvts, "eq1"), -1.0f, 1e-5f) << name;
    }
}

TEST_F (StateInformationTest, missingDuplicatedAndOutOfRangeParamChildrenFollowTheParameterStateRules)
{
    setParameter (processor->apvts, "eq2", -4.0f);
    setParameter (processor->apvts, "is fx 1", 1.0f);

    // Covers a missing eq2 child, a PARAM with no value, an out-of-range amp gain, a duplicated
    // reverb and a non-numeric noise gate.
    restore (*processor, blobFor ("<Corvalith>"
                                  "<PARAM id=\"is fx 1\"/>"
                                  "<PARAM id=\"amp gain\" value=\"25\"/>"
                                  "<PARAM id=\"reverb\" value=\"0.5\"/><PARAM id=\"reverb\" value=\"0.9\"/>"
                                  "<PARAM id=\"noise gate\" value=\"nonsense\"/>"
                                  "</Corvalith>"));

    EXPECT_NEAR (parameterValue (processor->apvts, "eq2"), -4.0f, 1e-5f) << "no child: keeps its value";
    EXPECT_EQ (parameterValue (processor->apvts, "is fx 1"), 0.0f) << "no value: the default";
    // 25 is cut to 10, the top of the range.
    EXPECT_EQ (parameterValue (processor->apvts, "amp gain"), 10.0f) << "limited to its range";
    const float reverb = parameterValue (processor->apvts, "reverb");
    EXPECT_TRUE (std::abs (reverb - 0.5f) < 1e-5f || std::abs (reverb - 0.9f) < 1e-5f) << "one of the duplicates counts";
    EXPECT_TRUE (std::isfinite (parameterValue (processor->apvts, "noise gate")));
    // The restored tree gains a child for eq2 though the block had none.
    EXPECT_TRUE (tree().getChildWithProperty ("id", "eq2").isValid()) << "a child is added for the missing parameter";
}

TEST_F (StateInformationTest, restoreReadsThePropertiesBackAndWritesMissingOnesWithTheirFallbacks)
{
    // Values the first restore should keep (the scale) or reset (the visibility).
    processor->editorScale = 1.0;
    processor->presetVisibility = true;
    // lastTouchedDropdown "0" picks the custom box; p1n holds an old default name and p2n a
    // differently cased one.
    restore (*processor, blobFor ("<Corvalith lastTouchedDropdown=\"0\" p1n=\"The Rocker\" p2n=\"capt. crunch\" p4n=\"Solo\"/>"));

    EXPECT_EQ (processor->activeIRBox, &processor->customIRBox);
    EXPECT_EQ (processor->lastPresetButton, 0);
    EXPECT_EQ (processor->lastBottomButton, 0);
    // Absent from the block, both button properties are written back as 0.
    EXPECT_EQ ((int) tree()["lastPresetButton"], 0);
    EXPECT_EQ ((int) tree()["lastBottomButton"], 0);
    EXPECT_FALSE (processor->presetVisibility);
    EXPECT_EQ (tree()["p1n"].toString(), "Singularity") << "an old default name is replaced";
    EXPECT_EQ (tree()["p2n"].toString(), "capt. crunch") << "letter case counts";
    EXPECT_EQ (processor->presetSlotNames[0], "Singularity");
    EXPECT_EQ (processor->presetSlotNames[1], "capt. crunch");
    EXPECT_EQ (processor->presetSlotNames[2], "Iron Directive") << "absent: keeps its name";
    EXPECT_EQ (processor->presetSlotNames[3], "Solo");
    EXPECT_EQ (processor->editorScale, 1.0) << "no size: the scale stays";
    // The tree gets 0.75 written back while editorScale stays at 1.0.
    EXPECT_EQ ((double) tree()["size"], 0.75);

    // No lastTouchedDropdown here, and the factory box is chosen; the stored values are taken
    // over.
    restore (*processor, blobFor ("<Corvalith lastPresetButton=\"3\" lastBottomButton=\"7\" presetVisibility=\"1\" size=\"0.75\"/>"));
    EXPECT_EQ (processor->activeIRBox, &processor->factoryIRBox);
    EXPECT_EQ (processor->lastPresetButton, 3);
    EXPECT_EQ (processor->lastBottomButton, 7) << "taken as stored";
    EXPECT_TRUE (processor->presetVisibility);
    EXPECT_EQ (processor->editorScale, 0.75);
}

TEST_F (StateInformationTest, writeBacksNotifyListenersOnlyForPropertiesThatWereMissing)
{
    struct Recorder : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree& where, const juce::Identifier& property) override
        {
            if (! where.getParent().isValid()) // root properties only, not parameter values
                changed.add (property.toString());
        }
        juce::StringArray changed;
    } recorder;

    tree().addListener (&recorder);
    // Every root property the restore writes back is present, so no root change may be reported.
    restore (*processor, blobFor ("<Corvalith lastPresetButton=\"2\" lastBottomButton=\"1\" size=\"1.0\" lastTouchedDropdown=\"1\"/>"));
    EXPECT_TRUE (recorder.changed.isEmpty()) << recorder.changed.joinIntoString (",");

    // Only the two button properties are missing, so exactly those two are reported, in that
    // order.
    restore (*processor, blobFor ("<Corvalith lastTouchedDropdown=\"1\" size=\"1.0\"/>"));
    EXPECT_EQ (recorder.changed, juce::StringArray ({ "lastPresetButton", "lastBottomButton" }))
        << recorder.changed.joinIntoString (",");
    tree().removeListener (&recorder);
}

TEST_F (StateInformationTest, restoreSelectsTheAmplifierModelAndTheCabinetForTheRestoredState)
{
    // Prepared first, so the restore has a rate to build the cabinet for.
    processor->prepareToPlay (44100.0, 512);
    const auto state = editedState ([] (juce::ValueTree& t)
    {
        t.getChildWithProperty ("id", "amp gain").setProperty ("value", 5.0, nullptr);
        t.getChildWithProperty ("id", "amp smooth").setProperty ("value", 0, nullptr);
        t.getChildWithProperty ("id", "ir selection").setProperty ("value", 9, nullptr);
        t.setProperty ("lastTouchedDropdown", true, nullptr);
    });

    restore (*processor, state);

    // The test expects amp gain 5 to post the model at index 8.
    EXPECT_EQ (processor->pendingAmpModel.peekPending(), processor->ampModels[8]);
    // A stored 0 for amp smooth comes back as 1.
    EXPECT_EQ (parameterValue (processor->apvts, "amp smooth"), 1.0f);
    // Box IDs are one above the selection: value 9 shows as ID 10.
    EXPECT_EQ (processor->factoryIRBox.getSelectedId(), 10);
    EXPECT_EQ (processor->pendingIR.peekPending(), processor->factoryIRs[9]);
    EXPECT_TRUE (processor->irEnabled.load());
}

TEST_F (StateInformationTest, restoreBuildsTheFactoryResponsesForTheCurrentRate)
{
    // The responses were built for 48 kHz; the restore itself must build them for the rate in use.
    processor->currentSampleRate = 96000.0;
    restore (*processor, editedState ([] (juce::ValueTree& t)
    {
        t.getChildWithProperty ("id", "ir selection").setProperty ("value", 4, nullptr);
        t.setProperty ("lastTouchedDropdown", true, nullptr);
    }));

    // Every factory response, not only the selected one, must be rebuilt.
    for (const auto& response : processor->factoryIRs)
    {
        ASSERT_NE (response, nullptr);
        EXPECT_EQ (response->GetSampleRate(), 96000.0);
    }
    ASSERT_NE (processor->pendingIR.peekPending(), nullptr);
    EXPECT_EQ (processor->pendingIR.peekPending()->GetSampleRate(), 96000.0);
}

TEST_F (StateInformationTest, anOpenEditorTakesTheRestoredScaleAndKeepsItsOwnWhenTheStateHasNone)
{
    // createEditorIfNeeded hands back a new editor here, owned by this test.
    std::unique_ptr<EqAudioProcessorEditor> editor (dynamic_cast<EqAudioProcessorEditor*> (processor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);

    struct Case { const char* xml; int width; };
    const Case cases[] = {
        { "<Corvalith size=\"1.0\"/>", 980 },
        { "<Corvalith/>", 980 },
        { "<Corvalith size=\"0.75\"/>", 735 },
    };

    for (const auto& c : cases)
    {
        restore (*processor, blobFor (c.xml));
        pumpMessages();
        EXPECT_EQ (editor->getWidth(), c.width) << c.xml;
        EXPECT_EQ (editor->getHeight(), c.width) << c.xml;
        // The scale is the width over 980, so 735 gives 0.75.
        EXPECT_EQ (processor->editorScale, c.width / 980.0) << c.xml;
    }

    // Tells the processor before unique_ptr deletes the editor at scope end.
    processor->editorBeingDeleted (editor.get());
}
