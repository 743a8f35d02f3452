# Cross-builds for Windows x86-64 with Debian's mingw-w64 (GCC, posix thread
# model, so std::thread works). The libraries built by
# scripts/build-windows-deps.sh are found in TAVREL_WINDOWS_DEPS (a cache
# variable or an environment variable); the host's own headers and libraries
# are never searched.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

if(NOT TAVREL_WINDOWS_DEPS AND DEFINED ENV{TAVREL_WINDOWS_DEPS})
  set(TAVREL_WINDOWS_DEPS "$ENV{TAVREL_WINDOWS_DEPS}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAVREL_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple} ${TAVREL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(TAVREL_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${TAVREL_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()

# GCC for Win64 does not realign the stack to 32 bytes, yet spills AVX
# registers there with aligned moves: the assembler turns them into unaligned
# ones, which cost nothing on aligned data.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# The programs and the plug-in carry GCC's and MinGW's runtimes inside: no
# MinGW DLL has to be shipped next to them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
