#pragma once
// What a field holds: the count of each of its values over the records
// counted, the values most frequent first, the numbers' range and exact
// sum, the dates' range, the memos' lengths. Counted in a table of distinct
// values of at most 64 MiB (a mapped temporary file); past that the table
// goes out as sorted runs to temporary files that are merged, so that any
// number of values is counted exactly in the same memory. The rows are read
// back one at a time, from memory or from a temporary file; every file goes
// with StopCounts, or with the program whatever its ending.

#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/runtime.h"
#include "table/filter.h"

namespace table {

// Called between the blocks of a count with the share, 0 to 100, done;
// returns false to stop it (Esc).
using CountProgress = bool (*)(int percent);

// The records a count takes.
struct CountChoice {
    std::int16_t Field = 1; // 1 to FieldCount
    // The positions of the order in force, a filter's included, walked one
    // run of them after another. Otherwise every record of the file that
    // Test accepts (nullptr: every one) and, with HideDeleted, is not
    // deleted: the same records, in file order, for every order that holds
    // every record (the stored one, a sort, an index tag without FOR).
    bool WalkOrder = false;
    Accepts Test = nullptr;
    bool HideDeleted = false;
};

// What a row stands for.
enum class CountedState : std::uint8_t {
    Value, // a value (a memo field: the memos that are not empty)
    Empty, // the empty value: blanks, no memo, an unset logical, ...
    Null,  // Visual FoxPro's null
};

// A number, a date or a memo length as the summary shows it.
using SummaryText = runtime::BoundedString<64>;

struct CountsSummary {
    std::int16_t Field = 0;
    bool Memo = false;
    std::int64_t Records = 0; // the records counted
    // The distinct values other than the empty value and null (a memo
    // field: the memos that are not empty).
    std::int64_t Values = 0;
    std::int64_t Empty = 0;
    std::int64_t Null = 0;
    // The rows of the list: the values, and the empty value and null when
    // any record holds them.
    std::int64_t Rows = 0;
    // The count of the first row, the largest.
    std::int64_t LargestCount = 0;
    // Numbers, dates and times: the smallest and largest value read (none
    // when no value can be read), as the summary shows them: numbers with
    // their decimals and a comma every three digits, dates and times as
    // the page shows them.
    bool Range = false;
    SummaryText Smallest;
    SummaryText Largest;
    // Numbers: the exact sum of the values read and their mean, rounded
    // half away from zero to the values' decimals (at least 2); no sum when
    // it passes 38 digits.
    bool Sum = false;
    SummaryText SumText;
    SummaryText MeanText;
    // Memos: the lengths in bytes of those found in the memo file.
    std::int64_t MemosMeasured = 0;
    std::int64_t Shortest = 0;
    std::int64_t Longest = 0;
    std::int64_t TotalLength = 0;
};

// Counts the values of Choice.Field over the records Choice takes, in the
// code page in use, and keeps the result for CountsResult and CountedRow
// (a count before is given back first). Progress (nullptr: none) is
// called between blocks; when it returns false the count stops. Returns
// false when it was stopped, when the field is the table's _NullFlags or
// out of range, or when the room for it cannot be had (no temporary
// directory, a full disk: CountsError tells why); then every room and
// file of the count is given back. A read of the table that fails ends the
// program as every read of records does.
bool CountValues(const CountChoice& choice, CountProgress progress);

// The errno of the last CountValues that failed: ENOENT for no temporary
// directory, ENOSPC for a full disk, EINVAL for a field that cannot be
// counted; 0 when the progress routine stopped it.
int CountsError();

// The summary of the last count (all 0 when there is none).
const CountsSummary& CountsResult();

// One row of the list.
struct CountedRowRecord {
    CountedState State = CountedState::Value;
    std::int64_t Count = 0;
    // A value's record: the field's stored bytes in a record of the table
    // otherwise blank (the deletion flag at index 0), as ShowField, the
    // page and the export take it; empty for the empty value, null, and a
    // memo field's row. Valid until the next CountedRow.
    std::span<const std::uint8_t> Record;
};

// Row Row (0 to Rows - 1) of the last count: most frequent first, equal
// counts in the order of their values as the sort orders them (null, the
// empty value, values that cannot be read, then the values). False when
// there is no such row, or the row's file cannot be read.
bool CountedRow(std::int64_t row, CountedRowRecord& out);

// Gives the last count's room and files back.
void StopCounts();

// For tests: the bytes of the table of distinct values (at most 64 MiB,
// the default; at least 64 KiB) and the most runs merged at once (2 to
// 64), so that a small table spills into runs and merges in passes.
void SetCountLimits(std::size_t tableBytes, int fanIn);

// For tests and the benchmark: how many runs the last count wrote.
std::int32_t CountRunsWritten();

} // namespace table
