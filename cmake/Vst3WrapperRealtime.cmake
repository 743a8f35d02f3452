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
