// The find engine: the record area walked in the order in force, each run
// of records that follow each other in the file read as one block of whole
// records into one static buffer, each block scanned 64 bytes a step (SSE2,
// or byte by byte without it) for the places whose first and last bytes
// can be those of a match, and only such a candidate checked for the field
// it lies in, the case of its letters and (in a double-byte page) the
// character it starts. A caller's records (a record, a filter's block) are
// scanned the same way where they lie.
#include "table/search.h"

#include <algorithm>
#include <bit>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "table/codepage.h"
#include "table/fieldtypes.h"
#include "table/order.h"
#include "table/records.h"
#include "table/table.h"

namespace table {

namespace {

constexpr std::size_t BlockSize = std::size_t{1} << 20;
constexpr std::uint8_t Slash = '/';

// The one buffer of the search: whole records, never the whole file.
alignas(64) static std::array<std::uint8_t, BlockSize> Block;
// The records the scan looks at: Block's, or a caller's (RecordHoldsText,
// BlockHoldsText).
const std::uint8_t* Scanned = Block.data();

// The table of a double-byte character's second byte: matched exactly.
constexpr std::array<std::uint8_t, 256> IdentityTable = [] {
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
    return t;
}();

// --- The query as the scan uses it

// The bytes that can stand at one position of the query.
struct ByteSet {
    std::array<bool, 256> In{};
    std::array<std::uint8_t, 8> Members{};
    int Count = 0; // above 8 only In holds them all
};

struct Plan {
    std::size_t Length = 0;
    // Position i matches byte b when Table[i][b] == Want[i]: the fold table
    // for a letter, the identity for a double-byte character's trail byte.
    std::array<std::uint8_t, SearchTextBytes> Want{};
    std::array<const std::uint8_t*, SearchTextBytes> Table{};
    ByteSet First;
    ByteSet Last;
    bool Shown = false;      // the D fields' shown forms are searched too
    bool DoubleByte = false; // a candidate must start at a character
};
Plan Query;

void FillSet(std::size_t position, ByteSet& set) {
    set = ByteSet{};
    for (int b = 0; b < 256; ++b) {
        auto u = static_cast<std::uint8_t>(b);
        if (Query.Table[position][u] != Query.Want[position])
            continue;
        set.In[u] = true;
        if (set.Count < static_cast<int>(set.Members.size()))
            set.Members[static_cast<std::size_t>(set.Count)] = u;
        ++set.Count;
    }
}

void MakePlan(const SearchQuery& query) {
    const std::array<std::uint8_t, 256>& fold = FoldOfLetters();
    Query.Length = std::min(query.Length, SearchTextBytes);
    Query.DoubleByte = CodePage.Kind == CodePageKind::DoubleByte;
    Query.Shown = false;
    const std::span<const std::uint8_t> text(query.Bytes.data(), Query.Length);
    for (std::size_t i = 0; i < Query.Length; ++i) {
        std::uint8_t b = query.Bytes[i];
        Query.Table[i] = fold.data();
        if (b == Slash)
            Query.Shown = true;
        // A double-byte character's second byte is matched exactly: it is
        // no letter.
        if (Query.DoubleByte && CharacterBytes(text, i) == 2) {
            Query.Want[i] = fold[b];
            ++i;
            Query.Table[i] = IdentityTable.data();
            Query.Want[i] = query.Bytes[i];
            continue;
        }
        Query.Want[i] = fold[b];
    }
    Query.Shown = Query.Shown && Query.Length <= 8;
    FillSet(0, Query.First);
    FillSet(Query.Length - 1, Query.Last);
}

// --- The record layout

// Entry o: the field searched in its stored bytes (SearchesStoredBytes) that
// byte o of a record (0-based, the deletion flag at 0) belongs to, or 0.
std::array<std::int16_t, MaxRecordLength + 1> FieldAt;
// The fields searched in their shown form, in field order: the D fields when
// the text holds a "/", and the binary types whose shown text can hold it.
std::array<std::int16_t, MaxFields> ShownFields;
std::size_t ShownFieldCount = 0;
std::size_t RecordLength = 0;

std::size_t FieldStart(std::int16_t f) {
    return static_cast<std::size_t>(FieldOffsets[static_cast<std::size_t>(f)]) - 1;
}

std::size_t FieldLength(std::int16_t f) {
    return Descriptors[static_cast<std::size_t>(f)].FieldLength;
}

void MakeLayout() {
    RecordLength = static_cast<std::size_t>(TableHeader.RecordLength);
    std::fill_n(FieldAt.begin(), RecordLength, std::int16_t{0});
    for (std::int16_t f = 1; f <= FieldCount; ++f) {
        if (!SearchesStoredBytes(Descriptors[static_cast<std::size_t>(f)]))
            continue;
        const std::size_t start = FieldStart(f);
        const std::size_t end = std::min(start + FieldLength(f), RecordLength);
        for (std::size_t o = start; o < end; ++o)
            FieldAt[o] = f;
    }
}

// The record at Record in the block, its deletion flag first.
std::span<const std::uint8_t> BlockRecord(std::size_t record) {
    return std::span<const std::uint8_t>(Scanned + record * RecordLength, RecordLength);
}

// --- Matching at one place

// A match: the record (0-based in the block), the field, the offset in it.
struct Hit {
    std::size_t Record = 0;
    std::int16_t Field = 0;
    std::uint16_t Offset = 0;
    bool Shown = false;
};

// Within one record: field order, then offset, a stored match before a
// shown one at the same offset.
bool Before(const Hit& a, const Hit& b) {
    if (a.Field != b.Field)
        return a.Field < b.Field;
    if (a.Offset != b.Offset)
        return a.Offset < b.Offset;
    return !a.Shown && b.Shown;
}

bool Matches(const std::uint8_t* p) {
    for (std::size_t i = 0; i < Query.Length; ++i)
        if (Query.Table[i][p[i]] != Query.Want[i])
            return false;
    return true;
}

// The candidate at byte P of the block: a match inside one searchable field.
bool Verify(std::size_t p, Hit& hit) {
    const std::size_t record = p / RecordLength;
    const std::size_t o = p - record * RecordLength;
    const std::int16_t f = FieldAt[o];
    if (f == 0)
        return false;
    const std::size_t start = FieldStart(f);
    if (o + Query.Length > start + FieldLength(f) || !Matches(Scanned + p))
        return false;
    if (Query.DoubleByte &&
        !StartsCharacter({Scanned + record * RecordLength + start, FieldLength(f)}, o - start))
        return false;
    // A null value never matches, and V's bytes past its length are none of it.
    const std::span<const std::uint8_t> r = BlockRecord(record);
    if (IsNull(r, f))
        return false;
    if (Descriptors[static_cast<std::size_t>(f)].Kind == FieldKind::VarText &&
        o - start + Query.Length > ValueBytes(r, f).size())
        return false;
    hit = {record, f, static_cast<std::uint16_t>(o - start), false};
    return true;
}

// --- The scan of a block's stored bytes

bool Candidate(std::size_t i) {
    return Query.First.In[Scanned[i]] && Query.Last.In[Scanned[i + Query.Length - 1]];
}

bool ScanForwardScalar(std::size_t i, std::size_t lastStart, Hit& hit) {
    for (; i <= lastStart; ++i)
        if (Candidate(i) && Verify(i, hit))
            return true;
    return false;
}

// Candidates Top - 1 down to 0.
bool ScanBackwardScalar(std::size_t top, Hit& hit) {
    while (top-- > 0)
        if (Candidate(top) && Verify(top, hit))
            return true;
    return false;
}

#ifdef __SSE2__

// A ByteSet's members, each in every byte of a vector; the members past
// Count repeat the first.
struct VectorSet {
    __m128i V[8]; // std::array<__m128i, 8> would drop the type's attributes
};

struct VectorSets {
    VectorSet First;
    VectorSet Last;
};

void Broadcast(const ByteSet& set, VectorSet& out) {
    for (std::size_t k = 0; k < 8; ++k) {
        const std::size_t m = k < static_cast<std::size_t>(set.Count) ? k : 0;
        out.V[k] = _mm_set1_epi8(static_cast<char>(set.Members[m]));
    }
}

// Bit j: byte P[j] (0 to 63) is in the set of N members.
template <int N>
std::uint64_t Mask64(const std::uint8_t* p, const VectorSet& set) {
    std::uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        __m128i r = _mm_cmpeq_epi8(v, set.V[0]);
        for (int j = 1; j < N; ++j)
            r = _mm_or_si128(r, _mm_cmpeq_epi8(v, set.V[j]));
        mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(r)))
                << (16 * k);
    }
    return mask;
}

template <int N>
std::uint64_t CandidateMask(std::size_t i, const VectorSets& sets) {
    return Mask64<N>(Scanned + i, sets.First) &
           Mask64<N>(Scanned + i + Query.Length - 1, sets.Last);
}

// Candidates I to LastStart, 64 at a time, then the rest one by one.
template <int N>
bool ScanForwardVector(std::size_t i, std::size_t lastStart, Hit& hit) {
    VectorSets sets;
    Broadcast(Query.First, sets.First);
    Broadcast(Query.Last, sets.Last);
    while (i <= lastStart && lastStart - i >= 63) {
        for (std::uint64_t m = CandidateMask<N>(i, sets); m != 0; m &= m - 1)
            if (Verify(i + static_cast<std::size_t>(std::countr_zero(m)), hit))
                return true;
        i += 64;
    }
    return ScanForwardScalar(i, lastStart, hit);
}

template <int N>
bool ScanBackwardVector(std::size_t lastStart, Hit& hit) {
    VectorSets sets;
    Broadcast(Query.First, sets.First);
    Broadcast(Query.Last, sets.Last);
    std::size_t top = lastStart + 1;
    while (top >= 64) {
        const std::size_t i = top - 64;
        for (std::uint64_t m = CandidateMask<N>(i, sets); m != 0;) {
            const int j = 63 - std::countl_zero(m);
            if (Verify(i + static_cast<std::size_t>(j), hit))
                return true;
            m &= ~(std::uint64_t{1} << j);
        }
        top = i;
    }
    return ScanBackwardScalar(top, hit);
}

int VectorMembers() {
    const int most = std::max(Query.First.Count, Query.Last.Count);
    return most <= 1 ? 1 : most <= 2 ? 2 : most <= 4 ? 4 : most <= 8 ? 8 : 0;
}

#endif

// The first (Backward: the last) stored match among the block's first
// Bytes bytes.
bool ScanStored(std::size_t bytes, bool backward, Hit& hit) {
    if (bytes < Query.Length)
        return false;
    const std::size_t lastStart = bytes - Query.Length;
#ifdef __SSE2__
    switch (VectorMembers()) {
    case 1:
        return backward ? ScanBackwardVector<1>(lastStart, hit)
                        : ScanForwardVector<1>(0, lastStart, hit);
    case 2:
        return backward ? ScanBackwardVector<2>(lastStart, hit)
                        : ScanForwardVector<2>(0, lastStart, hit);
    case 4:
        return backward ? ScanBackwardVector<4>(lastStart, hit)
                        : ScanForwardVector<4>(0, lastStart, hit);
    case 8:
        return backward ? ScanBackwardVector<8>(lastStart, hit)
                        : ScanForwardVector<8>(0, lastStart, hit);
    default:
        break;
    }
#endif
    return backward ? ScanBackwardScalar(lastStart + 1, hit) : ScanForwardScalar(0, lastStart, hit);
}

// --- The shown forms

// Whether every byte of the query can stand in the field's shown text.
bool CanShowQuery(const FieldDescriptor& field) {
    const std::size_t longest = field.Kind == FieldKind::VarBinary
                                    ? 2 * static_cast<std::size_t>(field.FieldLength)
                                    : field.ShownWidth;
    if (Query.Length > longest)
        return false;
    const std::string_view alphabet = KindFacts(field.Kind).ShownAlphabet;
    for (std::size_t i = 0; i < Query.Length; ++i) {
        bool possible = Query.Table[i][static_cast<std::uint8_t>(' ')] == Query.Want[i];
        for (std::size_t k = 0; k < alphabet.size() && !possible; ++k)
            possible = Query.Table[i][static_cast<std::uint8_t>(alphabet[k])] == Query.Want[i];
        if (!possible)
            return false;
    }
    return true;
}

void MakeShownFields() {
    ShownFieldCount = 0;
    for (std::int16_t f = 1; f <= FieldCount; ++f) {
        const FieldDescriptor& field = Descriptors[static_cast<std::size_t>(f)];
        const bool date = field.Kind == FieldKind::Date && Query.Shown;
        if (date || (SearchesShownText(field) && CanShowQuery(field)))
            ShownFields[ShownFieldCount++] = f;
    }
}

bool ShownMatch(std::string_view shown, std::size_t at) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(shown.data());
    return Matches(bytes + at) &&
           (!Query.DoubleByte ||
            StartsCharacter({reinterpret_cast<const std::uint8_t*>(shown.data()), shown.size()},
                            at));
}

// The shown text of the field looked at: kept here, not made afresh for
// every field of every record.
ShownText ShownScratch;

// The first (Backward: the last) shown-form match of block record Record.
bool ScanShown(std::size_t record, bool backward, Hit& hit) {
    const std::span<const std::uint8_t> r = BlockRecord(record);
    for (std::size_t k = 0; k < ShownFieldCount; ++k) {
        const std::int16_t f = ShownFields[backward ? ShownFieldCount - 1 - k : k];
        if (IsNull(r, f))
            continue;
        std::string_view shown;
        ShowField(r, f, ShownScratch, shown);
        if (shown.size() < Query.Length)
            continue;
        const std::size_t places = shown.size() - Query.Length + 1;
        for (std::size_t j = 0; j < places; ++j) {
            const std::size_t at = backward ? places - 1 - j : j;
            if (ShownMatch(shown, at)) {
                hit = {record, f, static_cast<std::uint16_t>(at), true};
                return true;
            }
        }
    }
    return false;
}

// The first (Backward: the last) match among the block's first Records
// records.
bool SearchBlock(std::size_t records, bool backward, Hit& hit) {
    Hit stored;
    const bool found = ScanStored(records * RecordLength, backward, stored);
    if (ShownFieldCount > 0) {
        Hit shown;
        if (!backward) {
            const std::size_t last = found ? stored.Record : records - 1;
            for (std::size_t r = 0; r <= last; ++r) {
                if (!ScanShown(r, false, shown))
                    continue;
                if (!found || r < stored.Record || Before(shown, stored)) {
                    hit = shown;
                    return true;
                }
                break;
            }
        } else {
            const std::size_t first = found ? stored.Record : 0;
            for (std::size_t r = records; r-- > first;) {
                if (!ScanShown(r, true, shown))
                    continue;
                if (!found || r > stored.Record || Before(stored, shown)) {
                    hit = shown;
                    return true;
                }
                break;
            }
        }
    }
    if (found)
        hit = stored;
    return found;
}

// --- Reading

// A match in the block read from position FirstPosition, whose first record
// is FirstRecord.
SearchResult FoundAt(std::int32_t firstPosition, std::int32_t firstRecord, const Hit& hit) {
    SearchResult result;
    result.End = SearchEnd::Found;
    result.Record = firstRecord + static_cast<std::int32_t>(hit.Record);
    result.Position = StepPosition(firstPosition, static_cast<std::int64_t>(hit.Record));
    result.Field = hit.Field;
    result.Offset = hit.Offset;
    result.Length = static_cast<std::uint16_t>(Query.Length);
    result.Shown = hit.Shown;
    const std::span<const std::uint8_t> stored = StoredBytes(BlockRecord(hit.Record), hit.Field);
    result.FieldBytes.Assign({reinterpret_cast<const char*>(stored.data()), stored.size()});
    return result;
}

SearchResult Ended(SearchEnd end, std::int32_t reached) {
    SearchResult result;
    result.End = end;
    result.Reached = reached;
    return result;
}

// The search's test of the records without a match in their fields
// (Search's Also), while it goes on.
SearchAlso Also = nullptr;

// The first of the block's records From to To - 1 (Backward: To - 1 down
// to From) that Also takes, into Record; false when none does.
bool AlsoTakes(std::size_t from, std::size_t to, bool backward, std::size_t& record) {
    if (Also == nullptr)
        return false;
    for (std::size_t k = from; k < to; ++k) {
        const std::size_t r = backward ? to - 1 - (k - from) : k;
        if (Also(BlockRecord(r))) {
            record = r;
            return true;
        }
    }
    return false;
}

// The record Also took, Record of the block read from FirstPosition.
SearchResult AlsoAt(std::int32_t firstPosition, std::int32_t firstRecord, std::size_t record) {
    SearchResult result;
    result.End = SearchEnd::Found;
    result.Record = firstRecord + static_cast<std::int32_t>(record);
    result.Position = StepPosition(firstPosition, static_cast<std::int64_t>(record));
    return result;
}

// Reads the records of the run from record First into the block; how many
// whole ones arrived.
std::size_t ReadRun(std::int32_t first, std::int32_t count) {
    return static_cast<std::size_t>(ReadRecords(first, count, Block, ReadFailure::Report));
}

SearchResult SearchForward(std::int32_t from, std::int32_t perBlock, SearchProgress progress) {
    // The last record of the run before, whose end the file was known to hold.
    std::int32_t before = -1;
    for (std::int32_t p = from;;) {
        const std::int32_t n = ConsecutiveRun(p, perBlock, false);
        const std::int32_t first = RecordAt(p);
        const auto whole = static_cast<std::int32_t>(ReadRun(first, n));
        Hit hit;
        const bool found = whole > 0 && SearchBlock(static_cast<std::size_t>(whole), false, hit);
        std::size_t also = 0;
        if (AlsoTakes(0, found ? hit.Record : static_cast<std::size_t>(whole), false, also))
            return AlsoAt(p, first, also);
        if (found)
            return FoundAt(p, first, hit);
        if (whole < n) {
            // Past the end from the run's first record on: how far the file
            // goes is looked up, unless it is known to end right before it.
            const std::int32_t held =
                whole == 0 && before != first - 1 ? WholeRecordsUpTo(first - 1) : first - 1 + whole;
            return Ended(SearchEnd::FileEnds, held);
        }
        // The run's last position, and the one after it.
        const std::int32_t reached = StepPosition(p, n - 1);
        before = first + n - 1;
        p = reached;
        if (!NextPosition(p, false))
            break;
        if (progress != nullptr && !progress(before, ShareDone(from, reached, false)))
            return Ended(SearchEnd::Stopped, before);
    }
    return Ended(SearchEnd::NotFound, 0);
}

SearchResult SearchBackward(std::int32_t from, std::int32_t perBlock, SearchProgress progress) {
    for (std::int32_t p = from;;) {
        const std::int32_t n = ConsecutiveRun(p, perBlock, true);
        // The run's positions Low to P hold records First to RecordAt(P).
        const std::int32_t low = StepPosition(p, -(n - 1));
        const std::int32_t first = RecordAt(p) - n + 1;
        // Records past the end of the file are not searched.
        const auto whole = static_cast<std::int32_t>(ReadRun(first, n));
        Hit hit;
        const bool found = whole > 0 && SearchBlock(static_cast<std::size_t>(whole), true, hit);
        std::size_t also = 0;
        if (AlsoTakes(found ? hit.Record + 1 : 0, static_cast<std::size_t>(whole), true, also))
            return AlsoAt(low, first, also);
        if (found)
            return FoundAt(low, first, hit);
        p = low;
        if (!NextPosition(p, true))
            break;
        if (progress != nullptr && !progress(first, ShareDone(from, low, true)))
            return Ended(SearchEnd::Stopped, first);
    }
    return Ended(SearchEnd::NotFound, 0);
}

// --- One record at a time, for a condition

// A plan as RecordHoldsText keeps it apart from Search's: the query's and
// the fields searched in their shown form.
struct PlanState {
    Plan Query;
    std::array<std::int16_t, MaxFields> ShownFields;
    std::size_t ShownFieldCount = 0;
};

// Copies the plan's parts in use (Table and Want up to the query's length).
void CopyPlan(const Plan& from, Plan& to) {
    to.Length = from.Length;
    std::copy_n(from.Want.begin(), from.Length, to.Want.begin());
    std::copy_n(from.Table.begin(), from.Length, to.Table.begin());
    to.First = from.First;
    to.Last = from.Last;
    to.Shown = from.Shown;
    to.DoubleByte = from.DoubleByte;
}

void KeepPlan(PlanState& state) {
    CopyPlan(Query, state.Query);
    std::copy_n(ShownFields.begin(), ShownFieldCount, state.ShownFields.begin());
    state.ShownFieldCount = ShownFieldCount;
}

void LoadPlan(const PlanState& state) {
    CopyPlan(state.Query, Query);
    std::copy_n(state.ShownFields.begin(), state.ShownFieldCount, ShownFields.begin());
    ShownFieldCount = state.ShownFieldCount;
}

// The plans of the last few texts RecordHoldsText and BlockHoldsText were
// asked for (a condition may hold several, and find and a filter each have
// theirs), for the table open, and the one in force (-1: Search's, or
// none). While a search goes on (a filter under it may test records
// between its blocks), its plan is kept aside and put back after each
// record or block; the scan looks at the caller's records in place, never
// at the search's block.
constexpr std::size_t TextPlans = 4;
std::array<SearchQuery, TextPlans> PlannedText;
std::array<PlanState, TextPlans> TextPlan;
std::size_t TextPlanCount = 0;
std::size_t NextTextPlan = 0;
int LivePlan = -1;
bool Searching = false;
PlanState SearchPlan;
// A record shorter than the table's, with blanks after it.
std::array<std::uint8_t, MaxRecordLength + 1> ShortRecord;

bool SameText(const SearchQuery& a, const SearchQuery& b) {
    return a.Length == b.Length &&
           std::equal(a.Bytes.begin(), a.Bytes.begin() + a.Length, b.Bytes.begin());
}

// Puts the plan of Query in force, made when none is kept.
void UseTextPlan(const SearchQuery& query) {
    for (std::size_t k = 0; k < TextPlanCount; ++k) {
        if (!SameText(query, PlannedText[k]))
            continue;
        if (LivePlan != static_cast<int>(k))
            LoadPlan(TextPlan[k]);
        LivePlan = static_cast<int>(k);
        return;
    }
    // A search in progress made the layout for this table.
    if (!Searching && TextPlanCount == 0)
        MakeLayout();
    MakePlan(query);
    MakeShownFields();
    const std::size_t k = NextTextPlan;
    NextTextPlan = (NextTextPlan + 1) % TextPlans;
    TextPlanCount = std::max(TextPlanCount, k + 1);
    KeepPlan(TextPlan[k]);
    PlannedText[k] = query;
    LivePlan = static_cast<int>(k);
}

// Puts Query's plan in force for a caller's records, keeping a search's
// aside.
void BeginCallersScan(const SearchQuery& query) {
    if (Searching)
        KeepPlan(SearchPlan);
    UseTextPlan(query);
}

// Puts the search's plan and block back.
void EndCallersScan() {
    Scanned = Block.data();
    if (Searching) {
        LoadPlan(SearchPlan);
        LivePlan = -1;
    }
}

} // namespace

SearchResult Search(const SearchQuery& query, std::int32_t from, bool backward,
                    SearchProgress progress, SearchAlso also) {
    if (!query.Encodable || query.Length == 0 || !HoldsPosition(from) ||
        TableHeader.RecordLength <= 0)
        return Ended(SearchEnd::NotFound, 0);
    LivePlan = -1;
    MakeLayout();
    MakePlan(query);
    MakeShownFields();
    const auto perBlock = static_cast<std::int32_t>(BlockSize / RecordLength);
    Searching = true;
    Also = also;
    const SearchResult result = backward ? SearchBackward(from, perBlock, progress)
                                         : SearchForward(from, perBlock, progress);
    Also = nullptr;
    Searching = false;
    return result;
}

bool RecordHoldsText(const SearchQuery& query, std::span<const std::uint8_t> record, TextHit& hit) {
    if (!query.Encodable || query.Length == 0 || TableHeader.RecordLength <= 0)
        return false;
    BeginCallersScan(query);
    Scanned = record.data();
    if (record.size() < RecordLength) {
        // Blanks after a short one.
        std::copy(record.begin(), record.end(), ShortRecord.begin());
        std::fill(ShortRecord.begin() + static_cast<std::ptrdiff_t>(record.size()),
                  ShortRecord.begin() + static_cast<std::ptrdiff_t>(RecordLength),
                  std::uint8_t{' '});
        Scanned = ShortRecord.data();
    }
    Hit found;
    const bool holds = SearchBlock(1, false, found);
    if (holds)
        hit = {found.Field, found.Offset, found.Shown};
    EndCallersScan();
    return holds;
}

void BlockHoldsText(const SearchQuery& query, std::span<const std::uint8_t> block,
                    std::size_t records, std::span<std::uint64_t> bits) {
    constexpr std::size_t WordBits = 64;
    std::fill_n(bits.begin(), (records + WordBits - 1) / WordBits, std::uint64_t{0});
    if (!query.Encodable || query.Length == 0 || TableHeader.RecordLength <= 0 || records == 0)
        return;
    BeginCallersScan(query);
    // Each scan goes on after the record the last one found: the records
    // before it hold no match, and a record's first match is all it needs.
    for (std::size_t from = 0; from < records;) {
        Scanned = block.data() + from * RecordLength;
        Hit found;
        if (!SearchBlock(records - from, false, found))
            break;
        const std::size_t r = from + found.Record;
        bits[r / WordBits] |= std::uint64_t{1} << (r % WordBits);
        from = r + 1;
    }
    EndCallersScan();
}

void PlanRecordText() {
    TextPlanCount = 0;
    NextTextPlan = 0;
    LivePlan = -1;
}

} // namespace table
