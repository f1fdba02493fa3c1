#pragma once
// Shared by the orders' own files only: order.cpp (the table of orders and
// what every order does alike), filter.cpp (the filtered order, drawn
// from the order beneath it), sort.cpp (the order by a field's value) and
// index_order.cpp (the order of an index's tag).

#include <cstddef>
#include <cstdint>
#include <span>

#include "table/order.h"

namespace table {

// What each kind of order does. Move takes a position the order holds;
// Nearest one it does not hold, giving the nearest one it does (0 when
// there is none to give).
struct OrderRow {
    OrderKind Kind;
    OrderCount (*Count)();
    std::int32_t (*First)();
    std::int32_t (*Last)();
    bool (*Holds)(std::int32_t position);
    std::int32_t (*Nearest)(std::int32_t position);
    std::int64_t (*Move)(std::int32_t& position, std::int64_t steps);
    std::int32_t (*RecordAt)(std::int32_t position);
    std::int32_t (*PositionOf)(std::int32_t record);
    std::int32_t (*Run)(std::int32_t position, std::int32_t most, bool backward);
    int (*Share)(std::int32_t from, std::int32_t reached, bool backward);
    std::size_t (*Fill)(std::int32_t first, std::span<std::int32_t> positions,
                        std::span<std::int32_t> records);
};

// The row of the order a filter is drawn from: the order chosen last
// other than the filtered one (the one in force when no filter is).
const OrderRow& BaseOrder();

// Puts the filtered order in force over the base order (On), or the base
// order back.
void PutFilteredOrder(bool on);

// Makes the order of Kind (not the filtered one) the base and the one in
// force, a filter in force stopped; for another kind than the sorted one
// the sort's files are given back (ReleaseSort), for another than the
// index order the index order's room (ReleaseIndexOrder).
void PutBaseOrder(OrderKind kind);

// The filtered order's row, in filter.cpp: its positions are the base
// order's positions whose records the filter accepts.
OrderCount FilteredCount();
std::int32_t FilteredFirst();
std::int32_t FilteredLast();
bool FilteredHolds(std::int32_t position);
std::int32_t FilteredNearest(std::int32_t position);
std::int64_t FilteredMove(std::int32_t& position, std::int64_t steps);
std::int32_t FilteredRecordAt(std::int32_t position);
std::int32_t FilteredPositionOf(std::int32_t record);
std::int32_t FilteredRun(std::int32_t position, std::int32_t most, bool backward);
int FilteredShare(std::int32_t from, std::int32_t reached, bool backward);
std::size_t FilteredFill(std::int32_t first, std::span<std::int32_t> positions,
                         std::span<std::int32_t> records);

// The sorted order's row, in sort.cpp: positions 1 to the records sorted,
// each record's place read from the sort's mapped files.
OrderCount SortedCount();
std::int32_t SortedFirst();
std::int32_t SortedLast();
bool SortedHolds(std::int32_t position);
std::int32_t SortedNearest(std::int32_t position);
std::int64_t SortedMove(std::int32_t& position, std::int64_t steps);
std::int32_t SortedRecordAt(std::int32_t position);
std::int32_t SortedPositionOf(std::int32_t record);
std::int32_t SortedRun(std::int32_t position, std::int32_t most, bool backward);
int SortedShare(std::int32_t from, std::int32_t reached, bool backward);
std::size_t SortedFill(std::int32_t first, std::span<std::int32_t> positions,
                       std::span<std::int32_t> records);
// Gives the sort's files back, the sorted order then empty; called only
// when another order is made the base or a new sort replaces this one.
void ReleaseSort();

// The index order's row, in index_order.cpp: positions 1 to the records a
// tag lists in the order of its leaves, then (no FOR condition) the others.
OrderCount IndexedCount();
std::int32_t IndexedFirst();
std::int32_t IndexedLast();
bool IndexedHolds(std::int32_t position);
std::int32_t IndexedNearest(std::int32_t position);
std::int64_t IndexedMove(std::int32_t& position, std::int64_t steps);
std::int32_t IndexedRecordAt(std::int32_t position);
std::int32_t IndexedPositionOf(std::int32_t record);
std::int32_t IndexedRun(std::int32_t position, std::int32_t most, bool backward);
int IndexedShare(std::int32_t from, std::int32_t reached, bool backward);
std::size_t IndexedFill(std::int32_t first, std::span<std::int32_t> positions,
                        std::span<std::int32_t> records);
// Gives the index orders' room back; called only when another order is
// made the base.
void ReleaseIndexOrder();

} // namespace table
