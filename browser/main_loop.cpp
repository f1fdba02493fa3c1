// The program entry and the one browsing run: banner, command line, table,
// take-over of the screen, the key loop and the three endings; with the
// presentation data the browser's files share.
#include "browser/browser.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "browser/banner_text.h"
#include "browser/browse.h"
#include "browser/options.h"
#include "errors/errors.h"
#include "export/export.h"
#include "runtime/runtime.h"
#include "screen/screen.h"
#include "table/codepage.h"
#include "table/memo.h"
#include "table/table.h"

namespace browser {

AttributeSet ScreenAttrs = ColourAttrs;
bool ScreenSaved = true;
runtime::BoundedString<48> TableName;
Line DashLine;
constinit Line BannerTitle{banner::Title};
constinit std::array<Line, 4> NoticeLines = {Line{banner::Notices[0]}, Line{banner::Notices[1]},
                                             Line{banner::Notices[2]}, Line{banner::Notices[3]}};

namespace {

// The key help of rows 24 and 25. Byte 0x01 starts and ends a stretch in
// ScreenAttrs[5]. The two right arrows are stored as "-" and become 0x1A
// at start-up, before anything is drawn.
inline constexpr std::string_view StoredKeyHelp1 =
    " Keys: \x01\x1B\x01 \x01\x18\x01 \x01\x19\x01 \x01-\x01 \x01<Esc>\x01 \x01Q\x01  \xBA  "
    "\x01Home\x01=First field \xBA";
inline constexpr std::string_view StoredKeyHelp2 = "  \x01"
                                                   "End\x01=Last Field \xBA \x01PgUp\x01 "
                                                   "\x01PgDn\x01 (recs)";
inline constexpr std::string_view StoredKeyHelp3 =
    "       \x01^\x1B\x01 \x01^-\x01 =Pg fields \xBA \x01^Home\x01=Top & First \xBA";
inline constexpr std::string_view StoredKeyHelp4 =
    " \x01^End\x01=Bot & Last \xBA \x01^PgUp\x01 \x01^PgDn\x01     ";
inline constexpr std::uint8_t KeyHelpSecondColumn = 46;
inline constexpr std::uint8_t KeyHelpColumns = 80;
// 0-based places of the two right arrows.
inline constexpr std::size_t KeyHelp1Arrow = 20;
inline constexpr std::size_t KeyHelp3Arrow = 14;
inline constexpr char RightArrow = '\x1A';
static_assert(StoredKeyHelp1[KeyHelp1Arrow] == '-' && StoredKeyHelp3[KeyHelp3Arrow] == '-');
// Visible characters plus the 0x01 marks: 45 at column 1, 35 at column 46.
static_assert(StoredKeyHelp1.size() == 45 + 14 && StoredKeyHelp2.size() == 35 + 6);
static_assert(StoredKeyHelp3.size() == 45 + 6 && StoredKeyHelp4.size() == 35 + 6);

Line KeyHelp1{StoredKeyHelp1};
Line KeyHelp2{StoredKeyHelp2};
Line KeyHelp3{StoredKeyHelp3};
Line KeyHelp4{StoredKeyHelp4};

inline constexpr std::string_view UsageLine = "Usage: tabl filename[.ext]";
// Short enough to show whole on the design's 80 x 25 screen with the
// command that asked for it; the manual page has the rest.
inline constexpr std::array<std::string_view, 19> HelpLines = {
    "Shows a .dbf table: dBASE III, IV or 7, FoxPro 2, Visual FoxPro, its memos",
    "from the .DBT or .FPT beside it. \".DBF\" is added to a name without an",
    "extension; a last parameter /B shows it in monochrome.",
    "Options, anywhere on the line; TABL_OPTIONS holds defaults, the line wins:",
    "  --encoding=NAME  the code page (1252, 850, 866, 932, UTF-8, any iconv",
    "                   name); auto, the default: a .cpg, the header, the data",
    "  --fit            the page as large as the terminal (--no-fit: 80 x 25)",
    "  --mono           monochrome, as /B;  --version;  -h, --help;  -- ends them",
    "  --csv            the table to standard output as CSV in UTF-8, no screen;",
    "                   --deleted keeps deleted rows, --delimiter=C (or tab)",
    "Keys: arrows, Home, End, PgUp, PgDn, alone or with Ctrl, move through the",
    "records and fields. S lists the fields. Enter shows the top record whole,",
    "memos too (arrows, PgUp, PgDn, Home, End scroll; Left, Right: the record",
    "before, after; Enter, Esc: back). G goes to a record. / and ? find a text",
    "forward or backward, N again: in the values as shown (not memos), letters",
    "in either case, from the top record, no wrapping; Esc stops. In a prompt:",
    "Backspace, Ctrl+U clears, Esc cancels; pasted text is typed.",
    "Esc ends keeping the page, Q clearing the screen, X with the screen as it was."};
inline constexpr std::string_view NoTerminalLine =
    "tabl needs a terminal on standard input and output.";
inline constexpr std::string_view BannerAlteredLine =
    "tabl: the banner texts have been altered; stopping.";
inline constexpr std::string_view MonoParameter = "/B";
inline constexpr std::string_view OptionsVariable = "TABL_OPTIONS";
inline constexpr std::string_view UnknownEncoding = "tabl: unknown encoding ";
inline constexpr std::size_t TableNameCharacters = 12;

inline constexpr std::uint32_t FnvOffset = 2166136261u;
inline constexpr std::uint32_t FnvPrime = 16777619u;

inline constexpr char EscChar = '\x1B';
inline constexpr std::uint8_t MonoMode = 7;
inline constexpr std::uint8_t ColourMode = 3;
inline constexpr std::size_t MonoAttrsCopied = 7;

char Capital(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char KeyChar(std::uint16_t key) {
    return static_cast<char>(key & 0xFF);
}

bool IsExitKey(std::uint16_t key) {
    char c = Capital(KeyChar(key));
    return c == EscChar || c == 'Q' || c == 'X';
}

// The sum reads the texts through volatile so that it sees the bytes as
// they are stored in the program, never a value the compiler worked out.
std::uint32_t AddToSum(std::uint32_t sum, const Line& text) {
    const volatile char* bytes = text.Chars.data();
    std::size_t stored = *static_cast<const volatile std::size_t*>(&text.Length);
    std::size_t length = std::min(stored, Line::Capacity());
    for (std::size_t i = 0; i < length; ++i)
        sum = (sum ^ static_cast<std::uint8_t>(bytes[i])) * FnvPrime;
    return (sum ^ static_cast<std::uint8_t>('\n')) * FnvPrime;
}

bool BannerIntact() {
    std::uint32_t sum = AddToSum(FnvOffset, BannerTitle);
    for (const Line& notice : NoticeLines)
        sum = AddToSum(sum, notice);
    return sum == banner::Sum;
}

void WriteBanner() {
    runtime::WriteLn();
    runtime::WriteLn(BannerTitle);
    for (const Line& notice : NoticeLines)
        runtime::WriteLn(notice);
    runtime::WriteLn();
}

[[noreturn]] void ShowUsage() {
    runtime::WriteLn(UsageLine);
    runtime::Halt(1);
}

[[noreturn]] void ShowHelp() {
    runtime::WriteLn(UsageLine);
    for (std::string_view line : HelpLines)
        runtime::WriteLn(line);
    runtime::Halt(0);
}

std::string_view LastComponent(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Right-aligned in 9 and cut to 9 first, so a 10-digit count keeps its
// first 9 characters; then the leading blanks go.
runtime::BoundedString<9> CountTextOf(std::int32_t count) {
    std::array<char, 16> digits{};
    std::snprintf(digits.data(), digits.size(), "%9" PRId32, count);
    runtime::BoundedString<9> aligned{std::string_view(digits.data())};
    std::string_view v = aligned.View();
    v.remove_prefix(std::min(v.find_first_not_of(' '), v.size()));
    return runtime::BoundedString<9>{v};
}

// --- The dispatch of the movement keys (extended keys, character 0)

using Command = void (*)(BrowseState&);

struct Movement {
    std::uint8_t Scan;
    Command First;
    Command Then; // nullptr: one command only
};

std::uint8_t PageStep(const BrowseState& s) {
    return static_cast<std::uint8_t>(s.RecordsPerPage - 1);
}

inline constexpr std::array<Movement, 15> Movements = {{
    {71, FirstFieldPage, nullptr},                                      // Home
    {79, LastFieldPage, nullptr},                                       // End
    {119, FirstFieldPage, TopRecord},                                   // Ctrl+Home
    {117, LastFieldPage, BottomRecord},                                 // Ctrl+End
    {73, [](BrowseState& s) { RecordsUp(s, PageStep(s)); }, nullptr},   // PgUp
    {81, [](BrowseState& s) { RecordsDown(s, PageStep(s)); }, nullptr}, // PgDn
    {132, TopRecord, nullptr},                                          // Ctrl+PgUp
    {118, BottomRecord, nullptr},                                       // Ctrl+PgDn
    {72, [](BrowseState& s) { RecordsUp(s, 1); }, nullptr},             // Up
    {80, [](BrowseState& s) { RecordsDown(s, 1); }, nullptr},           // Down
    {77, [](BrowseState& s) { FieldsRight(s, false); }, nullptr},       // Right
    {75, [](BrowseState& s) { FieldsLeft(s, false); }, nullptr},        // Left
    {116, [](BrowseState& s) { FieldsRight(s, true); }, nullptr},       // Ctrl+Right
    {115, [](BrowseState& s) { FieldsLeft(s, true); }, nullptr},        // Ctrl+Left
    // Not a key: the terminal's new size, with --fit.
    {static_cast<std::uint8_t>(screen::ResizeKey >> 8), RelayoutPage, nullptr},
}};

void RunMovement(BrowseState& state, std::uint8_t scan) {
    for (const Movement& m : Movements) {
        if (m.Scan != scan)
            continue;
        m.First(state);
        if (m.Then != nullptr)
            m.Then(state);
        return;
    }
}

void RedrawRecords(BrowseState& state) {
    screen::PutGlyphs(HeaderLine(state), 2, 1, ScreenAttrs[2]);
    DrawRecords(state);
}

void ShowStructure(BrowseState& state) {
    StructureView(state, true);
    RedrawRecords(state);
    // The key that ended the list must not end the run.
    state.Key = 0;
}

// --- The dispatch of the character keys, letters in either case.

struct CharacterKey {
    char Key;
    Command Run;
};

inline constexpr std::array<CharacterKey, 6> CharacterKeys = {{
    {'S', ShowStructure},
    {'G', [](BrowseState& s) { GoToRecord(s, PagePlace); }},
    {'/', [](BrowseState& s) { FindText(s, false, PagePlace); }},
    {'?', [](BrowseState& s) { FindText(s, true, PagePlace); }},
    {'N', [](BrowseState& s) { FindAgain(s, PagePlace); }},
    {'\r', RecordView},
}};

void RunCharacterKey(BrowseState& state, char c) {
    for (const CharacterKey& k : CharacterKeys)
        if (k.Key == Capital(c)) {
            k.Run(state);
            return;
        }
}

// The options, before the banner: a wrong one ends the run with its line
// and the usage line; the help and the version end it with 0. Leaves the
// iconv name of an --encoding in Encoding (empty: the automatic order).
Options AnswerOptions(table::CodePageName& encoding) {
    Options options = ParseOptions(runtime::EnvironmentValue(OptionsVariable));
    // With --csv standard output carries the table: every line but the
    // help and the version goes to standard error.
    if (options.Csv && (!options.Error.Empty() || !(options.Help || options.Version)))
        runtime::SetOutputDriver(runtime::StandardErrorDriver);
    if (!options.Error.Empty()) {
        runtime::WriteLn(options.Error);
        ShowUsage();
    }
    if (options.Help)
        ShowHelp();
    if (options.Version) {
        runtime::WriteLn(BannerTitle);
        runtime::Halt(0);
    }
    if (!options.Encoding.Empty() && !table::EncodingName(options.Encoding, encoding)) {
        runtime::Write(UnknownEncoding);
        runtime::Write(options.Encoding);
        runtime::WriteLn(options.EncodingFromEnvironment ? EnvironmentSuffix : std::string_view{});
        ShowUsage();
    }
    return options;
}

} // namespace

runtime::BoundedString<255> UpperCase(std::string_view s) {
    runtime::BoundedString<255> result{s};
    for (std::size_t i = 0; i < result.Size(); ++i)
        result[i] = Capital(result[i]);
    return result;
}

void DrawFrame(BrowseState& state) {
    FitRecordArea();
    screen::SetViewport(1, 1, static_cast<std::uint8_t>(screen::ScreenCols),
                        static_cast<std::uint8_t>(screen::ScreenRows));
    screen::CurrentAttr = ScreenAttrs[0];
    screen::ClearViewport();
    SetPage(state, state.FirstRecord, state.FirstField);
    screen::PutGlyphs(TitleLine(), 1, 1, ScreenAttrs[1]);
    ShowRecordPosition(state, state.FirstRecord);
    ShowKeyHelp();
}

void RelayoutPage(BrowseState& state) {
    DrawFrame(state);
    if (table::TableHeader.RecordCount > 0) {
        screen::PutGlyphs(HeaderLine(state), 2, 1, ScreenAttrs[2]);
        DrawRecords(state);
    }
}

KeyHelpKind KeyHelpInForce = KeyHelpKind::Page;

void ShowKeyHelp() {
    if (KeyHelpInForce == KeyHelpKind::RecordView) {
        ShowRecordViewKeyHelp();
        return;
    }
    const std::array<std::uint8_t, 4> helpAttrs = {ScreenAttrs[4], ScreenAttrs[5], ScreenAttrs[6],
                                                   ScreenAttrs[7]};
    // The last two rows, whatever the screen's height.
    const auto first = static_cast<std::uint8_t>(screen::ScreenRows - 1);
    const auto second = static_cast<std::uint8_t>(screen::ScreenRows);
    screen::PutFlexText(KeyHelp1, first, 1, helpAttrs);
    screen::PutFlexText(KeyHelp2, first, KeyHelpSecondColumn, helpAttrs);
    screen::PutFlexText(KeyHelp3, second, 1, helpAttrs);
    screen::PutFlexText(KeyHelp4, second, KeyHelpSecondColumn, helpAttrs);
    // Past the design's 80 columns the rows are blank in the key help's
    // attribute.
    if (screen::ScreenCols > KeyHelpColumns)
        for (std::uint8_t row : {first, second})
            screen::PutText(errors::BlankLine.View().substr(0, screen::ScreenCols - KeyHelpColumns),
                            row, KeyHelpColumns + 1, ScreenAttrs[4]);
}

void ResetBrowserState() {
    ScreenAttrs = ColourAttrs;
    ScreenSaved = true;
    TableName = {};
    DashLine = {};
    BannerTitle = Line{banner::Title};
    for (std::size_t i = 0; i < NoticeLines.size(); ++i)
        NoticeLines[i] = Line{banner::Notices[i]};
    KeyHelp1 = Line{StoredKeyHelp1};
    KeyHelp2 = Line{StoredKeyHelp2};
    KeyHelp3 = Line{StoredKeyHelp3};
    KeyHelp4 = Line{StoredKeyHelp4};
    RecordArea = RecordAreaRecord{};
    KeyHelpInForce = KeyHelpKind::Page;
    errors::ScreenInitialised = false;
    errors::SavedAttr = 0x07;
    errors::SavedVideoMode = 0;
    errors::BlankLine = {};
    table::UseCodePage("CP437", table::CodePageSource::Default);
    ResetFindState();
}

void Initialise() {
    screen::UseBiosScroll = false;
    DashLine = {};
    errors::BlankLine = {};
    for (std::size_t i = 0; i < Line::Capacity(); ++i) {
        DashLine.Append('-');
        errors::BlankLine.Append(' ');
    }
    if (!BannerIntact()) {
        runtime::WriteLn(BannerAlteredLine);
        runtime::Halt(1);
    }
}

void UseMonoAttrs() {
    std::copy_n(MonoAttrs.begin(), MonoAttrsCopied, ScreenAttrs.begin());
    std::copy(MonoAttrs.begin() + DeletedAttr, MonoAttrs.end(), ScreenAttrs.begin() + DeletedAttr);
}

StartScreenRecord SaveStartScreen() {
    StartScreenRecord start;
    errors::ScreenInitialised = true;
    screen::HideCursor();
    // With the cursor on row 1 there is no row above it: row 1 stands in.
    start.Row = static_cast<std::uint8_t>(std::max(1, screen::CursorRow() - 1));
    runtime::BoundedString<255> cell;
    screen::GetAttrs(1, start.Row, screen::CursorColumn(), cell);
    if (!cell.Empty())
        errors::SavedAttr = static_cast<std::uint8_t>(cell[0]);
    // The copy is of the screen's size now; it is put back by that size,
    // whatever the terminal's later.
    start.Cols = static_cast<std::uint8_t>(screen::ScreenCols);
    start.Rows = static_cast<std::uint8_t>(screen::ScreenRows);
    ScreenSaved = screen::SaveRegion(1, 1, start.Cols, start.Rows, true, start.Copy);
    return start;
}

void ShutDown(std::uint16_t key, StartScreenRecord start) {
    // A failed close is not reported, and its result must not keep standard
    // output silent.
    runtime::CloseFile(table::TableFile);
    (void)runtime::IOResult();
    table::CloseMemoFile();
    char k = Capital(KeyChar(key));
    if (k == 'X' && !ScreenSaved)
        k = EscChar;
    if (errors::SavedVideoMode != 0) {
        // Switching the mode back clears the screen, so the page cannot stay.
        if (k == EscChar)
            k = 'Q';
        screen::SetVideoMode(errors::SavedVideoMode);
        screen::RefreshVideoState();
    }
    screen::SetViewport(1, 1, screen::ScreenCols, screen::ScreenRows);
    if (k == EscChar) {
        screen::MoveCursor(1, screen::ScreenRows - 2);
        screen::PutText(errors::BlankLine, screen::ScreenRows - 1, 1, errors::SavedAttr);
        screen::PutText(errors::BlankLine, screen::ScreenRows, 1, errors::SavedAttr);
        screen::SetEnding(screen::Ending::Keep);
    } else if (k == 'Q') {
        screen::CurrentAttr = errors::SavedAttr;
        screen::ClearViewport();
        screen::SetEnding(screen::Ending::Clear);
    } else {
        // A screen grown since the copy (--fit) is blank beside it.
        if (screen::ScreenCols != start.Cols || screen::ScreenRows != start.Rows) {
            screen::CurrentAttr = errors::SavedAttr;
            screen::ClearViewport();
        }
        screen::RestoreRegion(1, 1, start.Cols, start.Rows, true, start.Copy);
        screen::MoveCursor(1, start.Row);
        screen::SetEnding(screen::Ending::Restore);
    }
    screen::ShowNormalCursor();
}

void BrowseMain() {
    BrowseState state;

    // The options are taken out of the words first; the design's rules
    // (the file name first, a last "/B") see the rest.
    table::CodePageName encoding;
    const Options options = AnswerOptions(encoding);
    // --csv is another mode: no banner, no screen (--fit and --mono do nothing).
    if (options.Csv) {
        if (options.WordCount == 0)
            ShowUsage();
        exporter::CsvMain(options.FirstWord, encoding, {options.Delimiter, options.Deleted});
    }
    WriteBanner();
    if (options.WordCount == 0)
        ShowUsage();
    KeyHelp1[KeyHelp1Arrow] = RightArrow;
    KeyHelp3[KeyHelp3Arrow] = RightArrow;
    if (options.WordCount >= 2 && UpperCase(options.LastWord) == MonoParameter)
        UseMonoAttrs();
    if (options.Mono)
        UseMonoAttrs();
    if ((screen::VideoMode & 0xFF) == MonoMode)
        UseMonoAttrs();

    // The name rules (".DBF" added, case matched) are the file service's.
    runtime::OpenFile(table::TableFile, options.FirstWord, ".DBF");
    runtime::CheckIO();
    errors::ReportError(runtime::ErrorCode);
    TableName.Assign(
        CutToCharacters(UpperCase(LastComponent(table::TableFile.Name)), TableNameCharacters));
    table::ReadTableHeader();
    table::ComputeFieldOffsets();
    table::ChooseCodePage(encoding);
    state.CountText = CountTextOf(table::TableHeader.RecordCount);

    // Take-over. Without a terminal nothing on the screen is touched. With
    // --fit the grid takes the terminal's size here.
    screen::FitTerminal(options.Fit);
    if (!screen::TakeOver()) {
        runtime::WriteLn(NoTerminalLine);
        runtime::Halt(1);
    }
    const StartScreenRecord start = SaveStartScreen();
    screen::CurrentAttr = ScreenAttrs[0];
    std::uint8_t mode = static_cast<std::uint8_t>(screen::VideoMode & 0xFF);
    if (mode != ColourMode && mode != MonoMode) {
        errors::SavedVideoMode = mode;
        screen::SetVideoMode(ColourMode);
        screen::RefreshVideoState();
    }
    screen::ClearViewport();
    FitRecordArea();
    SetPage(state, 1, 1);
    screen::PutGlyphs(TitleLine(), 1, 1, ScreenAttrs[1]);
    ShowRecordPosition(state, state.FirstRecord);
    ShowKeyHelp();

    if (table::TableHeader.RecordCount == 0) {
        StructureView(state, false);
    } else {
        RedrawRecords(state);
        do {
            state.Key = screen::ReadKeyCode();
            // What the last key left for one key only (a highlight, a
            // message) goes before this one acts.
            ClearFindMarks();
            char c = KeyChar(state.Key);
            if (c == 0)
                RunMovement(state, static_cast<std::uint8_t>(state.Key >> 8));
            else
                RunCharacterKey(state, c);
        } while (!IsExitKey(state.Key));
    }

    ShutDown(state.Key, start);
}

[[noreturn]] void ProgramEntry(int argc, char** argv) {
    runtime::Initialise(argc, argv);
    errors::ErrorTrapInit();
    errors::RunErrorMessageInit();
    screen::Initialise();
    Initialise();
    BrowseMain();
    runtime::Halt(0);
}

} // namespace browser
