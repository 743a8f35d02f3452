/*
 * Reaches past JUCE's hosting wrapper to the plug-in's own VST3 objects, so tests can act as a
 * host's audio thread and automation. componentOf() finds the IComponent behind a hosted instance.
 * From it, audioProcessorOf() queries the processor, and ConnectedEditController builds and
 * connects a separate edit controller from the plug-in's factory. FixedParameterChanges and its
 * queues hold one block's automation in fixed arrays, and HostProcessCall wires the buses,
 * transport and those changes into one ProcessData. processInBlocks() steps that call through a
 * run, moving the channel pointers, points and transport position block by block.
 */
#include "DirectVst3.h"

#include "HostedTavrel.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <gtest/gtest.h>

#include <numeric>

namespace tavrel::host
{
namespace vst = Steinberg::Vst;

namespace
{
vst::IComponent* componentOf (juce::AudioPluginInstance& instance)
{
    // A visitor is the only way JUCE hands out the VST3 client; visitVST3Client is called only for
    // a VST3 instance, so for any other format the result stays null.
    struct ComponentFinder final : juce::ExtensionsVisitor
    {
        vst::IComponent* component = nullptr;
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
    } finder;
    instance.getExtensions (finder);
    return finder.component;
}

/** The plug-in's binary, which the host has loaded already. */
juce::String pluginBinary()
{
    // On Windows the description's path is opened as it is; elsewhere the path to the x86-64 Linux
    // shared object inside the bundle is built from it.
    const auto& file = HostedTavrel::description().fileOrIdentifier;
   #if JUCE_WINDOWS
    return file;
   #else
    return file + "/Contents/x86_64-linux/Tavrel.so";
   #endif
}

// Both interface classes here expose nothing beyond their own interface, so every queryInterface
// clears the out pointer and answers kNoInterface.
Steinberg::tresult noInterface (void** object)
{
    *object = nullptr;
    return Steinberg::kNoInterface;
}
} // namespace

vst::IAudioProcessor* audioProcessorOf (juce::AudioPluginInstance& instance)
{
    auto* component = componentOf (instance);
    vst::IAudioProcessor* processor = nullptr;
    // By VST3 convention a successful queryInterface adds a reference, which is why the caller
    // must release the returned processor.
    if (component == nullptr
        || component->queryInterface (vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor)) != Steinberg::kResultOk)
        return nullptr;
    return processor;
}

vst::ParamID vst3IdOf (juce::AudioPluginInstance& instance, const char* parameterId)
{
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (HostedTavrel::findParameter (instance, parameterId));
    // The hosted parameter's id string holds the numeric VST3 id in decimal, so it is parsed back;
    // an unknown parameter gives kNoParamId.
    return hosted != nullptr ? (vst::ParamID) hosted->getParameterID().getLargeIntValue() : vst::kNoParamId;
}

//==============================================================================
ConnectedEditController::ConnectedEditController (juce::AudioPluginInstance& instance)
{
    auto* component = componentOf (instance);
    // Each early return leaves controller null, so operator bool reports failure; the binary is
    // opened through this object's own handle only to reach GetPluginFactory.
    if (component == nullptr || ! module.open (pluginBinary()))
        return;

    using GetFactory = Steinberg::IPluginFactory* (PLUGIN_API*)();
    const auto getFactory = reinterpret_cast<GetFactory> (module.getFunction ("GetPluginFactory"));
    auto* factory = getFactory != nullptr ? getFactory() : nullptr;
    Steinberg::TUID controllerClass {};
    if (factory == nullptr || component->getControllerClassId (controllerClass) != Steinberg::kResultOk)
        return;

    void* made = nullptr;
    const auto created = factory->createInstance (controllerClass, vst::IEditController_iid, &made);
    // The factory is needed only for this one creation and is released straight away, whether or
    // not creation succeeded.
    factory->release();
    if (created != Steinberg::kResultOk || made == nullptr)
        return;
    controller = static_cast<vst::IEditController*> (made);

    // The steps run in order: initialize, get both connection points, connect. A failure at any
    // step undoes whatever already succeeded, because disconnectAndRelease checks each pointer
    // separately.
    if (controller->initialize (nullptr) != Steinberg::kResultOk
        || controller->queryInterface (vst::IConnectionPoint_iid, reinterpret_cast<void**> (&controllerPoint)) != Steinberg::kResultOk
        || component->queryInterface (vst::IConnectionPoint_iid, reinterpret_cast<void**> (&componentPoint)) != Steinberg::kResultOk
        || controllerPoint->connect (componentPoint) != Steinberg::kResultOk)
        disconnectAndRelease();
}

ConnectedEditController::~ConnectedEditController()
{
    disconnectAndRelease();
}

void ConnectedEditController::disconnectAndRelease()
{
    // Disconnect is called only when both points were obtained, and terminate is called before any
    // release. The three references are released in reverse order of acquisition; componentPoint
    // is the reference queryInterface added, not the component itself.
    if (controllerPoint != nullptr && componentPoint != nullptr)
        controllerPoint->disconnect (componentPoint);
    if (controller != nullptr)
        controller->terminate();
    for (Steinberg::FUnknown* object : { static_cast<Steinberg::FUnknown*> (componentPoint),
                                         static_cast<Steinberg::FUnknown*> (controllerPoint),
                                         static_cast<Steinberg::FUnknown*> (controller) })
        if (object != nullptr)
            object->release();
    // Nulling the pointers makes a second call, such as the destructor after a failed constructor,
    // do nothing.
    controller = nullptr;
    controllerPoint = componentPoint = nullptr;
}

//==============================================================================
bool FixedParameterChanges::add (const ParameterPoint& point)
{
    Steinberg::int32 queueIndex = 0, pointIndex = 0;
    auto* queue = addParameterData (point.id, queueIndex);
    // False when all 48 queues are in use by other parameters or this parameter's queue already
    // holds 64 points.
    return queue != nullptr && queue->addPoint (point.offset, point.value, pointIndex) == Steinberg::kResultOk;
}

vst::IParamValueQueue* PLUGIN_API FixedParameterChanges::getParameterData (Steinberg::int32 index)
{
    return index >= 0 && index < numQueues ? &queues[(size_t) index] : nullptr;
}

vst::IParamValueQueue* PLUGIN_API FixedParameterChanges::addParameterData (const vst::ParamID& id, Steinberg::int32& index)
{
    // Finds an existing queue by id first, so several points for one parameter share one queue; on
    // a match, index is left at that queue's position.
    for (index = 0; index < numQueues; ++index)
        if (queues[(size_t) index].id == id)
            return &queues[(size_t) index];
    // With all queues taken, a new parameter is refused and null is returned.
    if (numQueues == (Steinberg::int32) queues.size())
        return nullptr;
    auto& queue = queues[(size_t) numQueues];
    queue.id = id;
    // clear() only resets the queue count, so a reused queue still holds the previous block's
    // points until this reset.
    queue.numPoints = 0;
    index = numQueues++;
    return &queue;
}

Steinberg::tresult PLUGIN_API FixedParameterChanges::queryInterface (const Steinberg::TUID, void** object)
{
    return noInterface (object);
}

Steinberg::tresult PLUGIN_API FixedParameterChanges::Queue::getPoint (Steinberg::int32 index, Steinberg::int32& offset,
                                                                      vst::ParamValue& value)
{
    if (index < 0 || index >= numPoints)
        return Steinberg::kResultFalse;
    offset = points[(size_t) index].first;
    value = points[(size_t) index].second;
    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API FixedParameterChanges::Queue::addPoint (Steinberg::int32 offset, vst::ParamValue value,
                                                                      Steinberg::int32& index)
{
    if (numPoints == (Steinberg::int32) points.size())
        return Steinberg::kResultFalse;
    // Points are kept in the order they are added; offsets are neither sorted nor range-checked
    // here.
    points[(size_t) numPoints] = { offset, value };
    index = numPoints++;
    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API FixedParameterChanges::Queue::queryInterface (const Steinberg::TUID, void** object)
{
    return noInterface (object);
}

//==============================================================================
HostProcessCall::HostProcessCall (int numChannels, double sampleRate)
    : inputPointers ((size_t) numChannels), outputPointers ((size_t) numChannels)
{
    // The buses point into the two pointer vectors, so those vectors must never be resized after
    // construction.
    inputBus.numChannels = outputBus.numChannels = numChannels;
    inputBus.channelBuffers32 = inputPointers.data();
    outputBus.channelBuffers32 = outputPointers.data();

    transport.state = vst::ProcessContext::kPlaying | vst::ProcessContext::kTempoValid;
    transport.sampleRate = sampleRate;
    transport.tempo = 120.0;

    data.processMode = vst::kRealtime;
    data.symbolicSampleSize = vst::kSample32;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = &incoming;
    data.outputParameterChanges = &outgoing;
    data.processContext = &transport;
}

//==============================================================================
std::vector<std::vector<float>> processInBlocks (vst::IAudioProcessor& processor, int numChannels,
                                                 const std::vector<float>& input, const std::vector<int>& blockSizes,
                                                 const std::vector<ParameterPoint>& points)
{
    // Every channel gets its own copy of the first total samples of the mono input. For example,
    // blockSizes {100, 28} gives a total of 128, and a point at offset 110 reaches the second
    // block at offset 10.
    const int total = std::accumulate (blockSizes.begin(), blockSizes.end(), 0);
    jassert (total <= (int) input.size());
    std::vector<std::vector<float>> inputs ((size_t) numChannels, std::vector<float> (input.begin(), input.begin() + total));
    std::vector<std::vector<float>> outputs ((size_t) numChannels, std::vector<float> ((size_t) total, 0.0f));
    HostProcessCall call (numChannels, 48000.0);

    int start = 0;
    for (const int size : blockSizes)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            call.inputPointers[(size_t) c] = inputs[(size_t) c].data() + start;
            call.outputPointers[(size_t) c] = outputs[(size_t) c].data() + start;
        }
        // Both change lists are emptied before each block, so points never carry over from one
        // block to the next.
        call.incoming.clear();
        call.outgoing.clear();
        for (const auto& point : points)
            if (point.offset >= start && point.offset < start + size)
                call.incoming.add ({ point.id, point.offset - start, point.value });

        call.data.numSamples = size;
        // Both transport positions are set to the block's first sample of the run, so the time
        // advances exactly by the block sizes.
        call.transport.projectTimeSamples = call.transport.continousTimeSamples = start;
        if (processor.process (call.data) != Steinberg::kResultOk)
            ADD_FAILURE() << "process() refused a block of " << size << " samples";
        start += size;
    }
    return outputs;
}
} // namespace tavrel::host
