// One fuzzing session over a table file made of arbitrary bytes: the
// program's start-ups, the take-over of the headless screen, the page, the
// fourteen movement commands and the structure list. The end of the program
// comes back here from the termination entry's hook.
#include "fuzz/session.h"

#include <array>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "browser/browse.h"
#include "browser/browser.h"
#include "errors/errors.h"
#include "runtime/runtime.h"
#include "screen/headless.h"
#include "screen/screen.h"
#include "table/table.h"

namespace fuzzsession {
namespace {

// The PC key words the sessions use.
inline constexpr std::uint16_t KeyEsc = 0x011B;
inline constexpr std::uint16_t KeyQ = 0x1071;
inline constexpr std::uint16_t KeyX = 0x2D58;
inline constexpr std::uint16_t KeyHome = 71 << 8;
inline constexpr std::uint16_t KeyEnd = 79 << 8;
inline constexpr std::uint16_t KeyUp = 72 << 8;
inline constexpr std::uint16_t KeyDown = 80 << 8;
inline constexpr std::uint16_t KeyPgUp = 73 << 8;
inline constexpr std::uint16_t KeyPgDn = 81 << 8;
inline constexpr std::uint16_t KeyF1 = 59 << 8;

using Command = void (*)(browser::BrowseState& state);

// The fourteen commands of the browse page's extended keys.
constexpr std::array<Command, 14> Commands = {
    [](browser::BrowseState& s) { browser::FirstFieldPage(s); },
    [](browser::BrowseState& s) { browser::LastFieldPage(s); },
    [](browser::BrowseState& s) {
        browser::FirstFieldPage(s);
        browser::TopRecord(s);
    },
    [](browser::BrowseState& s) {
        browser::LastFieldPage(s);
        browser::BottomRecord(s);
    },
    [](browser::BrowseState& s) {
        browser::RecordsUp(s, static_cast<std::uint8_t>(s.RecordsPerPage - 1));
    },
    [](browser::BrowseState& s) {
        browser::RecordsDown(s, static_cast<std::uint8_t>(s.RecordsPerPage - 1));
    },
    [](browser::BrowseState& s) { browser::TopRecord(s); },
    [](browser::BrowseState& s) { browser::BottomRecord(s); },
    [](browser::BrowseState& s) { browser::RecordsUp(s, 1); },
    [](browser::BrowseState& s) { browser::RecordsDown(s, 1); },
    [](browser::BrowseState& s) { browser::FieldsRight(s, false); },
    [](browser::BrowseState& s) { browser::FieldsLeft(s, false); },
    [](browser::BrowseState& s) { browser::FieldsRight(s, true); },
    [](browser::BrowseState& s) { browser::FieldsLeft(s, true); },
};

// A fixed walk that reaches every command from the far ends of the table.
constexpr std::array<std::uint8_t, 24> Sweep = {9, 8, 5, 4, 7,  6,  10, 11, 12, 13, 1, 0,
                                                3, 2, 1, 9, 11, 13, 12, 10, 0,  3,  8, 4};

// The keys the structure list gets: its six moves and ignored keys, then
// one of its end keys.
constexpr std::array<std::uint16_t, 11> StructureKeys = {
    KeyDown, KeyPgDn, KeyEnd, KeyDown, KeyUp, KeyPgUp, KeyHome, KeyUp, KeyF1, 0x0041, KeyPgDn};
constexpr std::array<std::uint16_t, 3> EndKeys = {KeyEsc, KeyQ, KeyX};

// The session's own globals, reset by StartProgram.
browser::BrowseState State;
std::jmp_buf EndOfProgram;
std::uint16_t EndCode = 0;

// The signals whose handling stays with the sanitizers and the fuzzer, so
// that a real fault is reported as one instead of ending like a session.
constexpr std::array<int, 8> KeptSignals = {SIGSEGV, SIGBUS, SIGILL,  SIGFPE,
                                            SIGABRT, SIGINT, SIGTERM, SIGHUP};

runtime::EntryHook ProgramHook = nullptr;

[[noreturn]] void BackToSession(std::uint16_t code) {
    if (code != 0 && code != 1)
        std::abort();
    EndCode = code;
    std::longjmp(EndOfProgram, 1);
}

// Ahead of the program's own hook at the termination entry: a plain end of
// the program (Halt, address nil) comes back to the session before the exit
// procedures, which the run time runs once per process; every other error
// goes on to the program's hook as it would.
runtime::Verdict SessionHook(runtime::TrapFrame& frame) {
    if (frame.Address == 0)
        BackToSession(frame.Code);
    return ProgramHook != nullptr ? ProgramHook(frame) : runtime::Verdict::Decline;
}

// The last exit procedure, for an end that passed the hook: only a fault
// or a declined error can get here, and the fuzzer must see those.
void ReturnToSession() {
    if (runtime::InSignalContext())
        std::abort();
    BackToSession(runtime::ErrorCode);
}

// The program's start-ups, in its order, with the session's exit procedure
// first in the chain so that it runs last.
void StartProgram() {
    static char arg0[] = "tabl";
    static char* argv[] = {arg0, nullptr};
    std::array<struct sigaction, KeptSignals.size()> kept{};
    for (std::size_t i = 0; i < KeptSignals.size(); ++i)
        sigaction(KeptSignals[i], nullptr, &kept[i]);
    runtime::Initialise(1, argv);
    for (std::size_t i = 0; i < KeptSignals.size(); ++i)
        sigaction(KeptSignals[i], &kept[i], nullptr);
    runtime::ExitProc = ReturnToSession;
    errors::ErrorTrapInit();
    errors::RunErrorMessageInit();
    if (runtime::GetEntryHook() != SessionHook)
        ProgramHook = runtime::GetEntryHook();
    runtime::SetEntryHook(SessionHook);
    screen::headless::ClearKeys();
    screen::Initialise();
    browser::ResetBrowserState();
    browser::Initialise();
    State = browser::BrowseState{};
}

const std::string& TablePath() {
    static const std::string path = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
        return std::string(dir ? dir : "/tmp") + "/tabl-fuzz-" + std::to_string(getpid()) + ".dbf";
    }();
    return path;
}

bool WriteTable(const std::uint8_t* data, std::size_t size) {
    int fd = open(TablePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return done == size;
}

void RunStructureList(bool clearAtEnd, std::uint8_t variant) {
    screen::headless::ClearKeys();
    for (std::size_t i = variant % StructureKeys.size(); i < StructureKeys.size(); ++i)
        screen::headless::PushKeys({StructureKeys[i]});
    screen::headless::PushKeys({EndKeys[variant % EndKeys.size()]});
    browser::StructureView(State, clearAtEnd);
}

// The browsing part of BrowseMain, key by key, after the table is open.
void Browse() {
    table::ReadTableHeader();
    table::ComputeFieldOffsets();
    std::array<char, 16> count{};
    std::snprintf(count.data(), count.size(), "%d",
                  static_cast<int>(table::TableHeader.RecordCount));
    State.CountText.Assign(count.data());
    browser::TableName.Assign("FUZZ.DBF");

    errors::ScreenInitialised = true;
    screen::HideCursor();
    // The header's reserved bytes are never read by the program; they pick
    // the attribute set and a second walk through the commands.
    const auto& reserved = table::TableHeader.Bytes;
    if (reserved[12] & 1)
        std::copy_n(browser::MonoAttrs.begin(), 7, browser::ScreenAttrs.begin());
    screen::CurrentAttr = browser::ScreenAttrs[0];
    screen::ClearViewport();
    browser::SetPage(State, 1, 1);
    screen::PutGlyphs(browser::TitleLine(), 1, 1, browser::ScreenAttrs[1]);
    browser::ShowRecordPosition(State, State.FirstRecord);

    if (table::TableHeader.RecordCount == 0) {
        RunStructureList(false, reserved[13]);
        return;
    }
    screen::PutGlyphs(browser::HeaderLine(State), 2, 1, browser::ScreenAttrs[2]);
    browser::DrawRecords(State);
    for (std::uint8_t c : Sweep)
        Commands[c](State);
    for (std::size_t i = 14; i < reserved.size(); ++i) {
        std::uint8_t pick = reserved[i] % 16;
        if (pick < Commands.size()) {
            Commands[pick](State);
        } else {
            RunStructureList(true, reserved[i] >> 4);
            screen::PutGlyphs(browser::HeaderLine(State), 2, 1, browser::ScreenAttrs[2]);
            browser::DrawRecords(State);
        }
    }
    RunStructureList(true, 0);
}

} // namespace

SessionEnd RunTableBytes(const std::uint8_t* data, std::size_t size) {
    if (!WriteTable(data, size))
        std::abort();
    StartProgram();
    SessionEnd end = SessionEnd::Browsed;
    if (setjmp(EndOfProgram) == 0) {
        runtime::OpenFile(table::TableFile, TablePath(), ".DBF");
        runtime::CheckIO();
        errors::ReportError(runtime::ErrorCode);
        Browse();
    } else {
        end = EndCode == 0 ? SessionEnd::Browsed : SessionEnd::Reported;
    }
    if (table::TableFile.Handle >= 0)
        runtime::CloseFile(table::TableFile);
    (void)runtime::IOResult();
    screen::headless::ClearKeys();
    unlink(TablePath().c_str());
    return end;
}

} // namespace fuzzsession
