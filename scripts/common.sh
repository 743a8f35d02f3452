# Shared by the project's scripts: paths, build flags and the optional ccache.
TAVREL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TAVREL_JOBS="${TAVREL_JOBS:-$(nproc)}"

tavrel_cmake_launcher_flags() {
  if command -v ccache >/dev/null 2>&1; then
    export CCACHE_SLOPPINESS=time_macros,include_file_ctime,include_file_mtime
    export CCACHE_BASEDIR="$TAVREL_ROOT"
    echo "-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
  fi
}
