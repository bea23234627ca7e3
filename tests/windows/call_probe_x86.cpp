#include "call_probe.h"

// The probe is written in assembly because only there are the pushes, the
// call and the two readings of the stack pointer exactly what they look
// like: a compiler may keep its own stack adjustments around any call it
// emits, and would hide or cause the very movement being measured.
//
// cdecl: probe(fn, args, count, esp_mod16, &moved, &clobbered), result in
// eax.  ebx holds the first reading across the call and ebp the frame, so
// a callee that changed either fails the stack check or crashes the probe;
// esi and edi hold known values.
extern "C" std::int32_t talvine_call_probe(const void *fn, const std::uint32_t *args, std::uint32_t count,
                                           std::uint32_t esp_mod16, std::int32_t *moved, std::uint32_t *clobbered)
    __asm__("talvine_call_probe");

__asm__(R"(
    .text
    .globl talvine_call_probe
talvine_call_probe:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl  12(%ebp), %esi        # args
    movl  16(%ebp), %ecx        # count
    leal  (,%ecx,4), %edi       # bytes of arguments
    # Where the stack pointer will be at the call: some way below this
    # frame, rounded down to 16 bytes, plus the wanted remainder.
    movl  %esp, %edx
    subl  %edi, %edx
    subl  $32, %edx
    andl  $-16, %edx
    addl  20(%ebp), %edx
    addl  %edi, %edx            # ... and before the arguments are pushed
    movl  %edx, %esp
    movl  %esp, %ebx            # the first reading (ebx survives the call)
1:  testl %ecx, %ecx
    jz    2f
    pushl -4(%esi,%ecx,4)       # last argument first
    decl  %ecx
    jmp   1b
2:  movl  $0x51C0FFEE, %esi
    movl  $0xD1CEB0A7, %edi
    call  *8(%ebp)
    movl  %esp, %ecx            # the second reading
    subl  %ebx, %ecx
    movl  24(%ebp), %edx
    movl  %ecx, (%edx)
    xorl  %ecx, %ecx
    cmpl  $0x51C0FFEE, %esi
    je    3f
    orl   $1, %ecx
3:  cmpl  $0xD1CEB0A7, %edi
    je    4f
    orl   $2, %ecx
4:  movl  28(%ebp), %edx
    movl  %ecx, (%edx)
    leal  -12(%ebp), %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");

namespace talvine::windows {

ProbedCall call_export(const void *fn, std::span<const std::uintptr_t> args, std::uint32_t sp_mod16) {
    ProbedCall call{};
    call.result = talvine_call_probe(fn, args.data(), static_cast<std::uint32_t>(args.size()), sp_mod16 & 12u,
                                     &call.stack_moved, &call.clobbered);
    return call;
}

}  // namespace talvine::windows
