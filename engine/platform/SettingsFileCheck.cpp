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

/** A free name beside `file` that says why the object was moved there. */
juce::File setAsideName (const juce::File& file)
{
    const auto suffix = juce::String (".not-a-regular-file");
    auto candidate = file.getSiblingFile (file.getFileName() + suffix);

    for (int number = 2; somethingIsAt (candidate) && number < 1000; ++number)
        candidate = file.getSiblingFile (file.getFileName() + " " + juce::String (number) + suffix);

    return candidate;
}
} // namespace

SettingsFileCheck setAsideUnlessRegularFile (const juce::File& settingsFile)
{
    if (! somethingIsAt (settingsFile) || userfiles::isRegularFile (settingsFile))
        return SettingsFileCheck::usable;

    // A rename moves the object itself (a link, not what it leads to) and never
    // opens it, whatever it is.
    const auto newName = setAsideName (settingsFile);
    if (! somethingIsAt (newName) && replaceFile (settingsFile, newName) == WriteFailure::none)
    {
        juce::Logger::writeToLog ("Tavrel: the settings file " + settingsFile.getFullPathName()
                                  + " is not a regular file: it was renamed to " + newName.getFileName()
                                  + ", and the default settings are used");
        return SettingsFileCheck::setAside;
    }

    juce::Logger::writeToLog ("Tavrel: the settings file " + settingsFile.getFullPathName()
                              + " is not a regular file and could not be renamed: it is left alone, and the "
                                "default settings are used and not saved");
    return SettingsFileCheck::leftInPlace;
}
} // namespace Service::platform
