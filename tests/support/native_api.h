// The shared case checks, pointed at the library linked into the test.
#pragma once

#include "cases/api.h"

namespace talvine::support {

inline constexpr cases::Api kNativeApi{&fnGetDLLVer, &fnTalvineXLT, &fnEncoderB64, &fnDecoderB64, &fnDecoderQP};

}  // namespace talvine::support
