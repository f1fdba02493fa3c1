// Find and go to: "G" moves the window to a record by its number; "/" and
// "?" look for a text forward or backward and "N" looks again; the record
// found or chosen is highlighted until the next key, and a message that the
// search leaves on the last row stays until then too.
#include "browser/browse.h"

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "screen/screen.h"
#include "table/codepage.h"
#include "table/filter.h"
#include "table/order.h"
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

// The last search, for "N" and an empty Enter.
struct LastSearchRecord {
    bool Valid = false;
    PromptText Text;
    bool Backward = false;
};
LastSearchRecord LastSearch;

// The last match (its position in the order), and the window as the match
// left it: a new search while the window is still there goes on from the
// match.
struct LastMatchRecord {
    bool Valid = false;
    std::int32_t Position = 0;
    std::int32_t WindowFirst = 0;
    std::int16_t FieldFirst = 0;
};
LastMatchRecord LastMatch;

// What stands on the screen until the next key: highlighted cells with the
// attributes their rows had, a message on the last row, and the position
// of the page's record that a find or go to highlighted (0: none).
inline constexpr std::size_t MaxHighlightRows = 8;
struct MarksRecord {
    bool Message = false;
    std::int32_t Position = 0;
    std::size_t Rows = 0;
    std::array<std::uint8_t, MaxHighlightRows> Row{};
    std::array<std::array<std::uint8_t, MaxWidth>, MaxHighlightRows> Attrs{};
};
MarksRecord Marks;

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

// The page's find and go to: the window moves to the record, the field
// page to the field found when it is not on the page.
void PageShowMatch(BrowseState& state, const table::SearchResult& match) {
    ShowWindowAt(state, match.Position, match.Field);
    // A match in a hidden field marks its record's rows, as go to does.
    if (FieldHidden(match.Field))
        Highlight(PositionRow(state, match.Position), 0,
                  PageWidth() * static_cast<std::size_t>(state.RowsPerRecord), state.RowsPerRecord);
    else
        HighlightMatch(state, match);
    Marks.Position = match.Position;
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

void RunSearch(BrowseState& state, const FindPlace& place, const PromptText& text, bool backward,
               bool repeated) {
    LastSearch = {true, text, backward};
    const table::SearchQuery query = table::PrepareSearch(text.View());
    std::array<char, 96> line{};
    if (!query.Encodable) {
        std::snprintf(
            line.data(), line.size(), "Not found: \"%.*s\" does not exist in code page %.*s",
            static_cast<int>(query.Missing.Size()), query.Missing.Chars.data(),
            static_cast<int>(table::CodePage.Name.Size()), table::CodePage.Name.Chars.data());
        Message(line.data());
        return;
    }
    // Forward from the window's first record, backward from the one before
    // it; on from the last match while its window stands.
    std::int32_t from = place.FirstPosition(state);
    bool any = !backward || table::NextPosition(from, true);
    if (LastMatch.Valid && (repeated || WindowUnmoved(state, place))) {
        from = LastMatch.Position;
        any = table::NextPosition(from, backward);
    }
    table::SearchResult result;
    if (any && table::HoldsPosition(from)) {
        StartProgress();
        result = table::Search(query, from, backward, SearchGoesOn);
        EndProgress(state, place.Relayout);
    }
    switch (result.End) {
    case table::SearchEnd::Found:
        place.ShowMatch(state, result);
        LastMatch = {true, result.Position, place.FirstPosition(state), state.FirstField};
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
    LastMatch = {};
    Marks = {};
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

void ClearFindMarks() {
    if (Marks.Message)
        ShowKeyHelp();
    for (std::size_t r = 0; r < Marks.Rows; ++r)
        for (std::size_t c = 0; c < PageWidth(); ++c)
            screen::PutAttrs(1, Marks.Row[r], static_cast<std::uint8_t>(c + 1), Marks.Attrs[r][c]);
    Marks = {};
}

void HighlightCells(int row, int column, int count) {
    if (row < 1 || row > screen::ScreenRows || !KeepRow(row))
        return;
    for (int c = column; c < column + count && c <= screen::ScreenCols; ++c)
        screen::PutAttrs(1, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(c),
                         ScreenAttrs[HighlightAttr]);
}

const FindPlace PagePlace{PageFirstPosition, RelayoutPage, PageShowMatch, PageShowPosition};

void GoToRecord(BrowseState& state, const FindPlace& place) {
    PromptText text;
    if (!PromptLine(state, GoToLabel, RecordDigits, true, text, place.Relayout))
        return;
    std::int64_t n = text.Empty() ? -1 : 0;
    for (char c : text.View())
        n = n * 10 + (c - '0');
    if (n >= 1 && n <= RecordCount() && table::FilterInForce() &&
        table::PositionOf(static_cast<std::int32_t>(n)) == 0) {
        std::array<char, 96> line{};
        std::snprintf(line.data(), line.size(), "Record %" PRId64 " does not match the filter", n);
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
