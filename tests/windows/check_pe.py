#!/usr/bin/env python3
"""Checks the built Talvine.dll as a Windows loader and host see it: the
machine, the export table, the imports, the single version resource and
its contents.  The 32-bit (x86) DLL exports stdcall's decorated names, the
64-bit (x64) one the plain names; both have the same ordinals, imports and
version resource.

Usage: check_pe.py DLL VERSION ARCH   (VERSION as four numbers, e.g.
2.41.0.0; ARCH x86 or x64)
Prints one line per difference; exit status 0 only when there is none."""

import sys

import pefile

# Ordinal, decorated name, plain name.
FUNCTIONS = [
    (1, "_fnDecoderB64@16", "fnDecoderB64"),
    (2, "_fnDecoderQP@16", "fnDecoderQP"),
    (3, "_fnEncoderB64@24", "fnEncoderB64"),
    (4, "_fnGetDLLVer@0", "fnGetDLLVer"),
    (5, "_fnTalvineXLT@16", "fnTalvineXLT"),
]
ARCHES = {
    "x86": (0x14C, [(ordinal, decorated) for ordinal, decorated, _ in FUNCTIONS]),   # IMAGE_FILE_MACHINE_I386
    "x64": (0x8664, [(ordinal, plain) for ordinal, _, plain in FUNCTIONS]),         # IMAGE_FILE_MACHINE_AMD64
}
IMPORTS = {"kernel32.dll", "msvcrt.dll"}
RUNTIME_DLL_PREFIXES = ("libgcc", "libstdc++", "libwinpthread")
STRING_KEYS = {
    "CompanyName", "FileDescription", "FileVersion", "InternalName",
    "LegalCopyright", "OriginalFilename", "PrivateBuild", "ProductName",
    "ProductVersion",
}
RT_VERSION = 16


def check_header(pe, machine, fail):
    if pe.FILE_HEADER.Machine != machine:
        fail(f"machine {pe.FILE_HEADER.Machine:#x}, want {machine:#x}")
    if not pe.is_dll():
        fail("not a DLL")


def check_exports(pe, want, fail):
    exports = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    if exports is None:
        fail("no export table")
        return
    got = [(s.ordinal, s.name.decode() if s.name else None) for s in exports.symbols]
    if got != want:
        fail(f"exports {got}, want {want}")
    for s in exports.symbols:
        if s.forwarder is not None or not s.address:
            fail(f"export {s.name} is no function of the DLL")
    if exports.name != b"Talvine.dll":
        fail(f"export module name {exports.name!r}")


def check_imports(pe, fail):
    got = {e.dll.decode().lower() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    for dll in sorted(got):
        if dll.startswith(RUNTIME_DLL_PREFIXES):
            fail(f"imports from the language runtime DLL {dll}")
    if got != IMPORTS:
        fail(f"imports from {sorted(got)}, want {sorted(IMPORTS)}")
    if hasattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT"):
        fail("has delay-load imports")


def check_one_version_resource(pe, fail):
    resources = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    types = resources.entries if resources else []
    if [t.id for t in types] != [RT_VERSION]:
        fail(f"resource types {[t.id or t.name for t in types]}, want [{RT_VERSION}]")
        return
    names = types[0].directory.entries
    if [n.id for n in names] != [1]:
        fail(f"version resource ids {[n.id or n.name for n in names]}, want [1]")
        return
    languages = [lang.id for lang in names[0].directory.entries]
    if languages != [0]:
        fail(f"version resource languages {languages}, want [0] (neutral)")


def check_fixed_part(pe, version, fail):
    parts = [int(p) for p in version.split(".")]
    ms, ls = parts[0] << 16 | parts[1], parts[2] << 16 | parts[3]
    want = {
        "Signature": 0xFEEF04BD,
        "FileVersionMS": ms, "FileVersionLS": ls,
        "ProductVersionMS": ms, "ProductVersionLS": ls,
        "FileFlagsMask": 0x3F,
        "FileFlags": 0x08,       # VS_FF_PRIVATEBUILD
        "FileOS": 0x40004,       # VOS_NT_WINDOWS32
        "FileType": 2,           # VFT_DLL
        "FileSubtype": 0,
        "FileDateMS": 0, "FileDateLS": 0,
    }
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        fail("no version information")
        return
    fixed = pe.VS_FIXEDFILEINFO[0]
    for field, value in want.items():
        if getattr(fixed, field) != value:
            fail(f"{field} {getattr(fixed, field):#x}, want {value:#x}")


def check_strings(pe, version, fail):
    text = ", ".join(version.split("."))
    string_tables, translations = [], []
    for block in (pe.FileInfo[0] if hasattr(pe, "FileInfo") else []):
        if block.Key == b"StringFileInfo":
            string_tables += block.StringTable
        elif block.Key == b"VarFileInfo":
            translations += [v.entry for v in block.Var]
    if [t.LangID for t in string_tables] != [b"000004b0"]:
        fail(f"string tables {[t.LangID for t in string_tables]}, want [b'000004b0']")
        return
    strings = {k.decode(): v.decode() for k, v in string_tables[0].entries.items()}
    if set(strings) != STRING_KEYS:
        fail(f"string keys {sorted(strings)}, want {sorted(STRING_KEYS)}")
    want = {"FileVersion": text, "ProductVersion": text, "OriginalFilename": "Talvine.dll"}
    for key in sorted(STRING_KEYS):
        value = strings.get(key, "")
        if key in want and value != want[key]:
            fail(f"{key} {value!r}, want {want[key]!r}")
        elif not value:
            fail(f"{key} is empty")
    if translations != [{b"Translation": "0x0000 0x04b0"}]:
        fail(f"translations {translations}, want 0x0000 0x04b0")


def main(dll, version, arch):
    failures = []
    pe = pefile.PE(dll)
    machine, exports = ARCHES[arch]
    check_header(pe, machine, failures.append)
    check_exports(pe, exports, failures.append)
    for check in (check_imports, check_one_version_resource):
        check(pe, failures.append)
    check_fixed_part(pe, version, failures.append)
    check_strings(pe, version, failures.append)
    for line in failures:
        print(f"{dll}: {line}")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[3] not in ARCHES:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
