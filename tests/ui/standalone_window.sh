#!/usr/bin/env bash
# Starts the standalone application on the current X display, waits for its
# window and checks the window's size: 735 pixels wide, and 735 high plus the
# wrapper's 30-pixel "input muted" notice when the input starts muted.
# Usage: standalone_window.sh <standalone binary> [screenshot.png]
# Exits 77 (skipped) without an X display.
set -u

app="$1"
screenshot="${2:-}"

if [ -z "${DISPLAY:-}" ] || ! command -v xdotool >/dev/null 2>&1 || ! command -v xwininfo >/dev/null 2>&1; then
  echo "no X display, xdotool or xwininfo: skipped"
  exit 77
fi

# A home of its own: the wrapper keeps its audio settings there.
home="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT

HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DOCUMENTS_DIR="$home/Documents" TMPDIR="$home" \
  "$app" >"$home/app.log" 2>&1 &
pid=$!

# The window first appears at the toolkit's default size and takes the
# editor's size a moment later (longer on a loaded machine), so wait for the
# final width rather than for the first window. Only visible windows of this
# process count: a hidden helper window may carry the same name.
window_id=""
width=0
height=0
end=$((SECONDS + 60))
while :; do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the application ended early:"; cat "$home/app.log"; exit 1
  fi
  for candidate in $(xdotool search --onlyvisible --pid "$pid" --name '^Tavrel$' 2>/dev/null); do
    WIDTH=0; HEIGHT=0
    eval "$(xdotool getwindowgeometry --shell "$candidate" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=[0-9]+$' || true)"
    window_id="$candidate"; width=$WIDTH; height=$HEIGHT
    [ "$width" = "735" ] && break
  done
  [ "$width" = "735" ] && { [ "$height" = "735" ] || [ "$height" = "765" ]; } && break
  if [ "$SECONDS" -ge "$end" ]; then
    echo "window: ${width} x ${height} (${window_id:-none seen})"
    xwininfo -root -tree | grep -E '"Tavrel"' || true
    [ -n "$window_id" ] || { echo "no window named Tavrel appeared"; exit 1; }
    break
  fi
  sleep 0.2
done

sleep 1 # let the editor paint before the screenshot
echo "window: ${width} x ${height}"

if [ -n "$screenshot" ]; then
  import -window "$window_id" "$screenshot" && echo "screenshot: $screenshot"
fi

[ "$width" = "735" ] || { echo "expected a 735-pixel-wide window"; exit 1; }
[ "$height" = "735" ] || [ "$height" = "765" ] || { echo "expected a 735-pixel-high editor"; exit 1; }
echo "standalone window opens at the reduced scale"
