// The five exports as a host reaches them: through function pointers, so
// that one set of checks runs against the native library and, under wine,
// against the DLL (by GetProcAddress, or through wrappers that watch the
// stack pointer).
#pragma once

#include <cstdint>

#include "talvine.h"

namespace talvine::cases {

struct Api {
    std::int32_t(TALVINE_CALL *get_version)();
    std::int32_t(TALVINE_CALL *xlt)(const char *, char **, std::int32_t, std::int32_t);
    std::int32_t(TALVINE_CALL *encode)(const void *, const char *, std::int32_t, char **, std::int32_t *,
                                       std::int32_t);
    std::int32_t(TALVINE_CALL *decode_b64)(const char *, const char *, char **, std::int32_t *);
    std::int32_t(TALVINE_CALL *decode_qp)(const char *, const char *, char **, std::int32_t *);
};

}  // namespace talvine::cases
