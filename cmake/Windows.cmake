# What a Windows build (MinGW) needs beyond the Linux one.

# MinGW's GCC loads the framework's precompiled headers (270 MB) again for
# every source, which costs more than compiling most of ours: in unity builds
# it loads them once for a batch of sources. The framework's module sources,
# and every source with options of its own, are never combined.
set(CMAKE_UNITY_BUILD ON)
# A unity source includes ours like headers, so GCC would take every test
# fixture of an anonymous namespace for one declared in a header.
add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)

# M_PI and friends, which glibc declares in C++ and MinGW only when asked.
add_compile_definitions(_USE_MATH_DEFINES)

# The libraries Debian's JUCE links from the system on Linux only (zlib,
# libpng, libjpeg), for a Windows build: static MinGW builds made by
# scripts/build-windows-deps.sh and found through the toolchain's root path.
# Every target that compiles JUCE's graphics or core modules links
# tavrel_juce_system_libraries.
foreach(lib png jpeg z)
  find_library(TAVREL_WINDOWS_LIB_${lib} NAMES lib${lib}.a REQUIRED)
endforeach()
find_path(TAVREL_WINDOWS_INCLUDE_DIR NAMES png.h REQUIRED)
find_path(TAVREL_WINDOWS_JPEG_INCLUDE_DIR NAMES jpeglib.h PATH_SUFFIXES libjpeg REQUIRED)

add_library(tavrel_juce_system_libraries INTERFACE)
# Our jpeglib.h comes before libjpeg's, whose folder holds nothing else: it
# settles MinGW's global `boolean` for JUCE's loader.
target_include_directories(tavrel_juce_system_libraries SYSTEM INTERFACE
  ${TAVREL_WINDOWS_INCLUDE_DIR} ${CMAKE_CURRENT_LIST_DIR}/mingw ${TAVREL_WINDOWS_JPEG_INCLUDE_DIR})
# png needs z, so z comes last.
target_link_libraries(tavrel_juce_system_libraries INTERFACE
  ${TAVREL_WINDOWS_LIB_png} ${TAVREL_WINDOWS_LIB_jpeg} ${TAVREL_WINDOWS_LIB_z})
