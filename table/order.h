#pragma once
// The order of records: the one way the page, the movements, the record
// view, find, go to and the CSV export walk the table. A position is the
// place of a record in the order in force, a number of the order's own:
// callers keep positions and move between them only through these
// functions, never by arithmetic, so that an order may number its places
// as suits it (a filter by the records it holds, an index by its keys'
// ranks). The stored order (the records as the file holds them, position N
// being record N) is the order a table opens in. Every walk asks the order
// for the record at a position and for the next one, never for record
// N + 1.

#include <cstddef>
#include <cstdint>
#include <span>

namespace table {

// The orders there can be; one row each in the order's table.
enum class OrderKind : std::uint8_t {
    Stored,   // record N at position N, 1 to the header's RecordCount
    Filtered, // the positions of the order beneath whose records a filter
              // accepts (table/filter.h)
    Sorted,   // the records by a field's value, 1 to the count sorted
              // (table/sort.h)
    Index,    // the records in the order of an index's tag, then those it
              // does not list (table/index.h)
};

// The number of positions, or that it is not known yet (an order that
// finds its records as it goes knows its count only once it has passed
// over the whole table).
struct OrderCount {
    bool Known = true;
    std::int32_t Count = 0;
};

// Makes the stored order the one in force (it is until another is
// chosen), a filter in force stopped and a sort's files and an index
// order's room given back.
void UseStoredOrder();

// Whether the order holds no record.
bool OrderEmpty();
// Its number of positions.
OrderCount CountOfOrder();
// The first and the last position; 0 when the order is empty. The last
// may cost a pass for an order that does not know its count.
std::int32_t FirstPosition();
std::int32_t LastPosition();
// Whether Position is one of the order's.
bool HoldsPosition(std::int32_t position);
// Moves Position by up to Steps positions (Steps < 0: back), stopping at
// the first or the last, and returns how many it moved (negative back); a
// Position the order does not hold is first taken to the nearest it does
// (before the first: the first; past the last: the last; under a filter,
// one it leaves out: the next it holds, else the last before). Counted in
// 64 bits, so that no sum wraps.
std::int64_t MovePosition(std::int32_t& position, std::int64_t steps);
// The position Steps after (Steps > 0) or before (Steps < 0) Position, as
// MovePosition moves it.
std::int32_t StepPosition(std::int32_t position, std::int64_t steps);
// Moves Position to the next one (Backward: the one before); false, and
// Position unchanged, when it is the last (the first).
bool NextPosition(std::int32_t& position, bool backward);
// Whether Position is the first or the last of the order (both, when it
// is empty), told by the step past it: a filter looks only as far as its
// next record for it.
bool AtFirstPosition(std::int32_t position);
bool AtLastPosition(std::int32_t position);
// The share, 0 to 100, of a walk from From towards the order's last
// position (Backward: its first) that is done once Reached is passed.
int ShareDone(std::int32_t from, std::int32_t reached, bool backward);

// The record at Position (1 to the count).
std::int32_t RecordAt(std::int32_t position);
// The position of Record, 0 when the order does not hold it.
std::int32_t PositionOf(std::int32_t record);

// For walks over blocks of records: how many positions from Position on
// (Backward: from Position down) hold records that follow each other in
// the file, at most Most. The stored order's runs are as long as asked;
// forward the run's records are RecordAt(Position) on, backward they end
// at RecordAt(Position).
std::int32_t ConsecutiveRun(std::int32_t position, std::int32_t most, bool backward);

// The positions from First on, one after another, into Positions, and the
// records at them into Records, as many as both hold or the order has;
// returns how many (0 when the order does not hold First). One call for a
// window's rows.
std::size_t FillPositions(std::int32_t first, std::span<std::int32_t> positions,
                          std::span<std::int32_t> records);

} // namespace table
