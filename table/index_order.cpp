// The index order: a tag's tree walked from its root down to its first
// leaf and on, node by node as positions are asked for, each record it
// lists given the next position; once the whole tag has been walked, a tag
// without a FOR condition gives the records it does not list the positions
// after them, in record order. What the walk has passed is kept in a
// temporary file mapped into memory: the record at each position, a bit
// for each record (it has a position) and a bit for each page of the index
// (read once), so that going back, and to any position passed, reads
// nothing. The walk's own state is a stack of the nodes it is in.
#include "table/index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "table/index_internal.h"
#include "table/order_internal.h"
#include "table/table.h"

namespace table {

namespace {

// Deeper than any tree of real records: a deeper one loops.
inline constexpr std::size_t MaxDepth = 32;
// Nodes read between two looks at the clock or at the progress routine.
inline constexpr int NodesPerBlock = 64;
inline constexpr int WordBits = 64;
inline constexpr std::int64_t Everything = std::numeric_limits<std::int64_t>::max();

struct Frame {
    IndexNode Node;
    // In a leaf, the next record's index; in an interior node the next
    // step: 2i for child i, 2i + 1 for record i.
    std::uint32_t Step = 0;
};

struct WalkState {
    std::size_t Tag = 0;
    TagLayout Layout;
    // Frames in use, and how deep the first leaf lay (0 before it).
    std::size_t Depth = 0;
    std::size_t LeafDepth = 0;
    bool Started = false;
    // The tag walked and the records it does not list placed after it.
    bool Complete = false;
    // Stopped by the progress routine: no movement reads on until told.
    bool Stopped = false;
    bool Damaged = false;
    IndexMessage Damage;
    std::int32_t Records = 0;
    std::int32_t Listed = 0;
    // Positions 1 to Mapped have their records in At.
    std::int32_t Mapped = 0;
    runtime::ScratchMapping Room;
    std::uint64_t* Pages = nullptr;
    std::uint64_t* Placed = nullptr;
    std::int32_t* At = nullptr;
    std::uint64_t PageLimit = 0;
    // Nodes read in the call under way.
    int Nodes = 0;
};

struct Walk {
    WalkState State;
    std::array<Frame, MaxDepth> Frames;
};

// The walk of the order in force, and the one a new order is tried in
// first, so that a damaged tag leaves the order in force as it was.
std::array<Walk, 2> Walks;
std::size_t Live = 0;
IndexProgress Progress = nullptr;

bool TestBit(const std::uint64_t* bits, std::uint64_t i) {
    return ((bits[i / WordBits] >> (i % WordBits)) & 1U) != 0;
}

void SetBit(std::uint64_t* bits, std::uint64_t i) {
    bits[i / WordBits] |= std::uint64_t{1} << (i % WordBits);
}

WalkState& State() {
    return Walks[Live].State;
}

void Release(Walk& w) {
    runtime::UnmapScratch(w.State.Room);
    w.State = WalkState{};
}

bool Damage(WalkState& s) {
    s.Damaged = true;
    return false;
}

// Reads the node at Page onto the stack, one level down.
bool Push(Walk& w, std::uint32_t page) {
    WalkState& s = w.State;
    const std::uint8_t file = s.Layout.File;
    const auto where = static_cast<unsigned long long>(std::uint64_t{page} * IndexUnit);
    if (s.Depth == MaxDepth) {
        IndexFail(s.Damage, file, "the tree is more than %zu levels deep at page 0x%llx", MaxDepth,
                  where);
        return Damage(s);
    }
    if (page >= s.PageLimit || TestBit(s.Pages, page)) {
        IndexFail(s.Damage, file, "page 0x%llx is reached twice", where);
        return Damage(s);
    }
    SetBit(s.Pages, page);
    Frame& f = w.Frames[s.Depth];
    if (!FormatRow(s.Layout.Format).ReadNode(s.Layout, page, f.Node, s.Damage))
        return Damage(s);
    f.Step = 0;
    ++s.Depth;
    ++s.Nodes;
    // A tree's leaves are all as deep; a node out of line is a page that
    // belongs elsewhere.
    if (f.Node.Leaf && s.LeafDepth == 0)
        s.LeafDepth = s.Depth;
    if (f.Node.Leaf && s.Depth != s.LeafDepth) {
        IndexFail(s.Damage, file, "leaf 0x%llx lies %zu levels down, the first leaf %zu", where,
                  s.Depth, s.LeafDepth);
        return Damage(s);
    }
    if (!f.Node.Leaf && s.LeafDepth != 0 && s.Depth >= s.LeafDepth) {
        IndexFail(s.Damage, file,
                  "interior page 0x%llx lies %zu levels down, as deep as the leaves", where,
                  s.Depth);
        return Damage(s);
    }
    return true;
}

bool Emit(WalkState& s, std::int32_t record) {
    // A record of a file cut short that the file does not hold.
    if (record > s.Records)
        return true;
    if (TestBit(s.Placed, static_cast<std::uint64_t>(record))) {
        IndexFail(s.Damage, s.Layout.File, "record %d is listed twice", static_cast<int>(record));
        return Damage(s);
    }
    SetBit(s.Placed, static_cast<std::uint64_t>(record));
    ++s.Mapped;
    ++s.Listed;
    s.At[s.Mapped] = record;
    return true;
}

// The tag is walked: the records it does not list follow, in record order
// (a FOR tag's order holds only those it lists).
void Finish(WalkState& s) {
    if (!s.Layout.Conditional) {
        const auto words = static_cast<std::size_t>(s.Records) / WordBits + 1;
        for (std::size_t i = 0; i < words; ++i) {
            for (std::uint64_t open = ~s.Placed[i]; open != 0; open &= open - 1) {
                const auto r = static_cast<std::int64_t>(i * WordBits) + std::countr_zero(open);
                if (r >= 1 && r <= s.Records)
                    s.At[++s.Mapped] = static_cast<std::int32_t>(r);
            }
            s.Placed[i] = ~std::uint64_t{0};
        }
    }
    s.Complete = true;
}

// The share, 0 to 100, of the tag walked, from where the walk is in each
// node of its stack.
int WalkShare(const Walk& w) {
    const WalkState& s = w.State;
    if (s.Complete)
        return 100;
    double share = 0;
    double scale = 1;
    for (std::size_t d = 0; d < s.Depth; ++d) {
        const Frame& f = w.Frames[d];
        const IndexNode& n = f.Node;
        double slots = std::max<int>(n.Count, 1);
        double done = f.Step;
        if (!n.Leaf) {
            slots = std::max<int>(std::max(n.Count, n.Children), 1);
            // Below the top, the child being walked was the step before.
            done = d + 1 < s.Depth ? (f.Step - 1) / 2 : f.Step / 2;
        }
        share += scale * done / slots;
        scale /= slots;
    }
    return std::clamp(static_cast<int>(share * 100), 0, 100);
}

// Walks on until position Target has its record, or record Until (0: none)
// has a position, or the tag is walked and placed, or damage is found. For
// a movement, the progress routine is asked between blocks of nodes and a
// stop is heeded; otherwise the walk ends at Deadline (0: none).
void WalkTo(Walk& w, std::int64_t target, std::int32_t until, std::int64_t deadline,
            bool movement) {
    WalkState& s = w.State;
    const auto reached = [&] {
        return s.Mapped >= target ||
               (until != 0 && TestBit(s.Placed, static_cast<std::uint64_t>(until)));
    };
    if (deadline != 0 && runtime::MonotonicNanoseconds() >= deadline)
        return;
    while (!s.Complete && !s.Damaged && !(movement && s.Stopped) && !reached()) {
        if (s.Nodes >= NodesPerBlock) {
            s.Nodes = 0;
            if (deadline != 0 && runtime::MonotonicNanoseconds() >= deadline)
                return;
            if (movement && Progress != nullptr && !Progress(WalkShare(w))) {
                s.Stopped = true;
                return;
            }
        }
        if (s.Depth == 0) {
            if (s.Started) {
                Finish(s);
                continue;
            }
            s.Started = true;
            Push(w, s.Layout.Root);
            continue;
        }
        Frame& f = w.Frames[s.Depth - 1];
        const IndexNode& n = f.Node;
        if (n.Leaf) {
            while (f.Step < n.Count && !reached()) {
                if (!Emit(s, n.Records[f.Step]))
                    return;
                ++f.Step;
            }
            if (f.Step == n.Count)
                --s.Depth;
            continue;
        }
        const std::uint32_t slots = std::max(n.Count, n.Children);
        if (f.Step >= 2 * slots) {
            --s.Depth;
            continue;
        }
        const std::uint32_t i = f.Step / 2;
        const bool child = f.Step % 2 == 0;
        ++f.Step;
        if (child && i < n.Children && n.ChildPages[i] != 0)
            Push(w, n.ChildPages[i]);
        else if (!child && i < n.Count)
            Emit(s, n.Records[i]);
    }
}

// A call of the order's row begins: its first block asks no progress.
Walk& Begin() {
    Walk& w = Walks[Live];
    w.State.Nodes = 0;
    return w;
}

bool Blocked(const WalkState& s) {
    return s.Stopped || s.Damaged;
}

// The last position known to be held, without reading: a tag without FOR
// holds one for every record until it is found damaged or stopped.
std::int64_t KnownEnd(const WalkState& s) {
    if (s.Complete || Blocked(s) || s.Layout.Conditional)
        return s.Mapped;
    return s.Records;
}

// The record at a held position P the walk could not reach (stopped or
// damaged): the last it did, never 0 while the table has records.
std::int32_t Fallback(const WalkState& s) {
    if (s.Mapped >= 1)
        return s.At[s.Mapped];
    return s.Records >= 1 ? 1 : 0;
}

} // namespace

// --- The index order's row

OrderCount IndexedCount() {
    const WalkState& s = State();
    if (s.Complete)
        return {true, s.Mapped};
    if (!Blocked(s) && !s.Layout.Conditional)
        return {true, s.Records};
    return {false, s.Mapped};
}

std::int32_t IndexedFirst() {
    Walk& w = Begin();
    if (w.State.Mapped == 0)
        WalkTo(w, 1, 0, 0, true);
    return w.State.Mapped >= 1 ? 1 : 0;
}

std::int32_t IndexedLast() {
    Walk& w = Begin();
    const WalkState& s = w.State;
    if (!s.Complete && !Blocked(s) && s.Layout.Conditional)
        WalkTo(w, Everything, 0, 0, true);
    return static_cast<std::int32_t>(KnownEnd(s));
}

bool IndexedHolds(std::int32_t position) {
    Walk& w = Walks[Live];
    const WalkState& s = w.State;
    if (position < 1)
        return false;
    if (position <= s.Mapped)
        return true;
    if (s.Complete || Blocked(s))
        return false;
    if (!s.Layout.Conditional)
        return position <= s.Records;
    Begin();
    WalkTo(w, position, 0, 0, true);
    return position <= s.Mapped;
}

std::int32_t IndexedNearest(std::int32_t position) {
    return position < 1 ? IndexedFirst() : IndexedLast();
}

std::int64_t IndexedMove(std::int32_t& position, std::int64_t steps) {
    Walk& w = Begin();
    const WalkState& s = w.State;
    std::int64_t to = std::int64_t{position} + steps;
    if (steps < 0) {
        to = std::clamp<std::int64_t>(to, 1, position);
    } else {
        if (to > s.Mapped && s.Layout.Conditional)
            WalkTo(w, to, 0, 0, true);
        to = std::clamp<std::int64_t>(to, position, std::max<std::int64_t>(KnownEnd(s), position));
    }
    const std::int64_t moved = to - position;
    position = static_cast<std::int32_t>(to);
    return moved;
}

std::int32_t IndexedRecordAt(std::int32_t position) {
    Walk& w = Walks[Live];
    const WalkState& s = w.State;
    if (position >= 1 && position <= s.Mapped)
        return s.At[position];
    if (position >= 1) {
        Begin();
        WalkTo(w, position, 0, 0, true);
        if (position <= s.Mapped)
            return s.At[position];
    }
    return Fallback(s);
}

std::int32_t IndexedPositionOf(std::int32_t record) {
    Walk& w = Walks[Live];
    const WalkState& s = w.State;
    if (record < 1 || record > s.Records)
        return 0;
    if (!TestBit(s.Placed, static_cast<std::uint64_t>(record))) {
        Begin();
        WalkTo(w, Everything, record, 0, true);
        if (!TestBit(s.Placed, static_cast<std::uint64_t>(record)))
            return 0;
    }
    // Go to is rare: one pass over the positions, not a second map.
    const std::int32_t* at = s.At + 1;
    const std::int32_t* found = std::find(at, at + s.Mapped, record);
    return found == at + s.Mapped ? 0 : static_cast<std::int32_t>(found - s.At);
}

std::int32_t IndexedRun(std::int32_t position, std::int32_t most, bool backward) {
    const WalkState& s = State();
    if (most <= 0 || !IndexedHolds(position) || IndexedRecordAt(position) == 0 ||
        position > s.Mapped)
        return 0;
    std::int32_t n = 1;
    if (backward)
        while (n < most && position - n >= 1 && s.At[position - n] == s.At[position - n + 1] - 1)
            ++n;
    else
        while (n < most && position + n <= s.Mapped &&
               s.At[position + n] == s.At[position + n - 1] + 1)
            ++n;
    return n;
}

int IndexedShare(std::int32_t from, std::int32_t reached, bool backward) {
    const WalkState& s = State();
    const std::int64_t last = s.Complete ? s.Mapped : s.Records;
    const std::int64_t done =
        backward ? std::int64_t{from} - reached + 1 : std::int64_t{reached} - from + 1;
    const std::int64_t total = backward ? from : last - from + 1;
    return total <= 0 ? 100
                      : static_cast<int>(std::clamp<std::int64_t>(done * 100 / total, 0, 100));
}

std::size_t IndexedFill(std::int32_t first, std::span<std::int32_t> positions,
                        std::span<std::int32_t> records) {
    Walk& w = Begin();
    const WalkState& s = w.State;
    const std::int64_t want = std::int64_t{first} + static_cast<std::int64_t>(positions.size()) - 1;
    if (want > s.Mapped)
        WalkTo(w, want, 0, 0, true);
    const auto n = static_cast<std::size_t>(std::clamp<std::int64_t>(
        std::int64_t{s.Mapped} - first + 1, 0, static_cast<std::int64_t>(positions.size())));
    for (std::size_t i = 0; i < n; ++i) {
        positions[i] = first + static_cast<std::int32_t>(i);
        records[i] = s.At[positions[i]];
    }
    return n;
}

void ReleaseIndexOrder() {
    for (Walk& w : Walks)
        Release(w);
}

void ReleaseIndexOrders() {
    if (IndexOrderInForce())
        UseStoredOrder();
    ReleaseIndexOrder();
}

// --- The interface

bool UseIndexOrder(std::size_t tag, std::int64_t budgetNanoseconds, IndexMessage& message) {
    if (tag >= TagCount) {
        message.Assign("no such index order");
        return false;
    }
    const std::size_t next = IndexOrderInForce() ? 1 - Live : Live;
    Walk& w = Walks[next];
    Release(w);
    WalkState& s = w.State;
    s.Tag = tag;
    s.Layout = TagLayouts[tag];
    s.Records = std::max<std::int32_t>(TableHeader.RecordCount, 0);
    const IndexFileRecord& file = IndexFiles[s.Layout.File];
    s.PageLimit = static_cast<std::uint64_t>(file.Size) / IndexUnit + 1;
    const std::size_t pageWords = s.PageLimit / WordBits + 1;
    const std::size_t placedWords = static_cast<std::size_t>(s.Records) / WordBits + 1;
    const std::size_t bytes = (pageWords + placedWords) * sizeof(std::uint64_t) +
                              (static_cast<std::size_t>(s.Records) + 1) * sizeof(std::int32_t);
    const int error = runtime::MapScratch(s.Room, bytes);
    if (error != 0) {
        runtime::SystemErrorString reason;
        runtime::SystemErrorText(error, reason);
        IndexFail(message, s.Layout.File,
                  "no room for its map of positions in the temporary directory (%.*s)",
                  static_cast<int>(reason.Size()), reason.Chars.data());
        s = WalkState{};
        return false;
    }
    s.Pages = reinterpret_cast<std::uint64_t*>(s.Room.Bytes);
    s.Placed = s.Pages + pageWords;
    s.At = reinterpret_cast<std::int32_t*>(s.Placed + placedWords);
    WalkTo(w, 1, 0, 0, false);
    if (budgetNanoseconds > 0 && !s.Damaged)
        WalkTo(w, Everything, 0, runtime::MonotonicNanoseconds() + budgetNanoseconds, false);
    if (s.Damaged) {
        message = s.Damage;
        Release(w);
        return false;
    }
    s.Nodes = 0;
    Live = next;
    PutBaseOrder(OrderKind::Index);
    Release(Walks[1 - next]);
    return true;
}

bool IndexOrderInForce() {
    return BaseOrder().Kind == OrderKind::Index;
}

std::size_t IndexTagInForce() {
    return IndexOrderInForce() ? State().Tag : TagCount;
}

IndexTally IndexCounts() {
    if (!IndexOrderInForce())
        return {0, 0, true, false};
    const WalkState& s = State();
    return {s.Listed, s.Records, s.Complete, s.Layout.Conditional};
}

void SetIndexProgress(IndexProgress goesOn) {
    Progress = goesOn;
}

bool IndexLookStopped() {
    if (!IndexOrderInForce())
        return false;
    WalkState& s = State();
    const bool stopped = s.Stopped;
    s.Stopped = false;
    return stopped;
}

bool IndexLookFurther(std::int64_t budgetNanoseconds) {
    if (!IndexOrderInForce())
        return true;
    Walk& w = Begin();
    const WalkState& s = w.State;
    if (!s.Complete && !s.Damaged && budgetNanoseconds > 0)
        WalkTo(w, Everything, 0, runtime::MonotonicNanoseconds() + budgetNanoseconds, false);
    return s.Complete || s.Damaged;
}

bool IndexDamaged(IndexMessage& message) {
    if (!IndexOrderInForce() || !State().Damaged)
        return false;
    message = State().Damage;
    return true;
}

} // namespace table
