# Shared by the scripts that run the built application the way a user's
# machine does: a work folder cleaned up on exit with every process started
# into it, a throw-away home, a private X display and a private JACK server.
# Source it after `set -euo pipefail`; a script may define its own `fail`
# after sourcing to show other logs.

# Whether no test may skip for want of a tool: under CI (CI=true, or
# TAVREL_REQUIRE_TOOLS=1 as scripts/test.sh sets) and as root, where every
# tool is installed and a skip would hide a test that did not run.
session_cases_must_run() {
  [ "${TAVREL_REQUIRE_TOOLS:-0}" = "1" ] || [ "${CI:-}" = "true" ] || [ "$(id -u)" = "0" ]
}

# Skips the test (exit 77) when one of the tools is not installed; fails it
# instead where every case must run (above).
session_require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      if session_cases_must_run; then
        echo "FAIL: $tool is not installed (scripts/install-deps.sh installs it)"
        exit 1
      fi
      echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
      exit 77
    fi
  done
}

# Makes the work folder ($work) named after the given tag; every pid added to
# $pids is ended, and the folder removed, when the script exits.
session_begin() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/tavrel-$1.XXXXXX")"
  pids=()
  trap session_cleanup EXIT
}

# Newest first, each gone before the next: the JACK server ended while its
# clients still ran was seen to keep its entry in JACK's machine-wide
# registry, which holds eight servers; with eight such entries no JACK test
# on the machine could start a server.
session_cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}

# Fails the test, showing the application's own output (app.log) whole and
# the end of every other log in the work folder.
fail() {
  echo "FAIL [${SECONDS} s]: $*"
  local log
  for log in "$work"/*.log; do
    [ -e "$log" ] || continue
    if [ "$(basename "$log")" = app.log ]; then
      echo "--- app.log (the application's own output)"
      if [ -s "$log" ]; then head -c 200000 "$log"; else echo "(empty)"; fi
    elif [ -s "$log" ]; then
      echo "--- $(basename "$log") (last lines)"
      tail -n 40 "$log"
    fi
  done
  exit 1
}

# Waits for a condition (a command) for up to the given seconds.
wait_for() {
  local seconds="$1"; shift
  local end=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.2
  done
}

# Waits like wait_for while the process with the given pid runs; fails the
# test at once, with its exit status, when it ends first:
# wait_while_running <pid> <seconds> <what> <command...>.
wait_while_running() {
  local pid="$1" seconds="$2" what="$3"; shift 3
  local end=$((SECONDS + seconds)) status=0
  until "$@" >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" || status=$?
      fail "the application ended (status $status) before $what"
    fi
    [ "$SECONDS" -ge "$end" ] && fail "$what did not happen within $seconds s"
    sleep 0.2
  done
}

# The CPU time the process has used so far, in clock ticks.
cpu_ticks() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  # shellcheck disable=SC2086
  set -- ${stat##*) }
  echo $((${12} + ${13}))
}

# Prints where a started application stands, so that a failure names it:
# whether it runs and uses the CPU, what each of its threads waits in (their
# stacks when gdb is installed) and what the JACK server holds.
session_describe_app() {
  local pid="$1" task wchan
  echo "--- the application (pid $pid)"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "it has ended"
  else
    echo "state $(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null), CPU time $(cpu_ticks "$pid") ticks, $(ls "/proc/$pid/task" | wc -l) threads"
    for task in /proc/"$pid"/task/*; do
      wchan="$(cat "$task/wchan" 2>/dev/null || true)"
      echo "thread $(basename "$task") $(cat "$task/comm" 2>/dev/null): state $(awk '{print $3}' "$task/stat" 2>/dev/null)," \
           "waiting in ${wchan:-nothing}, system call $(cut -d' ' -f1 "$task/syscall" 2>/dev/null)"
    done
    if command -v gdb >/dev/null 2>&1; then
      echo "--- its threads' stacks (gdb)"
      timeout 60 gdb -p "$pid" -batch -nx -ex "set pagination off" -ex "thread apply all bt 20" 2>&1 \
        | grep -E '^(Thread|#)' | cut -c1-220 | head -n 400 || true
    fi
  fi
  if [ -n "${JACK_DEFAULT_SERVER:-}" ]; then
    echo "--- the JACK server $JACK_DEFAULT_SERVER: process $(kill -0 "${jack_pid:-0}" 2>/dev/null && echo running || echo "ended"); its ports:"
    timeout 10 jack_lsp 2>&1 | head -n 40 || echo "(jack_lsp failed or did not answer within 10 s)"
  fi
}

# Waits for a condition (a command) while the application starts; fails at
# once when it ends first, after the given seconds, or as soon as it has been
# blocked for 30 s (no CPU time used: it will not get there), and shows where
# it stands: wait_for_start <pid> <seconds> <what> <command...>.
wait_for_start() {
  local pid="$1" seconds="$2" what="$3"; shift 3
  local end=$((SECONDS + seconds)) status=0 ticks last_ticks=-1 idle_since=$SECONDS
  until "$@" >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" || status=$?
      fail "the application ended (status $status) before $what"
    fi
    ticks="$(cpu_ticks "$pid" || echo -1)"
    [ "$ticks" = "$last_ticks" ] || idle_since=$SECONDS
    last_ticks="$ticks"
    if [ $((SECONDS - idle_since)) -ge 30 ]; then
      session_describe_app "$pid"
      fail "$what did not happen: the application has used no CPU time for 30 s (blocked; see above where)"
    fi
    if [ "$SECONDS" -ge "$end" ]; then
      session_describe_app "$pid"
      fail "$what did not happen within $seconds s (see above where the application stands)"
    fi
    sleep 0.5
  done
}

# A home of its own: the wrapper's settings and the presets folder stay
# inside the work folder.
session_own_home() {
  export HOME="$work/home"
  export XDG_CONFIG_HOME="$HOME/.config"
  export XDG_DOCUMENTS_DIR="$HOME/Documents"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DOCUMENTS_DIR"
}

# A private X server of the given screen size (default 1280x1024), so that
# nothing else draws on it or resizes it; exports DISPLAY.
session_start_xvfb() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -noreset -screen 0 "${1:-1280x1024}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  exec 3>&-
  wait_for 20 test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$work/display")"
}

# Whether the JACK server has a port of that exact name.
has_port() { jack_lsp 2>/dev/null | grep -qx "$1"; }

# A JACK server of our own (dummy backend) named after the tag, so parallel
# runs never meet: session_start_jack <tag> <rate> <period>.
session_start_jack() {
  export JACK_DEFAULT_SERVER="tavrel-$1-$$"
  export JACK_NO_AUDIO_RESERVATION=1
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "$2" -p "$3" >"$work/jackd.log" 2>&1 &
  jack_pid=$!
  pids+=("$jack_pid")
  wait_for 20 has_port system:playback_1 || fail "the JACK server did not start"
}

# Waits for the started application's JACK ports, then plays a WAV file into
# its inputs while recording 7 s of its outputs:
# session_play_through_app <app pid> <input.wav> <output.wav>.
session_play_through_app() {
  local app_pid="$1" input="$2" output="$3" capture_pid
  # Start-up builds every model and cabinet and writes the factory presets: on
  # a loaded 2-core machine that takes far longer than alone.
  wait_for_start "$app_pid" 120 "the application opened its JACK ports" has_port Tavrel:out_2
  wait_while_running "$app_pid" 30 "the application opened its JACK inputs" has_port Tavrel:in_2
  jack_capture --daemon --port Tavrel:out_1 --port Tavrel:out_2 --recording-time 7 "$output" \
    >"$work/capture.log" 2>&1 &
  capture_pid=$!
  pids+=("$capture_pid")
  sleep 0.5
  JACK_PLAY_CONNECT_TO="Tavrel:in_%d" jack-play "$input" >"$work/play.log" 2>&1 &
  pids+=($!)
  wait "$capture_pid" || fail "jack_capture failed"
  kill -0 "$app_pid" 2>/dev/null || fail "the application died while playing"
}

# Quits the application as a user's Ctrl-C does (JUCE's message loop turns
# SIGINT into a quit) and requires it to end within 30 s with status 0.
session_quit_app() {
  local pid="$1" end=$((SECONDS + 30)) status=0
  kill -INT "$pid"
  while kill -0 "$pid" 2>/dev/null; do
    [ "$SECONDS" -ge "$end" ] && fail "the application did not quit within 30 s of Ctrl-C"
    sleep 0.2
  done
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "the application exited with status $status"
}
