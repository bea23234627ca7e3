// Recode tables from the C library's character set converter.
#pragma once

#include <string>

namespace talvine::bench {

// The recode table that carries text from the single-byte character set
// `from` into `to` (iconv names): one pair for every byte 0x80-0xFF whose
// character `to` holds at another byte.  Empty when iconv knows neither.
std::string charset_pairs(const char *from, const char *to);

}  // namespace talvine::bench
