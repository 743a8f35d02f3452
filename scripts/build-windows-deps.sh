#!/usr/bin/env bash
# Builds the C libraries the Windows build needs, as static MinGW libraries,
# from Debian's source packages: libpng, libjpeg (libjpeg-turbo), FFTW (double
# precision) and libsoxr; zlib comes from Debian's own MinGW package. GoogleTest
# is built from the sources libgtest-dev installs. Only the libraries are
# built: no programs, tests or documentation.
#   scripts/build-windows-deps.sh <prefix>     (default: build/windows-deps)
# Headers and libraries land in <prefix>/{include,lib}; a second run with the
# same script does nothing.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

deps="${1:-$TAVREL_ROOT/build/windows-deps}"
mkdir -p "$deps"
deps="$(cd "$deps" && pwd)"
prefix="$deps/prefix"
stamp="$prefix/.built-by-$(sha1sum "${BASH_SOURCE[0]}" | cut -c1-12)"
[ -e "$stamp" ] && exit 0

host=x86_64-w64-mingw32
jobs="$TAVREL_JOBS"
launcher=()
if [ "${TAVREL_USE_CCACHE:-0}" = "1" ] && command -v ccache >/dev/null 2>&1; then launcher=(ccache); fi
# Same code generation as the product: AVX spills are moved unaligned, since
# GCC does not align the Win64 stack to 32 bytes.
cflags="-O2 -Wa,-muse-unaligned-vector-move"
cmake_cross=(-G Ninja -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_TOOLCHAIN_FILE="$TAVREL_ROOT/cmake/toolchains/x86_64-w64-mingw32.cmake" -DCMAKE_INSTALL_PREFIX="$prefix"
  -DCMAKE_C_FLAGS_RELEASE="$cflags" -DCMAKE_CXX_FLAGS_RELEASE="$cflags" --no-warn-unused-cli)
if [ ${#launcher[@]} -gt 0 ]; then
  cmake_cross+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

rm -rf "$prefix" "$deps/build"
mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$deps/build"

# The sources: Debian's packages, patches applied, fetched by install-deps.sh.
sources="$TAVREL_ROOT/build/windows-deps/src"
src_dir() {
  ls -d "$sources/$1"-*/ 2>/dev/null | head -n1 | grep . ||
    { echo "the sources of $1 are missing: run scripts/install-deps.sh" >&2; exit 1; }
}

# zlib: Debian's MinGW build, static library and header.
cp /usr/$host/include/zlib.h /usr/$host/include/zconf.h "$prefix/include/"
cp /usr/$host/lib/libz.a "$prefix/lib/"

# libpng: the static library alone.
png="$(src_dir libpng1.6)"
cmake -S "$png" -B "$deps/build/png" "${cmake_cross[@]}" -Wno-dev \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" >/dev/null
cmake --build "$deps/build/png" --target png_static -j "$jobs" >/dev/null
cp "$deps/build/png/libpng16.a" "$prefix/lib/libpng.a"
cp "$png/png.h" "$png/pngconf.h" "$deps/build/png/pnglibconf.h" "$prefix/include/"

# libjpeg: the static library alone, without SIMD (which needs nasm).
jpeg="$(src_dir libjpeg-turbo)"
cmake -S "$jpeg" -B "$deps/build/jpeg" "${cmake_cross[@]}" -Wno-dev \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF >/dev/null
cmake --build "$deps/build/jpeg" --target jpeg-static -j "$jobs" >/dev/null
cp "$deps/build/jpeg/libjpeg.a" "$prefix/lib/"
# Its headers get a folder of their own, which only JUCE's loader searches,
# after the fix for MinGW's `boolean` (cmake/mingw/jpeglib.h).
mkdir -p "$prefix/include/libjpeg"
cp "$jpeg/jpeglib.h" "$jpeg/jmorecfg.h" "$jpeg/jerror.h" "$jpeg/jpegint.h" "$deps/build/jpeg/jconfig.h" "$prefix/include/libjpeg/"

# FFTW: double precision (what the convolver uses) with SSE2 codelets, no
# threads, no Fortran wrappers, no test programs; upstream's CMake build,
# whose configuration is far cheaper than its autotools one. It compiles the
# whole library for each instruction set it enables, so AVX stays off: the
# program must start on any x86-64 CPU (SSE2 is part of x86-64). MinGW's
# malloc does not align to 16 bytes: FFTW brings its own (WITH_OUR_MALLOC).
fftw="$(src_dir fftw3)"
cmake -S "$fftw" -B "$deps/build/fftw" "${cmake_cross[@]}" -Wno-dev \
  -DCMAKE_C_FLAGS="-DWITH_OUR_MALLOC" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF \
  -DENABLE_SSE2=ON -DENABLE_AVX=OFF -DENABLE_THREADS=OFF -DENABLE_OPENMP=OFF -DDISABLE_FORTRAN=ON >/dev/null
cmake --build "$deps/build/fftw" -j "$jobs" >/dev/null
cmake --install "$deps/build/fftw" >/dev/null

# libsoxr: the static library alone; it installs no pkg-config file on
# Windows, so one is written here.
soxr="$(src_dir libsoxr)"
cmake -S "$soxr" -B "$deps/build/soxr" "${cmake_cross[@]}" -Wno-dev \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF \
  -DWITH_LSR_BINDINGS=OFF >/dev/null
cmake --build "$deps/build/soxr" --target soxr -j "$jobs" >/dev/null
cp "$deps/build/soxr/src/libsoxr.a" "$prefix/lib/"
cp "$soxr/src/soxr.h" "$prefix/include/"
cat > "$prefix/lib/pkgconfig/soxr.pc" <<PC
prefix=$prefix
Name: soxr
Description: High quality, one-dimensional sample-rate conversion library
Version: 0.1.3
Libs: -L\${prefix}/lib -lsoxr
Cflags: -I\${prefix}/include
PC

# GoogleTest and GoogleMock for the Windows test programs.
cmake -S /usr/src/googletest -B "$deps/build/googletest" "${cmake_cross[@]}" -Wno-dev \
  -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF >/dev/null
cmake --build "$deps/build/googletest" -j "$jobs" >/dev/null
cmake --install "$deps/build/googletest" >/dev/null

# nlohmann/json is header-only: Debian's headers and CMake package, copied so
# that the host's /usr/include stays out of the cross build.
mkdir -p "$prefix/share/cmake"
cp -r /usr/include/nlohmann "$prefix/include/"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"

rm -rf "$deps/build"
touch "$stamp"
