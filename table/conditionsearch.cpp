// Find by a condition: plain text through the find engine with a look at
// the memo text of the records whose fields do not hold it, and an
// expression tested on each record of blocks read in the order in force,
// with the engine's progress, range and short-file rules.
#include "table/conditionsearch.h"

#include <algorithm>
#include <array>

#include "table/fieldtypes.h"
#include "table/order.h"
#include "table/records.h"
#include "table/table.h"

namespace table {

namespace {

// The expression walk's buffer: whole records, at least one of the
// longest. Smaller than the engine's, since each record costs a test: the
// progress and Esc come between blocks.
constexpr std::size_t BlockSize = std::size_t{64} << 10;
static_assert(BlockSize >= static_cast<std::size_t>(MaxRecordLength) + 1);
alignas(64) std::array<std::uint8_t, BlockSize> Block;
std::size_t RecordLength = 0;

std::span<const std::uint8_t> BlockRecord(std::size_t i) {
    return {Block.data() + i * RecordLength, RecordLength};
}

// --- Plain text: the memo look beside the engine

// The text memo fields of the table open, for the plain text looked for.
std::array<std::int16_t, MaxFields> TextMemos{};
std::size_t TextMemoCount = 0;
const Condition* Looking = nullptr;
// Where the memo look found the text.
ConditionMatch MemoFound;

void NoteTextMemos() {
    TextMemoCount = 0;
    for (std::int16_t f = 1; f <= FieldCount; ++f)
        if (TextMemoField(f))
            TextMemos[TextMemoCount++] = f;
}

// Search's Also: the first text memo of Record that holds the text.
bool MemoHolds(std::span<const std::uint8_t> record) {
    for (std::size_t i = 0; i < TextMemoCount; ++i) {
        const std::int16_t f = TextMemos[i];
        // Most records point at no memo: no look at all.
        if (MemoBlock(StoredBytes(record, f)) != 0 &&
            NextMemoMatch(*Looking, record, f, 0, MemoFound))
            return true;
    }
    return false;
}

ConditionFound FindText(const Condition& condition, std::int32_t from, bool backward,
                        SearchProgress progress) {
    NoteTextMemos();
    Looking = &condition;
    ConditionFound found;
    found.Result =
        Search(condition.Text, from, backward, progress, TextMemoCount > 0 ? MemoHolds : nullptr);
    Looking = nullptr;
    const SearchResult& r = found.Result;
    if (r.End != SearchEnd::Found)
        return found;
    if (r.Field != 0)
        found.Match = {r.Field, false, r.Shown, r.Offset, r.Length};
    else
        found.Match = MemoFound;
    return found;
}

// --- An expression: each record tested

ConditionFound Ended(SearchEnd end, std::int32_t reached) {
    ConditionFound found;
    found.Result.End = end;
    found.Result.Reached = reached;
    return found;
}

ConditionFound WalkForward(const Condition& condition, std::int32_t from, std::int32_t perBlock,
                           SearchProgress progress) {
    // The last record of the run before, whose end the file was known to hold.
    std::int32_t before = -1;
    for (std::int32_t p = from;;) {
        const std::int32_t n = ConsecutiveRun(p, perBlock, false);
        const std::int32_t first = RecordAt(p);
        const std::int32_t whole = ReadRecords(first, n, Block, ReadFailure::Report);
        for (std::int32_t i = 0; i < whole; ++i) {
            ConditionMatch match;
            const std::span<const std::uint8_t> record = BlockRecord(static_cast<std::size_t>(i));
            if (RecordSatisfies(condition, record, &match))
                return FoundRecord(record, StepPosition(p, i), match);
        }
        if (whole < n) {
            const std::int32_t held =
                whole == 0 && before != first - 1 ? WholeRecordsUpTo(first - 1) : first - 1 + whole;
            return Ended(SearchEnd::FileEnds, held);
        }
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

ConditionFound WalkBackward(const Condition& condition, std::int32_t from, std::int32_t perBlock,
                            SearchProgress progress) {
    for (std::int32_t p = from;;) {
        const std::int32_t n = ConsecutiveRun(p, perBlock, true);
        // The run's positions Low to P hold records First to RecordAt(P).
        const std::int32_t low = StepPosition(p, -(n - 1));
        const std::int32_t first = RecordAt(p) - n + 1;
        // Records past the end of the file are not looked at.
        const std::int32_t whole = ReadRecords(first, n, Block, ReadFailure::Report);
        for (std::int32_t i = whole; i-- > 0;) {
            ConditionMatch match;
            const std::span<const std::uint8_t> record = BlockRecord(static_cast<std::size_t>(i));
            if (RecordSatisfies(condition, record, &match))
                return FoundRecord(record, StepPosition(low, i), match);
        }
        p = low;
        if (!NextPosition(p, true))
            break;
        if (progress != nullptr && !progress(first, ShareDone(from, low, true)))
            return Ended(SearchEnd::Stopped, first);
    }
    return Ended(SearchEnd::NotFound, 0);
}

} // namespace

ConditionFound FindSatisfying(const Condition& condition, std::int32_t from, bool backward,
                              SearchProgress progress) {
    if (condition.Form == ConditionForm::PlainText)
        return FindText(condition, from, backward, progress);
    if (!HoldsPosition(from) || TableHeader.RecordLength <= 0)
        return Ended(SearchEnd::NotFound, 0);
    RecordLength = static_cast<std::size_t>(TableHeader.RecordLength);
    const auto perBlock = static_cast<std::int32_t>(BlockSize / RecordLength);
    return backward ? WalkBackward(condition, from, perBlock, progress)
                    : WalkForward(condition, from, perBlock, progress);
}

ConditionFound FoundRecord(std::span<const std::uint8_t> record, std::int32_t position,
                           const ConditionMatch& match) {
    ConditionFound found;
    found.Match = match;
    SearchResult& r = found.Result;
    r.End = SearchEnd::Found;
    r.Position = position;
    r.Record = RecordAt(position);
    if (match.Field != 0 && !match.Memo) {
        r.Field = match.Field;
        r.Offset = static_cast<std::uint16_t>(match.Offset);
        r.Length = static_cast<std::uint16_t>(match.Length);
        r.Shown = match.Shown;
        const std::span<const std::uint8_t> stored = StoredBytes(record, match.Field);
        r.FieldBytes.Assign({reinterpret_cast<const char*>(stored.data()), stored.size()});
    }
    return found;
}

bool TextMemoField(std::int16_t n) {
    if (n < 1 || n > FieldCount)
        return false;
    const FieldDescriptor& field = Descriptors[static_cast<std::size_t>(n)];
    return field.Kind == FieldKind::Memo && !BinaryMemoField(field) && !HiddenField(field);
}

} // namespace table
