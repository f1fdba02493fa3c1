// Processor faults and ending signals: the alternate signal stack, the fault
// vectors with the run time's own handlers, and the start-up of the run time.
#include "runtime/runtime.h"

#include <array>
#include <csignal>
#include <cstdint>
#include <pthread.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include "runtime/internal.h"

namespace runtime {

namespace {

struct SignalEntry {
    int Signo;
    bool Fault; // on the alternate stack with the fault context; else an ending
};

// SIGABRT is the crash of the C and C++ libraries' own checks (a corrupt
// heap, std::terminate); SIGQUIT is Ctrl+\ on the terminal.
constexpr std::array<SignalEntry, 9> Signals{{
    {SIGFPE, true},
    {SIGSEGV, true},
    {SIGBUS, true},
    {SIGILL, true},
    {SIGABRT, true},
    {SIGINT, false},
    {SIGTERM, false},
    {SIGHUP, false},
    {SIGQUIT, false},
}};

constexpr std::uint16_t CodeDivideError = 200;
constexpr std::uint16_t CodeStackOverflow = 202;
constexpr std::uint16_t CodeFloatOverflow = 205;
constexpr std::uint16_t CodeFloatUnderflow = 206;
constexpr std::uint16_t CodeFloatOther = 207;
constexpr std::uint16_t CodeCrash = 216;

// How far below the lowest stack address, and how near the stack pointer, a
// faulting address still counts as the stack's guard.
constexpr std::uintptr_t GuardBelowStack = 1024 * 1024;
constexpr std::uintptr_t GuardAboveLow = 64 * 1024;
constexpr std::uintptr_t NearStackPointer = 64 * 1024;

alignas(16) std::array<std::uint8_t, 128 * 1024> AltStack{};
std::array<struct sigaction, NSIG> OldActions{};
bool Installed = false;
internal::StackBounds MainStack{};
volatile int FaultDepth = 0;

void DivideDefault(FaultContext& context) {
    TrapFrame frame{CodeDivideError, context.Address};
    if (EnterTermination(frame))
        context.Address = frame.Address;
}

void CoprocessorDefault(FaultContext& context) {
    TrapFrame frame{context.FpCode, context.Address};
    if (EnterTermination(frame))
        context.Address = frame.Address;
}

std::array<FaultHandler, 2> Vectors{DivideDefault, CoprocessorDefault};

std::size_t IndexOf(Vector v) {
    return static_cast<std::size_t>(v);
}

// The interrupted instruction and stack pointer of a signal's context.
#if defined(__x86_64__)
std::uintptr_t InstructionOf(const ucontext_t& uc) {
    return static_cast<std::uintptr_t>(uc.uc_mcontext.gregs[REG_RIP]);
}
void SetInstruction(ucontext_t& uc, std::uintptr_t pc) {
    uc.uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(pc);
}
std::uintptr_t StackPointerOf(const ucontext_t& uc) {
    return static_cast<std::uintptr_t>(uc.uc_mcontext.gregs[REG_RSP]);
}
#elif defined(__aarch64__)
std::uintptr_t InstructionOf(const ucontext_t& uc) {
    return uc.uc_mcontext.pc;
}
void SetInstruction(ucontext_t& uc, std::uintptr_t pc) {
    uc.uc_mcontext.pc = pc;
}
std::uintptr_t StackPointerOf(const ucontext_t& uc) {
    return uc.uc_mcontext.sp;
}
#else
#error "Tabulon's fault handling knows x86-64 and AArch64 only"
#endif

// A processor fault. Async-signal-safe as far as the run time goes: plain
// loads and stores, the classifier, and the termination (write, _exit); the
// vector's handler and the entry hook are the layers above's, which keep to
// the same rule.
void OnFault(int signo, siginfo_t* info, void* raw) {
    auto& uc = *static_cast<ucontext_t*>(raw);
    std::uintptr_t pc = InstructionOf(uc);
    FaultDepth = FaultDepth + 1;
    internal::FaultClass fault = internal::ClassifyFault(
        signo, info->si_code, reinterpret_cast<std::uintptr_t>(info->si_addr), StackPointerOf(uc),
        MainStack);
    if (!fault.Vectored)
        UnpatchedTermination(fault.Code, pc);
    bool divide = fault.Code == CodeDivideError;
    FaultContext context{pc, divide ? std::uint16_t{0} : fault.Code};
    Vectors[IndexOf(divide ? Vector::DivideError : Vector::Coprocessor)](context);
    SetInstruction(uc, context.Address);
    FaultDepth = FaultDepth - 1;
}

// SIGINT, SIGTERM, SIGHUP, SIGQUIT: the exit procedures in signal context, then the
// end. Async-signal-safe: stores, the chain (whose procedures check
// InSignalContext()) and _exit.
void OnEnding(int signo) {
    ErrorCode = static_cast<std::uint16_t>(128 + signo);
    internal::RunExitProcedures(true);
    ::_exit(128 + signo);
}

void RecordMainStack() {
    pthread_attr_t attr;
    if (::pthread_getattr_np(::pthread_self(), &attr) != 0)
        return;
    void* low = nullptr;
    std::size_t size = 0;
    if (::pthread_attr_getstack(&attr, &low, &size) == 0) {
        MainStack.Low = reinterpret_cast<std::uintptr_t>(low);
        MainStack.High = MainStack.Low + size;
    }
    ::pthread_attr_destroy(&attr);
}

} // namespace

namespace internal {

bool InFaultHandler() {
    return FaultDepth > 0;
}

FaultClass ClassifyFault(int signo, int siCode, std::uintptr_t dataAddress,
                         std::uintptr_t stackPointer, StackBounds stack) {
    // Sent by a process (kill, raise): no instruction to blame or to skip.
    if (siCode <= 0)
        return {CodeCrash, false};
    if (signo == SIGFPE) {
        switch (siCode) {
        case FPE_INTDIV:
        case FPE_INTOVF:
            return {CodeDivideError, true};
        case FPE_FLTOVF:
            return {CodeFloatOverflow, true};
        case FPE_FLTUND:
            return {CodeFloatUnderflow, true};
        default:
            return {CodeFloatOther, true};
        }
    }
    if (signo == SIGSEGV) {
        bool belowLow =
            stack.Low != 0 && dataAddress < stack.Low && stack.Low - dataAddress <= GuardBelowStack;
        bool atLow =
            stack.Low != 0 && dataAddress >= stack.Low && dataAddress - stack.Low < GuardAboveLow;
        bool nearSp = dataAddress < stackPointer ? stackPointer - dataAddress <= NearStackPointer
                                                 : dataAddress - stackPointer <= NearStackPointer;
        if (belowLow || atLow || nearSp)
            return {CodeStackOverflow, false};
    }
    return {CodeCrash, false};
}

void InstallFaultSignals() {
    if (Installed)
        return;
    RecordMainStack();
    stack_t ss{};
    ss.ss_sp = AltStack.data();
    ss.ss_size = AltStack.size();
    ss.ss_flags = 0;
    if (::sigaltstack(&ss, nullptr) != 0)
        return;
    bool ok = true;
    for (const SignalEntry& entry : Signals) {
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        if (entry.Fault) {
            action.sa_sigaction = OnFault;
            // NODEFER: a fault inside the exit procedures reaches the handler
            // again, which then ends at once instead of the kernel killing us.
            action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        } else {
            action.sa_handler = OnEnding;
            for (const SignalEntry& other : Signals)
                if (!other.Fault)
                    sigaddset(&action.sa_mask, other.Signo);
        }
        struct sigaction& old = OldActions[static_cast<std::size_t>(entry.Signo)];
        if (::sigaction(entry.Signo, &action, &old) != 0) {
            ok = false;
            continue;
        }
        // An ending signal that was ignored when we started (nohup) stays so.
        if (!entry.Fault && old.sa_handler == SIG_IGN)
            ::sigaction(entry.Signo, &old, nullptr);
    }
    Installed = ok;
}

} // namespace internal

FaultHandler DefaultHandler(Vector v) {
    return v == Vector::DivideError ? DivideDefault : CoprocessorDefault;
}

FaultHandler GetVector(Vector v) {
    return Vectors[IndexOf(v)];
}

void SetVector(Vector v, FaultHandler handler) {
    Vectors[IndexOf(v)] = handler != nullptr ? handler : DefaultHandler(v);
}

bool FaultSignalsInstalled() {
    return Installed && !internal::HooksWithdrawn();
}

void Initialise(int argc, char** argv) {
    SetCommandLine(argc, argv);
    internal::InstallFaultSignals();
}

} // namespace runtime
