# Cross-builds the programs for Debian's armhf (32-bit Raspberry Pi OS on a Raspberry Pi 2 or
# later: Debian's compiler makes ARMv7 code) with Debian's cross compiler (package
# g++-arm-linux-gnueabihf).
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(TEVRASK_TRIPLET arm-linux-gnueabihf)
set(TEVRASK_QEMU qemu-arm)
set(TEVRASK_DEB_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
