#!/usr/bin/env bash
# Installs the dependencies, builds the standalone application and starts it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$TAVREL_ROOT/scripts/install-deps.sh" run

build="$TAVREL_ROOT/build/release"
# shellcheck disable=SC2046
cmake -S "$TAVREL_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  $(tavrel_linux_compiler_flags) $(tavrel_cmake_launcher_flags)
cmake --build "$build" --target Tavrel_Standalone -j "$TAVREL_JOBS"
exec "$build/targets/Tavrel_artefacts/Release/Standalone/Tavrel" "$@"
