#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

/**
    A meter level in dB: a linear ramp that the audio thread advances, and its
    current value published as an atomic for the editor's timer.

    Threading: `ramp` belongs to the audio thread (and to preparation, which never
    runs beside it); `get` may be called from any thread.
*/
struct PublishedLevel
{
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ramp { 0.0f };
    std::atomic<float> published { 0.0f };

    /** Publishes the ramp's current value. Real-time safe. */
    void publish() noexcept { published.store (ramp.getCurrentValue(), std::memory_order_relaxed); }

    /** The last published level in dB. Any thread. */
    [[nodiscard]] float get() const noexcept { return published.load (std::memory_order_relaxed); }
};
