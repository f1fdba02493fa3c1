// ReportError: the texts of both tables, the address, standard error before
// the take-over and the screen put right after it, the video mode, the
// reason line of a failed file operation, and the end with exit code 1; the
// missing table from the open to the report.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "errors/errors.h"
#include "errors_fixture.h"
#include "runtime/runtime.h"
#include "screen/headless.h"
#include "screen/readback.h"
#include "screen/screen.h"

namespace {

using errors_test::ChildEnd;
using errors_test::Describe;
using errors_test::ErrorsTest;
using errors_test::RunInChild;
using errors_test::Tell;

// Matches the message with any address, for a search within the whole of standard error. Address
// below is the bare pattern, joined into longer expressions.
const std::regex AddressLine(R"(File not found at address [0-9A-F]{4}:[0-9A-F]{4})");
constexpr const char* Address = "[0-9A-F]{4}:[0-9A-F]{4}";
// The tests rely on no such file being there; each open of it is meant to fail with code 2.
constexpr const char* MissingTable = "/tmp/tabl-report-no-such-table";

// --- The screen as the report left it, told to the parent as the program ends

runtime::ExitProcedure NextExit = nullptr;

// Runs as an exit procedure in the child. It first hands ExitProc back to the procedure set before
// it, so that the chain goes on, then sends the screen as text: 25 rows, 25 "attrs" lines, then
// window, mode and ending. Row, AttrsOf and Line read this layout, so the rows must stay first.
void TellScreen() {
    runtime::ExitProc = NextExit;
    std::string s = screen::readback::DumpText(1, 25);
    for (int row = 1; row <= 25; ++row)
        s += "attrs " + std::to_string(row) + " " + screen::readback::DumpAttrs(row) + "\n";
    screen::readback::WindowState w = screen::readback::Window();
    s += "window " + std::to_string(w.X1) + "," + std::to_string(w.Y1) + "," +
         std::to_string(w.X2) + "," + std::to_string(w.Y2) + " cursor " +
         std::to_string(w.CursorX) + "," + std::to_string(w.CursorY) +
         (w.CursorVisible ? " visible" : " hidden") + "\n";
    s += "mode " + std::to_string(screen::VideoMode & 0xFF) + "\n";
    s += std::string("ending ") +
         (screen::headless::ChosenEnding() == screen::Ending::Keep ? "keep" : "other") + "\n";
    Tell(s);
}

// Puts TellScreen in front of the exit procedures already set. The one installed last runs first,
// so what is installed after this call has run by the time the screen is told.
void TellScreenAtEnd() {
    NextExit = runtime::ExitProc;
    runtime::ExitProc = TellScreen;
}

// An exit procedure's mark on standard error.
runtime::ExitProcedure ExitBeforeNote = nullptr;

// Like TellScreen it restores the earlier procedure before its own work. Its line marks on
// standard error the moment the exit procedures ran.
void NoteExit() {
    runtime::ExitProc = ExitBeforeNote;
    runtime::WriteStandardError("exit procedures ran\n");
}

void NoteExitToStandardError() {
    ExitBeforeNote = runtime::ExitProc;
    runtime::ExitProc = NoteExit;
}

// Row N of a told screen, without its trailing blanks.
std::string Row(const std::string& told, int n) {
    // Skips n - 1 line ends to reach row n, counted from 1. The text must begin with the screen's
    // rows and have at least n lines.
    std::size_t at = 0;
    for (int i = 1; i < n; ++i)
        at = told.find('\n', at) + 1;
    std::string row = told.substr(at, told.find('\n', at) - at);
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    return row;
}

std::string AttrsOf(const std::string& told, int row) {
    // The blank after the number keeps row 2 from matching "attrs 23".
    std::string key = "attrs " + std::to_string(row) + " ";
    std::size_t at = told.find(key);
    if (at == std::string::npos)
        return {};
    at += key.size();
    return told.substr(at, told.find('\n', at) - at);
}

std::string Line(const std::string& told, const std::string& key) {
    // The line end in front of the key ties the match to the start of a line, so the same word
    // inside a row is passed over. The line returned includes the key, as in "mode 3".
    std::size_t at = told.find("\n" + key);
    if (at == std::string::npos)
        return {};
    return told.substr(at + 1, told.find('\n', at + 1) - at - 1);
}

// A distinct text for each row of the page on the grid.
std::string PageRow(int row) {
    // Two digits for every row make the text 11 characters long; with the 69 blanks added by the
    // caller it fills a row of 80.
    return std::string("page row ") + static_cast<char>('0' + row / 10) +
           static_cast<char>('0' + row % 10);
}

// Code 0 must return to the caller, so this runs in the test's own process. SavedAttr and
// CurrentAttr differ, so a report that put the saved attribute back would be seen.
TEST_F(ErrorsTest, ReportErrorOfCodeZeroChangesNothing) {
    errors::ErrorMessage.Assign("kept");
    errors::SavedAttr = 0x1E;
    screen::CurrentAttr = 0x4F;
    errors::ReportError(0);
    EXPECT_EQ(errors::ErrorMessage.View(), "kept");
    EXPECT_EQ(screen::CurrentAttr, 0x4F);
}

TEST(ReportError, WritesOneLineForEveryKindOfCodeAndEndsWithOne) {
    struct Case {
        std::uint16_t Code;
        bool Intercepted; // RunErrorMessage ran for it first, with the address
        bool EarlierAddress;
        const char* Line;
    };
    // For 8, 10, 11 and 18 RunErrorMessage leaves "Unknown Error", and the expected lines show
    // ReportError putting its own text in its place; 1 and 210 keep the fallback. The Err
    // constants take their text from ReportError too, and get an address only when an earlier
    // failure left one.
    const Case cases[] = {
        {2, true, false, "File not found at address 0003:1D8C"},
        {3, true, false, "Path not found at address 0003:1D8C"},
        {4, true, false, "To many open files at address 0003:1D8C"},
        {5, true, false, "File access denied at address 0003:1D8C"},
        {6, true, false, "Invalid file handle at address 0003:1D8C"},
        {8, true, false, "Insufficient memory for Exec call at address 0003:1D8C"},
        {10, true, false, "Invalid environment at address 0003:1D8C"},
        {11, true, false, "Invalid format at address 0003:1D8C"},
        {18, true, false, "No available file handles at address 0003:1D8C"},
        {100, true, false, "Disk read error at address 0003:1D8C"},
        {200, true, false, "Division by zero at address 0003:1D8C"},
        {1, true, false, "Unknown Error at address 0003:1D8C"},
        {210, true, false, "Unknown Error at address 0003:1D8C"},
        {errors::ErrHeader, false, false, "Error in database header."},
        {errors::ErrNotDbase3, false, false, "Not a dBASE III database."},
        {errors::ErrRecordRead, false, false, "Data record read error. Database possibly corrupt."},
        // An earlier failure resumed without a report keeps its address.
        {errors::ErrRecordRead, false, true,
         "Data record read error. Database possibly corrupt. at address 0003:1D8C"},
    };
    for (const Case& c : cases) {
        ChildEnd end = RunInChild([&] {
            // Sends standard output down the channel, so that Told shows anything written there by
            // mistake.
            runtime::SetOutputDriver(errors_test::TellOutput);
            errors_test::StartErrors();
            if (c.Intercepted || c.EarlierAddress) {
                // In the case with an earlier address, code 4 stands for the failure that was
                // resumed: its address stays, its text is replaced. The first member of
                // FaultAddress is printed last, so {0x1D8C, 0x0003} reads 0003:1D8C.
                runtime::ErrorCode = c.Intercepted ? c.Code : 4;
                runtime::FaultAddress = {0x1D8C, 0x0003};
                errors::RunErrorMessage();
            }
            errors::ReportError(c.Code);
        });
        EXPECT_EQ(end.ExitCode, 1) << "code=" << c.Code << "\n" << Describe(end);
        EXPECT_EQ(end.Err, std::string("\n") + c.Line + "\n") << "code=" << c.Code << "\n"
                                                              << Describe(end);
        EXPECT_EQ(end.Told, "") << "code=" << c.Code << ": nothing on standard output";
    }
}

TEST(ReportError, ReachesTheOutputOnlyWhenThePendingResultWasFetched) {
    struct Case {
        const char* Name;
        errors::UserRoutine Routine;
        bool Shown;
    };
    // The second routine returns true like the first but fetches nothing. The I/O result then
    // stays pending and keeps the report from being written, while the program still ends with 1.
    const Case cases[] = {
        {"RunErrorMessage", errors::RunErrorMessage, true},
        {"a routine that leaves the result pending", [] { return true; }, false},
    };
    for (const Case& c : cases) {
        ChildEnd end = RunInChild([&] {
            runtime::SetOutputDriver(errors_test::TellOutput);
            errors_test::StartErrors();
            // Comes after StartErrors, which puts RunErrorMessage on; the routine of the case
            // replaces it.
            errors::SetErrorTrap(true, c.Routine);
            errors::FileNameAsTyped.Assign("sales");
            runtime::File f;
            runtime::OpenFile(f, MissingTable, ".DBF");
            runtime::CheckIO();
            errors::ReportError(runtime::ErrorCode);
        });
        EXPECT_EQ(end.ExitCode, 1) << c.Name << "\n" << Describe(end);
        // Both the message and the reason line must be there or both missing, as Shown says.
        EXPECT_EQ(std::regex_search(end.Err, AddressLine), c.Shown) << c.Name << "\n"
                                                                    << Describe(end);
        EXPECT_EQ(end.Err.find("tabl: sales:") != std::string::npos, c.Shown) << c.Name << "\n"
                                                                              << Describe(end);
        EXPECT_EQ(end.Told, "") << c.Name;
    }
}

// The banner is standard output's; the report, a line end and its line,
// goes to standard error and leaves the screen below the banner as it was.
TEST(ReportError, BeforeTheTakeOverGoesToStandardErrorBelowTheBanner) {
    ChildEnd end = RunInChild([] {
        screen::Initialise();
        errors_test::StartErrors();
        TellScreenAtEnd();
        runtime::WriteLn("Tabulon banner");
        runtime::WriteLn();
        screen::CurrentAttr = 0x1E; // whatever was current: the report uses SavedAttr
        runtime::File f;
        runtime::OpenFile(f, MissingTable, ".DBF");
        runtime::CheckIO();
        // Tell writes straight to the channel, so this mark arrives ahead of the screen, which is
        // sent only as the program ends.
        if (runtime::ErrorCode == 2)
            Tell("back after the check\n");
        errors::ReportError(runtime::ErrorCode);
    });
    ASSERT_EQ(end.ExitCode, 1) << Describe(end);
    ASSERT_TRUE(end.Told.starts_with("back after the check\n")) << Describe(end);
    // Takes the mark off, so that the text starts with row 1 as the Row helper needs.
    std::string screen = end.Told.substr(std::string("back after the check\n").size());
    EXPECT_EQ(Row(screen, 1), "Tabulon banner") << screen;
    for (int row = 2; row <= 25; ++row)
        EXPECT_EQ(Row(screen, row), "") << "row " << row << "\n" << screen;
    // The two WriteLn calls moved the cursor from row 1 to row 3, and a report on standard error
    // must not move it further.
    EXPECT_NE(Line(screen, "window").find("cursor 1,3 visible"), std::string::npos) << screen;
    EXPECT_TRUE(std::regex_match(
        end.Err, std::regex(std::string("\n") + "File not found at address " + Address + "\n")))
        << Describe(end);
}

// A failed file operation on the table names the file as typed and gives
// the system's reason on a second line; an error of another kind, or one
// without a name, has none.
TEST(ReportError, AFailedFileOperationAddsTheNameAndTheSystemsReason) {
    struct Case {
        const char* What;
        errors::ReportForm Style;
        const char* Typed;                   // FileNameAsTyped
        std::function<std::uint16_t()> Fail; // the failure; the code reported
        std::string Err;                     // a regex of all of standard error
    };
    // Makes a failing step for a path. The inner lambda keeps its own copy of the pointer, and the
    // paths are literals, so it can run later in the child.
    auto openFails = [](const char* path) {
        return [path] {
            runtime::File f;
            runtime::OpenFile(f, path, ".DBF");
            runtime::CheckIO();
            return runtime::ErrorCode;
        };
    };
    const std::string at = std::string(" at address ") + Address + "\n";
    // The Screen form starts with an empty line, the ErrorLine form with "tabl: ". The reason line
    // uses the name as typed, "sales", and not the path opened.
    const Case cases[] = {
        {"a missing table", errors::ReportForm::Screen, "sales", openFails(MissingTable),
         "\nFile not found" + at + "tabl: sales: No such file or directory\n"},
        {"a missing table, as an error line", errors::ReportForm::ErrorLine, "sales",
         openFails(MissingTable),
         "tabl: File not found" + at + "tabl: sales: No such file or directory\n"},
        {"a directory", errors::ReportForm::Screen, "/tmp/", openFails("/tmp/"),
         "\nFile access denied" + at + "tabl: /tmp/: Is a directory\n"},
        {"a directory, as an error line", errors::ReportForm::ErrorLine, "/tmp", openFails("/tmp"),
         "tabl: File access denied" + at + "tabl: /tmp: Is a directory\n"},
        {"no name", errors::ReportForm::Screen, "", openFails(MissingTable),
         "\nFile not found" + at},
        {"a header error after a failure that was resumed", errors::ReportForm::Screen, "sales",
         [&] {
             (void)openFails(MissingTable)();
             // The failed open leaves its address and file error behind, but the code reported is
             // another kind. The line therefore has an address and no reason.
             return errors::ErrHeader;
         },
         "\nError in database header\\." + at},
        {"a division by zero", errors::ReportForm::ErrorLine, "sales",
         [] {
             runtime::ErrorCode = 200;
             runtime::FaultAddress = {0x1D8C, 0x0003};
             errors::RunErrorMessage();
             return runtime::ErrorCode;
         },
         "tabl: Division by zero at address 0003:1D8C\n"},
    };
    for (const Case& c : cases) {
        ChildEnd end = RunInChild([&] {
            runtime::SetOutputDriver(errors_test::TellOutput);
            errors_test::StartErrors();
            errors::ReportStyle = c.Style;
            errors::FileNameAsTyped.Assign(c.Typed);
            // The argument is evaluated first, so the failure has happened and its text is set
            // before the report begins.
            errors::ReportError(c.Fail());
        });
        EXPECT_EQ(end.ExitCode, 1) << c.What << "\n" << Describe(end);
        // The expression must match the whole of standard error, so an extra line fails the case
        // as well as a missing one.
        EXPECT_TRUE(std::regex_match(end.Err, std::regex(c.Err))) << c.What << "\n"
                                                                  << Describe(end);
        EXPECT_EQ(end.Told, "") << c.What;
    }
}

TEST(ReportError, WhileBrowsingBlanksTheBottomRowsAndKeepsThePageAbove) {
    struct Case {
        std::uint16_t AdapterMode; // the mode found at start-up
        std::uint16_t SavedVideoMode;
        bool PageKept;
        int ModeAfter;
    };
    // In the first case the mode never changed and the page survives the report. In the second the
    // program had switched from mode 2 to 3, and going back to 2 clears the page.
    for (const Case& c : {Case{3, 0, true, 3}, Case{2, 2, false, 2}}) {
        ChildEnd end = RunInChild([&] {
            // Has to come before Initialise, so that the start-up finds this mode.
            screen::headless::SetAdapterMode(c.AdapterMode);
            screen::Initialise();
            errors_test::StartErrors();
            TellScreenAtEnd();
            // The take-over as the browser does it, with a page on the grid.
            errors::ScreenInitialised = true;
            errors::SavedAttr = screen::CurrentAttr;
            if (c.SavedVideoMode != 0) {
                errors::SavedVideoMode = c.SavedVideoMode;
                screen::SetVideoMode(3);
                screen::RefreshVideoState();
            }
            screen::TakeOver();
            // The hidden cursor here, and the smaller window and moved cursor below, are states
            // the report must undo: it ends with the full window and a visible cursor.
            screen::HideCursor();
            for (int row = 1; row <= 25; ++row)
                screen::PutText(PageRow(row) + std::string(69, ' '), static_cast<std::uint8_t>(row),
                                1, 0x1E);
            screen::CurrentAttr = 0x1E;
            screen::SetViewport(1, 3, 80, 23);
            screen::MoveCursor(5, 7);
            errors::ReportError(errors::ErrRecordRead);
        });
        std::string ctx = "saved mode " + std::to_string(c.SavedVideoMode) + "\n" + end.Told;
        ASSERT_EQ(end.ExitCode, 1) << Describe(end);
        for (int row = 1; row <= 22; ++row) {
            // The page has moved up by one line: row 1 shows what was on row 2, and row 22 what
            // was on row 23. Rows 23 to 25 belong to the report.
            EXPECT_EQ(Row(end.Told, row), c.PageKept ? PageRow(row + 1) : "")
                << "row " << row << "\n"
                << ctx;
            if (c.PageKept) {
                EXPECT_EQ(AttrsOf(end.Told, row), "1-80:1E") << "row " << row << "\n" << ctx;
            }
        }
        EXPECT_EQ(Row(end.Told, 23), "") << ctx;
        // The message is on row 24 and not 25, because the line end after it scrolled the screen
        // once; that is why the cursor stands at 1,25.
        EXPECT_EQ(Row(end.Told, 24), "Data record read error. Database possibly corrupt.") << ctx;
        EXPECT_EQ(Row(end.Told, 25), "") << ctx;
        EXPECT_EQ(AttrsOf(end.Told, 23), "1-80:07") << ctx;
        EXPECT_EQ(AttrsOf(end.Told, 24), "1-80:07") << ctx;
        EXPECT_EQ(AttrsOf(end.Told, 25), "1-80:07") << ctx;
        EXPECT_EQ(Line(end.Told, "window"), "window 1,1,80,25 cursor 1,25 visible") << ctx;
        EXPECT_EQ(Line(end.Told, "mode"), "mode " + std::to_string(c.ModeAfter)) << ctx;
        EXPECT_EQ(Line(end.Told, "ending"), "ending keep") << ctx;
        // A record read error is not a failed file operation with a reason to add, so standard
        // error stays empty.
        EXPECT_EQ(end.Err, "") << ctx;
    }
}

// After the take-over the screen keeps the design's line; the reason line
// waits on standard error until every exit procedure has run, the one that
// gives the terminal back among them, so that it comes below the page.
TEST(ReportError, WhileBrowsingAFileErrorsReasonFollowsTheExitProcedures) {
    ChildEnd end = RunInChild([] {
        screen::Initialise();
        errors_test::StartErrors();
        TellScreenAtEnd();
        // Installed after TellScreenAtEnd and so run before it; both must be over before the
        // reason line is written.
        NoteExitToStandardError();
        errors::ScreenInitialised = true;
        errors::SavedAttr = screen::CurrentAttr;
        screen::TakeOver();
        errors::FileNameAsTyped.Assign("sales");
        runtime::File f;
        runtime::OpenFile(f, MissingTable, ".DBF");
        runtime::CheckIO();
        errors::ReportError(runtime::ErrorCode);
    });
    ASSERT_EQ(end.ExitCode, 1) << Describe(end);
    EXPECT_TRUE(std::regex_match(Row(end.Told, 24),
                                 std::regex(std::string("File not found at address ") + Address)))
        << end.Told;
    EXPECT_EQ(Row(end.Told, 25), "") << end.Told;
    // The order is the point here: the reason comes after the mark of the exit procedures, and the
    // message itself is on the screen only.
    EXPECT_EQ(end.Err, "exit procedures ran\ntabl: sales: No such file or directory\n")
        << Describe(end);
}

// --- The missing table in a process of its own, run twice: the address is
// image-relative, so it is the same whatever the load address.

constexpr const char* ChildModeVariable = "TABL_ERRORS_CHILD";

// In an ordinary run this test skips itself. RunMissingTableChild starts the binary again with the
// variable set and a filter for this name, and there ReportError ends the process before the test
// can return.
TEST(ErrorsChild, MissingTable) {
    const char* mode = std::getenv(ChildModeVariable);
    if (mode == nullptr || std::string(mode) != "missing-table")
        GTEST_SKIP() << "runs only as the child of MissingTableSameAddressInTwoRuns";
    static char arg0[] = "errors_test";
    static char* argv[] = {arg0, nullptr};
    runtime::Initialise(1, argv);
    errors_test::StartErrors();
    // Standard output is a pipe here, so the test framework's lines may still be buffered;
    // flushing puts them out before the run time writes.
    std::fflush(stdout);
    runtime::File f;
    runtime::OpenFile(f, MissingTable, ".DBF");
    runtime::CheckIO();
    // No line end is written: the report's own leading one closes this line, which the parent's
    // expression depends on.
    runtime::Write(runtime::ErrorCode == 2 ? "back after the check" : "not back");
    errors::ReportError(runtime::ErrorCode);
}

// Gives back all the child wrote, with its exit code, or -1 when a signal ended it. If the pipe
// fails, exitCode stays as the caller set it.
std::string RunMissingTableChild(int& exitCode) {
    int out[2];
    if (pipe(out) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        // The check's own output and the report on standard error, in order.
        dup2(out[1], 1);
        dup2(out[1], 2);
        setenv(ChildModeVariable, "missing-table", 1);
        // Starting the program anew, rather than only forking, lets the system choose a new load
        // address; a mere fork would keep the parent's and prove nothing.
        execl("/proc/self/exe", "errors_test", "--gtest_filter=ErrorsChild.MissingTable",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent's write end must be closed, or the reading below would never see the end. Reading
    // comes before waitpid so that a child with much to say cannot block on a full pipe.
    close(out[1]);
    std::string s = errors_test::ReadAll(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return s;
}

TEST(ReportError, MissingTableSameAddressInTwoRuns) {
    std::string addresses[2];
    for (std::string& address : addresses) {
        int exitCode = -1;
        std::string out = RunMissingTableChild(exitCode);
        EXPECT_EQ(exitCode, 1) << out;
        std::smatch m;
        // Searched, not matched whole, because the framework's own lines come before the child's.
        ASSERT_TRUE(std::regex_search(out, m,
                                      std::regex(R"(back after the check\r?\n)"
                                                 R"(File not found at address )"
                                                 R"(([0-9A-F]{4}:[0-9A-F]{4})\r?\n)")))
            << out;
        address = m[1];
        // Two nil addresses would be equal as well, so the comparison below means something only
        // if neither is nil.
        EXPECT_NE(address, "0000:0000") << out;
    }
    EXPECT_EQ(addresses[0], addresses[1]);
}

// With the interception on, a plain Halt must keep its code and add no message, for 1 as well as
// 0, since a report ends with 1 too.
TEST(Termination, TheProgramsOwnEndPassesThrough) {
    for (std::uint16_t code : {0, 1}) {
        ChildEnd end = RunInChild([&] {
            runtime::SetOutputDriver(errors_test::TellOutput);
            errors_test::StartErrors();
            runtime::Halt(code);
        });
        EXPECT_EQ(end.ExitCode, code) << Describe(end);
        EXPECT_EQ(end.Told, "") << Describe(end);
        EXPECT_EQ(end.Err, "") << Describe(end);
    }
}

} // namespace
