// The preset-slot handlers of CentralComponents.
#include "CentralComponents.h"

#include "PluginProcessor.h"

void CentralComponents::selectPresetSlot (CustomButton* button, bool silently)
{
    captionLabel.setVisible (true);

    const auto slot = presetSlotButtons.indexOf (button) + 1;
    if (slot <= 0)
        return;

    // The bar stores every later preset choice under this slot; a name that is
    // in neither of its lists selects and loads nothing.
    presetPanel.activeSlot = slot;
    presetPanel.selectPresetByName (processor->presetSlotNames[(size_t) (slot - 1)], silently);
}

void CentralComponents::handlePresetSlotClick (CustomButton* clicked)
{
    for (int index = 0; index < presetSlotButtons.size(); ++index)
    {
        auto* button = presetSlotButtons[index];

        if (button != clicked)
        {
            deselectButton (button);
            continue;
        }

        if (button->selected == 0)
        {
            button->selected = 1;
            selectPresetSlot (button, false);
        }
        else if (processor->firstPresetSlotClick)
        {
            processor->firstPresetSlotClick = false;
            selectPresetSlot (button, true);
        }
        else
        {
            processor->presetVisibility = ! processor->presetVisibility;
        }

        presetPanel.setVisible (processor->presetVisibility);
        processor->lastPresetButton = index;
        apvts->state.setProperty ("lastPresetButton", index, nullptr);
    }
}
