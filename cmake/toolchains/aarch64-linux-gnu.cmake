# Cross build for AArch64 Linux with the Debian cross compilers; test binaries run under
# qemu-aarch64 with the cross sysroot as its library prefix.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(KRAVLON_TARGET_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${KRAVLON_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KRAVLON_TARGET_TRIPLE}-g++)

# Atomics inline (load/store-exclusive) rather than through libgcc's run-time dispatch: the
# audio path's one atomic exchange per block then makes no call at all.
set(CMAKE_C_FLAGS_INIT "-mno-outline-atomics")
set(CMAKE_CXX_FLAGS_INIT "-mno-outline-atomics")

# Target libraries come from two places: the cross toolchain's own sysroot, and Debian's
# multiarch packages (libsndfile1-dev:arm64 and the like, for the host tools and tests) under
# /usr/lib/<triple>, which pkg-config reports for the target once pointed at their .pc files.
set(CMAKE_FIND_ROOT_PATH /usr/${KRAVLON_TARGET_TRIPLE} /)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${KRAVLON_TARGET_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The loader comes from the sysroot, and the C library must be the one built with it: the
# multiarch packages install another build of it under /lib/<triple>, which the loader would
# otherwise find first (through the host's loader cache) and with which threads cannot start.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;/usr/${KRAVLON_TARGET_TRIPLE};-E
    LD_LIBRARY_PATH=/usr/${KRAVLON_TARGET_TRIPLE}/lib)
