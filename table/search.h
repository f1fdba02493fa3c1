#pragma once
// Find in the table's records at the speed of reading the bytes: the text
// converted into the table's code page, the records walked in the order in
// force (table/order.h) and read in large blocks of records that follow
// each other in the file into one static buffer, each block scanned for the
// text and a candidate checked only then for its field and the case of its
// letters.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/runtime.h"

namespace table {

// The longest search text, in characters as typed.
inline constexpr std::size_t SearchTextCharacters = 60;
// Its bytes in the table's code page (at most 4 a character).
inline constexpr std::size_t SearchTextBytes = 4 * SearchTextCharacters;

// A search text made ready for the table's code page.
struct SearchQuery {
    // The text in the table's code page; Length 0 for an empty text.
    std::array<std::uint8_t, SearchTextBytes> Bytes{};
    std::size_t Length = 0;
    // False when a character of the text does not exist in the code page:
    // nothing can match, Length is 0, and Missing holds that character
    // (UTF-8; for ill-formed UTF-8, its first byte).
    bool Encodable = true;
    runtime::BoundedString<4> Missing;
};

// Converts UTF-8 Text (as typed into the prompt) into the table's code page
// (table::CodePage): for code page 437 and the single-byte pages through the
// inverse of CodePage.Chars, for UTF-8 as it is, for the double-byte pages
// through iconv (opened at the first text for the page in use). Sets
// Encodable false at the first character the page lacks. Text past
// SearchTextCharacters characters is dropped. (It lives with the code page,
// in table/encode.cpp, beside the fold table the search matches with.)
SearchQuery PrepareSearch(std::string_view utf8);

enum class SearchEnd : std::uint8_t {
    Found,
    NotFound, // reached the last (first) position of the range
    Stopped,  // the progress routine asked to stop
    FileEnds, // forward: the file holds fewer records than RecordCount
};

struct SearchResult {
    SearchEnd End = SearchEnd::NotFound;
    // Found: the record, the field, and the match's first byte within the
    // field (0-based) and its length in bytes. Shown: the match lies in the
    // field's shown text as the page places it in its column (a D field's
    // MM/DD/YY, a number right-aligned, a date and time), not in its stored
    // bytes; Offset counts in that text.
    std::int32_t Record = 0;
    // Found: the record's position in the order searched (table/order.h).
    std::int32_t Position = 0;
    std::int16_t Field = 0;
    std::uint16_t Offset = 0;
    std::uint16_t Length = 0;
    bool Shown = false;
    // Found: the matching field's stored bytes as the block held them (at
    // most as many as a page shows), so that the match can be placed on the
    // page without reading it again.
    runtime::BoundedString<1020> FieldBytes;
    // Stopped: the record the search had reached, as last given to the
    // progress routine. FileEnds: the number of whole records the file
    // holds (less than RecordCount).
    std::int32_t Reached = 0;
};

// Called between blocks (after each block but the last, never inside one)
// with the record the search has reached, the last one searched (the
// record at the last position searched, forward the highest so far,
// backward the lowest), and the share of the range's positions done (0 to
// 100); returns false to stop the search.
using SearchProgress = bool (*)(std::int32_t reached, int percent);

// A test of the records that hold no match in their fields, for text that
// lies beside the records (memo text): called with a record's bytes as the
// block holds them (its deletion flag at index 0), in the order searched,
// for each record of a block before the block's match (backward: after
// it; every record of a block without one); true takes that record as the
// one found. It may call RecordHoldsText.
using SearchAlso = bool (*)(std::span<const std::uint8_t> record);

// Looks for Query from position From of the order in force (FirstPosition
// to LastPosition) towards the last position (Backward: towards the first),
// in the stored bytes of every field SearchesStoredBytes names (C, N, L and
// D; in the later dialects F and V's value too) of every record, deleted
// ones included; a match lies inside one field; letters match without
// regard to case (every letter of a single-byte page through its case
// pairs; the ASCII letters in UTF-8 and the double-byte pages); a D field
// matches in its shown form too, and the fields SearchesShownText names
// (binary numbers, dates and times, Q) in their shown form only, each
// decoded only when the text's bytes can occur in it. A null field never
// matches; memo fields, _NullFlags and the other types are not searched.
// Does not wrap. Forward, the first match at or after position From;
// backward, the last one at or before it; within a record by field, then
// offset (a stored match before a shown one at the same offset). The shown
// form of a D field, searched when the text holds a "/", is the browse
// page's: the 8 bytes from the field's start (blanks past the record's end)
// as MM/DD/YY; the other shown forms are table::ShowField's. An empty or
// unencodable Query, an empty order or a From outside its positions give
// NotFound at once, reading nothing. Progress may be nullptr. Reads the
// file only with runtime::ReadAt into one static buffer of 1 MiB, a block
// of whole records that follow each other in the file
// (table::ConsecutiveRun) a read; a read error of the operating system is
// reported through errors::ReportError as any read of the table; a file
// shorter than the header says ends the range (FileEnds, forward) and is
// not an error: the records past its end are not searched. Also, when
// given, is asked of the records without a match in their fields (as
// SearchAlso says); a record it takes is Found with Field 0 and no
// FieldBytes (what matched there is the caller's to know).
SearchResult Search(const SearchQuery& query, std::int32_t from, bool backward,
                    SearchProgress progress, SearchAlso also = nullptr);

// Where RecordHoldsText found its text, as SearchResult gives it.
struct TextHit {
    std::int16_t Field = 0;
    std::uint16_t Offset = 0;
    bool Shown = false;
};

// Whether Record (a whole record of the table open, its deletion flag at
// index 0, as a block holds it) holds Query by Search's rules, for a
// condition that tests records one at a time; Hit gets the first match in
// Search's order within a record. The plan Search makes of a text is made
// once and kept, for the last four texts asked (until PlanRecordText).
// Safe between the blocks of a Search in progress (a filter under it
// testing records): the search's plan and block are put back as they were.
// An empty or unencodable Query holds nowhere.
bool RecordHoldsText(const SearchQuery& query, std::span<const std::uint8_t> record, TextHit& hit);

// Sets bit I of Bits (bit I % 64 of word I / 64) for each record I of
// Block (Records whole records of the table open, one after another, as
// read from the file) that holds Query by Search's rules, and clears the
// bits of the others: record by record what RecordHoldsText tells, for a
// whole block in one scan. Bits has room for Records bits. Safe between the
// blocks of a Search in progress, as RecordHoldsText is.
void BlockHoldsText(const SearchQuery& query, std::span<const std::uint8_t> block,
                    std::size_t records, std::span<std::uint64_t> bits);

// Makes RecordHoldsText plan its next text afresh (for a table opened
// since).
void PlanRecordText();

} // namespace table
