# The libraries we build against. The native build takes Debian's. The cross builds link
# statically and take libjpeg-turbo, LittleCMS 2 (and, for Windows, libpng) from the prefix into
# which scripts/build-libjpeg.sh, scripts/build-lcms2.sh and scripts/build-libpng-win.sh install
# them, one per target triple; zlib, and libpng for 32-bit Linux, are Debian's
# (libz-mingw-w64-dev, libpng-dev:i386).
if(CMAKE_CROSSCOMPILING)
  set(SELKORA_DEPS_DIR "${CMAKE_BINARY_DIR}/../deps" CACHE PATH "Where the cross-built libraries are installed")
  set(deps_prefix "${SELKORA_DEPS_DIR}/${SELKORA_TARGET_TRIPLE}")
  if(NOT EXISTS "${deps_prefix}/libjpeg-turbo.installed" OR NOT EXISTS "${deps_prefix}/lcms2.installed"
     OR (WIN32 AND NOT EXISTS "${deps_prefix}/libpng.installed"))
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

# LittleCMS 2, the colour engine of the profiles/ room (the window never links it).
if(NOT SELKORA_FUZZER)
  find_path(LCMS2_INCLUDE_DIR lcms2.h REQUIRED)
  find_library(LCMS2_LIBRARY NAMES lcms2 REQUIRED)
  add_library(LCMS2::LCMS2 UNKNOWN IMPORTED)
  set_target_properties(LCMS2::LCMS2 PROPERTIES IMPORTED_LOCATION "${LCMS2_LIBRARY}"
                                                INTERFACE_INCLUDE_DIRECTORIES "${LCMS2_INCLUDE_DIR}")
  if(NOT WIN32)
    # The static library's own needs (its pkg-config file's private libraries).
    set_property(TARGET LCMS2::LCMS2 PROPERTY INTERFACE_LINK_LIBRARIES m Threads::Threads)
  endif()
endif()
