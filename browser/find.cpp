// Find and go to: "G" moves the window to a record by its number; "/" and
// "?" look for a text or a condition forward or backward and "N" looks
// again; the record found or chosen is highlighted (the text's match, or
// the cells of the fields the condition names) until the next key, and a
// message that the search leaves on the last row stays until then too.
#include "browser/browse.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>
#include <string_view>

#include "screen/screen.h"
#include "table/codepage.h"
#include "table/condition.h"
#include "table/conditionsearch.h"
#include "table/filter.h"
#include "table/order.h"
#include "table/records.h"
#include "table/search.h"
#include "table/table.h"

namespace browser {

namespace {

inline constexpr std::string_view GoToLabel = "Go to record: ";
inline constexpr std::string_view FindLabel = "Find: ";
inline constexpr std::string_view FindBackwardLabel = "Find backward: ";
inline constexpr std::size_t RecordDigits = 10;
inline constexpr std::string_view NoPreviousSearch = "No previous search";
inline constexpr std::size_t DateColumns = 8;
// The widest screen the kit has, and the page's width now.
inline constexpr std::size_t MaxWidth = 255;
std::size_t PageWidth() {
    return screen::ScreenCols;
}

// The last search, for "N" and an empty Enter, and its condition as
// parsed at each search (a condition is never copied).
struct LastSearchRecord {
    bool Valid = false;
    PromptText Text;
    bool Backward = false;
};
LastSearchRecord LastSearch;
table::Condition FindCondition;

// The last match (its position in the order, and where the text matched
// in its record), and the window as the match left it: a new search while
// the window is still there goes on from the match.
struct LastMatchRecord {
    bool Valid = false;
    std::int32_t Position = 0;
    std::int32_t WindowFirst = 0;
    std::int16_t FieldFirst = 0;
    table::ConditionMatch Match;
};
LastMatchRecord LastMatch;

// What stands on the screen until the next key: highlighted cells with the
// attributes their rows had, a message on the last row, and the position
// of the page's record that a find or go to highlighted (0: none).
inline constexpr std::size_t MaxHighlightRows = 8;
struct MarksRecord {
    bool Message = false;
    std::int32_t Position = 0;
    // The page's find highlighted a memo's cell for this match in its text.
    table::ConditionMatch Memo;
    std::size_t Rows = 0;
    std::array<std::uint8_t, MaxHighlightRows> Row{};
    std::array<std::array<std::uint8_t, MaxWidth>, MaxHighlightRows> Attrs{};
};
MarksRecord Marks;

// The memo match of the marks that the last ClearFindMarks took away, for
// the key acting now (HighlightedMemoMatch).
struct ClearedMemoRecord {
    std::int32_t Position = 0;
    table::ConditionMatch Memo;
};
ClearedMemoRecord ClearedMemo;

void Message(std::string_view text) {
    ShowMessage(text);
    Marks.Message = true;
}

std::int32_t RecordCount() {
    return table::TableHeader.RecordCount;
}

// Keeps the attributes of Row before its first highlight; false when no
// more rows can be kept.
bool KeepRow(int row) {
    for (std::size_t i = 0; i < Marks.Rows; ++i)
        if (Marks.Row[i] == row)
            return true;
    if (Marks.Rows == MaxHighlightRows)
        return false;
    runtime::BoundedString<255> attrs;
    screen::GetAttrs(static_cast<std::uint8_t>(PageWidth()), static_cast<std::uint8_t>(row), 1,
                     attrs);
    for (std::size_t c = 0; c < PageWidth() && c < attrs.Size(); ++c)
        Marks.Attrs[Marks.Rows][c] = static_cast<std::uint8_t>(attrs[c]);
    Marks.Row[Marks.Rows++] = static_cast<std::uint8_t>(row);
    return true;
}

// The window from Position (or the last full window), on the field page
// that starts with Field when that field is not on the page now.
void ShowWindowAt(BrowseState& state, std::int32_t position, std::int16_t field) {
    // A hidden field stays off the page.
    if (!FieldHidden(field) && (field < state.FirstField || field > state.LastField)) {
        screen::ClearViewport();
        SetPage(state, position, field);
        screen::PutGlyphs(HeaderLine(state), 2, 1, ScreenAttrs[2]);
    } else {
        SetPage(state, position, state.FirstField);
    }
    DrawRecords(state);
    ShowRecordPosition(state, TopWindowRecord(state));
}

// The first screen row of the window's record at Position.
int PositionRow(const BrowseState& state, std::int32_t position) {
    return RecordArea.Top + WindowRow(state, position) * state.RowsPerRecord;
}

// Highlights the columns From to To (0-based, To past the end) of the line
// of the record whose rows start at Row; the line is shown in rows of the
// page's width.
void Highlight(int row, std::size_t from, std::size_t to, int rows) {
    for (std::size_t p = from; p < to; ++p) {
        const int r = row + static_cast<int>(p / PageWidth());
        if (r >= row + rows)
            break;
        HighlightCells(r, static_cast<int>(p % PageWidth() + 1), 1);
    }
}

// The columns the first Bytes of a field take on the page.
std::size_t ColumnsOf(std::string_view bytes, std::size_t width, std::size_t rowWidth) {
    TextLine scratch;
    scratch.SetLength(TextLine::Capacity());
    return PlaceTableText(scratch, 1, bytes, width, rowWidth);
}

void HighlightMatch(const BrowseState& state, const table::SearchResult& match) {
    const table::FieldDescriptor& field = table::Descriptors[static_cast<std::size_t>(match.Field)];
    const std::size_t column = FieldColumn(state, match.Field) - 1;
    std::size_t from = 0;
    std::size_t to = DateColumns;
    if (FittedWidths()) {
        // A fitted value moves within its column and may be cut: the whole
        // cell is marked.
        to = PageColumns(match.Field);
    } else if (match.Shown && field.Kind != table::FieldKind::Date) {
        // A shown text is ASCII, one column a byte.
        from = match.Offset;
        to = std::min<std::size_t>(match.Offset + match.Length, field.ShownWidth);
    } else if (field.Kind != table::FieldKind::Date) {
        // The match's place in columns, from the field's bytes as found.
        const std::string_view bytes = match.FieldBytes.View();
        const std::size_t rowWidth =
            state.SingleField && field.ShownWidth > PageWidth() ? PageWidth() : 0;
        from = ColumnsOf(bytes.substr(0, match.Offset), field.ShownWidth, rowWidth);
        to = ColumnsOf(bytes.substr(0, match.Offset + match.Length), field.ShownWidth, rowWidth);
    }
    Highlight(PositionRow(state, match.Position), column + from, column + to, state.RowsPerRecord);
}

// Whether field N is shown on the field page now.
bool OnPage(const BrowseState& state, std::int16_t n) {
    return n >= state.FirstField && n <= state.LastField && !FieldHidden(n);
}

// The whole cell of field N's value in the record whose rows start at Row.
void HighlightCell(const BrowseState& state, int row, std::int16_t n) {
    const table::FieldDescriptor& field = table::Descriptors[static_cast<std::size_t>(n)];
    const std::size_t column = FieldColumn(state, n) - 1;
    const std::size_t width = FittedWidths()                         ? PageColumns(n)
                              : field.Kind == table::FieldKind::Date ? DateColumns
                                                                     : field.ShownWidth;
    Highlight(row, column, column + width, state.RowsPerRecord);
}

// The field whose page a find shows: the one its text matched in, else
// one the condition names (one on the page now keeps the page).
std::int16_t FieldToShow(const BrowseState& state, const table::ConditionFound& found,
                         const table::Condition& condition) {
    if (found.Match.Field != 0)
        return found.Match.Field;
    for (std::int16_t f = state.FirstField; f <= state.LastField; ++f)
        if (OnPage(state, f) && table::NamesField(condition, f))
            return f;
    for (std::size_t i = 0; i < condition.FieldCount; ++i)
        if (!FieldHidden(condition.Fields[i]))
            return condition.Fields[i];
    return state.FirstField;
}

// The page's find and go to: the window moves to the record, the field
// page to the field found when it is not on the page. Marked: the text's
// match in a field, the cell of a memo it matched in, the cells of the
// fields the condition names; with none of them on the page (a hidden
// field), the record's rows, as go to marks them.
void PageShowMatch(BrowseState& state, const table::ConditionFound& found,
                   const table::Condition& condition) {
    const table::SearchResult& match = found.Result;
    ShowWindowAt(state, match.Position, FieldToShow(state, found, condition));
    const int row = PositionRow(state, match.Position);
    bool marked = false;
    if (match.Field != 0 && !FieldHidden(match.Field)) {
        HighlightMatch(state, match);
        marked = true;
    }
    if (found.Match.Memo && OnPage(state, found.Match.Field)) {
        HighlightCell(state, row, found.Match.Field);
        marked = true;
    }
    for (std::int16_t f = state.FirstField; f <= state.LastField; ++f) {
        if (OnPage(state, f) && table::NamesField(condition, f)) {
            HighlightCell(state, row, f);
            marked = true;
        }
    }
    if (!marked)
        Highlight(row, 0, PageWidth() * static_cast<std::size_t>(state.RowsPerRecord),
                  state.RowsPerRecord);
    Marks.Position = match.Position;
    Marks.Memo = found.Match.Memo ? found.Match : table::ConditionMatch{};
}

void PageShowPosition(BrowseState& state, std::int32_t position) {
    ShowWindowAt(state, position, state.FirstField);
    const int row = PositionRow(state, position);
    Highlight(row, 0, PageWidth() * static_cast<std::size_t>(state.RowsPerRecord),
              state.RowsPerRecord);
    Marks.Position = position;
}

std::int32_t PageFirstPosition(const BrowseState& state) {
    return state.FirstPosition;
}

bool WindowUnmoved(const BrowseState& state, const FindPlace& place) {
    return LastMatch.Valid && LastMatch.WindowFirst == place.FirstPosition(state) &&
           LastMatch.FieldFirst == state.FirstField;
}

// Between the blocks of a search: the progress after a while, and Esc.
bool SearchGoesOn(std::int32_t, int percent) {
    return ProgressGoesOn("Searching", percent);
}

// The 1-based column, in characters, of the first Part of Text.
std::int32_t ColumnOf(std::string_view text, std::string_view part) {
    const std::size_t at = std::min(text.find(part), text.size());
    std::int32_t column = 1;
    for (std::size_t i = 0; i < at; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++column;
    return column;
}

// Text as FindCondition; false, with the message on the last row, when it
// is no condition. A character the table's code page lacks is said as
// find has always said it.
bool ParseFind(const PromptText& text) {
    table::ConditionError error;
    if (table::ParseCondition(text.View(), FindCondition, error))
        return true;
    const table::SearchQuery query = table::PrepareSearch(text.View());
    if (query.Encodable || error.Column != ColumnOf(text.View(), query.Missing.View())) {
        Message(error.Message.View());
        return false;
    }
    std::array<char, 96> line{};
    std::snprintf(line.data(), line.size(), "Not found: \"%.*s\" does not exist in code page %.*s",
                  static_cast<int>(query.Missing.Size()), query.Missing.Chars.data(),
                  static_cast<int>(table::CodePage.Name.Size()), table::CodePage.Name.Chars.data());
    Message(line.data());
    return false;
}

// The record at Position, its deletion flag first, read again.
std::span<const std::uint8_t> RecordAtPosition(std::int32_t position) {
    table::ReadRecord(table::RecordAt(position));
    return std::span<const std::uint8_t>(table::RecordBuffer)
        .subspan(1, static_cast<std::size_t>(table::TableHeader.RecordLength));
}

// Where the match after a memo match At goes on looking.
std::int64_t AfterMatch(const table::ConditionMatch& at) {
    return at.Offset + std::max<std::int64_t>(at.Length, 1);
}

// The record view's find within the record at Position from its match
// Last: forward the next match in its memo text (after a match outside
// memo text, the first), in memo field order; backward the one before a
// memo match, else the record's own first match outside memo text. False
// when there is none.
bool StepInRecord(std::int32_t position, const table::ConditionMatch& last, bool backward,
                  table::ConditionFound& found) {
    const std::span<const std::uint8_t> record = RecordAtPosition(position);
    table::ConditionMatch m;
    if (!backward) {
        std::int64_t from = last.Memo ? AfterMatch(last) : 0;
        for (std::int16_t f = last.Memo ? last.Field : 1; f <= table::FieldCount; ++f, from = 0) {
            if (table::TextMemoField(f) &&
                table::NextMemoMatch(FindCondition, record, f, from, m)) {
                found = table::FoundRecord(record, position, m);
                return true;
            }
        }
        return false;
    }
    if (!last.Memo)
        return false;
    // The matches before it, as forward finds them one after another.
    bool any = false;
    table::ConditionMatch before;
    for (std::int16_t f = 1; f <= last.Field && f <= table::FieldCount; ++f) {
        if (!table::TextMemoField(f))
            continue;
        for (std::int64_t from = 0; table::NextMemoMatch(FindCondition, record, f, from, m) &&
                                    (f < last.Field || m.Offset < last.Offset);
             from = AfterMatch(m)) {
            before = m;
            any = true;
        }
    }
    if (!any && (!table::RecordSatisfies(FindCondition, record, &before) || before.Memo))
        return false;
    found = table::FoundRecord(record, position, before);
    return true;
}

// Backward into a record in the record view: its last match, the way
// forward goes through them.
void LastInRecord(table::ConditionFound& found) {
    table::ConditionMatch end;
    end.Field = static_cast<std::int16_t>(table::FieldCount + 1);
    end.Memo = true;
    end.Offset = std::numeric_limits<std::int64_t>::max();
    table::ConditionFound last;
    if (StepInRecord(found.Result.Position, end, true, last))
        found = last;
}

void ShowFound(BrowseState& state, const FindPlace& place, const table::ConditionFound& found) {
    place.ShowMatch(state, found, FindCondition);
    LastMatch = {true, found.Result.Position, place.FirstPosition(state), state.FirstField,
                 found.Match};
}

void RunSearch(BrowseState& state, const FindPlace& place, const PromptText& text, bool backward,
               bool repeated) {
    LastSearch = {true, text, backward};
    if (!ParseFind(text))
        return;
    const bool goesOn = LastMatch.Valid && (repeated || WindowUnmoved(state, place));
    // The view shows the last match's record: its memo text first.
    table::ConditionFound found;
    if (goesOn && place.WithinMemo && LastMatch.Position == place.FirstPosition(state) &&
        StepInRecord(LastMatch.Position, LastMatch.Match, backward, found)) {
        ShowFound(state, place, found);
        return;
    }
    // Forward from the window's first record, backward from the one before
    // it; on from the last match while its window stands.
    std::int32_t from = place.FirstPosition(state);
    bool any = !backward || table::NextPosition(from, true);
    if (goesOn) {
        from = LastMatch.Position;
        any = table::NextPosition(from, backward);
    }
    if (any && table::HoldsPosition(from)) {
        StartProgress();
        found = table::FindSatisfying(FindCondition, from, backward, SearchGoesOn);
        EndProgress(state, place.Relayout);
    }
    std::array<char, 96> line{};
    const table::SearchResult& result = found.Result;
    switch (result.End) {
    case table::SearchEnd::Found:
        if (backward && place.WithinMemo)
            LastInRecord(found);
        ShowFound(state, place, found);
        return;
    case table::SearchEnd::NotFound:
        Message(backward ? "Not found (searched to the first record)"
                         : "Not found (searched to the last record)");
        return;
    case table::SearchEnd::Stopped:
        std::snprintf(line.data(), line.size(), "Search stopped at record %" PRId32,
                      result.Reached);
        Message(line.data());
        return;
    case table::SearchEnd::FileEnds:
        std::snprintf(line.data(), line.size(),
                      "Not found: the file ends at record %" PRId32 " of %" PRId32, result.Reached,
                      RecordCount());
        Message(line.data());
        return;
    }
}

} // namespace

void ResetFindState() {
    LastSearch = {};
    table::ClearCondition(FindCondition);
    LastMatch = {};
    Marks = {};
    ClearedMemo = {};
}

void ShowNote(std::string_view text) {
    Message(text);
}

bool MessageShown() {
    return Marks.Message;
}

std::int32_t HighlightedPosition() {
    return Marks.Position;
}

bool HighlightedMemoMatch(std::int32_t position, table::ConditionMatch& match) {
    if (!ClearedMemo.Memo.Memo || ClearedMemo.Position != position)
        return false;
    match = ClearedMemo.Memo;
    ClearedMemo = {};
    return true;
}

void ClearFindMarks() {
    if (Marks.Message)
        ShowKeyHelp();
    for (std::size_t r = 0; r < Marks.Rows; ++r)
        for (std::size_t c = 0; c < PageWidth(); ++c)
            screen::PutAttrs(1, Marks.Row[r], static_cast<std::uint8_t>(c + 1), Marks.Attrs[r][c]);
    ClearedMemo = {Marks.Position, Marks.Memo};
    Marks = {};
}

void HighlightCells(int row, int column, int count) {
    if (row < 1 || row > screen::ScreenRows || !KeepRow(row))
        return;
    for (int c = column; c < column + count && c <= screen::ScreenCols; ++c)
        screen::PutAttrs(1, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(c),
                         ScreenAttrs[HighlightAttr]);
}

const FindPlace PagePlace{PageFirstPosition, RelayoutPage, PageShowMatch, PageShowPosition, false};

void GoToRecord(BrowseState& state, const FindPlace& place) {
    PromptText text;
    if (!PromptLine(state, GoToLabel, RecordDigits, true, text, place.Relayout))
        return;
    std::int64_t n = text.Empty() ? -1 : 0;
    for (char c : text.View())
        n = n * 10 + (c - '0');
    // A record of the table that the order in force leaves out: the
    // filter's, or a FOR tag's that does not list it.
    if (n >= 1 && n <= RecordCount() && table::PositionOf(static_cast<std::int32_t>(n)) == 0) {
        std::array<char, 96> line{};
        std::snprintf(line.data(), line.size(),
                      table::FilterInForce() ? "Record %" PRId64 " does not match the filter"
                                             : "Record %" PRId64 " is not in the order in force",
                      n);
        Message(line.data());
        return;
    }
    if (n < 1 || n > RecordCount() || table::PositionOf(static_cast<std::int32_t>(n)) == 0) {
        std::array<char, 96> line{};
        std::snprintf(line.data(), line.size(),
                      "No record%s%.*s: the table holds records 1 to %" PRId32,
                      text.Empty() ? "" : " ", static_cast<int>(text.Size()), text.Chars.data(),
                      RecordCount());
        Message(line.data());
        return;
    }
    // Go to asks for a record number; the window goes to its position.
    place.ShowPosition(state, table::PositionOf(static_cast<std::int32_t>(n)));
}

void FindText(BrowseState& state, bool backward, const FindPlace& place) {
    PromptText text;
    if (!PromptLine(state, backward ? FindBackwardLabel : FindLabel, table::SearchTextCharacters,
                    false, text, place.Relayout))
        return;
    if (text.Empty()) {
        if (!LastSearch.Valid) {
            Message(NoPreviousSearch);
            return;
        }
        RunSearch(state, place, LastSearch.Text, backward, true);
        return;
    }
    RunSearch(state, place, text, backward, false);
}

void FindAgain(BrowseState& state, const FindPlace& place) {
    if (!LastSearch.Valid) {
        Message(NoPreviousSearch);
        return;
    }
    RunSearch(state, place, LastSearch.Text, LastSearch.Backward, true);
}

} // namespace browser
