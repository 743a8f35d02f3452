#!/usr/bin/env bash
# session_require_tools (tests/support/session.sh) with a tool that is not
# installed: where every case must run (CI=true, TAVREL_REQUIRE_TOOLS=1, or
# as root, which a stand-in id reports) it fails the test (status 1);
# elsewhere it skips it (status 77, which CTest counts as a skip). With every
# tool installed the test goes on.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
ln -s "$here/stand-ins/id" "$scratch/bin/id"

failures=0
# row <CI> <TAVREL_REQUIRE_TOOLS> <uid> <tools...> -- <expected status> <text the output must hold>
row() {
  local ci="$1" require="$2" uid="$3" tools=() status=0
  shift 3
  while [ "$1" != -- ]; do tools+=("$1"); shift; done
  local expected_status="$2" text="$3" label="CI=$ci, TAVREL_REQUIRE_TOOLS=$require, uid $uid, tools ${tools[*]}"
  (
    unset CI TAVREL_REQUIRE_TOOLS
    [ "$ci" = unset ] || export CI="$ci"
    [ "$require" = unset ] || export TAVREL_REQUIRE_TOOLS="$require"
    export STAND_IN_UID="$uid" PATH="$scratch/bin:$PATH"
    source "$root/tests/support/session.sh"
    session_require_tools "${tools[@]}"
    echo "the test went on"
  ) >"$scratch/out" 2>&1 || status=$?
  if [ "$status" -ne "$expected_status" ] || ! grep -qF -- "$text" "$scratch/out"; then
    echo "FAIL: $label: expected status $expected_status and \"$text\"; got status $status:"
    cat "$scratch/out"
    failures=$((failures + 1))
  else
    echo "ok: $label: status $status"
  fi
}

missing=tavrel-stand-in-tool-that-is-not-installed
row unset unset 1000 id "$missing" -- 77 "SKIP: $missing is not installed"
row false 0 1000 "$missing" -- 77 "SKIP: $missing is not installed"
row true unset 1000 id "$missing" -- 1 "FAIL: $missing is not installed"
row unset 1 1000 "$missing" -- 1 "FAIL: $missing is not installed"
row unset unset 0 "$missing" id -- 1 "FAIL: $missing is not installed"
row unset unset 1000 id bash -- 0 "the test went on"
row true 1 0 id bash -- 0 "the test went on"

[ "$failures" -eq 0 ] || exit 1
