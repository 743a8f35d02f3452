#!/usr/bin/env bash
# scripts/run-threaded-tests.sh against a stand-in test program
# (stand-ins/gtest-program), in three shards: it passes when every shard
# passes and every listed test ran, and fails when a shard fails (though all
# its tests ran), when fewer tests ran than were listed (every shard passing),
# and when a threaded suite matches no test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT

failures=0
# row <fault> <expected status: pass|fail> <text the output must hold>
row() {
  local fault="$1" expected="$2" text="$3" status=0
  STAND_IN_FAULT="$fault" TAVREL_JOBS=3 \
    "$root/scripts/run-threaded-tests.sh" "$here/stand-ins/gtest-program" >"$out" 2>&1 || status=$?
  if { [ "$expected" = pass ] && [ "$status" -ne 0 ]; } || { [ "$expected" = fail ] && [ "$status" -eq 0 ]; } ||
     ! grep -qF -- "$text" "$out"; then
    echo "FAIL: $fault: expected the script to $expected with \"$text\"; it exited with status $status:"
    tail -n 5 "$out"
    failures=$((failures + 1))
  else
    echo "ok: $fault: status $status, \"$text\""
  fi
}

row none pass "ran in 3 shards, all passed"
row failing_shard fail "FAIL: shard 1 of the threaded tests failed (status 1)"
row fewer_ran fail "threaded tests listed, "
row suite_without_tests fail "FAIL: the suite IRSelectionTest matches no test"

[ "$failures" -eq 0 ] || exit 1
