#pragma once
// The records in the table file: where each lies, the read of one record
// into RecordBuffer, the read of a block of whole records into a caller's
// buffer, and how many whole records a file cut short holds. Every reader
// of records (the page, the search, the look at the data, the CSV export)
// reads through these.

#include <cstddef>
#include <cstdint>
#include <span>

namespace table {

// The byte offset of record N (1-based) in the table file: the header's
// length and N - 1 records, in 64 bits, so that the records of a table
// past 2 GiB are read at their place.
std::int64_t RecordPlace(std::int32_t n);

// Reads record N (1 to RecordCount) into RecordBuffer from index 1: a
// positioning and one read. Returns only on success; a failed positioning
// or read, or a short record (ErrRecordRead), ends the program through
// errors::ReportError.
void ReadRecord(std::int32_t n);

// What a read of a block of records does when the system fails it.
enum class ReadFailure : std::uint8_t {
    Report, // errors::ReportError, which ends the program
    Leave,  // left as the pending I/O result, for the caller to act on
};

// Reads records First to First + Count - 1 (First at least 1) into Buffer
// with one runtime::ReadAt, as many as Buffer holds whole, and returns how
// many whole records arrived: Count, fewer where the file ends (a partial
// record after them is not counted). A failure of the system is reported
// or left pending as Failure says; the whole records read before it are
// counted. Reads nothing while an I/O result is pending (Report then
// reports that one).
std::int32_t ReadRecords(std::int32_t first, std::int32_t count, std::span<std::uint8_t> buffer,
                         ReadFailure failure);

// The number of whole records the file holds, known to be at most Limit:
// the largest k such that record k's last byte is in the file, found by a
// binary search of one-byte reads. A read error ends the program through
// errors::ReportError.
std::int32_t WholeRecordsUpTo(std::int32_t limit);

// Measures the open file against the header's count (table/filelength.cpp):
// RecordCount becomes the whole records it holds when they are fewer, and
// FileLength says what else it holds. Called by ReadTableHeader; a failure
// of the system ends the program through errors::ReportError.
void MeasureRecords();

} // namespace table
