#pragma once

#include "FactoryPresetTable.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace PresetWriter
{
/** Builds the whole preset document of one factory preset: root "Corvalith" with its
    attributes and one "PARAM" child per parameter, numbers written the way the
    parameter state writes them. */
std::unique_ptr<juce::XmlElement> createFactoryPresetXml (const FactoryPreset& preset);

/** Writes the document in the preset file layout (UTF-8, CR LF, XML declaration, an
    empty line, two-blank indents, attributes wrapped after 60 characters).
    Returns false when the file could not be written. */
bool writePresetFile (const juce::XmlElement& document, const juce::File& destination);
} // namespace PresetWriter
