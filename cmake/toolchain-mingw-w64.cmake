# What the two mingw-w64 toolchain files share: the including file sets
# mingw_triple (i686-w64-mingw32 or x86_64-w64-mingw32), CMAKE_SYSTEM_PROCESSOR
# and mingw_wine, the wine loader that runs the target's programs.
#
# The posix thread model is chosen on purpose: with gcc 12 the win32 model
# lacks std::thread, std::mutex and std::call_once, while the posix one has
# the whole standard library.  Its winpthread is linked statically into
# Talvine.dll (see cmake/windows.cmake), so the DLL still imports from
# system DLLs only.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)
set(CMAKE_DLLTOOL ${mingw_triple}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# lld-link, the MSVC-compatible linker, writes the MSVC import library.
find_program(TALVINE_LLD_LINK NAMES lld-link lld-link-14 REQUIRED)

# ctest runs the Windows programs under wine.
find_program(TALVINE_WINE NAMES ${mingw_wine} PATHS /usr/lib/wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TALVINE_WINE})
