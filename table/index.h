#pragma once
// The table's index files (.CDX, .MDX, .NDX, .NTX, .IDX): finding those that
// belong to the open table, the list of the orders (tags) they hold, and
// one of them in force as the order of records (table/order.h). An index
// order is the records in the order of the tag's leaves, as the program
// that wrote the file left them: nothing here compares or recomputes a
// key. Its nodes are read as the walk needs them, each checked before any
// of its addresses, counts or record numbers is used; a damaged index is
// told in words naming the file, never an end of the program. The files
// are opened like the memo file: read-only, regular files only, never
// blocking, never written.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/runtime.h"

namespace table {

// The most index files kept open, and the most tags listed from them.
inline constexpr std::size_t MaxIndexFiles = 32;
inline constexpr std::size_t MaxIndexTags = 128;

// What went wrong with an index file: its name, ": " and what
// ("SALES.CDX: page 0x1400 is past the end of the file").
using IndexMessage = runtime::BoundedString<400>;

// One order an index file holds, as its header describes it. Texts are the
// file's bytes (the table's code page), cut to their capacity.
struct IndexTag {
    // The tag's name; for an .NDX, .NTX or .IDX, which holds one order, its
    // file's name without the extension.
    runtime::BoundedString<32> Name;
    // The file's name without its directory ("SALES.CDX").
    runtime::BoundedString<255> File;
    runtime::BoundedString<255> Expression;
    // The FOR condition; empty when the tag has none.
    runtime::BoundedString<255> Condition;
    bool Descending = false;
    bool Unique = false;
};

// Finds the index files of the open table and lists the tags they hold, in
// this order: its production index (the table's own name with .CDX, for a
// dBASE III table also .MDX; .MDX for dBASE IV and 7, whether or not the
// header's byte 28 says there is one), every .NDX, .NTX, .IDX and .CDX file
// of the table's directory (by name) whose every key expression names
// fields of this table and nothing else but functions and aliases, and
// whose name is not another table's of the directory (a .DBF of its stem,
// whose own index it is), then
// NamedFile (empty: none), opened by the table's name rules and taken
// whatever its expressions name. Each file's tags in the file's order.
// Index files found before are closed first (the stored order is put back
// when an index order was in force). A file whose header is damaged is left
// out; for the production index and NamedFile a note says why
// (IndexNote), as it does when byte 28 promises a production index that is
// not there. Returns the number of tags listed.
std::size_t FindIndexes(std::string_view namedFile);

// The tags FindIndexes listed, and tag I of them (I below the count).
std::size_t IndexTagCount();
const IndexTag& IndexTagAt(std::size_t i);

// The notes of the last FindIndexes, each naming its file, and note I.
std::size_t IndexNoteCount();
std::string_view IndexNote(std::size_t i);

// Puts tag I in force as the order of records, a filter in force stopped
// (start it again over the new order): positions 1 to K are the K records
// the tag lists, in the order of its leaves; for a tag without a FOR
// condition the records it does not list follow, in record order, so that
// every record has a position; a FOR tag's order holds only the records it
// lists. The tag's root and first leaf are read and checked first, then as
// much more of it as BudgetNanoseconds allow (0: nothing more); the rest is
// read as the walks need it or IndexLookFurther reads on. Returns false, the
// order in force unchanged, with Message naming the file and what was wrong
// when a page, count or record number read so far is wrong (or the room for
// the map of positions in TMPDIR cannot be had).
bool UseIndexOrder(std::size_t tag, std::int64_t budgetNanoseconds, IndexMessage& message);

// Whether an index order is in force (under a filter or not), and which tag
// it walks (IndexTagCount() when none).
bool IndexOrderInForce();
std::size_t IndexTagInForce();

// What the index order in force knows of its records.
struct IndexTally {
    std::int32_t Listed = 0;  // the records the tag lists, among those read so far
    std::int32_t Records = 0; // the table's records (its header's count)
    bool Complete = false;    // the whole tag was read: Listed is final
    bool Conditional = false; // a FOR tag: the order holds only what it lists
};

// The counts of the index order in force (all 0, Complete, when none is).
// "index lists 1 of 9 records" is Complete, Listed < Records and not
// Conditional.
IndexTally IndexCounts();

// Called between the blocks of a walk that a movement needs (never before a
// movement's first block, never by IndexLookFurther) with the share, 0 to
// 100, of the tag read; returns false to stop.
using IndexProgress = bool (*)(int percent);

// Sets the progress routine of the walks (nullptr: none, the default).
void SetIndexProgress(IndexProgress goesOn);

// Whether a walk was stopped by the progress routine since the last call
// (and clears that). Until then the order reads nothing more for a
// movement: it answers as if it ended at the last position read.
bool IndexLookStopped();

// Reads on in the tag in force for about BudgetNanoseconds (the clock read
// between nodes); returns whether the whole tag has been read (true also
// when no index order is in force or it was found damaged).
bool IndexLookFurther(std::int64_t budgetNanoseconds);

// Whether the index order in force was found damaged after it was put in
// force (Message then says where); the order then ends at the last record
// read before the damage, and the caller puts another in force.
bool IndexDamaged(IndexMessage& message);

// Closes the index files and gives back the room of the index orders (the
// stored order is put back when an index order was in force).
void CloseIndexes();

} // namespace table
