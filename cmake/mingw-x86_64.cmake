# The same program built for 64-bit Windows: what Wine runs on machines whose kernel has no
# 32-bit support.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SELKORA_TARGET_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
