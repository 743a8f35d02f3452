#include "PluginEditor.h"
#include "support/MessagePump.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>

// Opening, showing, rescaling and closing the editor must leave every
// parameter as the host restored it, whatever order the host uses. Hosts
// differ: some restore and then open, some open first, some restore on
// another thread, and the Linux VST3 wrapper builds the editor on the host's
// thread under the message-manager lock, where the framework's attachments
// set their controls only later, on the message thread.

using tavrel::test::pumpMessages;

namespace
{
using Values = std::map<juce::String, float>;

Values parameterValues (EqAudioProcessor& processor)
{
    Values values;
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            values[withId->paramID] = withId->getValue();
    return values;
}

/** What the audio thread does when a crossfade ends: "amp smooth" goes off. */
void finishCrossfade (EqAudioProcessor& processor)
{
    processor.apvts.getParameter ("amp smooth")->setValueNotifyingHost (0.0f);
}

juce::MemoryBlock stateWithGain (float gain)
{
    auto source = tavrel::test::makeProcessor();
    auto* parameter = source->apvts.getParameter ("amp gain");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (gain));
    juce::MemoryBlock state;
    source->getStateInformation (state);
    return state;
}

void restore (EqAudioProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

/** Runs `work` on a thread of its own (the host's) while this, the message
    thread, keeps delivering messages, as a host's message loop does. */
void onHostThread (std::function<void()> work)
{
    std::atomic<bool> done { false };
    std::thread host ([&] { work(); done = true; });
    while (! done)
    {
        pumpMessages();
        juce::Thread::sleep (1);
    }
    host.join();
    pumpMessages();
}

enum class Order
{
    restoreThenOpen,
    openThenRestore,
    openWhileAnotherThreadRestores,
    restoreThenOpenOnHostThreadUnderLock,
};

const char* describe (Order order)
{
    switch (order)
    {
        case Order::restoreThenOpen: return "restore, then open";
        case Order::openThenRestore: return "open, then restore";
        case Order::openWhileAnotherThreadRestores: return "open while another thread restores";
        case Order::restoreThenOpenOnHostThreadUnderLock: return "restore, then open on the host's thread under the lock";
    }
    return "";
}

struct Host
{
    std::unique_ptr<EqAudioProcessor> processor = tavrel::test::makePreparedProcessor (48000.0, 256);
    EqAudioProcessorEditor* editor = nullptr;

    void open()
    {
        editor = dynamic_cast<EqAudioProcessorEditor*> (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
    }

    void close()
    {
        processor->editorBeingDeleted (editor);
        delete editor;
        editor = nullptr;
    }

    void clickScaleToggle()
    {
        editor->resizeButton.triggerClick();
        pumpMessages();
    }
};

/** The parameters after a restore without any editor, once the crossfade it started has ended. */
Values restoredHeadless (const juce::MemoryBlock& state)
{
    Host headless;
    restore (*headless.processor, state);
    pumpMessages();
    finishCrossfade (*headless.processor);
    return parameterValues (*headless.processor);
}
} // namespace

TEST (EditorOpening, leavesEveryParameterAsRestoredInEveryHostOrderAtGainsOnAndOffTheHalfSteps)
{
    // On a whole or half step a new model selection would also start a
    // crossfade ("amp smooth"), audible as a short dull patch.
    const float gains[] = { 1.0f, 3.5f, 3.7f, 8.0f, 9.9f, 10.0f };
    const Order orders[] = { Order::restoreThenOpen, Order::openThenRestore,
                             Order::openWhileAnotherThreadRestores, Order::restoreThenOpenOnHostThreadUnderLock };

    for (const auto gain : gains)
    {
        const auto state = stateWithGain (gain);
        const auto expected = restoredHeadless (state);
        ASSERT_NEAR (expected.at ("amp gain"), (gain - 1.0f) / 9.0f, 1e-6f);

        for (const auto order : orders)
        {
            SCOPED_TRACE (juce::String (describe (order)) + " at gain " + juce::String (gain, 1));
            Host host;

            switch (order)
            {
                case Order::restoreThenOpen:
                    restore (*host.processor, state);
                    finishCrossfade (*host.processor);
                    host.open();
                    break;
                case Order::openThenRestore:
                    host.open();
                    pumpMessages();
                    restore (*host.processor, state);
                    break;
                case Order::openWhileAnotherThreadRestores:
                {
                    std::atomic<bool> done { false };
                    std::thread restorer ([&] { restore (*host.processor, state); done = true; });
                    host.open();
                    while (! done)
                    {
                        pumpMessages();
                        juce::Thread::sleep (1);
                    }
                    restorer.join();
                    break;
                }
                case Order::restoreThenOpenOnHostThreadUnderLock:
                    restore (*host.processor, state);
                    finishCrossfade (*host.processor);
                    onHostThread ([&]
                    {
                        const juce::MessageManagerLock lock;
                        host.open();
                    });
                    break;
            }

            pumpMessages();
            if (order == Order::openThenRestore || order == Order::openWhileAnotherThreadRestores)
                finishCrossfade (*host.processor);

            ASSERT_NE (host.editor, nullptr);
            EXPECT_EQ (parameterValues (*host.processor), expected) << "after opening";
            EXPECT_EQ (host.editor->centralComponents.valueLabel.getText(), juce::String (gain, 1));

            host.clickScaleToggle();
            host.clickScaleToggle();
            if (order == Order::restoreThenOpenOnHostThreadUnderLock)
                onHostThread ([&]
                {
                    const juce::MessageManagerLock lock;
                    host.close();
                });
            else
                host.close();
            pumpMessages();
            EXPECT_EQ (parameterValues (*host.processor), expected) << "after rescaling and closing";
            EXPECT_NEAR ((double) host.processor->apvts.getParameterAsValue ("amp gain").getValue(), gain, 1e-5);
        }
    }
}
