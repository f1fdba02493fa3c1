// The orders of records as one table of rows, each row the functions of
// one kind of order; the stored order is record N at position N, the
// filtered one (filter.cpp) the positions of the order beneath it whose
// records a filter accepts, the sorted one (sort.cpp) the records by a
// field's value, the index order (index_order.cpp) the records in the
// order of an index's tag. What every order does alike (a step, the next
// position, the ends) is worked out here from the row's moves.
#include "table/order.h"

#include <algorithm>
#include <array>
#include <span>

#include "table/filter.h"
#include "table/order_internal.h"
#include "table/table.h"

namespace table {

namespace {

// --- The stored order: positions 1 to the header's count, a move a sum.

std::int32_t StoredLast() {
    return std::max<std::int32_t>(TableHeader.RecordCount, 0);
}

OrderCount StoredCount() {
    return {true, StoredLast()};
}

std::int32_t StoredFirst() {
    return StoredLast() > 0 ? 1 : 0;
}

bool StoredHolds(std::int32_t position) {
    return position >= 1 && position <= StoredLast();
}

std::int32_t StoredNearest(std::int32_t position) {
    return position < StoredFirst() ? StoredFirst() : StoredLast();
}

std::int64_t StoredMove(std::int32_t& position, std::int64_t steps) {
    const std::int64_t to = std::clamp<std::int64_t>(position + steps, 1, StoredLast());
    const std::int64_t moved = to - position;
    position = static_cast<std::int32_t>(to);
    return moved;
}

std::int32_t StoredRecordAt(std::int32_t position) {
    return position;
}

std::int32_t StoredPositionOf(std::int32_t record) {
    return StoredHolds(record) ? record : 0;
}

std::int32_t StoredRun(std::int32_t position, std::int32_t most, bool backward) {
    const std::int64_t left = backward ? position : std::int64_t{StoredLast()} - position + 1;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 0, most));
}

int StoredShare(std::int32_t from, std::int32_t reached, bool backward) {
    const std::int64_t done =
        backward ? std::int64_t{from} - reached + 1 : std::int64_t{reached} - from + 1;
    const std::int64_t total = backward ? from : std::int64_t{StoredLast()} - from + 1;
    return total <= 0 ? 100
                      : static_cast<int>(std::clamp<std::int64_t>(done * 100 / total, 0, 100));
}

std::size_t StoredFill(std::int32_t first, std::span<std::int32_t> positions,
                       std::span<std::int32_t> records) {
    const std::int64_t left = std::int64_t{StoredLast()} - first + 1;
    const auto n = static_cast<std::size_t>(
        std::clamp<std::int64_t>(left, 0, static_cast<std::int64_t>(positions.size())));
    for (std::size_t i = 0; i < n; ++i) {
        positions[i] = first + static_cast<std::int32_t>(i);
        records[i] = positions[i];
    }
    return n;
}

inline constexpr std::array<OrderRow, 4> Orders = {{
    {OrderKind::Stored, StoredCount, StoredFirst, StoredLast, StoredHolds, StoredNearest,
     StoredMove, StoredRecordAt, StoredPositionOf, StoredRun, StoredShare, StoredFill},
    {OrderKind::Filtered, FilteredCount, FilteredFirst, FilteredLast, FilteredHolds,
     FilteredNearest, FilteredMove, FilteredRecordAt, FilteredPositionOf, FilteredRun,
     FilteredShare, FilteredFill},
    {OrderKind::Sorted, SortedCount, SortedFirst, SortedLast, SortedHolds, SortedNearest,
     SortedMove, SortedRecordAt, SortedPositionOf, SortedRun, SortedShare, SortedFill},
    {OrderKind::Index, IndexedCount, IndexedFirst, IndexedLast, IndexedHolds, IndexedNearest,
     IndexedMove, IndexedRecordAt, IndexedPositionOf, IndexedRun, IndexedShare, IndexedFill},
}};

// The row of the order in force, found when it is chosen: the page asks
// it several times for every key. Base is the order a filter is drawn
// from, the one in force when no filter is.
const OrderRow* InForce = &Orders[0];
const OrderRow* Base = &Orders[0];

const OrderRow& Row() {
    return *InForce;
}

const OrderRow& RowOf(OrderKind kind) {
    for (const OrderRow& row : Orders)
        if (row.Kind == kind)
            return row;
    return Orders[0];
}

} // namespace

const OrderRow& BaseOrder() {
    return *Base;
}

void PutFilteredOrder(bool on) {
    InForce = on ? &RowOf(OrderKind::Filtered) : Base;
}

void PutBaseOrder(OrderKind kind) {
    // A filter's positions are those of the order it was drawn from.
    StopFilter();
    if (kind != OrderKind::Sorted)
        ReleaseSort();
    if (kind != OrderKind::Index)
        ReleaseIndexOrder();
    Base = &RowOf(kind);
    InForce = Base;
}

void UseStoredOrder() {
    PutBaseOrder(OrderKind::Stored);
}

OrderCount CountOfOrder() {
    return Row().Count();
}

bool OrderEmpty() {
    return Row().First() == 0;
}

std::int32_t FirstPosition() {
    return Row().First();
}

std::int32_t LastPosition() {
    return Row().Last();
}

bool HoldsPosition(std::int32_t position) {
    return Row().Holds(position);
}

std::int64_t MovePosition(std::int32_t& position, std::int64_t steps) {
    // A place the order does not hold goes to the nearest one it does
    // first; an empty order moves nothing.
    if (!HoldsPosition(position)) {
        const std::int32_t nearest = Row().Nearest(position);
        if (nearest == 0)
            return 0;
        position = nearest;
    }
    return Row().Move(position, steps);
}

std::int32_t StepPosition(std::int32_t position, std::int64_t steps) {
    MovePosition(position, steps);
    return position;
}

bool NextPosition(std::int32_t& position, bool backward) {
    if (!HoldsPosition(position))
        return false;
    std::int32_t next = position;
    if (MovePosition(next, backward ? -1 : 1) == 0)
        return false;
    position = next;
    return true;
}

// Told by the step past Position, not by the far end: an order that finds
// its records as it goes need not look at the whole table for it.
bool AtFirstPosition(std::int32_t position) {
    return OrderEmpty() || (HoldsPosition(position) && !NextPosition(position, true));
}

bool AtLastPosition(std::int32_t position) {
    return OrderEmpty() || (HoldsPosition(position) && !NextPosition(position, false));
}

int ShareDone(std::int32_t from, std::int32_t reached, bool backward) {
    return Row().Share(from, reached, backward);
}

std::int32_t RecordAt(std::int32_t position) {
    return Row().RecordAt(position);
}

std::int32_t PositionOf(std::int32_t record) {
    return Row().PositionOf(record);
}

std::int32_t ConsecutiveRun(std::int32_t position, std::int32_t most, bool backward) {
    return Row().Run(position, most, backward);
}

std::size_t FillPositions(std::int32_t first, std::span<std::int32_t> positions,
                          std::span<std::int32_t> records) {
    if (!HoldsPosition(first))
        return 0;
    return Row().Fill(first, positions.first(std::min(positions.size(), records.size())), records);
}

} // namespace table
