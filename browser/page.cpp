// The browse page: the field page and record window of the view, the title,
// heading and record lines, the key help, the writing of the record rows,
// and the page's frame drawn whole.

#include "browser/browse.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "errors/errors.h"
#include "screen/screen.h"
#include "table/order.h"
#include "table/table.h"

namespace browser {

RecordAreaRecord RecordArea;

namespace {

// The page is as wide as the screen: 80 columns, or the terminal's with --fit.
std::int16_t PageWidth() {
    return static_cast<std::int16_t>(screen::ScreenCols);
}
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

inline constexpr std::size_t PositionColumn = 56;
inline constexpr std::size_t PositionWidth = 24;
inline constexpr std::string_view EmptyPosition = "< Database is empty >   ";
static_assert(EmptyPosition.size() == PositionWidth);
inline constexpr std::string_view MemoText = "Memo      ";
inline constexpr std::size_t DateLength = 8;

// The title line's fixed parts at their 1-based columns: the two marks (a
// right- and a left-pointing triangle) and the two labels.
struct TitlePart {
    std::size_t Column;
    std::string_view Text;
};
inline constexpr std::array<TitlePart, 4> TitleParts = {{
    {2, "\x10"},
    {17, "\x11"},
    {22, "Last Updated:"},
    {48, "Record:"},
}};
inline constexpr std::size_t NameColumn = 4;
inline constexpr std::size_t DateColumn = 36;

// The layout of a single-field page: a record takes the field's length
// divided by the screen's width, rounded up, in rows (at least one: an
// empty field, or a table without fields, lays out as one row); the page
// holds as many records as the record rows take and ends below the last.
struct SingleFieldLayout {
    std::int16_t RowsPerRecord;
    std::int16_t RecordsPerPage;
    std::uint8_t PageBottom;
};

constexpr SingleFieldLayout LayoutOf(int fieldLength, int cols, const RecordAreaRecord& area) {
    int rows = fieldLength / cols + (fieldLength % cols != 0 ? 1 : 0);
    if (rows < 1)
        rows = 1;
    const int records = area.Rows / rows;
    return {static_cast<std::int16_t>(rows), static_cast<std::int16_t>(records),
            static_cast<std::uint8_t>(rows * records + area.Top - 1)};
}

// On the design's 80 x 25 screen: 21, 10, 7 and 5 records.
constexpr bool LayoutsOfTheDesign() {
    struct Expected {
        int Length;
        SingleFieldLayout Layout;
    };
    constexpr Expected expected[] = {{0, {1, 21, 23}},   {80, {1, 21, 23}}, {81, {2, 10, 22}},
                                     {160, {2, 10, 22}}, {161, {3, 7, 23}}, {240, {3, 7, 23}},
                                     {241, {4, 5, 22}},  {255, {4, 5, 22}}};
    for (const Expected& e : expected) {
        SingleFieldLayout l = LayoutOf(e.Length, 80, RecordAreaRecord{});
        if (l.RowsPerRecord != e.Layout.RowsPerRecord ||
            l.RecordsPerPage != e.Layout.RecordsPerPage || l.PageBottom != e.Layout.PageBottom)
            return false;
    }
    return true;
}
static_assert(LayoutsOfTheDesign());

// Stands for every field a table does not have, so that a table without
// fields shows one empty column.
const table::FieldDescriptor NoField{};

const table::FieldDescriptor& Field(std::int16_t n) {
    if (n < 1 || n > table::FieldCount)
        return NoField;
    return table::Descriptors[static_cast<std::size_t>(n)];
}

// The wider of field N's name and the columns its value takes (a dBASE
// III field's length, or the fitted width), at most a record line's: a
// FoxPro C field's length goes up to 65535, past what the 16 signed bits of
// the sums hold.
std::int16_t ColumnWidth(std::int16_t n) {
    const std::size_t shown = std::min<std::size_t>(
        n >= 1 && n <= table::FieldCount ? ValueColumns(n) : 0, TextLine::Capacity());
    return MaxInt(static_cast<std::int16_t>(table::FieldName(Field(n)).size()),
                  static_cast<std::int16_t>(shown));
}

// A field's value takes at most four rows of the page's width.
inline constexpr int MaxRowsPerRecord = 4;

// The record now in RecordBuffer, its deletion flag first.
std::span<const std::uint8_t> CurrentRecord() {
    return std::span<const std::uint8_t>(table::RecordBuffer)
        .subspan(1, static_cast<std::size_t>(table::TableHeader.RecordLength));
}

// The value right-aligned in 2 positions; a third digit is cut off.
void PlaceTwoDigits(TextLine& line, std::size_t column, std::uint8_t value) {
    std::array<char, 8> digits{};
    std::snprintf(digits.data(), digits.size(), "%2u", static_cast<unsigned>(value));
    PlaceBytes(line, column, std::string_view(digits.data(), 2));
}

// The title's year: the last two digits of a year byte of 100 and more
// (2005 is stored as 105), else the design's two positions.
void PlaceYear(TextLine& line, std::size_t column, std::uint8_t value) {
    if (value < 100) {
        PlaceTwoDigits(line, column, value);
        return;
    }
    std::array<char, 8> digits{};
    std::snprintf(digits.data(), digits.size(), "%02u", static_cast<unsigned>(value % 100));
    PlaceBytes(line, column, std::string_view(digits.data(), 2));
}

// The columns a one-field page gives field N: its shown width (with
// fitted widths its column's), at most four rows of the page. A page
// narrower than the design's (--fit) gives the columns of four design
// rows, as far as the record area's rows hold them, so that a field of 255
// still shows whole.
std::size_t SingleFieldColumns(std::int16_t n) {
    const std::size_t columns =
        FittedWidths() ? static_cast<std::size_t>(ColumnWidth(n)) : Field(n).ShownWidth;
    const auto width = static_cast<std::size_t>(PageWidth());
    const std::size_t most =
        std::min<std::size_t>(MaxRowsPerRecord * std::max<std::size_t>(width, screen::DesignCols),
                              std::max<std::size_t>(RecordArea.Rows, 1) * width);
    return std::min(columns, most);
}

inline constexpr std::size_t NameWidth = 12;

} // namespace

void PlaceValue(TextLine& line, std::size_t column, std::span<const std::uint8_t> record,
                std::int16_t n, std::size_t width, std::size_t rowWidth) {
    table::ShownText text;
    std::string_view value;
    // A date is its 8 characters whatever the field's length, as the
    // design places it.
    if (Field(n).Kind == table::FieldKind::Date)
        width = DateLength;
    switch (table::ShowField(record, n, text, value)) {
    case table::ShownForm::Text:
        PlaceTableText(line, column, value, width, rowWidth);
        break;
    case table::ShownForm::Glyphs:
        PlaceBytes(line, column, value.substr(0, width));
        break;
    case table::ShownForm::Memo:
        PlaceBytes(line, column, MemoText);
        break;
    }
}

std::int16_t MaxInt(std::int16_t a, std::int16_t b) {
    return b > a ? b : a;
}
std::int16_t MinInt(std::int16_t a, std::int16_t b) {
    return b < a ? b : a;
}
std::int32_t MaxLong(std::int32_t a, std::int32_t b) {
    return b > a ? b : a;
}
std::int32_t MinLong(std::int32_t a, std::int32_t b) {
    return b < a ? b : a;
}

Line FieldHeading(const table::FieldDescriptor& field, bool pad) {
    Line heading{table::FieldName(field)};
    if (pad && heading.Size() < field.ShownWidth) {
        std::size_t target = std::min<std::size_t>(field.ShownWidth, PageWidth());
        heading.Append(DashLine.View().substr(0, target - heading.Size()));
    }
    return heading;
}

std::int16_t LastFittingField(std::int16_t first) {
    // W never passes the page's width once the loop runs, so 16 bits hold
    // every sum. Hidden fields take no columns.
    std::int16_t width = ColumnWidth(first);
    std::int16_t last = first;
    if (width > PageWidth())
        return first;
    for (std::int16_t next = NextShownField(last); next != 0; next = NextShownField(last)) {
        const auto more = static_cast<std::int16_t>(ColumnWidth(next) + 1);
        if (width + more > PageWidth())
            break;
        last = next;
        width = static_cast<std::int16_t>(width + more);
    }
    return last;
}

int WindowRow(const BrowseState& state, std::int32_t position) {
    for (int i = 0; i < state.WindowRows; ++i)
        if (state.WindowPositions[static_cast<std::size_t>(i)] == position)
            return i;
    return -1;
}

std::int32_t TopWindowRecord(const BrowseState& state) {
    return state.WindowRecords[0];
}

std::int32_t BottomWindowRecord(const BrowseState& state) {
    return state.WindowRecords[static_cast<std::size_t>(std::max(state.WindowRows - 1, 0))];
}

void SetPage(BrowseState& state, std::int32_t firstPosition, std::int16_t firstField) {
    state.FirstField = firstField;
    state.LastField = LastFittingField(firstField);
    state.SingleField = state.FirstField == state.LastField;
    state.RowsPerRecord = 1;
    state.RecordsPerPage = RecordArea.Rows;
    RecordArea.PageBottom = RecordArea.Bottom;
    state.FirstPosition = firstPosition;
    if (state.SingleField) {
        const SingleFieldLayout layout =
            LayoutOf(SingleFieldColumns(firstField), PageWidth(), RecordArea);
        state.RowsPerRecord = layout.RowsPerRecord;
        state.RecordsPerPage = layout.RecordsPerPage;
        RecordArea.PageBottom = layout.PageBottom;
    }

    // The window ends a page after its first position; a page that would
    // run past the order's last position ends there, beginning a page
    // before it (at the first when the order is shorter).
    state.WindowRows = 0;
    if (table::OrderEmpty()) {
        state.LastPosition = 0;
    } else {
        const std::int32_t pageSteps = state.RecordsPerPage - 1;
        state.LastPosition = table::StepPosition(firstPosition, pageSteps);
        state.FirstPosition = table::StepPosition(state.LastPosition, -pageSteps);
        // The rows from the first position to the last: a page of them, or
        // as many as the order holds.
        const std::size_t rows = std::min<std::size_t>(
            static_cast<std::size_t>(state.RecordsPerPage), state.WindowPositions.size());
        state.WindowRows = static_cast<std::int16_t>(
            table::FillPositions(state.FirstPosition, std::span(state.WindowPositions).first(rows),
                                 std::span(state.WindowRecords).first(rows)));
    }
    RestoreRecordViewport();
}

void FitRecordArea() {
    RecordArea.Right = static_cast<std::uint8_t>(screen::ScreenCols);
    RecordArea.Bottom = static_cast<std::uint8_t>(screen::ScreenRows - 2);
    RecordArea.PageBottom = RecordArea.Bottom;
    RecordArea.Rows = static_cast<std::uint8_t>(screen::ScreenRows - 4);
}

void RestoreRecordViewport() {
    screen::SetViewport(RecordArea.Left, RecordArea.Top, RecordArea.Right, RecordArea.PageBottom);
}

std::size_t FieldColumn(const BrowseState& state, std::int16_t field) {
    std::size_t column = 1;
    for (std::int16_t f = state.FirstField; f != 0 && f < field; f = NextShownField(f))
        column += static_cast<std::size_t>(ColumnWidth(f)) + 1;
    return column;
}

std::size_t PageColumns(std::int16_t n) {
    return static_cast<std::size_t>(ColumnWidth(n));
}

TextLine TitleLine() {
    TextLine line;
    line.SetLength(PageWidth());
    for (const TitlePart& part : TitleParts)
        PlaceBytes(line, part.Column, part.Text);
    // Twelve characters, and no more than its twelve columns when some are wide.
    PlaceFileName(line, NameColumn, CutToCharacters(TableName.View(), NameWidth), NameWidth);
    PlaceTwoDigits(line, DateColumn, table::TableHeader.UpdateMonth);
    PlaceBytes(line, DateColumn + 2, "/");
    PlaceTwoDigits(line, DateColumn + 3, table::TableHeader.UpdateDay);
    PlaceBytes(line, DateColumn + 5, "/");
    PlaceYear(line, DateColumn + 6, table::TableHeader.UpdateYear);
    return line;
}

namespace {

// Record N's position text, "N of COUNT" (the design's text for an empty
// table), then Note.
runtime::BoundedString<255> PositionText(const BrowseState& state, std::int32_t n,
                                         std::string_view note) {
    runtime::BoundedString<255> text;
    if (table::TableHeader.RecordCount == 0) {
        text.Assign(EmptyPosition);
        return text;
    }
    std::array<char, 16> digits{};
    int length = std::snprintf(digits.data(), digits.size(), "%" PRId32, n);
    text.Assign(std::string_view(digits.data(), length < 0 ? 0 : static_cast<std::size_t>(length)));
    text.Append(" of ");
    text.Append(state.CountText.View());
    text.Append(note);
    return text;
}

} // namespace

void ShowRecordPosition(const BrowseState& state, std::int32_t n) {
    runtime::BoundedString<255> text = PositionText(state, n, {});
    text.SetLength(PositionWidth);
    screen::PutChars(text, 1, PositionColumn);
}

void ShowRecordPositionNoted(const BrowseState& state, std::int32_t n, std::string_view note) {
    runtime::BoundedString<255> text = PositionText(state, n, note);
    // Nothing of it on a screen narrower than its column (--fit).
    text.SetLength(screen::ScreenCols >= PositionColumn ? screen::ScreenCols - PositionColumn + 1
                                                        : 0);
    screen::PutChars(text, 1, PositionColumn);
}

TextLine HeaderLine(const BrowseState& state) {
    TextLine line;
    line.SetLength(PageWidth());
    std::size_t column = 1;
    const auto width = static_cast<std::size_t>(PageWidth());
    for (std::int16_t f = state.FirstField; f != 0 && f <= state.LastField && column <= width;
         f = NextShownField(f)) {
        const table::FieldDescriptor& field = Field(f);
        // The heading keeps the design's width in bytes (with fitted
        // widths, its column's); the name is shown in the table's code page
        // and dashes fill what it leaves.
        const std::size_t name = table::FieldName(field).size();
        const std::size_t headingWidth =
            FittedWidths()
                ? std::max<std::size_t>(name, std::min<std::size_t>(ValueColumns(f), PageWidth()))
                : FieldHeading(field, true).Size();
        std::size_t shown = PlaceTableText(line, column, table::FieldName(field), name);
        PlaceBytes(line, column + shown, DashLine.View().substr(0, headingWidth - shown));
        column += headingWidth + 1;
    }
    return line;
}

runtime::BoundedString<8> DateText(std::string_view stored) {
    return table::ShownDate(
        std::span(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()));
}

TextLine RecordLine(const BrowseState& state) {
    TextLine line;
    const std::size_t columns = SingleFieldColumns(state.FirstField);
    const auto width = static_cast<std::size_t>(PageWidth());
    line.SetLength(state.SingleField ? columns : width);
    // A field wider than a row flows on over the rows of its record.
    const std::size_t rowWidth = state.SingleField && columns > width ? width : 0;
    std::size_t column = 1;
    const bool fitted = FittedWidths();
    for (std::int16_t f = state.FirstField; f != 0 && f <= state.LastField; f = NextShownField(f)) {
        const auto columnWidth = static_cast<std::size_t>(ColumnWidth(f));
        if (f >= 1 && f <= table::FieldCount) {
            if (fitted)
                PlaceFittedValue(line, column, f, columnWidth, rowWidth);
            else
                PlaceValue(line, column, CurrentRecord(), f, Field(f).ShownWidth, rowWidth);
        }
        column += columnWidth + 1;
    }
    return line;
}

std::uint8_t RecordAttr() {
    return table::RecordBuffer[1] == table::DeletedFlag ? ScreenAttrs[DeletedAttr] : ScreenAttrs[0];
}

void PutRecordLine(const BrowseState& state, const TextLine& line) {
    const std::uint8_t attr = RecordAttr();
    const std::span<const screen::Glyph> glyphs = line.View();
    if (!state.SingleField) {
        screen::PutGlyphs(glyphs.first(std::min<std::size_t>(PageWidth(), glyphs.size())),
                          RecordArea.NextRow, 1, attr);
        ++RecordArea.NextRow;
        return;
    }
    // Rows of the page's width; the last one ends in blanks.
    for (std::int16_t row = 0; row < state.RowsPerRecord; ++row) {
        TextLine part;
        const auto width = static_cast<std::size_t>(PageWidth());
        part.SetLength(width);
        const std::size_t from = static_cast<std::size_t>(row) * width;
        for (std::size_t i = 0; i < width && from + i < glyphs.size(); ++i)
            part[i] = glyphs[from + i];
        screen::PutGlyphs(part.View(), RecordArea.NextRow, 1, attr);
        ++RecordArea.NextRow;
    }
}

void DrawRecords(const BrowseState& state) {
    RecordArea.NextRow = RecordArea.Top;
    for (int i = 0; i < state.WindowRows; ++i) {
        table::ReadRecord(state.WindowRecords[static_cast<std::size_t>(i)]);
        PutRecordLine(state, RecordLine(state));
    }
}

void RedrawRecords(const BrowseState& state) {
    screen::PutGlyphs(HeaderLine(state), 2, 1, ScreenAttrs[2]);
    DrawRecords(state);
}

KeyHelpKind KeyHelpInForce = KeyHelpKind::Page;

void SetKeyHelpArrows() {
    KeyHelp1[KeyHelp1Arrow] = RightArrow;
    KeyHelp3[KeyHelp3Arrow] = RightArrow;
}

void ResetKeyHelp() {
    KeyHelp1 = Line{StoredKeyHelp1};
    KeyHelp2 = Line{StoredKeyHelp2};
    KeyHelp3 = Line{StoredKeyHelp3};
    KeyHelp4 = Line{StoredKeyHelp4};
    KeyHelpInForce = KeyHelpKind::Page;
}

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
    // A filter's status stands in place of the second row.
    if (FilterShown()) {
        ShowStatusRow();
        if (screen::ScreenCols > KeyHelpColumns)
            screen::PutText(errors::BlankLine.View().substr(0, screen::ScreenCols - KeyHelpColumns),
                            first, KeyHelpColumns + 1, ScreenAttrs[4]);
        return;
    }
    // Past the design's 80 columns the rows are blank in the key help's
    // attribute.
    if (screen::ScreenCols > KeyHelpColumns)
        for (std::uint8_t row : {first, second})
            screen::PutText(errors::BlankLine.View().substr(0, screen::ScreenCols - KeyHelpColumns),
                            row, KeyHelpColumns + 1, ScreenAttrs[4]);
}

void DrawFrame(BrowseState& state) {
    FitRecordArea();
    screen::SetViewport(1, 1, static_cast<std::uint8_t>(screen::ScreenCols),
                        static_cast<std::uint8_t>(screen::ScreenRows));
    screen::CurrentAttr = ScreenAttrs[0];
    screen::ClearViewport();
    SetPage(state, state.FirstPosition, state.FirstField);
    screen::PutGlyphs(TitleLine(), 1, 1, ScreenAttrs[1]);
    ShowRecordPosition(state, TopWindowRecord(state));
    ShowKeyHelp();
}

void RelayoutPage(BrowseState& state) {
    DrawFrame(state);
    if (!table::OrderEmpty())
        RedrawRecords(state);
}

} // namespace browser
