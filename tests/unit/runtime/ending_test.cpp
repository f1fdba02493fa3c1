// Every way the program ends: the exit procedures (once each), the hook at
// the termination entry, the run time's report and its address, the fault
// signals and their classification.
#include <array>
#include <cfenv>
#include <csignal>
#include <fcntl.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "runtime/internal.h"
#include "tests/unit/runtime/runtime_fixture.h"

namespace {

using runtimetest::ChildResult;
using runtimetest::RunChild;
using runtimetest::RuntimeTest;
using runtimetest::SideWrite;

// Two chained exit procedures: the later one runs first and hands on.
runtime::ExitProcedure BeforeFirst = nullptr;
// Filled by ChainBoth after FirstExit is already installed, so it holds FirstExit, and that is how
// the second procedure hands on to the first.
runtime::ExitProcedure BeforeSecond = nullptr;

// Puts the saved predecessor back into ExitProc before writing anything. A procedure that left
// itself there would be found again by whatever walks the chain.
void FirstExit() {
    runtime::ExitProc = BeforeFirst;
    SideWrite("A");
}

// Writes S when the end came out of a signal handler and B otherwise, so the first letter of the
// chain's trace also shows the context it ran in. A normal end leaves "BA", a fault or a
// termination signal "SA".
void SecondExit() {
    runtime::ExitProc = BeforeSecond;
    SideWrite(runtime::InSignalContext() ? "S" : "B");
}

// Saving must come before replacing, in this order. Afterwards ExitProc is SecondExit,
// BeforeSecond is FirstExit, and BeforeFirst is whatever was installed earlier; swapping a save
// with its assignment would make a procedure its own successor.
void ChainBoth() {
    BeforeFirst = runtime::ExitProc;
    runtime::ExitProc = FirstExit;
    BeforeSecond = runtime::ExitProc;
    runtime::ExitProc = SecondExit;
}

runtime::ExitProcedure BeforeHalting = nullptr;

// Ends again from inside the chain: the procedures still chained must not
// run a second time round.
void HaltingExit() {
    // Unlinks itself first, so the nested Halt below does not find HaltingExit at the head of the
    // chain.
    runtime::ExitProc = BeforeHalting;
    SideWrite("H");
    runtime::Halt(9);
}

// The lower-case letter puts the hook's call into the same trace as the exit procedures. In "hBA"
// the hook was asked first, declined, and the end went on through the chain.
runtime::Verdict Declines(runtime::TrapFrame&) {
    SideWrite("h");
    return runtime::Verdict::Decline;
}

runtime::Verdict Resumes(runtime::TrapFrame&) {
    SideWrite("r");
    return runtime::Verdict::Resume;
}

// Kept out of line so that the division stays a real instruction in a function with its own
// address, which the report tests also use. The sanitizer is turned off here because it would
// catch the zero divisor before the processor raises SIGFPE.
[[gnu::noinline, gnu::no_sanitize_undefined]] int Divide(int a, int b) {
    return a / b;
}

// Volatile operands keep the compiler from working out the division at build time or dropping it
// because nobody uses the result.
volatile int Zero = 0;
volatile int Sink = 0;
volatile double ZeroDouble = 0.0;

// Volatile, so the compiler cannot prove how deep the recursion goes. At 4096 bytes or more a
// frame, 2^30 levels would need at least 4 TiB, so the stack runs out long before the limit is
// reached.
volatile int RecursionLimit = 1 << 30;

[[gnu::noinline]] int Recurse(int depth) {
    if (depth >= RecursionLimit)
        return 0;
    std::array<char, 4096> frame{};
    frame[static_cast<std::size_t>(depth) % frame.size()] = 1;
    // Tells the compiler that the array's memory may be read and changed here, so the 4 KiB frame
    // cannot be optimised away. Adding frame[0] after the recursive call likewise keeps the call
    // from becoming a loop that uses no stack.
    asm volatile("" : : "r"(frame.data()) : "memory");
    return Recurse(depth + 1) + frame[0];
}

// Used with regex_match, which must cover the whole text: one report line with its line end, three
// decimal digits and upper-case hexadecimal, with nothing before or after.
const std::regex ReportLine{"Runtime error [0-9]{3} at [0-9A-F]{4}:[0-9A-F]{4}\\.\n"};

// One row of the table: End runs in a child process after ChainBoth, and the other fields are what
// the parent must then observe.
struct EndCase {
    const char* Name;
    std::function<void()> End;
    int ExitCode;
    std::string Side;        // what the exit procedures (and hooks) wrote
    std::string ReportStart; // "" for no report at all
};

TEST_F(RuntimeTest, EveryEndRunsTheExitProceduresOnce) {
    // Nothing creates this file, so opening it leaves result 2 pending. The path is made in the
    // parent and captured by reference; it outlives the loop that runs the cases.
    std::string missing = Path("absent");
    const std::vector<EndCase> cases{
        {"Halt", [] { runtime::Halt(3); }, 3, "BA", ""},
        {"Halt low byte", [] { runtime::Halt(0x104); }, 4, "BA", ""},
        {"Halt through a declining hook",
         [] {
             // The hook is set inside the child, so it does not carry over to the next case.
             runtime::SetEntryHook(Declines);
             runtime::Halt(1);
         },
         1, "hBA", ""},
        {"Halt through a resuming hook",
         [] {
             // A Resume verdict cannot bring the program back from Halt, which has no address to
             // return to. The hook still runs, hence the "r", and then the end proceeds with code
             // 0.
             runtime::SetEntryHook(Resumes);
             runtime::Halt(0);
         },
         0, "rBA", ""},
        {"Unpatched with an address",
         [] { runtime::UnpatchedTermination(204, reinterpret_cast<std::uintptr_t>(&Divide)); }, 204,
         "BA", "Runtime error 204 at "},
        {"Failed CheckIO without a hook",
         [&] {
             // OpenFile only records the failure. CheckIO turns the pending 2 into an end with
             // that exit code and a report, which Halt does not print.
             runtime::File f;
             runtime::OpenFile(f, missing, ".DBF");
             runtime::CheckIO();
         },
         2, "BA", "Runtime error 002 at "},
        {"Failed CheckIO with a declining hook",
         [&] {
             runtime::SetEntryHook(Declines);
             runtime::File f;
             runtime::OpenFile(f, missing, ".DBF");
             runtime::CheckIO();
         },
         2, "hBA", "Runtime error 002 at "},
        {"SIGTERM", [] { ::raise(SIGTERM); }, 128 + SIGTERM, "SA", ""},
        {"SIGINT", [] { ::raise(SIGINT); }, 128 + SIGINT, "SA", ""},
        {"SIGHUP", [] { ::raise(SIGHUP); }, 128 + SIGHUP, "SA", ""},
        {"SIGQUIT", [] { ::raise(SIGQUIT); }, 128 + SIGQUIT, "SA", ""},
        {"abort", [] { std::abort(); }, 216, "SA", "Runtime error 216 at "},
        {"Division by zero", [] { Sink = Divide(1, Zero); }, 200, "SA", "Runtime error 200 at "},
        {"Floating-point division by zero",
         [] {
             ::feenableexcept(FE_DIVBYZERO);
             // The exception has to be enabled first, since by default this division quietly gives
             // infinity. The volatile operand makes it happen at run time.
             ZeroDouble = 1.0 / ZeroDouble;
         },
         207, "SA", "Runtime error 207 at "},
        {"Bad pointer",
         [] {
             // Address 16 lies in the lowest page, which is not mapped, so the write raises
             // SIGSEGV. Being far from the stack, it is classed as 216 and not as a stack
             // overflow.
             volatile std::uintptr_t bad = 16;
             *reinterpret_cast<volatile int*>(bad) = 1;
         },
         216, "SA", "Runtime error 216 at "},
        {"Stack overflow", [] { Recurse(0); }, 202, "SA", "Runtime error 202 at "},
        {"An end inside an exit procedure",
         [] {
             // ChainBoth has already run, so BeforeHalting becomes SecondExit. HaltingExit writes
             // H and calls Halt(9) with SecondExit back in ExitProc; the expected "H" says that
             // neither B nor A follows, and the exit code is that of the later Halt.
             BeforeHalting = runtime::ExitProc;
             runtime::ExitProc = HaltingExit;
             runtime::Halt(0);
         },
         9, "H", ""},
    };
    for (const EndCase& c : cases) {
        // A child for each case, because each case ends its process. ChainBoth comes first so that
        // the trace covers the whole end.
        ChildResult r = RunChild([&] {
            ChainBoth();
            c.End();
        });
        EXPECT_TRUE(r.Exited) << c.Name << ": signal " << r.Signal;
        EXPECT_EQ(r.ExitCode, c.ExitCode) << c.Name;
        EXPECT_EQ(r.Side, c.Side) << c.Name;
        if (c.ReportStart.empty()) {
            EXPECT_EQ(r.Stderr, "") << c.Name;
        } else {
            EXPECT_TRUE(std::regex_match(r.Stderr, ReportLine)) << c.Name << ": " << r.Stderr;
            // rfind with start position 0 is a prefix test. It pins the error number, while the
            // pattern above checks the form of the address, whose value varies with the build.
            EXPECT_EQ(r.Stderr.rfind(c.ReportStart, 0), 0u) << c.Name << ": " << r.Stderr;
        }
    }
}

// An exit procedure that writes to standard error, where the closing line
// must come after it.
runtime::ExitProcedure BeforeMarking = nullptr;
void MarkingExit() {
    runtime::ExitProc = BeforeMarking;
    (void)!::write(STDERR_FILENO, "exit procedures\n", 16);
}

// The closing line waits for the exit procedures (the terminal's give-back
// among them), then precedes the run time's own report.
TEST_F(RuntimeTest, TheClosingLineFollowsTheExitProceduresBeforeTheReport) {
    struct Case {
        const char* Name;
        std::vector<std::string> Lines; // given one after another
        bool Report;                    // an end with an address, else Halt
        int ExitCode;
        std::string StderrStart; // before the report, if any
    };
    const Case cases[] = {
        {"Halt", {"tabl: x: reason\n"}, false, 1, "exit procedures\ntabl: x: reason\n"},
        {"the later line wins", {"first\n", "second\n"}, false, 1, "exit procedures\nsecond\n"},
        {"empty", {""}, false, 0, "exit procedures\n"},
        {"with the run time's report",
         {"tabl: x: reason\n"},
         true,
         204,
         "exit procedures\ntabl: x: reason\n"},
    };
    for (const Case& c : cases) {
        ChildResult r = RunChild([&] {
            // The same save-then-replace order as in ChainBoth, done in the child so that the
            // parent's chain stays as it was.
            BeforeMarking = runtime::ExitProc;
            runtime::ExitProc = MarkingExit;
            for (const std::string& line : c.Lines)
                runtime::SetClosingLine(line);
            if (c.Report)
                runtime::UnpatchedTermination(204, reinterpret_cast<std::uintptr_t>(&Divide));
            // Reached just by the rows without a report, since the termination call above does not
            // come back.
            runtime::Halt(static_cast<std::uint16_t>(c.ExitCode));
        });
        EXPECT_TRUE(r.Exited) << c.Name << ": signal " << r.Signal;
        EXPECT_EQ(r.ExitCode, c.ExitCode) << c.Name;
        // Must be an ASSERT: the substr below cuts by the length of this prefix and would give a
        // misleading rest, or throw, if the prefix were absent. For the empty closing line the
        // prefix shows that not even a line end is written.
        ASSERT_EQ(r.Stderr.rfind(c.StderrStart, 0), 0u) << c.Name << ": " << r.Stderr;
        const std::string after = r.Stderr.substr(c.StderrStart.size());
        if (c.Report)
            EXPECT_TRUE(std::regex_match(after, ReportLine)) << c.Name << ": " << r.Stderr;
        else
            EXPECT_EQ(after, "") << c.Name << ": " << r.Stderr;
    }
}

TEST_F(RuntimeTest, TheReportShowsTheImageRelativeAddress) {
    auto address = reinterpret_cast<std::uintptr_t>(&Divide);
    runtime::FarPointer expected = runtime::ImageRelative(address);
    runtime::BoundedString<40> report;
    // The expected text is built with the run time's own formatter, so this test is about the
    // address alone; the form has its own test below. The formatted text has no line end, which is
    // why one is added in the comparison.
    runtime::FormatRuntimeReport(204, expected, report);
    ChildResult r = RunChild([&] { runtime::UnpatchedTermination(204, address); });
    EXPECT_EQ(r.Stderr, std::string(report.View()) + "\n");
    // Address 0 stands for "no address" and must stay nil after conversion, while a real code
    // address must not become nil.
    EXPECT_TRUE(runtime::ImageRelative(0).IsNil());
    EXPECT_FALSE(expected.IsNil());
}

TEST(FormatRuntimeReport, HasTheRunTimesExactForm) {
    struct Case {
        std::uint16_t Code;
        runtime::FarPointer Address;
        std::string_view Expected;
    };
    // The offset is given first but the segment is printed first: {0x1234, 0x0001} reads
    // 0001:1234. Just the low byte of the code is shown, so 0x1CF gives 0xCF = 207 and 1000 =
    // 0x3E8 gives 0xE8 = 232.
    constexpr std::array<Case, 5> Cases{{
        {2, {0x1234, 0x0001}, "Runtime error 002 at 0001:1234."},
        {200, {0x00AF, 0x0000}, "Runtime error 200 at 0000:00AF."},
        {216, {0xFFFF, 0xABCD}, "Runtime error 216 at ABCD:FFFF."},
        {0x1CF, {0x0010, 0x0020}, "Runtime error 207 at 0020:0010."},
        {1000, {0, 0}, "Runtime error 232 at 0000:0000."},
    }};
    for (const Case& c : Cases) {
        // Starts with old content to show that formatting replaces the string and does not append
        // to it.
        runtime::BoundedString<40> out{"stale text"};
        runtime::FormatRuntimeReport(c.Code, c.Address, out);
        EXPECT_EQ(out.View(), c.Expected) << "code=" << c.Code;
    }
}

// Re-executed by the next test in a fresh process: prints an absolute code
// address on standard output, then fails a check without a hook.
[[gnu::noinline]] void ReportFromFreshProcess() {
    std::array<char, 32> line{};
    int n = std::snprintf(line.data(), line.size(), "load=%zx\n",
                          reinterpret_cast<std::size_t>(&ReportFromFreshProcess));
    ssize_t ignored = ::write(STDOUT_FILENO, line.data(), static_cast<std::size_t>(n));
    (void)ignored;
    runtime::File f;
    runtime::OpenFile(f, "/nonexistent-tabl-dir/absent", ".DBF");
    runtime::CheckIO();
}

TEST_F(RuntimeTest, TheFaultAddressIsTheSameFromRunToRun) {
    // The same test plays two roles. With the variable set it is the re-executed child and ends
    // inside ReportFromFreshProcess; without it, it is the parent that compares two such runs.
    if (std::getenv("TABL_REPORT_CHILD") != nullptr)
        ReportFromFreshProcess();

    std::array<ChildResult, 2> runs;
    std::array<std::string, 2> loadAddress;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        runs[i] = RunChild([&] {
            ::dup2(out[1], STDOUT_FILENO);
            ::setenv("TABL_REPORT_CHILD", "1", 1);
            // The exec is what matters: a merely forked child would keep the parent's load
            // address. execv wants writable strings, hence the arrays, and exit code 98 marks a
            // failed exec, distinct from the expected 3.
            char self[] = "/proc/self/exe";
            char filter[] = "--gtest_filter=RuntimeTest.TheFaultAddressIsTheSameFromRunToRun";
            char* argv[] = {self, filter, nullptr};
            ::execv(self, argv);
            ::_exit(98);
        });
        ::close(out[1]);
        // The parent's write end has to be closed before this, or reading to the end of the pipe
        // would never finish.
        std::string printed = runtimetest::ReadAll(out[0]);
        ::close(out[0]);
        // The test framework prints to the same standard output, so the line is searched for and
        // not expected at the start.
        std::size_t at = printed.find("load=");
        ASSERT_NE(at, std::string::npos) << printed;
        loadAddress[i] = printed.substr(at, printed.find('\n', at) - at);
        EXPECT_EQ(runs[i].ExitCode, 3) << "run " << i;
        EXPECT_TRUE(std::regex_match(runs[i].Stderr, ReportLine)) << runs[i].Stderr;
    }
    // The load addresses may differ, but the reported address is relative to the image, so both
    // reports must be equal to the letter.
    EXPECT_EQ(runs[0].Stderr, runs[1].Stderr);
    EXPECT_NE(runs[0].Stderr.find("Runtime error 003 at "), std::string::npos);
    std::FILE* aslr = std::fopen("/proc/sys/kernel/randomize_va_space", "r");
    int level = aslr != nullptr ? std::fgetc(aslr) : '0';
    if (aslr != nullptr)
        std::fclose(aslr);
    // With randomization off, two runs may well share a load address, so the comparison would
    // prove nothing and is skipped. A setting that cannot be opened counts as off.
    if (level != '0') {
        EXPECT_NE(loadAddress[0], loadAddress[1]) << "the two runs were loaded at one address";
    }
}

TEST_F(RuntimeTest, TheEntryHookResumesOnlyWithAnAddress) {
    EXPECT_TRUE(runtime::OffersEntryHook());
    runtime::SetEntryHook(Resumes);
    EXPECT_EQ(runtime::GetEntryHook(), Resumes);
    // Resumes calls SideWrite, here in the test process itself and not in a child, so the side
    // output needs a descriptor to go to.
    runtimetest::SideFd = ::open("/dev/null", O_WRONLY);
    runtime::TrapFrame frame{2, 0x1234};
    EXPECT_TRUE(runtime::EnterTermination(frame));
    ::close(runtimetest::SideFd);
    runtime::SetEntryHook(nullptr);

    ChildResult r = RunChild([] {
        runtime::SetEntryHook(Resumes);
        // Address 0 leaves nowhere to resume, so the program ends with code 5 although the hook
        // answered Resume. That is why this half runs in a child.
        runtime::TrapFrame nil{5, 0};
        runtime::EnterTermination(nil);
    });
    EXPECT_EQ(r.ExitCode, 5);
    EXPECT_EQ(r.Side, "r");
}

#if defined(__x86_64__)
// Checks that the context points at the faulting instruction itself, by its opcode byte F7, and
// that no floating-point code is set. It then steps over the two bytes; without the step the same
// division would fault again.
void SkipRegisterDivision(runtime::FaultContext& context) {
    auto* code = reinterpret_cast<const unsigned char*>(context.Address);
    SideWrite(code[0] == 0xF7 && context.FpCode == 0 ? "F7" : "??");
    context.Address += 2;
}

TEST_F(RuntimeTest, ADivideVectorThatMovesTheAddressResumesThere) {
    ChildResult r = RunChild([] {
        runtime::SetVector(runtime::Vector::DivideError, SkipRegisterDivision);
        unsigned quotient = 0;
        // divl %ecx: F7 F1, two bytes.
        asm volatile("xorl %%edx, %%edx\n\tdivl %%ecx"
                     : "=a"(quotient)
                     : "a"(10u), "c"(0u)
                     : "rdx");
        // The skipped division leaves EAX untouched, so the quotient still holds the dividend 10.
        // Any other value would mean that registers were not restored on resuming.
        SideWrite(quotient == 10 ? " after" : " wrong");
        ::_exit(0);
    });
    EXPECT_EQ(r.ExitCode, 0) << "signal " << r.Signal;
    EXPECT_EQ(r.Side, "F7 after");
}
#endif

TEST_F(RuntimeTest, VectorsDefaultAndWithdrawal) {
    EXPECT_TRUE(runtime::FaultSignalsInstalled());
    for (runtime::Vector v : {runtime::Vector::DivideError, runtime::Vector::Coprocessor}) {
        EXPECT_EQ(runtime::GetVector(v), runtime::DefaultHandler(v));
        // Setting a null vector means going back to the default handler, not having none.
        runtime::SetVector(v, nullptr);
        EXPECT_EQ(runtime::GetVector(v), runtime::DefaultHandler(v));
    }
    EXPECT_NE(runtime::DefaultHandler(runtime::Vector::DivideError),
              runtime::DefaultHandler(runtime::Vector::Coprocessor));
    // Process-wide state, so it has to be switched back below, or later tests would run without
    // the hook and the fault signals.
    runtime::WithdrawHooksForTest(true);
    EXPECT_FALSE(runtime::OffersEntryHook());
    EXPECT_FALSE(runtime::FaultSignalsInstalled());
    runtime::WithdrawHooksForTest(false);
    EXPECT_TRUE(runtime::OffersEntryHook());
    EXPECT_TRUE(runtime::FaultSignalsInstalled());
}

TEST(ClassifyFault, MapsSignalCodeAndAddressOntoTheRunTimesCodes) {
    // The stack pointer lies inside the bounds that follow, about 8 MiB above Low. The stack rows
    // of the table are placed relative to these two values.
    constexpr std::uintptr_t Sp = 0x7ffd'0000'8000;
    constexpr runtime::internal::StackBounds Stack{0x7ffc'ff80'0000, 0x7ffd'0001'0000};
    struct Case {
        const char* Name;
        int Signo;
        int SiCode;
        std::uintptr_t Address;
        std::uint16_t Code;
        bool Vectored;
    };
    // Only SIGFPE with an arithmetic code is vectored; one sent by raise or kill gives a plain
    // 216. For SIGSEGV the address decides: Sp - 8 and the page just under Low give 202, 8 MiB
    // under Low gives 216. A SIGSEGV from kill is 216 even with a stack-like address.
    const std::vector<Case> cases{
        {"integer divide", SIGFPE, FPE_INTDIV, 0x1000, 200, true},
        {"integer overflow", SIGFPE, FPE_INTOVF, 0x1000, 200, true},
        {"float overflow", SIGFPE, FPE_FLTOVF, 0x1000, 205, true},
        {"float underflow", SIGFPE, FPE_FLTUND, 0x1000, 206, true},
        {"float divide", SIGFPE, FPE_FLTDIV, 0x1000, 207, true},
        {"float invalid", SIGFPE, FPE_FLTINV, 0x1000, 207, true},
        {"float inexact", SIGFPE, FPE_FLTRES, 0x1000, 207, true},
        {"SIGFPE from raise", SIGFPE, SI_TKILL, 0x1000, 216, false},
        {"SIGFPE from kill", SIGFPE, SI_USER, 0x1000, 216, false},
        {"null pointer", SIGSEGV, SEGV_MAPERR, 0x10, 216, false},
        {"heap address", SIGSEGV, SEGV_ACCERR, 0x5555'0000'0000, 216, false},
        {"push below the stack pointer", SIGSEGV, SEGV_MAPERR, Sp - 8, 202, false},
        {"guard below the stack", SIGSEGV, SEGV_MAPERR, Stack.Low - 4096, 202, false},
        {"far below the stack", SIGSEGV, SEGV_MAPERR, Stack.Low - (8u << 20), 216, false},
        {"SIGSEGV from kill", SIGSEGV, SI_USER, Sp - 8, 216, false},
        {"bus error", SIGBUS, BUS_ADRERR, 0x1000, 216, false},
        {"illegal instruction", SIGILL, ILL_ILLOPC, 0x1000, 216, false},
    };
    for (const Case& c : cases) {
        runtime::internal::FaultClass got =
            runtime::internal::ClassifyFault(c.Signo, c.SiCode, c.Address, Sp, Stack);
        EXPECT_EQ(got.Code, c.Code) << c.Name;
        EXPECT_EQ(got.Vectored, c.Vectored) << c.Name;
    }
    // The address that gave 202 in the table gives 216 here, because with empty bounds and a
    // distant stack pointer nothing ties it to the stack.
    EXPECT_EQ(
        runtime::internal::ClassifyFault(SIGSEGV, SEGV_MAPERR, Stack.Low - 4096, 0x10, {}).Code,
        216)
        << "unknown stack bounds";
}

} // namespace
