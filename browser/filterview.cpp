// The filter view: "&" asks for a condition and the page shows only the
// records that satisfy it, "D" hides the deleted records or shows them
// again, the status row that stands in row 25 while either is in force,
// and the look at the rest of the table between keys that counts them.
#include "browser/browse.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "screen/screen.h"
#include "table/condition.h"
#include "table/filter.h"
#include "table/index.h"
#include "table/order.h"
#include "table/table.h"

namespace browser {

namespace {

inline constexpr std::string_view FilterLabel = "Filter: ";
inline constexpr std::size_t FilterCharacters = 60;
inline constexpr std::string_view FilterOffNote = "Filter off";
inline constexpr std::string_view NoMatchNote = "No record matches: ";
inline constexpr std::string_view DeletedHiddenNote = "Deleted records hidden";
inline constexpr std::string_view DeletedShownNote = "Deleted records shown";
inline constexpr std::string_view LookStoppedNote = "Filter stopped: the page stays as it was";
inline constexpr std::string_view MoveStoppedNote =
    "Stopped: the records further on are looked at between keys";
inline constexpr std::string_view NoRoomNote = "Filter: no room for it in TMPDIR: ";
inline constexpr std::string_view PartSeparator = "  \u2551  ";
inline constexpr std::string_view DeletedPart = "deleted hidden";
inline constexpr char32_t Ellipsis = U'\u2026';
// A slice of the look between keys: short enough that a key waits at most
// this long.
inline constexpr std::int64_t SliceNanoseconds = 15'000'000;

// The condition in force and the one being tried live in two slots, since
// a condition (its compiled expressions) is never copied.
struct FilterViewRecord {
    std::array<table::Condition, 2> Slots;
    int Active = -1; // the slot in force, -1: no condition
    PromptText Text; // its text as typed
    bool HideDeleted = false;
};
FilterViewRecord View;

bool AcceptsSlot0(std::span<const std::uint8_t> record) {
    return table::RecordSatisfies(View.Slots[0], record);
}
bool AcceptsSlot1(std::span<const std::uint8_t> record) {
    return table::RecordSatisfies(View.Slots[1], record);
}
inline constexpr std::array<table::Accepts, 2> SlotAccepts = {AcceptsSlot0, AcceptsSlot1};

// The look a movement needs, with the search's progress line and Esc.
bool LookGoesOn(int percent) {
    return ProgressGoesOn("Filtering", percent);
}

// Puts the filter of Slot (-1: none) with HideDeleted in force; false,
// the order as it was, when there is no room for it.
bool StartOrder(int slot, bool hideDeleted) {
    if (slot < 0 && !hideDeleted) {
        table::StopFilter();
        return true;
    }
    if (table::StartFilter(slot < 0 ? nullptr : SlotAccepts[static_cast<std::size_t>(slot)],
                           hideDeleted))
        return true;
    runtime::BoundedString<160> text{NoRoomNote};
    text.Append(std::strerror(table::FilterError()));
    ShowNote(text.View());
    return false;
}

// The page laid out again from the record nearest to where the window
// stood: its first position, or the nearest the new order holds after it
// (else before it).
void ShowFrom(BrowseState& state, std::int32_t position) {
    table::MovePosition(position, 0);
    screen::ClearViewport();
    SetPage(state, position, state.FirstField);
    RedrawRecords(state);
    ShowRecordPosition(state, TopWindowRecord(state));
    ShowKeyHelp();
}

// Tries Slot's condition (or none) with HideDeleted: when no record
// satisfies it, the filter before comes back and the note says so. Text is
// the condition as typed, kept for the status row and the prompt.
bool TryFilter(BrowseState& state, int slot, bool hideDeleted, std::string_view text) {
    const int oldSlot = View.Active;
    const bool oldHide = View.HideDeleted;
    const std::int32_t from = state.FirstPosition;
    if (!StartOrder(slot, hideDeleted))
        return false;
    StartProgress();
    table::SetFilterProgress(LookGoesOn);
    const bool empty = table::OrderEmpty();
    table::SetFilterProgress(nullptr);
    const bool stopped = table::FilterLookStopped();
    EndProgress(state, RelayoutPage);
    if (empty || stopped) {
        StartOrder(oldSlot, oldHide);
        if (stopped) {
            ShowNote(LookStoppedNote);
        } else {
            runtime::BoundedString<255> note{NoMatchNote};
            note.Append(slot < 0 ? DeletedPart : text);
            ShowNote(note.View());
        }
        return false;
    }
    View.Active = slot;
    View.HideDeleted = hideDeleted;
    View.Text.Assign(slot < 0 ? std::string_view{} : text);
    ShowFrom(state, from);
    return true;
}

// A number with a comma every three digits.
runtime::BoundedString<16> Grouped(std::int64_t n) {
    std::array<char, 24> digits{};
    const int length = std::snprintf(digits.data(), digits.size(), "%" PRId64, n);
    runtime::BoundedString<16> text;
    for (int i = 0; i < length; ++i) {
        if (i > 0 && (length - i) % 3 == 0)
            text.Append(',');
        text.Append(digits[static_cast<std::size_t>(i)]);
    }
    return text;
}

} // namespace

bool FilterShown() {
    return View.Active >= 0 || View.HideDeleted || OrderShown();
}

void RestartFilter(BrowseState& state, std::int32_t top) {
    if ((View.Active >= 0 || View.HideDeleted) && !StartOrder(View.Active, View.HideDeleted)) {
        View.Active = -1;
        View.HideDeleted = false;
    }
    std::int32_t position = top > 0 ? table::PositionOf(top) : 0;
    if (position == 0)
        position = table::FirstPosition();
    ShowFrom(state, position);
}

void FilterPrompt(BrowseState& state) {
    PromptText text;
    if (!PromptLine(state, FilterLabel, FilterCharacters, false, text, RelayoutPage,
                    View.Text.View(), CompleteFieldName))
        return;
    if (text.Empty()) {
        if (View.Active < 0)
            return;
        if (TryFilter(state, -1, View.HideDeleted, {}))
            ShowNote(FilterOffNote);
        return;
    }
    const int slot = View.Active == 0 ? 1 : 0;
    table::ConditionError error;
    if (!table::ParseCondition(text.View(), View.Slots[static_cast<std::size_t>(slot)], error)) {
        ShowNote(error.Message.View());
        return;
    }
    TryFilter(state, slot, View.HideDeleted, text.View());
}

table::Accepts FilterTest() {
    return View.Active < 0 ? nullptr : SlotAccepts[static_cast<std::size_t>(View.Active)];
}

bool DeletedHidden() {
    return View.HideDeleted;
}

void FilterByText(BrowseState& state, std::string_view text) {
    const int slot = View.Active == 0 ? 1 : 0;
    table::ConditionError error;
    if (!table::ParseCondition(text, View.Slots[static_cast<std::size_t>(slot)], error)) {
        ShowNote(error.Message.View());
        return;
    }
    TryFilter(state, slot, View.HideDeleted, text);
}

void SwitchDeleted(BrowseState& state) {
    const bool hide = !View.HideDeleted;
    const PromptText text = View.Text;
    if (TryFilter(state, View.Active, hide, text.View()))
        ShowNote(hide ? DeletedHiddenNote : DeletedShownNote);
}

void ShowStatusRow() {
    TextLine line;
    line.SetLength(screen::ScreenCols);
    std::size_t column = 2;
    const auto put = [&](std::string_view utf8) {
        column += PlaceFileName(line, column, utf8, screen::ScreenCols + 1 - column);
    };
    // The order's part first.
    if (OrderShown()) {
        put(OrderStatus().View());
        if (View.Active < 0 && !View.HideDeleted) {
            screen::PutGlyphs(line.View(), static_cast<std::uint8_t>(screen::ScreenRows), 1,
                              ScreenAttrs[4]);
            return;
        }
        put(PartSeparator);
    }
    // The count, as far as the look has come.
    const table::FilterTally tally = table::FilterCounts();
    runtime::BoundedString<64> count{Grouped(tally.Matched).View()};
    count.Append(tally.Complete ? " of " : " so far of ");
    count.Append(Grouped(tally.Total).View());
    count.Append(" records");
    // The condition takes what the other parts leave, cut with an ellipsis.
    std::size_t others = count.Size() + 1;
    if (View.HideDeleted)
        others += DeletedPart.size() + 5;
    if (View.Active >= 0) {
        put("& ");
        const std::size_t room = screen::ScreenCols > column + others + 5
                                     ? screen::ScreenCols - (column + others + 5)
                                     : 0;
        const std::size_t used = PlaceFileName(line, column, View.Text.View(), room + 1);
        if (used > room && room > 0) {
            line[column - 1 + room] = screen::Glyph{Ellipsis, 0, 1};
            for (std::size_t i = column + room; i < column - 1 + used && i < line.Size(); ++i)
                line[i] = screen::Glyph{};
            column += room + 1;
        } else {
            column += used;
        }
        put(PartSeparator);
    }
    if (View.HideDeleted) {
        put(DeletedPart);
        put(PartSeparator);
    }
    put(count.View());
    screen::PutGlyphs(line.View(), static_cast<std::uint8_t>(screen::ScreenRows), 1,
                      ScreenAttrs[4]);
}

bool LookPending() {
    return (table::FilterInForce() && !table::FilterCounts().Complete) ||
           (table::IndexOrderInForce() && !table::IndexCounts().Complete);
}

bool LookBetweenKeys(BrowseState& state) {
    if (!LookPending())
        return false;
    // The index's tag is read on first: the filter's look walks it.
    const bool done = table::IndexOrderInForce() && !table::IndexCounts().Complete
                          ? table::IndexLookFurther(SliceNanoseconds) && !table::FilterInForce()
                          : table::LookFurther(SliceNanoseconds);
    LeaveDamagedIndex(state);
    if (CurrentViewKind() == ViewKind::Page && KeyHelpInForce == KeyHelpKind::Page &&
        !MessageShown())
        ShowStatusRow();
    return !done;
}

void BeginFilteredKey() {
    if (!table::FilterInForce() && !table::IndexOrderInForce())
        return;
    StartProgress();
    table::SetFilterProgress(LookGoesOn);
    table::SetIndexProgress(LookGoesOn);
}

void EndFilteredKey(BrowseState& state, void (*draw)(BrowseState&)) {
    if (!table::FilterInForce() && !table::IndexOrderInForce())
        return;
    table::SetFilterProgress(nullptr);
    table::SetIndexProgress(nullptr);
    EndProgress(state, draw);
    const bool filterStopped = table::FilterLookStopped();
    const bool indexStopped = table::IndexLookStopped();
    if (filterStopped || indexStopped)
        ShowNote(MoveStoppedNote);
    LeaveDamagedIndex(state);
}

void LeaveDamagedIndex(BrowseState& state) {
    table::IndexMessage message;
    if (!table::IndexOrderInForce() || !table::IndexDamaged(message))
        return;
    // The page goes back to the stored order from the record on top.
    const std::int32_t top = TopWindowRecord(state);
    table::UseStoredOrder();
    RestartFilter(state, top);
    ShowNote(message.View());
}

void ResetFilterView() {
    table::StopFilter();
    table::ClearCondition(View.Slots[0]);
    table::ClearCondition(View.Slots[1]);
    View.Active = -1;
    View.Text = {};
    View.HideDeleted = false;
}

} // namespace browser
