#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// A host keeps JUCE's message manager alive on its main thread while it scans,
// creates, drives and deletes plug-ins; so does this test program.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
