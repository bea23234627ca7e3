// The translation that a job runs over its bytes: none, a pair table read
// from a file, or the table between two charsets, with the bytes that the
// target charset cannot hold.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "charsets.h"
#include "io.h"

namespace talvine::tool {

class Recode {
public:
    Recode() = default;  // no translation

    // A pair table as the library reads it, forward or reverse.
    Recode(const std::string &table, bool reverse);

    // From one charset to another.  Unless `keep_unmapped`, a byte that
    // `from` leaves undefined or whose character `to` lacks stops the job.
    Recode(const CharsetTable &table, bool keep_unmapped);

    // Translates, in place, the longest prefix of p[0, n) that holds no
    // byte which stops the job, and returns its length.
    std::size_t run(char *p, std::size_t n) const;

    // The failure for the byte b, found at `place`, that stopped the job.
    Failure stopped_at(unsigned char b, const std::string &place) const;

private:
    // Forward pairs, one for each byte that changes: however long the table
    // that they come from, the library reads at most 510 bytes a call.
    std::string pairs_;
    std::array<CharsetTable::Fate, 256> stop_{};  // Kept where a byte may pass
    bool any_stop_ = false;
    std::string from_, to_;
};

}  // namespace talvine::tool
