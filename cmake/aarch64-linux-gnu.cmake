# Cross build for 64-bit ARM Linux with Debian's cross compiler; the tests run
# under user-mode QEMU. The target's libraries are Debian's arm64 packages
# (multiarch), found by pkg-config in their own directory.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# The programs load the arm64 C library that the multiarch packages install,
# with its own dynamic loader: the cross compiler's loader in
# /usr/aarch64-linux-gnu is another build of it, and the two mixed hang the
# child of every fork.
find_program(QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_AARCH64} -L /)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} /)
