# Our own small changes to JUCE's sources, made at configure time on copies in
# the build tree: the framework on disk stays untouched, and the change lives
# here as code that states what it replaces. A change whose text is no longer
# found (another JUCE version) stops the configuration with an error instead of
# silently building the unchanged framework.

# Replaces the one occurrence of `old_text` in the variable `content_var` with
# `new_text`; `file` and `why` only name the change in the error message.
function(tavrel_replace_once content_var file old_text new_text why)
  set(content "${${content_var}}")
  string(FIND "${content}" "${old_text}" first)
  if(first EQUAL -1)
    message(FATAL_ERROR "Cannot patch ${file} (${why}): the text to replace was not found. "
                        "JUCE's source differs from the version this change was written for (7.0.5):\n${old_text}")
  endif()
  string(LENGTH "${old_text}" old_length)
  math(EXPR after "${first} + ${old_length}")
  string(SUBSTRING "${content}" ${after} -1 rest)
  string(FIND "${rest}" "${old_text}" second)
  if(NOT second EQUAL -1)
    message(FATAL_ERROR "Cannot patch ${file} (${why}): the text to replace occurs more than once:\n${old_text}")
  endif()
  string(SUBSTRING "${content}" 0 ${first} before)
  set(${content_var} "${before}${new_text}${rest}" PARENT_SCOPE)
endfunction()

# Reads `source` and sets `content_var` to its text; reconfigures when it changes.
function(tavrel_read_juce_source content_var source)
  if(NOT EXISTS "${source}")
    message(FATAL_ERROR "Cannot patch ${source}: the file does not exist")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
  file(READ "${source}" content)
  set(${content_var} "${content}" PARENT_SCOPE)
endfunction()

# Writes `content` to `destination`, touching the file only when the text
# changed, so an unchanged patch never forces a rebuild.
function(tavrel_write_patched_source destination content)
  string(MD5 key "${destination}")
  set(staged "${CMAKE_BINARY_DIR}/CMakeFiles/juce-patched-staging/${key}")
  file(WRITE "${staged}" "${content}")
  configure_file("${staged}" "${destination}" COPYONLY)
endfunction()
