#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time, starting from
# the committed seeds, and fails when any target finds a crash, a leak, a
# timeout or an out-of-memory input.
#
# usage: scripts/fuzz.sh <build dir> [seconds per target, default 45] [target ...]
# A longer run on a developer's machine: scripts/fuzz.sh build/asan 3600
# Crashing inputs are kept in <build dir>/fuzz-findings/<target>/; replay one
# with: <build dir>/fuzz/<target> <file>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build="${1:?usage: scripts/fuzz.sh <build dir> [seconds] [target ...]}"
seconds="${2:-45}"
shift $(( $# >= 2 ? 2 : 1 ))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(state_blob preset_file model_json amp_model_loader impulse_response_wav custom_ir_folder)

corpus_root="$TAVREL_ROOT/fuzz/corpus"
findings="$build/fuzz-findings"
# Every input writes files (presets are saved with fsync, response folders are
# made anew): in memory that costs microseconds, on a disk milliseconds, which
# made it most of an input's time. TAVREL_FUZZ_TMP overrides the choice.
scratch_root="${TAVREL_FUZZ_TMP:-/dev/shm}"
[ -d "$scratch_root" ] && [ -w "$scratch_root" ] || scratch_root="${TMPDIR:-/tmp}"
work="$(mktemp -d "$scratch_root/tavrel-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Each target's dictionary: every fuzz/dict/<name>*.dict file, joined.
declare -A dictionary=(
  [state_blob]=state_xml [preset_file]=state_xml [model_json]=model_json [amp_model_loader]=model_json
  [impulse_response_wav]=wav [custom_ir_folder]=wav)
declare -A max_len=(
  [state_blob]=16384 [preset_file]=16384 [model_json]=32768 [amp_model_loader]=32768
  [impulse_response_wav]=8192 [custom_ir_folder]=16384)

run_target() {
  local name="$1" exe="$build/fuzz/fuzz_$1"
  local log="$work/$name.log"
  if [ ! -x "$exe" ]; then
    echo "$name: not built ($exe)" >"$log"
    return 1
  fi
  mkdir -p "$findings/$name" "$work/$name/corpus" "$work/$name/home"
  cat "$TAVREL_ROOT/fuzz/dict/${dictionary[$name]}"*.dict >"$work/$name.dict"
  # Its own home and temporary folder: presets and scratch files stay inside.
  # No display (JUCE falls back to ":0.0" when DISPLAY is unset): the engine
  # needs none, and a display that went away would end the run.
  local leak_check=1
  case "$name" in
    # These restore states and rebuild banks, which allocate a lot per input;
    # libFuzzer's per-input leak check would run every input twice. The
    # sanitizer build of the test suite checks these paths for leaks.
    state_blob|preset_file|custom_ir_folder) leak_check=0 ;;
  esac
  DISPLAY=":65535" HOME="$work/$name/home" TMPDIR="$work/$name" XDG_DOCUMENTS_DIR="$work/$name/home/Documents" \
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}:allocator_may_return_null=0" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
    "$exe" "$work/$name/corpus" "$corpus_root/$name" \
      -dict="$work/$name.dict" \
      -max_len="${max_len[$name]}" \
      -max_total_time="$seconds" \
      -timeout=10 -rss_limit_mb=2560 -malloc_limit_mb=1024 \
      -artifact_prefix="$findings/$name/" \
      -detect_leaks="$leak_check" -print_final_stats=1 >"$log" 2>&1
}

failed=0
pids=()
names=()
for name in "${targets[@]}"; do
  run_target "$name" &
  pids+=($!)
  names+=("$name")
  # At most TAVREL_JOBS targets at a time.
  while [ "$(jobs -rp | wc -l)" -ge "$TAVREL_JOBS" ]; do sleep 1; done
done

printf '\n%-22s %12s %10s %8s  %s\n' target executions "exec/s" coverage result
for i in "${!pids[@]}"; do
  name="${names[$i]}"
  log="$work/$name.log"
  status=0
  wait "${pids[$i]}" || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  speed="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)"
  # A target that died before its first report has no coverage line.
  cov="$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2 || true)"
  if [ "$status" -eq 0 ]; then
    result=ok
  else
    result="FAILED (status $status)"
    failed=1
  fi
  printf '%-22s %12s %10s %8s  %s\n' "$name" "${runs:-?}" "${speed:-?}" "${cov:-?}" "$result"
  if [ "$status" -ne 0 ]; then
    echo "----- $name: last lines of its log; inputs in $findings/$name/"
    tail -n 60 "$log"
  fi
done
exit "$failed"
