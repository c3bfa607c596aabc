# The settings of our own code, as one interface target that every target of ours links (through
# selkora_base): third-party code built here, such as GoogleTest, keeps its own.
add_library(selkora_build_settings INTERFACE)

# Warnings are errors. With GCC, which makes every build but the fuzzer's, every target of ours
# is also clean of narrowing conversions, of casts that drop const or are written the C way, of
# hidden virtual functions and of extensions. -Wuseless-cast and -Wnull-dereference are left
# out: the one flags casts that only the 32-bit builds need, the other guesses with the
# optimiser.
target_compile_options(selkora_build_settings INTERFACE -Wall -Wextra -Werror)
set(gcc "$<CXX_COMPILER_ID:GNU>")
target_compile_options(selkora_build_settings INTERFACE
  "$<${gcc}:-Wconversion;-Wnon-virtual-dtor;-Woverloaded-virtual;-Wold-style-cast;-Wcast-qual;-Wdouble-promotion;-Wformat=2;-Wduplicated-cond;-Wlogical-op;-Wpedantic>")

# The warnings that not every folder is clean of yet; a target takes one where the
# CMakeLists.txt that makes it lies in a clean folder.
set(made_in "$<TARGET_PROPERTY:SOURCE_DIR>")
# Shadowed names and sign changes: the image layers (engine/, jpeg/, pipeline/); the other
# folders are not held to them yet.
function(selkora_warning_in_folders warning)
  foreach(folder IN LISTS ARGN)
    target_compile_options(selkora_build_settings INTERFACE
      "$<$<AND:${gcc},$<STREQUAL:${made_in},${PROJECT_SOURCE_DIR}/${folder}>>:${warning}>")
  endforeach()
endfunction()
selkora_warning_in_folders(-Wshadow engine jpeg pipeline)
selkora_warning_in_folders(-Wsign-conversion engine jpeg pipeline)

if(WIN32)
  target_compile_definitions(selkora_build_settings INTERFACE
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  # One self-contained executable per program.
  target_link_options(selkora_build_settings INTERFACE -static -static-libgcc -static-libstdc++)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # Large-address-aware, so that big photos fit.
    target_link_options(selkora_build_settings INTERFACE LINKER:--large-address-aware)
  endif()
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # Every machine that runs the 32-bit builds has SSE2; the engine's scan is written for it.
  target_compile_options(selkora_build_settings INTERFACE -msse2 -mfpmath=sse)
endif()

# AddressSanitizer and UndefinedBehaviorSanitizer, which stop at the first fault.
set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined)
option(SELKORA_SANITIZERS "Build our code with the sanitizers (the asan preset)" OFF)
if(SELKORA_SANITIZERS)
  target_compile_options(selkora_build_settings INTERFACE ${sanitizers} -fno-omit-frame-pointer)
  target_link_options(selkora_build_settings INTERFACE ${sanitizers})
endif()

option(SELKORA_FUZZER "Build only the JPEG fuzzer, with clang and its sanitizers (the fuzz preset)" OFF)
if(SELKORA_FUZZER)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL Clang)
    message(FATAL_ERROR "The fuzzer needs clang: CMAKE_CXX_COMPILER=clang++")
  endif()
  # Coverage for libFuzzer, with the sanitizers.
  target_compile_options(selkora_build_settings INTERFACE
    ${sanitizers} -fsanitize=fuzzer-no-link -fno-omit-frame-pointer -g -O1)
  target_link_options(selkora_build_settings INTERFACE ${sanitizers})
endif()
