#pragma once
// Find by a condition (table/condition.h): the next record in the order in
// force that satisfies it, for "/", "?" and "N". Plain text goes through
// the find engine (table::Search) and, for the records whose fields do not
// hold it, through their memo text; an expression is tested record by
// record over blocks of whole records.

#include <cstdint>
#include <span>

#include "table/condition.h"
#include "table/search.h"

namespace table {

// What FindSatisfying found. Result as table::Search gives it: End, and
// when Found the record and its position; with a match in a field's
// stored bytes or shown text also Field, Offset, Length, Shown and
// FieldBytes, else Field 0. Match: the first text match in the record
// found (RecordSatisfies's; in memo text with Memo set; Field 0 when only
// comparisons decided).
struct ConditionFound {
    SearchResult Result;
    ConditionMatch Match;
};

// Looks for the first record at or after position From of the order in
// force (Backward: the last at or before it) that satisfies Condition, by
// table::Search's rules for the range, the reads, a file cut short
// (FileEnds, forward) and Progress (called between blocks; nullptr: none).
// Plain text: the engine over the fields, and the text memo fields (not
// hidden ones) of the records whose fields do not hold it, a match in a
// field winning within a record; only when the table has text memo
// fields, and one memo look a memo. An expression: RecordSatisfies on each
// record of blocks of whole records that follow each other in the file
// (table::ConsecutiveRun) read with table::ReadRecords into one static
// buffer of 64 KiB. An empty order or a From outside it: NotFound, reading
// nothing.
ConditionFound FindSatisfying(const Condition& condition, std::int32_t from, bool backward,
                              SearchProgress progress);

// The ConditionFound that FindSatisfying gives for Record (the record at
// Position, its deletion flag at index 0) satisfying a condition with
// Match: for a match in a field, Result's Field, Offset, Length, Shown and
// FieldBytes from it.
ConditionFound FoundRecord(std::span<const std::uint8_t> record, std::int32_t position,
                           const ConditionMatch& match);

// Whether field N is a text memo field that plain text and ~ look in (a
// memo field not binary nor hidden).
bool TextMemoField(std::int16_t n);

} // namespace table
