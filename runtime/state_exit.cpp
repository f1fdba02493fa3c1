// The run time's error state, the exit-procedure chain, the common
// termination entry with its hook, Halt, the closing line and the run
// time's own report.
#include "runtime/runtime.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <dlfcn.h>
#include <unistd.h>

#include "runtime/internal.h"

extern "C" char __executable_start; // start of the main program's image (linker)

namespace runtime {

std::uint16_t ErrorCode = 0;
FarPointer FaultAddress{};
ExitProcedure ExitProc = nullptr;

namespace {

EntryHook Hook = nullptr;
bool HookWithdrawn = false;
BoundedString<MaxPath + 256> ClosingLine;

// Set once an end has begun: a second end during the exit procedures must
// not run them again. Lock-free, so safe to test and set in a handler.
std::atomic_flag Ending = ATOMIC_FLAG_INIT;
volatile bool SignalContext = false;

constexpr std::string_view HexDigits = "0123456789ABCDEF";

void AppendHex4(std::uint16_t value, BoundedString<40>& out) {
    for (int shift = 12; shift >= 0; shift -= 4)
        out.Append(HexDigits[(value >> shift) & 0xF]);
}

// write() until everything is out or the descriptor fails; async-signal-safe.
void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

namespace internal {

bool HooksWithdrawn() {
    return HookWithdrawn;
}

bool RunExitProcedures(bool fromSignal) {
    if (Ending.test_and_set())
        return false;
    SignalContext = fromSignal;
    while (ExitProc != nullptr) {
        ExitProcedure p = ExitProc;
        ExitProc = nullptr;
        p();
    }
    return true;
}

} // namespace internal

FarPointer ImageRelative(std::uintptr_t address) {
    if (address == 0)
        return {};
    // dladdr is not on the async-signal-safe list but only reads the loader's
    // tables, which nothing changes after start; the image start is the
    // fallback for an address it does not know.
    std::uintptr_t base = reinterpret_cast<std::uintptr_t>(&__executable_start);
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_fbase != nullptr)
        base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    auto offset = static_cast<std::uint32_t>(address - base);
    return FarPointer{static_cast<std::uint16_t>(offset & 0xFFFF),
                      static_cast<std::uint16_t>(offset >> 16)};
}

bool InSignalContext() {
    return SignalContext;
}

bool OffersEntryHook() {
    return !HookWithdrawn;
}
void SetEntryHook(EntryHook hook) {
    Hook = hook;
}
EntryHook GetEntryHook() {
    return Hook;
}

void WithdrawHooksForTest(bool withdrawn) {
    HookWithdrawn = withdrawn;
}

bool EnterTermination(TrapFrame& frame) {
    if (Hook != nullptr && Hook(frame) == Verdict::Resume && frame.Address != 0)
        return true;
    UnpatchedTermination(frame.Code, frame.Address);
}

void FormatRuntimeReport(std::uint16_t code, FarPointer address, BoundedString<40>& out) {
    out.Assign("Runtime error ");
    std::uint8_t low = static_cast<std::uint8_t>(code & 0xFF);
    out.Append(static_cast<char>('0' + low / 100));
    out.Append(static_cast<char>('0' + low / 10 % 10));
    out.Append(static_cast<char>('0' + low % 10));
    out.Append(" at ");
    AppendHex4(address.Segment, out);
    out.Append(':');
    AppendHex4(address.Offset, out);
    out.Append('.');
}

// Everything here is async-signal-safe (write, _exit, plain stores) apart
// from the exit procedures, which see InSignalContext() when a handler led
// here.
void UnpatchedTermination(std::uint16_t code, std::uintptr_t address) {
    ErrorCode = code;
    FaultAddress = ImageRelative(address);
    if (!internal::RunExitProcedures(internal::InFaultHandler()))
        ::_exit(code & 0xFF);
    WriteAll(STDERR_FILENO, ClosingLine);
    ClosingLine.Assign({});
    // Read again after the chain: an exit procedure may change the code, or
    // clear the address to silence the report.
    if (!FaultAddress.IsNil()) {
        BoundedString<40> report;
        FormatRuntimeReport(ErrorCode, FaultAddress, report);
        report.Append('\n');
        WriteAll(STDERR_FILENO, report);
    }
    ::_exit(ErrorCode & 0xFF);
}

void SetClosingLine(std::string_view bytes) {
    ClosingLine.Assign(bytes);
}

void Halt(std::uint16_t code) {
    TrapFrame frame{code, 0};
    if (Hook != nullptr)
        Hook(frame);
    UnpatchedTermination(frame.Code, 0);
}

} // namespace runtime
