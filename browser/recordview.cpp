// The record view: one record whole on the screen, a line of its own for
// each field (the name, then the value as the page shows it, wrapped at its
// words, and a memo's text from the memo file), under a title that says
// when the record is deleted, scrolled a line or a screen at a time, from
// record to record, with find and go to as on the page.
#include "browser/browse.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "errors/errors.h"
#include "screen/screen.h"
#include "table/fieldtypes.h"
#include "table/order.h"
#include "table/table.h"

namespace browser {

namespace {

// The view's key help, rows 24 and 25 (on a larger screen the last two):
// 0x01 starts and ends the key names, 0x18 to 0x1B are the arrows, 0xBA a
// double line.
inline constexpr std::string_view ViewKeyHelp1 =
    " Keys: \x01\x18 \x19 PgUp PgDn Home End\x01=Scroll \xBA \x01\x1B \x1A\x01=Previous/Next "
    "record \xBA \x01"
    "Enter Esc\x01=Back";
inline constexpr std::string_view ViewKeyHelp2 = "       \x01/ ? N\x01=Find \xBA \x01G\x01=Go to "
                                                 "\xBA \x01^PgUp ^PgDn\x01=First/Last record \xBA "
                                                 "\x01Q X\x01=Back";

inline constexpr std::string_view FieldHeading = "Field";
inline constexpr std::string_view ValueHeading = "Value";
inline constexpr std::string_view ReadingWhat = "Reading";
inline constexpr std::string_view StoppedLine = "Stopped: the record's last line was not reached";
inline constexpr std::size_t DateColumns = 8;
// What follows the position text in the title of a deleted record.
inline constexpr std::string_view DeletedText = " (deleted)";

// The one record view open: the position in the order of the record shown,
// and its number.
struct RecordViewRecord {
    std::int32_t Position = 1;
    std::int32_t Record = 1;
    ViewLine Top;
    ViewLine Bottom; // the last line shown
    int Rows = 0;    // the lines shown: a page, or fewer when the record ends
    int PageLines = 21;
    std::size_t NameColumns = 5;
    // The Stopped line stands on the last row until the next key.
    bool Message = false;
};
RecordViewRecord View;

std::uint8_t TopRow() {
    return RecordArea.Top;
}

// The name column's width on the screen now: the names' (RecordNameColumns),
// at most half the screen, so that on a narrow one (--fit) the values
// keep as many columns as the names.
std::size_t NameColumnsOnScreen() {
    return std::min<std::size_t>(RecordNameColumns(), (screen::ScreenCols - 1u) / 2);
}

std::size_t ValueColumn() {
    return View.NameColumns + 2;
}

std::size_t ValueWidth() {
    return screen::ScreenCols - View.NameColumns - 1;
}

std::uint8_t ValueAttr() {
    return RecordAttr();
}

bool PassGoesOnWithProgress(int percent) {
    return ProgressGoesOn(ReadingWhat, percent);
}

// Row 1's position text, and for a deleted record " (deleted)" right after
// it, cut at the row's end.
void ShowViewPosition(const BrowseState& state) {
    const bool deleted = table::RecordBuffer[1] == table::DeletedFlag;
    ShowRecordPositionNoted(state, View.Record, deleted ? DeletedText : std::string_view{});
}

// The name column and the value of Line at Row.
void DrawLine(int row, const ViewLine& line) {
    TextLine names;
    names.SetLength(View.NameColumns + 1);
    if (FirstLineOfField(line))
        PlaceTableText(names, 1,
                       table::FieldName(table::Descriptors[static_cast<std::size_t>(line.Field)]),
                       View.NameColumns);
    const auto r = static_cast<std::uint8_t>(row);
    screen::PutGlyphs(names.View().first(View.NameColumns), r, 1, ScreenAttrs[2]);
    screen::PutText(" ", r, static_cast<std::uint8_t>(View.NameColumns + 1), ValueAttr());
    TextLine value;
    ViewLineGlyphs(line, value);
    screen::PutGlyphs(value.View(), r, static_cast<std::uint8_t>(ValueColumn()), ValueAttr());
}

void BlankRow(int row) {
    const auto r = static_cast<std::uint8_t>(row);
    screen::PutText(errors::BlankLine.View().substr(0, View.NameColumns), r, 1, ScreenAttrs[2]);
    screen::PutText(errors::BlankLine.View().substr(0, screen::ScreenCols - View.NameColumns), r,
                    static_cast<std::uint8_t>(View.NameColumns + 1), ScreenAttrs[0]);
}

// The lines from Top down, as many as the page holds or the record has.
void DrawLines() {
    ViewLine line = View.Top;
    int row = 0;
    for (;;) {
        DrawLine(TopRow() + row, line);
        View.Bottom = line;
        ++row;
        if (row == View.PageLines || NextViewLine(line) != LineStep::Moved)
            break;
    }
    View.Rows = row;
    for (; row < View.PageLines; ++row)
        BlankRow(TopRow() + row);
}

void DrawHeading() {
    TextLine line;
    line.SetLength(screen::ScreenCols);
    PlaceBytes(line, 1, FieldHeading);
    PlaceBytes(line, FieldHeading.size() + 1,
               DashLine.View().substr(0, View.NameColumns - FieldHeading.size()));
    PlaceBytes(line, ValueColumn(), ValueHeading);
    PlaceBytes(line, ValueColumn() + ValueHeading.size(),
               DashLine.View().substr(0, ValueWidth() - ValueHeading.size()));
    screen::PutGlyphs(line.View(), 2, 1, ScreenAttrs[2]);
}

// The whole screen: title, heading, lines and key help.
void DrawView(BrowseState& state) {
    FitRecordArea();
    View.PageLines = RecordArea.Rows;
    screen::SetViewport(1, 1, static_cast<std::uint8_t>(screen::ScreenCols),
                        static_cast<std::uint8_t>(screen::ScreenRows));
    screen::CurrentAttr = ScreenAttrs[0];
    screen::ClearViewport();
    screen::PutGlyphs(TitleLine(), 1, 1, ScreenAttrs[1]);
    ShowViewPosition(state);
    DrawHeading();
    DrawLines();
    ShowKeyHelp();
}

// The record at Position from its first line.
void ShowRecord(BrowseState& state, std::int32_t position) {
    View.Position = position;
    View.Record = table::RecordAt(position);
    table::ReadRecord(View.Record);
    BeginRecordLines(ValueWidth());
    View.Top = FirstViewLine();
    DrawLines();
    ShowViewPosition(state);
}

// Whether Line is among the first page of lines from From.
bool WithinPage(ViewLine from, const ViewLine& line) {
    for (int i = 0; i < View.PageLines; ++i) {
        if (from == line)
            return true;
        if (NextViewLine(from) != LineStep::Moved)
            return false;
    }
    return false;
}

std::int32_t ViewFirstPosition(const BrowseState&) {
    return View.Position;
}

// The view again for the terminal's new size (--fit), from the line that
// holds the first byte shown before.
void RelayoutView(BrowseState& state) {
    FitRecordArea();
    View.NameColumns = NameColumnsOnScreen();
    SetRecordLinesWidth(ValueWidth());
    if (!View.Top.Note)
        View.Top = ViewLineAt(View.Top.Field, View.Top.Offset);
    DrawView(state);
}

// Highlights bytes From to To of Field's value from Line on, as far as the
// page shows them.
void HighlightValue(const ViewLine& first, std::int64_t from, std::int64_t to) {
    ViewLine line = View.Top;
    for (int row = 0; row < View.Rows; ++row) {
        if (line.Field == first.Field && !line.Note && line.Offset <= to) {
            TextLine glyphs;
            ColumnRange cols;
            ViewLineGlyphs(line, glyphs, from, to, &cols);
            if (cols.Last > cols.First)
                HighlightCells(TopRow() + row, static_cast<int>(ValueColumn() + cols.First),
                               static_cast<int>(cols.Last - cols.First));
        }
        if (NextViewLine(line) != LineStep::Moved)
            break;
    }
}

// Bytes From to To of Field's value (a memo's text) highlighted, the line
// that holds From brought to the top when it is not on the page.
void ShowValueRange(std::int16_t field, std::int64_t from, std::int64_t to) {
    const ViewLine line = ViewLineAt(field, from);
    if (!WithinPage(View.Top, line)) {
        View.Top = line;
        DrawLines();
    }
    HighlightValue(line, from, to);
}

// The bytes of field N's value that a find marks whole: a date's shown
// MM/DD/YY, else all the value shows.
std::int64_t WholeValue(std::int16_t n) {
    const table::FieldDescriptor& field = table::Descriptors[static_cast<std::size_t>(n)];
    if (field.Kind == table::FieldKind::Date)
        return DateColumns;
    return std::max<std::int64_t>(field.ShownWidth, field.FieldLength);
}

// Whether the view marks field N's value whole for a condition that names
// it (memo text apart).
bool MarksNamed(const table::Condition& condition, std::int16_t n) {
    return table::NamesField(condition, n) &&
           table::Descriptors[static_cast<std::size_t>(n)].Kind != table::FieldKind::Memo;
}

// The text's match highlighted, its line brought onto the page (with none,
// the first named field's), and the values of the fields the condition
// names that the page shows.
void ViewShowMatch(BrowseState& state, const table::ConditionFound& found,
                   const table::Condition& condition) {
    const table::SearchResult& match = found.Result;
    ShowRecord(state, match.Position);
    bool shown = true;
    if (found.Match.Memo) {
        ShowValueRange(found.Match.Field, found.Match.Offset,
                       found.Match.Offset + found.Match.Length);
    } else if (match.Field != 0) {
        const table::FieldDescriptor& field =
            table::Descriptors[static_cast<std::size_t>(match.Field)];
        // A date found in its stored form is shown as MM/DD/YY: all of it.
        const bool wholeDate = field.Kind == table::FieldKind::Date && !match.Shown;
        const std::int64_t from = wholeDate ? 0 : match.Offset;
        const std::int64_t to = wholeDate ? DateColumns : match.Offset + match.Length;
        ShowValueRange(match.Field, from, to);
    } else {
        shown = false;
    }
    for (std::int16_t f = 1; f <= table::FieldCount; ++f) {
        if (!MarksNamed(condition, f))
            continue;
        if (shown)
            HighlightValue(ViewLineAt(f, 0), 0, WholeValue(f));
        else
            ShowValueRange(f, 0, WholeValue(f));
        shown = true;
    }
}

void ViewShowPosition(BrowseState& state, std::int32_t position) {
    ShowRecord(state, position);
}

const FindPlace ViewPlace{ViewFirstPosition, RelayoutView, ViewShowMatch, ViewShowPosition, true};

// --- The keys

void LineDown(BrowseState&) {
    ViewLine next = View.Bottom;
    if (View.Rows < View.PageLines || NextViewLine(next) != LineStep::Moved)
        return;
    NextViewLine(View.Top);
    View.Bottom = next;
    const auto bottom = static_cast<std::uint8_t>(TopRow() + View.PageLines - 1);
    screen::ScrollRegionUp(1, TopRow(), static_cast<std::uint8_t>(screen::ScreenCols), bottom, 1);
    DrawLine(bottom, next);
}

// A move that may pass through much of a memo: its progress on the last
// row, and Esc to stop it.
template <typename Move>
LineStep WithProgress(BrowseState& state, Move move) {
    StartProgress();
    const LineStep step = move();
    EndProgress(state, RelayoutView);
    return step;
}

void ShowStopped() {
    ShowMessage(StoppedLine);
    View.Message = true;
}

void LineUp(BrowseState& state) {
    ViewLine previous = View.Top;
    const LineStep step =
        WithProgress(state, [&] { return PreviousViewLine(previous, PassGoesOnWithProgress); });
    if (step == LineStep::Stopped)
        ShowStopped();
    if (step != LineStep::Moved)
        return;
    View.Top = previous;
    screen::ScrollRegionDown(1, TopRow(), static_cast<std::uint8_t>(screen::ScreenCols),
                             static_cast<std::uint8_t>(TopRow() + View.PageLines - 1), 1);
    DrawLine(TopRow(), previous);
    // The bottom line is the page's last again.
    ViewLine line = View.Top;
    int rows = 1;
    while (rows < View.PageLines && NextViewLine(line) == LineStep::Moved)
        ++rows;
    View.Bottom = line;
    View.Rows = rows;
}

void PageDown(BrowseState&) {
    bool moved = false;
    for (int i = 0; i < View.PageLines && View.Rows == View.PageLines; ++i) {
        ViewLine next = View.Bottom;
        if (NextViewLine(next) != LineStep::Moved)
            break;
        NextViewLine(View.Top);
        View.Bottom = next;
        moved = true;
    }
    if (moved)
        DrawLines();
}

// Steps Line back by up to Lines lines: Moved when it moved at all, AtEnd
// when it was the first, Stopped on Esc during a long pass.
LineStep StepBack(ViewLine& line, int lines) {
    LineStep step = LineStep::AtEnd;
    for (int i = 0; i < lines; ++i) {
        ViewLine previous = line;
        const LineStep one = PreviousViewLine(previous, PassGoesOnWithProgress);
        if (one == LineStep::Stopped)
            return one;
        if (one != LineStep::Moved)
            break;
        line = previous;
        step = LineStep::Moved;
    }
    return step;
}

void PageUp(BrowseState& state) {
    ViewLine top = View.Top;
    const LineStep step = WithProgress(state, [&] { return StepBack(top, View.PageLines); });
    if (step == LineStep::Stopped) {
        ShowStopped();
        return;
    }
    if (step == LineStep::Moved) {
        View.Top = top;
        DrawLines();
    }
}

void FirstLine(BrowseState&) {
    const ViewLine first = FirstViewLine();
    if (View.Top == first)
        return;
    View.Top = first;
    DrawLines();
}

void LastLine(BrowseState& state) {
    ViewLine top;
    const LineStep step = WithProgress(state, [&] {
        ViewLine line;
        const LineStep last = LastViewLine(line, PassGoesOnWithProgress);
        if (last != LineStep::Moved)
            return last;
        // The last page: the last line and those before it.
        if (StepBack(line, View.PageLines - 1) == LineStep::Stopped)
            return LineStep::Stopped;
        top = line;
        return LineStep::Moved;
    });
    if (step == LineStep::Stopped) {
        ShowStopped();
        return;
    }
    if (step == LineStep::Moved && !(top == View.Top)) {
        View.Top = top;
        DrawLines();
    }
}

void PreviousRecord(BrowseState& state) {
    if (!table::AtFirstPosition(View.Position))
        ShowRecord(state, table::StepPosition(View.Position, -1));
}

void NextRecord(BrowseState& state) {
    if (!table::AtLastPosition(View.Position))
        ShowRecord(state, table::StepPosition(View.Position, 1));
}

void FirstRecordOfTable(BrowseState& state) {
    if (View.Position != table::FirstPosition())
        ShowRecord(state, table::FirstPosition());
}

void LastRecordOfTable(BrowseState& state) {
    if (View.Position != table::LastPosition())
        ShowRecord(state, table::LastPosition());
}

using ViewCommand = void (*)(BrowseState&);

struct ViewKey {
    screen::Scan Scan;
    ViewCommand Run;
};

// The extended keys (character 0) and what they do.
inline constexpr std::array<ViewKey, 13> ViewKeys = {{
    {screen::ScanUp, LineUp},
    {screen::ScanDown, LineDown},
    {screen::ScanPgUp, PageUp},
    {screen::ScanPgDn, PageDown},
    {screen::ScanHome, FirstLine},
    {screen::ScanCtrlHome, FirstLine},
    {screen::ScanEnd, LastLine},
    {screen::ScanCtrlEnd, LastLine},
    {screen::ScanLeft, PreviousRecord},
    {screen::ScanRight, NextRecord},
    {screen::ScanCtrlPgUp, FirstRecordOfTable},
    {screen::ScanCtrlPgDn, LastRecordOfTable},
    // Not a key: the terminal's new size, with --fit.
    {screen::ScanResize, RelayoutView},
}};

struct ViewCharacterKey {
    char Key;
    ViewCommand Run;
};

inline constexpr std::array<ViewCharacterKey, 4> ViewCharacterKeys = {{
    {'/', [](BrowseState& s) { FindText(s, false, ViewPlace); }},
    {'?', [](BrowseState& s) { FindText(s, true, ViewPlace); }},
    {'N', [](BrowseState& s) { FindAgain(s, ViewPlace); }},
    {'G', [](BrowseState& s) { GoToRecord(s, ViewPlace); }},
}};

bool LeavesView(std::uint16_t key) {
    return screen::IsEndKey(key) || screen::CharOf(key) == screen::CharEnter;
}

bool RecordViewKey(BrowseState& state, std::uint16_t key) {
    const bool message = View.Message || MessageShown();
    ClearFindMarks();
    if (View.Message) {
        ShowKeyHelp();
        View.Message = false;
    }
    // Esc after a message only takes the message away.
    if (message && screen::CharOf(key) == screen::CharEsc)
        return true;
    if (LeavesView(key))
        return false;
    const char c = screen::CharOf(key);
    if (c == 0) {
        for (const ViewKey& k : ViewKeys)
            if (k.Scan == screen::ScanOf(key))
                k.Run(state);
        return true;
    }
    for (const ViewCharacterKey& k : ViewCharacterKeys)
        if (k.Key == screen::Capital(c))
            k.Run(state);
    return true;
}

const ViewState RecordViewState{ViewKind::RecordView, RelayoutView, nullptr, RecordViewKey};

} // namespace

void ShowRecordViewKeyHelp() {
    const std::array<std::uint8_t, 4> helpAttrs = {ScreenAttrs[4], ScreenAttrs[5], ScreenAttrs[6],
                                                   ScreenAttrs[7]};
    const auto first = static_cast<std::uint8_t>(screen::ScreenRows - 1);
    const auto second = static_cast<std::uint8_t>(screen::ScreenRows);
    for (std::uint8_t row : {first, second})
        screen::PutText(errors::BlankLine.View().substr(0, screen::ScreenCols), row, 1,
                        ScreenAttrs[4]);
    screen::PutFlexText(ViewKeyHelp1, first, 1, helpAttrs);
    screen::PutFlexText(ViewKeyHelp2, second, 1, helpAttrs);
}

void RecordView(BrowseState& state) {
    RecordViewAt(state, state.FirstPosition);
}

void RecordViewAt(BrowseState& state, std::int32_t position) {
    if (table::OrderEmpty())
        return;
    View = RecordViewRecord{};
    View.Position = position;
    View.Record = table::RecordAt(View.Position);
    View.NameColumns = NameColumnsOnScreen();
    KeyHelpInForce = KeyHelpKind::RecordView;
    FitRecordArea();
    table::ReadRecord(View.Record);
    BeginRecordLines(ValueWidth());
    View.Top = FirstViewLine();
    DrawView(state);
    // Enter on a find's match in memo text: its line, highlighted.
    table::ConditionMatch memo;
    if (HighlightedMemoMatch(position, memo))
        ShowValueRange(memo.Field, memo.Offset, memo.Offset + memo.Length);
    RunView(state, RecordViewState);
    // The page again, its window from the record last shown (or the last
    // full window), its field page kept.
    KeyHelpInForce = KeyHelpKind::Page;
    state.FirstPosition = View.Position;
    RelayoutPage(state);
    // The key that left the view must not end the run.
    state.Key = 0;
}

} // namespace browser
