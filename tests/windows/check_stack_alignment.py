#!/usr/bin/env python3
"""Checks in the disassembly of Talvine.dll that no code relies on a stack
alignment that the host does not give.  Such a fault needs the right kernel
and the right spill to show at run time, so the code itself is checked.

x86: a host built with another compiler may call with a stack aligned to 4
bytes only; code that gcc compiled for its own 16-byte assumption would
then fault on the first aligned vector spill.  So every export must
realign the stack before it calls anything or touches a vector register.
An export that neither calls nor uses vector registers (fnGetDLLVer) needs
no realignment.

x64: the convention gives 16 bytes, and gcc cannot realign the stack of a
Windows x64 function to the 32 bytes that an aligned move of a ymm
register needs, yet it may still spill one with vmovaps or vmovdqa, which
then faults half of the time.  So no aligned 32-byte move may touch the
stack: none through %rsp, nor through %rbp in a function that sets %rbp
from %rsp as a frame pointer (elsewhere gcc uses it as any other register,
for the output pointer of a streamed store, say).  Should one appear,
compiling with -Wa,-muse-unaligned-vector-move makes the assembler write
unaligned moves.

Usage: check_stack_alignment.py OBJDUMP DLL ARCH   (ARCH x86 or x64)
Prints one line per fault; exit status 0 only when there is none."""

import re
import subprocess
import sys

EXPORTS = ["_fnDecoderB64@16", "_fnDecoderQP@16", "_fnEncoderB64@24", "_fnGetDLLVer@0", "_fnTalvineXLT@16"]

FUNCTION = re.compile(r"^[0-9a-f]+ <(?P<name>[^>]+)>:$")
INSTRUCTION = re.compile(r"^\s*[0-9a-f]+:\s+(?P<mnemonic>\S+)\s*(?P<operands>.*)$")
REALIGN = re.compile(r"^\$0xffffff[ef]0,%esp$")   # and $-16,%esp or and $-32,%esp
VECTOR_REGISTER = re.compile(r"%[xy]mm\d")
TARGET = re.compile(r"<(?P<symbol>[^+>]+)(\+0x[0-9a-f]+)?>")
ALIGNED_MOVE = re.compile(r"^v?mov(aps|apd|dqa|dqa32|dqa64|ntdq|ntdqa|ntps|ntpd)$")
WIDE_REGISTER = re.compile(r"%[yz]mm\d")
STACK_POINTER_OPERAND = re.compile(r"\(%[re]sp[,)]")
FRAME_POINTER_OPERAND = re.compile(r"\(%[re]bp[,)]")
FRAME_FROM_STACK = re.compile(r"^(-?0x[0-9a-f]+)?\(%rsp\),%rbp$|^%rsp,%rbp$")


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


def exports_realign(bodies):
    for name in EXPORTS:
        if name not in bodies:
            yield f"{name}: not found in the disassembly"
        elif (use := first_unaligned_use(name, bodies[name])) is not None:
            yield f"{name}: '{use}' before the stack is realigned"


def touches_stack(operands, has_frame):
    return STACK_POINTER_OPERAND.search(operands) or (has_frame and FRAME_POINTER_OPERAND.search(operands))


def no_wide_aligned_stack_moves(bodies):
    for name, body in bodies.items():
        has_frame = any(mnemonic in ("mov", "lea") and FRAME_FROM_STACK.match(operands) for mnemonic, operands in body)
        for mnemonic, operands in body:
            if ALIGNED_MOVE.match(mnemonic) and WIDE_REGISTER.search(operands) and touches_stack(operands, has_frame):
                yield f"{name}: '{mnemonic} {operands}' needs a stack aligned to more than 16 bytes"


CHECKS = {"x86": exports_realign, "x64": no_wide_aligned_stack_moves}


def main(objdump, dll, arch):
    disassembly = subprocess.run([objdump, "-d", "--no-show-raw-insn", dll],
                                 check=True, capture_output=True, text=True).stdout
    failures = list(CHECKS[arch](functions(disassembly)))
    for line in failures:
        print(f"{dll}: {line}")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[3] not in CHECKS:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
