# Cross build for 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686),
# tested under wine (wine32:i386).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(mingw_triple i686-w64-mingw32)
set(mingw_wine wine)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-w64.cmake)
