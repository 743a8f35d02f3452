#!/usr/bin/env bash
# Runs the Windows build under Wine, inside a virtual display (call it through
# xvfb-run): the portable test programs, the VST3 host test against the
# Windows Tavrel.vst3, and the standalone application, which must show its
# window (a screenshot goes to docs/windows-standalone.png) and quit cleanly
# when asked to close. Fails when any part fails or did not run.
#   tests/windows/run-wine-tests.sh <windows build folder>
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:?windows build folder}" && pwd)"
[ -n "${DISPLAY:-}" ] || { echo "run me under xvfb-run: the standalone needs a display" >&2; exit 1; }
for tool in wine xdotool import; do
  command -v "$tool" >/dev/null || { echo "missing program: $tool" >&2; exit 1; }
done

# A fresh Wine prefix and home inside the build folder: nothing touches the
# user's own folders (Wine links the prefix's Documents to $HOME's).
work="$build/wine"
rm -rf "$work"
mkdir -p "$work/home"
export HOME="$work/home" WINEPREFIX="$work/prefix" WINEDEBUG=-all
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
unset XDG_DOCUMENTS_DIR TMPDIR
# No Mono or Gecko: their installers would ask on first start.
export WINEDLLOVERRIDES="mscoree,mshtml="
# No sound card here: ALSA's null device lets the standalone open its output.
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$HOME/.asoundrc"
timeout 300 wine wineboot --init
timeout 120 wineserver -w

# Paths like /work/... name the same folder under Wine when the current drive
# is Z:, which it is when Wine starts from a folder of this machine.
cd "$build"
failed=()

# A gtest program must exit 0, run at least one test and report none failed.
run_gtest() {
  local name="$1" exe="$2" log="$work/$1.log"
  shift 2
  echo "== $name"
  if [ ! -f "$exe" ]; then
    echo "$name: $exe was not built"; failed+=("$name"); return
  fi
  local status=0
  timeout "${TAVREL_WINE_TEST_TIMEOUT:-900}" wine "$exe" --gtest_brief=1 "$@" > "$log" 2>&1 || status=$?
  tail -n 40 "$log"
  if [ "$status" -ne 0 ] || ! grep -Eq '^\[  PASSED  \] [1-9][0-9]* test' "$log"; then
    echo "$name: FAILED (exit status $status)"; failed+=("$name")
  fi
}

run_gtest model-runtime "$build/tests/tavrel_nam_tests.exe"
run_gtest dsp-tools "$build/tests/tavrel_dsptools_tests.exe"
run_gtest engine-files "$build/tests/tavrel_tests.exe"
run_gtest vst3-host "$build/tests/host/tavrel_vst3_host_tests_artefacts/Release/tavrel_vst3_host_tests.exe"

# The standalone: its window appears, and a close request ends it with status 0:
# check_standalone <name> <Tavrel.exe> [screenshot]. A crash ends the program
# at once (no debugger is started) and the check shows Wine's report of it.
check_standalone() {
  local name="$1" exe="$2" screenshot="${3:-}" log="$work/$1.log" app window="" status=0
  echo "== $name"
  if [ ! -f "$exe" ]; then
    echo "$name: not built"; failed+=("$name"); return
  fi
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winedbg.exe=d" wine "$exe" > "$log" 2>&1 &
  app=$!
  for _ in $(seq 1 120); do
    window="$(xdotool search --onlyvisible --name '^Tavrel$' 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.5
  done
  if [ -z "$window" ]; then
    echo "$name: no window appeared"; failed+=("$name-window")
    grep -E -m 3 'Unhandled|page fault' "$log" || true
  else
    sleep 5  # let it paint and open its audio device
    [ -z "$screenshot" ] || import -window "$window" "$screenshot"
    echo "window $(xdotool getwindowgeometry "$window" | tr '\n' ' ')"
  fi
  # WM_CLOSE to each of the program's top-level windows, as taskkill without /f
  # sends it, the framework's hidden message window first: in that order a
  # standalone that loses its quit request stays running every time, where
  # taskkill's own order shows it only now and then.
  closer="$build/tests/tavrel_close_request.exe"
  if [ -f "$closer" ]; then
    wine "$closer" Tavrel.exe || echo "$name: no window to ask to close"
  else
    wine taskkill /im Tavrel.exe > /dev/null 2>&1 || true
  fi
  for _ in $(seq 1 120); do kill -0 "$app" 2>/dev/null || break; sleep 0.5; done
  if kill -0 "$app" 2>/dev/null; then
    visible="$(xdotool search --onlyvisible --name '^Tavrel$' 2>/dev/null | wc -l)"
    echo "$name: still running 60 s after the close request ($visible window(s) still shown)"
    failed+=("$name-quit")
    # A program stuck in a loop that allocates without end can keep even a
    # forced taskkill waiting: it is ended from outside as well.
    timeout 30 wine taskkill /f /im Tavrel.exe > /dev/null 2>&1 || true
    kill -9 "$app" 2>/dev/null || true
  else
    wait "$app" || status=$?
    echo "$name: exit status $status"
    [ "$status" -eq 0 ] || failed+=("$name-quit")
  fi
}

standalone="$build/targets/Tavrel_artefacts/Release/Standalone/Tavrel.exe"
check_standalone standalone "$standalone" "$root/docs/windows-standalone.png"

# The same where DXGI lists nothing, as Wine's now and then does: a stand-in
# dxgi.dll beside a copy of the program makes the factory, the adapter listing
# or the output listing fail. The framework read a null pointer there (or,
# for the adapters, listed them without end) before its window appeared.
failing_dxgi="$build/tests/dxgi.dll"
if [ ! -f "$failing_dxgi" ] || [ ! -f "$standalone" ]; then
  echo "standalone without DXGI: the stand-in dxgi.dll or the program was not built"; failed+=(standalone-dxgi)
else
  mkdir -p "$work/failing-dxgi"
  cp "$standalone" "$failing_dxgi" "$work/failing-dxgi/"
  for failure in factory adapters outputs; do
    TAVREL_DXGI_FAILURE="$failure" WINEDLLOVERRIDES="$WINEDLLOVERRIDES;dxgi=n" \
      check_standalone "standalone-dxgi-$failure" "$work/failing-dxgi/Tavrel.exe"
  done
fi

timeout 60 wineserver -w || true
if [ ${#failed[@]} -gt 0 ]; then
  echo "Wine stage FAILED: ${failed[*]}"
  exit 1
fi
echo "Wine stage passed: model runtime, DSP tools, engine file tests, VST3 host, standalone (also where DXGI lists nothing)"
