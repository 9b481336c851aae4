# Cross-building for the device: 32-bit ARM Linux, hard-float (Debian's g++-arm-linux-gnueabihf).
#   cmake -S . -B build/arm -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm-linux-gnueabihf.cmake
# (debian/rules gives it to CMake in a cross build of the armhf packages.)
# The build's own ARM programs run on the build machine through CMAKE_CROSSCOMPILING_EMULATOR,
# qemu-arm, which finds the ARM C and C++ run-time libraries below the sysroot: ctest's tests and
# GoogleTest's test discovery, help2man for the manual pages, and the programs that tests start
# (tests/CMakeLists.txt).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(VQTCLI_ARM_TRIPLE arm-linux-gnueabihf)
set(VQTCLI_ARM_SYSROOT /usr/${VQTCLI_ARM_TRIPLE} CACHE PATH "The ARM run-time libraries' root")

set(CMAKE_C_COMPILER ${VQTCLI_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VQTCLI_ARM_TRIPLE}-g++)

find_program(VQTCLI_QEMU_ARM qemu-arm)
if(VQTCLI_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VQTCLI_QEMU_ARM} -L ${VQTCLI_ARM_SYSROOT})
endif()

# Libraries and headers of the target come from the cross toolchain's own directories and from
# a staging root of the device's libraries (the armhf packages unpacked with dpkg-deb -x, or a
# DESTDIR install of the ARM build), given as VQTCLI_STAGING_ROOT or as a CMAKE_PREFIX_PATH
# below it (its usr folder): a prefix outside every root is never searched, so a host's
# -DCMAKE_PREFIX_PATH=<staging root>/usr would not find VqtCli otherwise. Programs used while
# building (cmake, ninja) come from the build machine.
set(VQTCLI_STAGING_ROOT "" CACHE PATH "A staging root holding the device's libraries")
set(CMAKE_FIND_ROOT_PATH ${VQTCLI_ARM_SYSROOT} ${VQTCLI_STAGING_ROOT} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Header-only packages of the build machine, made usable without its /usr/include.
set(CMAKE_PROJECT_VqtCli_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/CrossHeaderOnlyPackages.cmake)

# Large-file interfaces, as Debian builds 32-bit programs: without them readdir() and stat() fail
# with EOVERFLOW where inode numbers or directory offsets need 64 bits (under qemu-arm on a
# 64-bit kernel, every ext4 directory: a directory then reads as empty). The library's public
# interface has no off_t or ino_t, so this does not change it.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
# -Wno-psabi: GCC notes that the passing of some standard-library iterators changed in GCC 7.1;
# everything here is built by one compiler, so the note is noise.
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -Wno-psabi")
