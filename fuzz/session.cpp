// One fuzzing session: the program's start-ups, the table opened and the
// screen taken over as the program does it (with --fit at a size of the
// input's), a key script through the program's own key loop (movement keys,
// the structure list, go to, find, find again, the record view and its
// keys, the page's columns (W, C with Tab, "-" and "+"), the help screen,
// resizes), a walk through the fourteen movement keys, the record
// view and the structure list through the page's dispatch, and the
// shut-down; then, when the input asks, a second run of the
// program that exports the table as CSV to a sink. The end of the program
// comes back here from the termination entry's hook.
//
// An input is a header, its four byte strings, and the table file:
//   byte 0   flags: FlagCpg (write the .cpg), FlagFit (--fit), bits 2-3 the
//            ending key (Esc, Q, X) when no key of the script ends the run,
//            FlagMemo (write the memo file), FlagMemoCaps (its extension in
//            capitals), FlagCsv (export the table as CSV after browsing it),
//            FlagCsvOnly (with FlagCsv: export it without browsing)
//   byte 1   the --encoding choice, modulo Encoding::Count
//   byte 2   the .cpg's length (at most 96)
//   byte 3   the Raw choice's name's length (at most 40)
//   byte 4   the key script's length
//   byte 5,6 the terminal's columns and rows at the take-over (with --fit;
//            below 40 x 12 the grid stays 40 x 12)
//   byte 7,8 the memo file's length, little-endian
//   byte 9   how many times more the memo file's bytes after its first 512
//            (all of a shorter one) are written, up to 3 MiB in all
//   byte 10  the export's settings: CsvDeleted (--deleted), bits 1-3 the
//            delimiter (of CsvDelimiters), CsvWhere (--where: the Raw
//            name's bytes are the condition), CsvFields (--fields: the
//            .cpg's bytes are the names), CsvSinkFails (the sink refuses
//            the bytes, as a full disk does); and FlagIndex (write an
//            index file), which alone adds
//   byte 11  the index file's name, modulo IndexName::Count
//   byte 12,13 the index file's length, little-endian
// then the .cpg's bytes, the name's, the script's, the memo file's, the
// index file's, and the rest of the input is the table file. A length that
// runs past the input takes what is there; a missing header byte is 0. The
// memo file is named like the table with the extension of the dialect its
// first byte names (.DBT for a byte of none), and is written even when
// empty; so is the index file. The table and the files beside it lie in a
// directory of the session's own, so that the look for index files in the
// table's directory finds only the session's.
//
// The key script is a series of steps (enum Step in session.h), handed to
// the key loop a step at a time, each when the page asks for a key and none
// is queued (keys a step leaves over go to the page, as keys typed ahead
// do), so that a search always starts with an empty queue: a search looks
// for keys only once it has run for a while, and a queued key must not be
// taken or left by how long that was. After the last step the page gets
// the ending key. A prompt's group is cut after the key that ends the
// prompt (Enter or Esc); a prompt or a list of the page that reads past its
// group gets the headless queue's Esc. Pasted text loses its control characters,
// as the kit's paste does. The record view's keys (enum ViewKey) are handed
// to it one at a time, each when the view (or a prompt of its) asks for a
// key and none is queued, for the same reason: a long pass through a memo
// looks for Esc as a search does. A prompt in the view that reads past its
// group gets the view's next keys; once they are out, Esc. A table of no
// records goes to the structure list alone, which reads the whole script.
#include "fuzz/session.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "browser/browse.h"
#include "browser/browser.h"
#include "fuzz/keyscript.h"
#include "errors/errors.h"
#include "export/export.h"
#include "runtime/runtime.h"
#include "screen/headless.h"
#include "screen/readback.h"
#include "screen/screen.h"
#include "table/codepage.h"
#include "table/dialect.h"
#include "table/index.h"
#include "table/memo.h"
#include "table/table.h"

namespace fuzzsession {
namespace {

// The input's limits.
inline constexpr std::size_t MaxCpg = 96;
inline constexpr std::size_t MaxRawName = 40;
// The memo file: its bytes after the first of these are the ones repeated,
// and the repeats stop at the second, past the record view's 1 MiB steps
// of a long pass.
inline constexpr std::size_t MemoRepeatFrom = 512;
inline constexpr std::size_t MaxMemoFile = 3 * 1024 * 1024;

// A fixed walk that reaches every movement from the far ends of the table.
constexpr std::array<std::uint8_t, 24> Sweep = {9, 8, 5, 4, 7,  6,  10, 11, 12, 13, 1, 0,
                                                3, 2, 1, 9, 11, 13, 12, 10, 0,  3,  8, 4};

// The keys the structure list gets: its six moves and ignored keys, then
// one of its end keys.
constexpr std::uint16_t Word(screen::Scan scan) {
    return screen::ScanWord(scan);
}
constexpr std::array<std::uint16_t, 11> StructureKeys = {
    Word(screen::ScanDown), Word(screen::ScanPgDn),
    Word(screen::ScanEnd),  Word(screen::ScanDown),
    Word(screen::ScanUp),   Word(screen::ScanPgUp),
    Word(screen::ScanHome), Word(screen::ScanUp),
    Word(screen::ScanF1),   0x0041,
    Word(screen::ScanPgDn)};
constexpr std::array<std::uint16_t, 3> EndKeys = {screen::EscWord, screen::QWord, screen::XWord};

// The --encoding names of the choices before Raw ("" none, "auto" as
// ChooseCodePage takes it; the rest go through EncodingName as the
// program's option does).
constexpr std::array<std::string_view, 9> EncodingNames = {
    "", "auto", "UTF-8", "CP1252", "CP866", "CP932", "CP437", "ISO-8859-5", "KOI8-R"};
static_assert(EncodingNames.size() == static_cast<std::size_t>(Encoding::Raw));

// A fixed walk through the record view that every session with records
// takes (a group of ViewMove keys, indices of the movement keys): to the last line
// and back up, page by page, to the next record and the last, and back to
// the first line of the first record, where the view's last screen stands.
constexpr std::array<std::uint8_t, 1 + 2 * 15> ViewSweep = {
    15, ViewMove, 1, ViewMove, 8,  ViewMove, 4, ViewMove, 9, ViewMove, 5,  ViewMove,
    3,  ViewMove, 0, ViewMove, 10, ViewMove, 1, ViewMove, 4, ViewMove, 11, ViewMove,
    7,  ViewMove, 8, ViewMove, 6,  ViewMove, 2};

// The session's own globals, reset by StartProgram.
browser::BrowseState State;
std::jmp_buf EndOfProgram;
std::uint16_t EndCode = 0;
screen::RegionBuffer StartScreen = nullptr;
std::size_t StartScreenBytes = 0;

// The signals whose handling stays with the sanitizers and the fuzzer, so
// that a real fault is reported as one instead of ending like a session.
constexpr std::array<int, 8> KeptSignals = {SIGSEGV, SIGBUS, SIGILL,  SIGFPE,
                                            SIGABRT, SIGINT, SIGTERM, SIGHUP};

runtime::EntryHook ProgramHook = nullptr;

// An input taken apart.
struct Setup {
    std::uint8_t Flags = 0;
    Encoding Code = Encoding::None;
    std::string_view Cpg;
    std::string_view RawName;
    std::string_view Script;
    int Cols = screen::DesignCols;
    int Rows = screen::DesignRows;
    std::string_view Memo;
    std::uint8_t MemoRepeat = 0;
    std::uint8_t Csv = 0;
    IndexName Index = IndexName::Cdx;
    std::string_view IndexBytes;
    std::string_view Table;
};

Setup SetupOf(const std::uint8_t* data, std::size_t size) {
    ByteReader in{{reinterpret_cast<const char*>(data), size}};
    Setup s;
    s.Flags = in.Next();
    s.Code = static_cast<Encoding>(in.Next() % static_cast<std::uint8_t>(Encoding::Count));
    const std::size_t cpgSize = std::min<std::size_t>(in.Next(), MaxCpg);
    const std::size_t nameSize = std::min<std::size_t>(in.Next(), MaxRawName);
    const std::size_t scriptSize = in.Next();
    s.Cols = in.Next();
    s.Rows = in.Next();
    const std::size_t memoLow = in.Next();
    const std::size_t memoSize = memoLow | std::size_t{in.Next()} << 8;
    s.MemoRepeat = in.Next();
    s.Csv = in.Next();
    std::size_t indexSize = 0;
    if ((s.Csv & FlagIndex) != 0) {
        s.Index = static_cast<IndexName>(in.Next() % static_cast<std::uint8_t>(IndexName::Count));
        const std::size_t indexLow = in.Next();
        indexSize = indexLow | std::size_t{in.Next()} << 8;
    }
    s.Cpg = in.Take(cpgSize);
    s.RawName = in.Take(nameSize);
    s.Script = in.Take(scriptSize);
    s.Memo = in.Take(memoSize);
    s.IndexBytes = in.Take(indexSize);
    s.Table = in.Take(size);
    return s;
}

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
    errors::ReportStyle = errors::ReportForm::Screen;
    screen::headless::ClearKeys();
    screen::headless::SetRefill(nullptr);
    ResetKeyScript();
    browser::CloseAllViews();
    table::CloseMemoFile();
    screen::headless::SetHasTerminal(true);
    screen::headless::SetTerminalSize(screen::DesignCols, screen::DesignRows);
    screen::Initialise();
    browser::ResetBrowserState();
    browser::Initialise();
    State = browser::BrowseState{};
    StartScreen = nullptr;
    StartScreenBytes = 0;
}

// The session's own directory, made at each session's start and removed at
// its end, and the table in it.
const std::string& SessionDirectory() {
    static const std::string path = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
        return std::string(dir ? dir : "/tmp") + "/tabl-fuzz-" + std::to_string(getpid());
    }();
    return path;
}

const std::string& TablePath() {
    static const std::string path = SessionDirectory() + "/fuzz.dbf";
    return path;
}

// The .cpg beside the table, as the code page's look for it names it.
const std::string& CpgPath() {
    static const std::string path = TablePath().substr(0, TablePath().size() - 4) + ".cpg";
    return path;
}

// The memo file beside the table in each of the cases the input can
// choose: .dbt, .DBT, .fpt, .FPT.
const std::array<std::string, 4>& MemoPaths() {
    static const std::array<std::string, 4> paths = [] {
        const std::string base = TablePath().substr(0, TablePath().size() - 4);
        return std::array<std::string, 4>{base + ".dbt", base + ".DBT", base + ".fpt",
                                          base + ".FPT"};
    }();
    return paths;
}

// The memo file's name for the input: the extension of the dialect that
// the table's first byte names (.DBT for none), in capitals with
// FlagMemoCaps.
const std::string& MemoPath(const Setup& setup) {
    table::DialectRecord dialect;
    const bool fpt = !setup.Table.empty() &&
                     table::DialectOf(static_cast<std::uint8_t>(setup.Table[0]), dialect) &&
                     dialect.MemoExtension == "FPT";
    const bool caps = (setup.Flags & FlagMemoCaps) != 0;
    return MemoPaths()[(fpt ? 2 : 0) + (caps ? 1 : 0)];
}

// The index file in each place the input can choose (IndexName's order).
const std::array<std::string, static_cast<std::size_t>(IndexName::Count)>& IndexPaths() {
    static const auto paths = [] {
        const std::string base = TablePath().substr(0, TablePath().size() - 4);
        const std::string dir = SessionDirectory() + "/";
        return std::array<std::string, static_cast<std::size_t>(IndexName::Count)>{
            base + ".cdx",      base + ".mdx",      dir + "orders.ndx", dir + "orders.ntx",
            dir + "orders.idx", dir + "orders.cdx", dir + "orders.bak"};
    }();
    return paths;
}

// The --index of the input: the one place of no extension of an index.
std::string_view NamedIndex(const Setup& setup) {
    if ((setup.Csv & FlagIndex) == 0 || setup.Index != IndexName::Named)
        return {};
    return IndexPaths()[static_cast<std::size_t>(IndexName::Named)];
}

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Bytes, then their tail from From on (all of them when shorter) Repeat
// times more, as long as the file stays within Limit.
bool WriteFile(const std::string& path, std::string_view bytes, std::size_t repeat = 0,
               std::size_t from = 0, std::size_t limit = 0) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes);
    const std::string_view tail = bytes.size() > from ? bytes.substr(from) : bytes;
    std::size_t size = bytes.size();
    for (std::size_t i = 0; ok && i < repeat && !tail.empty() && size + tail.size() <= limit; ++i) {
        ok = WriteAll(fd, tail);
        size += tail.size();
    }
    close(fd);
    return ok;
}

// The --encoding as the program's option gives it to ChooseCodePage; a
// name it refuses ends the run with exit code 1 as the usage line does.
table::CodePageName EncodingOf(const Setup& setup) {
    table::CodePageName name;
    std::string_view given = setup.Code == Encoding::Raw
                                 ? setup.RawName
                                 : EncodingNames[static_cast<std::size_t>(setup.Code)];
    if (setup.Code == Encoding::None || setup.Code == Encoding::Auto) {
        name.Assign(given);
        return name;
    }
    if (browser::UpperCase(given) == "AUTO")
        return name; // the option's "auto", in any case
    if (!table::EncodingName(given, name))
        runtime::Halt(1);
    return name;
}

// One key through the page's own dispatch, as its loop gives it.
void PageKey(std::uint16_t key) {
    State.Key = key;
    browser::PageKey(State, key);
}

// The structure list from the page ("S"), with its moves and one of its
// end keys queued.
void PushStructureKeys(std::uint8_t variant) {
    for (std::size_t i = variant % StructureKeys.size(); i < StructureKeys.size(); ++i)
        screen::headless::PushKeys({StructureKeys[i]});
    screen::headless::PushKeys({EndKeys[variant % EndKeys.size()]});
}

void RunStructureList(std::uint8_t variant) {
    screen::headless::ClearKeys();
    PushStructureKeys(variant);
    PageKey('S');
}

// The record view from the page (Enter) over a group of view keys: its
// length byte, then keys.
void RunRecordView(std::string_view group) {
    screen::headless::ClearKeys();
    SetViewGroup(group);
    PageKey(screen::EnterWord);
    CloseViewScript();
}

// The shut-down of BrowseMain for the key that ended the run; the copy is
// released by the X ending, or at the end of the session.
void EndSession(std::uint16_t key, browser::StartScreenRecord start) {
    const bool restores = screen::Capital(screen::CharOf(key)) == 'X' && browser::ScreenSaved;
    start.Copy = StartScreen;
    browser::ShutDown(key, start);
    if (restores)
        StartScreen = nullptr;
}

// BrowseMain from the table's header on, key by key, after the table is
// open.
void Browse(const Setup& setup, const table::CodePageName& encoding) {
    browser::OpenTable(TablePath(), encoding.View(), State);
    table::FindIndexes(NamedIndex(setup));
    // One name whatever the file's, so that every session's title is alike.
    browser::TableName.Assign("FUZZ.DBF");
    browser::SetKeyHelpArrows();
    // The header's reserved bytes are never read by the program; they pick
    // the attribute set and a second walk through the commands.
    const auto& reserved = table::TableHeader.Bytes;
    if (reserved[12] & 1)
        browser::UseMonoAttrs();

    screen::headless::SetTerminalSize(setup.Cols, setup.Rows);
    screen::FitTerminal((setup.Flags & FlagFit) != 0);
    browser::StartScreenRecord start;
    if (!browser::TakeOverScreen(start))
        std::abort();
    StartScreen = start.Copy;
    if (browser::ScreenSaved)
        StartScreenBytes = std::size_t{start.Cols} * start.Rows * 2;

    StartKeyScript(setup.Script, EndKeys[(setup.Flags >> EndingShift) % EndKeys.size()]);
    screen::headless::ClearKeys();
    if (table::TableHeader.RecordCount == 0) {
        // The structure list alone reads every key of the script.
        QueueWholeScript(setup.Script);
        PushStructureKeys(reserved[13]);
        browser::BrowseTable(State);
        EndSession(State.Key, start);
        return;
    }
    screen::headless::SetRefill(RefillKeys);
    browser::BrowseTable(State);
    const std::uint16_t endKey = State.Key;
    for (std::uint8_t c : Sweep)
        PageKey(MovementWord(c));
    RunRecordView({reinterpret_cast<const char*>(ViewSweep.data()), ViewSweep.size()});
    for (std::size_t i = 14; i < reserved.size(); ++i) {
        std::uint8_t pick = reserved[i] % 16;
        if (pick < MovementCount) {
            screen::headless::ClearKeys();
            PageKey(MovementWord(pick));
        } else {
            RunStructureList(reserved[i] >> 4);
        }
    }
    RunStructureList(0);
    screen::headless::SetRefill(nullptr);
    EndSession(endKey, start);
}

// The export's run, as the --csv mode makes it after the table is open,
// its output going to a sink of the session's. Its error lines keep the
// design's form (the program's own run sends them to standard error as
// "tabl: ..." lines), which keeps them off the fuzzer's log.
std::size_t CsvBytes = 0;
std::string CsvText;
bool SinkRefuses = false;
inline constexpr std::size_t CsvTextKept = 4096;

int CsvSink(std::string_view bytes) {
    if (SinkRefuses)
        return ENOSPC;
    CsvBytes += bytes.size();
    if (CsvText.size() < CsvTextKept)
        CsvText.append(bytes.substr(0, CsvTextKept - CsvText.size()));
    return 0;
}

void KeepCsvLine(std::string_view line) {
    CsvText.append(line);
    CsvText.push_back('\n');
}

void Export(const Setup& setup, const table::CodePageName& encoding) {
    table::ReadTableHeader();
    table::ComputeFieldOffsets();
    table::ChooseCodePage(encoding.View());
    exporter::CsvSettings settings;
    settings.Deleted = (setup.Csv & CsvDeleted) != 0;
    settings.Delimiter = CsvDelimiters[(setup.Csv >> CsvDelimiterShift) % CsvDelimiters.size()];
    SinkRefuses = (setup.Csv & CsvSinkFails) != 0;
    // --where and --fields as the --csv mode takes them: a choice that does
    // not stand ends the run with its line and exit code 1.
    const std::string_view where = (setup.Csv & CsvWhere) != 0 ? setup.RawName : std::string_view{};
    const std::string_view fields = (setup.Csv & CsvFields) != 0 ? setup.Cpg : std::string_view{};
    exporter::ChoiceLine line;
    if (!exporter::ChooseRecordsAndFields(where, fields, settings, line)) {
        KeepCsvLine(line.View());
        runtime::Halt(1);
    }
    const exporter::CsvResult result = exporter::WriteCsv(settings, CsvSink);
    // As the --csv mode ends: a write error, and a file shorter than its
    // header says, with exit code 1.
    if (result.End == exporter::CsvEnd::SinkFailed)
        runtime::Halt(1);
    exporter::LossLines(result, KeepCsvLine);
    if (!where.empty())
        exporter::CountLine(result, KeepCsvLine);
    if (result.End == exporter::CsvEnd::FileEnds ||
        table::TableHeader.RecordCount < table::TableHeader.CountedRecords)
        runtime::Halt(1);
}

// One run of the program over the files written: the browsing, or the
// export. Each starts from the program's start-ups and ends with the table
// and the memo file closed.
SessionEnd RunProgram(const Setup& setup, bool exporting) {
    StartProgram();
    SessionEnd end = SessionEnd::Browsed;
    if (setjmp(EndOfProgram) == 0) {
        const table::CodePageName encoding = EncodingOf(setup);
        if (exporting) {
            runtime::OpenFile(table::TableFile, TablePath(), ".DBF");
            runtime::CheckIO();
            errors::ReportError(runtime::ErrorCode);
            Export(setup, encoding);
        } else {
            Browse(setup, encoding);
        }
    } else {
        end = EndCode == 0 ? SessionEnd::Browsed : SessionEnd::Reported;
    }
    table::CloseIndexes();
    if (table::TableFile.Handle >= 0)
        runtime::CloseFile(table::TableFile);
    (void)runtime::IOResult();
    table::CloseMemoFile();
    // An error after the take-over leaves the start screen's copy.
    if (StartScreen != nullptr)
        runtime::FreeMem(StartScreen, StartScreenBytes);
    StartScreen = nullptr;
    screen::headless::SetRefill(nullptr);
    screen::headless::ClearKeys();
    return end;
}

SessionReport RunSession(const Setup& setup) {
    if (mkdir(SessionDirectory().c_str(), 0700) != 0 && errno != EEXIST)
        std::abort();
    for (const std::string& path : MemoPaths())
        unlink(path.c_str());
    for (const std::string& path : IndexPaths())
        unlink(path.c_str());
    if (!WriteFile(TablePath(), setup.Table))
        std::abort();
    if ((setup.Csv & FlagIndex) != 0 &&
        !WriteFile(IndexPaths()[static_cast<std::size_t>(setup.Index)], setup.IndexBytes))
        std::abort();
    const bool cpg = (setup.Flags & FlagCpg) != 0;
    unlink(CpgPath().c_str());
    if (cpg && !WriteFile(CpgPath(), setup.Cpg))
        std::abort();
    if ((setup.Flags & FlagMemo) != 0 &&
        !WriteFile(MemoPath(setup), setup.Memo, setup.MemoRepeat, MemoRepeatFrom, MaxMemoFile))
        std::abort();
    const bool csv = (setup.Flags & FlagCsv) != 0;
    const bool browse = !csv || (setup.Flags & FlagCsvOnly) == 0;
    SessionReport report;
    (void)TakeViewScreens();
    (void)TakePageRows();
    if (browse) {
        report.End = RunProgram(setup, false);
        report.CodePageLabel = std::string(table::CodePageLabel().View());
        report.Cols = screen::ScreenCols;
        report.Rows = screen::ScreenRows;
        report.ViewText = TakeViewScreens();
        report.PageText = TakePageRows();
    }
    if (csv) {
        CsvBytes = 0;
        CsvText.clear();
        report.Exported = true;
        report.CsvEnd = RunProgram(setup, true);
        report.CsvBytes = CsvBytes;
        report.CsvText = CsvText;
        if (!browse) {
            report.End = report.CsvEnd;
            report.CodePageLabel = std::string(table::CodePageLabel().View());
        }
    }
    unlink(TablePath().c_str());
    if (cpg)
        unlink(CpgPath().c_str());
    for (const std::string& path : MemoPaths())
        unlink(path.c_str());
    for (const std::string& path : IndexPaths())
        unlink(path.c_str());
    rmdir(SessionDirectory().c_str());
    return report;
}

} // namespace

SessionReport RunInput(const std::uint8_t* data, std::size_t size) {
    return RunSession(SetupOf(data, size));
}

SessionEnd RunTableBytes(const std::uint8_t* data, std::size_t size) {
    Setup setup;
    setup.Table = {reinterpret_cast<const char*>(data), size};
    return RunSession(setup).End;
}

} // namespace fuzzsession
