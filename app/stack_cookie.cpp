// The stack cookies' guard word and what a mismatch does, in place of libssp's,
// whose failure path writes to a terminal through the C runtime and whose guard
// comes from the old CryptoAPI: some 1,000 bytes an exe.
//
// Built without the cookies and without link-time optimisation (app/CMakeLists.txt):
// the guard is drawn before any function with a cookie has run, and the code
// the compiler emits for each check must find these two symbols at the link.
#include <windows.h>
#include <ntsecapi.h>

#include <cstdint>

#include "setup/exit_codes.h"

extern "C" {

std::uintptr_t __stack_chk_guard;

// A smashed frame: nothing of the program, the abnormal end's log line and box
// included, may run any more, since what the overflow wrote may be what they
// would use; the process ends here, with the code of a fault of the program.
[[noreturn, gnu::no_stack_protector]] void __stack_chk_fail() {
    TerminateProcess(GetCurrentProcess(), setup::kInternalFault);
    // Only where the system refused that: the processor's fast failure, which
    // no handler sees; before Windows 8 the same instruction would fault into
    // them, so it is taken only where the system says it has it.
    if (IsProcessorFeaturePresent(PF_FASTFAIL_AVAILABLE))
        asm volatile("int $0x29" : : "c"(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE));  // __fastfail
    for (;;) Sleep(INFINITE);
}

}  // extern "C"

namespace {

// First of all the program's constructors (101: the first priority a program
// may give); only the runtime's start-up, which has no cookies, runs before.
[[gnu::constructor(101), gnu::no_stack_protector]] void drawStackGuard() {
    std::uintptr_t guard = 0;
    if (!RtlGenRandom(&guard, sizeof guard) || guard == 0) {
        // Never seen to fail; then what differs from run to run, as Microsoft's
        // C runtime draws its cookie from.
        guard ^= static_cast<std::uintptr_t>(GetTickCount64()) ^ GetCurrentProcessId() << 16 ^
                 GetCurrentThreadId() ^ reinterpret_cast<std::uintptr_t>(&guard);
    }
    __stack_chk_guard = guard;
}

}  // namespace
