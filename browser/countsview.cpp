// F, what a field holds: the counts of the page's first field's values
// over the records of the filter and order in force, its summary rows, a
// bar over the value rows read back a screen at a time, Enter filtering by
// the value under it.
#include "browser/browse.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "errors/errors.h"
#include "screen/screen.h"
#include "table/codepage.h"
#include "table/counts.h"
#include "table/fieldtypes.h"
#include "table/index.h"
#include "table/table.h"

namespace browser {

namespace {

inline constexpr std::string_view Heading = " Counts (Enter filters by the value, Esc goes back)";
inline constexpr std::string_view CountStopped = "Count stopped";
// Ends in a colon and a space because CountsView appends the system's error text to it.
inline constexpr std::string_view CountFailed = "Count: no room for it in TMPDIR: ";
inline constexpr std::string_view NotCounted = "This field cannot be counted";
inline constexpr std::string_view EmptyValue = "(empty)";
inline constexpr std::string_view NullValue = ".NULL.";
inline constexpr std::string_view MemoValue = "(not empty)";
inline constexpr char32_t FullBlock = U'\u2588';
inline constexpr char32_t HalfBlock = U'\u258C';
inline constexpr char32_t Ellipsis = U'\u2026';
// The widest value column, a share of the screen's width.
inline constexpr std::size_t ValueShareOfWidth = 40;
inline constexpr std::size_t ShareColumns = 7; // "100.0 %"
inline constexpr std::size_t Gap = 2;

// The layout and bar state of one view. PutRow, DrawList and the key handler are plain functions
// given no pointer to it, so they meet in the one List below; CountsView sets it afresh at each
// start.
struct CountsViewRecord {
    // The value rows.
    BarList Rows;
    // The first row of the value rows on the screen, after the summary.
    std::uint8_t FirstRow = 4;
    // Both widths are starting values only: LayOut works them out from the result and the screen's
    // width before a row is drawn.
    std::size_t ValueWidth = 7;
    std::size_t CountWidth = 1;
};
CountsViewRecord List;

using Text = runtime::BoundedString<255>;

// A number with a comma every three digits.
runtime::BoundedString<32> Grouped(std::int64_t n) {
    std::array<char, 32> digits{};
    const int length = std::snprintf(digits.data(), digits.size(), "%" PRId64, n);
    runtime::BoundedString<32> text;
    for (int i = 0; i < length; ++i) {
        // The comma goes where the digits still to come are a multiple of three: 1234567 has 6
        // left at index 1 and 3 left at index 4, giving 1,234,567. Index 0 is left out so that
        // 123456 doesn't begin with a comma, and a negative number stays ungrouped.
        if (i > 0 && digits[0] != '-' && (length - i) % 3 == 0)
            text.Append(',');
        text.Append(digits[static_cast<std::size_t>(i)]);
    }
    return text;
}

// The words bring their own leading space and any punctuation after them. Only exactly 1 takes the
// singular, so 0 reads as "0 records".
void AppendCount(Text& text, std::int64_t n, std::string_view one, std::string_view many) {
    text.Append(Grouped(n).View());
    text.Append(n == 1 ? one : many);
}

// Looks up the field through the count's result, not the browse state, so it needs a finished
// count.
const table::FieldDescriptor& Field() {
    return table::Descriptors[static_cast<std::size_t>(table::CountsResult().Field)];
}

// The buffer allows four bytes for each byte of the name, the longest UTF-8 form of one character.
runtime::BoundedString<4 * table::MaxNameSize> NameUtf8() {
    std::array<char, 4 * table::MaxNameSize> name{};
    const std::size_t length = table::TextToUtf8(table::FieldName(Field()), false, name);
    return runtime::BoundedString<4 * table::MaxNameSize>{std::string_view(name.data(), length)};
}

// "NAME (Character 40): 250 records, 38 values, 4 empty, 1 null"
Text FirstSummary() {
    const table::CountsSummary& s = table::CountsResult();
    const table::FieldDescriptor& field = Field();
    Text text{NameUtf8().View()};
    text.Append(" (");
    text.Append(table::FieldTypeName(field));
    std::array<char, 16> size{};
    // Length and decimals read as 10.2 for a field of 10 with 2 decimals; with no decimals the
    // length stands alone, as in 40.
    if (table::ShowsDecimals(field) && field.FieldDecimals > 0)
        std::snprintf(size.data(), size.size(), " %u.%u", unsigned{field.FieldLength},
                      unsigned{field.FieldDecimals});
    else
        std::snprintf(size.data(), size.size(), " %u", unsigned{field.FieldLength});
    text.Append(size.data());
    text.Append("): ");
    AppendCount(text, s.Records, " record, ", " records, ");
    if (s.Memo)
        AppendCount(text, s.Values, " memo, ", " memos, ");
    else
        AppendCount(text, s.Values, " value, ", " values, ");
    text.Append(Grouped(s.Empty).View());
    text.Append(" empty");
    // Nulls are named only when there are some, while the empty count is given even at 0.
    if (s.Null > 0) {
        text.Append(", ");
        text.Append(Grouped(s.Null).View());
        text.Append(" null");
    }
    return text;
}

// The range and the sum, or the memos' lengths; empty when there is none.
Text SecondSummary() {
    const table::CountsSummary& s = table::CountsResult();
    Text text;
    if (s.Memo) {
        // An empty text is a signal here: LayOut then gives the second summary's row to the value
        // rows, and DrawList skips it.
        if (s.MemosMeasured == 0)
            return text;
        text.Assign("shortest ");
        text.Append(Grouped(s.Shortest).View());
        text.Append("  longest ");
        text.Append(Grouped(s.Longest).View());
        text.Append("  total ");
        AppendCount(text, s.TotalLength, " byte", " bytes");
        return text;
    }
    if (!s.Range)
        return text;
    text.Assign("smallest ");
    text.Append(s.Smallest.View());
    text.Append("  largest ");
    text.Append(s.Largest.View());
    // The sum and mean are reached only when there is a range, so they never stand alone on the
    // line.
    if (s.Sum) {
        text.Append("  sum ");
        text.Append(s.SumText.View());
        text.Append("  mean ");
        text.Append(s.MeanText.View());
    }
    return text;
}

// Row I's line: the value, its count, its share and its bar.
TextLine RowLine(std::int64_t i) {
    TextLine line;
    line.SetLength(screen::ScreenCols);
    table::CountedRowRecord row;
    // A row that can't be fetched still gives a line of the full screen width, with nothing placed
    // in it.
    if (!table::CountedRow(i, row))
        return line;
    const table::CountsSummary& s = table::CountsResult();
    constexpr std::size_t valueColumn = 2;
    switch (row.State) {
    case table::CountedState::Empty:
        PlaceFileName(line, valueColumn, EmptyValue, List.ValueWidth);
        break;
    case table::CountedState::Null:
        PlaceFileName(line, valueColumn, NullValue, List.ValueWidth);
        break;
    case table::CountedState::Value:
        if (s.Memo) {
            PlaceFileName(line, valueColumn, MemoValue, List.ValueWidth);
        } else {
            // The page's own placing of a value, from the record buffer.
            std::copy(row.Record.begin(), row.Record.end(), table::RecordBuffer.begin() + 1);
            // PlaceFittedValue is given a field number but no record, hence the copy into the
            // shared record buffer just before. That overwrites the record the buffer held, so
            // nothing may count on it after a row is drawn.
            PlaceFittedValue(line, valueColumn, s.Field, List.ValueWidth, 0);
        }
        break;
    }
    std::size_t column = valueColumn + List.ValueWidth + Gap;
    const runtime::BoundedString<32> count = Grouped(row.Count);
    // Right-aligned: with a count width of 6, "38" starts 4 columns in. LayOut sizes the width
    // from the largest count, which keeps this unsigned subtraction from going below zero.
    PlaceBytes(line, column + List.CountWidth - count.Size(), count.View());
    column += List.CountWidth + Gap;
    // The share to one decimal, rounded half up, without floating point.
    const std::int64_t tenths = s.Records > 0 ? (row.Count * 2000 / s.Records + 1) / 2 : 0;
    std::array<char, 48> share{};
    // Tenths of a percent are split into whole and decimal: 1 record of 16 gives 2000 / 16 = 125,
    // then (125 + 1) / 2 = 63, shown as 6.3 %.
    std::snprintf(share.data(), share.size(), "%" PRId64 ".%" PRId64 " %%", tenths / 10,
                  tenths % 10);
    const std::string_view shareText(share.data());
    // The min keeps the unsigned subtraction from wrapping should the text be wider than its
    // column.
    PlaceBytes(line, column + ShareColumns - std::min(shareText.size(), ShareColumns), shareText);
    column += ShareColumns + Gap;
    // Must come before the bar's sums: a column past the screen would wrap the unsigned width
    // below, and a largest count of 0 would divide by zero.
    if (column > screen::ScreenCols || s.LargestCount <= 0)
        return line;
    const std::size_t barColumns = screen::ScreenCols - column;
    // The bar is measured in half columns against the largest count, rounded to the nearest. With
    // 20 columns, a count of 3 and a largest of 8, (120 + 4) / 8 = 15 halves: seven full blocks
    // and one half block. The largest count itself fills all 20.
    const auto halves = static_cast<std::size_t>(
        (static_cast<std::int64_t>(barColumns) * 2 * row.Count + s.LargestCount / 2) /
        s.LargestCount);
    // Columns count from 1 and the line's glyphs from 0, hence the column - 1.
    for (std::size_t k = 0; k < halves / 2 && column - 1 + k < line.Size(); ++k)
        line[column - 1 + k] = screen::Glyph{FullBlock, 0, 1};
    if (halves % 2 == 1 && column - 1 + halves / 2 < line.Size())
        line[column - 1 + halves / 2] = screen::Glyph{HalfBlock, 0, 1};
    return line;
}

TextLine SummaryLine(const Text& text) {
    TextLine line;
    line.SetLength(screen::ScreenCols);
    const std::size_t used = PlaceFileName(line, 2, text.View(), screen::ScreenCols);
    // The text starts in column 2, so on 80 columns a width of 79 just fits, while 80 gives 81 and
    // the last column becomes an ellipsis.
    if (used + 1 > screen::ScreenCols) {
        line[screen::ScreenCols - 1] = screen::Glyph{Ellipsis, 0, 1};
    }
    return line;
}

// The bar list's row callback. Rows off the page are ignored, so a caller may pass any row number.
void PutRow(std::int64_t i) {
    if (!RowOnPage(List.Rows, i))
        return;
    // With the value rows starting at screen row 4 and row 20 at the top of the page, row 23 lands
    // on screen row 7.
    const auto row = static_cast<std::uint8_t>(List.FirstRow + (i - List.Rows.Top));
    screen::PutGlyphs(RowLine(i), row, 1,
                      i == List.Rows.Bar ? ScreenAttrs[HighlightAttr] : ScreenAttrs[0]);
}

// Fits the view to the result and the present screen size. It runs at every DrawList, so a resize
// gets new widths and a new page length.
void LayOut() {
    const table::CountsSummary& s = table::CountsResult();
    const Text second = SecondSummary();
    List.FirstRow = static_cast<std::uint8_t>(RecordArea.Top + (second.Empty() ? 1 : 2));
    const int lines = RecordArea.Bottom - List.FirstRow + 1;
    // At least one line, even on a screen too low to leave room for a value row.
    List.Rows.PageLines = std::max(lines, 1);
    List.CountWidth = std::max<std::size_t>(Grouped(s.LargestCount).Size(), 1);
    // 40 percent of the width, so 32 columns of 80. It is never less than the empty label, because
    // the clamp below needs its upper bound to be no smaller than its lower one.
    const std::size_t widest =
        std::max<std::size_t>(screen::ScreenCols * ValueShareOfWidth / 100, EmptyValue.size());
    const std::size_t own = s.Memo ? MemoValue.size() : ValueColumns(s.Field);
    List.ValueWidth = std::clamp<std::size_t>(own, EmptyValue.size(), widest);
    if (s.Null > 0)
        List.ValueWidth = std::max(List.ValueWidth, NullValue.size());
}

void DrawList() {
    screen::SetViewport(RecordArea.Left, RecordArea.Top, RecordArea.Right, RecordArea.Bottom);
    screen::ClearViewport();
    // The heading row is blanked across first, so that a longer line shown there before leaves no
    // tail behind the heading.
    screen::PutText(errors::BlankLine.View().substr(0, screen::ScreenCols), 2, 1, ScreenAttrs[2]);
    screen::PutText(Heading.substr(0, screen::ScreenCols), 2, 1, ScreenAttrs[2]);
    // Before the rows: PutRow and RowLine use the first row and widths set here.
    LayOut();
    screen::PutGlyphs(SummaryLine(FirstSummary()), RecordArea.Top, 1, ScreenAttrs[2]);
    const Text second = SecondSummary();
    if (!second.Empty())
        screen::PutGlyphs(SummaryLine(second), static_cast<std::uint8_t>(RecordArea.Top + 1), 1,
                          ScreenAttrs[2]);
    PutPageRows(List.Rows);
}

void ListDraw(BrowseState& state) {
    DrawFrame(state);
    DrawList();
}

// A resize redraws frame and list together, since widths and page length both hang on the screen's
// size. Other keys go to the shared bar list handling.
bool ListKeyPressed(BrowseState& state, std::uint16_t key) {
    if (key == screen::ResizeKey) {
        ListDraw(state);
        return true;
    }
    return BarListKey(List.Rows, key);
}

const ViewState CountsListView{ViewKind::Counts, ListDraw, nullptr, ListKeyPressed};

// Handed to CountValues as its progress callback; the answer tells whether to carry on counting.
bool CountGoesOn(int percent) {
    return ProgressGoesOn("Counting", percent);
}

// --- The condition of Enter: NAME = value, the value as the condition
// language reads it for the field's kind.

using ValueText = runtime::BoundedString<1024>;

// A quote inside the value is doubled so that it doesn't end the string: a"b becomes "a""b".
void QuotedInto(ValueText& out, std::string_view value) {
    out.Append('"');
    for (char c : value) {
        if (c == '"')
            out.Append('"');
        out.Append(c);
    }
    out.Append('"');
}

// Returns a view into the caller's bytes, valid only as long as they are. Zero bytes are dropped
// at the end only, spaces at both ends.
std::string_view Trimmed(std::span<const std::uint8_t> bytes) {
    std::string_view v(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    while (!v.empty() && (v.back() == ' ' || v.back() == '\0'))
        v.remove_suffix(1);
    while (!v.empty() && v.front() == ' ')
        v.remove_prefix(1);
    return v;
}

// The value of the field in Record as a condition takes it, unquoted.
void ConditionValue(std::span<const std::uint8_t> record, std::int16_t n, ValueText& out) {
    const table::FieldDescriptor& field = table::Descriptors[static_cast<std::size_t>(n)];
    const std::span<const std::uint8_t> stored = table::StoredBytes(record, n);
    switch (field.Kind) {
    case table::FieldKind::Date: {
        const std::string_view d = Trimmed(stored);
        // 20240131 becomes 2024-01-31; a date of any other length is passed on as stored.
        if (d.size() == 8) {
            out.Append(d.substr(0, 4));
            out.Append('-');
            out.Append(d.substr(4, 2));
            out.Append('-');
            out.Append(d.substr(6, 2));
        } else {
            out.Append(d);
        }
        return;
    }
    case table::FieldKind::Integer:
    case table::FieldKind::FlippedInteger:
    case table::FieldKind::Currency:
    case table::FieldKind::Double:
    case table::FieldKind::FlippedDouble: {
        table::NumberText text;
        table::FormatNumber(field, stored, text);
        out.Append(text.View());
        return;
    }
    case table::FieldKind::DateTime:
    case table::FieldKind::Timestamp: {
        table::DateTimeValue v;
        // Nothing is appended for a moment that doesn't decode, which leaves the value empty and
        // the condition comparing with "".
        if (table::DecodeDateTime(field, stored, v) != table::TimeState::Valid)
            return;
        std::array<char, 32> text{};
        std::snprintf(text.data(), text.size(), "%04d-%02d-%02d %02d:%02d:%02d",
                      static_cast<int>(v.Year), static_cast<int>(v.Month), static_cast<int>(v.Day),
                      static_cast<int>(v.Hour), static_cast<int>(v.Minute),
                      static_cast<int>(v.Second));
        out.Append(text.data());
        return;
    }
    case table::FieldKind::VarBinary: {
        table::ShownText shown;
        std::string_view value;
        table::ShowField(record, n, shown, value);
        out.Append(Trimmed({reinterpret_cast<const std::uint8_t*>(value.data()), value.size()}));
        return;
    }
    case table::FieldKind::Number:
    case table::FieldKind::Logical:
        out.Append(Trimmed(stored));
        return;
    default: {
        // Only trailing spaces and zero bytes go; leading spaces stay, unlike in Trimmed, as part
        // of the text's value.
        const std::span<const std::uint8_t> value = table::ValueBytes(record, n);
        std::string_view bytes(reinterpret_cast<const char*>(value.data()), value.size());
        while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0'))
            bytes.remove_suffix(1);
        // Room for the 1024 bytes taken below at four UTF-8 bytes each.
        std::array<char, 4 * 1024> utf8{};
        const std::size_t length =
            table::TextToUtf8(bytes.substr(0, 1024), table::BinaryText(field), utf8);
        out.Append(std::string_view(utf8.data(), length));
        return;
    }
    }
}

// The condition that keeps row I's records.
bool RowCondition(std::int64_t i, ValueText& condition) {
    // Fetches the row from the count again, so it has to run before StopCounts. On failure the
    // condition is left untouched.
    table::CountedRowRecord row;
    if (!table::CountedRow(i, row))
        return false;
    const table::CountsSummary& s = table::CountsResult();
    condition.Assign(NameUtf8().View());
    switch (row.State) {
    case table::CountedState::Empty:
        condition.Append(" = \"\"");
        break;
    case table::CountedState::Null:
        condition.Append(" = .NULL.");
        break;
    case table::CountedState::Value:
        // Memos aren't told apart by content: their one value row stands for those with something
        // in them, so the condition asks for not empty.
        if (s.Memo) {
            condition.Append(" <> \"\"");
        } else {
            ValueText value;
            ConditionValue(row.Record, s.Field, value);
            condition.Append(" = ");
            QuotedInto(condition, value.View());
        }
        break;
    }
    return true;
}

// Which records the count takes: those of the filter in force, in file
// order, unless the order in force holds only some records (an index tag
// with FOR), whose positions are walked then.
table::CountChoice ChoiceFor(std::int16_t field) {
    table::CountChoice choice;
    choice.Field = field;
    choice.WalkOrder = table::IndexOrderInForce() && table::IndexCounts().Conditional;
    // When the order is walked, its own positions choose the records, and the filter test and the
    // hiding of deleted records keep their defaults.
    if (!choice.WalkOrder) {
        choice.Test = FilterTest();
        choice.HideDeleted = DeletedHidden();
    }
    return choice;
}

} // namespace

void CountsView(BrowseState& state) {
    // List outlives the view, so the last view's bar, top row and choice are cleared here.
    List = CountsViewRecord{};
    if (table::FieldCount < 1)
        return;
    StartProgress();
    // CountValues reports progress through CountGoesOn, so it stays between StartProgress and
    // EndProgress. The progress display is ended before the outcome is looked at, on success and
    // failure alike.
    const bool counted = table::CountValues(ChoiceFor(state.FirstField), CountGoesOn);
    EndProgress(state, RelayoutPage);
    if (!counted) {
        const int error = table::CountsError();
        // A count that didn't finish but has no error was stopped, not failed. EINVAL stands for a
        // field that can't be counted, and other errors are shown with the system's text.
        if (error == 0) {
            ShowNote(CountStopped);
        } else if (error == EINVAL) {
            ShowNote(NotCounted);
        } else {
            runtime::BoundedString<255> note{CountFailed};
            note.Append(std::strerror(error));
            ShowNote(note.View());
        }
        return;
    }
    // The row total and both callbacks must be in place before the first draw, which goes through
    // them.
    List.Rows.Rows = table::CountsResult().Rows;
    List.Rows.PutRow = PutRow;
    List.Rows.Draw = DrawList;
    DrawList();
    RunView(state, CountsListView);
    ValueText condition;
    // The condition is built as text of its own while the rows can still be fetched; after
    // StopCounts only this copy is used.
    const bool chosen = List.Rows.Chosen && RowCondition(List.Rows.Bar, condition);
    table::StopCounts();
    // The page as it was, then the filter chosen.
    screen::SetViewport(RecordArea.Left, RecordArea.Top, RecordArea.Right, RecordArea.Bottom);
    screen::ClearViewport();
    RedrawRecords(state);
    RestoreRecordViewport();
    state.Key = 0;
    // Last, so that the filter starts from the restored page and viewport.
    if (chosen)
        FilterByText(state, condition.View());
}

} // namespace browser
