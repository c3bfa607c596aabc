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
  # zlib on its own for the tool, which deflates its PNG files itself; libpng needs it too.
  find_package(ZLIB REQUIRED)
  find_package(PNG REQUIRED)
  find_package(Threads REQUIRED)
endif()
# The readers of the other photo formats: libtiff, libwebp (with its demuxer and muxer) and
# libheif (with its HEVC and AV1 decoders), as ImageLibs::TIFF, ImageLibs::WebP and
# ImageLibs::HEIF. The native build takes Debian's, by pkg-config; a cross build those that
# scripts/build-image-libs.sh installed into its prefix, static, and builds the readers only
# once they are there.
set(SELKORA_FORMATS OFF)
if(NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
  pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux libwebpmux)
  pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif)
  find_package(PNG REQUIRED)
  foreach(library TIFF WebP HEIF)
    add_library(ImageLibs::${library} INTERFACE IMPORTED)
  endforeach()
  target_link_libraries(ImageLibs::TIFF INTERFACE PkgConfig::TIFF)
  target_link_libraries(ImageLibs::WebP INTERFACE PkgConfig::WEBP)
  target_link_libraries(ImageLibs::HEIF INTERFACE PkgConfig::HEIF)
  set(SELKORA_FORMATS ON)
elseif(EXISTS "${deps_prefix}/libheif.installed")
  find_package(ZLIB REQUIRED)
  find_package(Threads REQUIRED)
  # Each library, then what it needs, in the order a static link takes them.
  function(selkora_image_library name)
    set(files)
    foreach(library ${ARGN})
      find_library(SELKORA_${library}_LIBRARY NAMES ${library} REQUIRED)
      list(APPEND files ${SELKORA_${library}_LIBRARY})
    endforeach()
    add_library(ImageLibs::${name} INTERFACE IMPORTED)
    target_link_libraries(ImageLibs::${name} INTERFACE ${files})
    target_include_directories(ImageLibs::${name} INTERFACE "${deps_prefix}/include")
  endfunction()
  selkora_image_library(TIFF tiff)
  target_link_libraries(ImageLibs::TIFF INTERFACE JPEG::JPEG ZLIB::ZLIB)
  selkora_image_library(WebP webpmux webpdemux webp)
  selkora_image_library(HEIF heif de265 dav1d)
  target_link_libraries(ImageLibs::HEIF INTERFACE Threads::Threads ${CMAKE_DL_LIBS})
  set(SELKORA_FORMATS ON)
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
