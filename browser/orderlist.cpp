// The list of orders (O): the stored order, each tag of the table's index
// files and the sort by a field, a bar over them, Enter putting one in
// force; and the order's part of the status row.
#include "browser/browse.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "errors/errors.h"
#include "screen/screen.h"
#include "table/codepage.h"
#include "table/index.h"
#include "table/order.h"
#include "table/sort.h"
#include "table/table.h"

namespace browser {

namespace {

inline constexpr std::string_view StoredRow = "Stored order";
inline constexpr std::string_view SortRow = "Sort by field\u2026";
inline constexpr std::string_view Heading = " Orders (Enter chooses, Esc goes back)";
inline constexpr std::string_view SortLabel = "Sort by: ";
inline constexpr std::size_t SortCharacters = 40;
inline constexpr std::string_view NoSuchField = "No field ";
inline constexpr std::string_view NotSortable = " cannot be sorted by";
inline constexpr std::string_view SortStopped = "Sort stopped: the order stays as it was";
inline constexpr std::string_view SortFailed = "Sort: no room for it in TMPDIR: ";
inline constexpr std::string_view OrderPart = "Order: ";
// The read of a tag put in force before its first page: a tag of some
// thousands of records is read whole and checked in it, so that its damage
// is told at once; a larger one shows its first page at once and is read
// on between keys, and damage found there puts the stored order back.
inline constexpr std::int64_t FirstLookNanoseconds = 1'000'000;

// Columns (1-based) of a tag's row: its name, its file, its expression.
inline constexpr std::size_t NameColumn = 2;
inline constexpr std::size_t FileColumn = 14;
inline constexpr std::size_t ExpressionColumn = 28;

// Its rows: the stored order, the tags, the sort.
BarList List;

std::size_t TagCount() {
    return table::IndexTagCount();
}

// Row I's text: the stored order, a tag, or the sort.
TextLine RowText(std::int64_t i) {
    TextLine line;
    line.SetLength(screen::ScreenCols);
    if (i == 0) {
        PlaceBytes(line, NameColumn, StoredRow);
        return line;
    }
    if (i == List.Rows - 1) {
        PlaceFileName(line, NameColumn, SortRow, screen::ScreenCols - 1);
        return line;
    }
    const table::IndexTag& tag = table::IndexTagAt(static_cast<std::size_t>(i - 1));
    PlaceTableText(line, NameColumn, tag.Name.View(), FileColumn - NameColumn - 1);
    PlaceFileName(line, FileColumn, tag.File.View(), ExpressionColumn - FileColumn - 1);
    runtime::BoundedString<1024> text{tag.Expression.View()};
    if (!tag.Condition.Empty()) {
        text.Append(" FOR ");
        text.Append(tag.Condition.View());
    }
    if (tag.Descending)
        text.Append("  descending");
    if (tag.Unique)
        text.Append("  unique");
    if (screen::ScreenCols >= ExpressionColumn)
        PlaceTableText(line, ExpressionColumn, text.View(),
                       screen::ScreenCols + 1 - ExpressionColumn);
    return line;
}

void PutRow(std::int64_t i) {
    if (!RowOnPage(List, i))
        return;
    const auto row = static_cast<std::uint8_t>(RecordArea.Top + (i - List.Top));
    screen::PutGlyphs(RowText(i), row, 1,
                      i == List.Bar ? ScreenAttrs[HighlightAttr] : ScreenAttrs[0]);
}

void DrawList() {
    screen::SetViewport(RecordArea.Left, RecordArea.Top, RecordArea.Right, RecordArea.Bottom);
    screen::ClearViewport();
    screen::PutText(errors::BlankLine.View().substr(0, screen::ScreenCols), 2, 1, ScreenAttrs[2]);
    screen::PutText(Heading.substr(0, screen::ScreenCols), 2, 1, ScreenAttrs[2]);
    List.PageLines = RecordArea.Bottom - RecordArea.Top + 1;
    PutPageRows(List);
}

void ListDraw(BrowseState& state) {
    DrawFrame(state);
    DrawList();
}

bool ListKeyPressed(BrowseState& state, std::uint16_t key) {
    if (key == screen::ResizeKey) {
        ListDraw(state);
        return true;
    }
    return BarListKey(List, key);
}

const ViewState ListView{ViewKind::Orders, ListDraw, nullptr, ListKeyPressed};

// Tab in the sort prompt: the field's name after a leading "-".
void CompleteSortField(PromptText& text, TabRun& run, std::size_t maxCharacters) {
    if (!run.Typed.View().starts_with('-')) {
        CompleteFieldName(text, run, maxCharacters);
        return;
    }
    TabRun inner = run;
    inner.Typed.Assign(run.Typed.View().substr(1));
    PromptText rest{text.View().substr(1)};
    CompleteFieldName(rest, inner, maxCharacters - 1);
    run.Choice = inner.Choice;
    text.Assign("-");
    text.Append(rest.View());
}

bool SortGoesOn(int percent) {
    return ProgressGoesOn("Sorting", percent);
}

// "Sort by: " NAME or -NAME: false when nothing changed (a note says why).
bool ChooseSort(BrowseState& state) {
    PromptText text;
    if (!PromptLine(state, SortLabel, SortCharacters, false, text, RelayoutPage, {},
                    CompleteSortField) ||
        text.Empty())
        return false;
    const bool descending = text.View().starts_with('-');
    const std::string_view name = descending ? text.View().substr(1) : text.View();
    const std::int16_t field = FieldNamed(name);
    runtime::BoundedString<255> note;
    if (field == 0 || !table::SortableField(field)) {
        note.Assign(field == 0 ? NoSuchField : std::string_view{});
        note.Append(name);
        if (field != 0)
            note.Append(NotSortable);
        ShowNote(note.View());
        return false;
    }
    StartProgress();
    const bool sorted = table::StartSort(field, descending, SortGoesOn);
    EndProgress(state, RelayoutPage);
    if (!sorted) {
        if (table::SortError() == 0) {
            ShowNote(SortStopped);
        } else {
            note.Assign(SortFailed);
            note.Append(std::strerror(table::SortError()));
            ShowNote(note.View());
        }
        return false;
    }
    return true;
}

// Row I put in force; false when nothing changed.
bool Choose(BrowseState& state, std::int64_t i) {
    if (i == 0) {
        table::StopSort();
        table::UseStoredOrder();
        return true;
    }
    if (i == List.Rows - 1)
        return ChooseSort(state);
    table::IndexMessage message;
    if (!table::UseIndexOrder(static_cast<std::size_t>(i - 1), FirstLookNanoseconds, message)) {
        ShowNote(message.View());
        return false;
    }
    table::StopSort();
    return true;
}

} // namespace

void OrderList(BrowseState& state) {
    List = BarList{};
    List.Rows = static_cast<std::int64_t>(TagCount()) + 2;
    List.PutRow = PutRow;
    List.Draw = DrawList;
    const std::int32_t top = TopWindowRecord(state);
    DrawList();
    RunView(state, ListView);
    // The page as it was, then the order chosen: a tag or a sort from its
    // first record, the stored order from the record that was on top.
    screen::SetViewport(RecordArea.Left, RecordArea.Top, RecordArea.Right, RecordArea.Bottom);
    screen::ClearViewport();
    RedrawRecords(state);
    RestoreRecordViewport();
    const bool chosen = List.Chosen && Choose(state, List.Bar);
    state.Key = 0;
    if (chosen)
        RestartFilter(state, List.Bar == 0 ? top : 0);
}

bool OrderShown() {
    return table::IndexOrderInForce() || table::SortInForce().InForce;
}

runtime::BoundedString<255> OrderStatus() {
    runtime::BoundedString<255> text;
    if (table::SortInForce().InForce) {
        const table::SortState sort = table::SortInForce();
        std::array<char, 4 * table::MaxNameSize> name{};
        const std::size_t length = table::TextToUtf8(
            table::FieldName(table::Descriptors[static_cast<std::size_t>(sort.Field)]), false,
            name);
        text.Assign(OrderPart);
        text.Append("by ");
        text.Append(std::string_view(name.data(), length));
        if (sort.Descending)
            text.Append(", descending");
        return text;
    }
    if (!table::IndexOrderInForce())
        return text;
    const table::IndexTag& tag = table::IndexTagAt(table::IndexTagInForce());
    std::array<char, 4 * 32> name{};
    const std::size_t length = table::TextToUtf8(tag.Name.View(), false, name);
    text.Assign(OrderPart);
    text.Append(std::string_view(name.data(), length));
    text.Append(" (");
    text.Append(tag.File.View());
    text.Append(")");
    const table::IndexTally tally = table::IndexCounts();
    if (tally.Complete && !tally.Conditional && tally.Listed < tally.Records) {
        std::array<char, 64> lists{};
        std::snprintf(lists.data(), lists.size(), "  \u2551  index lists %d of %d records",
                      static_cast<int>(tally.Listed), static_cast<int>(tally.Records));
        text.Append(lists.data());
    }
    return text;
}

} // namespace browser
