#include "goals.h"

namespace talvine::bench {
namespace {

constexpr const char *kChosen = nullptr;
constexpr const char *kEverySize = nullptr;
constexpr const char *kEverySimd = "*";

constexpr Goal kGoals[] = {
    // Base64 as fast as the fastest libraries at 64 KiB, memory-bound at
    // 16 MiB, and a 64-byte call as quick as the quickest.
    {"encode", "64KiB", kChosen, Versus::kMemcpy, nullptr, 0.50},
    {"encode-w76", "64KiB", kChosen, Versus::kMemcpy, nullptr, 0.35},
    {"encode-w76", "64KiB", kChosen, Versus::kRow, "encode", 0.75},
    {"decode", "64KiB", kChosen, Versus::kMemcpy, nullptr, 0.42},
    {"decode-w76", "64KiB", kChosen, Versus::kMemcpy, nullptr, 0.30},
    {"encode", "64B", kChosen, Versus::kCoder, "openssl", 1.5},
    {"encode", "16MiB", kChosen, Versus::kMemcpy, nullptr, 0.90},
    {"decode", "16MiB", kChosen, Versus::kMemcpy, nullptr, 0.90},
    // The portable code twice as fast as OpenSSL and GLib, and no SIMD
    // back-end slower than it.
    {"encode", kEverySize, "scalar", Versus::kCoder, "openssl", 2.0},
    {"encode", kEverySize, "scalar", Versus::kCoder, "glib", 2.0},
    {"encode-w76", kEverySize, "scalar", Versus::kCoder, "glib", 2.0},
    {"decode", kEverySize, "scalar", Versus::kCoder, "openssl", 2.0},
    {"decode", kEverySize, "scalar", Versus::kCoder, "glib", 2.0},
    {"decode-w76", kEverySize, "scalar", Versus::kCoder, "openssl", 2.0},
    {"decode-w76", kEverySize, "scalar", Versus::kCoder, "glib", 2.0},
    {"encode", kEverySize, kEverySimd, Versus::kCoder, "scalar", 1.0},
    {"encode-w76", kEverySize, kEverySimd, Versus::kCoder, "scalar", 1.0},
    {"decode", kEverySize, kEverySimd, Versus::kCoder, "scalar", 1.0},
    {"decode-w76", kEverySize, kEverySimd, Versus::kCoder, "scalar", 1.0},
    // Quoted-printable and translation at SIMD speed; a short translation
    // pays little for building its map.
    {"qp-prose", "64KiB", kChosen, Versus::kMemcpy, nullptr, 0.15},
    {"qp-cyrillic", "64KiB", kChosen, Versus::kCoder, "plain-loop", 5.0},
    {"translate-dense", "64KiB", kChosen, Versus::kCoder, "plain-loop", 2.5},
    {"translate-dense", "64KiB", kChosen, Versus::kRate, nullptr, 1.40},
    {"translate-dense", "64B", kChosen, Versus::kTimeOf, "plain-loop", 2.0},
};

}  // namespace

std::span<const Goal> goals() { return kGoals; }

}  // namespace talvine::bench
