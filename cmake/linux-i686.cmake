# 32-bit x86 Linux: the portable code with the shipped program's 32-bit sizes and pointers, run
# under qemu-i386 so that its tests run on every x86-64 machine, whatever its kernel runs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(SELKORA_TARGET_TRIPLE i686-linux-gnu)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
# The cross compiler's own C library, and Debian's i386 multiarch libraries (libpng-dev:i386,
# under / in lib/i386-linux-gnu), where the compiler itself looks for them too.
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# One static executable each: qemu-i386 then needs no 32-bit loader or libraries on the host.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386)
