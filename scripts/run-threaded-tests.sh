#!/usr/bin/env bash
# Runs every test of the engine and interface test program that involves
# more than one thread: each suite of a test source that starts a thread or
# hands work across threads (the markers below), plus the suites named in
# `also_threaded`. Meant for the ThreadSanitizer build. Fails when a suite
# matches no test, when nothing ran, or when a test fails.
#
# usage: scripts/run-threaded-tests.sh <tavrel_tests program> [gtest arguments...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

program="${1:?usage: scripts/run-threaded-tests.sh <tavrel_tests program> [gtest arguments...]}"
shift

# Code that makes a second thread or runs work on another one. A watchdog's
# guard thread only sleeps and is left out.
markers='std::(thread|jthread|async)|juce::Thread[^:]|ThreadPool|MessageThreadRunner'
# Suites whose threads come from the code under test rather than from the
# test itself: preparation runs on a host thread of the host's choosing.
also_threaded=(IRSelectionTest)

suites=()
while IFS= read -r source; do
  while IFS= read -r suite; do suites+=("$suite"); done < <(
    sed -n -E 's/^(TEST|TEST_F|TEST_P)[[:space:]]*\([[:space:]]*([A-Za-z0-9_]+)[[:space:]]*,.*/\2/p' "$source" | sort -u)
done < <(grep -l -E "$markers" "$TAVREL_ROOT"/tests/engine/*.cpp "$TAVREL_ROOT"/tests/ui/*.cpp)
suites+=("${also_threaded[@]}")
mapfile -t suites < <(printf '%s\n' "${suites[@]}" | sort -u)

# Each suite by its own name and as a parameterised instance (Prefix/Suite).
count_tests() { "$program" --gtest_list_tests --gtest_filter="$1" | grep -c '^  ' || true; }
filter=""
for suite in "${suites[@]}"; do
  pattern="$suite.*:*/$suite.*"
  [ "$(count_tests "$pattern")" -gt 0 ] || { echo "FAIL: the suite $suite matches no test in $program"; exit 1; }
  filter="${filter:+$filter:}$pattern"
done
expected="$(count_tests "$filter")"
[ "$expected" -gt 0 ] || { echo "FAIL: no threaded test found in $program"; exit 1; }
echo "threaded suites (${#suites[@]}, $expected tests): ${suites[*]}"

# The tests run in as many shards as there are jobs, side by side (as CTest
# runs test processes side by side): one process would leave all cores but
# one idle for minutes under the sanitizer.
shards="$TAVREL_JOBS"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
pids=()
for ((shard = 0; shard < shards; ++shard)); do
  GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$shard" \
    "$program" --gtest_filter="$filter" "$@" >"$logs/$shard.log" 2>&1 &
  pids+=($!)
done
status=0
ran=0
for ((shard = 0; shard < shards; ++shard)); do
  shard_status=0
  wait "${pids[$shard]}" || shard_status=$?
  cat "$logs/$shard.log"
  [ "$shard_status" -eq 0 ] || { echo "FAIL: shard $shard of the threaded tests failed (status $shard_status)"; status=1; }
  shard_ran="$(sed -n -E 's/^\[==========\] ([0-9]+) tests? from .* ran\..*/\1/p' "$logs/$shard.log" | tail -n 1)"
  ran=$((ran + ${shard_ran:-0}))
done
[ "$status" -eq 0 ] || exit 1
[ "$ran" -eq "$expected" ] || { echo "FAIL: $expected threaded tests listed, $ran ran"; exit 1; }
echo "threaded tests: $ran ran in $shards shards, all passed"
