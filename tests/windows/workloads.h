// Calls of every export over inputs long enough that block kernels, not
// just the scalar head and tail, do the work.
#pragma once

#include <string>
#include <vector>

#include "cases/api.h"

namespace talvine::windows {

// Encodes, decodes (Base64 and quoted-printable, with and without a table)
// and translates one long pseudo-random text.  Appends a line to `failures`
// for every decoded text that differs from the original, and returns all
// that the calls produced (bytes, counts and results), so that two runs
// can be compared byte for byte.
std::string long_text_transcript(const cases::Api &api, std::vector<std::string> &failures);

}  // namespace talvine::windows
