#pragma once

#include "PluginProcessor.h"
#include <memory>

namespace tavrel::test
{
/** A processor as the tests use it: constructed on the message thread and,
    when asked, prepared like a host would (stereo, given rate and block). */
inline std::unique_ptr<EqAudioProcessor> makeProcessor()
{
    return std::make_unique<EqAudioProcessor>();
}

/** Makes the processors constructed in its lifetime believe they run in the given wrapper. */
struct ScopedWrapperType
{
    explicit ScopedWrapperType (juce::AudioProcessor::WrapperType type) { juce::AudioProcessor::setTypeOfNextNewPlugin (type); }
    ~ScopedWrapperType() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
};

inline std::unique_ptr<EqAudioProcessor> makePreparedProcessor (double rate, int block, int channels = 2)
{
    auto processor = makeProcessor();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor->setBusesLayout (layout);
    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);
    return processor;
}

/** The parameter tree's text, after the parameter state has written its values into it. */
inline juce::String stateText (EqAudioProcessor& processor)
{
    return processor.apvts.copyState().toXmlString();
}
} // namespace tavrel::test
