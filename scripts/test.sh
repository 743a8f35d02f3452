#!/usr/bin/env bash
# Installs the dependencies, then builds and runs every test, benchmark smoke
# check, sanitizer build and bounded fuzz run, and the Windows build under
# Wine. Ends with CTest's summary of the release build.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$TAVREL_ROOT/scripts/install-deps.sh" test

launcher="$(tavrel_cmake_launcher_flags)"
compiler="$(tavrel_linux_compiler_flags)"
# Sanitizer builds: light optimisation and line tables only, which keeps
# reports readable and the builds within CI's time.
sanitizer_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG"
                 -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG")
stage() { printf '\n===== %s (%s) =====\n' "$*" "$(date +%T)"; }

# AddressSanitizer + UndefinedBehaviorSanitizer (clang), with the fuzz targets.
if [ "${TAVREL_SKIP_SANITIZERS:-0}" != "1" ]; then
  stage "address + undefined sanitizers, fuzzing"
  asan="$TAVREL_ROOT/build/asan"
  # The VST3 too: the host tests load it, so the framework's wrapper (our
  # changed copy) and the plug-in run under both sanitizers.
  # shellcheck disable=SC2086
  cmake -S "$TAVREL_ROOT" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${sanitizer_flags[@]}" \
    $compiler -DTAVREL_SANITIZE=address,undefined -DTAVREL_BUILD_BENCH=OFF -DTAVREL_BUILD_FUZZ=ON \
    "-DTAVREL_PLUGIN_FORMATS=Standalone;VST3" $launcher
  cmake --build "$asan" -j "$TAVREL_JOBS"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$asan" --output-on-failure --no-tests=error -j "$TAVREL_JOBS" -LE "slow"
  if [ -x "$TAVREL_ROOT/scripts/fuzz.sh" ]; then
    "$TAVREL_ROOT/scripts/fuzz.sh" "$asan" "${TAVREL_FUZZ_SECONDS:-25}"
  fi

  stage "thread sanitizer"
  tsan="$TAVREL_ROOT/build/tsan"
  # shellcheck disable=SC2086
  cmake -S "$TAVREL_ROOT" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${sanitizer_flags[@]}" \
    $compiler -DTAVREL_SANITIZE=thread -DTAVREL_BUILD_BENCH=OFF -DTAVREL_PLUGIN_FORMATS=Standalone $launcher
  cmake --build "$tsan" --target tavrel_tests -j "$TAVREL_JOBS"
  # Every test that involves more than one thread (the script finds them).
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" HOME="$tsan/test-home" TMPDIR="$tsan/test-home/tmp" \
    XDG_DOCUMENTS_DIR="$tsan/test-home/Documents" TAVREL_TEST_DATA="$TAVREL_ROOT/tests/data" \
    "$TAVREL_ROOT/scripts/run-threaded-tests.sh" "$tsan/tests/tavrel_tests"
fi

# Windows: the deliverables cross-built with MinGW, then the portable tests,
# the VST3 host test and the standalone run under Wine in a virtual display.
if [ "${TAVREL_SKIP_WINDOWS:-0}" != "1" ]; then
  stage "Windows cross-build and Wine"
  "$TAVREL_ROOT/scripts/build-windows.sh" "$TAVREL_ROOT/build/windows"
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$TAVREL_ROOT/tests/windows/run-wine-tests.sh" "$TAVREL_ROOT/build/windows"
fi

stage "release build, tests and benchmark smoke checks"
release="$TAVREL_ROOT/build/release"
# shellcheck disable=SC2086
cmake -S "$TAVREL_ROOT" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release $compiler $launcher
cmake --build "$release" -j "$TAVREL_JOBS"
# Under a virtual display, with every scripted test required to run (common.sh).
tavrel_release_ctest --test-dir "$release" --output-on-failure --no-tests=error -j "$TAVREL_JOBS"
