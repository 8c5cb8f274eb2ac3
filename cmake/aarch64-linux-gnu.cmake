# Cross-builds the programs for Debian's arm64 (64-bit Raspberry Pi OS, on a Raspberry Pi 3, 4, 5 or
# Zero 2 W) with Debian's cross compiler (package g++-aarch64-linux-gnu).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TEVRASK_TRIPLET aarch64-linux-gnu)
set(TEVRASK_QEMU qemu-aarch64)
set(TEVRASK_DEB_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
