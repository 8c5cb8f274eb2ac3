# What the cross builds for Debian's arm64 and armhf share (cmake/aarch64-linux-gnu.cmake and
# cmake/arm-linux-gnueabihf.cmake, which first set TEVRASK_TRIPLET, TEVRASK_QEMU, the name of
# qemu-user for the architecture, and TEVRASK_DEB_ARCHITECTURE, dpkg's name of it): Debian's cross
# compilers of the triplet, the libraries of its architecture that multiarch installs beside the
# machine's own (libzip, zlib and GoogleTest, found by that architecture's pkg-config and in its
# lib/TRIPLET directories), and qemu-user to run its programs for the tests
# (tools/install-cross-deps installs them all).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TEVRASK_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TEVRASK_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TEVRASK_TRIPLET})
set(PKG_CONFIG_EXECUTABLE ${TEVRASK_TRIPLET}-pkg-config)

# The unit tests run under qemu-user, with the cross compiler's C library (-L, its root) for the
# programs' loader and libraries, and multiarch's for the rest.
find_program(TEVRASK_QEMU_PROGRAM ${TEVRASK_QEMU}-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TEVRASK_QEMU_PROGRAM} -L /usr/${TEVRASK_TRIPLET})
