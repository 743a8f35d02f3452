#!/usr/bin/env bash
# Starts the built standalone application with something other than a regular
# file at its settings path (~/.config/Tavrel.settings), as a user may find
# there, and requires that its window appears and that it quits normally:
# the framework would open a FIFO and wait for a writer for good, read a
# device without end, or read a huge file whole. Such an object is renamed out of the way, with one log
# line, and the settings are then saved as a regular file; where it cannot be
# renamed it is left alone, unused. A link to a regular file is read as the
# settings it holds.
#
# usage: standalone_settings_file.sh <standalone executable>
# Exit codes: 0 passed, 1 failed, 77 skipped (a needed tool is missing).
set -euo pipefail

app="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
python=/usr/bin/python3
# From start to window: the program builds its models and cabinets first,
# which takes seconds alone and far longer on a loaded machine.
window_seconds=120
log_line='the settings file .* \(is not a regular file\|is larger than\)'

source "$here/../support/session.sh"
trap 'fail "a command failed at line $LINENO"' ERR
session_require_tools jackd jack_lsp Xvfb xdotool "$python"
session_begin settings-file
# A folder made unchangeable for one case must be released before the clean-up.
locked_folder=""
release_folder() {
  [ -n "$locked_folder" ] || return 0
  if [ "$(id -u)" = "0" ]; then chattr -i "$locked_folder" 2>/dev/null || true; else chmod u+w "$locked_folder"; fi
  locked_folder=""
}
trap 'release_folder; session_cleanup' EXIT
session_start_jack settings 48000 256
[ -n "${DISPLAY:-}" ] || session_start_xvfb

# Makes the folder's entries unchangeable, so nothing in it can be renamed:
# root ignores permission bits, so as root the folder is marked immutable.
lock_folder() {
  locked_folder="$1"
  if [ "$(id -u)" = "0" ]; then
    chattr +i "$1" 2>/dev/null && return 0
    locked_folder=""
    fail "cannot mark $1 immutable (chattr +i): the case of a settings file that cannot be renamed cannot run"
  fi
  chmod a-w "$1"
}

has_window() { xdotool search --onlyvisible --pid "$1" --name '^Tavrel$' >/dev/null 2>&1; }

# Starts the application in the case's home, waits for its window and quits
# it as a user's Ctrl-C does (status 0 required): run_app <case>.
run_app() {
  local case="$1"
  HOME="$work/$case/home" "$app" >"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
  wait_for_start "$app_pid" "$window_seconds" "the window appeared (case $case)" has_window "$app_pid"
  [ "$case" != link-to-settings ] \
    || wait_while_running "$app_pid" 30 "it opened the JACK device its linked settings name" has_port Tavrel:out_2
  session_quit_app "$app_pid"
  cp "$work/app.log" "$work/$case/app.log"
}

log_lines() { grep -c -- "$log_line" "$work/app.log" || true; }

# setup <case>: makes the object at the settings path ($settings).
# check <case>: what must hold after the application quit.
setup_fifo() { mkfifo "$settings"; }
check_fifo() { [ -p "$config/Tavrel.settings.not-a-regular-file" ] || fail "fifo: the FIFO was not set aside"; }

setup_folder() { mkdir "$settings"; touch "$settings/kept"; }
check_folder() { [ -f "$config/Tavrel.settings.not-a-regular-file/kept" ] || fail "folder: the folder was not set aside whole"; }

# Bound from inside the folder: a socket's path may not be longer than 107 bytes.
setup_socket() { (cd "$config" && "$python" -c 'import socket; socket.socket(socket.AF_UNIX).bind("Tavrel.settings")'); }
check_socket() { [ -S "$config/Tavrel.settings.not-a-regular-file" ] || fail "socket: the socket was not set aside"; }

setup_link_to_device() { ln -s /dev/zero "$settings"; }
check_link_to_device() {
  [ "$(readlink "$config/Tavrel.settings.not-a-regular-file")" = /dev/zero ] || fail "link-to-device: the link was not set aside"
}

setup_link_to_fifo() { mkfifo "$work/link-to-fifo/elsewhere"; ln -s ../../elsewhere "$settings"; }
check_link_to_fifo() {
  [ -L "$config/Tavrel.settings.not-a-regular-file" ] || fail "link-to-fifo: the link itself was not set aside"
  [ -p "$work/link-to-fifo/elsewhere" ] || fail "link-to-fifo: the FIFO the link led to was moved"
}

# A FIFO where an earlier one was set aside already: the next free name.
setup_second_fifo() { mkfifo "$config/Tavrel.settings.not-a-regular-file" "$settings"; }
check_second_fifo() { [ -p "$config/Tavrel.settings 2.not-a-regular-file" ] || fail "second-fifo: the FIFO was not set aside under the next free name"; }

setup_unchangeable_folder() { mkfifo "$settings"; lock_folder "$config"; }
check_unchangeable_folder() { :; }

# A regular file far larger than any settings (sparse: no disk space taken).
setup_too_large() { truncate -s 17M "$settings"; }
check_too_large() {
  [ "$(stat -c %s "$config/Tavrel.settings.too-large" 2>/dev/null)" = 17825792 ] || fail "too-large: the file was not set aside whole"
}

setup_link_to_settings() {
  "$python" "$here/write_settings.py" "$work/link-to-settings/settings.xml" 2 256
  ln -s ../../settings.xml "$settings"
}
check_link_to_settings() { :; }

for case in fifo folder socket link-to-device link-to-fifo second-fifo unchangeable-folder too-large link-to-settings; do
  config="$work/$case/home/.config"
  settings="$config/Tavrel.settings"
  mkdir -p "$config" "$work/$case/home/Documents"
  "setup_${case//-/_}"
  started=$SECONDS
  run_app "$case"
  release_folder

  lines="$(log_lines)"
  case "$case" in
    link-to-settings)
      [ "$lines" = 0 ] || fail "$case: a link to a regular file was refused"
      ;;
    unchangeable-folder)
      [ "$lines" = 1 ] || fail "$case: expected one log line about the settings file, found $lines"
      grep -q -- "could not be renamed" "$work/app.log" || fail "$case: the log does not say the file was left alone"
      [ -p "$settings" ] || fail "$case: the FIFO did not stay where it was"
      [ "$(ls -A "$config")" = Tavrel.settings ] || fail "$case: something else was written: $(ls -A "$config")"
      ;;
    *)
      [ "$lines" = 1 ] || fail "$case: expected one log line about the settings file, found $lines"
      [ -f "$settings" ] && [ ! -L "$settings" ] || fail "$case: the settings were not saved as a regular file"
      grep -q '<PROPERTIES>' "$settings" || fail "$case: the saved settings hold no properties"
      ;;
  esac
  "check_${case//-/_}"
  echo "PASS $case [$((SECONDS - started)) s]: $(grep -o -- "$log_line.*" "$work/app.log" || echo 'no log line: the settings were read')"
done
echo "PASS: the standalone application started and quit whatever was at its settings path"
