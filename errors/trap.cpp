// The interception of run-time errors: the hook at the run time's
// termination entry, the divide-error vector that resumes past a faulting
// division, and the coprocessor watch that ends all interception.
#include "errors/errors.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace errors {

bool TrapInstalled = false;
UserRoutine TrapRoutine = nullptr;
volatile std::uint8_t CoprocessorSeen = 0;

namespace {

constexpr std::uint16_t DivisionByZero = 200;

#if defined(__x86_64__)
constexpr bool DivisionsFault = true;
#else
constexpr bool DivisionsFault = false; // only the explicit checks raise 200
#endif

runtime::FaultHandler OldDivideHandler = nullptr;
runtime::FaultHandler OldCoprocessorHandler = nullptr;
runtime::ExitProcedure NextExitProcedure = nullptr;

// --- Which errors are intercepted

enum class Action : std::uint8_t { Record, CheckInstruction, Decline };

struct CodeRange {
    std::uint16_t First;
    std::uint16_t Last;
    Action Taken;
};

// Stack and heap overflow and the codes from 208 on always go to the run
// time; faults at an instruction are looked at first; every other code is
// recorded.
constexpr std::array<CodeRange, 4> Classification{{
    {DivisionByZero, DivisionByZero, Action::CheckInstruction},
    {202, 203, Action::Decline},
    {205, 207, Action::CheckInstruction},
    {208, 0xFFFF, Action::Decline},
}};

constexpr Action ActionFor(std::uint16_t code) {
    for (const CodeRange& range : Classification)
        if (code >= range.First && code <= range.Last)
            return range.Taken;
    return Action::Record;
}

// --- The instruction at a fault address (x86-64)

enum class Kind : std::uint8_t {
    Division,      // 0xF6 or 0xF7 with /6 (div) or /7 (idiv)
    FloatingPoint, // x87, or anything 0x0F-, VEX- or EVEX-escaped: never skipped
    Other,
};

struct Decoded {
    Kind What;
    std::uint8_t Length;
};

constexpr std::size_t MaxInstructionLength = 15;

constexpr std::array<std::uint8_t, 11> LegacyPrefixes{0x66, 0x67, 0xF2, 0xF3, 0x2E, 0x36,
                                                      0x3E, 0x26, 0x64, 0x65, 0xF0};

constexpr bool IsLegacyPrefix(std::uint8_t b) {
    for (std::uint8_t prefix : LegacyPrefixes)
        if (b == prefix)
            return true;
    return false;
}

constexpr bool IsFloatingPointOpcode(std::uint8_t b) {
    return b == 0x9B || (b >= 0xD8 && b <= 0xDF) || b == 0x0F || b == 0xC4 || b == 0xC5 ||
           b == 0x62;
}

// Reads only as far as the instruction goes: its bytes are mapped, since the
// processor was executing them.
Decoded DecodeAt(const std::uint8_t* code) {
    std::size_t n = 0;
    while (n < MaxInstructionLength && IsLegacyPrefix(code[n]))
        ++n;
    if (n < MaxInstructionLength && (code[n] & 0xF0) == 0x40)
        ++n; // REX
    if (n + 2 > MaxInstructionLength)
        return {Kind::Other, 0};
    std::uint8_t opcode = code[n++];
    if (IsFloatingPointOpcode(opcode))
        return {Kind::FloatingPoint, 0};
    if (opcode != 0xF6 && opcode != 0xF7)
        return {Kind::Other, 0};
    std::uint8_t modrm = code[n++];
    std::uint8_t mod = modrm >> 6;
    std::uint8_t reg = (modrm >> 3) & 7;
    std::uint8_t rm = modrm & 7;
    if (reg != 6 && reg != 7)
        return {Kind::Other, 0}; // test, not, neg, mul, imul: they do not divide
    if (mod != 3) {
        if (rm == 4) {
            if (n >= MaxInstructionLength)
                return {Kind::Other, 0};
            std::uint8_t sib = code[n++];
            if (mod == 0 && (sib & 7) == 5)
                n += 4; // no base: a 32-bit displacement
        } else if (mod == 0 && rm == 5) {
            n += 4; // RIP-relative
        }
        if (mod == 1)
            n += 1;
        else if (mod == 2)
            n += 4;
    }
    if (n > MaxInstructionLength)
        return {Kind::Other, 0};
    return {Kind::Division, static_cast<std::uint8_t>(n)};
}

// --- The hook and the vectors

// Runs in the normal flow for a failed check, or on the alternate signal
// stack inside a faulting division: only plain stores and the user routine.
runtime::Verdict TrapEntry(runtime::TrapFrame& frame) {
    if (frame.Address == 0)
        return runtime::Verdict::Decline; // a plain end
    if (CoprocessorSeen != 0)
        return runtime::Verdict::Decline;
    switch (ActionFor(frame.Code)) {
    case Action::Decline:
        return runtime::Verdict::Decline;
    case Action::CheckInstruction: {
        if (!DivisionsFault)
            break; // the address is a check's return address: resume there
        Decoded d = DecodeAt(reinterpret_cast<const std::uint8_t*>(frame.Address));
        if (d.What == Kind::Division)
            frame.Address += d.Length;
        else if (d.What == Kind::FloatingPoint || frame.Code == DivisionByZero)
            return runtime::Verdict::Decline; // resuming would fault again
        break;
    }
    case Action::Record:
        break;
    }
    runtime::ErrorCode = frame.Code;
    runtime::FaultAddress = runtime::ImageRelative(frame.Address);
    if (TrapRoutine == nullptr || TrapRoutine())
        return runtime::Verdict::Resume;
    frame.Code = runtime::ErrorCode; // the routine may have changed it
    return runtime::Verdict::Decline;
}

void DivideErrorHandler(runtime::FaultContext& context) {
    runtime::TrapFrame frame{DivisionByZero, context.Address};
    if (TrapEntry(frame) == runtime::Verdict::Resume) {
        context.Address = frame.Address;
        return;
    }
    runtime::UnpatchedTermination(frame.Code, frame.Address);
}

// Once the coprocessor has faulted its state is unknown, so nothing is
// intercepted any more; the fault itself takes the previous handler's course.
void CoprocessorHook(runtime::FaultContext& context) {
    CoprocessorSeen = 1;
    OldCoprocessorHandler(context);
}

// May run in signal context: plain stores only.
void ErrorTrapExit() {
    runtime::ExitProc = NextExitProcedure;
    runtime::SetVector(runtime::Vector::Coprocessor, OldCoprocessorHandler);
    runtime::SetVector(runtime::Vector::DivideError, OldDivideHandler);
}

} // namespace

void ErrorTrapInit() {
    TrapInstalled = InstallErrorTrap();
    if (TrapInstalled)
        SetErrorTrap(true, nullptr);
}

bool InstallErrorTrap() {
    // Once per run: chained in twice, the exit procedure and the coprocessor
    // hook would become their own successors.
    if (TrapInstalled)
        return true;
    if (!runtime::OffersEntryHook() || !runtime::FaultSignalsInstalled())
        return false;
    OldDivideHandler = runtime::GetVector(runtime::Vector::DivideError);
    runtime::SetVector(runtime::Vector::DivideError, DivideErrorHandler);
    OldCoprocessorHandler = runtime::GetVector(runtime::Vector::Coprocessor);
    NextExitProcedure = runtime::ExitProc;
    runtime::ExitProc = ErrorTrapExit;
    runtime::SetVector(runtime::Vector::Coprocessor, CoprocessorHook);
    return true;
}

void SetErrorTrap(bool on, UserRoutine routine) {
    if (!TrapInstalled)
        return;
    if (on) {
        runtime::SetEntryHook(TrapEntry);
        runtime::ErrorCode = 0;
        TrapRoutine = routine;
    } else {
        runtime::SetEntryHook(nullptr);
    }
}

} // namespace errors
