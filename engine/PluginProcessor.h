#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <nam/dsp.h>
#include <dsptools/ImpulseResponse.h>
#include <dsptools/NoiseGate.h>
#include <dsptools/ResamplingContainer.h>

#include "CombAllpassReverb.h"
#include "CustomIRCache.h"
#include "HighShelfFilter.h"
#include "LowPassFilter.h"
#include "MessageThreadRunner.h"
#include "MonoDelay.h"
#include "OnePoleSection.h"
#include "PeakFilter.h"
#include "PingPongDelay.h"
#include "PublishedLevel.h"
#include "SingleSlotMailbox.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace Service { class PresetManager; }

/**
    The one audio processor of every deliverable: parameters and state, the
    amplifier-model and cabinet banks, the signal chain, state save/restore and
    the preset service.

    Threading: construction, destruction, the interface and folder scans run on
    the message thread; processBlock on the audio thread only; the host may call
    prepareToPlay, getStateInformation and setStateInformation on threads of its
    own (never prepareToPlay beside processBlock). Models and impulse responses
    reach the audio thread only through `pendingAmpModel` and `pendingIR`.
*/
class EqAudioProcessor : public juce::AudioProcessor
{
public:
    /** Largest number of samples the per-block work memory holds; longer host
        blocks are processed in slices of this size. */
    static constexpr int maxBlockSize = 8192;
    /** Number of amplifier models: gain 1.0 to 10.0 in half steps. */
    static constexpr int numAmpModels = 19;
    /** Number of embedded cabinet responses. */
    static constexpr int numFactoryIRs = 18;
    /** Length of each reverb pre-delay ring. */
    static constexpr int reverbRingLength = 8192;
    /** Host rates in Hz that the chain is built for. A preparation for any other
        rate (0, negative, NaN, 1e9) leaves the processor silent, with one log
        line, until a rate in this range is prepared. */
    static constexpr double lowestSampleRate = 8000.0;
    static constexpr double highestSampleRate = 384000.0;
    [[nodiscard]] static bool isUsableSampleRate (double rate) noexcept;

    EqAudioProcessor();
    ~EqAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The 32 parameters in host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    // Amplifier-model bank (message thread during construction; selectAmpModel on any thread)
    void loadAmpModels();
    void loadAmpModel (double gain, int slot);
    void loadBoostModel();
    /** Name of the embedded model file for an amplifier gain (1.0 -> "AMP1GAIN1_0_wav_nam"). */
    static juce::String ampModelResourceName (double gain);
    /** Builds a model from the text of a model file. Null when the text is not a JSON object
        or the model runtime refuses the model, or when the text is nested deeper than any model
        (nam::kMaxModelNesting); a refusal writes one log line naming the resource. Message thread. */
    static std::shared_ptr<nam::DSP> readAmpModel (const char* data, int size, const juce::String& resourceName);
    /** Picks the model for the current "amp gain", turns "amp smooth" on for a
        whole or half step and posts the model. Not real-time safe. */
    void selectAmpModel();

    /** Bank slot of the model for a gain: the nearest half step at or below it,
        within 0 .. numAmpModels - 1. */
    [[nodiscard]] static int ampModelIndexFor (float gain) noexcept;

    //==============================================================================
    // Cabinet impulse-response bank (message thread, or a host thread during preparation/restore)
    void loadFactoryIR (int index, double sampleRate);
    void loadFactoryIRs();
    void fillFactoryIRList();
    void rebuildFactoryIRs (double sampleRate);
    /** Rebuilds for sampleRate (Hz) the custom responses that are built; the
        positions not built yet stay empty. */
    void rebuildCustomIRs (double sampleRate);
    /** Lists the WAV files beside the file at path (names only: no file is
        read) and returns their base names followed by "Off", or nothing when
        no list was made. Every position starts empty, except those whose file
        is unchanged since its response was built and kept. */
    juce::StringArray loadCustomIRs (const juce::String& path);
    /** The response of custom position `position` for `currentSampleRate`,
        built from its file on first use (and kept among the few built last);
        null outside the list, or when no response could be built. Message
        thread; reads one file at most. */
    std::shared_ptr<dsp::ImpulseResponse> customIRAt (int position);
    static bool compareIRFileNames (const juce::File& a, const juce::File& b);

    //==============================================================================
    // Impulse-response selection (message thread; applyIRSelection from any thread but the audio thread)
    /** Applies the cabinet choice the state holds to the boxes and the cabinet.
        A custom choice sounds at once, built for `currentSampleRate`, whether
        or not an editor is open. */
    void applyIRSelection();
    int findCustomIRIndex (const juce::String& path) const;
    /** What choosing item `itemId` of the custom box does to the engine: posts
        that entry's response and turns the cabinet on, or turns it off ("Off",
        no item, a response that cannot be built); puts the factory box on
        "Off" without notification; makes the custom box active and records
        the choice in the state. Message thread. */
    void applyCustomIRChoice (int itemId);

    //==============================================================================
    // Factory presets
    void installFactoryPreset (int k);
    struct TempPresetFile
    {
        juce::File file;
        std::unique_ptr<juce::XmlElement> xml;
        /** True when `file` was made by this call and holds the bytes whole. */
        bool written = false;
    };
    /** Copies the bytes to a new file of this call's own in the temporary
        folder, named after `fileName` with a random part, and parses the
        copy. The caller removes the copy. */
    TempPresetFile readPresetXmlViaTempFile (const void* data, size_t size, const juce::String& fileName);

    //==============================================================================
    // Members, in the order they are built (destroyed in reverse).
    std::vector<std::shared_ptr<nam::DSP>> ampModels;
    std::shared_ptr<nam::DSP> boostModel;
    std::vector<std::shared_ptr<dsp::ImpulseResponse>> factoryIRs;
    std::vector<std::shared_ptr<dsp::ImpulseResponse>> factoryIRSources;

    PeakFilter eq1PosPeak130 { 48000.0f, 130.0f };
    PeakFilter eq1NegPeak130 { 48000.0f, 130.0f };
    PeakFilter eq1PosPeak500 { 48000.0f, 500.0f };
    PeakFilter eq1NegPeak420 { 48000.0f, 420.0f };
    PeakFilter eq2PosPeak800 { 48000.0f, 800.0f };
    PeakFilter eq2PosPeak2500 { 48000.0f, 2500.0f };
    HighShelfFilter eq2PosShelf { 48000.0f, 8000.0f };
    PeakFilter eq2NegPeak400 { 48000.0f, 400.0f };
    LowPassFilter eq2NegLowPass { 48000.0f, 4330.0f };
    PeakFilter voicingPeak100 { 48000.0f, 100.0f };
    PeakFilter voicingPeak200 { 48000.0f, 200.0f };
    PeakFilter voicingPeak2460 { 48000.0f, 2460.0f };
    PeakFilter voicingPeak8000 { 48000.0f, 8000.0f };

    std::atomic<float>* eq1Param = nullptr;
    std::atomic<float>* eq2Param = nullptr;
    std::atomic<float>* isGain2Param = nullptr;

    CombAllpassReverb reverbUnit;
    std::vector<std::unique_ptr<MonoDelay>> channelDelays;
    std::unique_ptr<PingPongDelay> stereoDelay;
    std::atomic<float>* delayMixParam = nullptr;

    SingleSlotMailbox<nam::DSP> pendingAmpModel;
    std::shared_ptr<nam::DSP> currentAmpModel;
    std::shared_ptr<nam::DSP> previousAmpModel;
    std::shared_ptr<dsp::ImpulseResponse> currentIR;
    SingleSlotMailbox<dsp::ImpulseResponse> pendingIR;

    std::array<juce::String, 5> presetSlotNames;

    juce::AudioProcessorValueTreeState apvts;

    juce::ComboBox* activeIRBox = nullptr;
    std::atomic<int> ampModelIndex { 0 };
    std::vector<std::shared_ptr<dsp::ImpulseResponse>> customIRs;
    std::vector<std::shared_ptr<dsp::ImpulseResponse>> customIRSources;
    juce::StringArray customIRPaths;
    /** The custom responses built last, including those of other folders. */
    CustomIRCache customIRCache;
    juce::ComboBox factoryIRBox;
    juce::ComboBox customIRBox;

    juce::String selectedParameterId { "amp gain" };
    bool firstPresetSlotClick = true;
    bool presetVisibility = false;
    int lastPresetButton = 0;
    int lastBottomButton = 0;
    std::atomic<bool> fadeInPending { false };
    double editorScale = 0.75;
    /** The host rate of the last usable preparation, in Hz. Written by
        preparation on whatever thread the host calls it, read by the message
        thread's rebuilds and the audio thread. */
    std::atomic<double> currentSampleRate { 48000.0 };
    static_assert (std::atomic<double>::is_always_lock_free, "the audio thread reads the rate without a lock");

    std::unique_ptr<Service::PresetManager> presetManager;

    std::array<std::array<double, maxBlockSize>, 3> workBuffers {};
    std::vector<double> irBufferSamples;
    double* irBuffer[1] = { nullptr };

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGainSmoothed { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGainSmoothed { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> eq1Smoothed { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> eq2Smoothed { 0.0f };
    std::atomic<bool> irEnabled { false };

    int crossfadePosition = 0;
    int crossfadeLength = 0;
    std::array<int, 2> fadeInCounters { 0, 0 };
    int fadeInLength = 0;

    dsp::ResamplingContainer<double, 1, 12> ampResampler { 48000.0 };
    dsp::ResamplingContainer<double, 1, 12> previousAmpResampler { 48000.0 };
    dsp::ResamplingContainer<double, 1, 12> boostResampler { 48000.0 };
    const double modelSampleRate = 48000.0;

    PublishedLevel inputLevel;
    PublishedLevel outputLevel;

    dsp::noise_gate::Trigger gateTrigger;
    dsp::noise_gate::Gain gateGain;
    OnePoleSection crossfadeLowPass;

    std::vector<float> reverbRingLeft;
    std::vector<float> reverbRingRight;
    int reverbRingReadIndex = 0;
    int reverbRingWriteIndex = 0;

    /** Runs the work of preparation and state restore that touches the boxes,
        the banks, the tree or the editor on the message thread. Jobs still
        queued when it is destroyed never run. */
    MessageThreadRunner messageThreadRunner;

private:
    /** Selects item `itemId` of the custom box without notification and, when
        the selection changed, applies it (applyCustomIRChoice). Message thread. */
    void selectCustomItem (int itemId);

    /** Runs one model block at the model's rate for a resampling container. It
        holds its own reference to the model, so copying it never allocates. */
    struct ModelBlockFunction
    {
        std::shared_ptr<nam::DSP> model;
        void operator() (double** inputs, double** outputs, int numFrames) const noexcept;
    };

    /** The function a resampling container calls for each inner block of the model. Real-time safe. */
    ModelBlockFunction setResamplingModelProcess (std::shared_ptr<nam::DSP> model) const noexcept;

    /** Preparation steps of the signal chain (rates, lengths, smoothers, delays, reverb). */
    void prepareSignalChain (double sampleRate);

    /** Part of every preparation: whatever preparation keeps (filter and gate
        state, smoothers, the reverb rings, the playing models' histories), a
        memory that is not a finite number is cleared, so a NaN or infinity that
        once got in cannot outlive the next preparation. Not real-time safe. */
    void clearNonFiniteMemories();

    /** False after a preparation for a rate outside the usable range: blocks are then silenced. */
    std::atomic<bool> preparedForUsableRate { true };

    /** Caches the chain's parameter pointers and starts the "amp smooth"
        announcer. Message thread, once, during construction. */
    void cacheChainParameters();

    /** One slice of at most maxBlockSize samples. */
    void processSlice (float* const* channels, int numChannels, int numSamples) noexcept;

    // The stages of one slice, in signal order. Audio thread, real-time safe.
    void applyInputGain (float* const* channels, int numChannels, int numSamples) noexcept;
    double mixToMono (float* const* channels, int numChannels, int numSamples) noexcept;
    static void updateLevel (PublishedLevel& level, double sumOfSquares, int numSamples) noexcept;
    void applyNoiseGate (int numSamples) noexcept;
    double* applyBoost (int numSamples, double*& amplifierOutput) noexcept;
    void applyAmplifier (double* input, double* output, int numSamples) noexcept;
    void takePostedAmpModel() noexcept;
    void applyCrossfade (double* input, double* output, int numSamples) noexcept;
    void finishCrossfade() noexcept;
    void runModel (const std::shared_ptr<nam::DSP>& model, dsp::ResamplingContainer<double, 1, 12>& resampler,
                   double* input, double* output, int numSamples) noexcept;
    static void copyToChannels (const double* mono, float* const* channels, int numChannels, int numSamples) noexcept;
    void applyToneStage (float* const* channels, int numChannels, int numSamples) noexcept;
    float toneStep (float x, int channel, float e1, float e2) noexcept;
    void setToneGains (float e1, float e2) noexcept;
    template <typename Sample, typename Access>
    void runToneFilters (Access access, int numSamples, int channel, float e1, float e2) noexcept;
    void applyCabinet (float* const* channels, int numChannels, int numSamples) noexcept;
    double currentTempo() const noexcept;
    void applyDelay (float* const* channels, int numChannels, int numSamples) noexcept;
    void applyReverb (float* const* channels, int numChannels, int numSamples) noexcept;
    void applyOutputGain (float* const* channels, int numChannels, int numSamples) noexcept;
    void applyFadeIn (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Message thread: tells hosts, the interface and the state that a crossfade turned "amp smooth" off. */
    void announceAmpSmoothOff();

    // Parameters the chain reads, cached by preparation (null until then: neutral values are used).
    std::atomic<float>* inputGainParam = nullptr;
    std::atomic<float>* outputGainParam = nullptr;
    std::atomic<float>* noiseGateParam = nullptr;
    std::atomic<float>* ampSmoothParam = nullptr;
    std::atomic<float>* reverbParam = nullptr;
    juce::RangedAudioParameter* ampSmoothParameter = nullptr;

    /** Set by the audio thread when a crossfade has turned "amp smooth" off; the
        announcer passes the change on to listeners from the message thread, so
        the audio thread takes no listener lock. */
    std::atomic<bool> ampSmoothOffPending { false };

    struct MessageThreadPoller : juce::Timer
    {
        std::function<void()> callback;
        void timerCallback() override { callback(); }
    };
    MessageThreadPoller ampSmoothAnnouncer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqAudioProcessor)
};
