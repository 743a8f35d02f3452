#!/usr/bin/env bash
# Installs every build, test and tool dependency from Debian's archive.
# Every other script calls this one; nothing is downloaded at build or run time.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config ccache
  juce-modules-source libjack-jackd2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libeigen3-dev nlohmann-json3-dev libfftw3-dev libsoxr-dev
  fonts-liberation
  clang libclang-rt-14-dev
  xvfb xauth x11-apps x11-utils xdotool imagemagick jackd2 jack-tools jack-capture sox
  python3-numpy python3-pil
  # The Windows build (MinGW, posix threads) and its tests under Wine; the
  # libraries it needs are built from Debian's source packages.
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev wine wine64
)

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
need_update=0
apt-cache showsrc fftw3 2>/dev/null | grep -q '^Package:' || need_update=1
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
if [ ${#missing[@]} -eq 0 ] && [ "$need_update" = 0 ]; then
  fetch_windows_sources
  exit 0
fi

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
if [ ! -e "$source_list" ]; then
  # Debian's own entry's archive, suites and keyring.
  printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" "Suites: bookworm bookworm-updates" \
    "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
    "${as_root[@]}" tee "$source_list" >/dev/null
fi
"${as_root[@]}" apt-get update -qq
[ ${#missing[@]} -eq 0 ] || "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fetch_windows_sources
