#!/usr/bin/env bash
# Runs the README's first command, scripts/run-standalone.sh, as a user runs
# it, on the built tree: it checks the packages (all present), configures and
# builds build/release (nothing left to do) and starts the standalone
# application. On a private X display (Xvfb) with a throw-away home, the test
# waits until the application's window is mapped, quits it as a user's Ctrl-C
# does and requires exit status 0. The command must rebuild nothing: the
# application it starts is the one the tree built. Every path into
# build/release that the README names must exist.
#
# usage: run_standalone_command.sh <source tree> <built standalone executable>
# Exit codes: 0 passed, 1 failed, 77 skipped (Xvfb or xdotool missing).
set -euo pipefail

root="$1"
app="$2"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/session.sh"
session_require_tools Xvfb xdotool
session_begin readme

fail() {
  echo "FAIL [${SECONDS} s]: $*"
  if [ -s "$work/run.log" ]; then
    echo "--- output of scripts/run-standalone.sh (last lines)"
    tail -n 30 "$work/run.log"
  fi
  exit 1
}

# The README names these paths into the built tree.
while IFS= read -r path; do
  [ -e "$root/$path" ] || fail "the README names $path, which the build did not make"
  echo "README path exists: $path"
done < <(grep -o '`build/release/[^`]*`' "$root/README.md" | tr -d '`' | sort -u)

built_before="$(stat -c '%Y %s' "$app")"

session_start_xvfb
session_own_home
# Without a launcher flag the command's configure keeps the compiler settings
# the tree was configured with, so its build has nothing to do.
export TAVREL_USE_CCACHE=0

# The command ends by exec'ing the application: its process is the application.
"$root/scripts/run-standalone.sh" >"$work/run.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

window=""
end=$((SECONDS + 240))
while [ -z "$window" ]; do
  kill -0 "$app_pid" 2>/dev/null || fail "the command ended before a window appeared"
  [ "$SECONDS" -ge "$end" ] && fail "no window of the application mapped within 240 s"
  sleep 0.2
  window="$(xdotool search --onlyvisible --pid "$app_pid" --name '^Tavrel$' 2>/dev/null | head -n 1 || true)"
done
echo "window $window mapped after ${SECONDS} s"
[ "$(stat -c '%Y %s' "$app")" = "$built_before" ] || fail "the command rebuilt the application"

sleep 1 # let the editor finish its first paint
session_quit_app "$app_pid"
echo "PASS: scripts/run-standalone.sh opened the window and the application quit with status 0"
