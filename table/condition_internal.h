#pragma once
// Shared by the condition's own files only: condition_parse.cpp (the
// language), condition_values.cpp (values and the comparisons by kind),
// condition.cpp (a record tested) and regex.cpp (the regular expressions).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/runtime.h"
#include "table/condition.h"
#include "table/fieldtypes.h"

namespace table {

// How a field's values are compared: one class for the kinds that compare
// alike.
enum class ValueClass : std::uint8_t {
    Text,       // C, V, unknown letters: the stored (V: the value's) bytes
    Shown,      // Q: its shown hexadecimal
    Number,     // N, F: the stored digits
    Integer,    // I, dBASE 7's I and +
    Currency,   // Y
    Double,     // B (Visual FoxPro), O
    Date,       // D
    DateTime,   // T, @
    Logical,    // L
    Memo,       // M: the memo's text
    BinaryMemo, // G, P, W, dBASE's B
    None,       // _NullFlags: never named
};

// The class of field N's values.
ValueClass ClassOf(std::int16_t n);

// Whether the class takes < <= > >= with a value of its own (not with "").
bool Ordered(ValueClass c);

// --- Values as typed (condition_values.cpp)

// A number as typed: an optional sign, digits, an optional point and
// digits; at least one digit.
bool ParseNumber(std::string_view text, ConditionNumber& number, double& value);
// A date as typed, YYYY-MM-DD, MM/DD/YY or MM/DD/YYYY, as YYYYMMDD; with
// Time also "YYYY-MM-DD HH:MM:SS" (or a T between), Seconds then set, else
// -1.
bool ParseDate(std::string_view text, bool time, std::int32_t& date, std::int32_t& seconds);
// T, F, Y or N in either case.
bool ParseLogical(std::string_view text, bool& truth);

// --- Field N of Record against Node's value (condition_values.cpp)

// Whether field N has the empty value (""): blanks, no memo, an unset
// logical, an empty date and time; never for the binary numbers but O's
// zero bytes.
bool FieldEmpty(std::span<const std::uint8_t> record, std::int16_t n);
// The order of field N's value against Node's (negative, 0, positive);
// false when the field's value cannot be compared (blanks in an N field,
// bad digits, a bad date, an unset logical, NaN). Text is compared folded
// with the fold table Fold.
bool FieldOrder(const ConditionNode& node, std::span<const std::uint8_t> record, std::int16_t n,
                int& order);

// --- Folded text (condition.cpp)

// The folded order of A and B (trailing blanks and NULs already dropped),
// letters without regard to case; in a double-byte page the second byte of
// a character of B compares exactly.
int CompareFolded(std::span<const std::uint8_t> a, const SearchQuery& b);
// Bytes without their trailing blanks and NULs.
std::span<const std::uint8_t> TrimEnd(std::span<const std::uint8_t> bytes);
// The order of memo field N's text (trailing blanks and line ends dropped)
// against Text; no memo is the empty text. False when it has no text (a
// binary memo, one that cannot be read).
bool MemoOrder(std::span<const std::uint8_t> record, std::int16_t n, const SearchQuery& text,
               int& order);
// Whether memo field N holds no memo, or one of only blanks and line ends.
bool MemoEmpty(std::span<const std::uint8_t> record, std::int16_t n);
// Notes the fields of the table open that plain text and ~ look at (the
// text memos apart) and what the code page in use does with ASCII, at each
// parse; and whether there are text memos.
void NoteFields();
bool HasTextMemos();

// --- Regular expressions (regex.cpp): a pool of compiled expressions
// shared by every condition, each slot owned by one.

inline constexpr std::size_t RegexSlots = 32;

struct RegexFault {
    runtime::BoundedString<120> Reason;
    // The offset in the pattern, in bytes, where it went wrong.
    std::size_t Offset = 0;
};

// Compiles Pattern (UTF-8) case-insensitive, ^ and $ at line ends too, \w
// and the classes by Unicode, with the JIT where it can; into a free slot.
// False with Fault when it does not compile or no slot is free.
bool CompileRegex(std::string_view pattern, std::uint8_t& slot, RegexFault& fault);
// Frees the slot's expression.
void FreeRegex(std::uint8_t slot);
// Whether the slot's expression matches in texts joined by line ends
// where it matches in one of them alone, or across them: it holds no \A,
// \z, \Z, \G or \K, no "(?" but "(?:" (options, lookaround) and no "(*"
// (verbs).
bool JoinableRegex(std::uint8_t slot);
// The first match of the slot's expression in Subject (well-formed UTF-8):
// its start and end. NotAtStart, NotAtEnd: Subject's start is no line's
// start, its end no line's end (a window into a longer text). False for no
// match, and for a match that reaches the match limit.
bool RegexMatch(std::uint8_t slot, std::string_view subject, bool notAtStart, bool notAtEnd,
                std::size_t& start, std::size_t& end);

} // namespace table
