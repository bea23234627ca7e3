#!/usr/bin/env python3
"""Checks in the disassembly of Talvine.dll that every export realigns the
stack before it calls anything or touches a vector register.

A host built with another compiler may call with a stack aligned to 4
bytes only; code that gcc compiled for its own 16-byte assumption would
then fault on the first aligned vector spill.  Such a fault needs the
right kernel and the right spill to show at run time, so the entry code
itself is checked here.  An export that neither calls nor uses vector
registers (fnGetDLLVer) needs no realignment.

Usage: check_realign.py OBJDUMP DLL
Prints one line per export that fails; exit status 0 only when none does."""

import re
import subprocess
import sys

EXPORTS = ["_fnDecoderB64@16", "_fnDecoderQP@16", "_fnEncoderB64@24", "_fnGetDLLVer@0", "_fnTalvineXLT@16"]

FUNCTION = re.compile(r"^[0-9a-f]+ <(?P<name>[^>]+)>:$")
INSTRUCTION = re.compile(r"^\s*[0-9a-f]+:\s+(?P<mnemonic>\S+)\s*(?P<operands>.*)$")
REALIGN = re.compile(r"^\$0xffffff[ef]0,%esp$")   # and $-16,%esp or and $-32,%esp
VECTOR_REGISTER = re.compile(r"%[xy]mm\d")
TARGET = re.compile(r"<(?P<symbol>[^+>]+)(\+0x[0-9a-f]+)?>")


def functions(disassembly):
    """Instruction lists (mnemonic, operands) by function name, in address order."""
    bodies, current = {}, None
    for line in disassembly.splitlines():
        if match := FUNCTION.match(line):
            current = bodies.setdefault(match["name"], [])
        elif current is not None and (match := INSTRUCTION.match(line)):
            current.append((match["mnemonic"], match["operands"]))
    return bodies


def first_unaligned_use(name, body):
    """The first instruction of function `name` that relies on the stack's
    alignment before the stack is realigned, or None when there is none."""
    for mnemonic, operands in body:
        if mnemonic == "and" and REALIGN.match(operands):
            return None
        target = TARGET.search(operands)
        leaves = mnemonic.startswith("call") or (mnemonic.startswith("jmp") and (not target or target["symbol"] != name))
        if leaves or VECTOR_REGISTER.search(operands):
            return f"{mnemonic} {operands}"
    return None


def main(objdump, dll):
    disassembly = subprocess.run([objdump, "-d", "--no-show-raw-insn", dll],
                                 check=True, capture_output=True, text=True).stdout
    bodies = functions(disassembly)
    failures = []
    for name in EXPORTS:
        if name not in bodies:
            failures.append(f"{name}: not found in the disassembly")
        elif (use := first_unaligned_use(name, bodies[name])) is not None:
            failures.append(f"{name}: '{use}' before the stack is realigned")
    for line in failures:
        print(f"{dll}: {line}")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
