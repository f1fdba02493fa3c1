// The orders of records as one table of rows, each row the functions of
// one kind of order; the stored order is record N at position N.
#include "table/order.h"

#include <algorithm>
#include <array>

#include "table/table.h"

namespace table {

namespace {

// What each kind of order does; the functions take positions that the
// callers keep within 1 to the count.
struct OrderRow {
    OrderKind Kind;
    OrderCount (*Count)();
    std::int32_t (*RecordAt)(std::int32_t position);
    std::int32_t (*PositionOf)(std::int32_t record);
    std::int32_t (*Run)(std::int32_t position, std::int32_t most, bool backward);
};

OrderCount StoredCount() {
    return {true, std::max<std::int32_t>(TableHeader.RecordCount, 0)};
}

std::int32_t StoredRecordAt(std::int32_t position) {
    return position;
}

std::int32_t StoredPositionOf(std::int32_t record) {
    return record >= 1 && record <= TableHeader.RecordCount ? record : 0;
}

std::int32_t StoredRun(std::int32_t position, std::int32_t most, bool backward) {
    const std::int64_t left =
        backward ? position : std::int64_t{TableHeader.RecordCount} - position + 1;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 0, most));
}

inline constexpr std::array<OrderRow, 1> Orders = {{
    {OrderKind::Stored, StoredCount, StoredRecordAt, StoredPositionOf, StoredRun},
}};

OrderKind InForce = OrderKind::Stored;

const OrderRow& Row() {
    for (const OrderRow& row : Orders)
        if (row.Kind == InForce)
            return row;
    return Orders[0];
}

} // namespace

OrderKind OrderInForce() {
    return InForce;
}

void UseStoredOrder() {
    InForce = OrderKind::Stored;
}

OrderCount CountOfOrder() {
    return Row().Count();
}

bool OrderEmpty() {
    const OrderCount count = CountOfOrder();
    return count.Known && count.Count == 0;
}

std::int32_t FirstPosition() {
    return OrderEmpty() ? 0 : 1;
}

std::int32_t LastPosition() {
    return CountOfOrder().Count;
}

std::int32_t StepPosition(std::int32_t position, std::int64_t steps) {
    const std::int32_t last = LastPosition();
    if (last < 1)
        return position;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(position + steps, 1, last));
}

bool AtFirstPosition(std::int32_t position) {
    return position <= 1;
}

bool AtLastPosition(std::int32_t position) {
    return position >= LastPosition();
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

} // namespace table
