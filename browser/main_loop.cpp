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
#include "table/counts.h"
#include "table/index.h"
#include "table/memo.h"
#include "table/order.h"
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

inline constexpr std::string_view UsageLine =
    "Usage: tabl [options] filename[.ext] [/B]   (tabl --help: the options and keys)";
// Short enough to show whole on the design's 80 x 25 screen with the
// command that asked for it; the manual page has the rest.
inline constexpr std::array<std::string_view, 19> HelpLines = {
    "Shows a .dbf table (dBASE II to 7, FoxPro 2, Visual FoxPro), memos (.DBT, .FPT),",
    "a cut file's whole records, a refused header's reason; \".DBF\" added to a bare",
    "name; a last /B: mono. Options anywhere (TABL_OPTIONS: defaults; the line wins):",
    "  --encoding=NAME  code page: 1252, UTF-8, any iconv name; auto: found, guessed",
    "  --fit            as large as the terminal, 40x12 to 255x255 (--no-fit: 80x25)",
    "  --widths=fitted  columns fitted, as W (=stored: default); --index=FILE: for O",
    "  --mono           monochrome, as /B;  --version;  -h, --help;  -- ends them",
    "  --csv            the table to standard output as CSV in UTF-8, no screen;",
    "  --counts=NAME    a field's values and their counts so; both: --deleted rows,",
    "  --delimiter=C, --where=COND rows; --csv: --fields=A,B, --order=TAG or [-]FIELD",
    "Keys: arrows, Home, End, PgUp, PgDn, alone or with Ctrl, move. S lists the",
    "fields. Enter shows the top record whole, memos too (Enter, Esc: back). G goes",
    "to a record, C to a field by its name (Tab completes it). W fits the columns",
    "to their values (again: stored widths); - hides the first field, + shows all.",
    "& shows only the records of a condition (NAME op value, ~ regex, text; and,",
    "or, not), D hides deleted ones, O lists orders (tags, sort), F counts values.",
    "/ and ? find a text or condition, N again; Esc stops; Enter opens the record",
    "found. Prompts: Backspace, Ctrl+U clears, Esc cancels. F1 or h: every key.",
    "Esc ends keeping the page, Q clearing the screen, X with the screen as it was.",
};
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

inline constexpr std::uint8_t MonoMode = 7;
inline constexpr std::uint8_t ColourMode = 3;
inline constexpr std::size_t MonoAttrsCopied = 7;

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

// One of the program's error lines: on standard error, so that the banner
// and the help, on standard output, can be kept apart from them.
void WriteErrorLine(std::string_view text, std::string_view more = {}, std::string_view end = {}) {
    runtime::BoundedString<512> line{text};
    line.Append(more);
    line.Append(end);
    line.Append('\n');
    runtime::WriteStandardError(line);
}

[[noreturn]] void ShowUsage() {
    WriteErrorLine(UsageLine);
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

// The options, before the banner: a wrong one ends the run with its line
// and the usage line; the help and the version end it with 0. Leaves the
// iconv name of an --encoding in Encoding (empty: the automatic order).
Options AnswerOptions(table::CodePageName& encoding) {
    Options options = ParseOptions(runtime::EnvironmentValue(OptionsVariable));
    if (!options.Error.Empty()) {
        WriteErrorLine(options.Error);
        ShowUsage();
    }
    if (options.Help)
        ShowHelp();
    if (options.Version) {
        runtime::WriteLn(BannerTitle);
        runtime::Halt(0);
    }
    if (!options.Encoding.Empty() && !table::EncodingName(options.Encoding, encoding)) {
        WriteErrorLine(UnknownEncoding, options.Encoding,
                       options.EncodingFromEnvironment ? EnvironmentSuffix : std::string_view{});
        ShowUsage();
    }
    return options;
}

} // namespace

runtime::BoundedString<255> UpperCase(std::string_view s) {
    runtime::BoundedString<255> result{s};
    for (std::size_t i = 0; i < result.Size(); ++i)
        result[i] = screen::Capital(result[i]);
    return result;
}

runtime::BoundedString<9> CountTextOf(std::int32_t count) {
    std::array<char, 16> digits{};
    std::snprintf(digits.data(), digits.size(), "%9" PRId32, count);
    runtime::BoundedString<9> aligned{std::string_view(digits.data())};
    std::string_view v = aligned.View();
    v.remove_prefix(std::min(v.find_first_not_of(' '), v.size()));
    return runtime::BoundedString<9>{v};
}

void ResetBrowserState() {
    ScreenAttrs = ColourAttrs;
    ScreenSaved = true;
    TableName = {};
    DashLine = {};
    BannerTitle = Line{banner::Title};
    for (std::size_t i = 0; i < NoticeLines.size(); ++i)
        NoticeLines[i] = Line{banner::Notices[i]};
    ResetKeyHelp();
    CloseAllViews();
    RecordArea = RecordAreaRecord{};
    errors::ScreenInitialised = false;
    errors::SavedAttr = 0x07;
    errors::SavedVideoMode = 0;
    errors::BlankLine = {};
    table::UseCodePage("CP437", table::CodePageSource::Default);
    ResetFindState();
    ResetColumns();
    ResetFilterView();
    table::StopCounts();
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
        WriteErrorLine(BannerAlteredLine);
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

void OpenTable(std::string_view name, std::string_view encoding, BrowseState& state) {
    // The name rules (".DBF" added, case matched) are the file service's;
    // a failure names the file as it was typed.
    errors::FileNameAsTyped.Assign(name);
    runtime::OpenFile(table::TableFile, name, ".DBF");
    runtime::CheckIO();
    errors::ReportError(runtime::ErrorCode);
    TableName.Assign(
        CutToCharacters(UpperCase(LastComponent(table::TableFile.Name)), TableNameCharacters));
    table::ReadTableHeader();
    table::ComputeFieldOffsets();
    table::ChooseCodePage(encoding);
    table::UseStoredOrder();
    state.CountText = CountTextOf(table::TableHeader.RecordCount);
}

bool TakeOverScreen(StartScreenRecord& start) {
    if (!screen::TakeOver())
        return false;
    start = SaveStartScreen();
    screen::CurrentAttr = ScreenAttrs[0];
    const auto mode = static_cast<std::uint8_t>(screen::VideoMode & 0xFF);
    if (mode != ColourMode && mode != MonoMode) {
        errors::SavedVideoMode = mode;
        screen::SetVideoMode(ColourMode);
        screen::RefreshVideoState();
    }
    return true;
}

void ShutDown(std::uint16_t key, StartScreenRecord start) {
    // A failed close is not reported, and its result must not keep standard
    // output silent.
    runtime::CloseFile(table::TableFile);
    (void)runtime::IOResult();
    table::CloseMemoFile();
    char k = screen::Capital(screen::CharOf(key));
    if (k == 'X' && !ScreenSaved)
        k = screen::CharEsc;
    if (errors::SavedVideoMode != 0) {
        // Switching the mode back clears the screen, so the page cannot stay.
        if (k == screen::CharEsc)
            k = 'Q';
        screen::SetVideoMode(errors::SavedVideoMode);
        screen::RefreshVideoState();
    }
    screen::SetViewport(1, 1, screen::ScreenCols, screen::ScreenRows);
    if (k == screen::CharEsc) {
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
    // --counts is one more: a field's counts as CSV, no screen.
    if (!options.Counts.Empty()) {
        if (options.WordCount == 0)
            ShowUsage();
        exporter::CountsMain(options.FirstWord, encoding, {options.Delimiter, options.Deleted},
                             options.Where, options.Counts);
    }
    // --csv is another mode: no banner, no screen (--fit and --mono do nothing).
    if (options.Csv) {
        if (options.WordCount == 0)
            ShowUsage();
        exporter::CsvMain(options.FirstWord, encoding, {options.Delimiter, options.Deleted},
                          {options.Where.View(), options.Fields.View(), options.Order.View(),
                           options.Index.View()});
    }
    WriteBanner();
    if (options.WordCount == 0)
        ShowUsage();
    SetKeyHelpArrows();
    if (options.WordCount >= 2 && UpperCase(options.LastWord) == MonoParameter)
        UseMonoAttrs();
    if (options.Mono)
        UseMonoAttrs();
    if ((screen::VideoMode & 0xFF) == MonoMode)
        UseMonoAttrs();

    OpenTable(options.FirstWord, encoding, state);
    table::FindIndexes(options.Index.View());
    FitWidthsAtStart(options.FittedWidths);

    // Take-over. Without a terminal nothing on the screen is touched. With
    // --fit the grid takes the terminal's size here.
    screen::FitTerminal(options.Fit);
    StartScreenRecord start;
    if (!TakeOverScreen(start)) {
        WriteErrorLine(NoTerminalLine);
        runtime::Halt(1);
    }
    BrowseTable(state);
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
