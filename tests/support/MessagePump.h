#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// Declared by JUCE's message loop implementation; lets tests deliver queued
// messages without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tavrel::test
{
/** Delivers the messages waiting on the message queue (async combo-box
    notifications, callAsync, one-shot timers that are due). */
inline void pumpMessages (int maxMessages = 1000)
{
    for (int i = 0; i < maxMessages; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}

/** Pumps the queue for about the given time, for timers. */
inline void pumpMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        pumpMessages();
        juce::Thread::sleep (1);
    }
}
} // namespace tavrel::test
