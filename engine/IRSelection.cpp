#include "PluginProcessor.h"

namespace
{
const juce::Identifier customIRProperty { "customIR" };
const juce::Identifier lastTouchedDropdownProperty { "lastTouchedDropdown" };
const juce::Identifier customIrOffProperty { "customIrOff" };
const juce::Identifier customIROptionProperty { "customIROption" };
} // namespace

void EqAudioProcessor::applyIRSelection()
{
    // The boxes, the custom bank and the tree belong to the message thread.
    if (! MessageThreadRunner::canRunHere())
    {
        messageThreadRunner.run ([this] { applyIRSelection(); });
        return;
    }

    auto& tree = apvts.state;
    const auto customPath = tree.getProperty (customIRProperty).toString();

    if (customPath.isNotEmpty())
    {
        loadCustomIRs (customPath);
        rebuildCustomIRs (currentSampleRate.load());
    }

    const bool factoryTouchedLast = tree.getProperty (lastTouchedDropdownProperty, true);
    activeIRBox = factoryTouchedLast ? &factoryIRBox : &customIRBox;

    if (! tree.hasProperty (lastTouchedDropdownProperty))
        tree.setProperty (lastTouchedDropdownProperty, factoryTouchedLast, nullptr);

    if (factoryTouchedLast)
    {
        const auto* selection = apvts.getRawParameterValue ("ir selection");
        const int position = selection != nullptr ? (int) selection->load() : 0;

        factoryIRBox.setSelectedId (position + 1, juce::dontSendNotification);

        if (position >= 0 && position < (int) factoryIRs.size())
        {
            pendingIR.post (factoryIRs[(size_t) position]);
            irEnabled.exchange (true);
        }
        else
        {
            // The factory "Off": the audio thread keeps what it holds and skips the stage.
            irEnabled.exchange (false);
        }

        customIRBox.setSelectedId (customIRBox.getNumItems(), juce::dontSendNotification);
        return;
    }

    if (customPath.isEmpty())
    {
        const int option = tree.getProperty (customIROptionProperty, 0);

        // An empty path clears the cabinet; the custom list stays as it is.
        loadCustomIRs (tree.getProperty (customIRProperty).toString());
        selectCustomItem (option);
        return;
    }

    const int position = findCustomIRIndex (customPath);
    if (position < 0)
        return;

    const bool customOff = (int) tree.getProperty (customIrOffProperty, 0) != 0;
    selectCustomItem (customOff ? customIRBox.getNumItems() : position + 1);
}

void EqAudioProcessor::selectCustomItem (int itemId)
{
    // Applied here rather than left to an editor's box handler, so that a
    // restore, a preset or a preparation sounds the same with no window open.
    // As a box notification would, only a selection that changes is applied:
    // after a rescan that is always the case, while a list kept from an
    // earlier scan (the file has gone) that already shows the item keeps the
    // cabinet as the scan left it.
    const int idBefore = customIRBox.getSelectedIdAsValue().getValue();
    const auto textBefore = customIRBox.getText();

    // Without notification: an open editor's handler would post a second time.
    customIRBox.setSelectedId (itemId, juce::dontSendNotification);

    if (idBefore != itemId || customIRBox.getText() != textBefore)
        applyCustomIRChoice (customIRBox.getSelectedId());
}

void EqAudioProcessor::applyCustomIRChoice (int itemId)
{
    jassert (MessageThreadRunner::canRunHere());

    auto& tree = apvts.state;
    activeIRBox = &customIRBox;
    tree.setProperty (lastTouchedDropdownProperty, false, nullptr);

    // Built now when it was not chosen since the folder was listed.
    if (auto response = customIRAt (itemId - 1))
    {
        pendingIR.post (std::move (response));
        irEnabled.exchange (true);
    }
    else
    {
        // The audio thread keeps what it holds and skips the stage.
        irEnabled.exchange (false);
    }

    factoryIRBox.setSelectedId (factoryIRBox.getNumItems(), juce::dontSendNotification);

    if (itemId >= 1 && itemId <= customIRPaths.size())
    {
        tree.setProperty (customIRProperty, customIRPaths[itemId - 1], nullptr);
        tree.setProperty (customIrOffProperty, false, nullptr);
    }
    else
    {
        tree.setProperty (customIrOffProperty, true, nullptr);
    }
}

int EqAudioProcessor::findCustomIRIndex (const juce::String& path) const
{
    const auto wanted = juce::File (path).getFullPathName();

    for (int i = 0; i < customIRPaths.size(); ++i)
        if (juce::File (customIRPaths[i]).getFullPathName() == wanted)
            return i;

    return -1;
}
