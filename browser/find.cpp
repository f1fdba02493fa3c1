// Find and go to: "G" moves the window to a record by its number; "/" and
// "?" look for a text forward or backward and "N" looks again; the record
// found or chosen is highlighted until the next key, and a message that the
// search leaves on the last row stays until then too.
#include "browser/browse.h"

#include <array>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "screen/screen.h"
#include "table/codepage.h"
#include "table/search.h"
#include "table/table.h"

namespace browser {

namespace {

using Clock = std::chrono::steady_clock;

inline constexpr std::string_view GoToLabel = "Go to record: ";
inline constexpr std::string_view FindLabel = "Find: ";
inline constexpr std::string_view FindBackwardLabel = "Find backward: ";
inline constexpr std::size_t RecordDigits = 10;
inline constexpr std::string_view NoPreviousSearch = "No previous search";
inline constexpr std::uint8_t CharEsc = 0x1B;
// A search still running after this long shows its progress, renewed at
// this pace; keys are looked at this often.
inline constexpr auto ProgressAfter = std::chrono::milliseconds(200);
inline constexpr auto ProgressEvery = std::chrono::milliseconds(250);
inline constexpr auto KeysEvery = std::chrono::milliseconds(10);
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

// The last match, and the window as the match left it: a new search while
// the window is still there goes on from the match.
struct LastMatchRecord {
    bool Valid = false;
    std::int32_t Record = 0;
    std::int32_t WindowFirst = 0;
    std::int16_t FieldFirst = 0;
};
LastMatchRecord LastMatch;

// What stands on the screen until the next key: highlighted cells with the
// attributes they had, and a message on the last row.
inline constexpr std::size_t MaxHighlightRows = 4;
struct MarksRecord {
    bool Message = false;
    int FirstRow = 0;
    int Rows = 0;
    std::array<std::array<std::uint8_t, MaxWidth>, MaxHighlightRows> Attrs{};
};
MarksRecord Marks;

// The progress of the search that runs.
struct ProgressRecord {
    Clock::time_point Start;
    Clock::time_point LastShown;
    Clock::time_point LastKeys;
    bool Shown = false;
    // The terminal's size changed while the search ran (--fit).
    bool Resized = false;
};
ProgressRecord Progress;

void Message(std::string_view text) {
    ShowMessage(text);
    Marks.Message = true;
}

std::int32_t RecordCount() {
    return table::TableHeader.RecordCount;
}

// Keeps the attributes of rows From to From + Count - 1 before they are
// highlighted.
void KeepAttrs(int from, int count) {
    Marks.FirstRow = from;
    Marks.Rows = 0;
    for (int r = 0; r < count && r < static_cast<int>(MaxHighlightRows); ++r) {
        runtime::BoundedString<255> attrs;
        screen::GetAttrs(static_cast<std::uint8_t>(PageWidth()),
                         static_cast<std::uint8_t>(from + r), 1, attrs);
        for (std::size_t c = 0; c < PageWidth() && c < attrs.Size(); ++c)
            Marks.Attrs[static_cast<std::size_t>(r)][c] = static_cast<std::uint8_t>(attrs[c]);
        ++Marks.Rows;
    }
}

// The window from Record (or the last full window), on the field page that
// starts with Field when that field is not on the page now.
void ShowWindowAt(BrowseState& state, std::int32_t record, std::int16_t field) {
    if (field < state.FirstField || field > state.LastField) {
        screen::ClearViewport();
        SetPage(state, record, field);
        screen::PutGlyphs(HeaderLine(state), 2, 1, ScreenAttrs[2]);
    } else {
        SetPage(state, record, state.FirstField);
    }
    DrawRecords(state);
    ShowRecordPosition(state, state.FirstRecord);
}

int RecordRow(const BrowseState& state, std::int32_t record) {
    return RecordArea.Top + static_cast<int>(record - state.FirstRecord) * state.RowsPerRecord;
}

// Highlights the columns From to To (0-based, To past the end) of the line
// of the record whose rows start at Row; the line is shown in rows of 80.
void Highlight(int row, std::size_t from, std::size_t to, int rows) {
    KeepAttrs(row, rows);
    for (std::size_t p = from; p < to; ++p) {
        int r = row + static_cast<int>(p / PageWidth());
        if (r >= row + rows)
            break;
        screen::PutAttrs(1, static_cast<std::uint8_t>(r),
                         static_cast<std::uint8_t>(p % PageWidth() + 1),
                         ScreenAttrs[HighlightAttr]);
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
    if (match.Shown && field.Kind != table::FieldKind::Date) {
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
    Highlight(RecordRow(state, match.Record), column + from, column + to, state.RowsPerRecord);
}

bool WindowUnmoved(const BrowseState& state) {
    return LastMatch.Valid && LastMatch.WindowFirst == state.FirstRecord &&
           LastMatch.FieldFirst == state.FirstField;
}

// Between the blocks of a search: the progress after a while, and Esc.
bool SearchGoesOn(std::int32_t, int percent) {
    const Clock::time_point now = Clock::now();
    if (now - Progress.Start >= ProgressAfter &&
        (!Progress.Shown || now - Progress.LastShown >= ProgressEvery)) {
        std::array<char, 48> text{};
        std::snprintf(text.data(), text.size(), "Searching: %d %%   Esc stops", percent);
        ShowMessage(text.data());
        Progress.Shown = true;
        Progress.LastShown = now;
    }
    if (now - Progress.LastKeys < KeysEvery)
        return true;
    Progress.LastKeys = now;
    // Other keys pressed during a search are dropped.
    for (std::uint16_t key = screen::PollKeyCode(0); key != 0; key = screen::PollKeyCode(0)) {
        if (key == screen::ResizeKey)
            Progress.Resized = true;
        else if ((key & 0xFF) == CharEsc)
            return false;
    }
    return true;
}

void RunSearch(BrowseState& state, const PromptText& text, bool backward, bool repeated) {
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
    std::int32_t from = backward ? state.FirstRecord - 1 : state.FirstRecord;
    if (LastMatch.Valid && (repeated || WindowUnmoved(state)))
        from = backward ? LastMatch.Record - 1 : LastMatch.Record + 1;
    table::SearchResult result;
    if (from >= 1 && from <= RecordCount()) {
        Progress = {Clock::now(), Clock::now(), Clock::now(), false, false};
        result = table::Search(query, from, backward, SearchGoesOn);
        if (Progress.Resized)
            RelayoutPage(state);
        else if (Progress.Shown)
            ShowKeyHelp();
    }
    switch (result.End) {
    case table::SearchEnd::Found:
        ShowWindowAt(state, result.Record, result.Field);
        HighlightMatch(state, result);
        LastMatch = {true, result.Record, state.FirstRecord, state.FirstField};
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

void ClearFindMarks() {
    if (Marks.Message)
        ShowKeyHelp();
    for (int r = 0; r < Marks.Rows; ++r)
        for (std::size_t c = 0; c < PageWidth(); ++c)
            screen::PutAttrs(1, static_cast<std::uint8_t>(Marks.FirstRow + r),
                             static_cast<std::uint8_t>(c + 1),
                             Marks.Attrs[static_cast<std::size_t>(r)][c]);
    Marks = {};
}

void GoToRecord(BrowseState& state) {
    PromptText text;
    if (!PromptLine(state, GoToLabel, RecordDigits, true, text))
        return;
    std::int64_t n = text.Empty() ? -1 : 0;
    for (char c : text.View())
        n = n * 10 + (c - '0');
    if (n < 1 || n > RecordCount()) {
        std::array<char, 96> line{};
        std::snprintf(line.data(), line.size(),
                      "No record%s%.*s: the table holds records 1 to %" PRId32,
                      text.Empty() ? "" : " ", static_cast<int>(text.Size()), text.Chars.data(),
                      RecordCount());
        Message(line.data());
        return;
    }
    const auto record = static_cast<std::int32_t>(n);
    ShowWindowAt(state, record, state.FirstField);
    const int row = RecordRow(state, record);
    Highlight(row, 0, PageWidth() * static_cast<std::size_t>(state.RowsPerRecord),
              state.RowsPerRecord);
}

void FindText(BrowseState& state, bool backward) {
    PromptText text;
    if (!PromptLine(state, backward ? FindBackwardLabel : FindLabel, table::SearchTextCharacters,
                    false, text))
        return;
    if (text.Empty()) {
        if (!LastSearch.Valid) {
            Message(NoPreviousSearch);
            return;
        }
        RunSearch(state, LastSearch.Text, backward, true);
        return;
    }
    RunSearch(state, text, backward, false);
}

void FindAgain(BrowseState& state) {
    if (!LastSearch.Valid) {
        Message(NoPreviousSearch);
        return;
    }
    RunSearch(state, LastSearch.Text, LastSearch.Backward, true);
}

} // namespace browser
