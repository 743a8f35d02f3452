/*
 * Checks that restores, saves and preparations called on host threads can run beside the message
 * thread and an audio thread without hanging or leaving stale state. AudioThread calls
 * processBlock in a loop, holding a mutex per block so a host thread can take it to prepare
 * between blocks. stateWith builds a block with JUCE's copyXmlToBinary from a processor's tree
 * with a chosen name, size, amp gain and IR selection. playingResponse runs one silent block on
 * the caller's thread and returns currentIR. Tests bound the wait of a restore whose message
 * thread is blocked, drop a queued restore when the processor dies, and check responses follow the
 * last prepared rate.
 */
#include "PresetTestEnvironment.h"

#include "../support/MessagePump.h"
#include "PluginEditor.h"
#include "PresetManager.h"
#include "support/TestWavFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using tavrel::test::pumpMessages;
using tavrel::test::ScopedPresetFolders;
using tavrel::test::setParameter;

namespace
{
/** Runs blocks on its own thread, as a host's audio callback would, except
    while the host thread holds `exclusion` to prepare. */
class AudioThread
{
public:
    // Starts processing at once, so the processor must already be usable and outlive this object.
    AudioThread (EqAudioProcessor& p, std::mutex& lock) : processor (p), exclusion (lock)
    {
        thread = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            while (! stop.load())
            {
                // Released between blocks, which is when the host thread can get in to prepare.
                std::lock_guard<std::mutex> guard (exclusion);
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (channel, i, 0.1f * std::sin (0.05f * (float) (i + blocks)));
                processor.processBlock (buffer, midi);
                ++blocks;
            }
        });
    }

    ~AudioThread()
    {
        // Must run before the processor goes: the loop dereferences it until joined.
        stop = true;
        thread.join();
    }

    // Read by tests to show the audio thread really ran.
    std::atomic<int> blocks { 0 };

private:
    EqAudioProcessor& processor;
    std::mutex& exclusion;
    std::atomic<bool> stop { false };
    std::thread thread;
};

juce::MemoryBlock stateWith (EqAudioProcessor& source, const juce::String& name, float ampGain, int irSelection)
{
    auto tree = source.apvts.copyState();
    tree.setProperty ("presetName", name, nullptr);
    // Alternates the editor size with the gain: above 5 gives 1.0, otherwise 0.75.
    tree.setProperty ("size", ampGain > 5.0f ? 1.0 : 0.75, nullptr);
    tree.getChildWithProperty ("id", "amp gain").setProperty ("value", ampGain, nullptr);
    tree.getChildWithProperty ("id", "ir selection").setProperty ("value", irSelection, nullptr);

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), blob);
    return blob;
}

class StateThreadingTest : public ::testing::Test
{
protected:
    ScopedPresetFolders folders;
    std::unique_ptr<EqAudioProcessor> processor = std::make_unique<EqAudioProcessor>();

    /** The response the audio thread plays from its next block on. */
    std::shared_ptr<dsp::ImpulseResponse> playingResponse()
    {
        // A silent 64-sample block, run on the test thread, so no AudioThread may be running when
        // this is called.
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        return processor->currentIR;
    }
};
} // namespace

TEST_F (StateThreadingTest, restoreSaveAndPrepareFromAHostThreadRunBesideTheInterfaceAndAudio)
{
    processor->prepareToPlay (48000.0, 256);

    std::vector<juce::MemoryBlock> states;
    // State i has amp gain 1 + 1.5i and IR selection 3i; state 5 gives 8.5 and 15.
    for (int i = 0; i < 6; ++i)
        states.push_back (stateWith (*processor, "State " + juce::String (i), 1.0f + 1.5f * (float) i, i * 3));

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    ASSERT_NE (dynamic_cast<EqAudioProcessorEditor*> (editor.get()), nullptr);

    std::mutex audioExclusion;
    AudioThread audio (*processor, audioExclusion);

    std::atomic<bool> hostDone { false };
    juce::MemoryBlock lastSaved;

    std::thread host ([&]
    {
        for (int round = 0; round < 12; ++round)
        {
            // Twelve rounds over six states end on round 11, state 5.
            const auto& state = states[(size_t) round % states.size()];
            processor->setStateInformation (state.getData(), (int) state.getSize());
            // Saved at once, so the last save follows the last restore.
            processor->getStateInformation (lastSaved);

            // Only the preparation excludes the audio thread; restore and save run beside it.
            std::lock_guard<std::mutex> guard (audioExclusion);
            // Round 11 is odd, so the last rate prepared is 48000.
            processor->prepareToPlay (round % 2 == 0 ? 44100.0 : 48000.0, 256);
        }
        hostDone = true;
    });

    // The message thread meanwhile does what the interface does.
    int tick = 0;
    while (! hostDone.load())
    {
        pumpMessages (10);
        auto& tree = processor->apvts.state;
        // Writes a root property as the interface would, racing the host's restores.
        tree.setProperty ("lastBottomButton", tick % 5, nullptr);
        juce::ignoreUnused (processor->factoryIRBox.getSelectedId(), processor->customIRBox.getNumItems());
        if (tick % 50 == 0)
            juce::ignoreUnused (processor->presetManager->getAllPresets());
        ++tick;
        juce::Thread::yield();
    }

    host.join();
    // Runs the restore steps still queued after the host finished.
    pumpMessages();

    // The last restore (state 5) is what the processor holds now.
    EXPECT_EQ (processor->apvts.state["presetName"].toString(), "State 5");
    EXPECT_NEAR (processor->apvts.getRawParameterValue ("amp gain")->load(), 8.5f, 1e-5f);
    // IR selection 15 shows as box ID 16.
    EXPECT_EQ (processor->factoryIRBox.getSelectedId(), 16);
    EXPECT_EQ (processor->currentSampleRate.load(), 48000.0);
    EXPECT_GT (audio.blocks.load(), 0);

    auto saved = juce::AudioProcessor::getXmlFromBinary (lastSaved.getData(), (int) lastSaved.getSize());
    ASSERT_NE (saved, nullptr);
    // The save made right after the last restore already carries its name.
    EXPECT_EQ (saved->getStringAttribute ("presetName"), "State 5");

    processor->editorBeingDeleted (editor.get());
}

TEST_F (StateThreadingTest, aHostThreadWhoseLockBlocksTheMessageThreadIsNotHeldUpForever)
{
    // Each blocked handoff to the message thread gives up after 200 ms.
    processor->messageThreadRunner.waitLimitMs = 200;
    const auto state = stateWith (*processor, "Behind A Lock", 3.0f, 2);

    std::mutex hostLock;
    juce::WaitableEvent hostHoldsLock;
    std::atomic<juce::uint32> restoreMs { 0 };
    juce::MemoryBlock saved;

    std::thread host ([&]
    {
        std::lock_guard<std::mutex> guard (hostLock);
        // Signalled with the lock held, so the main thread blocks on it only after the host has
        // it.
        hostHoldsLock.signal();

        const auto start = juce::Time::getMillisecondCounter();
        processor->setStateInformation (state.getData(), (int) state.getSize());
        processor->getStateInformation (saved);
        restoreMs = juce::Time::getMillisecondCounter() - start;
    });

    // The message thread waits for the host's lock, as a host's own UI code might.
    hostHoldsLock.wait();
    {
        // Blocks the message thread until the host thread ends its restore and save.
        std::lock_guard<std::mutex> guard (hostLock);
    }
    host.join();

    // Restore and save are each expected to wait out the limit; 20 ms is allowed for timer slack.
    EXPECT_GE (restoreMs.load(), 2u * 200u - 20u);
    EXPECT_LT (restoreMs.load(), 5000u);
    ASSERT_GT (saved.getSize(), 9u) << "the save still delivers a state";

    // Once the message thread runs again, the restore completes there.
    pumpMessages();
    EXPECT_EQ (processor->apvts.state["presetName"].toString(), "Behind A Lock");
    EXPECT_NEAR (processor->apvts.getRawParameterValue ("amp gain")->load(), 3.0f, 1e-5f);
    // IR selection 2 shows as box ID 3.
    EXPECT_EQ (processor->factoryIRBox.getSelectedId(), 3);
}

TEST_F (StateThreadingTest, aRestoreQueuedBeforeTheProcessorIsDeletedNeverRuns)
{
    processor->messageThreadRunner.waitLimitMs = 50;
    const auto state = stateWith (*processor, "Too Late", 2.0f, 1);

    std::thread host ([&] { processor->setStateInformation (state.getData(), (int) state.getSize()); });
    // The 50 ms limit runs out while the main thread joins, leaving the job queued.
    host.join(); // the message thread was not pumped: the job is still queued

    processor.reset();
    pumpMessages(); // must not touch the deleted processor
    SUCCEED();
}

// A host may restore from one thread while it prepares on another; the
// restore's cabinet selection runs on the message thread meanwhile and reads
// the rate that the preparations write.
TEST_F (StateThreadingTest, aRestoreOnOneHostThreadBesidePreparationsOnAnotherEndsWithTheLastPreparationsResponse)
{
    const auto cabinet = folders.root.getChildFile ("cabinets").getChildFile ("custom cab.wav");
    ASSERT_TRUE (cabinet.getParentDirectory().createDirectory());
    // A 2400-sample cabinet file written at 48 kHz.
    ASSERT_TRUE (tavrel::test::writeImpulseWav (cabinet, 48000.0, 2400));

    processor->prepareToPlay (48000.0, 256);
    auto named = processor->apvts.copyState();
    // false picks the custom box, whose file is the one written above.
    named.setProperty ("lastTouchedDropdown", false, nullptr);
    named.setProperty ("customIR", cabinet.getFullPathName(), nullptr);
    named.setProperty ("customIrOff", false, nullptr);
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*named.createXml(), state);

    constexpr int rounds = 12;
    constexpr double rates[] = { 44100.0, 96000.0 };
    // Each host thread decrements this when done; the main thread pumps until both have.
    std::atomic<int> hostThreadsRunning { 2 };

    std::thread restorer ([&]
    {
        for (int round = 0; round < rounds; ++round)
            processor->setStateInformation (state.getData(), (int) state.getSize());
        --hostThreadsRunning;
    });
    std::thread preparer ([&]
    {
        for (int round = 0; round < rounds; ++round)
            processor->prepareToPlay (rates[round % 2], 256);
        --hostThreadsRunning;
    });

    while (hostThreadsRunning.load() > 0)
    {
        // Keeps the message thread serving the queued steps of both host threads.
        pumpMessages (10);
        juce::Thread::yield();
    }
    restorer.join();
    preparer.join();
    pumpMessages();

    // Round 11 uses rates[1], 96000.
    const auto lastRate = rates[(rounds - 1) % 2];
    const auto playing = playingResponse();
    ASSERT_NE (playing, nullptr);
    EXPECT_TRUE (processor->irEnabled.load());
    EXPECT_EQ (processor->customIRBox.getText(), "custom cab");
    EXPECT_EQ (playing->GetSampleRate(), lastRate);
    // Built straight from the file at that rate; the playing taps must be the same.
    const dsp::ImpulseResponse expected (cabinet.getFullPathName().toStdString(), lastRate);
    EXPECT_EQ (playing->GetTaps(), expected.GetTaps()) << "built for the last preparation's rate";
}

// The steps a preparation hands to the message thread may run after a later
// preparation's (a host thread's steps left queued, the message thread's own
// run at once): they build for the rate prepared last, not for their own.
TEST_F (StateThreadingTest, aPreparationsStepsThatRunAfterALaterPreparationBuildForTheLaterRate)
{
    processor->messageThreadRunner.waitLimitMs = 50;
    processor->prepareToPlay (48000.0, 256);

    // The message thread is busy (joining): the steps of 96 kHz stay queued.
    std::thread host ([&] { processor->prepareToPlay (96000.0, 256); });
    host.join();

    // On the message thread, so its steps run at once, before the queued 96 kHz ones.
    processor->prepareToPlay (44100.0, 256);
    pumpMessages();

    const auto playing = playingResponse();
    ASSERT_NE (playing, nullptr);
    // The factory box starts at ID 1, whose response is factoryIRs[0].
    EXPECT_EQ (processor->factoryIRBox.getSelectedId(), 1);
    EXPECT_EQ (playing->GetSampleRate(), 44100.0);
    EXPECT_EQ (playing, processor->factoryIRs[0]);
    EXPECT_EQ (processor->factoryIRs[0]->GetSampleRate(), 44100.0);
}
