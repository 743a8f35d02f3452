#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE needs its message manager for processors, value trees and components;
// no display is required for any of it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
