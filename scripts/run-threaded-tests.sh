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

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
"$program" --gtest_filter="$filter" "$@" 2>&1 | tee "$log" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the threaded tests failed (status $status)"; exit 1; }
ran="$(sed -n -E 's/^\[==========\] ([0-9]+) tests? from .* ran\..*/\1/p' "$log" | tail -n 1)"
[ "${ran:-0}" -eq "$expected" ] || { echo "FAIL: $expected threaded tests listed, ${ran:-0} ran"; exit 1; }
