#pragma once
// Shared by the orders' own files only: order.cpp (the table of orders and
// what every order does alike) and filter.cpp (the filtered order, drawn
// from the order beneath it).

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

} // namespace table
