#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// A host keeps JUCE's message manager alive on its main thread while it scans,
// creates, drives and deletes plug-ins; so does this test program.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Nothing here needs a display. Without DISPLAY, JUCE (ours and the
    // plug-in's) would fall back to ":0.0" and end the process when whatever
    // server runs there goes away; point it at a display that cannot exist.
   #if JUCE_LINUX
    if (const char* display = std::getenv ("DISPLAY"); display == nullptr || *display == '\0')
        setenv ("DISPLAY", ":65535", 1);
   #endif

    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
