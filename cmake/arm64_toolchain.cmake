# Cross-building for 64-bit ARM Linux (Debian's arm64) with Debian's aarch64 cross compiler
# (g++-aarch64-linux-gnu) against the arm64 libraries that multiarch installs beside the
# machine's own (libpng-dev:arm64 and the rest: tools/arm64.sh). The build's own programs run
# under qemu-user when ctest runs them, and the tests start the programs they drive through
# it as well (QUADSHOW_TEST_EMULATOR).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triple})
# Multiarch: the arm64 libraries lie in /usr/lib/aarch64-linux-gnu, their headers in /usr/include
# (with /usr/include/aarch64-linux-gnu for what differs), so the root is the machine's own and
# only the architecture's folders are searched for libraries and package configurations.
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${triple}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
find_program(QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_AARCH64})
endif()
