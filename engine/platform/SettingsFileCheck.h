#pragma once

#include <juce_core/juce_core.h>

/**
    The standalone application's own settings file, looked at before the
    framework reads it. The framework opens whatever the path names and reads
    it to the end, so a FIFO there would keep the program from ever starting,
    a device would be read without end, and a huge file would be read whole.
*/
namespace Service::platform
{
/** Far more than any settings the program writes (its state is bounded at
    1 MiB of text, which the settings hold in base 64, next to the device set-up). */
constexpr juce::int64 maxSettingsFileSize = 16 * 1024 * 1024;

/** What was found at the settings path, and so whether it may be used. */
enum class SettingsFileCheck
{
    usable,     ///< nothing, or a regular file (directly or through links) within maxSettingsFileSize
    setAside,   ///< something else, renamed out of the way: the path is free
    leftInPlace ///< something else that could not be renamed: leave the path alone
};

/** Makes sure the framework opens nothing but a regular file at `settingsFile`.
    Anything else there (a FIFO, a device, a socket, a folder, or a link that
    leads to one or nowhere) is renamed beside it to the first free name of the
    form "<name>.not-a-regular-file" or "<name> <n>.not-a-regular-file", and one
    line is logged; a regular file larger than maxSettingsFileSize likewise,
    renamed to "<name>.too-large". A rename that fails leaves it where it is,
    also with one line. Nothing at the path is opened. Call it before the settings are read;
    any thread but the audio thread. */
[[nodiscard]] SettingsFileCheck setAsideUnlessRegularFile (const juce::File& settingsFile);
} // namespace Service::platform
