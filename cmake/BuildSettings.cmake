# The settings of our own code, as one interface target that every target of ours links (through
# selkora_base): third-party code built here, such as GoogleTest, keeps its own.
add_library(selkora_build_settings INTERFACE)

# Warnings are errors: a narrowing or sign warning must not slip in unseen.
target_compile_options(selkora_build_settings INTERFACE -Wall -Wextra -Werror)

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

option(SELKORA_FUZZER "Build only the JPEG fuzzer, with clang and its sanitizers (the fuzz preset)" OFF)
if(SELKORA_FUZZER)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL Clang)
    message(FATAL_ERROR "The fuzzer needs clang: CMAKE_CXX_COMPILER=clang++")
  endif()
  # Coverage for libFuzzer; AddressSanitizer and UndefinedBehaviorSanitizer, which stop at the
  # first fault.
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  target_compile_options(selkora_build_settings INTERFACE
    ${sanitizers} -fsanitize=fuzzer-no-link -fno-omit-frame-pointer -g -O1)
  target_link_options(selkora_build_settings INTERFACE ${sanitizers})
endif()
