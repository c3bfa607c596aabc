# The libraries we build against. The native build takes Debian's. The cross builds link
# statically and take libjpeg-turbo (and, for Windows, libpng) from the prefix into which
# scripts/build-libjpeg.sh and scripts/build-libpng-win.sh install them, one per target triple;
# zlib, and libpng for 32-bit Linux, are Debian's (libz-mingw-w64-dev, libpng-dev:i386).
if(CMAKE_CROSSCOMPILING)
  set(SELKORA_DEPS_DIR "${CMAKE_BINARY_DIR}/../deps" CACHE PATH "Where the cross-built libraries are installed")
  set(deps_prefix "${SELKORA_DEPS_DIR}/${SELKORA_TARGET_TRIPLE}")
  if(NOT EXISTS "${deps_prefix}/libjpeg-turbo.installed" OR (WIN32 AND NOT EXISTS "${deps_prefix}/libpng.installed"))
    message(FATAL_ERROR "No cross-built libraries in ${deps_prefix}: scripts/build.sh builds them")
  endif()
  list(PREPEND CMAKE_FIND_ROOT_PATH "${deps_prefix}")
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

  # GoogleTest from Debian's source, built with the cross compiler (GTest::gtest and
  # GTest::gtest_main, as the native build's package gives).
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  target_compile_options(gtest PRIVATE -w)
  target_compile_options(gtest_main PRIVATE -w)
elseif(NOT SELKORA_FUZZER)
  find_package(GTest REQUIRED)
  find_package(benchmark QUIET)
endif()
# The fuzzer's libjpeg is built with its sanitizers by fuzz/fuzz.sh (CMAKE_PREFIX_PATH).
find_package(JPEG REQUIRED)
if(NOT SELKORA_FUZZER)
  find_package(PNG REQUIRED)
  find_package(Threads REQUIRED)
endif()
# The readers of the other photo formats: libtiff, libwebp (with its demuxer and muxer) and
# libheif (with its HEVC and AV1 decoders), Debian's, by pkg-config; the cross builds do not
# have them yet.
set(SELKORA_FORMATS OFF)
if(NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
  pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux libwebpmux)
  pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif)
  find_package(PNG REQUIRED)
  set(SELKORA_FORMATS ON)
endif()
