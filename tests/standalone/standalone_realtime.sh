#!/usr/bin/env bash
# Proves the built standalone application's audio callback real-time safe:
# runs it against a JACK server (dummy backend) with a counting library
# preloaded (jack_callback_counter.c), plays the test signal into it, and
# fails if its JACK process callback (the framework's device, device manager
# and player around the plug-in's processBlock) allocates or frees memory in
# steady state, or if its output was silent in any counted callback (then
# processBlock did not run there, and the counts would prove nothing). The
# mutex locks it takes are counted and reported.
#
# usage: standalone_realtime.sh <standalone executable> <counter library> <test signal wav> <channels> <period>
# Exit codes: 0 passed, 1 failed, 77 skipped (a needed tool is missing).
set -euo pipefail

app="$1"
counter="$2"
signal="$3"
channels="$4"
period="$5"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
python=/usr/bin/python3
rate=48000

source "$here/../support/session.sh"
# Any command that fails unexpectedly fails the test with every log shown.
trap 'fail "a command failed at line $LINENO"' ERR
session_require_tools jackd jack_lsp jack-play sox Xvfb "$python"
session_begin realtime
session_own_home
session_start_jack realtime "$rate" "$period"
[ -n "${DISPLAY:-}" ] || session_start_xvfb

"$python" "$here/write_settings.py" "$XDG_CONFIG_HOME/Tavrel.settings" "$channels" "$period"

# Steady state: counted from 3 s after the output first carried sound (the
# framework opens the device before it attaches the processor), for about
# 1.5 s of audio and never fewer than 40 callbacks.
callbacks=$(( 3 * rate / 2 / period ))
[ "$callbacks" -ge 40 ] || callbacks=40
report="$work/report.txt"
LD_PRELOAD="$counter" TAVREL_RT_SKIP_FRAMES=$((3 * rate)) TAVREL_RT_COUNT_CALLBACKS="$callbacks" \
  TAVREL_RT_REPORT="$report" "$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
# Start-up builds every model and cabinet and writes the factory presets: on a
# loaded 2-core machine that takes far longer than alone. A start that stops
# using the CPU is stuck: the wait ends then, showing where.
wait_for_start "$app_pid" 120 "the application opened its JACK ports" has_port "Tavrel:out_$channels"
wait_while_running "$app_pid" 30 "the application opened its JACK inputs" has_port "Tavrel:in_$channels"

sox -q "$signal" -c "$channels" "$work/input.wav"
# jack-play refuses a JACK period longer than its ring buffer (4096 frames by
# default) and then plays nothing.
JACK_PLAY_CONNECT_TO="Tavrel:in_%d" jack-play -b $((4 * period > 16384 ? 4 * period : 16384)) "$work/input.wav" \
  >"$work/play.log" 2>&1 &
pids+=($!)

# The window opens 3 s after the signal first comes out and lasts at most
# 3.5 s: the 10 s signal covers it. While the output stays silent (no
# processBlock) it never opens, and no report comes.
wait_while_running "$app_pid" 120 "the report of the counted callbacks (the output stays silent until processBlock runs)" \
  test -s "$report"
kill -0 "$app_pid" 2>/dev/null || fail "the application died while playing"
session_quit_app "$app_pid"

read -r counts <"$report"
echo "$channels channel(s), JACK period $period: $counts"
# Locks are reported, not failed on: the framework's JACK device, device
# manager, processor player and MIDI collector each take a mutex of their own
# on every callback (five in all). None of them is taken by another thread
# while audio runs steadily, so none ever waits; the engine's own code takes
# none (tests/engine/RealtimeSafetyTest.cpp).
audible="$(sed -n 's/.* audible=\([0-9]*\).*/\1/p' <<<"$counts")"
[ "$audible" = "$callbacks" ] \
  || fail "the output was silent in $((callbacks - ${audible:-0})) of the $callbacks counted callbacks: processBlock did not run throughout the window"
case "$counts" in
  *" allocations=0 frees=0 "*) echo "PASS: the audio callback neither allocated nor freed memory while processBlock ran" ;;
  *) fail "the audio callback allocates or frees memory: $counts" ;;
esac
