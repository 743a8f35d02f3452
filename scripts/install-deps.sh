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
)

if [ "${TAVREL_WITH_TRAINING:-0}" = "1" ]; then
  packages+=(python3-torch python3-scipy)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
