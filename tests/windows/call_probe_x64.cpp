#include "call_probe.h"

// The probe is written in assembly because only there is it certain what
// the registers hold at the call and right after it.
//
// probe(fn, args, count, &moved, &clobbered) in the x64 convention (rcx,
// rdx, r8, r9, then the stack), result in eax.  rbp holds the frame across
// the call, so a callee that changed it crashes the probe; rbx, rsi, rdi,
// r12 to r15 and xmm6 to xmm15 hold known values (bits 0 to 16 of the
// mask, in the order of kWatchedRegisters).  The upper halves of ymm6 to
// ymm15 belong to the callee and are not watched.
extern "C" std::int32_t talvine_call_probe(const void *fn, const std::uint64_t *args, std::uint64_t count,
                                           std::int64_t *moved, std::uint32_t *clobbered)
    __asm__("talvine_call_probe");

__asm__(R"(
    .section .rdata,"dr"
    .balign 16
talvine_probe_values:           # rbx, rsi, rdi, r12 to r15, then xmm6 to xmm15
    .quad 0x5EED0B1E55ED1111, 0x5EED0B1E55ED2222, 0x5EED0B1E55ED3333, 0x5EED0B1E55ED4444
    .quad 0x5EED0B1E55ED5555, 0x5EED0B1E55ED6666, 0x5EED0B1E55ED7777, 0
    .irp n,6,7,8,9,10,11,12,13,14,15
    .quad 0x3C3C0000A5A50000 + \n, 0x0F0F0000C3C30000 + (\n << 40)
    .endr
    .set xmm_values, talvine_probe_values + 64

    # A watched register against its known value: the bit is set in r10d
    # when they differ.
    .macro check_gpr reg, index
    cmpq  talvine_probe_values+8*\index(%rip), %\reg
    je    1f
    orl   $(1 << \index), %r10d
1:
    .endm

    .text
    .globl talvine_call_probe
talvine_call_probe:
    pushq %rbp
    movq  %rsp, %rbp            # rbp = 0 mod 16: the caller's call pushed 8 bytes
    movq  %rcx, 16(%rbp)        # fn and moved into their home space
    movq  %r9, 40(%rbp)         # (clobbered is at 48(%rbp))
    pushq %rbx
    pushq %rsi
    pushq %rdi
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq  $168, %rsp            # xmm6 to xmm15 at -224(%rbp), the expected rsp at -64(%rbp)
    .irp n,6,7,8,9,10,11,12,13,14,15
    movdqu %xmm\n, -224+16*(\n-6)(%rbp)
    .endr

    # Room for the arguments, at least the four slots of home space, in
    # whole 16 bytes so that the stack pointer stays 0 mod 16 at the call.
    movq  %r8, %rax
    cmpq  $4, %rax
    jae   1f
    movl  $4, %eax
1:  leaq  15(,%rax,8), %rax
    andq  $-16, %rax
    subq  %rax, %rsp
    xorl  %ecx, %ecx
2:  cmpq  %r8, %rcx
    jae   3f
    movq  (%rdx,%rcx,8), %rax
    movq  %rax, (%rsp,%rcx,8)
    incq  %rcx
    jmp   2b
3:  movq  %rsp, -64(%rbp)
    movq  (%rsp), %rcx
    movq  8(%rsp), %rdx
    movq  16(%rsp), %r8
    movq  24(%rsp), %r9

    movq  talvine_probe_values+0(%rip), %rbx
    movq  talvine_probe_values+8(%rip), %rsi
    movq  talvine_probe_values+16(%rip), %rdi
    movq  talvine_probe_values+24(%rip), %r12
    movq  talvine_probe_values+32(%rip), %r13
    movq  talvine_probe_values+40(%rip), %r14
    movq  talvine_probe_values+48(%rip), %r15
    .irp n,6,7,8,9,10,11,12,13,14,15
    movdqu xmm_values+16*(\n-6)(%rip), %xmm\n
    .endr
    movq  16(%rbp), %rax
    call  *%rax

    movq  %rsp, %r10
    subq  -64(%rbp), %r10
    movq  40(%rbp), %r11
    movq  %r10, (%r11)
    xorl  %r10d, %r10d
    check_gpr rbx, 0
    check_gpr rsi, 1
    check_gpr rdi, 2
    check_gpr r12, 3
    check_gpr r13, 4
    check_gpr r14, 5
    check_gpr r15, 6
    .irp n,6,7,8,9,10,11,12,13,14,15
    movdqu   xmm_values+16*(\n-6)(%rip), %xmm0
    pcmpeqb  %xmm\n, %xmm0
    pmovmskb %xmm0, %r11d
    cmpl     $0xFFFF, %r11d
    je       1f
    orl      $(1 << (\n+1)), %r10d
1:
    .endr
    movq  48(%rbp), %r11
    movl  %r10d, (%r11)

    .irp n,6,7,8,9,10,11,12,13,14,15
    movdqu -224+16*(\n-6)(%rbp), %xmm\n
    .endr
    leaq  -56(%rbp), %rsp
    popq  %r15
    popq  %r14
    popq  %r13
    popq  %r12
    popq  %rdi
    popq  %rsi
    popq  %rbx
    popq  %rbp
    ret
)");

namespace talvine::windows {

ProbedCall call_export(const void *fn, std::span<const std::uintptr_t> args, std::uint32_t) {
    ProbedCall call{};
    std::int64_t moved = 0;
    call.result = talvine_call_probe(fn, args.data(), args.size(), &moved, &call.clobbered);
    call.stack_moved = static_cast<std::int32_t>(moved);
    return call;
}

}  // namespace talvine::windows
