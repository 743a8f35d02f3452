#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

/** Points HOME, the documents folder and the configuration folder at a folder
    of the temporary directory, so the factory presets a processor installs
    when it is built stay out of the real user's folders. Returns that folder. */
inline juce::File useThrowAwayHome (const char* name)
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DOCUMENTS_DIR", home.getChildFile ("Documents").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    return home;
}
