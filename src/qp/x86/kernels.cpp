// decode_impl.h instantiated for SSSE3 and for AVX2.
#include "qp/x86/kernels.h"

#include "platform/x86/vectors.h"
#include "qp/x86/packing.h"

namespace talvine::qp::ssse3 {
using V = x86::Ssse3;
constexpr bool kHasBitCount = false;
#define TALVINE_TARGET TALVINE_TARGET_SSSE3
#include "qp/x86/decode_impl.h"
#undef TALVINE_TARGET
}  // namespace talvine::qp::ssse3

namespace talvine::qp::avx2 {
using V = x86::Avx2;
constexpr bool kHasBitCount = true;
#define TALVINE_TARGET __attribute__((target("avx2,popcnt")))
#include "qp/x86/decode_impl.h"
#undef TALVINE_TARGET
}  // namespace talvine::qp::avx2
