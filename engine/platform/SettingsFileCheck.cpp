#include "SettingsFileCheck.h"

#include "PlatformFiles.h"

#include <userfiles/RegularFileInputStream.h>

namespace Service::platform
{
namespace
{
/** Whether the path names anything at all, a link that leads nowhere included. */
bool somethingIsAt (const juce::File& file)
{
    return file.exists() || file.isSymbolicLink();
}

/** A free name beside `file`, ending in `suffix`, which says why the object was moved there. */
juce::File setAsideName (const juce::File& file, const juce::String& suffix)
{
    auto candidate = file.getSiblingFile (file.getFileName() + suffix);

    for (int number = 2; somethingIsAt (candidate) && number < 1000; ++number)
        candidate = file.getSiblingFile (file.getFileName() + " " + juce::String (number) + suffix);

    return candidate;
}
} // namespace

SettingsFileCheck setAsideUnlessRegularFile (const juce::File& settingsFile)
{
    if (! somethingIsAt (settingsFile))
        return SettingsFileCheck::usable;

    const auto regular = userfiles::isRegularFile (settingsFile);
    if (regular && settingsFile.getSize() <= maxSettingsFileSize)
        return SettingsFileCheck::usable;

    const auto what = regular ? juce::String ("is larger than 16 MiB") : juce::String ("is not a regular file");
    const auto suffix = regular ? juce::String (".too-large") : juce::String (".not-a-regular-file");

    // A rename moves the object itself (a link, not what it leads to) and never
    // opens it, whatever it is.
    const auto newName = setAsideName (settingsFile, suffix);
    if (! somethingIsAt (newName) && replaceFile (settingsFile, newName) == WriteFailure::none)
    {
        juce::Logger::writeToLog ("Tavrel: the settings file " + settingsFile.getFullPathName() + " " + what
                                  + ": it was renamed to " + newName.getFileName()
                                  + ", and the default settings are used");
        return SettingsFileCheck::setAside;
    }

    juce::Logger::writeToLog ("Tavrel: the settings file " + settingsFile.getFullPathName() + " " + what
                              + " and could not be renamed: it is left alone, and the "
                                "default settings are used and not saved");
    return SettingsFileCheck::leftInPlace;
}
} // namespace Service::platform
