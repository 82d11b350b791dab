# Cross-builds for 64-bit ARM with Debian's cross compiler, against the arm64 packages of the
# dependencies that multiarch installs beside the native ones. Programs built here run under
# qemu-user, both at build time and as tests.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_ASM_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

# Headers are shared between the architectures; libraries and pkg-config files are not. The file is
# read again for each compiler check, in folders that go away, so the first reading decides.
if(NOT DEFINED ENV{TESSEL_CROSS_PKG_CONFIG})
    set(ENV{TESSEL_CROSS_PKG_CONFIG} "${CMAKE_BINARY_DIR}/pkgconfig")
    set(ENV{PKG_CONFIG_LIBDIR}
        "$ENV{TESSEL_CROSS_PKG_CONFIG}:/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")

    # Leptonica's development package cannot be installed for two architectures at once. Its
    # headers are the native package's, and the arm64 library is the runtime package's.
    file(MAKE_DIRECTORY "$ENV{TESSEL_CROSS_PKG_CONFIG}")
    file(CREATE_LINK /usr/lib/aarch64-linux-gnu/liblept.so.5
        "$ENV{TESSEL_CROSS_PKG_CONFIG}/liblept.so" SYMBOLIC)
    file(WRITE "$ENV{TESSEL_CROSS_PKG_CONFIG}/lept.pc" "\
Name: lept
Description: Leptonica, for arm64
Version: 1.82.0
Cflags: -I/usr/include/leptonica
Libs: -L$ENV{TESSEL_CROSS_PKG_CONFIG} -llept
")
endif()
