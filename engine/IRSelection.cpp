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
        rebuildCustomIRs (currentSampleRate);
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
        customIRBox.setSelectedId (option, juce::sendNotificationAsync);
        return;
    }

    // The custom box's change handler posts the response, sets the cabinet flag
    // and writes the related properties once the notification arrives.
    const int position = findCustomIRIndex (customPath);
    if (position < 0)
        return;

    const bool customOff = (int) tree.getProperty (customIrOffProperty, 0) != 0;
    customIRBox.setSelectedId (customOff ? customIRBox.getNumItems() : position + 1, juce::sendNotificationAsync);
}

int EqAudioProcessor::findCustomIRIndex (const juce::String& path) const
{
    const auto wanted = juce::File (path).getFullPathName();

    for (int i = 0; i < customIRPaths.size(); ++i)
        if (juce::File (customIRPaths[i]).getFullPathName() == wanted)
            return i;

    return -1;
}
