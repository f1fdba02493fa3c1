// The filtered order: a bit for each base position, set when its record
// was looked at and accepted, in a temporary file mapped into memory; the
// stretches of base positions looked at, merged as they meet; and the
// looks that extend them, blocks of whole records read into one static
// buffer. The base order is walked only through its row (runs, moves,
// records), its positions only compared and used as bit numbers. Over a
// sort, whose runs are a record or two, the look between keys is a pass
// through the file's blocks instead, each record's bit set at its place.
#include "table/filter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

#include "runtime/runtime.h"
#include "table/condition.h"
#include "table/order_internal.h"
#include "table/records.h"
#include "table/table.h"

namespace table {

namespace {

// The one buffer of the looks; a movement's look starts with a small block
// (the first page of a dense filter costs little more than the page) and
// doubles it up to the whole buffer, a look between keys keeps to small
// ones (the clock is read between them). A quarter of a MiB reads as fast
// as more, and keeps the memory of a filter that matches little small.
inline constexpr std::size_t BlockBytes = std::size_t{256} << 10;
inline constexpr std::size_t FirstBlockBytes = std::size_t{64} << 10;
inline constexpr std::size_t SliceBytes = std::size_t{64} << 10;
// The records of the first block between keys, before their time is known.
inline constexpr std::int32_t FirstSliceRecords = 16;
// Stretches looked at: more come only from jumps (go to a record), and
// past this many the smallest is forgotten (looked at again if need be).
inline constexpr std::size_t MaxStretches = 256;
inline constexpr int WordBits = 64;

alignas(64) std::array<std::uint8_t, BlockBytes> Block;

// Base positions Low to High all looked at: Looked records.
struct Stretch {
    std::int32_t Low = 0;
    std::int32_t High = 0;
    std::int32_t Looked = 0;
};

struct FilterRecord {
    bool InForce = false;
    Accepts Test = nullptr;
    bool HideDeleted = false;
    runtime::ScratchMapping Room;
    // Bit P: base position P was looked at and accepted; 0 everywhere else.
    std::uint64_t* Bits = nullptr;
    // The base order's ends and count, as they were when the filter began.
    std::int32_t BaseFirst = 0;
    std::int32_t BaseLast = 0;
    std::int32_t BaseCount = 0;
    // Sorted, apart, never adjacent in the base order (merged when they are).
    std::array<Stretch, MaxStretches> Stretches{};
    std::size_t StretchCount = 0;
    std::int32_t Matched = 0;
    std::int32_t LookedAt = 0;
    // The first and the last accepted position once found, else 0.
    std::int32_t First = 0;
    std::int32_t Last = 0;
    // A look was stopped by the progress routine; no movement reads on.
    bool Stopped = false;
    // A block was read in the row call under way (the next one asks the
    // progress routine first).
    bool BlockRead = false;
    // The time a record took between keys, 0 before the first slice.
    std::int64_t NanosPerRecord = 0;
    // Over a sorted base (every record at one place, found at once), the
    // pass between keys: records 1 to PassNext - 1 have been tested in the
    // file's order and their places' bits set, PassMatched of them
    // accepted. The stretches' counts stay their own; the pass's make
    // them whole once it has been through the file.
    bool Pass = false;
    std::int32_t PassNext = 1;
    std::int32_t PassMatched = 0;
};
FilterRecord Filter;
FilterProgress Progress = nullptr;
int Error = 0;

// --- The bits

bool Bit(std::int32_t p) {
    const auto u = static_cast<std::uint32_t>(p);
    return ((Filter.Bits[u / WordBits] >> (u % WordBits)) & 1U) != 0;
}

void SetBit(std::int32_t p, bool on) {
    const auto u = static_cast<std::uint32_t>(p);
    const std::uint64_t mask = std::uint64_t{1} << (u % WordBits);
    if (on)
        Filter.Bits[u / WordBits] |= mask;
    else
        Filter.Bits[u / WordBits] &= ~mask;
}

// The first set bit from From up to To, or 0.
std::int32_t NextSetBit(std::int32_t from, std::int32_t to) {
    if (from > to)
        return 0;
    const auto end = static_cast<std::uint32_t>(to);
    std::uint32_t w = static_cast<std::uint32_t>(from) / WordBits;
    std::uint64_t word = Filter.Bits[w] & (~std::uint64_t{0} << (from % WordBits));
    for (;;) {
        if (word != 0) {
            const std::uint32_t at =
                w * WordBits + static_cast<std::uint32_t>(std::countr_zero(word));
            return at <= end ? static_cast<std::int32_t>(at) : 0;
        }
        if (w == end / WordBits)
            return 0;
        word = Filter.Bits[++w];
    }
}

// The last set bit from From down to DownTo, or 0.
std::int32_t PreviousSetBit(std::int32_t from, std::int32_t downTo) {
    if (from < downTo)
        return 0;
    const auto low = static_cast<std::uint32_t>(downTo);
    std::uint32_t w = static_cast<std::uint32_t>(from) / WordBits;
    std::uint64_t word = Filter.Bits[w] & (~std::uint64_t{0} >> (WordBits - 1 - from % WordBits));
    for (;;) {
        if (word != 0) {
            const std::uint32_t at =
                w * WordBits + static_cast<std::uint32_t>(WordBits - 1 - std::countl_zero(word));
            return at >= low ? static_cast<std::int32_t>(at) : 0;
        }
        if (w == low / WordBits)
            return 0;
        word = Filter.Bits[--w];
    }
}

// Whether the pass has tested Record.
bool Passed(std::int32_t record) {
    return Filter.Pass && record < Filter.PassNext;
}

// Clears bits Low to High but those of records the pass has tested (they
// stay known without a stretch); how many were set.
std::int32_t ClearBits(std::int32_t low, std::int32_t high) {
    std::int32_t set = 0;
    for (std::int32_t p = NextSetBit(low, high); p != 0;
         p = p < high ? NextSetBit(p + 1, high) : 0) {
        ++set;
        if (!Passed(BaseOrder().RecordAt(p)))
            SetBit(p, false);
    }
    return set;
}

// --- The stretches looked at

const OrderRow& Base() {
    return BaseOrder();
}

// The base position after P (Backward: before it), or 0 at the end.
std::int32_t BaseNext(std::int32_t p, bool backward) {
    return Base().Move(p, backward ? -1 : 1) != 0 ? p : 0;
}

// The index of the first stretch that does not end before P.
std::size_t StretchFrom(std::int32_t p) {
    const auto* begin = Filter.Stretches.begin();
    const auto* end = begin + Filter.StretchCount;
    return static_cast<std::size_t>(
        std::lower_bound(begin, end, p,
                         [](const Stretch& s, std::int32_t v) { return s.High < v; }) -
        begin);
}

// The index of the stretch holding P, or StretchCount.
std::size_t StretchOf(std::int32_t p) {
    const std::size_t i = StretchFrom(p);
    return i < Filter.StretchCount && Filter.Stretches[i].Low <= p ? i : Filter.StretchCount;
}

bool LookedAt(std::int32_t p) {
    return StretchOf(p) < Filter.StretchCount;
}

bool AllLookedAt() {
    return Filter.BaseFirst == 0 ||
           (Filter.StretchCount == 1 && Filter.Stretches[0].Low == Filter.BaseFirst &&
            Filter.Stretches[0].High == Filter.BaseLast);
}

// Whether stretch I and the one after it meet in the base order.
bool MeetsNext(std::size_t i) {
    return i + 1 < Filter.StretchCount &&
           BaseNext(Filter.Stretches[i].High, false) == Filter.Stretches[i + 1].Low;
}

void EraseStretch(std::size_t i) {
    std::copy(Filter.Stretches.begin() + static_cast<std::ptrdiff_t>(i + 1),
              Filter.Stretches.begin() + static_cast<std::ptrdiff_t>(Filter.StretchCount),
              Filter.Stretches.begin() + static_cast<std::ptrdiff_t>(i));
    --Filter.StretchCount;
}

void MergeWithNext(std::size_t i) {
    Filter.Stretches[i].High = Filter.Stretches[i + 1].High;
    Filter.Stretches[i].Looked += Filter.Stretches[i + 1].Looked;
    EraseStretch(i + 1);
}

// Makes room for one more stretch: the smallest one that holds neither end
// of the base order (the ends found lie in those) is forgotten, its bits
// cleared.
void ForgetOne() {
    std::size_t smallest = Filter.StretchCount;
    for (std::size_t i = 0; i < Filter.StretchCount; ++i) {
        const Stretch& s = Filter.Stretches[i];
        if (s.Low == Filter.BaseFirst || s.High == Filter.BaseLast)
            continue;
        if (smallest == Filter.StretchCount || s.Looked < Filter.Stretches[smallest].Looked)
            smallest = i;
    }
    if (smallest == Filter.StretchCount)
        return;
    const Stretch& s = Filter.Stretches[smallest];
    Filter.Matched -= ClearBits(s.Low, s.High);
    Filter.LookedAt -= s.Looked;
    EraseStretch(smallest);
}

// Records base positions Low to High, none looked at before, as looked at.
void AddStretch(std::int32_t low, std::int32_t high, std::int32_t looked) {
    std::size_t i = StretchFrom(low);
    if (i > 0 && BaseNext(Filter.Stretches[i - 1].High, false) == low) {
        Stretch& before = Filter.Stretches[i - 1];
        before.High = high;
        before.Looked += looked;
        if (MeetsNext(i - 1))
            MergeWithNext(i - 1);
        return;
    }
    if (i < Filter.StretchCount && BaseNext(high, false) == Filter.Stretches[i].Low) {
        Filter.Stretches[i].Low = low;
        Filter.Stretches[i].Looked += looked;
        return;
    }
    if (Filter.StretchCount == MaxStretches) {
        ForgetOne();
        i = StretchFrom(low);
    }
    std::copy_backward(Filter.Stretches.begin() + static_cast<std::ptrdiff_t>(i),
                       Filter.Stretches.begin() + static_cast<std::ptrdiff_t>(Filter.StretchCount),
                       Filter.Stretches.begin() +
                           static_cast<std::ptrdiff_t>(Filter.StretchCount + 1));
    Filter.Stretches[i] = {low, high, looked};
    ++Filter.StretchCount;
}

// --- Looking at records

std::size_t RecordLength() {
    return static_cast<std::size_t>(std::max(TableHeader.RecordLength, 1));
}

// The whole records Bytes hold, at least one.
std::int32_t RecordsIn(std::size_t bytes) {
    return static_cast<std::int32_t>(std::max<std::size_t>(bytes / RecordLength(), 1));
}

bool Accepted(std::span<const std::uint8_t> record) {
    if (Filter.HideDeleted && record[0] == DeletedFlag)
        return false;
    return Filter.Test == nullptr || Filter.Test(record);
}

// Looks at one block of base positions from From (not looked at) on
// (Backward: down), at most Most and none already looked at: reads their
// records as one run of the base order and sets their bits. Returns how
// many it looked at; Reached gets the farthest.
std::int32_t LookBlock(std::int32_t from, bool backward, std::int32_t most, std::int32_t& reached) {
    // Positions go up along the base's walk: no more of them lie between
    // From and the next stretch than their difference.
    const std::size_t next = StretchFrom(from);
    if (!backward && next < Filter.StretchCount)
        most = std::min(most, Filter.Stretches[next].Low - from);
    if (backward && next > 0)
        most = std::min(most, from - Filter.Stretches[next - 1].High);
    const OrderRow& base = Base();
    const std::int32_t n = std::max(base.Run(from, std::max(most, 1), backward), 1);
    const std::int32_t first = backward ? base.RecordAt(from) - n + 1 : base.RecordAt(from);
    // The run's first Passed records are known from the pass: only the
    // rest are read.
    const std::int32_t passed = Filter.Pass ? std::clamp(Filter.PassNext - first, 0, n) : 0;
    const std::int32_t whole =
        TableHeader.RecordLength > 0 && passed < n
            ? ReadRecords(first + passed, n - passed, Block, ReadFailure::Report)
            : 0;
    Filter.BlockRead = Filter.BlockRead || passed < n;
    const std::size_t length = RecordLength();
    // A condition's test takes the block's records together.
    BeginRecordBlock({Block.data(), static_cast<std::size_t>(whole) * length},
                     static_cast<std::size_t>(whole));
    std::int32_t p = from;
    for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t r = backward ? n - 1 - k : k;
        const std::int32_t read = r - passed;
        // The bits of positions not looked at are clear but those the pass
        // set.
        const bool accepted =
            read < 0
                ? Bit(p)
                : read < whole &&
                      Accepted({Block.data() + static_cast<std::size_t>(read) * length, length});
        if (accepted) {
            SetBit(p, true);
            ++Filter.Matched;
        }
        if (k + 1 < n)
            base.Move(p, backward ? -1 : 1);
    }
    EndRecordBlock();
    reached = p;
    Filter.LookedAt += n;
    AddStretch(std::min(from, p), std::max(from, p), n);
    return n;
}

// Looks at base position P alone, when it was not looked at.
void LookAtOne(std::int32_t p) {
    std::int32_t reached = 0;
    if (!LookedAt(p))
        LookBlock(p, false, 1, reached);
}

enum class Sought : std::uint8_t { Found, None, Stopped };

// The first accepted position at or after base position From (Backward:
// at or before it), looking on where nothing is known.
Sought Seek(std::int32_t from, bool backward, std::int32_t& found) {
    std::size_t bytes = FirstBlockBytes;
    std::int32_t reached = from;
    for (std::int32_t p = from;;) {
        const std::size_t s = StretchOf(p);
        if (s < Filter.StretchCount) {
            const Stretch& known = Filter.Stretches[s];
            found = backward ? PreviousSetBit(p, known.Low) : NextSetBit(p, known.High);
            if (found != 0)
                return Sought::Found;
            p = BaseNext(backward ? known.Low : known.High, backward);
            if (p == 0)
                return Sought::None;
            continue;
        }
        if (Filter.Stopped)
            return Sought::Stopped;
        if (Filter.BlockRead && Progress != nullptr &&
            !Progress(Base().Share(from, reached, backward))) {
            Filter.Stopped = true;
            return Sought::Stopped;
        }
        LookBlock(p, backward, RecordsIn(bytes), reached);
        bytes = std::min(2 * bytes, BlockBytes);
    }
}

// The accepted position after (Backward: before) the looked-at position P.
Sought SeekNext(std::int32_t p, bool backward, std::int32_t& found) {
    const std::int32_t q = BaseNext(p, backward);
    return q == 0 ? Sought::None : Seek(q, backward, found);
}

// The records the pass goes through: a sort's places are its records.
std::int32_t PassRecords() {
    return Filter.BaseCount;
}

// Tests the pass's next N records (at least one) in one block and sets the
// bits of their places.
void PassBlock(std::int32_t n) {
    const std::int32_t first = Filter.PassNext;
    const std::int32_t whole =
        TableHeader.RecordLength > 0 ? ReadRecords(first, n, Block, ReadFailure::Report) : 0;
    const std::size_t length = RecordLength();
    BeginRecordBlock({Block.data(), static_cast<std::size_t>(whole) * length},
                     static_cast<std::size_t>(whole));
    const OrderRow& base = Base();
    for (std::int32_t i = 0; i < whole; ++i)
        if (Accepted({Block.data() + static_cast<std::size_t>(i) * length, length})) {
            SetBit(base.PositionOf(first + i), true);
            ++Filter.PassMatched;
        }
    EndRecordBlock();
    Filter.PassNext += n;
}

// Once the pass has been through the file every place is known: one
// stretch of them all, with the pass's counts.
void FinishPass() {
    Filter.Stretches[0] = {Filter.BaseFirst, Filter.BaseLast, Filter.BaseCount};
    Filter.StretchCount = 1;
    Filter.Matched = Filter.PassMatched;
    Filter.LookedAt = Filter.BaseCount;
    Filter.Pass = false;
}

// LookFurther over a sorted base, until Deadline.
bool PassFurther(std::int64_t deadline) {
    const std::int32_t most = RecordsIn(SliceBytes);
    while (Filter.PassNext <= PassRecords()) {
        const std::int64_t start = runtime::MonotonicNanoseconds();
        if (start >= deadline)
            return false;
        const std::int32_t left = PassRecords() - Filter.PassNext + 1;
        const std::int32_t n =
            Filter.NanosPerRecord == 0
                ? std::min(FirstSliceRecords, left)
                : static_cast<std::int32_t>(std::clamp<std::int64_t>(
                      (deadline - start) / (2 * Filter.NanosPerRecord), 1, std::min(most, left)));
        PassBlock(n);
        Filter.NanosPerRecord =
            std::max<std::int64_t>((runtime::MonotonicNanoseconds() - start) / n, 1);
    }
    FinishPass();
    return true;
}

// A call from the order's row begins: its first block asks no progress.
void Begin() {
    Filter.BlockRead = false;
}

} // namespace

// --- The filtered order's row

OrderCount FilteredCount() {
    return {AllLookedAt(), Filter.Matched};
}

std::int32_t FilteredFirst() {
    if (Filter.First != 0 || Filter.BaseFirst == 0 || (AllLookedAt() && Filter.Matched == 0))
        return Filter.First;
    Begin();
    std::int32_t found = 0;
    if (Seek(Filter.BaseFirst, false, found) == Sought::Found)
        Filter.First = found;
    return Filter.First;
}

std::int32_t FilteredLast() {
    if (Filter.Last != 0 || Filter.BaseFirst == 0 || (AllLookedAt() && Filter.Matched == 0))
        return Filter.Last;
    Begin();
    std::int32_t found = 0;
    if (Seek(Filter.BaseLast, true, found) == Sought::Found)
        Filter.Last = found;
    return Filter.Last;
}

bool FilteredHolds(std::int32_t position) {
    if (!Base().Holds(position))
        return false;
    if (!LookedAt(position)) {
        if (Filter.Stopped)
            return false;
        Begin();
        LookAtOne(position);
    }
    return Bit(position);
}

std::int32_t FilteredNearest(std::int32_t position) {
    if (!Base().Holds(position))
        return position < Filter.BaseFirst ? FilteredFirst() : FilteredLast();
    Begin();
    std::int32_t found = 0;
    if (Seek(position, false, found) == Sought::Found)
        return found;
    return Seek(position, true, found) == Sought::Found ? found : 0;
}

std::int64_t FilteredMove(std::int32_t& position, std::int64_t steps) {
    Begin();
    const bool backward = steps < 0;
    std::int64_t moved = 0;
    std::int32_t found = 0;
    while (moved != steps && SeekNext(position, backward, found) == Sought::Found) {
        position = found;
        moved += backward ? -1 : 1;
    }
    return moved;
}

std::int32_t FilteredRecordAt(std::int32_t position) {
    return Base().RecordAt(position);
}

std::int32_t FilteredPositionOf(std::int32_t record) {
    const std::int32_t p = Base().PositionOf(record);
    return p != 0 && FilteredHolds(p) ? p : 0;
}

std::int32_t FilteredRun(std::int32_t position, std::int32_t most, bool backward) {
    if (most <= 0 || !FilteredHolds(position))
        return 0;
    const std::size_t s = StretchOf(position);
    // Only within what is known: a search over the filter reads its blocks
    // as the filter finds them.
    const Stretch known = Filter.Stretches[s];
    std::int32_t n = 1;
    std::int32_t record = Base().RecordAt(position);
    for (std::int32_t p = position; n < most; ++n) {
        if (p == (backward ? known.Low : known.High))
            break;
        p = backward ? PreviousSetBit(p - 1, known.Low) : NextSetBit(p + 1, known.High);
        const std::int32_t next = backward ? record - 1 : record + 1;
        if (p == 0 || Base().RecordAt(p) != next)
            break;
        record = next;
    }
    return n;
}

int FilteredShare(std::int32_t from, std::int32_t reached, bool backward) {
    return Base().Share(from, reached, backward);
}

std::size_t FilteredFill(std::int32_t first, std::span<std::int32_t> positions,
                         std::span<std::int32_t> records) {
    if (positions.empty())
        return 0;
    Begin();
    std::size_t n = 0;
    std::int32_t found = first;
    do {
        positions[n] = found;
        records[n] = Base().RecordAt(found);
        ++n;
    } while (n < positions.size() && SeekNext(positions[n - 1], false, found) == Sought::Found);
    return n;
}

// --- The filter's own interface

bool StartFilter(Accepts accepts, bool hideDeleted) {
    const OrderRow& base = BaseOrder();
    const std::int32_t last = std::max(base.Last(), 0);
    runtime::ScratchMapping room;
    const auto words = static_cast<std::size_t>(last) / WordBits + 1;
    Error = runtime::MapScratch(room, words * sizeof(std::uint64_t));
    if (Error != 0)
        return false;
    if (Filter.InForce)
        runtime::UnmapScratch(Filter.Room);
    Filter = FilterRecord{};
    Filter.InForce = true;
    Filter.Test = accepts;
    Filter.HideDeleted = hideDeleted;
    Filter.Room = room;
    Filter.Bits = reinterpret_cast<std::uint64_t*>(room.Bytes);
    Filter.BaseFirst = base.First();
    Filter.BaseLast = last;
    Filter.BaseCount = base.Count().Count;
    Filter.Pass = base.Kind == OrderKind::Sorted && Filter.BaseFirst != 0;
    PutFilteredOrder(true);
    return true;
}

int FilterError() {
    return Error;
}

void StopFilter() {
    if (!Filter.InForce)
        return;
    runtime::UnmapScratch(Filter.Room);
    Filter = FilterRecord{};
    PutFilteredOrder(false);
}

bool FilterInForce() {
    return Filter.InForce;
}

void SetFilterProgress(FilterProgress goesOn) {
    Progress = goesOn;
}

bool FilterLookStopped() {
    const bool stopped = Filter.Stopped;
    Filter.Stopped = false;
    return stopped;
}

bool LookFurther(std::int64_t budgetNanoseconds) {
    if (!Filter.InForce)
        return true;
    const std::int64_t deadline = runtime::MonotonicNanoseconds() + budgetNanoseconds;
    if (Filter.Pass && !AllLookedAt())
        return PassFurther(deadline);
    const std::int32_t most = RecordsIn(SliceBytes);
    while (!AllLookedAt()) {
        const std::int64_t start = runtime::MonotonicNanoseconds();
        if (start >= deadline)
            return false;
        // The first gap after the stretch from the base's first position.
        const bool fromFirst =
            Filter.StretchCount > 0 && Filter.Stretches[0].Low == Filter.BaseFirst;
        const std::int32_t p =
            fromFirst ? BaseNext(Filter.Stretches[0].High, false) : Filter.BaseFirst;
        // Half of what is left, at the pace the records went so far.
        const std::int32_t n =
            Filter.NanosPerRecord == 0
                ? FirstSliceRecords
                : static_cast<std::int32_t>(std::clamp<std::int64_t>(
                      (deadline - start) / (2 * Filter.NanosPerRecord), 1, most));
        std::int32_t reached = 0;
        const std::int32_t looked = LookBlock(p, false, n, reached);
        Filter.NanosPerRecord =
            std::max<std::int64_t>((runtime::MonotonicNanoseconds() - start) / looked, 1);
    }
    return true;
}

FilterTally FilterCounts() {
    if (!Filter.InForce)
        return {0, 0, true, 0};
    // During a pass each tally is a count of records found so far: the
    // larger says more.
    if (Filter.Pass)
        return {std::max(Filter.Matched, Filter.PassMatched),
                std::max(Filter.LookedAt, Filter.PassNext - 1), AllLookedAt(), Filter.BaseCount};
    return {Filter.Matched, Filter.LookedAt, AllLookedAt(), Filter.BaseCount};
}

} // namespace table
