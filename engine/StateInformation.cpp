#include "PluginProcessor.h"

#include "IncomingState.h"
#include "PresetManager.h"
#include "StateDocument.h"

#if __has_include("PluginEditor.h")
 #include "PluginEditor.h"
 #define TAVREL_HAS_EDITOR 1
#else
 #define TAVREL_HAS_EDITOR 0
#endif

#include <cstring>

namespace
{
constexpr char stateMagic[4] = { 'V', 'C', '2', '!' };

/** Preset-slot names that older versions stored; a restore replaces them with the current names. */
const std::array<const char*, 5> oldDefaultSlotNames { "The Rocker", "Capt. Crunch", "Eh-I-See!", "Soaring Lead", "Cleaning Up" };

/** The XML element a state blob carries, or null when the blob is not one of ours:
    too short, wrong magic, a length that is not positive (all refused silently,
    as hosts hand over empty blocks routinely), or text that is too large, not
    UTF-8, or not a state within the bounds (refused with one log line). */
std::unique_ptr<juce::XmlElement> parseStateBlob (const juce::AudioProcessorValueTreeState& parameters,
                                                  const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (std::memcmp (bytes, stateMagic, sizeof (stateMagic)) != 0)
        return nullptr;

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return nullptr;

    const juce::String source ("host state");

    // A length beyond the data is cut to what is there.
    const auto available = (size_t) std::min (length, sizeInBytes - 8);
    const auto limit = Service::StateDocument::limits().maxTextBytes;
    if (available > limit)
    {
        Service::StateDocument::logRefusal (source, "its text is larger than " + juce::String ((juce::int64) limit) + " bytes");
        return nullptr;
    }

    // The reader takes the bytes as they are: a string made of text that is
    // not UTF-8 could be sized wrongly and written past its end.
    return Service::StateDocument::read (bytes + 8, available, parameters, source);
}

// Seam to the editor: an open EqAudioProcessorEditor takes the restored scale.
// Works with either form of the editor's call (taking the scale, or reading
// its `scale` member).
template <typename Editor>
auto applyScaleTo (Editor& editor, double scale, int) -> decltype (editor.applyScale (scale), void())
{
    editor.applyScale (scale);
}

template <typename Editor>
auto applyScaleTo (Editor& editor, double scale, long) -> decltype (editor.applyScale(), void())
{
    editor.scale = scale;
    editor.applyScale();
}

void handScaleToOpenEditor ([[maybe_unused]] juce::AudioProcessorEditor* editor, [[maybe_unused]] double scale)
{
#if TAVREL_HAS_EDITOR
    if (auto* ours = dynamic_cast<EqAudioProcessorEditor*> (editor))
        applyScaleTo (*ours, scale, 0);
#endif
}

/** Writes a member back into the tree. Restored properties hold text, so a
    value that reads the same is left as it is: listeners then hear nothing. */
void writeBack (juce::ValueTree& tree, const juce::Identifier& property, const juce::var& value)
{
    if (! tree.hasProperty (property) || tree[property].toString() != value.toString())
        tree.setProperty (property, value, nullptr);
}

/** Everything a restore does once the blob has been accepted. Message thread. */
void restoreState (EqAudioProcessor& processor, const juce::XmlElement& xml)
{
    IncomingState::restoreFromHost (processor.apvts, juce::ValueTree::fromXml (xml));

    auto& tree = processor.apvts.state;

    const bool factoryTouchedLast = tree.getProperty ("lastTouchedDropdown", true);
    processor.activeIRBox = factoryTouchedLast ? &processor.factoryIRBox : &processor.customIRBox;

    processor.lastPresetButton = tree.getProperty ("lastPresetButton", 0);
    writeBack (tree, "lastPresetButton", processor.lastPresetButton);

    processor.lastBottomButton = tree.getProperty ("lastBottomButton", 0);
    writeBack (tree, "lastBottomButton", processor.lastBottomButton);

    processor.presetVisibility = tree.getProperty ("presetVisibility", false);

    for (size_t slot = 0; slot < oldDefaultSlotNames.size(); ++slot)
    {
        const juce::Identifier property ("p" + juce::String (slot + 1) + "n");
        if (tree.getProperty (property).toString() == oldDefaultSlotNames[slot])
            tree.setProperty (property, processor.presetSlotNames[slot], nullptr);
    }

    for (size_t slot = 0; slot < processor.presetSlotNames.size(); ++slot)
    {
        const juce::Identifier property ("p" + juce::String (slot + 1) + "n");
        if (tree.hasProperty (property))
            processor.presetSlotNames[slot] = tree.getProperty (property).toString();
    }

    if (tree.hasProperty ("size"))
        processor.editorScale = tree.getProperty ("size");
    else
        tree.setProperty ("size", 0.75, nullptr);

    handScaleToOpenEditor (processor.getActiveEditor(), processor.editorScale);

    processor.selectAmpModel();
    processor.rebuildFactoryIRs (processor.currentSampleRate.load());
    processor.applyIRSelection();
}
} // namespace

void EqAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto xml = std::make_shared<std::unique_ptr<juce::XmlElement>>();
    const auto takeCopy = [this, xml] { *xml = apvts.copyState().createXml(); };

    // Copying on the message thread keeps the copy clear of the interface's
    // property writes; when that thread does not answer in time the copy is
    // taken here, under the state lock, rather than holding up the host.
    if (messageThreadRunner.runOrWithdraw (takeCopy) == MessageThreadRunner::Outcome::withdrawn)
        takeCopy();

    destData.reset();
    if (*xml != nullptr)
        copyXmlToBinary (**xml, destData);
}

void EqAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Checking and parsing touch nothing shared and run on the caller's thread.
    std::shared_ptr<const juce::XmlElement> xml = parseStateBlob (apvts, data, sizeInBytes);
    if (xml == nullptr)
        return;

    messageThreadRunner.run ([this, xml] { restoreState (*this, *xml); });
}
