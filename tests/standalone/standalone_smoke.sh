#!/usr/bin/env bash
# Starts the built standalone application the way a user's machine runs it:
# on an X display (Xvfb) against a JACK server (dummy backend, no sound card).
# Plays the guitar test signal into its inputs, records its outputs, checks
# that the chain processed the sound, and quits the application cleanly.
#
# usage: standalone_smoke.sh <standalone executable> <test signal wav>
# Exit codes: 0 passed, 1 failed, 77 skipped (a needed tool is missing).
set -euo pipefail

app="$1"
signal="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
python=/usr/bin/python3

source "$here/../support/session.sh"
# Any command that fails unexpectedly fails the test with every log shown.
trap 'fail "a command failed at line $LINENO"' ERR
session_require_tools jackd jack_lsp jack-play jack_capture sox Xvfb "$python"
session_begin standalone
session_own_home
session_start_jack smoke 48000 256
# An X display: the one we were given (xvfb-run), else a private one.
[ -n "${DISPLAY:-}" ] || session_start_xvfb

# The wrapper's settings: the JACK device, the input not muted, and a state
# that says the first-run set-up (input mute, buffer size) was already done,
# so the application plays its input from the start.
"$python" "$here/write_settings.py" "$XDG_CONFIG_HOME/Tavrel.settings"
settings="$HOME/.config/Tavrel.settings"
[ -f "$settings" ] || fail "settings file not written"

sox -q "$signal" -c 2 "$work/input.wav"
"$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
session_play_through_app "$app_pid" "$work/input.wav" "$work/output.wav"

session_quit_app "$app_pid"
grep -q 'name="audioSetup"' "$settings" || fail "the application did not save its audio set-up on quit"

"$python" "$here/analyse_capture.py" "$work/input.wav" "$work/output.wav" || fail "the recorded output is wrong"
echo "PASS: the standalone application processed the test signal and quit cleanly"
