// The external sort: keys and record numbers gathered in a work room
// mapped into memory, sorted there run by run and written to a temporary
// file, the runs merged (in several passes when there are more than can be
// merged at once) into the record numbers in order, and their inverse
// built from that in pieces the room holds. Memory stays that of the room
// whatever the table's size.
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

#include "table/sort_internal.h"

namespace table {

SortLimitsRecord SortLimits;

namespace {

// The room's parts, one after another: the buffer written out (a run's
// entries, the merge's output, the inverse's reads), the block of records
// read, and the run being filled. The merge's inputs and the inverse's
// pieces use the block and the run's room together.
inline constexpr std::size_t MaxIoBytes = std::size_t{1} << 20;
inline constexpr std::size_t Alignment = 64;

// A key in the room: its length in 2 bytes, then its bytes. A run's entry
// in its file: the same, then the record number in 4 bytes.
inline constexpr std::size_t LengthBytes = 2;
inline constexpr std::size_t RecordBytes = 4;
inline constexpr std::size_t MaxEntryBytes = LengthBytes + MaxKeyBytes + RecordBytes;
inline constexpr std::size_t PrefixBytes = 8;

// A key in the run being filled: its first bytes big-endian (zeros after
// a shorter key), where the whole key lies and its record.
struct Slot {
    std::uint64_t Prefix = 0;
    std::uint32_t KeyAt = 0;
    std::int32_t Record = 0;
};
static_assert(sizeof(Slot) == 16);

// The runs a table of the most records makes with the default run bytes
// and the longest keys.
inline constexpr std::size_t MaxRuns =
    INT32_MAX / (MaxRunBytes / (sizeof(Slot) + LengthBytes + MaxKeyBytes)) + 1;

// A run in a file of runs.
struct Run {
    std::int64_t At = 0;
    std::int64_t Bytes = 0;
};

struct RunsRecord {
    runtime::ScratchMapping Room;
    std::size_t IoBytes = 0;
    std::size_t RunBytes = 0;
    std::uint8_t* Io = nullptr;
    std::uint8_t* Block = nullptr;
    std::uint8_t* Area = nullptr;
    bool Descending = false;
    // The run being filled: slots from the room's start, keys from its end
    // down.
    std::size_t SlotCount = 0;
    std::size_t KeyLow = 0;
    // The runs written, in the order of their records.
    runtime::TempFile Runs;
    std::array<Run, MaxRuns> RunList{};
    std::size_t RunCount = 0;
};
RunsRecord R;

Slot* Slots() {
    return reinterpret_cast<Slot*>(R.Area);
}

std::size_t RoundDown(std::size_t n) {
    return n / Alignment * Alignment;
}

std::uint64_t PrefixOf(const std::uint8_t* key, std::size_t length) {
    std::uint64_t p = 0;
    for (std::size_t i = 0; i < PrefixBytes; ++i)
        p = (p << 8) | (i < length ? key[i] : 0);
    return p;
}

std::uint16_t LengthAt(const std::uint8_t* at) {
    std::uint16_t n = 0;
    std::memcpy(&n, at, LengthBytes);
    return n;
}

// The order of two keys whose first PrefixBytes agree.
int CompareRest(const std::uint8_t* a, std::size_t la, const std::uint8_t* b, std::size_t lb) {
    const std::size_t m = std::min(la, lb);
    const int c =
        m > PrefixBytes ? std::memcmp(a + PrefixBytes, b + PrefixBytes, m - PrefixBytes) : 0;
    return c != 0 ? c : (la > lb) - (la < lb);
}

// --- Sorting a run in the room

// The run is sorted a piece of the keys at a time: by their first
// PrefixBytes, then each group that agrees in them by the next PrefixBytes,
// loaded once for each of its keys, and so on down. Nearly every
// comparison is then one of two integers in the slots, not of key bytes
// spread over the room: names that share their first letters cost a load
// a level, not a memcmp a comparison.

// The key of Slot S: its length and its bytes.
std::size_t KeyLength(const Slot& s) {
    return LengthAt(R.Area + s.KeyAt);
}

// Key bytes Depth to Depth + PrefixBytes of S, big-endian, zeros past its end.
std::uint64_t PrefixFrom(const Slot& s, std::size_t depth) {
    const std::uint8_t* key = R.Area + s.KeyAt;
    const std::size_t length = LengthAt(key);
    return depth < length ? PrefixOf(key + LengthBytes + depth, length - depth) : 0;
}

bool RecordBefore(const Slot& a, const Slot& b) {
    return a.Record < b.Record;
}

// Sorts Begin to End, whose keys agree in their first Depth bytes and have
// their bytes Depth on in their prefixes. Equal keys in record order, also
// descending.
template <bool Descending>
void SortFrom(Slot* begin, Slot* end, std::size_t depth) {
    std::sort(begin, end, [](const Slot& a, const Slot& b) {
        return Descending ? a.Prefix > b.Prefix : a.Prefix < b.Prefix;
    });
    for (Slot* group = begin; group != end;) {
        Slot* past = group + 1;
        while (past != end && past->Prefix == group->Prefix)
            ++past;
        if (past - group > 1) {
            // The keys that end in these bytes begin every longer key of the
            // group (the zeros past their end equal its bytes), and each
            // of them every longer one of them: they go by their length.
            // The longer keys go on to their next bytes.
            const std::size_t next = depth + PrefixBytes;
            Slot* longer = std::partition(group, past, [next](const Slot& x) {
                return Descending ? KeyLength(x) > next : KeyLength(x) <= next;
            });
            Slot* ended = Descending ? longer : group;
            Slot* endedEnd = Descending ? past : longer;
            std::sort(ended, endedEnd, [](const Slot& a, const Slot& b) {
                const std::size_t la = KeyLength(a);
                const std::size_t lb = KeyLength(b);
                if (la != lb)
                    return Descending ? la > lb : la < lb;
                return RecordBefore(a, b);
            });
            Slot* going = Descending ? group : longer;
            Slot* goingEnd = Descending ? longer : past;
            if (goingEnd - going > 1) {
                if (next >= MaxKeyBytes) {
                    std::sort(going, goingEnd, RecordBefore);
                } else {
                    for (Slot* x = going; x != goingEnd; ++x)
                        x->Prefix = PrefixFrom(*x, next);
                    SortFrom<Descending>(going, goingEnd, next);
                }
            }
        }
        group = past;
    }
}

void SortRun() {
    // The slots hold their keys' first bytes already.
    Slot* s = Slots();
    if (R.Descending)
        SortFrom<true>(s, s + R.SlotCount, 0);
    else
        SortFrom<false>(s, s + R.SlotCount, 0);
}

void ClearRun() {
    R.SlotCount = 0;
    R.KeyLow = R.RunBytes;
}

// Sorts the run being filled and writes it at the end of the file of runs.
int WriteRun() {
    if (R.RunCount == MaxRuns)
        return EFBIG;
    if (R.Runs.Handle < 0)
        if (const int err = runtime::CreateTempFile(R.Runs); err != 0)
            return err;
    SortRun();
    const std::int64_t at = R.Runs.Size;
    std::size_t used = 0;
    for (std::size_t i = 0; i < R.SlotCount; ++i) {
        const Slot& s = Slots()[i];
        const std::uint8_t* key = R.Area + s.KeyAt;
        const std::size_t n = LengthBytes + LengthAt(key);
        if (used + n + RecordBytes > R.IoBytes) {
            if (const int err = runtime::AppendTempFile(R.Runs, R.Io, used); err != 0)
                return err;
            used = 0;
        }
        std::memcpy(R.Io + used, key, n);
        std::memcpy(R.Io + used + n, &s.Record, RecordBytes);
        used += n + RecordBytes;
    }
    if (const int err = runtime::AppendTempFile(R.Runs, R.Io, used); err != 0)
        return err;
    R.RunList[R.RunCount++] = {at, R.Runs.Size - at};
    ClearRun();
    return 0;
}

// --- Merging runs

// A run being read: a buffer of its entries, the entry at its head.
struct Cursor {
    const runtime::TempFile* File = nullptr;
    std::int64_t At = 0;
    std::int64_t End = 0;
    std::uint8_t* Buffer = nullptr;
    std::size_t Capacity = 0;
    std::size_t Have = 0;
    std::size_t Head = 0;
    // The head entry: its key, length, prefix and record.
    const std::uint8_t* Key = nullptr;
    std::size_t Length = 0;
    std::uint64_t Prefix = 0;
    std::int32_t Record = 0;
};

struct MergeRecord {
    std::array<Cursor, MaxFanIn> Cursors{};
    // A heap of the cursors still holding entries, the first entry on top.
    std::array<int, MaxFanIn> Heap{};
    int HeapSize = 0;
    // Progress: the records merged in all passes against their total.
    SortProgress Progress = nullptr;
    int FromShare = 0;
    int ToShare = 100;
    std::int64_t Done = 0;
    std::int64_t Total = 1;
};
MergeRecord M;

// Whether the whole entry at the cursor's head is in its buffer.
bool WholeEntry(const Cursor& c) {
    const std::size_t left = c.Have - c.Head;
    return left >= LengthBytes && left >= LengthBytes + LengthAt(c.Buffer + c.Head) + RecordBytes;
}

// Reads the cursor's head entry, refilling the buffer first when it holds
// only a part of it; false when the run has ended (or Err is set).
bool ReadHead(Cursor& c, int& err) {
    if (!WholeEntry(c)) {
        const std::size_t left = c.Have - c.Head;
        std::memmove(c.Buffer, c.Buffer + c.Head, left);
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(c.Capacity - left), c.End - c.At));
        std::size_t got = 0;
        err = runtime::ReadTempFile(*c.File, c.At, c.Buffer + left, want, got);
        if (err == 0 && got < want)
            err = EIO;
        c.At += static_cast<std::int64_t>(got);
        c.Have = left + got;
        c.Head = 0;
        if (err != 0 || !WholeEntry(c))
            return false;
    }
    const std::uint8_t* at = c.Buffer + c.Head;
    c.Length = LengthAt(at);
    c.Key = at + LengthBytes;
    c.Prefix = PrefixOf(c.Key, c.Length);
    std::memcpy(&c.Record, c.Key + c.Length, RecordBytes);
    return true;
}

// Whether cursor A's head comes before cursor B's: by key, then the run
// that holds the earlier records.
bool HeadBefore(int a, int b) {
    const Cursor& x = M.Cursors[static_cast<std::size_t>(a)];
    const Cursor& y = M.Cursors[static_cast<std::size_t>(b)];
    int c = 0;
    if (x.Prefix != y.Prefix)
        c = x.Prefix < y.Prefix ? -1 : 1;
    else
        c = CompareRest(x.Key, x.Length, y.Key, y.Length);
    if (c != 0)
        return R.Descending ? c > 0 : c < 0;
    return a < b;
}

void SiftDown(int i) {
    for (;;) {
        const int l = 2 * i + 1;
        if (l >= M.HeapSize)
            return;
        int least = l;
        if (l + 1 < M.HeapSize && HeadBefore(M.Heap[static_cast<std::size_t>(l + 1)],
                                             M.Heap[static_cast<std::size_t>(l)]))
            least = l + 1;
        if (!HeadBefore(M.Heap[static_cast<std::size_t>(least)],
                        M.Heap[static_cast<std::size_t>(i)]))
            return;
        std::swap(M.Heap[static_cast<std::size_t>(least)], M.Heap[static_cast<std::size_t>(i)]);
        i = least;
    }
}

// Reports the share done; false when the progress routine stops the sort.
bool GoOn(std::int64_t done, std::int64_t total, int from, int to) {
    if (M.Progress == nullptr)
        return true;
    const std::int64_t share =
        from + (to - from) * std::min(done, total) / std::max<std::int64_t>(total, 1);
    return M.Progress(static_cast<int>(share));
}

// Writes out the merge's output buffer, Used bytes, and reports progress.
int FlushMerged(runtime::TempFile& out, std::size_t& used) {
    if (const int err = runtime::AppendTempFile(out, R.Io, used); err != 0)
        return err;
    used = 0;
    return GoOn(M.Done, M.Total, M.FromShare, M.ToShare) ? 0 : SortStopped;
}

// Merges runs First to First + Count - 1 of From into Out: as runs' entries
// (Entries), or as their record numbers only.
int MergeGroup(const runtime::TempFile& from, std::size_t first, std::size_t count,
               runtime::TempFile& out, bool entries) {
    // The inputs share the block and the run's room, which lie together.
    const std::size_t space = R.IoBytes + R.RunBytes;
    const std::size_t each = RoundDown(space / count);
    M.HeapSize = 0;
    int err = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Cursor& c = M.Cursors[i];
        const Run& run = R.RunList[first + i];
        c = Cursor{&from, run.At, run.At + run.Bytes, R.Block + i * each, each, 0, 0};
        if (ReadHead(c, err))
            M.Heap[static_cast<std::size_t>(M.HeapSize++)] = static_cast<int>(i);
        else if (err != 0)
            return err;
    }
    for (int i = M.HeapSize / 2 - 1; i >= 0; --i)
        SiftDown(i);
    std::size_t used = 0;
    while (M.HeapSize > 0) {
        Cursor& c = M.Cursors[static_cast<std::size_t>(M.Heap[0])];
        const std::size_t n = entries ? LengthBytes + c.Length + RecordBytes : RecordBytes;
        if (used + n > R.IoBytes)
            if ((err = FlushMerged(out, used)) != 0)
                return err;
        std::memcpy(R.Io + used, entries ? c.Key - LengthBytes : c.Key + c.Length, n);
        used += n;
        ++M.Done;
        c.Head += LengthBytes + c.Length + RecordBytes;
        if (!ReadHead(c, err)) {
            if (err != 0)
                return err;
            M.Heap[0] = M.Heap[static_cast<std::size_t>(--M.HeapSize)];
        }
        SiftDown(0);
    }
    return FlushMerged(out, used);
}

// The most runs merged at once: as many as were asked that each get a
// buffer that holds the longest entry.
std::size_t FanIn() {
    const std::size_t fit = (R.IoBytes + R.RunBytes) / (MaxEntryBytes + Alignment);
    return std::clamp<std::size_t>(static_cast<std::size_t>(std::max(SortLimits.FanIn, 2)), 2,
                                   std::min<std::size_t>(MaxFanIn, fit));
}

// Merges the runs in passes of at most FanIn runs until the last pass
// writes the record numbers into Result.
int MergeRuns(runtime::TempFile& result) {
    const std::size_t fanIn = FanIn();
    while (R.RunCount > fanIn) {
        runtime::TempFile next;
        if (const int err = runtime::CreateTempFile(next); err != 0)
            return err;
        std::size_t made = 0;
        for (std::size_t first = 0; first < R.RunCount; first += fanIn) {
            const std::size_t count = std::min(fanIn, R.RunCount - first);
            const std::int64_t at = next.Size;
            if (const int err = MergeGroup(R.Runs, first, count, next, true); err != 0) {
                runtime::CloseTempFile(next);
                return err;
            }
            // Group Made is written after every run it was made of is read.
            R.RunList[made++] = {at, next.Size - at};
        }
        runtime::CloseTempFile(R.Runs);
        R.Runs = next;
        R.RunCount = made;
    }
    return MergeGroup(R.Runs, 0, R.RunCount, result, false);
}

// The passes over every record the merge makes.
std::int64_t MergePasses(std::size_t runs) {
    const std::size_t fanIn = FanIn();
    std::int64_t passes = 1;
    for (; runs > fanIn; ++passes)
        runs = (runs + fanIn - 1) / fanIn;
    return passes;
}

// A run that never left the room: its record numbers into Result.
int WriteSortedRun(runtime::TempFile& result) {
    SortRun();
    std::size_t used = 0;
    for (std::size_t i = 0; i < R.SlotCount; ++i) {
        if (used + RecordBytes > R.IoBytes) {
            if (const int err = runtime::AppendTempFile(result, R.Io, used); err != 0)
                return err;
            used = 0;
        }
        std::memcpy(R.Io + used, &Slots()[i].Record, RecordBytes);
        used += RecordBytes;
    }
    return runtime::AppendTempFile(result, R.Io, used);
}

// --- The inverse: position of each record, in pieces of as many records
// as the block and the run's room hold, each from one read of the result.

int BuildInverse(const runtime::TempFile& result, std::int32_t count, runtime::TempFile& inverse) {
    const std::size_t piece = (R.IoBytes + R.RunBytes) / RecordBytes;
    auto* positions = reinterpret_cast<std::int32_t*>(R.Block);
    const std::size_t readRecords = R.IoBytes / RecordBytes;
    const auto total = static_cast<std::size_t>(count);
    for (std::size_t low = 0; low < total; low += piece) {
        const std::size_t high = std::min(total, low + piece);
        for (std::size_t p = 0; p < total; p += readRecords) {
            const std::size_t n = std::min(readRecords, total - p);
            std::size_t got = 0;
            int err = runtime::ReadTempFile(result, static_cast<std::int64_t>(p * RecordBytes),
                                            R.Io, n * RecordBytes, got);
            if (err == 0 && got < n * RecordBytes)
                err = EIO;
            if (err != 0)
                return err;
            for (std::size_t k = 0; k < n; ++k) {
                std::int32_t record = 0;
                std::memcpy(&record, R.Io + k * RecordBytes, RecordBytes);
                const auto r = static_cast<std::size_t>(record - 1);
                if (r >= low && r < high)
                    positions[r - low] = static_cast<std::int32_t>(p + k + 1);
            }
        }
        if (const int err = runtime::AppendTempFile(inverse, positions, (high - low) * RecordBytes);
            err != 0)
            return err;
        if (!GoOn(static_cast<std::int64_t>(high), static_cast<std::int64_t>(total), M.ToShare,
                  100))
            return SortStopped;
    }
    return 0;
}

int Finish(std::int32_t count, runtime::TempFile& result, runtime::TempFile& inverse) {
    if (const int err = runtime::CreateTempFile(result); err != 0)
        return err;
    if (R.RunCount == 0) {
        if (const int err = WriteSortedRun(result); err != 0)
            return err;
    } else {
        if (R.SlotCount > 0)
            if (const int err = WriteRun(); err != 0)
                return err;
        M.Done = 0;
        M.Total = MergePasses(R.RunCount) * std::max<std::int64_t>(count, 1);
        if (const int err = MergeRuns(result); err != 0)
            return err;
    }
    if (!GoOn(1, 1, M.FromShare, M.ToShare))
        return SortStopped;
    if (const int err = runtime::CreateTempFile(inverse); err != 0)
        return err;
    return BuildInverse(result, count, inverse);
}

} // namespace

int OpenRuns(std::size_t recordLength, bool descending) {
    CloseRuns();
    const std::size_t runBytes = RoundDown(SortLimits.RunBytes);
    const std::size_t io = RoundDown(std::max(
        {std::min(MaxIoBytes, runBytes), recordLength + Alignment, MaxEntryBytes + Alignment}));
    if (const int err = runtime::MapScratch(R.Room, 2 * io + runBytes); err != 0)
        return err;
    R.IoBytes = io;
    R.RunBytes = runBytes;
    R.Io = R.Room.Bytes;
    R.Block = R.Io + io;
    R.Area = R.Block + io;
    R.Descending = descending;
    ClearRun();
    return 0;
}

std::span<std::uint8_t> RecordBlock() {
    return {R.Block, R.IoBytes};
}

int AddRunEntry(std::span<const std::uint8_t> key, std::int32_t record) {
    const std::size_t need = LengthBytes + key.size();
    if ((R.SlotCount + 1) * sizeof(Slot) + need > R.KeyLow)
        if (const int err = WriteRun(); err != 0)
            return err;
    R.KeyLow -= need;
    std::uint8_t* at = R.Area + R.KeyLow;
    const auto length = static_cast<std::uint16_t>(key.size());
    std::memcpy(at, &length, LengthBytes);
    std::memcpy(at + LengthBytes, key.data(), key.size());
    Slots()[R.SlotCount++] = {PrefixOf(key.data(), key.size()),
                              static_cast<std::uint32_t>(R.KeyLow), record};
    return 0;
}

int FinishRuns(std::int32_t count, SortProgress progress, int fromShare,
               runtime::ScratchMapping& order, runtime::ScratchMapping& inverse) {
    M.Progress = progress;
    // The merge takes most of what is left, the inverse the rest.
    M.FromShare = fromShare;
    M.ToShare = fromShare + (100 - fromShare) * 3 / 4;
    runtime::TempFile result;
    runtime::TempFile positions;
    int err = Finish(count, result, positions);
    if (err == 0)
        err = runtime::MapTempFile(result, order);
    if (err == 0) {
        err = runtime::MapTempFile(positions, inverse);
        if (err != 0)
            runtime::UnmapScratch(order);
    }
    runtime::CloseTempFile(result);
    runtime::CloseTempFile(positions);
    CloseRuns();
    return err;
}

void CloseRuns() {
    runtime::UnmapScratch(R.Room);
    runtime::CloseTempFile(R.Runs);
    R.Io = R.Block = R.Area = nullptr;
    R.RunCount = 0;
    R.SlotCount = 0;
}

} // namespace table
