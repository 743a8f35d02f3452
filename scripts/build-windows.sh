#!/usr/bin/env bash
# Cross-builds the Windows x86-64 deliverables with MinGW from Debian's
# archive alone, statically linked:
#   build/windows/targets/Tavrel_artefacts/Release/Standalone/Tavrel.exe
#   build/windows/targets/Tavrel_artefacts/Release/VST3/Tavrel.vst3 (bundle:
#     Contents/x86_64-win/Tavrel.vst3)
# plus the Windows test programs that tests/windows/run-wine-tests.sh runs.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$TAVREL_ROOT/scripts/install-deps.sh" test

deps="$TAVREL_ROOT/build/windows-deps"
"$TAVREL_ROOT/scripts/build-windows-deps.sh" "$deps"

build="${1:-$TAVREL_ROOT/build/windows}"
launcher="$(tavrel_cmake_launcher_flags)"
# shellcheck disable=SC2086
cmake -S "$TAVREL_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$TAVREL_ROOT/cmake/toolchains/x86_64-w64-mingw32.cmake" \
  -DTAVREL_WINDOWS_DEPS="$deps/prefix" \
  -DJUCE_DIR="$(dirname "$(find /usr/lib -path '*/cmake/JUCE-*/JUCEConfig.cmake' -print -quit)")" \
  -DTAVREL_BUILD_BENCH=OFF $launcher
cmake --build "$build" -j "$TAVREL_JOBS"

# Nothing may depend on MinGW's runtime DLLs: only Windows' own.
artefacts="$build/targets/Tavrel_artefacts/Release"
for binary in "$artefacts/Standalone/Tavrel.exe" "$artefacts/VST3/Tavrel.vst3/Contents/x86_64-win/Tavrel.vst3"; do
  [ -f "$binary" ] || { echo "missing: $binary" >&2; exit 1; }
  if x86_64-w64-mingw32-objdump -p "$binary" | grep -i 'DLL Name' |
       grep -Ei 'libstdc\+\+|libgcc|libwinpthread|mingw|zlib|libpng|libjpeg|fftw|soxr'; then
    echo "$binary needs a DLL that Windows does not have" >&2
    exit 1
  fi
done
