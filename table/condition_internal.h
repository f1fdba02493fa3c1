#pragma once
// Shared by the condition's own files only: condition_parse.cpp (the
// language), condition_values.cpp (values and the comparisons by kind),
// condition.cpp (a record tested) and regex.cpp (the regular expressions);
// and by sort_keys.cpp, whose keys read the stored values as these do, and
// counts.cpp, whose empty values are these.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/runtime.h"
#include "table/condition.h"
#include "table/fieldtypes.h"
#include "table/table.h"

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
// The digits of an N or F field: blanks (and NULs) around an optional sign,
// digits (commas among those before the point allowed), a point and
// digits, into Number. Empty: only blanks. An exponent gives Value, a
// double, instead (Exponent); Bad: anything else, or more digits than
// Number holds.
enum class StoredNumber : std::uint8_t { Empty, Valid, Exponent, Bad };
StoredNumber ReadStoredNumber(std::span<const std::uint8_t> b, ConditionNumber& number,
                              double& value);
// dBASE 7's doubles (O): big-endian, the sign bit set on positive numbers
// and every bit inverted on negative ones.
double FlippedDoubleOf(std::span<const std::uint8_t> b);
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

// What the slot's expression tells of the UTF-8 of every text it matches
// in: Starts, the code units a match can begin with; Needs, those one of
// which every match holds after its first. Every unit is set where it
// tells nothing (an expression JoinableRegex refuses tells nothing).
struct RegexClues {
    std::array<bool, 256> Starts{};
    std::array<bool, 256> Needs{};
};
void CluesOf(std::uint8_t slot, RegexClues& clues);

// --- Records tested a block at a time (condition_block.cpp; the parts of
// a record's test it uses are condition.cpp's)

// Whether Record lies in the block BeginRecordBlock noted, at a record's
// start: then Holds gets whether it satisfies Condition, from the test of
// its stretch of the block, made at the first record of it asked.
bool NotedAnswer(const Condition& condition, std::span<const std::uint8_t> record, bool& holds);
// Forgets every answer NotedAnswer keeps (a condition parsed: its slot may
// hold another one now).
void ForgetAnswers();
// Whether an order (negative, 0, positive) of a field's value against a
// comparison's satisfies its operator (=, <>, <, <=, >, >=).
bool OrderSatisfies(ConditionOp op, int order);
// Node I of Condition on Record, as RecordSatisfies without a match.
bool NodeHolds(const Condition& condition, std::uint8_t i, std::span<const std::uint8_t> record);
// Plain text in Record's text memos alone (what RecordSatisfies looks at
// after the fields).
bool MemosHoldText(const SearchQuery& query, std::span<const std::uint8_t> record);
// ~ (Slot) in Record's text memos alone.
bool MemosMatchRegex(std::uint8_t slot, std::span<const std::uint8_t> record);
// Whether the table has null bits at all (else no field is null).
bool NullsPossible();

// What a record's fields must hold for ~ (Slot) to match in one of them:
// the expression's clues as the table's bytes, where the code page gives
// its bytes below 0x80 to UTF-8 as they are and no other byte becomes one
// of those (a byte from 0x80 on stands for any unit from 0x80 on); Works
// false where it can tell nothing.
struct SieveSet {
    std::array<bool, 256> In{};
    // The members below 0x80, as at most 4 keys: a byte with Spread 0x20
    // stands for itself and its other case (both members); more keys, and
    // In is asked byte by byte. High: every byte from 0x80 on is one.
    std::array<std::uint8_t, 4> Keys{};
    std::array<std::uint8_t, 4> Spread{};
    std::size_t KeyCount = 0;
    bool High = false;
    // Keys and Spread each in 16 bytes, for the vector compare: the unused
    // ones repeat the first, or match no byte when there is none.
    alignas(16) std::array<std::uint8_t, 64> KeyLanes{};
    alignas(16) std::array<std::uint8_t, 64> SpreadLanes{};
};
// A field the expression may match in, and the bytes of the record its
// shown text comes from; Starts, Needs: its shown form holds one of the
// set's units whatever the record's bytes (a date's "/", a number's
// digits), or no unit of its text comes from them (Length 0).
struct SievedField {
    std::int16_t Field = 0;
    std::uint32_t At = 0;
    std::uint32_t Length = 0;
    // Bytes in one word of 64: that word and their bits in it (else Mask 0).
    std::uint32_t Word = 0;
    std::uint64_t Mask = 0;
    bool Starts = false;
    bool Needs = false;
};
struct RegexSieve {
    bool Works = false;
    SieveSet Starts;
    SieveSet Needs;
    // The expression tells nothing of the set's units: every field lets it
    // through.
    bool AnyStart = false;
    bool AnyNeed = false;
    // The fields to try, in field order; the text memos are tried after
    // them where ~ looks at every field.
    std::array<SievedField, MaxFields> Fields{};
    std::size_t FieldCount = 0;
    bool Memos = false;
};
// Makes Sieve for ~ (Slot) on every field (Field 0) or on field Field (no
// memo field), for records of the table's record length.
void MakeRegexSieve(std::uint8_t slot, std::int16_t field, RegexSieve& sieve);
// ~ (Slot) on Record as RecordSatisfies tests it (every field and memo
// text, or the sieve's field), trying only the fields whose bytes let a
// match through Sieve (Works); a null field holds no match.
bool SievedRegex(const RegexSieve& sieve, std::uint8_t slot, std::span<const std::uint8_t> record);

} // namespace table
