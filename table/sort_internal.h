#pragma once
// Shared by the sort's own files: sort.cpp (the interface, the read of the
// records, the sorted order's row), sort_keys.cpp (a record's key) and
// sort_runs.cpp (the runs, their merge, the result and its inverse); and by
// counts.cpp, which orders the values of equal counts by their keys.

#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/runtime.h"
#include "table/sort.h"

namespace table {

// --- Keys (sort_keys.cpp): byte strings whose order (bytes compared as
// unsigned, a key before every longer one it begins) is the order of the
// values.

// The longest key; a longer one is cut to this.
inline constexpr std::size_t MaxKeyBytes = 512;

// The first byte of every key: nulls, then empty values, then values that
// cannot be read, then the values.
inline constexpr std::uint8_t NullKey = 0;
inline constexpr std::uint8_t EmptyKey = 1;
inline constexpr std::uint8_t UnreadableKey = 2;
inline constexpr std::uint8_t ValueKey = 3;

// Makes ready the keys of field N (one SortableField accepts) in the code
// page in use: the collator opened once, the plain ASCII path checked.
// Returns 0, or an errno when the collator cannot be had.
int PrepareKeys(std::int16_t n);

// The key of the prepared field's value in Record (the record's bytes, its
// deletion flag at index 0) into Key; returns its length, 1 to MaxKeyBytes.
std::size_t MakeKey(std::span<const std::uint8_t> record, std::span<std::uint8_t, MaxKeyBytes> key);

// The key of a record the file, cut short, does not hold: an empty value's.
std::size_t AbsentKey(std::span<std::uint8_t, MaxKeyBytes> key);

// --- Runs (sort_runs.cpp)

// The run bytes and the most runs merged at once (SetSortLimits), at
// most and by default.
inline constexpr std::size_t MaxRunBytes = std::size_t{64} << 20;
inline constexpr int MaxFanIn = 64;
struct SortLimitsRecord {
    std::size_t RunBytes = MaxRunBytes;
    int FanIn = MaxFanIn;
};
extern SortLimitsRecord SortLimits;

// What StartSort's steps return when the progress routine stopped them.
inline constexpr int SortStopped = -1;

// Maps the sort's work room for records of RecordLength bytes and keys in
// the direction Descending gives. Returns 0 or an errno.
int OpenRuns(std::size_t recordLength, bool descending);

// The buffer for the records read: whole records of RecordLength fit, at
// least one.
std::span<std::uint8_t> RecordBlock();

// Adds Record's key (1 to MaxKeyBytes bytes) to the run being filled; a
// full run is first sorted and written out. Returns 0 or an errno.
int AddRunEntry(std::span<const std::uint8_t> key, std::int32_t record);

// Sorts and merges the Count records added (record numbers 1 to Count,
// each once) into Order, their record numbers in order, and Inverse, each
// record's position, 4 bytes each, mapped for reading. Progress (nullptr:
// none) gets FromShare to 100 as the work goes. Returns 0, an errno or
// SortStopped; on any return the work room and the runs are given back,
// and on a failure Order and Inverse stay unmapped.
int FinishRuns(std::int32_t count, SortProgress progress, int fromShare,
               runtime::ScratchMapping& order, runtime::ScratchMapping& inverse);

// Gives the work room and the runs back (after a failure or a stop).
void CloseRuns();

} // namespace table
