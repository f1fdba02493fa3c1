#pragma once
// The filter: an order of records (table/order.h) whose positions are
// those of the order beneath it (the base) whose records pass a test,
// found as the walks need them and between keys. What is known is one bit
// a base position, in a temporary file mapped into memory, and the
// stretches of base positions looked at; a record once looked at is never
// read again by the walks. Over a sort the look between keys goes through
// the file's blocks in their order instead (a sort's neighbours are far
// apart in the file), setting each record's bit at its position: it may
// read once more a block whose records a walk read one by one. While a
// filter is in force, every function of table/order.h walks its positions.

#include <cstdint>
#include <span>

namespace table {

// Whether the filter holds a record: the record's bytes, its deletion flag
// at index 0, as table::ShowField takes them. Asked of the records of one
// block read after another, the block noted with table::BeginRecordBlock
// meanwhile, so that a condition's test (table::RecordSatisfies) takes the
// block's records together.
using Accepts = bool (*)(std::span<const std::uint8_t> record);

// Puts a filter in force over the order in force (over the order beneath
// a filter already in force, which it replaces): its positions are the
// base order's positions whose records Accepts accepts (nullptr: every
// record) and, with HideDeleted, are not marked deleted; a record past the
// end of a file cut short is not accepted. Reads nothing yet. The base
// order must number its positions upward along its walk, from 1 to its
// last. Returns false when the room for the bits cannot be had (no
// temporary directory, a full disk; FilterError tells why): then nothing
// changes, a filter in force staying in force.
bool StartFilter(Accepts accepts, bool hideDeleted);

// The errno of the last StartFilter that failed.
int FilterError();

// Puts the base order back in force and gives the filter's room back;
// does nothing when no filter is in force.
void StopFilter();

// Whether a filter is in force.
bool FilterInForce();

// Called between the blocks of a look that a movement needs (never before
// a movement's first block, never by LookFurther) with the share, 0 to
// 100, of the walk to the base order's end done; returns false to stop.
using FilterProgress = bool (*)(int percent);

// Sets the progress routine of the looks (nullptr: none, the default).
void SetFilterProgress(FilterProgress goesOn);

// Whether a look was stopped by the progress routine since the last call
// (and clears that). A movement whose look is stopped stops at the last
// position found; until this is called, the filter reads nothing more for
// a movement (each answers from what is known, as if the order ended
// there), so that the rest of the key's work stops where it did too.
bool FilterLookStopped();

// Looks at the next base positions not yet looked at, from the base
// order's first on (over a sort: the next records in the file's order),
// for about Budget nanoseconds (the clock read between
// blocks of at most 64 KiB, each sized from the time the records took so
// far, so that the budget is passed by little); returns whether the whole
// table has now been looked at (true when no filter is in force).
bool LookFurther(std::int64_t budgetNanoseconds);

// What a filter knows of its count.
struct FilterTally {
    std::int32_t Matched = 0; // the accepted positions among those looked at
    std::int32_t LookedAt = 0;
    bool Complete = false;  // every base position has been looked at
    std::int32_t Total = 0; // the base order's positions
};

// The filter's counts so far (all 0, and Complete, when none is in force).
FilterTally FilterCounts();

} // namespace table
