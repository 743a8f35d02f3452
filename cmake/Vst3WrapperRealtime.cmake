# JUCE 7.0.5's VST3 wrapper, with our changes that keep its audio path
# real-time safe:
#  - mapping the host's buffers to the processor's channels no longer copies
#    each input bus's channel mapping (whose channel list is a std::vector):
#    the copy allocated and freed memory on the audio thread on every block.
#    It reads the mapping in place (juce_VST3Common.h).
#  - it no longer waits for the processor's callback lock on the audio thread:
#    it tries the lock, and renders the block as a suspended one (silence)
#    when another thread holds it, which happens only while that thread
#    suspends processing (juce_VST3_Wrapper.cpp).
#  - a host block longer than the prepared maximum, which overran the scratch
#    buffers sized for that maximum, is processed in slices of at most that
#    size, each with the parameter changes within it (juce_VST3_Wrapper.cpp).
#  - a parameter value from the host that is not a number is refused, by the
#    controller and in a block's parameter changes alike (juce_VST3_Wrapper.cpp).
# The copies live in the build tree; JUCE's files stay untouched.
include(${CMAKE_CURRENT_LIST_DIR}/PatchedJuceSource.cmake)

# Makes `target` (the VST3 wrapper target) compile the changed wrapper in
# place of JUCE's. Call it in the directory that created the target.
function(tavrel_use_realtime_vst3_wrapper target)
  get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
  set(client "${modules}/juce_audio_plugin_client")
  set(unity "${client}/juce_audio_plugin_client_VST3.cpp")
  set(wrapper "${client}/VST3/juce_VST3_Wrapper.cpp")
  set(patched "${CMAKE_BINARY_DIR}/juce-patched/juce_audio_plugin_client")

  set(common "${modules}/juce_audio_processors/format_types/juce_VST3Common.h")
  set(patched_common "${CMAKE_BINARY_DIR}/juce-patched/juce_audio_processors/format_types/juce_VST3Common.h")

  tavrel_read_juce_source(common_content "${common}")
  tavrel_replace_once(common_content "${common}" [=[
            const auto mapping = map[busIndex];

            if (! mapping.isClientActive())
]=] [=[
            // Changed for Tavrel: a reference, not a copy. Copying the mapping copied its
            // channel list: an allocation and a free on the audio thread on every block.
            const auto& mapping = map[busIndex];

            if (! mapping.isClientActive())
]=] "mapping the host's buffers must not allocate")
  tavrel_write_patched_source("${patched_common}" "${common_content}")

  tavrel_read_juce_source(content "${wrapper}")
  # Only the wrapper includes this header in the plug-in, so it alone takes our copy.
  tavrel_replace_once(content "${wrapper}" [=[#include <juce_audio_processors/format_types/juce_VST3Common.h>]=]
                      "#include \"${patched_common}\"" "the wrapper must use the changed channel mapping")

  # The copy lives elsewhere: its includes of the client's utility headers
  # must name them where they are.
  string(FIND "${content}" "#include \"../utility/" relative_include)
  if(relative_include EQUAL -1)
    message(FATAL_ERROR "Cannot patch ${wrapper}: it no longer includes \"../utility/...\" headers")
  endif()
  string(REPLACE "#include \"../utility/" "#include \"${client}/utility/" content "${content}")

  tavrel_replace_once(content "${wrapper}" [=[
            const ScopedLock sl (pluginInstance->getCallbackLock());

            pluginInstance->setNonRealtime (data.processMode == Vst::kOffline);
]=] [=[
            // Changed for Tavrel: the audio thread never waits for this lock. Another thread
            // holds it only while it suspends processing, so a block that finds it taken is
            // rendered as a suspended block is: silent.
            const ScopedTryLock sl (pluginInstance->getCallbackLock());

            if (! sl.isLocked())
            {
                buffer.clear();
                return;
            }

            pluginInstance->setNonRealtime (data.processMode == Vst::kOffline);
]=] "the audio thread must not wait for the callback lock")

  # Blocks longer than the prepared maximum. The scratch buffers that take the
  # host's channels are sized for the prepared maximum, so such a block is
  # processed in slices of at most that size, each taking the parameter
  # changes whose offsets fall within it: as if the host had sent the slices.
  tavrel_replace_once(content "${wrapper}" [=[
    void processParameterChanges (Vst::IParameterChanges& paramChanges)
    {
]=] [=[
    // Changed for Tavrel: only points whose offsets lie in [rangeStart, rangeEnd) count (by
    // default all of them), so that each slice of a longer block takes the changes within it.
    void processParameterChanges (Vst::IParameterChanges& paramChanges,
                                  Steinberg::int32 rangeStart = std::numeric_limits<Steinberg::int32>::min(),
                                  Steinberg::int32 rangeEnd = std::numeric_limits<Steinberg::int32>::max())
    {
]=] "each slice takes the parameter changes within it")
  tavrel_replace_once(content "${wrapper}" [=[
                if (const auto change = getPointFromQueue (paramQueue, numPoints - 1))
                {
]=] [=[
                // Changed for Tavrel: the last point within the range (a queue's points come in
                // the order of their offsets), not simply the last point.
                const auto lastPointInRange = [&]() -> Optional<ParamChangeInfo>
                {
                    for (auto point = numPoints - 1; point >= 0; --point)
                    {
                        const auto candidate = getPointFromQueue (paramQueue, point);

                        if (! candidate.hasValue())
                            return nullopt;

                        if (candidate->offsetSamples >= rangeStart && candidate->offsetSamples < rangeEnd)
                            return candidate;
                    }

                    return nullopt;
                };

                if (const auto change = lastPointInRange())
                {
]=] "each slice takes the parameter changes within it")
  tavrel_replace_once(content "${wrapper}" [=[
        if (data.inputParameterChanges != nullptr)
            processParameterChanges (*data.inputParameterChanges);
]=] [=[
        // Changed for Tavrel: a block longer than prepared takes its parameter changes slice by slice.
        const auto processInSlices = data.numSamples > preparedBlockSize;

        if (data.inputParameterChanges != nullptr && ! processInSlices)
            processParameterChanges (*data.inputParameterChanges);
]=] "a longer block is processed in slices")
  tavrel_replace_once(content "${wrapper}" [=[
            if      (processSetup.symbolicSampleSize == Vst::kSample32) processAudio<float>  (data);
]=] [=[
            if      (processInSlices)                                   processAudioInSlices (data);
            else if (processSetup.symbolicSampleSize == Vst::kSample32) processAudio<float>  (data);
]=] "a longer block is processed in slices")
  tavrel_replace_once(content "${wrapper}" [=[
    //==============================================================================
    template <typename FloatType>
    void processAudio (Vst::ProcessData& data)
    {
]=] [=[
    //==============================================================================
    // Changed for Tavrel: a block longer than the prepared maximum (VST3 forbids it; some hosts
    // send it all the same) runs in slices of at most that size, each given the host's channels
    // from its first sample on and the parameter changes within it, as if the host had sent the
    // slices itself. The slices' buses are kept in memory sized by preparation: no allocation.
    static_assert (! JucePlugin_WantsMidiInput, "slicing a block would have to split its MIDI events too");

    void processAudioInSlices (Vst::ProcessData& data)
    {
        auto slice = data;

        if (! makeSliceBuses (data, slice))
        {
            // More buses or channels than the plug-in's layout: nothing it could play.
            clearHostOutputs (data);
            return;
        }

        for (Steinberg::int32 start = 0; start < data.numSamples; start += slice.numSamples)
        {
            slice.numSamples = jmin (preparedBlockSize, data.numSamples - start);
            const auto end = start + slice.numSamples;

            if (data.inputParameterChanges != nullptr)
                processParameterChanges (*data.inputParameterChanges,
                                         start == 0 ? std::numeric_limits<Steinberg::int32>::min() : start,
                                         end == data.numSamples ? std::numeric_limits<Steinberg::int32>::max() : end);

            pointSliceBusesAt (data, start);

            if      (processSetup.symbolicSampleSize == Vst::kSample32) processAudio<float>  (slice);
            else if (processSetup.symbolicSampleSize == Vst::kSample64) processAudio<double> (slice);

            // The play head moves on as the host's own would between the slices.
            processContext.projectTimeSamples += slice.numSamples;
            processContext.continousTimeSamples += slice.numSamples;

            if ((processContext.state & Vst::ProcessContext::kTempoValid) != 0 && processContext.sampleRate > 0.0)
                processContext.projectTimeMusic += slice.numSamples * processContext.tempo / (60.0 * processContext.sampleRate);
        }
    }

    /** Points `slice` at copies of the host's buses; false when they do not fit the prepared memory. */
    bool makeSliceBuses (const Vst::ProcessData& data, Vst::ProcessData& slice)
    {
        const auto numInputs  = data.inputs  != nullptr ? jmax (0, (int) data.numInputs)  : 0;
        const auto numOutputs = data.outputs != nullptr ? jmax (0, (int) data.numOutputs) : 0;

        if ((size_t) (numInputs + numOutputs) > sliceBuses.size())
            return false;

        size_t numChannels = 0;

        for (int bus = 0; bus < numInputs + numOutputs; ++bus)
        {
            const auto& hostBus = bus < numInputs ? data.inputs[bus] : data.outputs[bus - numInputs];
            numChannels += (size_t) jmax (0, (int) hostBus.numChannels);
            sliceBuses[(size_t) bus] = hostBus;
        }

        if (numChannels > sliceChannels32.size())
            return false;

        slice.inputs  = data.inputs  != nullptr ? sliceBuses.data() : nullptr;
        slice.outputs = data.outputs != nullptr ? sliceBuses.data() + numInputs : nullptr;
        sliceBusCount = numInputs + numOutputs;
        return true;
    }

    /** Sets each slice bus's channels to the host's channels from sample `start` on. */
    void pointSliceBusesAt (const Vst::ProcessData& data, Steinberg::int32 start)
    {
        const auto numInputs = data.inputs != nullptr ? jmax (0, (int) data.numInputs) : 0;
        size_t next = 0;

        for (int bus = 0; bus < sliceBusCount; ++bus)
        {
            const auto& hostBus = bus < numInputs ? data.inputs[bus] : data.outputs[bus - numInputs];
            auto& sliceBus = sliceBuses[(size_t) bus];
            const auto numChannels = (size_t) jmax (0, (int) hostBus.numChannels);

            if (processSetup.symbolicSampleSize == Vst::kSample64)
                sliceBus.channelBuffers64 = hostBus.channelBuffers64 != nullptr
                                          ? pointAt (hostBus.channelBuffers64, numChannels, sliceChannels64.data() + next, start)
                                          : nullptr;
            else
                sliceBus.channelBuffers32 = hostBus.channelBuffers32 != nullptr
                                          ? pointAt (hostBus.channelBuffers32, numChannels, sliceChannels32.data() + next, start)
                                          : nullptr;

            next += numChannels;
        }
    }

    template <typename Sample>
    static Sample** pointAt (Sample* const* hostChannels, size_t numChannels, Sample** sliceChannels, Steinberg::int32 start)
    {
        for (size_t channel = 0; channel < numChannels; ++channel)
            sliceChannels[channel] = hostChannels[channel] != nullptr ? hostChannels[channel] + start : nullptr;

        return sliceChannels;
    }

    void clearHostOutputs (const Vst::ProcessData& data)
    {
        for (int bus = 0; data.outputs != nullptr && bus < (int) data.numOutputs; ++bus)
        {
            const auto& hostBus = data.outputs[bus];

            for (int channel = 0; channel < (int) hostBus.numChannels; ++channel)
            {
                if (processSetup.symbolicSampleSize == Vst::kSample64)
                {
                    if (hostBus.channelBuffers64 != nullptr && hostBus.channelBuffers64[channel] != nullptr)
                        FloatVectorOperations::clear (hostBus.channelBuffers64[channel], (size_t) data.numSamples);
                }
                else if (hostBus.channelBuffers32 != nullptr && hostBus.channelBuffers32[channel] != nullptr)
                {
                    FloatVectorOperations::clear (hostBus.channelBuffers32[channel], (size_t) data.numSamples);
                }
            }
        }
    }

    //==============================================================================
    template <typename FloatType>
    void processAudio (Vst::ProcessData& data)
    {
]=] "a longer block is processed in slices")
  tavrel_replace_once(content "${wrapper}" [=[
        bufferMapper.prepare (bufferSize);
]=] [=[
        // Changed for Tavrel: room for one sample at least, and for the buses of a slice of a longer block.
        preparedBlockSize = jmax (1, bufferSize);
        bufferMapper.prepare (preparedBlockSize);

        const auto countChannels = [] (const std::vector<DynamicChannelMapping>& map)
        {
            size_t count = 0;

            for (const auto& mapping : map)
                count += mapping.size();

            return count;
        };

        const auto& inputMap = bufferMapper.getInputMap();
        const auto& outputMap = bufferMapper.getOutputMap();
        sliceBuses.resize (inputMap.size() + outputMap.size());
        sliceChannels32.resize (countChannels (inputMap) + countChannels (outputMap));
        sliceChannels64.resize (sliceChannels32.size());
]=] "a longer block is processed in slices")
  tavrel_replace_once(content "${wrapper}" [=[
    MidiBuffer midiBuffer;
    ClientBufferMapper bufferMapper;
]=] [=[
    MidiBuffer midiBuffer;
    ClientBufferMapper bufferMapper;

    // Changed for Tavrel: the prepared maximum block, and the buses of one slice of a longer block.
    Steinberg::int32 preparedBlockSize = 1;
    std::vector<Vst::AudioBusBuffers> sliceBuses;
    std::vector<Vst::Sample32*> sliceChannels32;
    std::vector<Vst::Sample64*> sliceChannels64;
    int sliceBusCount = 0;
]=] "a longer block is processed in slices")

  # Values from the host that are not a number: the controller kept a NaN
  # (it clamps the others to 0..1) and passed it to the processor, as a
  # block's parameter changes did, and the processor's parameters then held
  # it. Both now refuse it: the parameter keeps its value.
  tavrel_replace_once(content "${wrapper}" [=[
        bool setNormalized (Vst::ParamValue v) override
        {
            v = jlimit (0.0, 1.0, v);
]=] [=[
        bool setNormalized (Vst::ParamValue v) override
        {
            // Changed for Tavrel: a value that is not a number is refused, as in a block's
            // parameter changes; the parameter keeps its value, and so does the processor.
            if (std::isnan (v))
                return false;

            v = jlimit (0.0, 1.0, v);
]=] "the controller must refuse a value that is not a number")
  tavrel_replace_once(content "${wrapper}" [=[
                    if (auto* param = comPluginInstance->getParamForVSTParamID (vstParamID))
                        setValueAndNotifyIfChanged (*param, (float) change->value);
]=] [=[
                    // Changed for Tavrel: a value that is not a number is refused, as the controller
                    // refuses it; the parameter keeps its value (parameters clamp the others themselves).
                    auto* param = comPluginInstance->getParamForVSTParamID (vstParamID);

                    if (param != nullptr && ! std::isnan (change->value))
                        setValueAndNotifyIfChanged (*param, (float) change->value);
]=] "a block's parameter changes must refuse a value that is not a number")

  tavrel_write_patched_source("${patched}/VST3/juce_VST3_Wrapper.cpp" "${content}")

  # The unity file unchanged: it includes "VST3/juce_VST3_Wrapper.cpp" next to itself, now our copy.
  tavrel_read_juce_source(unity_content "${unity}")
  tavrel_replace_once(unity_content "${unity}" [=[#include "VST3/juce_VST3_Wrapper.cpp"]=]
                      [=[#include "VST3/juce_VST3_Wrapper.cpp"]=] "the unity file must include the wrapper by this name")
  tavrel_write_patched_source("${patched}/juce_audio_plugin_client_VST3.cpp" "${unity_content}")

  # JUCE's original is compiled into every plug-in target of this directory;
  # only the VST3 target uses it (elsewhere it compiles to nothing).
  set_source_files_properties("${unity}" PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE "${patched}/juce_audio_plugin_client_VST3.cpp")
endfunction()
