#!/usr/bin/env bash
# The release stage's CTest run (tavrel_release_ctest in scripts/common.sh, as
# scripts/test.sh calls it) with stand-ins for ctest, xvfb-run and id on a
# PATH of nothing else: with xvfb-run it runs CTest under it with every
# scripted test required; without it, under CI or as root, it fails the stage
# without running CTest, and on a developer's own machine it runs CTest
# without a display. CTest's status is the stage's.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Two PATHs: the stand-ins with xvfb-run, and without it.
mkdir -p "$work/with-xvfb" "$work/without-xvfb"
for tool in ctest id xvfb-run; do ln -s "$here/stand-ins/$tool" "$work/with-xvfb/$tool"; done
for tool in ctest id; do ln -s "$here/stand-ins/$tool" "$work/without-xvfb/$tool"; done

failures=0
# row <PATH> <CI> <uid> <ctest's status> <expected status> <expected record of
# ctest, or "not run", which must come with a message naming xvfb-run>
row() {
  local path="$1" ci="$2" uid="$3" ctest_status="$4" expected_status="$5" expected_record="$6"
  local status=0 record="not run" what="${path##*/}, CI=$ci, uid $uid"
  rm -f "$work/record"
  (
    unset CI TAVREL_REQUIRE_TOOLS
    [ "$ci" = unset ] || export CI="$ci"
    export STAND_IN_UID="$uid" STAND_IN_CTEST_STATUS="$ctest_status" STAND_IN_RECORD="$work/record"
    source "$root/scripts/common.sh"
    PATH="$path"
    tavrel_release_ctest --test-dir release -j 2
  ) >"$work/out" 2>&1 || status=$?
  [ -e "$work/record" ] && record="$(cat "$work/record")"
  if [ "$status" -ne "$expected_status" ] || [ "$record" != "$expected_record" ] ||
     { [ "$record" = "not run" ] && ! grep -qF "FAIL: xvfb-run is not installed" "$work/out"; }; then
    echo "FAIL: $what: expected status $expected_status and \"$expected_record\";"
    echo "  got status $status and \"$record\"; output:"
    cat "$work/out"
    failures=$((failures + 1))
  else
    echo "ok: $what: status $status, $record"
  fi
}

with="$work/with-xvfb" without="$work/without-xvfb"
under_xvfb="ctest --test-dir release -j 2 | require=1 display=xvfb"
plain="ctest --test-dir release -j 2 | require=unset display=none"
row "$with" unset 1000 0 0 "$under_xvfb"
row "$with" true 0 0 0 "$under_xvfb"
row "$with" unset 1000 8 8 "$under_xvfb"
row "$without" true 1000 0 1 "not run"
row "$without" unset 0 0 1 "not run"
row "$without" true 0 0 1 "not run"
row "$without" unset 1000 0 0 "$plain"
row "$without" false 1000 0 0 "$plain"
row "$without" unset 1000 8 8 "$plain"
[ "$failures" -eq 0 ] || exit 1
