#!/usr/bin/env bash
# Installs the dependencies from Debian's archive; nothing is downloaded at
# build or run time. Every other script calls this one, asking for a set:
#   scripts/install-deps.sh run    building and starting the standalone
#   scripts/install-deps.sh test   (the default) everything: the run set, and
#                                  the sanitizer, fuzz, interface, JACK and
#                                  Windows builds' and tests' tools, with the
#                                  Windows libraries' sources
set -euo pipefail

set_name="${1:-test}"
case "$set_name" in
  run | test) ;;
  *) echo "usage: scripts/install-deps.sh [run|test]" >&2; exit 2 ;;
esac

packages=(
  # The Linux builds (clang, with GCC's C++ library) and the standalone's
  # libraries. Configuring the release build, which the run command builds
  # the standalone in, looks for GoogleTest and Google Benchmark too.
  cmake g++ clang ninja-build pkg-config ccache
  juce-modules-source libjack-jackd2-dev
  nlohmann-json3-dev libfftw3-dev libsoxr-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)
if [ "$set_name" = test ]; then
  packages+=(
    # The sanitizer and fuzz builds' runtime libraries.
    libclang-rt-14-dev
    # The scripted tests: a virtual display, JACK's server and tools, and
    # the checks of what they record.
    xvfb xauth x11-apps x11-utils xdotool imagemagick jackd2 jack-tools jack-capture sox
    python3-numpy python3-pil
    # The data generators under tools/ (the interface images' fonts).
    fonts-liberation
    # The Windows build (MinGW, posix threads) and its tests under Wine; the
    # libraries it needs are built from Debian's source packages.
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev wine wine64
  )
fi
if [ "${TAVREL_WITH_TRAINING:-0}" = "1" ]; then
  packages+=(python3-torch python3-scipy)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# Source packages (for scripts/build-windows-deps.sh) come from the same
# archive as the binaries, through a deb-src entry of the project's own.
source_list=/etc/apt/sources.list.d/tavrel-src.sources
need_sources=0
if [ "$set_name" = test ]; then
  apt-cache showsrc fftw3 2>/dev/null | grep -q '^Package:' || need_sources=1
fi
# The Windows build's library sources, fetched here so that no build step
# downloads anything.
fetch_windows_sources() {
  local sources
  sources="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/windows-deps/src"
  mkdir -p "$sources"
  for package in libpng1.6 libjpeg-turbo fftw3 libsoxr; do
    ls -d "$sources/$package"-*/ >/dev/null 2>&1 || (cd "$sources" && apt-get source -qq "$package" >/dev/null)
  done
}

if [ ${#missing[@]} -gt 0 ] || [ "$need_sources" = 1 ]; then
  as_root=()
  [ "$(id -u)" -ne 0 ] && as_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  # A fresh machine updates its own packages as it starts. apt-get waits up
  # to this long for dpkg's lock; it does not wait for the package lists'
  # lock, so the update is tried again while another apt holds that one.
  lock_seconds=600
  apt_get() { "${as_root[@]}" env LC_ALL=C apt-get -o DPkg::Lock::Timeout="$lock_seconds" "$@"; }
  update_package_lists() {
    local end=$((SECONDS + lock_seconds)) output
    until output="$(apt_get update -qq 2>&1)"; do
      if ! grep -q 'Could not get lock' <<<"$output" || [ "$SECONDS" -ge "$end" ]; then
        printf '%s\n' "$output" >&2
        return 1
      fi
      sleep 5
    done
    [ -z "$output" ] || printf '%s\n' "$output"
  }

  if [ "$need_sources" = 1 ] && [ ! -e "$source_list" ]; then
    # Debian's own entry's archive, suites and keyring.
    printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" "Suites: bookworm bookworm-updates" \
      "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
      "${as_root[@]}" tee "$source_list" >/dev/null
  fi
  update_package_lists
  [ ${#missing[@]} -eq 0 ] || apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ "$set_name" = test ]; then
  fetch_windows_sources
fi
