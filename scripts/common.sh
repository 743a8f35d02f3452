# Shared by the project's scripts: paths, build flags and the optional ccache.
TAVREL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TAVREL_JOBS="${TAVREL_JOBS:-$(nproc)}"

# ccache only when asked for (TAVREL_USE_CCACHE=1): on a clean machine every
# lookup misses and only adds a preprocessing pass to each compile.
tavrel_cmake_launcher_flags() {
  if [ "${TAVREL_USE_CCACHE:-0}" = "1" ] && command -v ccache >/dev/null 2>&1; then
    export CCACHE_SLOPPINESS=time_macros,include_file_ctime,include_file_mtime,pch_defines
    export CCACHE_BASEDIR="$TAVREL_ROOT"
    echo "-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
  fi
}

# The Linux builds compile with clang. With the framework's headers
# precompiled, GCC loads its 270 MB header image again for every source, and
# the release build took it more than twice clang's CPU time; the Windows
# build is MinGW's GCC, so both compilers keep building the code.
tavrel_linux_compiler_flags() {
  echo "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++"
}

# Runs CTest with the given arguments as the release stage of scripts/test.sh
# does. Every tool the scripted tests use is installed by then: a missing one
# fails its test instead of skipping it. Without xvfb-run the interface tests
# cannot run at all: under CI (CI=true) or as root that fails the stage; a
# developer's own machine runs the rest, and the scripted tests skip.
tavrel_release_ctest() {
  if command -v xvfb-run >/dev/null 2>&1; then
    TAVREL_REQUIRE_TOOLS=1 xvfb-run -a -s "-screen 0 1280x1024x24" ctest "$@"
  elif [ "${CI:-}" = "true" ] || [ "$(id -u)" = "0" ]; then
    echo "FAIL: xvfb-run is not installed (scripts/install-deps.sh installs it); the interface tests cannot run" >&2
    exit 1
  else
    ctest "$@"
  fi
}
