# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads,
# so std::thread and std::mutex work). KORVI_WINDOWS_PREFIX, or the
# environment variable of that name, points at the prefix that
# scripts/windows/deps builds; its libraries and pkg-config files are used
# and the host's never are.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVI_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVI_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVI_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVI_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${KORVI_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${KORVI_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

if(NOT KORVI_WINDOWS_PREFIX AND DEFINED ENV{KORVI_WINDOWS_PREFIX})
  set(KORVI_WINDOWS_PREFIX "$ENV{KORVI_WINDOWS_PREFIX}")
endif()
# try_compile projects run with a fresh cache: hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVI_WINDOWS_PREFIX KORVI_MINGW_EMULATOR)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVI_MINGW_TRIPLE})
if(KORVI_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${KORVI_WINDOWS_PREFIX}")
  set(ENV{PKG_CONFIG_LIBDIR} "${KORVI_WINDOWS_PREFIX}/lib/pkgconfig:${KORVI_WINDOWS_PREFIX}/share/pkgconfig")
  # The .pc files carry the prefix as an absolute path already.
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
# The prefix holds static libraries: link what they need in turn.
set(PKG_CONFIG_ARGN --static CACHE STRING "Arguments pkg-config gets")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run through Wine when CMake or CTest runs them. The
# dependency builds turn that off: they run nothing.
if(NOT DEFINED KORVI_MINGW_EMULATOR)
  set(KORVI_MINGW_EMULATOR ON)
endif()
if(KORVI_MINGW_EMULATOR)
  find_program(KORVI_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
endif()
if(KORVI_MINGW_EMULATOR AND KORVI_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${KORVI_WINE}")
endif()
