# Cross build for 64-bit Windows with Debian's mingw-w64
# (g++-mingw-w64-x86-64), tested under wine64, which Debian keeps out of
# PATH in /usr/lib/wine.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(mingw_triple x86_64-w64-mingw32)
set(mingw_wine wine64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-w64.cmake)
