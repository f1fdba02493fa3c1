// The sort by a field: the records read block by block into keys, handed
// to the external sort (sort_runs.cpp), and the sorted order's row over
// its result: position N's record is entry N of one mapped file, a
// record's position entry N of another; a move is a sum, as in the stored
// order.
#include "table/sort.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "table/filter.h"
#include "table/order_internal.h"
#include "table/sort_internal.h"
#include "table/table.h"

namespace table {

namespace {

// The reading of the records takes this share of the progress, the merge
// and the inverse the rest.
inline constexpr int ReadShare = 60;
inline constexpr std::size_t MinRunBytes = std::size_t{4} << 10;

// Records and Positions point into the mappings Order and Inverse, so they hold only while those
// stay mapped; all of it is replaced or reset together.
struct SortedRecord {
    bool Built = false;
    runtime::ScratchMapping Order;
    runtime::ScratchMapping Inverse;
    const std::int32_t* Records = nullptr;
    const std::int32_t* Positions = nullptr;
    std::int32_t Count = 0;
    std::int16_t Field = 0;
    bool Descending = false;
};
SortedRecord Sorted;
int Error = 0;

// One buffer reused for every record: a key stands here only until the next MakeKey or AbsentKey.
std::array<std::uint8_t, MaxKeyBytes> Key;

// Reads every record into the runs; 0, an errno or SortStopped.
int ReadAllRecords(std::int32_t count, SortProgress progress) {
    // At least 1, so that the division below has no zero divisor when the header gives a record
    // length of 0.
    const auto length = static_cast<std::size_t>(std::max(TableHeader.RecordLength, 1));
    const std::span<std::uint8_t> block = RecordBlock();
    const auto most = static_cast<std::int32_t>(block.size() / length);
    for (std::int32_t first = 1; first <= count;) {
        const std::int32_t n = std::min(most, count - first + 1);
        const std::int32_t whole =
            TableHeader.RecordLength > 0 ? ReadRecords(first, n, block, ReadFailure::Report) : 0;
        // Runs to n, not to whole: FinishRuns expects each record number from 1 to count once, so
        // a record the file does not hold still gets an entry, with the key of an empty value.
        for (std::int32_t k = 0; k < n; ++k) {
            const std::size_t size =
                k < whole
                    ? MakeKey(block.subspan(static_cast<std::size_t>(k) * length, length), Key)
                    : AbsentKey(Key);
            if (const int err = AddRunEntry(std::span(Key).first(size), first + k); err != 0)
                return err;
        }
        first += n;
        // After 500 of 1000 records the share is 500 * 60 / 1000 = 30. The product is taken in 64
        // bits, since 32 would overflow past some 35 million records.
        const auto share = static_cast<int>(std::int64_t{first - 1} * ReadShare / count);
        if (progress != nullptr && !progress(share))
            return SortStopped;
    }
    return 0;
}

bool SortedBase() {
    return Sorted.Built && BaseOrder().Kind == OrderKind::Sorted;
}

} // namespace

// --- The sorted order's row

OrderCount SortedCount() {
    return {true, Sorted.Count};
}

std::int32_t SortedFirst() {
    return Sorted.Count > 0 ? 1 : 0;
}

std::int32_t SortedLast() {
    return Sorted.Count;
}

bool SortedHolds(std::int32_t position) {
    return position >= 1 && position <= Sorted.Count;
}

// Meant for a position outside the order: whatever is not below the first goes to the last.
std::int32_t SortedNearest(std::int32_t position) {
    return position < SortedFirst() ? SortedFirst() : SortedLast();
}

// Returns the signed steps really taken, cut at the ends: with Count 5, 10 steps from position 3
// end at 5 and return 2.
std::int64_t SortedMove(std::int32_t& position, std::int64_t steps) {
    const std::int64_t to = std::clamp<std::int64_t>(position + steps, 1, Sorted.Count);
    const std::int64_t moved = to - position;
    position = static_cast<std::int32_t>(to);
    return moved;
}

std::int32_t SortedRecordAt(std::int32_t position) {
    return SortedHolds(position) ? Sorted.Records[position - 1] : 0;
}

std::int32_t SortedPositionOf(std::int32_t record) {
    return record >= 1 && record <= Sorted.Count ? Sorted.Positions[record - 1] : 0;
}

// Counts positions whose record numbers change in step with them, so that they can be read as one
// block. With records 7, 8, 9, 4, a run forward from position 1 is 3 long, and so is one backward
// from position 3.
std::int32_t SortedRun(std::int32_t position, std::int32_t most, bool backward) {
    if (most <= 0 || !SortedHolds(position))
        return 0;
    const std::int32_t record = SortedRecordAt(position);
    const std::int32_t step = backward ? -1 : 1;
    std::int32_t n = 1;
    // SortedHolds has to come first: it keeps the index inside the mapped file.
    while (n < most && SortedHolds(position + step * n) &&
           Sorted.Records[position + step * n - 1] == record + step * n)
        ++n;
    return n;
}

// Both ends count as done: with Count 200, from 101 and reached 150 give 50 of 100 positions, 50
// percent.
int SortedShare(std::int32_t from, std::int32_t reached, bool backward) {
    const std::int64_t done =
        backward ? std::int64_t{from} - reached + 1 : std::int64_t{reached} - from + 1;
    const std::int64_t total = backward ? from : std::int64_t{Sorted.Count} - from + 1;
    return total <= 0 ? 100
                      : static_cast<int>(std::clamp<std::int64_t>(done * 100 / total, 0, 100));
}

std::size_t SortedFill(std::int32_t first, std::span<std::int32_t> positions,
                       std::span<std::int32_t> records) {
    // Negative when first lies past the end; the clamp below turns that into no entries. Records
    // needs at least the room of positions, whose size alone bounds the loop.
    const std::int64_t left = std::int64_t{Sorted.Count} - first + 1;
    const auto n = static_cast<std::size_t>(
        std::clamp<std::int64_t>(left, 0, static_cast<std::int64_t>(positions.size())));
    for (std::size_t i = 0; i < n; ++i) {
        positions[i] = first + static_cast<std::int32_t>(i);
        records[i] = Sorted.Records[positions[i] - 1];
    }
    return n;
}

void ReleaseSort() {
    // Unmapped before the reset, which drops the handles. Afterwards Count is 0, so SortedHolds
    // refuses every position.
    runtime::UnmapScratch(Sorted.Order);
    runtime::UnmapScratch(Sorted.Inverse);
    Sorted = SortedRecord{};
}

// --- The sort's own interface

bool StartSort(std::int16_t field, bool descending, SortProgress progress) {
    Error = 0;
    if (!SortableField(field)) {
        Error = EINVAL;
        return false;
    }
    const std::int32_t count = std::max(TableHeader.RecordCount, 0);
    int err = PrepareKeys(field);
    if (err == 0)
        err = OpenRuns(static_cast<std::size_t>(std::max(TableHeader.RecordLength, 1)), descending);
    if (err == 0)
        err = ReadAllRecords(count, progress);
    // Built aside, so that a failure or a stop leaves Sorted and the order in force untouched.
    SortedRecord built;
    if (err == 0)
        err = FinishRuns(count, progress, ReadShare, built.Order, built.Inverse);
    // Reached on every path, also when PrepareKeys failed before OpenRuns or FinishRuns has
    // already given the room back.
    CloseRuns();
    if (err != 0) {
        // A stop leaves 0, which tells the caller it was no failure.
        Error = err == SortStopped ? 0 : err;
        return false;
    }
    built.Built = true;
    built.Records = reinterpret_cast<const std::int32_t*>(built.Order.Bytes);
    built.Positions = reinterpret_cast<const std::int32_t*>(built.Inverse.Bytes);
    built.Count = count;
    built.Field = field;
    built.Descending = descending;
    // A filter's positions were the old order's.
    StopFilter();
    // The old sort's mappings go before the assignment overwrites their handles, and the order is
    // put in force only once Sorted holds the new ones.
    ReleaseSort();
    Sorted = built;
    PutBaseOrder(OrderKind::Sorted);
    return true;
}

int SortError() {
    return Error;
}

void StopSort() {
    // Maps that the order in force still walks are not released directly here; that case goes
    // through the change to the stored order.
    if (SortedBase())
        UseStoredOrder();
    else
        ReleaseSort();
}

SortState SortInForce() {
    if (!SortedBase())
        return {};
    return {true, Sorted.Field, Sorted.Descending};
}

void SetSortLimits(std::size_t runBytes, int fanIn) {
    SortLimits.RunBytes = std::clamp(runBytes, MinRunBytes, MaxRunBytes);
    SortLimits.FanIn = fanIn;
}

} // namespace table
