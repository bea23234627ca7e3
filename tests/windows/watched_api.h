// The shared case tables' Api over a loaded Talvine.dll, with every call
// made through the call probe: the stack pointer must be where it was after
// each call and the preserved registers must keep their values; on i386 the
// remainder of the stack pointer modulo 16 at the call can be chosen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cases/api.h"

namespace talvine::windows {

// The exports in ordinal order.
enum Export : std::size_t { kDecoderB64, kDecoderQP, kEncoderB64, kGetDLLVer, kTalvineXLT, kExportCount };

struct ExportName {
    const char *decorated;  // the 32-bit DLL's export-table name
    const char *plain;      // talvine.h's name, the 64-bit DLL's export-table name
    std::uint16_t ordinal;
};

inline constexpr std::array<ExportName, kExportCount> kExportNames{{
    {"_fnDecoderB64@16", "fnDecoderB64", 1},
    {"_fnDecoderQP@16", "fnDecoderQP", 2},
    {"_fnEncoderB64@24", "fnEncoderB64", 3},
    {"_fnGetDLLVer@0", "fnGetDLLVer", 4},
    {"_fnTalvineXLT@16", "fnTalvineXLT", 5},
}};

// The 32-bit DLL exports stdcall's decorated names, the 64-bit one the
// plain names of the one x64 convention.
inline const char *exported_name(const ExportName &e) { return sizeof(void *) == 4 ? e.decorated : e.plain; }

using Targets = std::array<const void *, kExportCount>;

// Points the watched Api at `targets`.  There is one set of wrappers, so
// one module's exports are watched at a time.
cases::Api watched_api(const Targets &targets);

// The remainder modulo 16 of the stack pointer at every following call,
// one of kCallRemainders: 0 as gcc's callers keep it, 4, 8 or 12 as a
// 4-byte-aligned i386 host may.
void set_call_remainder(std::uint32_t sp_mod16);

// One line for every export that, in a call since the last time, left the
// stack pointer elsewhere than it was before the arguments were pushed, or
// changed a register that it must preserve.
std::vector<std::string> take_call_failures();

}  // namespace talvine::windows
