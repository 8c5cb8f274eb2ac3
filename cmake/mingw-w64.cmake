# Cross-builds the Windows programs on Debian with mingw-w64 (package g++-mingw-w64-x86-64-posix).
# The -posix compilers are named explicitly: the plain names follow the alternatives, which may
# point at the win32 thread model. The programs then run under Wine, in a prefix of the build's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine's own diagnostics off; a UTF-8 locale, without which Wine mangles names that are not
# ASCII; no debugger, which would take a crash's exit status for 0.
find_program(TEVRASK_WINE wine)
find_program(TEVRASK_WINESERVER wineserver)
if(TEVRASK_WINE)
  set(TEVRASK_WINE_ENVIRONMENT WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all
      LC_ALL=C.UTF-8 WINEDLLOVERRIDES=winedbg.exe=d)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${TEVRASK_WINE_ENVIRONMENT}
      ${TEVRASK_WINE})
endif()
