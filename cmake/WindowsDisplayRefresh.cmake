# JUCE 7.0.5's display-refresh set-up on Windows (VBlankDispatcher in
# juce_win32_Windowing.cpp), with our change: it lists the DXGI adapters and
# their outputs until a call fails, where it listed them until one reported
# "not found" and used whatever a failed call left. A DXGI factory that could
# not be made, or an adapter or output that could not be listed, then had its
# null pointer read before the first window appeared; under Wine that
# happened now and then. With nothing listed the window has no refresh thread,
# as on a display without DXGI outputs.
# The copies live in the build tree; JUCE's files stay untouched.
include(${CMAKE_CURRENT_LIST_DIR}/PatchedJuceSource.cmake)

# Makes `target` compile the changed module source in place of JUCE's
# juce_gui_basics.cpp. Call it in the directory that created the target.
function(tavrel_use_guarded_display_refresh target)
  get_target_property(modules juce::juce_gui_basics INTERFACE_JUCE_MODULE_PATH)
  set(module "${modules}/juce_gui_basics")
  set(unity "${module}/juce_gui_basics.cpp")
  set(windowing "${module}/native/juce_win32_Windowing.cpp")
  set(patched "${CMAKE_BINARY_DIR}/juce-patched/juce_gui_basics")

  tavrel_read_juce_source(content "${windowing}")
  tavrel_replace_once(content "${windowing}" [=[
        while (factory->EnumAdapters (i, adapter.resetAndGetPointerAddress()) != DXGI_ERROR_NOT_FOUND)
]=] [=[
        // Changed for Tavrel: the listing ends at the first failure; the factory may be
        // missing and a failed call leaves no adapter.
        while (factory != nullptr
               && SUCCEEDED (factory->EnumAdapters (i, adapter.resetAndGetPointerAddress()))
               && adapter != nullptr)
]=] "listing the adapters must not read a null pointer")
  tavrel_replace_once(content "${windowing}" [=[
            while (adapter->EnumOutputs (i, output.resetAndGetPointerAddress()) != DXGI_ERROR_NOT_FOUND)
]=] [=[
            // Changed for Tavrel: the listing ends at the first failure, which leaves no output.
            while (SUCCEEDED (adapter->EnumOutputs (i, output.resetAndGetPointerAddress()))
                   && output != nullptr)
]=] "listing an adapter's outputs must not read a null pointer")
  tavrel_write_patched_source("${patched}/native/juce_win32_Windowing.cpp" "${content}")

  # The module's unity source, its includes naming the module's own files
  # where they are, and our copy in place of the original.
  tavrel_read_juce_source(unity_content "${unity}")
  string(REPLACE "#include \"" "#include \"${module}/" unity_content "${unity_content}")
  tavrel_replace_once(unity_content "${unity}" "#include \"${windowing}\""
                      "#include \"${patched}/native/juce_win32_Windowing.cpp\"" "the module must use the changed set-up")
  tavrel_write_patched_source("${patched}/juce_gui_basics.cpp" "${unity_content}")

  # JUCE's original is compiled into every target of this directory that uses
  # the module; only `target` does.
  set_source_files_properties("${unity}" PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE "${patched}/juce_gui_basics.cpp")
  # Like the framework's other module sources: no precompiled headers, no
  # warnings of ours, never combined with other sources.
  set_source_files_properties("${patched}/juce_gui_basics.cpp" PROPERTIES
    SKIP_PRECOMPILE_HEADERS ON COMPILE_OPTIONS "-w")
endfunction()
