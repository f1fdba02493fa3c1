// The count of a field's values: a hash table of distinct values in one
// mapped arena, spilled as runs sorted by value when it fills and merged
// (equal values' counts added) into a second set of runs sorted by count,
// which the rows are read back from; the numbers' exact sum and range and
// the memos' lengths on the way.
#include "table/counts.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "runtime/runtime.h"
#include "table/condition.h"
#include "table/condition_internal.h"
#include "table/fieldtypes.h"
#include "table/memo.h"
#include "table/order.h"
#include "table/records.h"
#include "table/sort_internal.h"
#include "table/table.h"

namespace table {

namespace {

// The sum and mean are kept as scaled 128-bit integers, so adding up decimals brings in no binary
// rounding; a step that may not fit goes through a checked builtin.
__extension__ typedef __int128 Int128;
// PutScaled takes magnitudes in this type, since the most negative Int128 has no positive
// counterpart.
__extension__ typedef unsigned __int128 UInt128;

// A place in an arena of this size, divided by 4 and raised by 1, is at most 16,777,217 and so
// fits the low half of a slot. A larger limit must keep that true, and the 32-bit offsets of the
// rows as well.
inline constexpr std::size_t MaxTableBytes = std::size_t{64} << 20;
inline constexpr std::size_t MinTableBytes = std::size_t{64} << 10;
// This is also the length of MergeRuns's arrays of readers and heap places, whose indexes are kept
// in one byte.
inline constexpr int MostMerged = 64;
// The runs kept open at once, of each kind; past it some are merged.
inline constexpr std::size_t MaxRuns = 128;
// Each read of the walk fills this with whole records: with records of 1,000 bytes a block takes
// 1,048 of them.
inline constexpr std::size_t BlockBytes = std::size_t{1} << 20;
inline constexpr std::size_t WriteBytes = std::size_t{1} << 20;
inline constexpr std::size_t OffsetWriteBytes = std::size_t{64} << 10;
// The number of slots must stay a power of two, since Slots - 1 serves as the mask of the probe;
// GrowSlots keeps it so by doubling.
inline constexpr std::uint32_t FirstSlots = 4096;
// The walk's share of the progress; the merges take the rest.
inline constexpr int WalkShare = 80;
// A V or Q value whose length bit was set: kept as its bytes, zeros and
// the length in the field's last byte.
inline constexpr std::uint8_t VarLengthFlag = 1;
// The largest number of 38 digits is below 2^127, about 1.70 * 10^38, so a value within the limit
// is built up in an Int128 without a check; one of 39 digits might not fit.
inline constexpr int MaxSumDigits = 38;

// An entry of the table and of a run: this head, the value's stored bytes
// (trailing blanks dropped), its sort key, padded to 4 bytes. The runs of
// the walk are in the order of the values' hashes (then of their bytes):
// any order does for adding up equal values, and this one compares two
// entries by one number nearly always.
struct EntryHead {
    // How many records hold the value; MergeRuns adds the counts when the same value stands in
    // several runs.
    std::uint32_t Count;
    // The high 32 bits of the value's hash. The low half, which picks the slot, is not kept, so
    // GrowSlots hashes the bytes again.
    std::uint32_t Hash;
    std::uint16_t IdentLength;
    std::uint16_t OrderLength;
    std::uint8_t State;
    // Part of the value's identity: a short V or Q value differs by VarLengthFlag from a full one
    // whose bytes happen to be the same.
    std::uint8_t Flags;
    std::uint16_t Spare;
};
// Entries go to the runs as raw bytes and are read back in place through this struct, so its size
// is part of the runs' layout.
static_assert(sizeof(EntryHead) == 16);
inline constexpr std::size_t HeadBytes = sizeof(EntryHead);
// The fixed entry buffers have this size. The last 4 bytes cover the padding, which is 3 at most.
inline constexpr std::size_t MaxEntryBytes = HeadBytes + MaxRecordLength + MaxKeyBytes + 4;

// Rounds up to a multiple of 4: a value of 5 bytes with a key of 6 makes 16 + 5 + 6 = 27, stored
// as 28. Entries packed one after another thus stay aligned for their heads, and a slot can hold a
// place divided by 4. The padding bytes are not set, and no comparison looks at them.
constexpr std::size_t EntrySize(std::size_t ident, std::size_t order) {
    return (HeadBytes + ident + order + 3) & ~std::size_t{3};
}

// The pointer must stand at an entry's start on a 4-byte boundary, as it does in the arena, the
// merge buffers and the aligned entry buffers.
const EntryHead& HeadOf(const std::uint8_t* e) {
    return *reinterpret_cast<const EntryHead*>(e);
}
EntryHead& HeadOf(std::uint8_t* e) {
    return *reinterpret_cast<EntryHead*>(e);
}
// Also the step from one entry to the next, which is how the arena and the runs are walked without
// an index.
std::size_t SizeOf(const std::uint8_t* e) {
    return EntrySize(HeadOf(e).IdentLength, HeadOf(e).OrderLength);
}
std::span<const std::uint8_t> IdentOf(const std::uint8_t* e) {
    return {e + HeadBytes, HeadOf(e).IdentLength};
}
std::span<const std::uint8_t> OrderOf(const std::uint8_t* e) {
    return {e + HeadBytes + HeadOf(e).IdentLength, HeadOf(e).OrderLength};
}

// Unsigned byte order, a prefix before the longer string: "AB" comes before "ABC". Empty spans
// never reach memcmp, so their pointers do not matter.
int CompareBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    const std::size_t n = std::min(a.size(), b.size());
    const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    if (c != 0)
        return c;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The order of the runs of the walk: by the value itself.
int CompareIdent(const std::uint8_t* a, const std::uint8_t* b) {
    // Zero here means the same value, whatever the counts: MergeRuns relies on it to find the
    // entries to add up. State and Flags are compared before the bytes, so an empty value, a null
    // and a value whose kept bytes are none stay apart.
    const EntryHead& x = HeadOf(a);
    const EntryHead& y = HeadOf(b);
    if (x.Hash != y.Hash)
        return x.Hash < y.Hash ? -1 : 1;
    if (x.State != y.State)
        return x.State < y.State ? -1 : 1;
    if (x.Flags != y.Flags)
        return x.Flags < y.Flags ? -1 : 1;
    return CompareBytes(IdentOf(a), IdentOf(b));
}

// The order of the rows: most frequent first, then by the sort's key.
int CompareRows(const std::uint8_t* a, const std::uint8_t* b) {
    const std::uint32_t x = HeadOf(a).Count;
    const std::uint32_t y = HeadOf(b).Count;
    if (x != y)
        return x > y ? -1 : 1;
    // Two values can share a sort key, for instance when a long one was cut, so the identity
    // decides last. No two distinct values compare equal, which makes the rows' order independent
    // of how the entries were spread over runs.
    const int c = CompareBytes(OrderOf(a), OrderOf(b));
    return c != 0 ? c : CompareIdent(a, b);
}

using Compare = int (*)(const std::uint8_t* a, const std::uint8_t* b);

// Bounds on memory and fan-in that SetCountLimits can lower; a count reads them when it sizes its
// arena and merges.
struct LimitsRecord {
    std::size_t TableBytes = MaxTableBytes;
    int FanIn = MostMerged;
};
// Kept from one count to the next: StopCounts does not reset it.
LimitsRecord Limits;

// The field counted, as the walk reads it.
struct FieldWayRecord {
    // Set once by CountValues before the walk and read until the rows are dropped, since RecordOf
    // lays out records by it.
    std::int16_t Field = 0;
    std::size_t Offset = 0; // the first byte, the deletion flag at 0
    // Cut to what the record still holds after Offset, and 0 when the field starts past its end,
    // so reads stay inside the record.
    std::size_t Length = 0;
    bool Nullable = false;
    bool PlainText = false; // C and unknown letters without a length bit
    bool Logical = false;
    bool VarLength = false;
    std::size_t RecordLength = 0;
    bool Keys = false; // the sort's keys can be had
};
// One count at a time: this and the state below belong to the count under way or last finished.
FieldWayRecord Way;

// The arena: the table's entries from its start, the slots at its end.
struct TableRecord {
    // Entries grow up from the start and slots lie at the end; the free room between them is what
    // Insert checks. After the walk the slots' room takes the sorted offsets, and the second stage
    // divides the arena anew.
    runtime::ScratchMapping Arena;
    std::size_t Used = 0; // the entries' bytes
    std::uint32_t Slots = 0;
    std::uint32_t Entries = 0;
    // Open addressing, 0 for a free slot. Otherwise the high half is the hash's high half and the
    // low half is the entry's place / 4 + 1, so an entry at place 0 does not look like a free
    // slot.
    std::uint64_t* Slot = nullptr;
};
TableRecord Table;

// The runs stand at indexes 0 to Count - 1 without gaps; ReduceRuns moves the later ones down to
// keep it so.
struct RunSet {
    std::array<runtime::TempFile, MaxRuns> Files{};
    std::size_t Count = 0;
};
// Runs of the first stage in CompareIdent order. The same value may stand in several of them, each
// with a part of its count.
RunSet ByValue;
// Runs of the second stage in CompareRows order. Their counts are whole already, so merging them
// adds nothing up.
RunSet ByCount;

// The rows: in the arena (offsets from its start, in order) or in files.
struct RowsRecord {
    // Points into the arena where the slots or the sort keys were, so it holds until the arena is
    // unmapped.
    const std::uint32_t* Offsets = nullptr;
    runtime::TempFile Entries;
    runtime::TempFile Places; // 8 bytes a row: its entry's offset
    bool InFiles = false;
    // The second stage's entries grow up from Base, their offsets down
    // from the arena's end.
    std::size_t Base = 0;
    // The sort keys lie between Low and Top. Low moves down a key a row while Table.Used moves up,
    // and the stage spills when the two would meet.
    std::size_t Top = 0;
    std::size_t Low = 0;
};
RowsRecord Rows;

// A memo field's rows: (not empty), (empty), null.
struct MemoRow {
    CountedState State;
    std::int64_t Count;
};
// Filled from the front up to MemoRowCount; a state that no record had gets no row.
std::array<MemoRow, 3> MemoRows{};
std::size_t MemoRowCount = 0;

CountsSummary Summary;
// An errno value, 0 when all is well. Writing, reading and the walks do nothing more once it is
// set, so the first failure is the one reported.
int Failure = 0;
std::int32_t RunsWritten = 0;
CountProgress Progress = nullptr;
// Set when the progress callback said no. Ended reports it as a stop without an error, even if a
// failure came too.
bool Stopped = false;

// The numbers' sum and range as the distinct values pass.
struct StatsRecord {
    bool Numbers = false;
    bool Dates = false;
    int Decimals = 0;
    // The true sum times 10 to the power Scale: 1.75 at Scale 2 is 175. Scale grows to the longest
    // fraction met and does not shrink.
    Int128 Sum = 0;
    int Scale = 0;
    bool Overflow = false;
    // The records whose numbers went into Sum, the divisor of the mean; blank, null and unreadable
    // values are not among them.
    std::int64_t Summed = 0;
    bool HaveRange = false;
};
StatsRecord Stats;

alignas(64) std::array<std::uint8_t, BlockBytes> Block{};
alignas(64) std::array<std::uint8_t, WriteBytes> WriteBuffer{};
alignas(64) std::array<std::uint8_t, OffsetWriteBytes> OffsetBuffer{};
// The value MergeRuns is adding up, copied here because its reader's buffer moves on before the
// next equal entry is seen.
alignas(8) std::array<std::uint8_t, MaxEntryBytes> Pending{};
alignas(8) std::array<std::uint8_t, MaxEntryBytes> RowEntry{};
// The rows' file read ahead: rows read one after another cost a read a
// window, not one a row.
inline constexpr std::size_t WindowBytes = std::size_t{1} << 20;
alignas(8) std::array<std::uint8_t, WindowBytes> Window{};
struct WindowRecord {
    std::int64_t Start = 0;
    std::size_t Length = 0;
    std::int64_t NextRow = -1; // the row after the last read, at NextPlace
    std::int64_t NextPlace = 0;
};
WindowRecord Ahead;
// A copy of the entry and not a pointer, as the merge reuses the bytes it hands out.
alignas(8) std::array<std::uint8_t, MaxEntryBytes> Smallest{};
alignas(8) std::array<std::uint8_t, MaxEntryBytes> Largest{};
// A value's record: the field's bytes in an otherwise blank record.
std::array<std::uint8_t, MaxRecordLength + 1> ValueRecord{};
// A V or Q value with its length bit, laid out as kept.
std::array<std::uint8_t, MaxRecordLength> VarValue{};
// MakeOrder leaves the key here and Insert copies it into the entry; the next MakeOrder overwrites
// it.
std::array<std::uint8_t, MaxKeyBytes> KeyBuffer{};

// --- The bytes that stand for a record's value

struct Identity {
    CountedState State = CountedState::Value;
    // Borrowed: it points into the record, VarValue, LogicalBytes or an entry, so an Identity must
    // be used before those bytes change.
    const std::uint8_t* Bytes = nullptr;
    std::size_t Length = 0;
    std::uint8_t Flags = 0;
};

// Gives the length without trailing blanks, 8 bytes at a time from the end and then singly: a
// field of 20 bytes holding "AB" drops 8, 8 and then 2, leaving 2.
std::size_t TrimBlanks(const std::uint8_t* p, std::size_t n) {
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p + n - 8, 8);
        if (w != 0x2020202020202020ull)
            break;
        n -= 8;
    }
    while (n > 0 && p[n - 1] == ' ')
        --n;
    return n;
}

// The logical bytes as kept: T or F, 0 for an unset value.
constexpr std::array<std::uint8_t, 256> LogicalBytes = [] {
    // A byte not listed stays 0 and counts as unset, so a blank and a question mark are both
    // Empty.
    std::array<std::uint8_t, 256> t{};
    for (char c : std::string_view("TtYy"))
        t[static_cast<unsigned char>(c)] = 'T';
    for (char c : std::string_view("FfNn"))
        t[static_cast<unsigned char>(c)] = 'F';
    return t;
}();

// Null is tested first, as a null field's bytes may hold anything; the empty states follow. Both
// come back with length 0 and no flags, so a count has at most one entry for each, which NoteEntry
// relies on.
Identity Identify(std::span<const std::uint8_t> record) {
    Identity id;
    if (Way.Nullable && IsNull(record, Way.Field)) {
        id.State = CountedState::Null;
        return id;
    }
    const std::uint8_t* p = record.data() + Way.Offset;
    if (Way.PlainText) {
        std::size_t n = TrimBlanks(p, Way.Length);
        // Zeros count as blanks only when the whole field is zeros and blanks. "AB" followed by a
        // zero byte keeps the zero and is another value than "AB".
        if (n > 0 && p[n - 1] == 0) {
            std::size_t k = n;
            while (k > 0 && (p[k - 1] == 0 || p[k - 1] == ' '))
                --k;
            if (k == 0)
                n = 0;
        }
        if (n == 0)
            id.State = CountedState::Empty;
        id.Bytes = p;
        id.Length = n;
        return id;
    }
    if (Way.Logical) {
        const std::uint8_t b = Way.Length > 0 ? LogicalBytes[*p] : 0;
        if (b == 0) {
            id.State = CountedState::Empty;
            return id;
        }
        // The table maps 'T' to 'T' and 'F' to 'F', so the address of its own element serves as a
        // lasting one-byte string. A stored 'y' gives b = 'T' and is counted with "T".
        id.Bytes = &LogicalBytes[b];
        id.Length = 1;
        return id;
    }
    if (FieldEmpty(record, Way.Field)) {
        id.State = CountedState::Empty;
        return id;
    }
    if (Way.VarLength) {
        const std::span<const std::uint8_t> value = ValueBytes(record, Way.Field);
        // A value that fills the field has no length byte and is kept as it stands. A shorter one
        // is laid out with zeros and its length last: "AB" in a field of 5 becomes A, B, 0, 0, 2,
        // with the flag.
        if (value.size() < Way.Length) {
            std::fill_n(VarValue.begin(), Way.Length, std::uint8_t{0});
            std::copy(value.begin(), value.end(), VarValue.begin());
            VarValue[Way.Length - 1] = static_cast<std::uint8_t>(value.size());
            id.Flags = VarLengthFlag;
            p = VarValue.data();
        }
    }
    id.Bytes = p;
    // Binary values are trimmed too: a last byte of 0x20 is dropped here and comes back in
    // RecordOf, whose record starts as blanks. Length may thus be 0 for a real value, with the
    // state still Value.
    id.Length = TrimBlanks(p, Way.Length);
    return id;
}

// Whether N bytes at A and B are the same; inline, as most values are short.
bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y)
            return false;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

std::uint64_t Hash(const Identity& id) {
    // State, flags and length go into the seed, so an empty value and a null hash apart although
    // both have no bytes. The result may depend on nothing outside the Identity: GrowSlots must
    // get the same hash from the stored entry.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (static_cast<std::uint64_t>(id.State) << 56) ^
                      (static_cast<std::uint64_t>(id.Flags) << 48) ^ id.Length;
    const std::uint8_t* p = id.Bytes;
    std::size_t n = id.Length;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    if (n > 0) {
        // The last 1 to 7 bytes are packed into one word, first byte lowest; nothing past the
        // value's end is read.
        std::uint64_t w = 0;
        for (std::size_t i = 0; i < n; ++i)
            w |= std::uint64_t{p[i]} << (8 * i);
        h = (h ^ w) * 0x94D049BB133111EBull;
    }
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    // The low half picks the slot and the high half is kept as the tag, so the final mixing has to
    // stir both.
    return h ^ (h >> 32);
}

// The inverse of what Insert stores: hashing it gives the value's hash again.
Identity IdentityOf(const std::uint8_t* e) {
    const EntryHead& head = HeadOf(e);
    return {static_cast<CountedState>(head.State), e + HeadBytes, head.IdentLength, head.Flags};
}

// The record of an entry's value, for the sort's key, the page and the export.
std::span<const std::uint8_t> RecordOf(const std::uint8_t* e) {
    const std::size_t length = Way.RecordLength;
    // Blanks stand for the bytes trimmed from the value. The record is built in one shared buffer,
    // so the span returned holds until the next call.
    std::fill_n(ValueRecord.begin(), length, std::uint8_t{' '});
    // Bits are numbered through the flags field from its first byte, lowest bit first: bit 10 is
    // mask 4 in the second byte. A negative number means that the field has no such bit.
    const auto setBit = [&](std::int16_t bit) {
        if (bit < 0 || NullFlagsField == 0)
            return;
        const std::size_t at = FieldOffsets[static_cast<std::size_t>(NullFlagsField)] - 1u +
                               static_cast<std::size_t>(bit) / 8;
        if (at < length)
            ValueRecord[at] |= static_cast<std::uint8_t>(1u << (bit % 8));
    };
    // The flags bytes must be 0 before a bit is set: a blank is 0x20, which would read as bit 5 of
    // each byte being on and mark other values as null or short.
    if (NullFlagsField != 0) {
        const FieldDescriptor& flags = Descriptors[static_cast<std::size_t>(NullFlagsField)];
        const std::size_t at = FieldOffsets[static_cast<std::size_t>(NullFlagsField)] - 1u;
        std::fill_n(ValueRecord.begin() + static_cast<std::ptrdiff_t>(std::min(at, length)),
                    std::min<std::size_t>(flags.FieldLength, length - std::min(at, length)),
                    std::uint8_t{0});
    }
    const FieldDescriptor& field = Descriptors[static_cast<std::size_t>(Way.Field)];
    const EntryHead& head = HeadOf(e);
    if (head.State == static_cast<std::uint8_t>(CountedState::Null))
        setBit(field.NullBit);
    std::copy_n(e + HeadBytes, std::min<std::size_t>(head.IdentLength, Way.Length),
                ValueRecord.begin() + static_cast<std::ptrdiff_t>(Way.Offset));
    if ((head.Flags & VarLengthFlag) != 0)
        setBit(field.VarLengthBit);
    return {ValueRecord.data(), length};
}

// --- Writing runs

struct Writer {
    runtime::TempFile* File = nullptr;
    std::uint8_t* Buffer = nullptr;
    std::size_t Capacity = 0;
    std::size_t Used = 0;
};

// Used goes back to 0 even after a failure, so that Put still has room; the bytes are dropped, as
// the run is lost anyway.
void Flush(Writer& w) {
    if (w.Used > 0 && Failure == 0)
        Failure = runtime::AppendTempFile(*w.File, w.Buffer, w.Used);
    w.Used = 0;
}

void Put(Writer& w, const void* bytes, std::size_t n) {
    // N may not exceed Capacity, since a flush is the one way room is made. The largest entry is
    // far below the writers' buffers.
    if (w.Used + n > w.Capacity)
        Flush(w);
    std::memcpy(w.Buffer + w.Used, bytes, n);
    w.Used += n;
}

// Takes the place at Count, so a set must have a free one; the spills call ReduceRuns before the
// set is full. Count goes up only when the file exists.
bool NewRun(RunSet& set, runtime::TempFile*& file) {
    if (Failure != 0)
        return false;
    runtime::TempFile& f = set.Files[set.Count];
    Failure = runtime::CreateTempFile(f);
    if (Failure != 0)
        return false;
    ++set.Count;
    ++RunsWritten;
    file = &f;
    return true;
}

void CloseRuns(RunSet& set, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count && i < set.Count; ++i)
        runtime::CloseTempFile(set.Files[i]);
}

bool GoesOn(int percent) {
    // Once stopped, the callback is not asked again; callers just see false until the next count.
    if (Progress != nullptr && !Stopped && !Progress(std::clamp(percent, 0, 100)))
        Stopped = true;
    return !Stopped && Failure == 0;
}

// --- Merging runs

struct Reader {
    const runtime::TempFile* File = nullptr;
    // The place in the file of the next read; the bytes from At to Have are read but not yet used.
    std::int64_t Position = 0;
    std::uint8_t* Buffer = nullptr;
    std::size_t Capacity = 0;
    std::size_t Have = 0;
    std::size_t At = 0;
};

// Whether a whole entry stands at At, reading on when needed.
bool Ready(Reader& r) {
    const auto fill = [&](std::size_t need) {
        if (r.Have - r.At >= need)
            return true;
        // The unread rest moves to the front before the read, so an entry cut by the buffer's end
        // becomes whole. Pointers into the buffer are void afterwards.
        std::memmove(r.Buffer, r.Buffer + r.At, r.Have - r.At);
        r.Have -= r.At;
        r.At = 0;
        std::size_t got = 0;
        if (Failure == 0)
            Failure = runtime::ReadTempFile(*r.File, r.Position, r.Buffer + r.Have,
                                            r.Capacity - r.Have, got);
        r.Position += static_cast<std::int64_t>(got);
        r.Have += got;
        return r.Have - r.At >= need;
    };
    // The head comes first because it holds the lengths that tell the entry's size. No bytes left
    // is the normal end of a run.
    if (!fill(HeadBytes))
        return false;
    // A buffer always holds the largest entry (FanInFor): one that does not
    // fit is a damaged run, never a run's end.
    if (SizeOf(r.Buffer + r.At) > r.Capacity) {
        Failure = EIO;
        return false;
    }
    return fill(SizeOf(r.Buffer + r.At));
}

using Emit = void (*)(const std::uint8_t* entry);

std::size_t EntryBound() {
    // The largest entry the current field can give, usually far less than MaxEntryBytes; the arena
    // and the merge buffers are sized by it.
    return EntrySize(Way.Length + 1, MaxKeyBytes);
}

// The most runs merged at once into Room bytes of read buffers.
std::size_t FanInFor(std::size_t room) {
    // Each run gets room for two of the largest entries: with 1 MiB and entries of up to 1,000
    // bytes fit is 524, so the limit of 64 decides. The lower bound of 2 needs room for four such
    // entries, which CountValues provides even for a quarter of the arena.
    const std::size_t fit = room / (2 * EntryBound());
    return std::clamp<std::size_t>(
        std::min<std::size_t>(fit, static_cast<std::size_t>(Limits.FanIn)), 2, MostMerged);
}

// Merges runs First to First + Count - 1 of Set in the order Less with read
// buffers in Room, handing each entry to Out (with Sum, equal values as one
// entry, their counts added).
void MergeRuns(RunSet& set, std::size_t first, std::size_t count, Compare less, bool sum,
               std::span<std::uint8_t> room, Emit out, int fromShare, int toShare) {
    std::array<Reader, MostMerged> readers{};
    std::array<std::uint8_t, MostMerged> heap{};
    // Count must be 1 to MostMerged. Rounding down to 8 keeps the start of each buffer aligned for
    // entry heads.
    const std::size_t each = (room.size() / count) & ~std::size_t{7};
    std::size_t live = 0;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Reader& r = readers[i];
        r.File = &set.Files[first + i];
        r.Buffer = room.data() + i * each;
        r.Capacity = each;
        total += r.File->Size;
        // A run with no entry to give does not enter the heap, so the places 0 to live - 1 all
        // have an entry at hand.
        if (Ready(r))
            heap[live++] = static_cast<std::uint8_t>(i);
    }
    const auto head = [&](std::uint8_t i) { return readers[i].Buffer + readers[i].At; };
    const auto before = [&](std::uint8_t a, std::uint8_t b) {
        const int c = less(head(a), head(b));
        // Equal entries come out in the order of their runs, so the merge gives the same sequence
        // each time.
        return c < 0 || (c == 0 && a < b);
    };
    const auto siftDown = [&](std::size_t i) {
        for (;;) {
            std::size_t least = i;
            const std::size_t l = 2 * i + 1;
            if (l < live && before(heap[l], heap[least]))
                least = l;
            if (l + 1 < live && before(heap[l + 1], heap[least]))
                least = l + 1;
            if (least == i)
                return;
            std::swap(heap[i], heap[least]);
            i = least;
        }
    };
    // Starts at the last place that has a child and goes back to the root, which makes the whole
    // array a heap.
    for (std::size_t i = live / 2; i-- > 0;)
        siftDown(i);
    bool pending = false;
    std::int64_t done = 0;
    std::uint32_t steps = 0;
    while (live > 0 && Failure == 0) {
        const std::uint8_t top = heap[0];
        const std::uint8_t* e = head(top);
        // Taken before the reader moves on: Ready may shift or refill the buffer that E points
        // into.
        const std::size_t size = SizeOf(e);
        if (!sum) {
            out(e);
        } else if (pending && CompareIdent(Pending.data(), e) == 0) {
            // Equal values come one after another in this order, so one pending entry is enough:
            // counts 3, 4 and 2 from three runs leave as a single entry with 9.
            HeadOf(Pending.data()).Count += HeadOf(e).Count;
        } else {
            if (pending)
                out(Pending.data());
            std::memcpy(Pending.data(), e, size);
            pending = true;
        }
        done += static_cast<std::int64_t>(size);
        readers[top].At += size;
        // A finished run is replaced by the heap's last one; either way the root has changed and
        // must sink to its place.
        if (!Ready(readers[top]))
            heap[0] = heap[--live];
        siftDown(0);
        // Asked every 65,536 entries. A stop returns without handing out the pending entry, so
        // callers must look at Stopped before using what was written.
        if ((++steps & 0xFFFF) == 0 &&
            !GoesOn(fromShare + static_cast<int>((toShare - fromShare) * done /
                                                 std::max<std::int64_t>(total, 1))))
            return;
    }
    // The last value has no successor to push it out.
    if (pending && Failure == 0)
        out(Pending.data());
}

// The run being written by MergeInto's Emit.
Writer MergeWriter;
void WriteEntry(const std::uint8_t* e) {
    Put(MergeWriter, e, SizeOf(e));
}

// Merges the first runs of Set into one, so that it holds at most Most.
void ReduceRuns(RunSet& set, std::size_t most, Compare less, bool sum,
                std::span<std::uint8_t> room) {
    // The set needs one free place, as the new run is added before the merged ones go. From 127
    // runs with a fan-in of 64, one pass leaves 127 + 1 - 64 = 64.
    const std::size_t fanIn = FanInFor(room.size());
    while (set.Count > most && Failure == 0 && !Stopped) {
        const std::size_t n = std::min(fanIn, set.Count);
        runtime::TempFile* file = nullptr;
        if (!NewRun(set, file))
            return;
        MergeWriter = {file, WriteBuffer.data(), WriteBuffer.size(), 0};
        // Both shares are the same, so the percentage stands still during this extra work while
        // the callback can still stop it.
        MergeRuns(set, 0, n, less, sum, room, WriteEntry, WalkShare, WalkShare);
        Flush(MergeWriter);
        CloseRuns(set, 0, n);
        // The new run moves down with the rest and ends up last, so the next pass takes runs not
        // merged in this one, as long as there are any.
        std::move(set.Files.begin() + static_cast<std::ptrdiff_t>(n),
                  set.Files.begin() + static_cast<std::ptrdiff_t>(set.Count), set.Files.begin());
        set.Count -= n;
        for (std::size_t i = set.Count; i < set.Count + n && i < MaxRuns; ++i)
            set.Files[i] = {};
    }
}

// --- The table of distinct values

std::span<std::uint8_t> WholeArena() {
    return {Table.Arena.Bytes, Table.Arena.Size};
}

// Slots must be a power of two and their 8 bytes each must fit the arena. The entries' bytes stay,
// but they are forgotten, so GrowSlots has to remember Used and Entries itself.
void ClearTable(std::uint32_t slots) {
    Table.Used = 0;
    Table.Entries = 0;
    Table.Slots = slots;
    Table.Slot = reinterpret_cast<std::uint64_t*>(Table.Arena.Bytes + Table.Arena.Size -
                                                  std::size_t{slots} * 8);
    std::fill_n(Table.Slot, slots, std::uint64_t{0});
}

// For a value known to be absent: it looks for the first free slot and compares nothing. At least
// one slot must be free, or the loop would not end.
void PlaceInSlots(std::uint64_t hash, std::size_t offset) {
    const std::uint32_t mask = Table.Slots - 1;
    std::uint32_t i = static_cast<std::uint32_t>(hash) & mask;
    while (Table.Slot[i] != 0)
        i = (i + 1) & mask;
    Table.Slot[i] = (hash & 0xFFFFFFFF00000000ull) | (offset / 4 + 1);
}

// The slots doubled when the entries leave room for them; the entries
// stay where they are.
bool GrowSlots() {
    const std::size_t slots = std::size_t{Table.Slots} * 2;
    const std::size_t used = Table.Used;
    const std::uint32_t entries = Table.Entries;
    // The larger slots reach further down into the arena, so they may not touch the entries' end.
    // On false nothing has changed and the table still works.
    if (slots > 0x40000000u || used + slots * 8 > Table.Arena.Size)
        return false;
    ClearTable(static_cast<std::uint32_t>(slots));
    // The old slots lie inside the new ones and were wiped, so the places are found again by
    // walking the entries.
    for (std::size_t at = 0; at < used; at += SizeOf(Table.Arena.Bytes + at))
        PlaceInSlots(Hash(IdentityOf(Table.Arena.Bytes + at)), at);
    Table.Used = used;
    Table.Entries = entries;
    return true;
}

// The entries' offsets, in the place of the slots, in the order Less.
// The key of a row's sort: the count and the sort key's first 16 bytes
// (a number's sign, exponent and a dozen digits), most of the order in
// three numbers; equal ones go to the whole entries.
struct RowKey {
    // Inverting the count puts the largest first in an ascending sort: 5 becomes 0xFFFFFFFA and 3
    // becomes 0xFFFFFFFC, so 5 precedes 3.
    std::uint64_t High; // the count, inverted, and the key's bytes 0 to 3
    std::uint64_t Mid;  // its bytes 4 to 11
    std::uint32_t Low;  // its bytes 12 to 15
    std::uint32_t Offset;
};
static_assert(sizeof(RowKey) == 24);

RowKey RowKeyOf(const std::uint8_t* base, std::uint32_t offset) {
    const std::uint8_t* e = base + offset;
    // A shorter key is filled up with zeros. It may then tie with one that really ends in zeros,
    // and the comparison of the whole entries settles that.
    std::array<std::uint8_t, 16> prefix{};
    const std::span<const std::uint8_t> order = OrderOf(e);
    std::copy_n(order.begin(), std::min<std::size_t>(order.size(), 16), prefix.begin());
    // The first byte goes highest, so comparing the numbers gives the same order as comparing the
    // bytes.
    const auto bigEndian = [&](std::size_t from) {
        return std::uint32_t{prefix[from]} << 24 | std::uint32_t{prefix[from + 1]} << 16 |
               std::uint32_t{prefix[from + 2]} << 8 | prefix[from + 3];
    };
    return {std::uint64_t{~HeadOf(e).Count} << 32 | bigEndian(0),
            std::uint64_t{bigEndian(4)} << 32 | bigEndian(8), bigEndian(12), offset};
}

// Sorts the rows' keys and leaves their offsets, in order, in the keys' place.
std::uint32_t* SortRowKeys(RowKey* keys, std::size_t n, const std::uint8_t* base) {
    std::sort(keys, keys + n, [&](const RowKey& a, const RowKey& b) {
        if (a.High != b.High)
            return a.High < b.High;
        if (a.Mid != b.Mid)
            return a.Mid < b.Mid;
        if (a.Low != b.Low)
            return a.Low < b.Low;
        return CompareRows(base + a.Offset, base + b.Offset) < 0;
    });
    auto* offsets = reinterpret_cast<std::uint32_t*>(keys);
    for (std::size_t i = 0; i < n; ++i)
        offsets[i] = keys[i].Offset;
    return offsets;
}

// The entries' offsets, in the place of the slots, in the order Less.
std::uint32_t* SortedEntries(Compare less) {
    // Both sorts work in the slots' room, so lookups are over once this was called; the table must
    // be cleared before anything is inserted again. The entries themselves do not move.
    const std::uint8_t* base = Table.Arena.Bytes;
    const std::size_t room = std::size_t{Table.Slots} * 8;
    // A key takes 24 bytes where a slot has 8, so this way needs at most a third as many entries
    // as slots: 1,365 with 4,096 slots. Otherwise the plain offsets are sorted below.
    if (less == CompareRows && Table.Entries * sizeof(RowKey) <= room) {
        auto* keys = reinterpret_cast<RowKey*>(Table.Slot);
        std::size_t k = 0;
        for (std::size_t at = 0; at < Table.Used; at += SizeOf(base + at))
            keys[k++] = RowKeyOf(base, static_cast<std::uint32_t>(at));
        return SortRowKeys(keys, k, base);
    }
    if (less == CompareIdent) {
        // By hash and place, then the entries of one hash by their bytes.
        auto* keys = reinterpret_cast<std::uint64_t*>(Table.Slot);
        std::size_t k = 0;
        // The hash in the high half makes the sort of plain numbers follow CompareIdent's first
        // criterion; place / 4 in the low half leads back to the entry.
        for (std::size_t at = 0; at < Table.Used; at += SizeOf(base + at))
            keys[k++] = std::uint64_t{HeadOf(base + at).Hash} << 32 | at / 4;
        std::sort(keys, keys + k);
        auto* offsets = reinterpret_cast<std::uint32_t*>(keys);
        for (std::size_t i = 0; i < k;) {
            std::size_t j = i + 1;
            // Different values with the same 32 bits of hash are put in CompareIdent's order.
            // Without it the merge might not meet equal values side by side and would leave them
            // as two rows.
            while (j < k && keys[j] >> 32 == keys[i] >> 32)
                ++j;
            if (j - i > 1)
                std::sort(keys + i, keys + j, [&](std::uint64_t a, std::uint64_t b) {
                    return CompareIdent(base + (a & 0xFFFFFFFFu) * 4,
                                        base + (b & 0xFFFFFFFFu) * 4) < 0;
                });
            i = j;
        }
        for (std::size_t i = 0; i < k; ++i)
            offsets[i] = static_cast<std::uint32_t>((keys[i] & 0xFFFFFFFFu) * 4);
        return offsets;
    }
    auto* offsets = reinterpret_cast<std::uint32_t*>(Table.Slot);
    std::size_t k = 0;
    for (std::size_t at = 0; at < Table.Used; at += SizeOf(base + at))
        offsets[k++] = static_cast<std::uint32_t>(at);
    std::sort(offsets, offsets + k,
              [&](std::uint32_t a, std::uint32_t b) { return less(base + a, base + b) < 0; });
    return offsets;
}

// The table out as a run sorted by value, and emptied.
void Spill() {
    if (Table.Entries == 0 || Failure != 0)
        return;
    // Entries is still the count of the offsets, as sorting leaves it alone; the table is cleared
    // only after the last entry was copied out.
    const std::uint32_t* offsets = SortedEntries(CompareIdent);
    runtime::TempFile* file = nullptr;
    if (!NewRun(ByValue, file))
        return;
    Writer w{file, WriteBuffer.data(), WriteBuffer.size(), 0};
    for (std::uint32_t i = 0; i < Table.Entries; ++i) {
        const std::uint8_t* e = Table.Arena.Bytes + offsets[i];
        Put(w, e, SizeOf(e));
    }
    Flush(w);
    // The table's room is free: more runs than can stay open merged in it.
    if (ByValue.Count + 1 >= MaxRuns)
        ReduceRuns(ByValue, MaxRuns / 2, CompareIdent, true, WholeArena());
    ClearTable(FirstSlots);
}

std::size_t MakeOrder(const Identity& id, std::span<const std::uint8_t> record) {
    if (id.State != CountedState::Value) {
        // One byte is the whole key of a null or empty value, which sets it apart from values by
        // its first byte.
        KeyBuffer[0] = id.State == CountedState::Null ? NullKey : EmptyKey;
        return 1;
    }
    if (Way.Keys)
        return MakeKey(record, std::span<std::uint8_t, MaxKeyBytes>(KeyBuffer));
    // Without the sort's keys the stored bytes stand in, cut to the key's size; values alike up to
    // there are told apart by CompareIdent.
    KeyBuffer[0] = ValueKey;
    const std::size_t n = std::min(id.Length, MaxKeyBytes - 1);
    std::copy_n(id.Bytes, n, KeyBuffer.begin() + 1);
    return n + 1;
}

void Insert(const Identity& id, std::uint64_t hash, std::span<const std::uint8_t> record) {
    // The key is made before any spill. A spill does not touch KeyBuffer or the bytes of the
    // value, which lie outside the arena.
    const std::size_t orderLength = MakeOrder(id, record);
    const std::size_t size = EntrySize(id.Length, orderLength);
    // Slots are doubled from half full on. When the arena has no room for that, the table goes on
    // up to three quarters full and then spills: 4,096 slots take 3,072 entries. The free quarter
    // keeps the probes short and sure to end.
    if (Table.Entries + 1 > Table.Slots / 2 && !GrowSlots() &&
        Table.Entries + 1 > Table.Slots / 4 * 3)
        Spill();
    // Tested after the slots may have grown, as they take their room from the same gap.
    if (Table.Used + size > Table.Arena.Size - std::size_t{Table.Slots} * 8)
        Spill();
    // Still no room after a spill means that the entry does not fit an empty table. A spill that
    // failed leaves its own error standing.
    if (Failure == 0 && Table.Used + size > Table.Arena.Size - std::size_t{Table.Slots} * 8)
        Failure = E2BIG;
    if (Failure != 0)
        return;
    std::uint8_t* e = Table.Arena.Bytes + Table.Used;
    EntryHead& head = HeadOf(e);
    // The value starts with the record at hand, so its count is 1; later records with the same
    // value raise it in AddRecord.
    head = {1,
            static_cast<std::uint32_t>(hash >> 32),
            static_cast<std::uint16_t>(id.Length),
            static_cast<std::uint16_t>(orderLength),
            static_cast<std::uint8_t>(id.State),
            id.Flags,
            0};
    if (id.Length > 0)
        std::memcpy(e + HeadBytes, id.Bytes, id.Length);
    std::memcpy(e + HeadBytes + id.Length, KeyBuffer.data(), orderLength);
    PlaceInSlots(hash, Table.Used);
    Table.Used += size;
    ++Table.Entries;
}

void AddRecord(std::span<const std::uint8_t> record) {
    // The path of each record: its value's bytes, their hash, a probe, and then either one more on
    // an entry's count or a new entry.
    const Identity id = Identify(record);
    const std::uint64_t hash = Hash(id);
    const std::uint32_t mask = Table.Slots - 1;
    const std::uint64_t high = hash & 0xFFFFFFFF00000000ull;
    // The probe starts at the hash's low bits and ends at a free slot, which proves the value
    // absent, since entries are not removed one by one.
    for (std::uint32_t i = static_cast<std::uint32_t>(hash) & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = Table.Slot[i];
        if (slot == 0)
            break;
        // The tag in the slot turns away nearly every other value without touching its entry.
        if ((slot & 0xFFFFFFFF00000000ull) != high)
            continue;
        std::uint8_t* e = Table.Arena.Bytes + ((slot & 0xFFFFFFFFull) - 1) * 4;
        EntryHead& head = HeadOf(e);
        if (head.IdentLength == id.Length && head.State == static_cast<std::uint8_t>(id.State) &&
            head.Flags == id.Flags && SameBytes(e + HeadBytes, id.Bytes, id.Length)) {
            ++head.Count;
            return;
        }
    }
    Insert(id, hash, record);
}

// --- The numbers' sum and range, over each distinct value once

bool NumberOf(std::span<const std::uint8_t> record, ConditionNumber& number) {
    double value = 0;
    const std::span<const std::uint8_t> stored = StoredBytes(record, Way.Field);
    // Text numbers are read from their stored bytes; the binary kinds are first written as text
    // and then parsed, so that both arrive as decimal digits. False means that the value stays out
    // of the sum.
    if (ClassOf(Way.Field) == ValueClass::Number)
        return ReadStoredNumber(stored, number, value) == StoredNumber::Valid;
    NumberText text;
    FormatNumber(Descriptors[static_cast<std::size_t>(Way.Field)], stored, text);
    return ParseNumber(text.View(), number, value);
}

// On false V may have been multiplied part of the way, so callers must give up the result.
bool Times10(Int128& v, int times) {
    for (int i = 0; i < times; ++i)
        if (__builtin_mul_overflow(v, 10, &v))
            return false;
    return true;
}

void AddToSum(const ConditionNumber& number, std::uint32_t count) {
    const int digits = number.Whole + number.Fraction;
    // One such value gives up the sum of the whole field, and FinishSummary then shows neither sum
    // nor mean.
    if (digits > MaxSumDigits) {
        Stats.Overflow = true;
        return;
    }
    Int128 m = 0;
    for (int i = 0; i < digits; ++i)
        m = m * 10 + (number.Digits[static_cast<std::size_t>(i)] - '0');
    bool ok = true;
    // The side with fewer decimals is scaled up. With Sum 15 at Scale 1 (1.5) and 0.25 held by two
    // records, Sum becomes 150 at Scale 2, m is 25, the product 50, and the new Sum 200 means
    // 2.00.
    if (number.Fraction > Stats.Scale) {
        ok = Times10(Stats.Sum, number.Fraction - Stats.Scale);
        Stats.Scale = number.Fraction;
    } else {
        ok = Times10(m, Stats.Scale - number.Fraction);
    }
    Int128 product = 0;
    // Each distinct value comes once with its whole count, so a multiplication stands for adding
    // it record by record.
    ok = ok && !__builtin_mul_overflow(m, static_cast<Int128>(count), &product);
    if (number.Negative)
        product = -product;
    ok = ok && !__builtin_add_overflow(Stats.Sum, product, &Stats.Sum);
    if (!ok)
        Stats.Overflow = true;
    Stats.Summed += count;
}

// Whether a D field's 8 digits are a day of the calendar (the sort takes
// any 8 digits as a date).
bool RealDate(std::span<const std::uint8_t> record) {
    const std::span<const std::uint8_t> d = StoredBytes(record, Way.Field);
    if (d.size() < 8 ||
        !std::all_of(d.begin(), d.begin() + 8, [](std::uint8_t b) { return b >= '0' && b <= '9'; }))
        return false;
    const auto number = [&](std::size_t from, std::size_t n) {
        int v = 0;
        for (std::size_t i = from; i < from + n; ++i)
            v = v * 10 + (d[i] - '0');
        return v;
    };
    const int year = number(0, 4);
    const int month = number(4, 2);
    const int day = number(6, 2);
    // February has 29 here and the last line takes the day back in common years: 19000229 is
    // refused and 20000229 passes.
    constexpr std::array<int, 12> days = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > days[static_cast<std::size_t>(month - 1)])
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month != 2 || day < 29 || leap;
}

// One distinct value with its whole count: the summary's counts, range and sum.
void NoteEntry(const std::uint8_t* e) {
    const EntryHead& head = HeadOf(e);
    // Must see each distinct value exactly once, with its final count. Hence it runs on the
    // unspilled table or on the summed merge, not during the walk.
    ++Summary.Rows;
    Summary.LargestCount = std::max<std::int64_t>(Summary.LargestCount, head.Count);
    switch (static_cast<CountedState>(head.State)) {
    case CountedState::Empty:
        Summary.Empty = head.Count;
        return;
    case CountedState::Null:
        Summary.Null = head.Count;
        return;
    case CountedState::Value:
        ++Summary.Values;
        break;
    }
    const std::span<const std::uint8_t> order = OrderOf(e);
    // The key's first byte tells whether the sort takes the bytes as a value; what it does not
    // take stays out of range and sum but was counted above.
    if ((!Stats.Numbers && !Stats.Dates) || order.empty() || order[0] != ValueKey)
        return;
    if (Descriptors[static_cast<std::size_t>(Way.Field)].Kind == FieldKind::Date &&
        !RealDate(RecordOf(e)))
        return;
    const std::size_t size = SizeOf(e);
    // The first entry sets both ends, as the buffers hold nothing to compare with until HaveRange
    // is true.
    if (!Stats.HaveRange || CompareBytes(order, OrderOf(Smallest.data())) < 0)
        std::memcpy(Smallest.data(), e, size);
    if (!Stats.HaveRange || CompareBytes(order, OrderOf(Largest.data())) > 0)
        std::memcpy(Largest.data(), e, size);
    Stats.HaveRange = true;
    ConditionNumber number;
    if (Stats.Numbers && NumberOf(RecordOf(e), number))
        AddToSum(number, head.Count);
}

// Digits with a comma every three before the point, Decimals after it.
void PutGrouped(SummaryText& text, bool negative, std::string_view whole, std::string_view fraction,
                int decimals) {
    if (negative)
        text.Append('-');
    if (whole.empty())
        whole = "0";
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A comma goes where a multiple of three digits is left: for 1234567 before the 2nd and
        // the 5th digit, giving 1,234,567.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            text.Append(',');
        text.Append(whole[i]);
    }
    // A fraction longer than Decimals is shown whole, a shorter one is filled with zeros: "5" with
    // 2 decimals becomes ".50".
    const std::size_t shown = std::max(fraction.size(), static_cast<std::size_t>(decimals));
    if (shown == 0)
        return;
    text.Append('.');
    for (std::size_t i = 0; i < shown; ++i)
        text.Append(i < fraction.size() ? fraction[i] : '0');
}

// The most digits after the point a sum or mean is written with: a value
// of a field of 255 bytes has fewer (a damaged header's decimals are cut).
inline constexpr int MaxScale = 255;

void PutScaled(SummaryText& text, Int128 v, int scale, int decimals) {
    const bool negative = v < 0;
    scale = std::clamp(scale, 0, MaxScale);
    // The 39 digits of the largest magnitude, the zeros of the scale and
    // the one before the point.
    std::array<char, 40 + MaxScale> digits{};
    std::size_t n = 0;
    // Negating in the unsigned type is defined for the most negative value too.
    const UInt128 magnitude =
        negative ? UInt128{0} - static_cast<UInt128>(v) : static_cast<UInt128>(v);
    // Goes on until there is a digit before the point: 5 at scale 2 gives the digits 005, split
    // into "0" and "05" for 0.05.
    for (UInt128 a = magnitude; a != 0 || n <= static_cast<std::size_t>(scale); a /= 10)
        digits[n++] = static_cast<char>('0' + static_cast<int>(a % 10));
    std::reverse(digits.begin(), digits.begin() + static_cast<std::ptrdiff_t>(n));
    const std::string_view all(digits.data(), n);
    const std::size_t point = n - static_cast<std::size_t>(scale);
    std::string_view whole = all.substr(0, point);
    while (whole.size() > 1 && whole.front() == '0')
        whole.remove_prefix(1);
    PutGrouped(text, negative && v != 0, whole, all.substr(point), decimals);
}

// The decimals to show at least; Currency and the integer kinds have a fixed number and do not
// take the header's.
int FieldDecimals() {
    const FieldDescriptor& field = Descriptors[static_cast<std::size_t>(Way.Field)];
    switch (field.Kind) {
    case FieldKind::Currency:
        return 4;
    case FieldKind::Integer:
    case FieldKind::FlippedInteger:
        return 0;
    default:
        return field.FieldDecimals;
    }
}

void PutRangeValue(SummaryText& text, const std::uint8_t* e) {
    const std::span<const std::uint8_t> record = RecordOf(e);
    ConditionNumber number;
    // The digits are taken as stored, without a detour through a double, so a long number keeps
    // them all. Anything not read as a number is shown as the field shows it, without outer
    // blanks.
    if (Stats.Numbers && NumberOf(record, number)) {
        const std::string_view digits(number.Digits.data(), number.Whole + number.Fraction);
        PutGrouped(text, number.Negative, digits.substr(0, number.Whole),
                   digits.substr(number.Whole), Stats.Decimals);
        return;
    }
    ShownText shown;
    std::string_view value;
    ShowField(record, Way.Field, shown, value);
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ')
        value.remove_suffix(1);
    text.Assign(value);
}

void FinishSummary() {
    Summary.Range = Stats.HaveRange;
    if (Stats.HaveRange) {
        PutRangeValue(Summary.Smallest, Smallest.data());
        PutRangeValue(Summary.Largest, Largest.data());
    }
    // No number read or an overflow leaves Sum false; the range is given nonetheless, as it rests
    // on the keys and not on adding up.
    if (!Stats.Numbers || Stats.Summed == 0 || Stats.Overflow)
        return;
    Summary.Sum = true;
    const int decimals = std::max(Stats.Decimals, Stats.Scale);
    PutScaled(Summary.SumText, Stats.Sum, Stats.Scale, decimals);
    // At least two decimals for the mean, so that whole numbers do not lose it to rounding.
    const int meanScale = std::max(decimals, 2);
    Int128 scaled = Stats.Sum;
    // If the scaled sum does not fit, the mean stays blank while the sum is still shown.
    if (!Times10(scaled, meanScale - Stats.Scale))
        return;
    const Int128 n = Stats.Summed;
    Int128 q = scaled / n;
    const Int128 r = scaled % n;
    // Rounds halves away from zero. Sum 2 over 3 records: 200 / 3 is 66 with 2 left, and 4 >= 3
    // makes 67, so 0.67; for -2 it is -0.67.
    if (2 * (r < 0 ? -r : r) >= n)
        q += scaled < 0 ? -1 : 1;
    PutScaled(Summary.MeanText, q, meanScale, meanScale);
}

// --- The second stage: the distinct values by count

void SpillRows() {
    // The keys from Low to Top are the rows not yet written; sorting them in place leaves the
    // entries where they are until they are copied out.
    const std::size_t n = (Rows.Top - Rows.Low) / sizeof(RowKey);
    if (n == 0 || Failure != 0)
        return;
    const std::uint8_t* base = Table.Arena.Bytes;
    const std::uint32_t* offsets =
        SortRowKeys(reinterpret_cast<RowKey*>(Table.Arena.Bytes + Rows.Low), n, base);
    runtime::TempFile* file = nullptr;
    if (!NewRun(ByCount, file))
        return;
    Writer w{file, WriteBuffer.data(), WriteBuffer.size(), 0};
    for (std::size_t i = 0; i < n; ++i)
        Put(w, base + offsets[i], SizeOf(base + offsets[i]));
    Flush(w);
    // The part above Base is empty again. Below it lie the read buffers of the merge that is
    // feeding AddRow, which must not be touched.
    Table.Used = Rows.Base;
    Rows.Low = Rows.Top;
    // This merge runs inside the one over ByValue. It adds nothing up, so it leaves Pending, which
    // belongs to the outer merge, alone, and its room starts at Base.
    if (ByCount.Count + 1 >= MaxRuns)
        ReduceRuns(ByCount, MaxRuns / 2, CompareRows, false,
                   WholeArena().subspan(Rows.Base, Rows.Top - Rows.Base));
}

void AddRow(const std::uint8_t* e) {
    // Noted before the entry is stored, so the summary covers each row whether it ends in the
    // arena or in a file.
    NoteEntry(e);
    const std::size_t size = SizeOf(e);
    // Entry and key need room together, as one grows up and the other down into the same gap.
    if (Table.Used + size + sizeof(RowKey) > Rows.Low)
        SpillRows();
    if (Failure != 0)
        return;
    std::memcpy(Table.Arena.Bytes + Table.Used, e, size);
    Rows.Low -= sizeof(RowKey);
    const RowKey key = RowKeyOf(Table.Arena.Bytes, static_cast<std::uint32_t>(Table.Used));
    std::memcpy(Table.Arena.Bytes + Rows.Low, &key, sizeof key);
    Table.Used += size;
}

Writer PlacesWriter;
std::int64_t RowBytes = 0;
void WriteRow(const std::uint8_t* e) {
    const std::size_t size = SizeOf(e);
    Put(MergeWriter, e, size);
    // The row's start is written before RowBytes moves past it: rows of 28, 32 and 28 bytes have
    // the places 0, 28 and 60.
    Put(PlacesWriter, &RowBytes, 8);
    RowBytes += static_cast<std::int64_t>(size);
}

// After the walk: the rows in order, in the arena or in files.
void FinishRows() {
    // Nothing was spilled: the table holds each value with its whole count. It is passed to
    // NoteEntry in value order, the order in which the merge below delivers, and then sorted again
    // as rows.
    if (ByValue.Count == 0) {
        const std::uint32_t entries = Table.Entries;
        const std::uint32_t* offsets = SortedEntries(CompareIdent);
        for (std::uint32_t i = 0; i < entries; ++i)
            NoteEntry(Table.Arena.Bytes + offsets[i]);
        Rows.Offsets = SortedEntries(CompareRows);
        return;
    }
    // The rest of the table becomes a run too, so that every count is in the merge.
    Spill();
    // A quarter of the arena takes the read buffers and the rest collects rows. The runs are first
    // brought down to what that quarter can merge at once, while the whole arena is still free.
    const std::size_t quarter = (Table.Arena.Size / 4) & ~std::size_t{7};
    ReduceRuns(ByValue, FanInFor(quarter), CompareIdent, true, WholeArena());
    if (Failure != 0 || Stopped)
        return;
    Rows.Base = quarter;
    Rows.Top = Table.Arena.Size & ~std::size_t{7};
    Rows.Low = Rows.Top;
    Table.Used = Rows.Base;
    MergeRuns(ByValue, 0, ByValue.Count, CompareIdent, true, WholeArena().first(quarter), AddRow,
              WalkShare, 95);
    CloseRuns(ByValue, 0, ByValue.Count);
    ByValue.Count = 0;
    if (Failure != 0 || Stopped)
        return;
    // All rows fitted into the arena, so their offsets suffice and no row file is made.
    if (ByCount.Count == 0) {
        const std::size_t n = (Rows.Top - Rows.Low) / sizeof(RowKey);
        Rows.Offsets = SortRowKeys(reinterpret_cast<RowKey*>(Table.Arena.Bytes + Rows.Low), n,
                                   Table.Arena.Bytes);
        return;
    }
    // The last rows go out as a run, which frees the whole arena for the final merge.
    SpillRows();
    ReduceRuns(ByCount, FanInFor(Table.Arena.Size), CompareRows, false, WholeArena());
    if (Failure != 0 || Stopped)
        return;
    Failure = runtime::CreateTempFile(Rows.Entries);
    if (Failure == 0)
        Failure = runtime::CreateTempFile(Rows.Places);
    if (Failure != 0)
        return;
    // Set as soon as both files exist; if the merge then fails or is stopped, Ended drops the rows
    // again.
    Rows.InFiles = true;
    MergeWriter = {&Rows.Entries, WriteBuffer.data(), WriteBuffer.size(), 0};
    PlacesWriter = {&Rows.Places, OffsetBuffer.data(), OffsetBuffer.size(), 0};
    RowBytes = 0;
    MergeRuns(ByCount, 0, ByCount.Count, CompareRows, false, WholeArena(), WriteRow, 95, 100);
    Flush(MergeWriter);
    Flush(PlacesWriter);
    CloseRuns(ByCount, 0, ByCount.Count);
    ByCount.Count = 0;
}

// --- The walks over the records

template <typename Visit>
void WalkFile(const CountChoice& choice, Visit visit) {
    // Reads the file's records in their own order, 1 to RecordCount, with the filters of the
    // choice applied here. It ends early at a short read, a failure or a stop.
    const std::size_t length = Way.RecordLength;
    const std::int32_t total = TableHeader.RecordCount;
    const auto perBlock = static_cast<std::int32_t>(std::max<std::size_t>(BlockBytes / length, 1));
    for (std::int32_t first = 1; first <= total && total > 0;) {
        const std::int32_t n = std::min(perBlock, total - first + 1);
        const std::int32_t whole = ReadRecords(first, n, Block, ReadFailure::Report);
        if (choice.Test != nullptr)
            BeginRecordBlock({Block.data(), static_cast<std::size_t>(whole) * length},
                             static_cast<std::size_t>(whole));
        for (std::int32_t r = 0; r < whole && Failure == 0; ++r) {
            const std::span<const std::uint8_t> record(
                Block.data() + static_cast<std::size_t>(r) * length, length);
            if (choice.HideDeleted && record[0] == DeletedFlag)
                continue;
            if (choice.Test != nullptr && !choice.Test(record))
                continue;
            // Counts the records that passed the filters, which are the ones visited.
            ++Summary.Records;
            visit(record);
        }
        EndRecordBlock();
        if (whole < n || Failure != 0)
            return;
        first += n;
        // The records read so far as a share of 80 percent: 250 of 1,000 give 20.
        if (!GoesOn(static_cast<int>(std::int64_t{WalkShare} * (first - 1) / total)))
            return;
    }
}

// Follows the order in force. It is not given the choice, so neither HideDeleted nor Test is
// looked at here: each record the order holds is visited.
template <typename Visit>
void WalkOrder(Visit visit) {
    const std::size_t length = Way.RecordLength;
    const auto perBlock = static_cast<std::int32_t>(std::max<std::size_t>(BlockBytes / length, 1));
    const std::int32_t start = FirstPosition();
    for (std::int32_t p = start; p != 0 && HoldsPosition(p);) {
        // Neighbours in the order that also follow each other in the file are read at once; with
        // none such a read brings one record.
        const std::int32_t n = ConsecutiveRun(p, perBlock, false);
        const std::int32_t whole = ReadRecords(RecordAt(p), n, Block, ReadFailure::Report);
        for (std::int32_t r = 0; r < whole && Failure == 0; ++r) {
            ++Summary.Records;
            visit(std::span<const std::uint8_t>(Block.data() + static_cast<std::size_t>(r) * length,
                                                length));
        }
        if (whole < n || Failure != 0)
            return;
        // Steps to the run's last position, from which NextPosition goes on to the next run or
        // tells that the order ends.
        p = StepPosition(p, n - 1);
        if (!NextPosition(p, false) || !GoesOn(ShareDone(start, p, false) * WalkShare / 100))
            return;
    }
}

template <typename Visit>
void Walk(const CountChoice& choice, Visit visit) {
    if (choice.WalkOrder)
        WalkOrder(visit);
    else
        WalkFile(choice, visit);
}

// --- Memo fields: empty or not, and the lengths

std::int64_t MemoLength(std::span<const std::uint8_t> record) {
    const MemoRecord memo = LocateMemo(MemoBlock(StoredBytes(record, Way.Field)));
    // -1 keeps a memo that could not be located out of the lengths; CountMemo has already counted
    // it as a value.
    if (memo.Status != MemoStatus::Found)
        return -1;
    // A length known beforehand saves reading the text; otherwise the chunks are read and added
    // up.
    if (memo.Length >= 0)
        return memo.Length;
    std::int64_t length = 0;
    for (;;) {
        const MemoChunk chunk = ReadMemo(memo, length);
        length += static_cast<std::int64_t>(chunk.Bytes.size());
        // An empty chunk ends the loop as well, since the next read would start at the same place
        // and never get on.
        if (chunk.End || chunk.Bytes.empty())
            return length;
    }
}

void CountMemo(std::span<const std::uint8_t> record) {
    if (Way.Nullable && IsNull(record, Way.Field)) {
        ++Summary.Null;
        return;
    }
    if (FieldEmpty(record, Way.Field)) {
        ++Summary.Empty;
        return;
    }
    ++Summary.Values;
    const std::int64_t length = MemoLength(record);
    if (length < 0)
        return;
    // The first memo measured sets Shortest, as its start value of 0 would beat every real length.
    Summary.Shortest = Summary.MemosMeasured == 0 ? length : std::min(Summary.Shortest, length);
    Summary.Longest = std::max(Summary.Longest, length);
    Summary.TotalLength += length;
    ++Summary.MemosMeasured;
}

void FinishMemoRows() {
    MemoRowCount = 0;
    // Equal counts in the sort's order: null, the empty value, the memos.
    const std::array<MemoRow, 3> rows{{{CountedState::Null, Summary.Null},
                                       {CountedState::Empty, Summary.Empty},
                                       {CountedState::Value, Summary.Values}}};
    for (const MemoRow& row : rows)
        if (row.Count > 0)
            MemoRows[MemoRowCount++] = row;
    // Stable, so that states with equal counts keep the order above: with 4 nulls, 9 empties and 4
    // memos the rows are empty, null, memo.
    std::stable_sort(MemoRows.begin(), MemoRows.begin() + static_cast<std::ptrdiff_t>(MemoRowCount),
                     [](const MemoRow& a, const MemoRow& b) { return a.Count > b.Count; });
    Summary.Rows = static_cast<std::int64_t>(MemoRowCount);
    Summary.LargestCount = MemoRowCount > 0 ? MemoRows[0].Count : 0;
}

bool Ended() {
    if (Failure == 0 && !Stopped)
        return false;
    // StopCounts drops the files, the arena and the summary, so a count that did not finish leaves
    // no partial rows. A stop leaves error 0, by which it can be told from a failure.
    const int failure = Stopped ? 0 : Failure;
    StopCounts();
    Failure = failure;
    return true;
}

} // namespace

bool CountValues(const CountChoice& choice, CountProgress progress) {
    // The whole course: drop the last result, settle the field's layout, walk the records into the
    // table, order the rows, and write the summary. False means no result, and CountsError is then
    // 0 if the callback stopped it. The result stands until StopCounts or the next call.
    StopCounts();
    Failure = 0;
    Stopped = false;
    RunsWritten = 0;
    Progress = progress;
    Stats = {};
    const std::int16_t n = choice.Field;
    if (n < 1 || n > FieldCount || TableHeader.RecordLength <= 0) {
        Failure = EINVAL;
        return false;
    }
    const FieldDescriptor& field = Descriptors[static_cast<std::size_t>(n)];
    Way = {};
    Way.Field = n;
    // FieldOffsets counts the record's first byte as 1, while Offset indexes a span from 0.
    Way.Offset = FieldOffsets[static_cast<std::size_t>(n)] - 1u;
    Way.RecordLength = static_cast<std::size_t>(TableHeader.RecordLength);
    Way.Length = std::min<std::size_t>(field.FieldLength,
                                       Way.RecordLength - std::min(Way.Offset, Way.RecordLength));
    Way.Nullable = field.NullBit >= 0;
    Way.VarLength = field.VarLengthBit >= 0 && Way.Length > 0;
    const ValueClass kind = ClassOf(n);
    Way.PlainText = kind == ValueClass::Text && !Way.VarLength;
    Way.Logical = kind == ValueClass::Logical;
    Summary.Field = n;

    // Memo values are not told apart: such a field needs neither arena nor runs, just three
    // counters and the lengths.
    if (kind == ValueClass::Memo || kind == ValueClass::BinaryMemo) {
        Summary.Memo = true;
        Walk(choice, CountMemo);
        if (Ended())
            return false;
        FinishMemoRows();
        return true;
    }
    Stats.Numbers = kind == ValueClass::Number || kind == ValueClass::Integer ||
                    kind == ValueClass::Currency || kind == ValueClass::Double;
    Stats.Dates = kind == ValueClass::Date || kind == ValueClass::DateTime;
    Stats.Decimals = FieldDecimals();
    // Must come before the walk, as MakeOrder makes a key for each new value. If the keys cannot
    // be had, the stored bytes order the rows.
    Way.Keys = PrepareKeys(n) == 0;
    // Room for every record's value when the table is small, else the limit.
    const std::size_t need =
        static_cast<std::size_t>(TableHeader.RecordCount) * (EntryBound() + 24) + MinTableBytes;
    // At least room for the first slots and for the merge's buffers of
    // the largest entries.
    const std::size_t size = std::max(
        std::clamp((need + 0xFFFFF) & ~std::size_t{0xFFFFF}, MinTableBytes, Limits.TableBytes),
        std::size_t{FirstSlots} * 8 + 16 * EntryBound());
    Failure = runtime::MapScratch(Table.Arena, size);
    if (Failure != 0)
        return false;
    ClearTable(FirstSlots);
    Walk(choice, AddRecord);
    if (Ended())
        return false;
    const std::int64_t records = Summary.Records;
    FinishRows();
    if (Ended())
        return false;
    Summary.Records = records;
    FinishSummary();
    return true;
}

int CountsError() {
    // An errno value, kept through StopCounts; the next count clears it.
    return Failure;
}

const CountsSummary& CountsResult() {
    return Summary;
}

bool CountedRow(std::int64_t row, CountedRowRecord& out) {
    out = {};
    // Rows is 0 once the counts are dropped, so a late call ends here before it touches the arena
    // or the files.
    if (row < 0 || row >= Summary.Rows)
        return false;
    if (Summary.Memo) {
        out.State = MemoRows[static_cast<std::size_t>(row)].State;
        out.Count = MemoRows[static_cast<std::size_t>(row)].Count;
        return true;
    }
    const std::uint8_t* e = nullptr;
    if (!Rows.InFiles) {
        e = Table.Arena.Bytes + Rows.Offsets[row];
    } else {
        std::int64_t place = Ahead.NextPlace;
        std::size_t got = 0;
        // Rows asked for in turn skip this read, as the last row's end is the next one's start.
        // Any other row has its place looked up, 8 bytes at row * 8.
        if (row != Ahead.NextRow &&
            (runtime::ReadTempFile(Rows.Places, row * 8, &place, 8, got) != 0 || got != 8))
            return false;
        // The entry from the window, read again from its place when it
        // does not hold it whole.
        const auto within = [&](std::size_t n) {
            return place >= Ahead.Start &&
                   place + static_cast<std::int64_t>(n) <=
                       Ahead.Start + static_cast<std::int64_t>(Ahead.Length);
        };
        const auto refill = [&] {
            Ahead.Start = place;
            Ahead.Length = 0;
            return runtime::ReadTempFile(Rows.Entries, place, Window.data(), Window.size(),
                                         Ahead.Length) == 0;
        };
        // The head must be in the window before its lengths can give the size; the whole entry is
        // checked after that. An entry cut by the window's end makes the window start anew at its
        // place.
        if (!within(HeadBytes) && (!refill() || !within(HeadBytes)))
            return false;
        const std::uint8_t* at = Window.data() + (place - Ahead.Start);
        const std::size_t size = SizeOf(at);
        if (!within(size)) {
            if (!refill() || !within(size))
                return false;
            at = Window.data();
        }
        std::memcpy(RowEntry.data(), at, size);
        Ahead.NextRow = row + 1;
        Ahead.NextPlace = place + static_cast<std::int64_t>(size);
        e = RowEntry.data();
    }
    out.State = static_cast<CountedState>(HeadOf(e).State);
    out.Count = HeadOf(e).Count;
    // Null and empty rows carry no record. The record given lies in the shared ValueRecord and is
    // overwritten by the next call, so a caller that needs it longer must copy it.
    if (out.State == CountedState::Value)
        out.Record = RecordOf(e);
    return true;
}

void StopCounts() {
    // Can be called at any time, also with nothing counted: CountValues begins with it. Failure
    // and RunsWritten are left as they are, so they can still be asked for afterwards.
    runtime::UnmapScratch(Table.Arena);
    Table = {};
    CloseRuns(ByValue, 0, ByValue.Count);
    ByValue.Count = 0;
    CloseRuns(ByCount, 0, ByCount.Count);
    ByCount.Count = 0;
    runtime::CloseTempFile(Rows.Entries);
    runtime::CloseTempFile(Rows.Places);
    Rows = {};
    Ahead = {};
    MemoRowCount = 0;
    Summary = {};
}

void SetCountLimits(std::size_t tableBytes, int fanIn) {
    // Values out of range are brought to the nearest limit. Small limits make a small table spill
    // and merge; CountValues still maps the least room its merge buffers need.
    Limits.TableBytes = std::clamp(tableBytes, MinTableBytes, MaxTableBytes);
    Limits.FanIn = std::clamp(fanIn, 2, MostMerged);
}

std::int32_t CountRunsWritten() {
    // Counts the runs of both stages and those made by merging runs together, but not the two
    // files of the rows; 0 means that the table never spilled.
    return RunsWritten;
}

} // namespace table
