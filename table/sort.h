#pragma once
// The sort by a field: an order of records (table/order.h) whose positions
// 1 to RecordCount hold the records by the value of one field, built once
// by an external sort (runs of keys sorted in memory, written to temporary
// files and merged) into a temporary file of record numbers mapped into
// memory, with its inverse for the position of a record. While it is in
// force, every function of table/order.h walks it; a filter may be drawn
// over it.

#include <cstddef>
#include <cstdint>

namespace table {

// Called between the blocks of a sort with the share, 0 to 100, done;
// returns false to stop it (Esc).
using SortProgress = bool (*)(int percent);

// Whether field N (1 to StoredFieldCount) can be sorted by: every kind but
// the memos (M, G, P, W, dBASE's B) and _NullFlags.
bool SortableField(std::int16_t n);

// Builds the order of all records by field Field's value and puts it in
// force (a filter in force stopped: its positions were those of the order
// beneath; the caller starts it again over the sorted order). Numbers by
// value, dates and times by date, logicals F before T, text by its decoded
// characters with the root collation, case and nothing else ignored
// (accented letters right after their base letter: "e" "E" "é" "f");
// nulls first, then empty values (blanks, an unset logical, an empty
// date), then values that cannot be read (bad digits, a bad date, NaN),
// then the values; equal values in record order. Descending reverses the
// values' order (nulls and empty values then last) but keeps equal values
// in record order. A key is cut at 512 bytes (text: a few hundred
// characters): values equal that far stay in record order.
// Progress (nullptr: none) is called between blocks; when it returns
// false the sort stops. Returns false when the sort was stopped, when the
// field cannot be sorted by, or when the temporary files cannot be had (no
// temporary directory, a full disk: SortError tells why): then every room
// and file of the sort is given back and the order in force stays as it
// was. A read of the table that fails ends the program as every read of
// records does.
bool StartSort(std::int16_t field, bool descending, SortProgress progress);

// The errno of the last StartSort that failed: ELIBACC when the collation
// library of text cannot be loaded, ENOENT for no temporary
// directory, ENOSPC for a full disk, EINVAL for a field that cannot be
// sorted by; 0 when the progress routine stopped it.
int SortError();

// Gives the sort's files back and, when the sorted order is in force (also
// under a filter, which stops), puts the stored order back; does nothing
// when there is no sort.
void StopSort();

// The sort in force: the field and the direction, for the status row.
struct SortState {
    bool InForce = false;
    std::int16_t Field = 0;
    bool Descending = false;
};
SortState SortInForce();

// For tests: the bytes of keys and record numbers a run holds (at most
// 64 MiB, the default; at least 4 KiB) and the most runs merged at once
// (2 to 64, the default), so that a small table makes several runs and
// merges in several passes. Smaller runs also make the blocks read and the
// buffers of the merge smaller.
void SetSortLimits(std::size_t runBytes, int fanIn);

} // namespace table
