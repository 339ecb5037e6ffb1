# Cross build for 32-bit ARM hard-float Linux with the Debian cross compilers; test binaries run
# under qemu-arm with the cross sysroot as its library prefix. ARMv7-A with NEON-VFPv4 makes
# every std::fma one vfma instruction instead of a call into the C library.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(KRAVLON_TARGET_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${KRAVLON_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KRAVLON_TARGET_TRIPLE}-g++)

set(KRAVLON_ARM_FLAGS "-march=armv7-a -mfpu=neon-vfpv4 -mfloat-abi=hard")
set(CMAKE_C_FLAGS_INIT "${KRAVLON_ARM_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${KRAVLON_ARM_FLAGS}")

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
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-L;/usr/${KRAVLON_TARGET_TRIPLE};-E
    LD_LIBRARY_PATH=/usr/${KRAVLON_TARGET_TRIPLE}/lib)
