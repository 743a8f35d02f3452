// The cabinet chooser's handlers of CentralComponents: what a change of an
// impulse-response box and a click on "<", ">" or "Custom IR" do.
#include "CentralComponents.h"

#include "PluginProcessor.h"

void CentralComponents::comboBoxChanged (juce::ComboBox* box)
{
    // Not built yet: choosing a cabinet in the boxes posts nothing so far.
    juce::ignoreUnused (box);
}

void CentralComponents::handleIRButtonClick (juce::TextButton* button)
{
    // Not built yet: stepping through the lists and the file chooser.
    juce::ignoreUnused (button);
}
