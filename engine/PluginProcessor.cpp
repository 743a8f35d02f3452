#include "PluginProcessor.h"

#include "FactoryPresetNames.h"
#include "PresetManager.h"
#include "StateDocument.h"
#include "PluginEditor.h"

#include <sstream>

namespace
{
// getRawParameterValue gives null for an id the layout lacks, so a mistyped id leaves a null
// pointer.
std::atomic<float>* rawParameter (juce::AudioProcessorValueTreeState& state, const char* id)
{
    return state.getRawParameterValue (id);
}
} // namespace

EqAudioProcessor::EqAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, Service::StateDocument::stateType, createParameterLayout())
{
    // The reverb starts dry, with a damped, long room.
    reverbUnit.init (1.0f, 0.0f, 0.55f, 0.9f);

    for (int i = 0; i < (int) presetSlotNames.size(); ++i)
        presetSlotNames[(size_t) i] = Service::factoryPresetNames[(size_t) i];

    // The factory box is the active one until a custom choice is applied.
    activeIRBox = &factoryIRBox;

    auto& tree = apvts.state;
    tree.setProperty ("presetName", Service::factoryPresetNames[0], nullptr);
    tree.setProperty ("version", "1.0.0", nullptr);
    tree.setProperty ("presetPath", "", nullptr);

    // The preset manager is built only after the tree holds its presetName, version and presetPath
    // properties.
    presetManager = std::make_unique<Service::PresetManager> (apvts);

    loadAmpModels();
    loadFactoryIRs();

    // The first model goes through the mailbox, so the audio thread takes it itself.
    // previousAmpModel starts as the same model, so a crossfade has a valid model to start from.
    pendingAmpModel.post (ampModels[0]);
    previousAmpModel = ampModels[0];

    irBufferSamples.assign ((size_t) maxBlockSize, 0.0);
    // irBuffer is a one-channel view of irBufferSamples, which holds maxBlockSize doubles.
    irBuffer[0] = irBufferSamples.data();

    // The gate's gain stage listens to its trigger.
    gateTrigger.AddListener (&gateGain);

    customIRBox.setTextWhenNothingSelected ("Custom IRs");
    factoryIRBox.setTextWhenNothingSelected ("Factory IRs");
    fillFactoryIRList();

    for (int k = 1; k <= Service::numFactoryPresets; ++k)
        installFactoryPreset (k);

    reverbRingReadIndex = 0;
    reverbRingLeft.assign ((size_t) reverbRingLength, 0.0f);
    reverbRingRight.assign ((size_t) reverbRingLength, 0.0f);

    eq1PosPeak130.setQ (0.62f);
    eq1NegPeak130.setQ (1.0f);
    eq1PosPeak500.setQ (0.57f);
    eq1NegPeak420.setQ (0.65f);
    eq2PosPeak800.setQ (0.6f);
    eq2PosPeak2500.setQ (0.6f);
    eq2NegPeak400.setQ (0.63f);
    voicingPeak100.setQ (2.13f);
    voicingPeak200.setQ (2.66f);
    voicingPeak2460.setQ (0.82f);
    voicingPeak8000.setQ (0.55f);
    eq2NegLowPass.setQ (0.9f);
    voicingPeak100.setGain (1.52f);
    voicingPeak200.setGain (-1.77f);
    voicingPeak2460.setGain (1.76f);
    voicingPeak8000.setGain (0.92f);

    eq1Param = rawParameter (apvts, "eq1");
    eq2Param = rawParameter (apvts, "eq2");
    isGain2Param = rawParameter (apvts, "is gain 2");
    delayMixParam = rawParameter (apvts, "delay mix");
    cacheChainParameters();

    // There are two slots, but only those below the input channel count get a delay. With a mono
    // layout the second slot stays null, and preparation skips it.
    channelDelays.resize (2);
    for (int channel = 0; channel < getTotalNumInputChannels() && channel < 2; ++channel)
        channelDelays[(size_t) channel] = std::make_unique<MonoDelay> (48000.0);
    stereoDelay = std::make_unique<PingPongDelay> (48000.0);

    applyIRSelection();
}

EqAudioProcessor::~EqAudioProcessor()
{
    // The channel pointer is cleared before its storage is released.
    irBuffer[0] = nullptr;
    irBufferSamples = {};
    reverbRingLeft = {};
    reverbRingRight = {};
}

//==============================================================================
void EqAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    std::ostringstream line;
    line << "=== Tavrel prepareToPlay === sampleRate: " << sampleRate << " samplesPerBlock: " << samplesPerBlock;
    juce::Logger::writeToLog (line.str());

    // Such a rate would reach no part of the chain: the last usable preparation stays in place, silenced.
    if (! isUsableSampleRate (sampleRate))
    {
        // This is cleared before returning, so blocks are silenced while the previous preparation
        // stays untouched.
        preparedForUsableRate.store (false);
        std::ostringstream refusal;
        refusal << "Tavrel: sample rate " << sampleRate << " Hz is outside " << lowestSampleRate << " to "
                << highestSampleRate << " Hz; the output stays silent until a usable rate is prepared";
        juce::Logger::writeToLog (refusal.str());
        return;
    }

    // Filters, smoothers, crossfade and fade-in lengths, meters and pre-delay.
    prepareSignalChain (sampleRate);
    // This runs after the chain is prepared, so any NaN or infinity in the state it keeps is
    // removed.
    clearNonFiniteMemories();

    // The rate is stored before the job is queued. The job reads it when it runs, so a stale job
    // builds for the newest rate.
    currentSampleRate.store (sampleRate);
    ampResampler.Reset (sampleRate, maxBlockSize);
    previousAmpResampler.Reset (sampleRate, maxBlockSize);
    boostResampler.Reset (sampleRate, maxBlockSize);

    // The model selection reads the state tree, and the banks and boxes belong to
    // the message thread (see MessageThreadRunner); the steps keep their order.
    // They build for the rate current when they run: steps left queued can run
    // after a later preparation's, and must not bring back their own rate.
    messageThreadRunner.run ([this]
    {
        const auto rate = currentSampleRate.load();
        selectAmpModel();
        rebuildFactoryIRs (rate);
        rebuildCustomIRs (rate);
        applyIRSelection();
    });

    // [chain] delays sized to 3 s at this rate, then the reverb cleared.
    for (int channel = 0; channel < getTotalNumInputChannels() && channel < (int) channelDelays.size(); ++channel)
        if (auto& delay = channelDelays[(size_t) channel])
            delay->prepare (sampleRate);

    // The delay is re-prepared in place, or built here if construction left none.
    if (stereoDelay != nullptr)
        stereoDelay->prepare (sampleRate);
    else
        stereoDelay = std::make_unique<PingPongDelay> (sampleRate);

    reverbUnit.reset ((float) sampleRate);
    // This is set last, so blocks sound only once every stage has its new rate.
    preparedForUsableRate.store (true);
}

void EqAudioProcessor::releaseResources() {}

//==============================================================================
const juce::String EqAudioProcessor::getName() const { return "Tavrel"; }
// A tail of 0 s lets a host stop calling the processor as soon as input ends, cutting delay and
// reverb tails short.
double EqAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool EqAudioProcessor::acceptsMidi() const { return false; }
bool EqAudioProcessor::producesMidi() const { return false; }
bool EqAudioProcessor::isMidiEffect() const { return false; }
bool EqAudioProcessor::hasEditor() const { return true; }
int EqAudioProcessor::getNumPrograms() { return 1; }
int EqAudioProcessor::getCurrentProgram() { return 0; }
void EqAudioProcessor::setCurrentProgram (int) {}
const juce::String EqAudioProcessor::getProgramName (int) { return {}; }
void EqAudioProcessor::changeProgramName (int, const juce::String&) {}

bool EqAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    // Input must match output. For example, mono in with stereo out is refused, as is any output
    // other than mono or stereo.
    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
juce::AudioProcessorEditor* EqAudioProcessor::createEditor()
{
    // The standalone window switches to the system's title bar once, when it is
    // the only top-level window; a plug-in never touches its host's windows.
    if (wrapperType == wrapperType_Standalone && juce::TopLevelWindow::getNumTopLevelWindows() == 1)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow (0))
            window->setUsingNativeTitleBar (true);

    return new EqAudioProcessorEditor (*this, apvts);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // This is the plug-in entry point; the host owns the returned processor.
    return new EqAudioProcessor();
}
