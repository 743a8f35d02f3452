#include "PresetTestEnvironment.h"

#include "../support/MessagePump.h"
#include "PluginEditor.h"
#include "PresetManager.h"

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
    AudioThread (EqAudioProcessor& p, std::mutex& lock) : processor (p), exclusion (lock)
    {
        thread = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            while (! stop.load())
            {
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
        stop = true;
        thread.join();
    }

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
};
} // namespace

TEST_F (StateThreadingTest, restoreSaveAndPrepareFromAHostThreadRunBesideTheInterfaceAndAudio)
{
    processor->prepareToPlay (48000.0, 256);

    std::vector<juce::MemoryBlock> states;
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
            const auto& state = states[(size_t) round % states.size()];
            processor->setStateInformation (state.getData(), (int) state.getSize());
            processor->getStateInformation (lastSaved);

            std::lock_guard<std::mutex> guard (audioExclusion);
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
        tree.setProperty ("lastBottomButton", tick % 5, nullptr);
        juce::ignoreUnused (processor->factoryIRBox.getSelectedId(), processor->customIRBox.getNumItems());
        if (tick % 50 == 0)
            juce::ignoreUnused (processor->presetManager->getAllPresets());
        ++tick;
        juce::Thread::yield();
    }

    host.join();
    pumpMessages();

    // The last restore (state 5) is what the processor holds now.
    EXPECT_EQ (processor->apvts.state["presetName"].toString(), "State 5");
    EXPECT_NEAR (processor->apvts.getRawParameterValue ("amp gain")->load(), 8.5f, 1e-5f);
    EXPECT_EQ (processor->factoryIRBox.getSelectedId(), 16);
    EXPECT_EQ (processor->currentSampleRate, 48000.0);
    EXPECT_GT (audio.blocks.load(), 0);

    auto saved = juce::AudioProcessor::getXmlFromBinary (lastSaved.getData(), (int) lastSaved.getSize());
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("presetName"), "State 5");

    processor->editorBeingDeleted (editor.get());
}

TEST_F (StateThreadingTest, aHostThreadWhoseLockBlocksTheMessageThreadIsNotHeldUpForever)
{
    processor->messageThreadRunner.waitLimitMs = 200;
    const auto state = stateWith (*processor, "Behind A Lock", 3.0f, 2);

    std::mutex hostLock;
    juce::WaitableEvent hostHoldsLock;
    std::atomic<juce::uint32> restoreMs { 0 };
    juce::MemoryBlock saved;

    std::thread host ([&]
    {
        std::lock_guard<std::mutex> guard (hostLock);
        hostHoldsLock.signal();

        const auto start = juce::Time::getMillisecondCounter();
        processor->setStateInformation (state.getData(), (int) state.getSize());
        processor->getStateInformation (saved);
        restoreMs = juce::Time::getMillisecondCounter() - start;
    });

    // The message thread waits for the host's lock, as a host's own UI code might.
    hostHoldsLock.wait();
    {
        std::lock_guard<std::mutex> guard (hostLock);
    }
    host.join();

    EXPECT_GE (restoreMs.load(), 2u * 200u - 20u);
    EXPECT_LT (restoreMs.load(), 5000u);
    ASSERT_GT (saved.getSize(), 9u) << "the save still delivers a state";

    // Once the message thread runs again, the restore completes there.
    pumpMessages();
    EXPECT_EQ (processor->apvts.state["presetName"].toString(), "Behind A Lock");
    EXPECT_NEAR (processor->apvts.getRawParameterValue ("amp gain")->load(), 3.0f, 1e-5f);
    EXPECT_EQ (processor->factoryIRBox.getSelectedId(), 3);
}

TEST_F (StateThreadingTest, aRestoreQueuedBeforeTheProcessorIsDeletedNeverRuns)
{
    processor->messageThreadRunner.waitLimitMs = 50;
    const auto state = stateWith (*processor, "Too Late", 2.0f, 1);

    std::thread host ([&] { processor->setStateInformation (state.getData(), (int) state.getSize()); });
    host.join(); // the message thread was not pumped: the job is still queued

    processor.reset();
    pumpMessages(); // must not touch the deleted processor
    SUCCEED();
}
