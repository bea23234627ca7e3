#include "recode.h"

#include <cstdint>

#include "io.h"
#include "streams.h"
#include "talvine.h"

namespace talvine::tool {
namespace {

std::string hex(unsigned char b) {
    return std::string("0x") + kHexDigits[b >> 4] + kHexDigits[b & 15];
}

}  // namespace

// The table is reduced to its effect with the library itself: bytes 1 to
// 255 are translated once, in the table's direction, and each byte that
// changes becomes a forward pair.  So the table is read once per run, and
// each later call reads at most 255 pairs.
Recode::Recode(const std::string &table, bool reverse) {
    char bytes[255];
    for (int b = 1; b <= 255; ++b) bytes[b - 1] = static_cast<char>(b);
    char *p = bytes;
    fnTalvineXLT(table.c_str(), &p, sizeof bytes, reverse ? 0 : 1);
    for (int b = 1; b <= 255; ++b) {
        if (bytes[b - 1] == static_cast<char>(b)) continue;
        pairs_ += static_cast<char>(b);
        pairs_ += bytes[b - 1];
    }
}

Recode::Recode(const CharsetTable &table, bool keep_unmapped)
    : pairs_(table.pairs), from_(table.from), to_(table.to) {
    if (keep_unmapped) return;
    for (int b = 0; b < 256; ++b) {
        const bool stops = table.fate[b] == CharsetTable::UndefinedInSource || table.fate[b] == CharsetTable::MissingInTarget;
        stop_[b] = stops ? table.fate[b] : CharsetTable::Kept;
        any_stop_ = any_stop_ || stops;
    }
}

std::size_t Recode::run(char *p, std::size_t n) const {
    std::size_t good = any_stop_ ? 0 : n;
    while (good < n && stop_[static_cast<unsigned char>(p[good])] == CharsetTable::Kept) ++good;
    // A positive count takes zero bytes as ordinary bytes (no pair matches
    // them); a count of 0 would measure the text instead.
    if (!pairs_.empty() && good != 0)
        library_count(fnTalvineXLT(pairs_.c_str(), &p, static_cast<std::int32_t>(good), 1), 0);
    return good;
}

Failure Recode::stopped_at(unsigned char b, const std::string &place) const {
    if (stop_[b] == CharsetTable::UndefinedInSource) return {place, "byte " + hex(b) + " is not defined in " + from_};
    return {place, "byte " + hex(b) + " of " + from_ + " has no counterpart in " + to_};
}

}  // namespace talvine::tool
