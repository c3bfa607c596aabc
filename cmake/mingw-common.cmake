# Shared part of the MinGW-w64 cross toolchains; SELKORA_TARGET_TRIPLE is set by the includer.
set(CMAKE_SYSTEM_NAME Windows)
# The posix thread model: the win32 one has no std::mutex, which GoogleTest needs.
set(CMAKE_C_COMPILER ${SELKORA_TARGET_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SELKORA_TARGET_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SELKORA_TARGET_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${SELKORA_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Windows programs and tests run under Wine through our runner.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
