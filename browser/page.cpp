// The browse page: the field page and record window of the view, the title,
// heading and record lines, and the writing of the record rows.

#include "browser/browse.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "errors/errors.h"
#include "screen/screen.h"
#include "table/table.h"

namespace browser {

RecordAreaRecord RecordArea;

namespace {

inline constexpr std::int16_t PageWidth = 80;
inline constexpr std::size_t PositionColumn = 56;
inline constexpr std::size_t PositionWidth = 24;
inline constexpr std::string_view EmptyPosition = "< Database is empty >   ";
static_assert(EmptyPosition.size() == PositionWidth);
inline constexpr std::string_view MemoText = "Memo      ";
inline constexpr std::string_view EmptyDate = "  /  /  ";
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

// The layout of a single-field page by the rows one record takes (the
// field length divided by 80, rounded up). Row count 0, an empty field or a
// table without fields, lays out as one row.
struct SingleFieldLayout {
    std::int16_t RowsPerRecord;
    std::int16_t RecordsPerPage;
    std::uint8_t PageBottom;
};
inline constexpr std::array<SingleFieldLayout, 5> SingleFieldLayouts = {{
    {1, 21, 23}, // length 0
    {1, 21, 23}, // 1 to 80
    {2, 10, 22}, // 81 to 160
    {3, 7, 23},  // 161 to 240
    {4, 5, 22},  // 241 to 255
}};
// Each row holds as many records as the 21 record rows take, and the page
// ends below the last of them.
constexpr bool LayoutsFollowTheRecordArea() {
    const RecordAreaRecord area{};
    for (const SingleFieldLayout& l : SingleFieldLayouts)
        if (l.RecordsPerPage != area.Rows / l.RowsPerRecord ||
            l.PageBottom != l.RowsPerRecord * l.RecordsPerPage + area.Top - 1)
            return false;
    return true;
}
static_assert(LayoutsFollowTheRecordArea());

// Stands for every field a table does not have, so that a table without
// fields shows one empty column.
const table::FieldDescriptor NoField{};

const table::FieldDescriptor& Field(std::int16_t n) {
    if (n < 1 || n > table::FieldCount)
        return NoField;
    return table::Descriptors[static_cast<std::size_t>(n)];
}

std::int16_t ColumnWidth(const table::FieldDescriptor& field) {
    return MaxInt(static_cast<std::int16_t>(FieldName(field).size()),
                  static_cast<std::int16_t>(field.FieldLength));
}

// The field's bytes in RecordBuffer, Count of them, never past its end.
std::string_view RecordBytes(std::int16_t n, std::size_t count) {
    if (n < 1 || n > table::FieldCount)
        return {};
    std::size_t offset = table::FieldOffsets[static_cast<std::size_t>(n)];
    if (offset >= table::RecordBuffer.size())
        return {};
    count = std::min(count, table::RecordBuffer.size() - offset);
    return {reinterpret_cast<const char*>(table::RecordBuffer.data() + offset), count};
}

// The value right-aligned in 2 positions; a third digit is cut off.
void PlaceTwoDigits(Line& line, std::size_t column, std::uint8_t value) {
    std::array<char, 8> digits{};
    std::snprintf(digits.data(), digits.size(), "%2u", static_cast<unsigned>(value));
    Place(line, column, std::string_view(digits.data(), 2));
}

const SingleFieldLayout& LayoutFor(std::uint8_t fieldLength) {
    std::size_t rows = fieldLength / PageWidth;
    if (fieldLength % PageWidth != 0)
        ++rows;
    return SingleFieldLayouts[rows];
}

} // namespace

std::string_view FieldName(const table::FieldDescriptor& field) {
    std::size_t length = 0;
    while (length < field.FieldName.size() && field.FieldName[length] != 0)
        ++length;
    return {reinterpret_cast<const char*>(field.FieldName.data()), length};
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
    Line heading{FieldName(field)};
    if (pad && heading.Size() < field.FieldLength) {
        std::size_t target = std::min<std::size_t>(field.FieldLength, PageWidth);
        heading.Append(DashLine.View().substr(0, target - heading.Size()));
    }
    return heading;
}

std::int16_t LastFittingField(std::int16_t first) {
    // W never passes 80 once the loop runs, so 16 bits hold every sum.
    std::int16_t width = ColumnWidth(Field(first));
    std::int16_t last = first;
    if (width > PageWidth)
        return first;
    while (last < table::FieldCount) {
        std::int16_t next = static_cast<std::int16_t>(ColumnWidth(Field(last + 1)) + 1);
        if (width + next > PageWidth)
            break;
        ++last;
        width = static_cast<std::int16_t>(width + next);
    }
    return last;
}

void SetPage(BrowseState& state, std::int32_t firstRecord, std::int16_t firstField) {
    state.FirstField = firstField;
    state.LastField = LastFittingField(firstField);
    state.SingleField = state.FirstField == state.LastField;
    state.RowsPerRecord = 1;
    state.RecordsPerPage = RecordArea.Rows;
    RecordArea.PageBottom = RecordArea.Bottom;
    state.FirstRecord = firstRecord;
    if (state.SingleField) {
        const SingleFieldLayout& layout = LayoutFor(Field(firstField).FieldLength);
        state.RowsPerRecord = layout.RowsPerRecord;
        state.RecordsPerPage = layout.RecordsPerPage;
        RecordArea.PageBottom = layout.PageBottom;
    }

    // The window's end is worked out in 64 bits: a first record near the
    // 32-bit limit must not wrap before it is compared.
    const std::int32_t count = table::TableHeader.RecordCount;
    const std::int64_t end = std::int64_t{state.FirstRecord} + state.RecordsPerPage - 1;
    if (end > count) {
        state.LastRecord = count;
        state.FirstRecord = MaxLong(1, count - state.RecordsPerPage + 1);
    } else {
        state.LastRecord = MinLong(count, static_cast<std::int32_t>(end));
    }
    screen::SetViewport(RecordArea.Left, RecordArea.Top, RecordArea.Right, RecordArea.PageBottom);
}

Line TitleLine() {
    Line line;
    line.SetLength(PageWidth);
    for (const TitlePart& part : TitleParts)
        Place(line, part.Column, part.Text);
    Place(line, NameColumn, TableName.View());
    PlaceTwoDigits(line, DateColumn, table::TableHeader.UpdateMonth);
    Place(line, DateColumn + 2, "/");
    PlaceTwoDigits(line, DateColumn + 3, table::TableHeader.UpdateDay);
    Place(line, DateColumn + 5, "/");
    PlaceTwoDigits(line, DateColumn + 6, table::TableHeader.UpdateYear);
    return line;
}

void ShowRecordPosition(const BrowseState& state, std::int32_t n) {
    runtime::BoundedString<PositionWidth> text;
    if (table::TableHeader.RecordCount == 0) {
        text.Assign(EmptyPosition);
    } else {
        std::array<char, 16> digits{};
        int length = std::snprintf(digits.data(), digits.size(), "%" PRId32, n);
        text.Assign(
            std::string_view(digits.data(), length < 0 ? 0 : static_cast<std::size_t>(length)));
        text.Append(" of ");
        text.Append(state.CountText.View());
        text.SetLength(PositionWidth);
    }
    screen::PutChars(text, 1, PositionColumn);
}

Line HeaderLine(const BrowseState& state) {
    Line line = FieldHeading(Field(state.FirstField), true);
    for (std::int16_t f = state.FirstField; f < state.LastField; ++f) {
        line.Append(' ');
        line.Append(FieldHeading(Field(static_cast<std::int16_t>(f + 1)), true).View());
    }
    line.SetLength(PageWidth);
    return line;
}

runtime::BoundedString<8> DateText(std::string_view stored) {
    runtime::BoundedString<8> date{EmptyDate};
    // Stored YYYYMMDD: month to 1-2, day to 4-5, the year's last two to 7-8.
    constexpr std::array<std::size_t, 6> From = {4, 5, 6, 7, 2, 3};
    constexpr std::array<std::size_t, 6> To = {0, 1, 3, 4, 6, 7};
    for (std::size_t i = 0; i < From.size(); ++i)
        if (From[i] < stored.size())
            date[To[i]] = stored[From[i]];
    return date;
}

LongLine RecordLine(const BrowseState& state) {
    LongLine line;
    line.SetLength(state.SingleField ? Field(state.FirstField).FieldLength : PageWidth);
    std::size_t column = 1;
    for (std::int16_t f = state.FirstField; f <= state.LastField; ++f) {
        const table::FieldDescriptor& field = Field(f);
        switch (field.FieldType) {
        case 'D':
            Place(line, column, DateText(RecordBytes(f, DateLength)).View());
            break;
        case 'M':
            Place(line, column, MemoText);
            break;
        default:
            Place(line, column, RecordBytes(f, field.FieldLength));
            break;
        }
        column += static_cast<std::size_t>(ColumnWidth(field)) + 1;
    }
    return line;
}

void PutRecordLine(const BrowseState& state, const LongLine& line) {
    if (!state.SingleField) {
        screen::PutText(line.View().substr(0, PageWidth), RecordArea.NextRow, 1, ScreenAttrs[0]);
        ++RecordArea.NextRow;
        return;
    }
    const std::size_t full = static_cast<std::size_t>(state.RowsPerRecord - 1);
    for (std::size_t row = 0; row < full; ++row) {
        screen::PutText(line.View().substr(row * PageWidth, PageWidth), RecordArea.NextRow, 1,
                        ScreenAttrs[0]);
        ++RecordArea.NextRow;
    }
    Line last = errors::BlankLine;
    last.SetLength(PageWidth);
    Place(last, 1, line.View().substr(std::min(full * PageWidth, line.Size())));
    screen::PutText(last, RecordArea.NextRow, 1, ScreenAttrs[0]);
    ++RecordArea.NextRow;
}

void DrawRecords(const BrowseState& state) {
    RecordArea.NextRow = RecordArea.Top;
    // 64 bits, so that a window ending at the 32-bit limit ends the loop.
    for (std::int64_t n = state.FirstRecord; n <= state.LastRecord; ++n) {
        table::ReadRecord(static_cast<std::int32_t>(n));
        PutRecordLine(state, RecordLine(state));
    }
}

} // namespace browser
