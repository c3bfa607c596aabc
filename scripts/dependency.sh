# Sourced by the scripts that build a library from Debian's source package for one of our builds
# ($root set to the repository).

# Prints the CMake toolchain file of a cross build's target triple.
toolchain_of() {
  case "$1" in
    *-w64-mingw32) echo "$root/cmake/mingw-${1%%-*}.cmake" ;;
    i686-linux-gnu) echo "$root/cmake/linux-i686.cmake" ;;
    *) echo "$(basename "$0"): unknown target $1" >&2; return 2 ;;
  esac
}

# Prints the C compiler of a cross build's target triple, as its toolchain file names it.
c_compiler_of() {
  case "$1" in
    *-w64-mingw32) echo "$1-gcc-posix" ;;
    i686-linux-gnu) echo "i686-linux-gnu-gcc" ;;
    *) echo "$(basename "$0"): unknown target $1" >&2; return 2 ;;
  esac
}

#   installed LIBRARY PREFIX: true when LIBRARY was installed into PREFIX whole.
installed() {
  [ -f "$2/$1.installed" ]
}

#   build_and_install LIBRARY SOURCE_DIR PREFIX [CMAKE_OPTION...]
# Configures, builds and installs LIBRARY into PREFIX, with its log beside PREFIX.
build_and_install() {
  local library=$1 src=$2 prefix=$3
  shift 3
  local build="$prefix-$library-build"
  rm -rf "$build"
  {
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" \
      && cmake --build "$build" -j "${SELKORA_DEPS_JOBS:-$(nproc)}" \
      && cmake --install "$build"
  } >"$build.log" 2>&1 || { tail -50 "$build.log" >&2; return 1; }
  rm -rf "$build"
  touch "$prefix/$library.installed"
}
