#!/usr/bin/env bash
# Drives the whole interface of the standalone application the way a user's
# mouse does: on a private X display (Xvfb) it clicks every section button,
# the five preset slots, the preset bar's "<" and ">", the cabinet ring's
# "<" and ">" and the scale toggle, drags the central knob with the mouse,
# and checks after each click that the
# face changed where it should (or stayed as it should). It then closes the
# window as a window manager's close button does, checks that the
# application ended cleanly and saved the state that the clicks made, and
# starts it once more to see the saved scale and section come back.
#
# usage: standalone_e2e.sh <standalone executable>
# Set TAVREL_E2E_SHOTS=<folder> to keep the screenshots (e2e-*.png) there.
# Exit codes: 0 passed, 1 failed, 77 skipped (a needed tool is missing).
set -euo pipefail

app="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
python=/usr/bin/python3

source "$here/../support/session.sh"
session_require_tools Xvfb xdotool "$python"
if ! "$python" -c "import numpy, PIL" 2>/dev/null; then
  echo "SKIP: $python lacks numpy or PIL (scripts/install-deps.sh installs them)"
  exit 77
fi

session_begin e2e

fail() {
  echo "FAIL [${SECONDS} s]: $*"
  if [ -s "$work/app.log" ]; then
    echo "--- application log (last lines, JACK's complaints left out)"
    grep -v -i 'jack' "$work/app.log" | tail -n 30 || true
  fi
  keep_shots
  exit 1
}

step() { echo "- [${SECONDS} s] $*"; }

# Copies the screenshots taken so far to TAVREL_E2E_SHOTS (when set).
keep_shots() {
  [ -n "${TAVREL_E2E_SHOTS:-}" ] || return 0
  mkdir -p "$TAVREL_E2E_SHOTS"
  for shot in "$work"/e2e-*.png; do
    [ -e "$shot" ] && cp "$shot" "$TAVREL_E2E_SHOTS/"
  done
  return 0
}

# A private X server, so that nothing else draws on it or resizes it.
session_start_xvfb 1600x1400

# The screen helper (x_session.py) runs beside the script for the whole run.
coproc XS { exec "$python" "$here/x_session.py" 2>"$work/x_session.log"; }
pids+=("$XS_PID")
xs_value=""
xs_error=""
# Sends one command to the helper; its value lands in xs_value, a failure's
# message in xs_error (return status 1).
xs() {
  printf '%s\n' "$*" >&"${XS[1]}"
  local line=""
  IFS= read -r -t 60 line <&"${XS[0]}" || fail "the screen helper did not answer '$*' (see its log: $(cat "$work/x_session.log"))"
  case "$line" in
    ok*) xs_value="${line#ok}"; xs_value="${xs_value# }"; return 0 ;;
    *) xs_error="${line#fail }"; return 1 ;;
  esac
}

# With no window manager, nobody has created the close protocol's atoms, and
# the toolkit only looks them up: create them before the application starts.
xs intern || fail "cannot create the window-manager atoms: $xs_error"

# A home of its own: the wrapper's settings and the presets folder are thrown away.
session_own_home
settings="$XDG_CONFIG_HOME/Tavrel.settings"

app_pid=""
window=""
win_x=0 win_y=0 win_w=0 win_h=0 top=0

# Starts the application and waits until its window has its final size:
# the editor's width ($1) and, above the editor, the wrapper's 30-pixel
# notice that the audio input is muted (the editor's first-run set-up mutes
# it, and the wrapper keeps it muted). The notice arrives a little after the
# window appears, which moves the editor down.
start_app() {
  local width="$1"
  "$app" >>"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
  window=""
  local end=$((SECONDS + 30))
  while :; do
    kill -0 "$app_pid" 2>/dev/null || fail "the application ended during start-up"
    [ -n "$window" ] || window="$(xdotool search --onlyvisible --name '^Tavrel$' 2>/dev/null | head -n 1 || true)"
    if [ -n "$window" ]; then
      read_geometry
      [ "$win_w" -eq "$width" ] && [ "$win_h" -eq $((width + 30)) ] && break
    fi
    [ "$SECONDS" -ge "$end" ] && fail "no ${width} x $((width + 30)) window named Tavrel within 30 s (seen: ${window:-none}, ${win_w} x ${win_h})"
    sleep 0.1
  done
  xs window "$window" || fail "$xs_error"
  read_geometry
}

# A design pixel (the 980 x 980 surface) in window pixels at the current scale.
px() { echo $((($1 * win_w * 2 + 980) / 1960)); }

# Window position and size. The editor is square and fills the window's
# width, below the wrapper's notice bar when the audio input is muted.
read_geometry() {
  local X=0 Y=0 WIDTH=0 HEIGHT=0
  eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9]+$' || true)"
  win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
  top=$((win_h - win_w))
  [ "$top" -ge 0 ] || top=0
  # The clip lamps blink on their own (with no audio device the levels sit at 0 dB).
  xs clear-ignored || fail "$xs_error"
  xs ignore "$(px 112)" $((top + $(px 106))) "$(px 14)" "$(px 12)" || fail "$xs_error"
  xs ignore "$(px 863)" $((top + $(px 106))) "$(px 14)" "$(px 12)" || fail "$xs_error"
}

# Clicks the point at design coordinates (dx, dy) of the editor.
click_design() {
  xdotool mousemove $((win_x + $(px "$1"))) $((win_y + top + $(px "$2"))) click 1
}

# The preset bar: the top 5 % of the editor; its six controls are cut from
# its width less 4 pixels each side, in the shares 0.2, 0.1, 0.2, 0.2, 0.1.
bar_height() { echo $(((win_w * 2 + 20) / 40)); }
bar_region() { echo 0 "$top" "$win_w" "$(bar_height)"; }
click_bar() { # $1: "previous" or "next"
  local cw=$((win_w - 8)) x
  local first=$((cw * 2 / 10)) narrow=$((cw / 10)) wide=$((cw * 2 / 10))
  if [ "$1" = previous ]; then
    x=$((4 + first + narrow / 2))
  else
    x=$((4 + first + narrow + 2 * wide + narrow / 2))
  fi
  xdotool mousemove $((win_x + x)) $((win_y + top + $(bar_height) / 2)) click 1
}

shot=0
face="f0"
new=""
new_face() { shot=$((shot + 1)); new="f$shot"; }

# Waits until the face differs from the last one (in the region, when
# given) and stands still; that becomes the face.
expect_change() {
  local what="$1"; shift
  new_face
  xs wait-change "$face" "$new" "$@" || fail "$what: $xs_error"
  face="$new"
}

# Checks, on the settled face, that the preset bar is hidden (the bar's
# strip as on the first face) or shown.
bar_is() {
  local expected="$1" what="$2"
  new_face
  if [ "$expected" = hidden ]; then
    xs wait-same f0 "$new" $(bar_region) || fail "$what: the preset bar did not hide ($xs_error)"
  else
    xs settle "$new" || fail "$what: $xs_error"
    xs diff f0 "$new" $(bar_region) || fail "$xs_error"
    [ "$xs_value" -ge 40 ] || fail "$what: the preset bar is hidden"
  fi
  face="$new"
}

save_shot() { # $1: name; the editor without the wrapper's notice bar
  xs png "$face" "$work/e2e-$1.png" 0 "$top" "$win_w" "$win_w" || fail "cannot write e2e-$1.png: $xs_error"
}

# Closes the window as a window manager's close button does and checks
# that the application ends with status 0.
close_app() {
  xs close || fail "cannot ask the window to close: $xs_error"
  local end=$((SECONDS + 20))
  while kill -0 "$app_pid" 2>/dev/null; do
    [ "$SECONDS" -ge "$end" ] && fail "the application did not quit within 20 s of the close request"
    sleep 0.1
  done
  local status=0
  wait "$app_pid" || status=$?
  [ "$status" -eq 0 ] || fail "the application exited with status $status"
}

# The controls as rectangles on the 980 x 980 design surface (x y w h).
gain_button=(212 747 108 69); gate_button=(327 748 104 63); eq_button=(438 745 105 66)
ir_button=(550 747 106 64); fx_button=(663 748 108 67)
slot_buttons=("212 184 108 69" "327 186 104 63" "438 183 105 66" "550 185 106 64" "663 186 108 67")
knob_captions=(392 441 196 93)
factory_ir_box=(419 441 142 31); ir_previous=(383 485 29 31); ir_next=(569 485 29 31)
scale_toggle=(914 922 56 55)

# Clicks the centre of a design rectangle.
click_in() { click_design $(($1 + $3 / 2)) $(($2 + $4 / 2)); }
# A design rectangle in window pixels.
region_of() { echo "$(px "$1")" $((top + $(px "$2"))) "$(px "$3")" "$(px "$4")"; }
slot() { echo "${slot_buttons[$1]}"; }

step "start on display $DISPLAY"
start_app 735
xs wait-painted f0 20 || fail "the first face: $xs_error"
save_shot gain

step "slots: the lit slot's first second click only re-selects, later ones show and hide the bar"
click_in $(slot 0); bar_is hidden "first click on the lit slot 1"
click_in $(slot 0); expect_change "slot 1 again (bar shown)" $(bar_region)
bar_is shown "slot 1 again"
click_in $(slot 0); bar_is hidden "slot 1 a third time"
# Slots 2 to 5: a first click lights the slot and loads its preset, the bar
# keeping its visibility; the second click toggles the bar.
for k in 1 2 3 4; do
  n=$((k + 1))
  if [ $((k % 2)) -eq 1 ]; then before=hidden after=shown; else before=shown after=hidden; fi
  click_in $(slot $k); expect_change "slot $n lights (and loads its preset)" $(region_of $(slot $k))
  bar_is "$before" "slot $n's first click"
  click_in $(slot $k); expect_change "slot $n's second click" $(bar_region)
  bar_is "$after" "slot $n's second click"
done
click_in $(slot 4); expect_change "slot 5 again (bar shown)" $(bar_region)
bar_is shown "slot 5 again"

step "preset bar: > twice, then <"
click_bar next;     expect_change "the preset bar's >" $(bar_region)
click_bar next;     expect_change "the preset bar's > again" $(bar_region)
click_bar previous; expect_change "the preset bar's <" $(bar_region)
save_shot presets
click_in $(slot 4); bar_is hidden "slot 5 once more"

# The preset choice has put the section back to gain, so the first click on
# gain is a second click: it switches the boost, as the second clicks on EQ
# and FX switch their pair. The saved state shows all three switched.
step "sections: gain (boost switched), gate, EQ twice, IR, FX twice"
click_in "${gain_button[@]}"
expect_change "second click on the lit gain button (caption: preset name -> GAIN 1/2)" $(region_of "${knob_captions[@]}")
step "central knob: pressed at nine o'clock, dragged over the top to three o'clock"
# The knob turns through the drawn arc's 270 degrees: nine o'clock is a sixth
# of the way (gain 2.5), three o'clock five sixths (gain 8.5, which the saved
# state shows). Positions are on a circle of 150 design pixels around the
# knob's centre (490, 504).
drag_knob() {
  local points=("340 504" "384 398" "490 354" "596 398" "640 504") p
  set -- ${points[0]}
  xdotool mousemove $((win_x + $(px "$1"))) $((win_y + top + $(px "$2"))) mousedown 1
  for p in "${points[@]:1}"; do
    set -- $p
    sleep 0.05
    xdotool mousemove $((win_x + $(px "$1"))) $((win_y + top + $(px "$2")))
  done
  sleep 0.05
  xdotool mouseup 1
}
drag_knob
expect_change "the knob dragged to three o'clock (value 8.5)" $(region_of "${knob_captions[@]}")
click_in "${gate_button[@]}"; expect_change "the gate button lights" $(region_of "${gate_button[@]}")
click_in "${eq_button[@]}";   expect_change "the EQ button lights" $(region_of "${eq_button[@]}")
click_in "${eq_button[@]}"
expect_change "second click on EQ (the other tone control's caption)" $(region_of "${knob_captions[@]}")
save_shot eq
click_in "${ir_button[@]}";   expect_change "the IR button lights" $(region_of "${ir_button[@]}")
save_shot ir
click_in "${fx_button[@]}";   expect_change "the FX button lights" $(region_of "${fx_button[@]}")
click_in "${fx_button[@]}"
expect_change "second click on FX (the other effect's caption)" $(region_of "${knob_captions[@]}")

step "cabinet ring: IR section, then > twice and <"
click_in "${ir_button[@]}";   expect_change "the IR button lights again" $(region_of "${ir_button[@]}")
click_in "${ir_next[@]}";     expect_change "the cabinet ring's >" $(region_of "${factory_ir_box[@]}")
click_in "${ir_next[@]}";     expect_change "the cabinet ring's > again" $(region_of "${factory_ir_box[@]}")
click_in "${ir_previous[@]}"; expect_change "the cabinet ring's <" $(region_of "${factory_ir_box[@]}")
click_in $(slot 4); expect_change "slot 5 again (bar shown for the close)" $(bar_region)

step "scale toggle: 735 -> 980, near the screen's bottom right corner"
# Where the 980-pixel window would run off the screen it moves back onto it.
screen_w=0 screen_h=0
read -r screen_w screen_h < <(xdotool getdisplaygeometry)
xdotool windowmove "$window" $((screen_w - win_w - 20)) $((screen_h - win_h - 20))
for _ in $(seq 1 50); do
  read_geometry
  [ "$win_x" -eq $((screen_w - win_w - 20)) ] && break
  sleep 0.1
done
click_in "${scale_toggle[@]}"
for _ in $(seq 1 50); do
  read_geometry
  [ "$win_w" -eq 980 ] && [ $((win_x + win_w)) -le "$screen_w" ] && [ $((win_y + win_h)) -le "$screen_h" ] && break
  sleep 0.1
done
[ "$win_w" -eq 980 ] || fail "the scale toggle left the window ${win_w} pixels wide, not 980"
[ "$win_h" -eq $((980 + top)) ] || fail "the window is ${win_w} x ${win_h} after the scale toggle"
[ $((win_x + win_w)) -le "$screen_w" ] && [ $((win_y + win_h)) -le "$screen_h" ] \
  || fail "the grown window runs off the ${screen_w} x ${screen_h} screen: ${win_w} x ${win_h} at ${win_x},${win_y}"
# Move the pointer off the toggle, whose hover image would show otherwise.
xdotool mousemove $((win_x + win_w / 2)) $((win_y + top + $(px 40)))
new_face; face="$new"
xs settle "$face" || fail "the face at 980 pixels: $xs_error"
save_shot 980
full_size_face="$face"

step "close the window: the application quits cleanly and saves its state"
close_app
[ -f "$settings" ] || fail "the application wrote no settings file"
"$python" "$here/check_state.py" "$settings" "$XDG_DOCUMENTS_DIR" || fail "the saved state is not what the clicks made"

step "start again: the saved scale and section come back, the preset bar hidden"
start_app 980
new_face; face="$new"
xs wait-painted "$face" 20 || fail "the reopened face: $xs_error"
below_bar_top=$((top + $(bar_height)))
xs diff "$full_size_face" "$face" 0 "$below_bar_top" "$win_w" $((win_w - $(bar_height))) || fail "$xs_error"
[ "$xs_value" -eq 0 ] || fail "the reopened face differs from the one closed ($xs_value pixels below the preset bar)"
xs diff "$full_size_face" "$face" $(bar_region) || fail "$xs_error"
[ "$xs_value" -ge 40 ] || fail "the reopened window shows the preset bar"
close_app

keep_shots
echo "PASS [${SECONDS} s]: sections, slots, preset bar, cabinet ring and scale toggle work in the standalone application"
