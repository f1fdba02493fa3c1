// The interception: installation and its failure, switching on and off, the
// classification of codes, the x86-64 division decoder, real faults in child
// processes, the coprocessor watch and the exit procedure.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "errors/errors.h"
#include "errors_fixture.h"
#include "runtime/runtime.h"

// The instruction check and the real faults are x86-64's; elsewhere
// divisions do not fault.
#if defined(__x86_64__)

namespace {

using errors_test::ChildEnd;
using errors_test::Describe;
using errors_test::ErrorsTest;
using errors_test::RunInChild;
using errors_test::Tell;

using Bytes = std::vector<std::uint8_t>;

// The two answers the entry hook can give. In the child tests below a resumed failure lets the
// program carry on behind the failing operation, while a declined one ends it with a runtime
// report and an exit code.
constexpr runtime::Verdict Resume = runtime::Verdict::Resume;
constexpr runtime::Verdict Decline = runtime::Verdict::Decline;

// Matched with regex_match, so the report has to be the whole of the error output: a second report
// or a stray line fails the test. The one group captures the code as three digits, so code 2 is
// printed as 002.
const std::regex RuntimeReport(R"(^Runtime error (\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\.\r?\n$)");

// Shared by the routines below, which are plain function pointers and can carry no state of their
// own. A test that counts calls sets it to 0 first.
int RoutineCalls = 0;
bool CountingRoutine() {
    ++RoutineCalls;
    return true;
}
// Adds 100 instead of 1, so that the sum tells which routine ran: one call of CountingRoutine and
// then one of this gives 101, while two calls of the first would give 2.
bool OtherRoutine() {
    RoutineCalls += 100;
    return true;
}
// Refuses without touching the code, so the failure ends the program under the code it came with.
bool RefusingRoutine() {
    return false;
}
// Stores a new code before refusing. The hook has to read ErrorCode again after the routine
// returns, or the program would end with the old code instead of 77.
bool RecodingRoutine() {
    runtime::ErrorCode = 77;
    return false;
}

// The hook through the termination entry, as the run time calls it.
runtime::Verdict Enter(std::uint16_t code, std::uintptr_t address,
                       std::uintptr_t* after = nullptr) {
    // The frame is passed to the hook by reference and is both input and output: the hook may move
    // Address past a division and replace Code.
    runtime::TrapFrame frame{code, address};
    // GetEntryHook is null while the trap is switched off or not installed, so a test has to
    // install it before it calls Enter.
    runtime::Verdict v = runtime::GetEntryHook()(frame);
    // Copied whatever the verdict was; callers that don't care about the address leave the pointer
    // out.
    if (after != nullptr)
        *after = frame.Address;
    return v;
}

// The address points into the vector's own buffer, so the vector must outlive the call and must
// not grow in between. The bytes serve as something to decode; they are not run.
std::uintptr_t AddressOf(const Bytes& b) {
    return reinterpret_cast<std::uintptr_t>(b.data());
}

// --- Installation

TEST_F(ErrorsTest, ErrorTrapInitInstallsAndExitProcedurePutsBackWhatItTook) {
    // Both vectors and the exit procedure are noted before the installation, since the second half
    // of the test compares against them to see that exactly these values come back.
    runtime::FaultHandler divide = runtime::GetVector(runtime::Vector::DivideError);
    runtime::FaultHandler coprocessor = runtime::GetVector(runtime::Vector::Coprocessor);
    runtime::ExitProcedure exit = runtime::ExitProc;
    // Any value but 0 would do: it makes the reset to 0 by the installation visible.
    runtime::ErrorCode = 9;

    errors::ErrorTrapInit();
    EXPECT_TRUE(errors::TrapInstalled);
    EXPECT_NE(runtime::GetEntryHook(), nullptr);
    EXPECT_EQ(errors::TrapRoutine, nullptr);
    EXPECT_EQ(runtime::ErrorCode, 0);
    EXPECT_NE(runtime::GetVector(runtime::Vector::DivideError), divide);
    EXPECT_NE(runtime::GetVector(runtime::Vector::Coprocessor), coprocessor);
    // An assertion that stops the test, because the code below calls whatever ExitProc holds and
    // would otherwise run the earlier procedure in its place.
    ASSERT_NE(runtime::ExitProc, exit);

    // One step of the exit chain, as the termination entry takes it.
    runtime::ExitProcedure ours = runtime::ExitProc;
    // Cleared before the call, so that the old value found in ExitProc afterwards can only have
    // been put there by the procedure itself.
    runtime::ExitProc = nullptr;
    ours();
    EXPECT_EQ(runtime::ExitProc, exit);
    EXPECT_EQ(runtime::GetVector(runtime::Vector::DivideError), divide);
    EXPECT_EQ(runtime::GetVector(runtime::Vector::Coprocessor), coprocessor);
}

TEST_F(ErrorsTest, FailedInstallationChangesNothingAndSwitchingHasNoEffect) {
    runtime::FaultHandler divide = runtime::GetVector(runtime::Vector::DivideError);
    runtime::FaultHandler coprocessor = runtime::GetVector(runtime::Vector::Coprocessor);
    runtime::ExitProcedure exit = runtime::ExitProc;
    // With the hooks withdrawn the installation has to fail, and everything noted above must then
    // still be in place.
    runtime::WithdrawHooksForTest(true);
    runtime::ErrorCode = 9;

    errors::ErrorTrapInit();
    // Switching on normally resets ErrorCode and stores the routine. Without an installation it
    // must do neither, hence the 9 and the null routine expected below.
    errors::SetErrorTrap(true, CountingRoutine);
    EXPECT_FALSE(errors::TrapInstalled);
    // A direct attempt reports the failure by its result, and it too must leave the vectors and
    // ExitProc as they were.
    EXPECT_FALSE(errors::InstallErrorTrap());
    EXPECT_EQ(runtime::GetEntryHook(), nullptr);
    EXPECT_EQ(errors::TrapRoutine, nullptr);
    EXPECT_EQ(runtime::ErrorCode, 9);
    EXPECT_EQ(runtime::GetVector(runtime::Vector::DivideError), divide);
    EXPECT_EQ(runtime::GetVector(runtime::Vector::Coprocessor), coprocessor);
    EXPECT_EQ(runtime::ExitProc, exit);
}

TEST(ErrorTrapInit, NotInstalledEveryFailureTakesTheRunTimesCourse) {
    // The failure ends the process, so it needs a child. Told stays empty because CheckIO does not
    // return, and the exit code 2 is the code of the file that was not found.
    ChildEnd end = RunInChild([] {
        runtime::WithdrawHooksForTest(true);
        errors_test::StartErrors();
        runtime::File f;
        runtime::OpenFile(f, "/tmp/tabl-trap-no-such-table", ".DBF");
        runtime::CheckIO();
        Tell("resumed");
    });
    EXPECT_EQ(end.ExitCode, 2) << Describe(end);
    EXPECT_EQ(end.Told, "") << Describe(end);
    EXPECT_TRUE(std::regex_match(end.Err, RuntimeReport)) << Describe(end);
}

// --- Switching

TEST_F(ErrorsTest, SwitchingOnAgainResetsTheCodeAndReplacesTheRoutine) {
    errors::ErrorTrapInit();
    Bytes nop{0x90};
    RoutineCalls = 0;
    errors::SetErrorTrap(true, CountingRoutine);
    // Code 2 has nothing to do with a division, so the single nop serves as a harmless place for
    // the failure.
    EXPECT_EQ(Enter(2, AddressOf(nop)), Resume);
    EXPECT_EQ(runtime::ErrorCode, 2);
    EXPECT_EQ(RoutineCalls, 1);

    // Between the two calls ErrorCode is still 2, which is what makes the reset to 0 on switching
    // on again observable.
    errors::SetErrorTrap(true, OtherRoutine);
    EXPECT_EQ(runtime::ErrorCode, 0);
    EXPECT_EQ(errors::TrapRoutine, &OtherRoutine);
    EXPECT_EQ(Enter(3, AddressOf(nop)), Resume);
    // 1 from the first routine plus 100 from the second: the replaced routine was not called
    // again.
    EXPECT_EQ(RoutineCalls, 101);
    EXPECT_EQ(runtime::ErrorCode, 3);
}

TEST_F(ErrorsTest, SwitchingOffRemovesTheHookAndKeepsRoutineAndVectors) {
    errors::ErrorTrapInit();
    errors::SetErrorTrap(true, CountingRoutine);
    runtime::FaultHandler divide = runtime::GetVector(runtime::Vector::DivideError);
    runtime::FaultHandler coprocessor = runtime::GetVector(runtime::Vector::Coprocessor);
    // Set after switching on, which would have cleared it. Switching off must keep the 4, in
    // contrast to switching on.
    runtime::ErrorCode = 4;
    // The null routine is not stored when the trap goes off; TrapRoutine must still name
    // CountingRoutine. The vectors stay as well, so divisions are still caught with the hook gone.
    errors::SetErrorTrap(false, nullptr);
    EXPECT_EQ(runtime::GetEntryHook(), nullptr);
    EXPECT_EQ(errors::TrapRoutine, &CountingRoutine);
    EXPECT_EQ(runtime::ErrorCode, 4);
    EXPECT_EQ(runtime::GetVector(runtime::Vector::DivideError), divide);
    EXPECT_EQ(runtime::GetVector(runtime::Vector::Coprocessor), coprocessor);
}

// --- The classification and the routine, through the hook

TEST_F(ErrorsTest, TrapEntryClassifiesEveryKindOfCode) {
    errors::ErrorTrapInit();
    // Four places a failure can point at: two nops, div ecx, an x87 division and an SSE one. Only
    // the second is an integer division that the decoder accepts.
    const Bytes other{0x90, 0x90};
    const Bytes division{0xF7, 0xF1};
    const Bytes x87{0xDE, 0xF9};
    const Bytes sse{0xF2, 0x0F, 0x5E, 0xC1};
    struct Case {
        std::uint16_t Code;
        const Bytes* At;
        runtime::Verdict Expected;
        int Moved; // bytes the address moves when resumed
    };
    // Codes 200 and 205 resume only when an integer division stands at the address, and the
    // address then moves by its length, here 2. The other resumable codes leave the address alone
    // even when it points at a division, as the rows for 2 and 204 show. What remains is declined
    // wherever it happened.
    const Case cases[] = {
        {1, &other, Resume, 0},    {2, &other, Resume, 0},       {4, &other, Resume, 0},
        {5, &other, Resume, 0},    {100, &other, Resume, 0},     {162, &other, Resume, 0},
        {201, &other, Resume, 0},  {204, &other, Resume, 0},     {204, &division, Resume, 0},
        {2, &division, Resume, 0}, {200, &division, Resume, 2},  {200, &other, Decline, 0},
        {200, &x87, Decline, 0},   {200, &sse, Decline, 0},      {202, &other, Decline, 0},
        {203, &other, Decline, 0}, {205, &division, Resume, 2},  {206, &other, Resume, 0},
        {207, &x87, Decline, 0},   {205, &sse, Decline, 0},      {208, &other, Decline, 0},
        {209, &other, Decline, 0}, {210, &other, Decline, 0},    {216, &other, Decline, 0},
        {255, &other, Decline, 0}, {0xFFFF, &other, Decline, 0}, {220, &other, Decline, 0},
    };
    for (const Case& c : cases) {
        // Global results are cleared for each row, so a value left by the row before can't pass
        // for this one's.
        runtime::ErrorCode = 0;
        runtime::FaultAddress = {};
        RoutineCalls = 0;
        errors::SetErrorTrap(true, CountingRoutine);
        std::uintptr_t after = 0;
        std::uintptr_t at = AddressOf(*c.At);
        EXPECT_EQ(Enter(c.Code, at, &after), c.Expected) << "code=" << c.Code;
        // Verdict and recording go together here only because CountingRoutine returns true. With a
        // refusing routine the code is recorded and the verdict is still Decline.
        bool recorded = c.Expected == Resume;
        EXPECT_EQ(runtime::ErrorCode, recorded ? c.Code : 0) << "code=" << c.Code;
        EXPECT_EQ(RoutineCalls, recorded ? 1 : 0) << "code=" << c.Code;
        if (recorded) {
            EXPECT_EQ(after, at + c.Moved) << "code=" << c.Code;
            // The recorded address is the one where the program goes on, made relative to the
            // image, and not that of the failing instruction. For 200 at the division that is the
            // start plus 2.
            EXPECT_EQ(runtime::FaultAddress, runtime::ImageRelative(after)) << "code=" << c.Code;
        }
    }
}

TEST_F(ErrorsTest, TrapEntryDeclinesAPlainEndAndEverythingAfterACoprocessorFault) {
    errors::ErrorTrapInit();
    errors::SetErrorTrap(true, CountingRoutine);
    const Bytes division{0xF7, 0xF1};
    RoutineCalls = 0;
    // Address 0 marks an end without a failure. The same code 1 at a real address resumes in the
    // table above, so it is the address that decides.
    EXPECT_EQ(Enter(1, 0), Decline);
    EXPECT_EQ(Enter(0, 0), Decline);
    // Set by hand in place of a fault. Codes 2, 100 and 200 would each resume otherwise; now they
    // are declined before the routine is called or the code recorded.
    errors::CoprocessorSeen = 1;
    EXPECT_EQ(Enter(2, AddressOf(division)), Decline);
    EXPECT_EQ(Enter(200, AddressOf(division)), Decline);
    EXPECT_EQ(Enter(100, AddressOf(division)), Decline);
    EXPECT_EQ(RoutineCalls, 0);
    EXPECT_EQ(runtime::ErrorCode, 0);
}

TEST_F(ErrorsTest, TheRoutineDecidesAndMayChangeTheCode) {
    errors::ErrorTrapInit();
    // div dword [rbx+8] in three bytes: opcode, ModRM and an 8-bit displacement.
    const Bytes division{0xF7, 0x73, 0x08};
    struct Case {
        const char* Name;
        errors::UserRoutine Routine;
        runtime::Verdict Expected;
        std::uint16_t CodeAfter;
    };
    // Having no routine counts as consent: the null entry resumes just like the one that returns
    // true.
    for (const Case& c :
         {Case{"none", nullptr, Resume, 200}, Case{"true", CountingRoutine, Resume, 200},
          Case{"false", RefusingRoutine, Decline, 200},
          Case{"false with a new code", RecodingRoutine, Decline, 77}}) {
        errors::SetErrorTrap(true, c.Routine);
        // Built here rather than through Enter, because the frame's Code has to be looked at
        // afterwards too.
        runtime::TrapFrame frame{200, AddressOf(division)};
        EXPECT_EQ(runtime::GetEntryHook()(frame), c.Expected) << c.Name;
        EXPECT_EQ(frame.Code, c.CodeAfter) << c.Name;
        // The address moves by 3 in the refused cases as well, so a report made after the refusal
        // also names the instruction behind the division.
        EXPECT_EQ(frame.Address, AddressOf(division) + 3) << c.Name;
        EXPECT_EQ(runtime::FaultAddress, runtime::ImageRelative(AddressOf(division) + 3)) << c.Name;
    }
}

// --- The division decoder: how far a division by zero resumes

TEST_F(ErrorsTest, DivisionFaultResumesPastEachFormOfDivision) {
    errors::ErrorTrapInit();
    struct Case {
        const char* Form;
        Bytes Code;
        int Length; // 0: declined
    };
    // Opcodes F6 and F7 serve several instructions, told apart by bits 3 to 5 of ModRM: 6 is div,
    // 7 is idiv. F1 is 11 110 001, hence div; D1 is 11 010 001, which gives 2, a not, and is
    // declined. Lengths add up prefixes, opcode, ModRM, SIB and displacement: F7 B4 24 and four
    // bytes make 7. An instruction may have at most 15 bytes, so 13 prefixes and F7 F1 just fit,
    // while 14 do not.
    const std::vector<Case> cases = {
        {"div ecx", {0xF7, 0xF1}, 2},
        {"idiv ecx", {0xF7, 0xF9}, 2},
        {"div rcx", {0x48, 0xF7, 0xF1}, 3},
        {"div r8d", {0x41, 0xF7, 0xF0}, 3},
        {"idiv r8", {0x49, 0xF7, 0xF8}, 3},
        {"div cl", {0xF6, 0xF1}, 2},
        {"div byte [rcx]", {0xF6, 0x31}, 2},
        {"div cx", {0x66, 0xF7, 0xF1}, 3},
        {"div dword [rbx]", {0xF7, 0x33}, 2},
        {"div qword [rbx]", {0x48, 0xF7, 0x33}, 3},
        {"div dword [rbx+8]", {0xF7, 0x73, 0x08}, 3},
        {"div dword [rbp+0]", {0xF7, 0x75, 0x00}, 3},
        {"div dword [rbx+0x100]", {0xF7, 0xB3, 0x00, 0x01, 0x00, 0x00}, 6},
        {"div dword [rip+x]", {0xF7, 0x35, 0x10, 0x20, 0x30, 0x40}, 6},
        {"div qword [rip+x]", {0x48, 0xF7, 0x35, 0x10, 0x20, 0x30, 0x40}, 7},
        {"div dword [rsp]", {0xF7, 0x34, 0x24}, 3},
        {"div dword [rbx+rcx*4]", {0xF7, 0x34, 0x8B}, 3},
        {"div dword [rsp+8]", {0xF7, 0x74, 0x24, 0x08}, 4},
        {"div dword [rsp+0x100]", {0xF7, 0xB4, 0x24, 0x00, 0x01, 0x00, 0x00}, 7},
        {"div dword [abs]", {0xF7, 0x34, 0x25, 0x00, 0x10, 0x00, 0x00}, 7},
        {"div dword [rbp*1+x]", {0xF7, 0x34, 0x2D, 0x00, 0x10, 0x00, 0x00}, 7},
        {"idiv qword [r12+8]", {0x49, 0xF7, 0x7C, 0x24, 0x08}, 5},
        {"div dword [ecx]", {0x67, 0xF7, 0x31}, 3},
        {"div qword fs:[abs]", {0x64, 0x48, 0xF7, 0x34, 0x25, 0x00, 0x00, 0x00, 0x00}, 9},
        {"13 prefixes, div ecx", Bytes(13, 0x66), 15},
        {"14 prefixes, div ecx", Bytes(14, 0x66), 0},
        {"12 prefixes, div [rbx+0x100]", Bytes(12, 0x2E), 0},
        {"test eax, imm", {0xF7, 0xC1, 0x00, 0x00, 0x00, 0x00}, 0},
        {"not ecx", {0xF7, 0xD1}, 0},
        {"neg ecx", {0xF7, 0xD9}, 0},
        {"mul ecx", {0xF7, 0xE1}, 0},
        {"imul ecx", {0xF7, 0xE9}, 0},
        {"fwait", {0x9B}, 0},
        {"fdiv st, st(1)", {0xD8, 0xF1}, 0},
        {"fdivp", {0xDE, 0xF9}, 0},
        {"fidiv dword [rbx]", {0xDA, 0x33}, 0},
        {"divps", {0x0F, 0x5E, 0xC1}, 0},
        {"divsd", {0xF2, 0x0F, 0x5E, 0xC1}, 0},
        {"divpd", {0x66, 0x0F, 0x5E, 0xC1}, 0},
        {"vdivsd", {0xC5, 0xFB, 0x5E, 0xC1}, 0},
        {"vdivps (EVEX)", {0x62, 0xF1, 0x7C, 0x48, 0x5E, 0xC1}, 0},
        {"nop", {0x90}, 0},
        {"mov eax, [rax]", {0x8B, 0x00}, 0},
    };
    // Taken by value, since the bytes are completed and padded below and the table is const.
    for (Case c : cases) {
        // A leading 1 in the name is the mark of a prefix run, so no other form's name may begin
        // with that digit. The second digit 2 selects the memory form, which comes to 12 + 2 + 4 =
        // 18 bytes, over the limit.
        if (c.Form[0] == '1') { // the prefix runs get their division appended
            bool wide = c.Form[1] == '2';
            c.Code.insert(c.Code.end(), {0xF7, static_cast<std::uint8_t>(wide ? 0xB3 : 0xF1)});
            if (wide)
                c.Code.insert(c.Code.end(), {0x00, 0x01, 0x00, 0x00});
        }
        // Keeps a decoder that looks ahead inside the buffer as well. It has to come before
        // AddressOf is taken, as growing the vector can move its bytes.
        c.Code.resize(c.Code.size() + 16, 0xCC); // what follows is never part of it
        RoutineCalls = 0;
        errors::SetErrorTrap(true, CountingRoutine);
        std::uintptr_t after = 0;
        runtime::Verdict v = Enter(200, AddressOf(c.Code), &after);
        EXPECT_EQ(v, c.Length > 0 ? Resume : Decline) << c.Form;
        if (c.Length > 0) {
            EXPECT_EQ(after - AddressOf(c.Code), static_cast<std::uintptr_t>(c.Length)) << c.Form;
            EXPECT_EQ(runtime::ErrorCode, 200) << c.Form;
        }

        // The divide-error vector resumes at the same place.
        runtime::FaultContext context{AddressOf(c.Code), 0};
        // Only the accepted forms are passed to the vector, which must move the context's address
        // by the same length as the hook moved the frame's.
        if (c.Length > 0) {
            runtime::GetVector(runtime::Vector::DivideError)(context);
            EXPECT_EQ(context.Address - AddressOf(c.Code), static_cast<std::uintptr_t>(c.Length))
                << c.Form;
        }
    }
}

// --- Real faults, each in a child process

// Each form divides by zero; the marker is set by the instruction right after
// the division, and After is that instruction's address.
struct Division {
    // Stands in both the reported and the expected text, so a failing form can be told by its
    // name.
    const char* Form;
    // Returns Marker when the instruction behind the division ran, and 0 when the program resumed
    // beyond it.
    std::uint32_t (*Run)(std::uintptr_t& after);
};

// The assembler texts below repeat this number as a literal, so the two have to be changed
// together.
constexpr std::uint32_t Marker = 0x600D;
// The furthest read is the 4-byte divisor at offset 0x100, which ends at 0x104 and so lies inside.
std::uint32_t ZeroWords[0x48] = {}; // 0x120 bytes of zero divisors

std::uint32_t DivRegister(std::uintptr_t& after) {
    std::uint32_t m = 0, lo = 1, hi = 0;
    // The address is loaded before the division, so it is known wherever the program resumes. The
    // dividend in EDX:EAX is 1, which leaves the zero divisor as the sole cause of the fault. The
    // & in the constraint keeps after out of ECX: it is written while the divisor is still needed.
    asm volatile("leaq 1f(%%rip), %[after]\n\t"
                 "divl %%ecx\n"
                 "1:\n\t"
                 "movl $0x600D, %[m]"
                 : [after] "=&r"(after), [m] "+r"(m), "+a"(lo), "+d"(hi)
                 : "c"(0u)
                 : "cc");
    return m;
}

std::uint32_t IdivRegister(std::uintptr_t& after) {
    std::uint32_t m = 0, lo = 1, hi = 0;
    // The signed form differs from divl in the ModRM byte alone.
    asm volatile("leaq 1f(%%rip), %[after]\n\t"
                 "idivl %%ecx\n"
                 "1:\n\t"
                 "movl $0x600D, %[m]"
                 : [after] "=&r"(after), [m] "+r"(m), "+a"(lo), "+d"(hi)
                 : "c"(0u)
                 : "cc");
    return m;
}

std::uint32_t DivRegisterRex(std::uintptr_t& after) {
    std::uint32_t m = 0;
    std::uint64_t lo = 1, hi = 0;
    // A REX prefix makes the instruction three bytes long; a decoder that overlooked it would
    // resume one byte short.
    asm volatile("leaq 1f(%%rip), %[after]\n\t"
                 "divq %%rcx\n"
                 "1:\n\t"
                 "movl $0x600D, %[m]"
                 : [after] "=&r"(after), [m] "+r"(m), "+a"(lo), "+d"(hi)
                 : "c"(std::uint64_t{0})
                 : "cc");
    return m;
}

std::uint32_t DivExtendedRegister(std::uintptr_t& after) {
    std::uint32_t m = 0, lo = 1, hi = 0;
    // No constraint letter names R8, so it is zeroed inside the text and listed as clobbered.
    asm volatile("xorl %%r8d, %%r8d\n\t"
                 "leaq 1f(%%rip), %[after]\n\t"
                 "divl %%r8d\n"
                 "1:\n\t"
                 "movl $0x600D, %[m]"
                 : [after] "=&r"(after), [m] "+r"(m), "+a"(lo), "+d"(hi)
                 :
                 : "cc", "r8");
    return m;
}

std::uint32_t DivByte(std::uintptr_t& after) {
    std::uint32_t m = 0, ax = 1;
    // The byte form divides AX alone, so a single operand holds the dividend and EDX stays out of
    // it.
    asm volatile("leaq 1f(%%rip), %[after]\n\t"
                 "divb %%cl\n"
                 "1:\n\t"
                 "movl $0x600D, %[m]"
                 : [after] "=&r"(after), [m] "+r"(m), "+a"(ax)
                 : "c"(0u)
                 : "cc");
    return m;
}

std::uint32_t DivWord(std::uintptr_t& after) {
    std::uint32_t m = 0, lo = 1, hi = 0;
    // The operand-size prefix 0x66 comes first here, which makes three bytes.
    asm volatile("leaq 1f(%%rip), %[after]\n\t"
                 "divw %%cx\n"
                 "1:\n\t"
                 "movl $0x600D, %[m]"
                 : [after] "=&r"(after), [m] "+r"(m), "+a"(lo), "+d"(hi)
                 : "c"(0u)
                 : "cc");
    return m;
}

std::uint32_t DivMemory(std::uintptr_t& after) {
    std::uint32_t m = 0, lo = 1, hi = 0;
    // The divisor is read through RBX and is not an operand of its own; the memory clobber tells
    // the compiler so.
    asm volatile("leaq 1f(%%rip), %[after]\n\t"
                 "divl (%%rbx)\n"
                 "1:\n\t"
                 "movl $0x600D, %[m]"
                 : [after] "=&r"(after), [m] "+r"(m), "+a"(lo), "+d"(hi)
                 : "b"(ZeroWords)
                 : "cc", "memory");
    return m;
}

std::uint32_t DivMemoryRex(std::uintptr_t& after) {
    std::uint32_t m = 0;
    std::uint64_t lo = 1, hi = 0;
    asm volatile("leaq 1f(%%rip), %[after]\n\t"
                 "divq (%%rbx)\n"
                 "1:\n\t"
                 "movl $0x600D, %[m]"
                 : [after] "=&r"(after), [m] "+r"(m), "+a"(lo), "+d"(hi)
                 : "b"(ZeroWords)
                 : "cc", "memory");
    return m;
}

std::uint32_t DivMemoryIndexed(std::uintptr_t& after) {
    std::uint32_t m = 0, lo = 1, hi = 0;
    // Reads the word at index 3, offset 12. The scaled index needs a SIB byte, which the decoder
    // must count.
    asm volatile("leaq 1f(%%rip), %[after]\n\t"
                 "divl (%%rbx,%%rcx,4)\n"
                 "1:\n\t"
                 "movl $0x600D, %[m]"
                 : [after] "=&r"(after), [m] "+r"(m), "+a"(lo), "+d"(hi)
                 : "b"(ZeroWords), "c"(std::uint64_t{3})
                 : "cc", "memory");
    return m;
}

std::uint32_t DivDisplacement8(std::uintptr_t& after) {
    std::uint32_t m = 0, lo = 1, hi = 0;
    asm volatile("leaq 1f(%%rip), %[after]\n\t"
                 "divl 8(%%rbx)\n"
                 "1:\n\t"
                 "movl $0x600D, %[m]"
                 : [after] "=&r"(after), [m] "+r"(m), "+a"(lo), "+d"(hi)
                 : "b"(ZeroWords)
                 : "cc", "memory");
    return m;
}

std::uint32_t DivDisplacement32(std::uintptr_t& after) {
    std::uint32_t m = 0, lo = 1, hi = 0;
    // 0x100 does not fit a signed byte, so the displacement takes four bytes and the instruction
    // six.
    asm volatile("leaq 1f(%%rip), %[after]\n\t"
                 "divl 0x100(%%rbx)\n"
                 "1:\n\t"
                 "movl $0x600D, %[m]"
                 : [after] "=&r"(after), [m] "+r"(m), "+a"(lo), "+d"(hi)
                 : "b"(ZeroWords)
                 : "cc", "memory");
    return m;
}

std::uint32_t IdivDisplacement8Rex(std::uintptr_t& after) {
    std::uint32_t m = 0;
    std::uint64_t lo = 1, hi = 0;
    // REX prefix and 8-bit displacement together, four bytes in all. The eight bytes read lie at
    // offsets 16 to 23.
    asm volatile("leaq 1f(%%rip), %[after]\n\t"
                 "idivq 16(%%rbx)\n"
                 "1:\n\t"
                 "movl $0x600D, %[m]"
                 : [after] "=&r"(after), [m] "+r"(m), "+a"(lo), "+d"(hi)
                 : "b"(ZeroWords)
                 : "cc", "memory");
    return m;
}

std::uint32_t DivRipRelative(std::uintptr_t& after) {
    std::uint32_t m = 0, lo = 1, hi = 0;
    // The divisor lies among the instructions and is jumped over. It has to be within the text, so
    // that the division can reach it relative to its own position.
    asm volatile("jmp 2f\n\t"
                 ".p2align 3\n"
                 "3:\n\t"
                 ".quad 0\n"
                 "2:\n\t"
                 "leaq 1f(%%rip), %[after]\n\t"
                 "divl 3b(%%rip)\n"
                 "1:\n\t"
                 "movl $0x600D, %[m]"
                 : [after] "=&r"(after), [m] "+r"(m), "+a"(lo), "+d"(hi)
                 :
                 : "cc");
    return m;
}

std::uint32_t DivRipRelativeRex(std::uintptr_t& after) {
    std::uint32_t m = 0;
    std::uint64_t lo = 1, hi = 0;
    asm volatile("jmp 2f\n\t"
                 ".p2align 3\n"
                 "3:\n\t"
                 ".quad 0\n"
                 "2:\n\t"
                 "leaq 1f(%%rip), %[after]\n\t"
                 "divq 3b(%%rip)\n"
                 "1:\n\t"
                 "movl $0x600D, %[m]"
                 : [after] "=&r"(after), [m] "+r"(m), "+a"(lo), "+d"(hi)
                 :
                 : "cc");
    return m;
}

const Division Divisions[] = {
    {"divl %ecx", DivRegister},
    {"idivl %ecx", IdivRegister},
    {"divq %rcx", DivRegisterRex},
    {"divl %r8d", DivExtendedRegister},
    {"divb %cl", DivByte},
    {"divw %cx", DivWord},
    {"divl (%rbx)", DivMemory},
    {"divq (%rbx)", DivMemoryRex},
    {"divl (%rbx,%rcx,4)", DivMemoryIndexed},
    {"divl 8(%rbx)", DivDisplacement8},
    {"divl 0x100(%rbx)", DivDisplacement32},
    {"idivq 16(%rbx)", IdivDisplacement8Rex},
    {"divl x(%rip)", DivRipRelative},
    {"divq x(%rip)", DivRipRelativeRex},
};

std::string Outcome(const Division& d, errors::UserRoutine routine) {
    // Called again for every form, because switching on sets ErrorCode back to 0: the 200 reported
    // is then this division's and not the one before's.
    errors::SetErrorTrap(true, routine);
    RoutineCalls = 0;
    std::uintptr_t after = 0;
    std::uint32_t m = d.Run(after);
    bool recordedHere = runtime::FaultAddress == runtime::ImageRelative(after);
    // The failure words are in capitals so that they stand out in the difference gtest prints; the
    // expected text contains none of them.
    return std::string(d.Form) + (m == Marker ? " resumed" : " MARKER MISSED") + " code " +
           std::to_string(runtime::ErrorCode) + " calls " + std::to_string(RoutineCalls) +
           (recordedHere ? " at the next instruction" : " ELSEWHERE") + "\n";
}

TEST(DivideErrorHandler, RealDivisionsByZeroResumeRightAfterTheInstruction) {
    struct Case {
        const char* Name;
        errors::UserRoutine Routine;
        int Calls;
    };
    for (const Case& c :
         {Case{"routine true", CountingRoutine, 1}, Case{"no routine", nullptr, 0}}) {
        // One child runs all the forms in turn. If one of them is not resumed, Told breaks off
        // there, and the exit code is no longer BodyReturned.
        ChildEnd end = RunInChild([&] {
            errors_test::StartErrors();
            for (const Division& d : Divisions)
                Tell(Outcome(d, c.Routine));
        });
        std::string expected;
        for (const Division& d : Divisions)
            expected += std::string(d.Form) + " resumed code 200 calls " + std::to_string(c.Calls) +
                        " at the next instruction\n";
        EXPECT_EQ(end.Told, expected) << c.Name << "\n" << Describe(end);
        EXPECT_EQ(end.ExitCode, errors_test::BodyReturned) << c.Name << "\n" << Describe(end);
    }
}

TEST(DivideErrorHandler, WithTheTextsTheDivisionIsDescribed) {
    ChildEnd end = RunInChild([] {
        errors_test::StartErrors();
        std::uintptr_t after = 0;
        // No SetErrorTrap here: the start alone is enough for the division to be intercepted and
        // for ErrorMessage and ErrorAddress to be filled in.
        if (DivDisplacement8(after) == Marker)
            Tell(std::string(errors::ErrorMessage.View()) +
                 (errors::ErrorAddress == runtime::ImageRelative(after) ? " here" : " elsewhere"));
    });
    EXPECT_EQ(end.Told, "Division by zero here") << Describe(end);
}

TEST(DivideErrorHandler, SwitchedOffADivisionIsStillIntercepted) {
    ChildEnd end = RunInChild([] {
        errors_test::StartErrors();
        errors::SetErrorTrap(true, CountingRoutine);
        // Takes away the entry hook but not the divide-error vector, and the routine stays stored.
        // That is why the division below still calls it once.
        errors::SetErrorTrap(false, nullptr);
        RoutineCalls = 0;
        std::uintptr_t after = 0;
        if (DivMemory(after) == Marker && RoutineCalls == 1 && runtime::ErrorCode == 200)
            Tell("division intercepted;");
        // A failed file operation is not: the hook is off.
        runtime::File f;
        runtime::OpenFile(f, "/tmp/tabl-trap-no-such-table", ".DBF");
        runtime::CheckIO();
        Tell("file error resumed");
    });
    // Only the first text arrives: with the hook gone, CheckIO on the missing file ends the child
    // with code 2.
    EXPECT_EQ(end.Told, "division intercepted;") << Describe(end);
    EXPECT_EQ(end.ExitCode, 2) << Describe(end);
    EXPECT_TRUE(std::regex_match(end.Err, RuntimeReport)) << Describe(end);
}

TEST(DivideErrorHandler, RoutineFalseEndsThroughTheRunTime) {
    struct Case {
        errors::UserRoutine Routine;
        int Exit;
    };
    // The exit code is the division's 200, or 77 when the routine has put its own code in place.
    for (const Case& c : {Case{RefusingRoutine, 200}, Case{RecodingRoutine, 77}}) {
        ChildEnd end = RunInChild([&] {
            errors_test::StartErrors();
            errors::SetErrorTrap(true, c.Routine);
            std::uintptr_t after = 0;
            DivRegisterRex(after);
            Tell("resumed");
        });
        EXPECT_EQ(end.ExitCode, c.Exit) << Describe(end);
        EXPECT_EQ(end.Told, "") << Describe(end);
        std::smatch m;
        // Stops the test on a mismatch, as the captured code is read next.
        ASSERT_TRUE(std::regex_match(end.Err, m, RuntimeReport)) << Describe(end);
        EXPECT_EQ(std::stoi(m[1]), c.Exit) << Describe(end);
    }
}

TEST(TrapEntry, FailedFileOperationWithRoutineFalseEndsWithTheLowByte) {
    struct Case {
        errors::UserRoutine Routine;
        int Exit;
    };
    // The same pair of routines on the path through CheckIO: 2 is the file error's own code, 77
    // the routine's.
    for (const Case& c : {Case{RefusingRoutine, 2}, Case{RecodingRoutine, 77}}) {
        ChildEnd end = RunInChild([&] {
            errors_test::StartErrors();
            errors::SetErrorTrap(true, c.Routine);
            runtime::File f;
            runtime::OpenFile(f, "/tmp/tabl-trap-no-such-table", ".DBF");
            runtime::CheckIO();
            Tell("resumed");
        });
        EXPECT_EQ(end.ExitCode, c.Exit) << Describe(end);
        EXPECT_EQ(end.Told, "") << Describe(end);
        EXPECT_TRUE(std::regex_match(end.Err, RuntimeReport)) << Describe(end);
    }
}

// x87 and SSE faults reach the coprocessor vector and are never intercepted.
void SseDivision() {
    // Volatile, so that the compiler cannot work out the quotient itself and leave no division to
    // fault.
    volatile double zero = 0.0;
    volatile double r = 1.0 / zero;
    (void)r;
}

void X87Division() {
    // The x87 unit holds an unmasked exception back until the next waiting instruction. The fwait
    // brings it out here, before the function returns.
    asm volatile("fldz\n\t"
                 "fld1\n\t"
                 "fdivp\n\t"
                 "fwait\n\t"
                 "fstp %%st(0)" ::
                     : "st", "cc");
}

TEST(CoprocessorHook, FloatingPointFaultsAreNotIntercepted) {
    struct Case {
        const char* Name;
        void (*Run)();
    };
    for (const Case& c : {Case{"SSE", SseDivision}, Case{"x87", X87Division}}) {
        ChildEnd end = RunInChild([&] {
            errors_test::StartErrors();
            errors::SetErrorTrap(true, CountingRoutine);
            // Floating-point exceptions are masked by default, and a division by zero would
            // quietly give infinity. Unmasked, it raises the fault this test needs.
            feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
            c.Run();
            Tell("resumed");
        });
        // Any code from 205 to 207 is accepted; the test is about the program ending, not about
        // which of them is reported.
        EXPECT_GE(end.ExitCode, 205) << c.Name << "\n" << Describe(end);
        EXPECT_LE(end.ExitCode, 207) << c.Name << "\n" << Describe(end);
        EXPECT_EQ(end.Told, "") << c.Name << "\n" << Describe(end);
        EXPECT_TRUE(std::regex_match(end.Err, RuntimeReport)) << c.Name << "\n" << Describe(end);
    }
}

// Reports CoprocessorSeen as it finds it: a 1 shows that the flag was raised before the call was
// passed on. It returns instead of ending the program, so the test can go on to the file error.
void PreviousCoprocessorHandler(runtime::FaultContext& context) {
    Tell("previous handler, seen " + std::to_string(errors::CoprocessorSeen) + ", code " +
         std::to_string(context.FpCode) + ";");
}

TEST(CoprocessorHook, AfterOneCoprocessorFaultEvenAFileErrorEndsTheProgram) {
    ChildEnd end = RunInChild([] {
        // Has to come before StartErrors, since the installation keeps the handler it finds as the
        // one to pass faults on to.
        runtime::SetVector(runtime::Vector::Coprocessor, PreviousCoprocessorHandler);
        errors_test::StartErrors();
        runtime::FaultContext context{0, 206};
        // Calls the installed handler directly, with no real fault, and so leaves the child able
        // to continue.
        runtime::GetVector(runtime::Vector::Coprocessor)(context);
        runtime::File f;
        runtime::OpenFile(f, "/tmp/tabl-trap-no-such-table", ".DBF");
        // Code 2 would be resumed by the hook in other circumstances. After the coprocessor call
        // it is declined, and the child ends.
        runtime::CheckIO();
        Tell("resumed");
    });
    EXPECT_EQ(end.Told, "previous handler, seen 1, code 206;") << Describe(end);
    EXPECT_EQ(end.ExitCode, 2) << Describe(end);
    EXPECT_TRUE(std::regex_match(end.Err, RuntimeReport)) << Describe(end);
}

// --- Stack overflow

volatile bool KeepRecursing = true;

int Recurse(int depth) {
    // Makes each call use at least 512 bytes of stack. Being volatile, the array cannot be
    // dropped.
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    // The addition after the call keeps it from being turned into a loop, and the volatile
    // condition keeps the compiler from assuming that the recursion has no end.
    if (KeepRecursing)
        return Recurse(depth + 1) + pad[0];
    return pad[0];
}

TEST(TrapEntry, StackOverflowIsReportedByTheRunTime) {
    ChildEnd end = RunInChild([] {
        errors_test::StartErrors();
        errors::SetErrorTrap(true, CountingRoutine);
        // The result is passed to Tell, so an unexpected return would show in Told. The hook
        // declines 202, so CountingRoutine has no say.
        Tell(std::to_string(Recurse(0)));
    });
    EXPECT_EQ(end.ExitCode, 202) << Describe(end);
    EXPECT_EQ(end.Told, "") << Describe(end);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(end.Err, m, RuntimeReport)) << Describe(end);
    EXPECT_EQ(m[1], "202");
}

} // namespace

#endif // __x86_64__
