// The one macro that every export definition carries: C linkage, the
// public export attribute, the calling convention, and stack realignment.
//
// On i386 gcc assumes a stack aligned to its preferred boundary at function
// entry (16 bytes by default; the library's own code is built for 32, see
// CMakeLists.txt), but hosts built with other compilers or languages only
// guarantee 4 bytes.  SSE and AVX spills to the stack would then fault, so
// every entry point realigns the stack itself, to that boundary; everything
// it calls may then rely on gcc's assumption.
#pragma once

#include "talvine.h"

#if defined(__i386__)
#  define TALVINE_REALIGN __attribute__((force_align_arg_pointer))
#else
#  define TALVINE_REALIGN
#endif

#define TALVINE_ENTRY(type) extern "C" TALVINE_EXPORT TALVINE_REALIGN type TALVINE_CALL
