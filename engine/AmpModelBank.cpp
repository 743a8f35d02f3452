// The amplifier-model bank: nineteen embedded models for the gains 1.0 to 10.0 in half steps,
// the boost model, and the choice of the model for the current "amp gain".

#include "PluginProcessor.h"

#include "BinaryData.h"

#include <nam/get_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{
/** The model runtime takes its configuration and metadata as nlohmann values. */
nlohmann::json toNlohmann (const juce::var& value)
{
    return nlohmann::json::parse (juce::JSON::toString (value, true).toStdString());
}

bool isNumber (const juce::var& value)
{
    return value.isDouble() || value.isInt() || value.isInt64();
}

/** Fills the model-data record from the properties of a parsed model file, in their order. */
nam::dspData readRecord (juce::DynamicObject& file)
{
    nam::dspData record;
    for (const auto& property : file.getProperties())
    {
        const auto key = property.name.toString();
        const auto& value = property.value;

        if (key == "version")
            record.version = value.toString().toStdString();
        else if (key == "architecture")
            record.architecture = value.toString().toStdString();
        else if (key == "config")
            record.config = toNlohmann (value);
        else if (key == "metadata")
            record.metadata = toNlohmann (value);
        else if (key == "weights")
        {
            if (const auto* weights = value.getArray())
            {
                record.weights.reserve ((size_t) weights->size());
                // A weight written without a fraction ("1") is still a weight: leaving it out
                // would shift every later weight into the wrong place.
                for (const auto& weight : *weights)
                    if (isNumber (weight))
                        record.weights.push_back ((float) static_cast<double> (weight));
            }
        }
        else if (key == "sample_rate")
        {
            if (isNumber (value))
                record.expected_sample_rate = static_cast<double> (value);
        }
    }
    return record;
}
} // namespace

juce::String EqAudioProcessor::ampModelResourceName (double gain)
{
    auto text = juce::String (gain, 1).replaceCharacter ('.', '_');
    if (text == "10_0")
        text = "10";
    return "AMP1GAIN" + text + "_wav_nam";
}

std::shared_ptr<nam::DSP> EqAudioProcessor::readAmpModel (const char* data, int size, const juce::String& resourceName)
{
    if (data == nullptr || size <= 0)
        return nullptr;

    // The framework's JSON reader and writer recurse once per level: a file nested
    // deeper than any model is refused before either of them sees it.
    if (nam::json_text_nesting (std::string_view (data, (size_t) size)) > nam::kMaxModelNesting)
    {
        juce::Logger::writeToLog ("Amplifier model " + resourceName + " was refused: it is nested deeper than "
                                  + juce::String (nam::kMaxModelNesting) + " levels, more than any model needs");
        return nullptr;
    }

    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (data, size));
    auto* file = parsed.getDynamicObject();
    if (file == nullptr)
        return nullptr;

    try
    {
        auto record = readRecord (*file);
        return std::shared_ptr<nam::DSP> (nam::get_dsp (record));
    }
    catch (const std::exception& e)
    {
        // One refused model must not take the whole processor down: its slot stays empty.
        juce::Logger::writeToLog ("Amplifier model " + resourceName + " was refused: " + e.what());
        return nullptr;
    }
}

void EqAudioProcessor::loadAmpModels()
{
    ampModels.resize ((size_t) numAmpModels);

    double gain = 1.0;
    for (int slot = 0; gain <= 10.0; ++slot, gain += 0.5)
        loadAmpModel (gain, slot);

    loadBoostModel();
}

void EqAudioProcessor::loadAmpModel (double gain, int slot)
{
    if (slot < 0 || slot >= (int) ampModels.size())
        return;

    const auto name = ampModelResourceName (gain);
    int size = 0;
    const char* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
    if (auto model = readAmpModel (data, size, name))
        ampModels[(size_t) slot] = std::move (model);
}

void EqAudioProcessor::loadBoostModel()
{
    const juce::String name ("Amp2_Boost_nam");
    int size = 0;
    const char* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
    if (auto model = readAmpModel (data, size, name))
        boostModel = std::move (model);
}

int EqAudioProcessor::ampModelIndexFor (float gain) noexcept
{
    // A restored state may carry any number here; the bank has no slot outside 0..18.
    const double step = ((double) gain - 1.0) * 2.0;
    return step >= 0.0 ? (int) std::min (step, (double) (numAmpModels - 1)) : 0;
}

void EqAudioProcessor::selectAmpModel()
{
    // A restored child without a "value" leaves the parameter at its default and
    // the tree without a number: the parameter then says what plays.
    const auto treeValue = apvts.getParameterAsValue ("amp gain").getValue();
    const auto* parameterValue = apvts.getRawParameterValue ("amp gain");
    const auto gain = treeValue.isVoid() && parameterValue != nullptr ? parameterValue->load() : (float) treeValue;

    float wholePart = 0.0f;
    const float fraction = std::modf (gain, &wholePart);
    // Through the parameter, not the tree: the audio thread ends a crossfade by
    // writing the parameter alone, so the tree may still read "on" for a moment
    // and a write there would be no change and start no crossfade.
    if (fraction == 0.0f || fraction == 0.5f)
        if (auto* ampSmooth = apvts.getParameter ("amp smooth"))
            ampSmooth->setValueNotifyingHost (1.0f);

    const int index = ampModelIndexFor (gain);
    ampModelIndex.store (index);

    if ((size_t) index < ampModels.size())
        pendingAmpModel.post (ampModels[(size_t) index]);
}
