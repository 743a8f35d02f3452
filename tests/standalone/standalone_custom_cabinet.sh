#!/usr/bin/env bash
# Starts the built standalone application with saved settings whose state
# names a custom cabinet, as a user's next start after choosing one does,
# plays noise bursts into it over JACK (dummy backend) and checks that the
# recorded output went through that cabinet: an echo cabinet that repeats
# everything 80 ms later, which no factory response does.
#
# usage: standalone_custom_cabinet.sh <standalone executable>
# Exit codes: 0 passed, 1 failed, 77 skipped (a needed tool is missing).
set -euo pipefail

app="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
python=/usr/bin/python3

source "$here/../support/session.sh"
trap 'fail "a command failed at line $LINENO"' ERR
session_require_tools jackd jack_lsp jack-play jack_capture sox Xvfb "$python"
session_begin custom-cabinet
session_own_home
session_start_jack cabinet 48000 256
[ -n "${DISPLAY:-}" ] || session_start_xvfb

mkdir -p "$work/cabinets"
cabinet="$work/cabinets/echo cabinet.wav"
"$python" "$here/echo_cabinet.py" cabinet "$cabinet"
"$python" "$here/echo_cabinet.py" input "$work/input.wav"
"$python" "$here/write_settings.py" "$XDG_CONFIG_HOME/Tavrel.settings" --custom-ir "$cabinet"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
session_play_through_app "$app_pid" "$work/input.wav" "$work/output.wav"
session_quit_app "$app_pid"

"$python" "$here/echo_cabinet.py" heard "$work/output.wav" || fail "the saved custom cabinet did not sound"
echo "PASS: the standalone application started with the saved custom cabinet sounding"
