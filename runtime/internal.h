#pragma once
// What the run time's own files share and its unit tests look at: the ending
// in progress, the fault classifier, the start-up of the signals and the
// nameless temporary files. Not for the layers above.

#include <cstdint>

namespace runtime::internal {

// Runs the exit-procedure chain once for this end; FromSignal makes
// InSignalContext() true while it runs. Returns false, running nothing, when
// an end is already under way (the caller then just leaves the process).
// Async-signal-safe itself; the procedures must be when FromSignal is set.
bool RunExitProcedures(bool fromSignal);

// Whether WithdrawHooksForTest(true) is in force.
bool HooksWithdrawn();

// Whether a fault handler is running on the alternate stack.
bool InFaultHandler();

// What a fault signal stands for.
struct FaultClass {
    std::uint16_t Code = 0; // 200, 202, 205, 206, 207 or 216
    bool Vectored = false;  // goes to a fault vector (DivideError/Coprocessor)
};

// The stack of the main thread as recorded at start-up; Low is 0 if unknown.
struct StackBounds {
    std::uintptr_t Low = 0;
    std::uintptr_t High = 0;
};

// Maps a fault signal, its si_code, the faulting data address and the stack
// pointer at the fault onto a code. Pure, so it is tested without signals.
FaultClass ClassifyFault(int signo, int siCode, std::uintptr_t dataAddress,
                         std::uintptr_t stackPointer, StackBounds stack);

// Installs the signals (once per process) and records the stack bounds.
void InstallFaultSignals();

// A new private temporary file in TMPDIR (else /tmp), open for reading and
// writing, already without a name in its directory (scratch.cpp); -1 with
// errno set on a failure.
int OpenNamelessFile();

} // namespace runtime::internal
