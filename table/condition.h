#pragma once
// Conditions on records, one language for the filter, find and the export:
// plain text as find looks for it, a field compared with a value by the
// field's kind, regular expressions on the decoded text, and `and`, `or`,
// `not` and parentheses. A condition is parsed once into fixed arrays (its
// regular expressions compiled once) and then tested on one record at a
// time, on the record's stored bytes wherever its kind allows.
//
// The language:
//   text                plain text: a record any of whose fields shows it,
//                       memo text included (find's rules); "text" in
//                       double quotes is always plain text
//   NAME op value       op one of = <> != < <= > >= $ (contains); the value
//                       by NAME's kind: a number (N, F, I, Y, B, O, +), a
//                       date YYYY-MM-DD, MM/DD/YY or MM/DD/YYYY (D; T and @
//                       also "YYYY-MM-DD HH:MM:SS"), T F Y N (L), text
//                       otherwise; "" the empty value, .NULL. a null
//   ~ regex, NAME ~ regex   case-insensitive, on the text as shown
//   NAME                a logical field as a term of an expression
//                       ("not PAID", "PAID and ..."): NAME = T
//   and, or, not, ( )   and before or; the words in either case
// The text is an expression when it starts with "(", "not ", "~", a name
// followed by an operator, or a logical field's name or a quoted text
// followed by and/or; otherwise it is plain text, as typed (a logical
// field's name alone is plain text).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/runtime.h"
#include "table/search.h"

namespace table {

// The most nodes (terms, and, or, not) of one condition, the most regular
// expressions in one, and the deepest nesting of parentheses and not.
inline constexpr std::size_t ConditionNodes = 64;
inline constexpr std::size_t ConditionRegexes = 8;
inline constexpr std::size_t ConditionDepth = 32;

// Why a text is no condition, and where.
struct ConditionError {
    // "Condition: no field REGON (column 1)"; empty when it parsed.
    runtime::BoundedString<200> Message;
    // The 1-based column, in characters of the text, where it went wrong.
    std::int32_t Column = 0;
};

enum class ConditionForm : std::uint8_t {
    None,       // the empty text: every record satisfies it
    PlainText,  // Text as find takes it (table::Search may look for it)
    Expression, // Nodes
};

// --- The parsed form, read by the condition's own files only.

enum class ConditionOp : std::uint8_t {
    Equal,
    NotEqual, // <> and !=
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Contains, // $
    Matches,  // ~
};

enum class ConditionNodeKind : std::uint8_t {
    Text,    // plain text in any field (a quoted term)
    Regex,   // ~ in any field
    Compare, // Field Op value (a logical field alone: Field = T)
    And,
    Or,
    Not,
};

enum class ConditionValueKind : std::uint8_t {
    Text,     // Text (trailing blanks dropped for =, <> and the order)
    Empty,    // ""
    Null,     // .NULL.
    Number,   // Number, and Double for the binary doubles
    Date,     // Date (YYYYMMDD as a number), DateBytes its 8 stored digits
    DateTime, // Date and Seconds (-1: a date alone, compared by its day)
    Logical,  // Truth
    Regex,    // Regex
};

// A decimal number, exact: its digits without leading zeros before the
// point (Whole of them) and without trailing zeros after it.
struct ConditionNumber {
    bool Negative = false;
    std::uint8_t Whole = 0;
    std::uint8_t Fraction = 0;
    std::array<char, 40> Digits{};
};

struct ConditionNode {
    ConditionNodeKind Kind = ConditionNodeKind::Text;
    ConditionOp Op = ConditionOp::Equal;
    ConditionValueKind Value = ConditionValueKind::Text;
    // Compare: the field; Text and Regex: 0, every field.
    std::int16_t Field = 0;
    // And, Or: both children (the cheaper one Left); Not: Left.
    std::uint8_t Left = 0;
    std::uint8_t Right = 0;
    // How dear the node is to test: the cheaper side of and/or goes first.
    std::uint8_t Cost = 0;
    // Regex: the compiled expression's slot.
    std::uint8_t Regex = 0;
    bool Truth = false;
    SearchQuery Text;
    ConditionNumber Number;
    double Double = 0;
    std::int32_t Date = 0;
    std::int32_t Seconds = -1;
    std::array<std::uint8_t, 8> DateBytes{};
};

// A condition. Its regular expressions are its own, freed when another
// condition is parsed into it, by ClearCondition, or when it ends: it is
// never copied.
struct Condition {
    ConditionForm Form = ConditionForm::None;
    // PlainText: the text in the table's code page.
    SearchQuery Text;
    std::array<ConditionNode, ConditionNodes> Nodes{};
    std::size_t NodeCount = 0;
    std::uint8_t Root = 0;
    std::array<std::uint8_t, ConditionRegexes> Regexes{};
    std::size_t RegexCount = 0;
    // The fields the condition names, in the order named, each once.
    std::array<std::int16_t, ConditionNodes> Fields{};
    std::size_t FieldCount = 0;

    Condition() = default;
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;
    ~Condition();
};

// Parses Utf8 (as typed into a prompt, or given on the command line) as a
// condition on the table open, into Into: true, and Into holds it (its
// previous regular expressions freed). The empty text is ConditionForm::
// None. False when the text is an expression that does not parse, a value
// or plain text holds a character the table's code page lacks, or the
// condition is too big: Error says why and where, and Into is unchanged.
// Field names are compared without regard to ASCII case, the first of two
// fields of one name wins; hidden fields have no name here. Values: = <>
// and the order on text drop trailing blanks and compare letters without
// regard to case (the page's fold, table::FoldOfLetters; the order is the
// folded bytes'); MM/DD/YY takes 00-79 as 2000-2079 and 80-99 as 19xx; a
// number or date field compared with a value that is not one is an error;
// .NULL. takes = and <> only, so does a logical field; "" takes the order
// only on text and memo fields; a binary memo field takes only "" and
// .NULL.; a text value is at most SearchTextCharacters characters.
bool ParseCondition(std::string_view utf8, Condition& into, ConditionError& error);

// Frees Condition's regular expressions and makes it None.
void ClearCondition(Condition& condition);

// Where a text matched in the record that satisfied a condition: the first
// plain-text or ~ term that helped it. Field 0: none did (the condition is
// None, or only comparisons decided).
struct ConditionMatch {
    std::int16_t Field = 0;
    // In Field's memo text; Offset and Length count its bytes.
    bool Memo = false;
    // In the field's shown text (SearchResult's Shown); else in its stored
    // bytes.
    bool Shown = false;
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
};

// Whether Record satisfies Condition. Record: a whole record of the table
// open with its deletion flag at index 0 (RecordBuffer from index 1, or a
// record of a block); the flag is not looked at. A null field satisfies
// only = .NULL. and <> (any value but .NULL.); <> is always the opposite
// of =; a value that cannot be compared (an N field's blanks or bad
// digits, a bad date, an unset logical) satisfies no =, <, <=, >, >=. Plain
// text and ~ look in the fields first, then in the text memos (a match in
// a field wins over one in an earlier memo field). ~ looks at each field's
// shown text without its trailing blanks (nor a number's leading ones),
// as UTF-8, a match never across two fields; at memo text in windows of
// 64 KiB that overlap by 4 KiB; a value whose match reaches the match
// limit does not match. Memo text is read with table::ReadMemo, which ends
// the validity of a chunk the caller holds; a memo that cannot be read has
// no text. Match, when given, gets the first text match (see
// ConditionMatch). Not for a search's progress routine
// (table::RecordHoldsText).
bool RecordSatisfies(const Condition& condition, std::span<const std::uint8_t> record,
                     ConditionMatch* match = nullptr);

// Notes Block, Records whole records of the table open one after another
// as read from the file, as about to be asked of one by one with
// RecordSatisfies (a filter's look, the export): from here to
// EndRecordBlock, RecordSatisfies without Match asked of one of its
// records (a span at a record's start, of the table's record length)
// tests the stretch of the block about that record at once, at the first
// record of it asked, plain text with one scan of the find engine and the
// comparisons on the stored bytes without a call a record, and answers the
// rest of the stretch from what it found: the answers are RecordSatisfies'
// own, record for record. The block's bytes must stay as they are until
// EndRecordBlock; a block noted before is forgotten.
void BeginRecordBlock(std::span<const std::uint8_t> block, std::size_t records);

// Forgets the block BeginRecordBlock noted: RecordSatisfies tests each
// record alone again.
void EndRecordBlock();

// The first match at or after byte From of field N's memo text (Record's)
// of whatever in Condition looks for text there: its plain text, its
// quoted terms and ~ on every field, $ and ~ on field N; into Match, for
// the record view's find within a memo. False when there is none, or N is
// no text memo field.
bool NextMemoMatch(const Condition& condition, std::span<const std::uint8_t> record, std::int16_t n,
                   std::int64_t from, ConditionMatch& match);

// Whether Condition names field N (find's highlight of a comparison).
bool NamesField(const Condition& condition, std::int16_t n);

} // namespace table
