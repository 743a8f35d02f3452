#!/usr/bin/env bash
# Starts the standalone application on the current X display, waits for its
# window and checks the window's size: 735 pixels wide, and 735 high plus the
# wrapper's 30-pixel "input muted" notice when the input starts muted.
# Usage: standalone_window.sh <standalone binary> [screenshot.png]
# Exits 77 (skipped) without an X display.
set -u

app="$1"
screenshot="${2:-}"

if [ -z "${DISPLAY:-}" ] || ! command -v xwininfo >/dev/null 2>&1; then
  echo "no X display or no xwininfo: skipped"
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

geometry=""
for _ in $(seq 1 150); do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the application ended early:"; cat "$home/app.log"; exit 1
  fi
  geometry="$(xwininfo -root -tree 2>/dev/null | grep -E '"Tavrel"' | grep -oE '[0-9]+x[0-9]+\+' | head -n 1)"
  [ -n "$geometry" ] && break
  sleep 0.2
done

if [ -z "$geometry" ]; then
  echo "no window named Tavrel appeared"; xwininfo -root -tree; exit 1
fi

sleep 1 # let the editor paint before the screenshot
geometry="$(xwininfo -root -tree 2>/dev/null | grep -E '"Tavrel"' | grep -oE '[0-9]+x[0-9]+\+' | head -n 1)"
width="${geometry%%x*}"
height="${geometry#*x}"; height="${height%+}"
echo "window: ${width} x ${height}"

if [ -n "$screenshot" ]; then
  window_id="$(xwininfo -root -tree | grep -E '"Tavrel"' | head -n 1 | awk '{print $1}')"
  import -window "$window_id" "$screenshot" && echo "screenshot: $screenshot"
fi

[ "$width" = "735" ] || { echo "expected a 735-pixel-wide window"; exit 1; }
[ "$height" = "735" ] || [ "$height" = "765" ] || { echo "expected a 735-pixel-high editor"; exit 1; }
echo "standalone window opens at the reduced scale"
