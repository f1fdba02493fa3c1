// The movement commands: across the fields by one field or a field page,
// through the order of records by one record, a page or to either end,
// each with the redraw its move needs.

#include "browser/browse.h"

#include <cstdint>

#include "screen/screen.h"
#include "table/order.h"
#include "table/table.h"

namespace browser {

namespace {

// A new field page: the rows the old page used are cleared first, since the
// new one may use fewer.
void RedrawWholePage(BrowseState& state) {
    screen::ClearViewport();
    SetPage(state, state.FirstPosition, state.FirstField);
    screen::PutGlyphs(HeaderLine(state), 2, 1, ScreenAttrs[2]);
    DrawRecords(state);
    ShowRecordPosition(state, TopWindowRecord(state));
}

// The same field page, so every record row is overwritten.
void RedrawWindow(BrowseState& state) {
    SetPage(state, state.FirstPosition, state.FirstField);
    DrawRecords(state);
    ShowRecordPosition(state, TopWindowRecord(state));
}

// One record comes into view: it is read, the record rows move by one
// record's rows (up to free the bottom, down to free the top) and it is
// written into the freed rows.
void ScrollInRecord(const BrowseState& state, std::int32_t record, bool up) {
    table::ReadRecord(record);
    const auto lines = static_cast<std::uint8_t>(state.RowsPerRecord);
    if (up) {
        screen::ScrollRegionUp(RecordArea.Left, RecordArea.Top, RecordArea.Right,
                               RecordArea.PageBottom, lines);
        RecordArea.NextRow = static_cast<std::uint8_t>(RecordArea.PageBottom - lines + 1);
    } else {
        screen::ScrollRegionDown(RecordArea.Left, RecordArea.Top, RecordArea.Right,
                                 RecordArea.PageBottom, lines);
        RecordArea.NextRow = RecordArea.Top;
    }
    PutRecordLine(state, RecordLine(state));
}

} // namespace

// The fields moved through are the shown ones: hidden fields are stepped
// over as if the table had none of them.
void FirstFieldPage(BrowseState& state) {
    const std::int16_t first = FirstShownField();
    if (state.FirstField <= first)
        return;
    state.FirstField = first;
    state.LastField = LastFittingField(first);
    RedrawWholePage(state);
}

void LastFieldPage(BrowseState& state) {
    const std::int16_t last = LastShownField();
    if (state.LastField >= last)
        return;
    // The page from the current first field falls short of the last field,
    // so the walk stops before it passes the first shown field.
    std::int16_t first = last;
    for (std::int16_t before = PreviousShownField(first);
         before != 0 && LastFittingField(before) == last; before = PreviousShownField(first))
        first = before;
    state.FirstField = first;
    state.LastField = last;
    RedrawWholePage(state);
}

void TopRecord(BrowseState& state) {
    if (table::AtFirstPosition(state.FirstPosition))
        return;
    state.FirstPosition = table::FirstPosition();
    RedrawWindow(state);
}

void BottomRecord(BrowseState& state) {
    if (table::AtLastPosition(state.LastPosition))
        return;
    state.LastPosition = table::LastPosition();
    state.FirstPosition = table::StepPosition(state.LastPosition, -(state.RecordsPerPage - 1));
    RedrawWindow(state);
}

void RecordsUp(BrowseState& state, std::uint8_t n) {
    if (table::AtFirstPosition(state.FirstPosition))
        return;
    state.FirstPosition = table::StepPosition(state.FirstPosition, -n);
    SetPage(state, state.FirstPosition, state.FirstField);
    if (n == 1)
        ScrollInRecord(state, TopWindowRecord(state), false);
    else
        DrawRecords(state);
    ShowRecordPosition(state, TopWindowRecord(state));
}

void RecordsDown(BrowseState& state, std::uint8_t n) {
    if (table::AtLastPosition(state.LastPosition))
        return;
    // The window stops when its last row reaches the order's last position.
    SetPage(state, table::StepPosition(state.FirstPosition, n), state.FirstField);
    if (n == 1)
        ScrollInRecord(state, BottomWindowRecord(state), true);
    else
        DrawRecords(state);
    ShowRecordPosition(state, TopWindowRecord(state));
}

void FieldsRight(BrowseState& state, bool byPage) {
    if (state.LastField >= LastShownField())
        return;
    if (!byPage || state.SingleField)
        state.FirstField = NextShownField(state.FirstField);
    else
        state.FirstField = state.LastField;
    RedrawWholePage(state);
}

void FieldsLeft(BrowseState& state, bool byPage) {
    const std::int16_t firstShown = FirstShownField();
    if (state.FirstField <= firstShown)
        return;
    if (!byPage || state.SingleField) {
        state.FirstField = PreviousShownField(state.FirstField);
    } else {
        const std::int16_t oldFirst = state.FirstField;
        while (state.LastField > oldFirst && state.FirstField > firstShown) {
            state.FirstField = PreviousShownField(state.FirstField);
            state.LastField = LastFittingField(state.FirstField);
        }
    }
    RedrawWholePage(state);
}

void MakeFirstField(BrowseState& state, std::int16_t n) {
    UnhideField(n);
    state.FirstField = n;
    RedrawWholePage(state);
}

} // namespace browser
