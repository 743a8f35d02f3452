#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <array>
#include <vector>

/*  The built plug-in's VST3 interfaces called directly, as a host's audio
    thread and its automation do, where the hosting framework would stand
    between the test and the plug-in. */
namespace tavrel::host
{
/** The plug-in's audio processor interface behind a hosted instance, or null.
    The caller releases it. */
Steinberg::Vst::IAudioProcessor* audioProcessorOf (juce::AudioPluginInstance& instance);

/** The VST3 id of a parameter of the plug-in, by its parameter id. */
Steinberg::Vst::ParamID vst3IdOf (juce::AudioPluginInstance& instance, const char* parameterId);

/** An edit controller of the plug-in, made by the plug-in's own factory and
    connected to a hosted instance's component the way a host connects its
    controller: what a host's automation lanes and generic editors talk to.
    (The hosting framework keeps its own controller to itself.) False when the
    plug-in refused any step. */
class ConnectedEditController
{
public:
    explicit ConnectedEditController (juce::AudioPluginInstance& instance);
    ~ConnectedEditController();

    Steinberg::Vst::IEditController* operator->() const { return controller; }
    explicit operator bool() const { return controller != nullptr; }

private:
    void disconnectAndRelease();

    juce::DynamicLibrary module;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ConnectedEditController)
};

/** One automation point: a parameter, the sample it applies from and its normalised value. */
struct ParameterPoint
{
    Steinberg::Vst::ParamID id;
    int offset;
    double value;
};

/** A host's parameter changes for one block, incoming or outgoing, in memory
    fixed at construction (so the host side never allocates while the plug-in
    processes). */
class FixedParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    void clear() { numQueues = 0; }
    /** Appends a point to the parameter's queue; false when full. */
    bool add (const ParameterPoint& point);

    Steinberg::int32 PLUGIN_API getParameterCount() override { return numQueues; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                   Steinberg::int32& index) override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    class Queue final : public Steinberg::Vst::IParamValueQueue
    {
    public:
        Steinberg::Vst::ParamID id = 0;
        std::array<std::pair<Steinberg::int32, double>, 64> points {};
        Steinberg::int32 numPoints = 0;

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return numPoints; }
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset,
                                                Steinberg::Vst::ParamValue& value) override;
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 offset, Steinberg::Vst::ParamValue value,
                                                Steinberg::int32& index) override;
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
    };

    std::array<Queue, 48> queues {};
    Steinberg::int32 numQueues = 0;
};

/** The call a host makes to the plug-in's process() for one block of 32-bit
    audio on one input and one output bus, playing at 120 beats per minute, with
    parameter changes in fixed memory. The caller points the channel pointers at
    its buffers, sets the block's length and moves the transport on. */
struct HostProcessCall
{
    HostProcessCall (int numChannels, double sampleRate);

    std::vector<float*> inputPointers, outputPointers;
    Steinberg::Vst::AudioBusBuffers inputBus, outputBus;
    Steinberg::Vst::ProcessContext transport {};
    FixedParameterChanges incoming, outgoing;
    Steinberg::Vst::ProcessData data;

    JUCE_DECLARE_NON_COPYABLE (HostProcessCall)
};

/** What `processor` makes of `input` (mono, fed to every channel) when a host
    sends it in blocks of `blockSizes`, one after another, each with the points
    of `points` that fall within it (offsets counted from the start of the
    run), at 48 kHz and 120 beats per minute. Returns one vector per channel. */
std::vector<std::vector<float>> processInBlocks (Steinberg::Vst::IAudioProcessor& processor, int numChannels,
                                                 const std::vector<float>& input, const std::vector<int>& blockSizes,
                                                 const std::vector<ParameterPoint>& points);
} // namespace tavrel::host
