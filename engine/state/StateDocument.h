#pragma once

#include "BoundedXmlReader.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace Service
{
/**
    Turns state text from outside (a host's state blob, a preset file) into
    the element of a whole state, or refuses it with one log line.

    Beyond the reader's limits, what the program does not use is bounded on
    its own: properties of the root that the program never sets, elements
    below the root other than the first child naming each parameter,
    attributes of an element besides "id" and "value", and the characters of
    values beyond what the program ever writes into them (a path for
    "customIR", a short text for its other properties, a number for a
    parameter). What the program adds or writes into a state is never counted
    against these bounds, so a state it accepted and saved again is accepted
    again.

    The root must be the state type "Corvalith" (letter case aside, as older
    hosts' states may have it); the element returned always carries that name.

    Threading: any thread; reads only the parameter list, which never changes.
*/
namespace StateDocument
{
inline constexpr const char* stateType = "Corvalith";
inline constexpr int maxUnknownRootProperties = 32;
inline constexpr int maxUnknownElements = 64;
inline constexpr int maxUnknownAttributesPerChild = 8;
inline constexpr int maxUnknownCharacters = 16384;
/** What the program may write into "customIR" (a path), its other
    properties (names, numbers, flags) and a parameter's "id" and "value". */
inline constexpr int maxPathCharacters = 32768;
inline constexpr int maxTextCharacters = 1024;
inline constexpr int maxParameterCharacters = 64;

/** The reader's bounds for state text (1 MiB, as for preset files). */
BoundedXmlReader::Limits limits();

/** The element of the state that the bytes of `text` hold, or null after one
    log line that names `source` and the reason. */
[[nodiscard]] std::unique_ptr<juce::XmlElement> read (const char* text, size_t size,
                                                      const juce::AudioProcessorValueTreeState& parameters,
                                                      const juce::String& source);

/** The element of the state in a preset file, read as a regular file of at
    most `maxBytes` (whatever the file system says of its size), or null: a
    missing file silently, any other refusal (text that is not UTF-8 among
    them) after one log line. Message thread. */
[[nodiscard]] std::unique_ptr<juce::XmlElement> readFile (const juce::File& file, size_t maxBytes,
                                                          const juce::AudioProcessorValueTreeState& parameters);

/** Logs the refusal of state text from `source`. */
void logRefusal (const juce::String& source, const juce::String& reason);
} // namespace StateDocument
} // namespace Service
