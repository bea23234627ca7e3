// decode_impl.h instantiated for SSSE3 and for AVX2.
//
// kClassesAhead: how many blocks before the one that a turn decodes it
// classifies the text.  Classified in the turn that needs them, the next
// block's classes begin each turn's longest chain (load, classes, masks,
// table loads, stores); on AVX2 in 64-bit code, classified a turn earlier,
// they are ready when it begins (4-5% less time at 64 KiB; three blocks
// ahead measured slower again).  SSSE3 measured no faster for it and slower
// on short texts, and 32-bit code, whose eight registers then hold one
// more block of classes, no faster.
#include "qp/x86/kernels.h"

#include "platform/x86/vectors.h"
#include "qp/x86/packing.h"

namespace talvine::qp::ssse3 {
using V = x86::Ssse3;
constexpr bool kHasBitCount = false;
constexpr std::size_t kClassesAhead = 1;
#define TALVINE_TARGET TALVINE_TARGET_SSSE3
#include "qp/x86/decode_impl.h"
#undef TALVINE_TARGET
}  // namespace talvine::qp::ssse3

namespace talvine::qp::avx2 {
using V = x86::Avx2;
constexpr bool kHasBitCount = true;
constexpr std::size_t kClassesAhead = sizeof(void *) == 8 ? 2 : 1;
#define TALVINE_TARGET __attribute__((target("avx2,popcnt")))
#include "qp/x86/decode_impl.h"
#undef TALVINE_TARGET
}  // namespace talvine::qp::avx2
