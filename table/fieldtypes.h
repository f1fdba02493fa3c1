#pragma once
// The field types of every dialect: one table of type letters saying what
// each is (how its bytes are decoded, its name in the structure list, the
// columns the page gives it), and the decoders of the stored bytes that the
// page, the record view, the search and the CSV export share.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/runtime.h"

namespace table {

struct FieldDescriptor;

enum class FieldKind : std::uint8_t {
    Character,      // C: text in the table's code page
    Number,         // N, and F in the dialects after dBASE III: a number as text
    Logical,        // L: one byte
    Date,           // D: YYYYMMDD as text
    Memo,           // M, G, P, W, and B in dBASE IV and 7: a memo pointer
    Integer,        // Visual FoxPro's I: int32, little-endian
    FlippedInteger, // dBASE 7's I and +: uint32 big-endian minus 0x80000000
    Currency,       // Visual FoxPro's Y: int64 little-endian in ten-thousandths
    Double,         // Visual FoxPro's B: IEEE double, little-endian
    FlippedDouble,  // dBASE 7's O: IEEE double big-endian, sign-flipped
    DateTime,       // Visual FoxPro's T: int32 Julian day, int32 milliseconds
    Timestamp,      // dBASE 7's @: milliseconds from 0001-01-01 as a double
    VarText,        // Visual FoxPro's V: text up to its stored length
    VarBinary,      // Visual FoxPro's Q: bytes up to their stored length
    NullFlags,      // Visual FoxPro's _NullFlags: never shown
    Other,          // any other letter: the stored bytes as text
};

// Which of the CSV export's rules writes a kind's values (the writers are
// the export's own).
enum class CsvRule : std::uint8_t {
    Text,         // the stored text, trimmed
    Number,       // a number as text, trimmed
    Logical,      // T, F, or nothing for an unset value
    Date,         // YYYY-MM-DD
    Memo,         // the memo's text
    BinaryNumber, // the page's text of the number
    DateTime,     // YYYY-MM-DDTHH:MM:SS
    VarText,      // the text up to its stored length
    VarBinary,    // left out, and counted
    Nothing,      // no value
};

// What a field kind is, one row a kind in the table of kinds, so that what
// the search, the look at the data, the null bits and the CSV export know of
// a kind is said once.
struct FieldKindFacts {
    FieldKind Kind;
    // The stored bytes are text in the table's code page (the look at the
    // data reads them); the others are binary, or a memo pointer that may be.
    bool Text;
    // The search looks at the stored bytes (SearchesStoredBytes), or at the
    // shown text instead (SearchesShownText).
    bool SearchesStored;
    bool SearchesShown;
    // The bytes the shown text can hold besides blanks, for SearchesShown.
    std::string_view ShownAlphabet;
    // Visual FoxPro's binary flag (0x04) makes its text binary (BinaryText).
    bool BinaryFlag;
    // Visual FoxPro gives it a length bit in _NullFlags (V, Q).
    bool LengthBit;
    CsvRule Csv;
};

// The row of Kind in the table of kinds.
const FieldKindFacts& KindFacts(FieldKind kind);

// Sets Field's Kind and ShownWidth from its letter, length and flags in the
// dialect in use (table::Dialect): a dBASE III table knows C, D, L, M and N
// and gives every field its length; the other dialects use the whole table
// of types. A nullable field (Visual FoxPro) is at least 6 wide.
void ClassifyField(FieldDescriptor& field);

// The structure list's name of the field's type, at most 9 characters:
// "Character", "Numeric", ..., "NullFlags"; "Unknown" for another letter.
std::string_view FieldTypeName(const FieldDescriptor& field);
// Whether the structure list shows the field's decimals (N; after dBASE III
// also F, Visual FoxPro's B and Y).
bool ShowsDecimals(const FieldDescriptor& field);
// Whether the field is hidden from the page, the search and the record view
// (Visual FoxPro's system fields: flag 0x01, and _NullFlags).
bool HiddenField(const FieldDescriptor& field);
// Whether the field's text is shown without code-page conversion, its bytes
// as code page 437 glyphs (Visual FoxPro's binary flag 0x04 on C, M and V).
bool BinaryText(const FieldDescriptor& field);
// Whether a memo field holds binary data (G, P, W, and dBASE's B).
bool BinaryMemoField(const FieldDescriptor& field);
// Whether the search looks at the field's stored bytes (C, N, F, L, D, V;
// in a dBASE III table C, N, L and D).
bool SearchesStoredBytes(const FieldDescriptor& field);
// Whether the search looks at the field's shown text instead (the binary
// numbers, dates and times, and Q's hexadecimal).
bool SearchesShownText(const FieldDescriptor& field);

// --- The values of one record. Record is the record's bytes with the
// deletion flag at index 0 (RecordBuffer from index 1, or a record of a
// block); N is a field number, 1 to StoredFieldCount.

// Field N's stored bytes, cut where Record ends.
std::span<const std::uint8_t> StoredBytes(std::span<const std::uint8_t> record, std::int16_t n);
// Whether field N's null bit is set in the record's _NullFlags field (a bit
// past that field's end reads as 0); false for a field without one.
bool IsNull(std::span<const std::uint8_t> record, std::int16_t n);
// Field N's value: for V and Q with their length bit set, the bytes up to
// the length their last byte holds (at most the field's length less one);
// otherwise the stored bytes.
std::span<const std::uint8_t> ValueBytes(std::span<const std::uint8_t> record, std::int16_t n);
// The block a memo field's stored bytes point at: 10 ASCII digits, blanks
// around them (zero, all blanks or no number: 0), or Visual FoxPro's
// uint32 little-endian for a field of 4 bytes. 0 means no memo.
std::uint32_t MemoBlock(std::span<const std::uint8_t> stored);

// The text of a binary number (Integer, FlippedInteger, Currency, Double,
// FlippedDouble) without blanks: "-12", "-12.3400" (always 4 decimals), a
// double with the descriptor's decimals when they are above 0, else the
// shortest text that reads back as the same double; "NaN", "Inf", "-Inf".
// A double whose text with its decimals is longer than 24 characters is
// given in the shortest form.
using NumberText = runtime::BoundedString<32>;
void FormatNumber(const FieldDescriptor& field, std::span<const std::uint8_t> stored,
                  NumberText& text);

// A date and time rounded to the nearest second.
struct DateTimeValue {
    std::int32_t Year = 0;
    std::int32_t Month = 0;
    std::int32_t Day = 0;
    std::int32_t Hour = 0;
    std::int32_t Minute = 0;
    std::int32_t Second = 0;
};
enum class TimeState : std::uint8_t {
    Empty,   // all bytes zero or blank
    Valid,   // Value holds it
    Invalid, // a day outside 0001-01-01 to 9999-12-31, or a time past midnight
};
// Decodes a DateTime or Timestamp field's 8 stored bytes.
TimeState DecodeDateTime(const FieldDescriptor& field, std::span<const std::uint8_t> stored,
                         DateTimeValue& value);
// The civil date (proleptic Gregorian) of Julian day number Day into Value's
// Year, Month and Day; false outside the years 1 to 9999.
bool CivilDate(std::int64_t julianDay, DateTimeValue& value);

// A stored YYYYMMDD date as the page shows it, MM/DD/YY: month, day, and the
// year's last two, the stored bytes taken as they are; positions past
// Stored's end stay blank.
runtime::BoundedString<8> ShownDate(std::span<const std::uint8_t> stored);

// --- A value as the page shows it, whole (the page cuts it to the field's
// ShownWidth; the record view wraps it).

inline constexpr std::size_t ShownTextSize = 512;
using ShownText = runtime::BoundedString<ShownTextSize>;

enum class ShownForm : std::uint8_t {
    Text,   // Value is text in the table's code page: the stored bytes
            // (C, N, F, L, others), V's value, a D field's MM/DD/YY
    Glyphs, // Value is shown as code page 437 glyphs: binary text's bytes,
            // and the formatted values (ASCII): numbers right-aligned in the
            // field's width, dates and times, Q's hexadecimal, ".NULL.",
            // "?" across the width for a value that cannot be decoded,
            // blanks for an empty date and time
    Memo,   // a memo field: the page shows "Memo"
};

// How the page shows field N of Record; Value views the record or Text.
ShownForm ShowField(std::span<const std::uint8_t> record, std::int16_t n, ShownText& text,
                    std::string_view& value);

} // namespace table
