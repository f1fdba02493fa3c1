// The condition language: telling plain text from an expression, the
// tokens, the grammar (or over and over not over a term), each value read
// by its field's kind, and the one table of error texts with the column
// where the text went wrong.
#include <algorithm>
#include <array>
#include <cstdio>

#include "table/codepage.h"
#include "table/condition_internal.h"
#include "table/table.h"

namespace table {

namespace {

// The longest condition text read, in bytes.
constexpr std::size_t MaxText = 4096;

// Report uses a fault's value as its index into FaultTexts, so a new fault needs its text at the
// same position there. The count is checked below, the order is not.
enum class Fault : std::uint8_t {
    NoField,
    NoOperator,
    NoValue,
    NoTerm,
    NotANumber,
    NotADate,
    NotALogical,
    CloseMissing,
    OpenMissing,
    JoinMissing,
    QuoteMissing,
    BadRegex,
    NullOperator,
    LogicalOperator,
    EmptyOperator,
    BinaryField,
    NotInCodePage,
    TooLong,
    // Covers four limits at once: a text over MaxText bytes, too many nodes, too many regular
    // expressions, and parentheses or nots nested too deep. TooLong is about a single value.
    TooBig,
};

// The texts, in Fault's order; each % takes the next argument.
constexpr std::array<std::string_view, 19> FaultTexts{{
    "no field %",
    "an operator is missing after %",
    "a value is missing",
    "a condition is missing",
    "not a number: %",
    "not a date: %",
    "not T, F, Y or N: %",
    ") missing",
    "( missing",
    "and or or missing",
    "\" missing",
    "the regular expression is not valid: %",
    ".NULL. takes = or <>",
    "a logical field takes = or <>",
    "\"\" takes = or <> here",
    "% holds binary data",
    "\"%\" does not exist in code page %",
    "a value is longer than 60 characters",
    "the condition is too long",
}};
// Holds only while TooBig is the last enumerator; a fault added after it would escape this check.
static_assert(static_cast<std::size_t>(Fault::TooBig) + 1 == FaultTexts.size());
static_assert(SearchTextCharacters == 60, "the text of Fault::TooLong says 60");

// Lex takes the first row whose text matches, so the order of the rows matters: with "<" ahead of
// "<=", the text "a<=5" would read as a, <, and then a stray =.
struct OperatorRow {
    std::string_view Text;
    ConditionOp Op;
};
// Two-character operators before their first characters alone.
constexpr std::array<OperatorRow, 9> Operators{{
    {"<=", ConditionOp::LessEqual},
    {">=", ConditionOp::GreaterEqual},
    {"<>", ConditionOp::NotEqual},
    {"!=", ConditionOp::NotEqual},
    {"=", ConditionOp::Equal},
    {"<", ConditionOp::Less},
    {">", ConditionOp::Greater},
    {"$", ConditionOp::Contains},
    {"~", ConditionOp::Matches},
}};

// Unclosed is a token of its own so that each caller can decide what it means: IsExpression takes
// such a text as plain text, while the grammar reports the missing quote.
enum class Token : std::uint8_t {
    End,
    Open,
    Close,
    Operator,
    Word,
    Quoted,
    Unclosed,
    And,
    Or,
    Not
};

// Looked up without regard to ASCII case, and just for bare words: "and" inside quotes stays a
// Quoted token and never joins anything.
struct KeywordRow {
    std::string_view Text;
    Token Kind;
};
constexpr std::array<KeywordRow, 3> Keywords{{
    {"and", Token::And},
    {"or", Token::Or},
    {"not", Token::Not},
}};

// The bytes that end a word besides blanks.
constexpr std::string_view Stops = "()\"<>=$~";

// One token as Lex or LexRegex saw it. Reading one does not move the parser; whoever accepts the
// token sets Parser::At to its End, and a token not accepted is simply read again by the next
// caller.
struct Lexeme {
    Token Kind = Token::End;
    ConditionOp Op = ConditionOp::Equal;
    // Its bytes in the text; Text: a word, a quoted text's content.
    std::size_t At = 0;
    std::size_t End = 0;
    // For a word this views the condition's own text. For a quoted text it views Parser::Quoted,
    // which the next quoted text read overwrites, so it must be used before another token is read.
    std::string_view Text;
};

// The state of one parse: the text and the place reached in it, the condition being filled, and
// the first fault met.
struct Parser {
    std::string_view Text;
    std::size_t At = 0;
    Condition* Into = nullptr;
    // Open parentheses and nots together, held to ConditionDepth. As both recurse, this also
    // bounds how deep the parse functions call each other.
    std::size_t Depth = 0;
    // The content of the last quoted text read.
    runtime::BoundedString<MaxText> Quoted;
    // Set by the first Fail; Why, Where and the arguments then stay as they are.
    bool Failed = false;
    Fault Why = Fault::NoTerm;
    // A byte offset in Text; Report turns it into a column of characters.
    std::size_t Where = 0;
    runtime::BoundedString<60> Arg1;
    runtime::BoundedString<60> Arg2;
};

// The condition parsed into before it replaces the one asked for.
Condition Scratch;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// ASCII letters only. The bytes of a UTF-8 character from 0x80 on pass unchanged, so accented
// letters have to agree in case.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Any byte from 0x80 on counts as a letter, which lets a name begin with a non-ASCII character
// without decoding it. A digit does not start a name, so "5 > 3" is searched for as plain text.
bool NameStart(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || u >= 0x80;
}

// A "!" ends a word only when "=" follows: "a!b" is one word, while "a!=b" gives a, != and b. It
// is therefore not among Stops.
bool WordByte(std::string_view text, std::size_t i) {
    const char c = text[i];
    if (IsBlank(c) || Stops.find(c) != std::string_view::npos)
        return false;
    return !(c == '!' && i + 1 < text.size() && text[i + 1] == '=');
}

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at;
}

// A quoted text from Text[At] (its opening quote): its content, each "" one
// quote, into Content; false when it does not close. End: after it.
bool ReadQuoted(std::string_view text, std::size_t at, runtime::BoundedString<MaxText>& content,
                std::size_t& end) {
    // The content never outgrows MaxText: ParseCondition refuses longer texts first, and each byte
    // kept here comes from at least one byte of the text.
    content.Assign({});
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] != '"') {
            content.Append(text[i]);
            continue;
        }
        // A doubled quote is taken as content before a single one can close: "a""b" gives a"b, and
        // """" gives one quote.
        if (i + 1 < text.size() && text[i + 1] == '"') {
            content.Append('"');
            ++i;
            continue;
        }
        end = i + 1;
        return true;
    }
    end = text.size();
    return false;
}

// Reads the token at p.At after any blanks, without moving p.At. The one thing it changes in the
// parser is p.Quoted, when the token starts with a quote.
Lexeme Lex(Parser& p) {
    Lexeme t;
    const std::string_view text = p.Text;
    std::size_t at = SkipBlanks(text, p.At);
    t.At = at;
    t.End = at;
    if (at == text.size())
        return t;
    const char c = text[at];
    if (c == '(' || c == ')') {
        t.Kind = c == '(' ? Token::Open : Token::Close;
        t.End = at + 1;
        return t;
    }
    if (c == '"') {
        t.Kind = ReadQuoted(text, at, p.Quoted, t.End) ? Token::Quoted : Token::Unclosed;
        t.Text = p.Quoted.View();
        return t;
    }
    for (const OperatorRow& row : Operators) {
        if (text.substr(at, row.Text.size()) == row.Text) {
            t.Kind = Token::Operator;
            t.Op = row.Op;
            t.End = at + row.Text.size();
            return t;
        }
    }
    // A word holds at least one byte here: blanks are skipped, and each byte of Stops, as well as
    // "!=", has been taken by a branch above. IsExpression relies on this when it looks at the
    // word's first byte.
    std::size_t end = at;
    while (end < text.size() && WordByte(text, end))
        ++end;
    t.Kind = Token::Word;
    t.End = end;
    t.Text = text.substr(at, end - at);
    for (const KeywordRow& row : Keywords)
        if (SameIgnoringCase(t.Text, row.Text))
            t.Kind = row.Kind;
    return t;
}

// A regular expression after ~: a quoted text, or the bytes up to a blank
// or to a ")" that closes no parenthesis of the expression's own.
Lexeme LexRegex(Parser& p) {
    Lexeme t;
    const std::string_view text = p.Text;
    std::size_t at = SkipBlanks(text, p.At);
    t.At = at;
    t.End = at;
    if (at == text.size())
        return t;
    if (text[at] == '"') {
        t.Kind = ReadQuoted(text, at, p.Quoted, t.End) ? Token::Quoted : Token::Unclosed;
        t.Text = p.Quoted.View();
        return t;
    }
    // Depth counts the expression's own open parentheses. In "(~a(b)c)" the pattern is a(b)c: the
    // first ")" closes the pattern's own "(", the second finds depth 0 and is left for the
    // grammar.
    int depth = 0;
    bool inClass = false;
    std::size_t end = at;
    for (; end < text.size() && !IsBlank(text[end]); ++end) {
        const char c = text[end];
        if (c == '\\') {
            // The escaped byte is stepped over, so "\)" and "\[" neither close nor open anything.
            // A blank after the backslash is not stepped over and ends the pattern; a pattern with
            // blanks has to be quoted.
            if (end + 1 < text.size() && !IsBlank(text[end + 1]))
                ++end;
        } else if (inClass) {
            // Inside a class parentheses are ordinary characters: "[)]" does not end the pattern.
            inClass = c != ']';
        } else if (c == '[') {
            inClass = true;
            // A ] right after [ or [^ is one of the class.
            if (end + 1 < text.size() && text[end + 1] == '^')
                ++end;
            if (end + 1 < text.size() && text[end + 1] == ']')
                ++end;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 0)
                break;
            --depth;
        }
    }
    // Nothing was read, as when ")" follows the ~ at once. The kind is still End, which RegexValue
    // reports as a missing value.
    if (end == at)
        return t;
    t.Kind = Token::Word;
    t.End = end;
    t.Text = text.substr(at, end - at);
    return t;
}

// Counts from 1 and skips UTF-8 continuation bytes (10xxxxxx), so a character counts once however
// many bytes it has: after a two-byte "é", offset 2 is column 2.
std::int32_t Column(std::string_view text, std::size_t at) {
    std::int32_t column = 1;
    for (std::size_t i = 0; i < at && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++column;
    return column;
}

// Keeps the first fault only, the one nearest the cause, whatever callers report on the way out.
// It returns false in every case, so that a parse function can end with "return Fail(...)" or
// "parsed || Fail(...)".
bool Fail(Parser& p, Fault why, std::size_t where, std::string_view arg1 = {},
          std::string_view arg2 = {}) {
    if (!p.Failed) {
        p.Failed = true;
        p.Why = why;
        p.Where = where;
        p.Arg1.Assign(arg1);
        p.Arg2.Assign(arg2);
    }
    return false;
}

void Report(const Parser& p, ConditionError& error) {
    error.Message.Assign("Condition: ");
    const std::string_view text = FaultTexts[static_cast<std::size_t>(p.Why)];
    int arg = 0;
    for (char c : text) {
        if (c != '%') {
            error.Message.Append(c);
            continue;
        }
        // The first % gets Arg1, a later one Arg2. Just the fixed text is scanned, so a % typed by
        // the user and carried in an argument is copied as it is.
        error.Message.Append(arg++ == 0 ? p.Arg1.View() : p.Arg2.View());
    }
    error.Column = Column(p.Text, p.Where);
    std::array<char, 24> column{};
    // At most 20 characters with a ten-digit column, so the text is not cut and n is the length
    // really written.
    const int n = std::snprintf(column.data(), column.size(), " (column %d)", error.Column);
    error.Message.Append(std::string_view(column.data(), static_cast<std::size_t>(n)));
}

// The field shown under Name (UTF-8), compared without regard to ASCII
// case; 0 for none.
std::int16_t FindField(std::string_view name) {
    // Field numbers start at 1, which leaves 0 free to mean no field. Where two shown names are
    // equal, the first field wins.
    for (std::int16_t f = 1; f <= FieldCount; ++f) {
        const FieldDescriptor& field = Descriptors[static_cast<std::size_t>(f)];
        if (HiddenField(field))
            continue;
        std::array<char, 4 * MaxNameSize> utf8{};
        const std::size_t n = TextToUtf8(FieldName(field), false, utf8);
        if (SameIgnoringCase({utf8.data(), n}, name))
            return f;
    }
    return 0;
}

// Hands out nodes in ascending order and resets each to its defaults. Callers make a Not, And or
// Or only after its operands, so a child has a lower index than its parent, which OrderByCost
// depends on.
bool NewNode(Parser& p, ConditionNodeKind kind, std::uint8_t& index) {
    Condition& c = *p.Into;
    if (c.NodeCount == ConditionNodes)
        return Fail(p, Fault::TooBig, p.At);
    index = static_cast<std::uint8_t>(c.NodeCount++);
    c.Nodes[index] = ConditionNode{};
    c.Nodes[index].Kind = kind;
    return true;
}

// Keeps each field once, however often the condition names it: "A=1 or A=2" notes A a single time.
void NoteField(Condition& c, std::int16_t f) {
    for (std::size_t i = 0; i < c.FieldCount; ++i)
        if (c.Fields[i] == f)
            return;
    c.Fields[c.FieldCount++] = f;
}

// Text (UTF-8, at Text[At] of the condition; Quoted: inside quotes) in the
// table's code page into Query, its trailing blanks dropped with Trim.
bool EncodeText(Parser& p, std::string_view utf8, std::size_t at, bool quoted, bool trim,
                SearchQuery& query) {
    // The limit is in characters, not bytes, so continuation bytes are not counted; 60 characters
    // pass and 61 fail.
    std::size_t characters = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++characters;
    if (characters > SearchTextCharacters)
        return Fail(p, Fault::TooLong, at);
    query = PrepareSearch(utf8);
    if (!query.Encodable) {
        const std::size_t in = utf8.find(query.Missing.View());
        // The column points at the character the code page lacks rather than at the value's start;
        // the 1 steps over the opening quote.
        const std::size_t where = at + (quoted ? 1 : 0) + (in == std::string_view::npos ? 0 : in);
        return Fail(p, Fault::NotInCodePage, where, query.Missing.View(), CodePage.Name.View());
    }
    // Shortens Length alone. Values for = and the order operators are trimmed; those for $ and
    // bare quoted texts are not, so a blank typed at their end is part of what is looked for.
    while (trim && query.Length > 0 && query.Bytes[query.Length - 1] == ' ')
        --query.Length;
    return true;
}

bool CompileInto(Parser& p, const Lexeme& t, ConditionNode& node) {
    Condition& c = *p.Into;
    // Checked before compiling, so that a slot is not taken from the pool with no room left in
    // Regexes to record it.
    if (c.RegexCount == ConditionRegexes)
        return Fail(p, Fault::TooBig, t.At);
    RegexFault fault;
    if (!CompileRegex(t.Text, node.Regex, fault)) {
        // The offset counts in the pattern as given; past a quote's "" it is
        // near enough.
        const std::size_t where = t.At + (t.Kind == Token::Quoted ? 1 : 0) + fault.Offset;
        return Fail(p, Fault::BadRegex, std::min(where, p.Text.size()), fault.Reason.View());
    }
    // Recording the slot makes the condition its owner: ClearCondition frees what is listed here,
    // also when a later part of the text fails to parse.
    c.Regexes[c.RegexCount++] = node.Regex;
    node.Value = ConditionValueKind::Regex;
    return true;
}

// Expects p.At just after the ~. The pattern goes through LexRegex, since Lex would break it at
// "(", "$" and the other bytes of Stops.
bool RegexValue(Parser& p, ConditionNode& node) {
    const Lexeme t = LexRegex(p);
    if (t.Kind == Token::Unclosed)
        return Fail(p, Fault::QuoteMissing, t.At);
    if (t.Kind == Token::End)
        return Fail(p, Fault::NoValue, t.At);
    p.At = t.End;
    return CompileInto(p, t, node);
}

bool Equality(ConditionOp op) {
    return op == ConditionOp::Equal || op == ConditionOp::NotEqual;
}

// The value after NAME op, read by the field's class.
bool CompareValue(Parser& p, std::string_view name, const Lexeme& op, ConditionNode& node) {
    const ValueClass c = ClassOf(node.Field);
    // Comes before the checks of the value, so $ and ~ on a logical field are refused here too.
    if (c == ValueClass::Logical && !Equality(op.Op))
        return Fail(p, Fault::LogicalOperator, op.At);
    if (c == ValueClass::BinaryMemo &&
        (op.Op == ConditionOp::Contains || op.Op == ConditionOp::Matches))
        return Fail(p, Fault::BinaryField, op.At, name);
    if (op.Op == ConditionOp::Matches)
        return RegexValue(p, node);
    const Lexeme v = Lex(p);
    if (v.Kind == Token::Unclosed)
        return Fail(p, Fault::QuoteMissing, v.At);
    if (v.Kind != Token::Word && v.Kind != Token::Quoted)
        return Fail(p, Fault::NoValue, v.At);
    p.At = v.End;
    const bool quoted = v.Kind == Token::Quoted;
    // Only the bare word means null; ".NULL." in quotes is read as an ordinary value. This is
    // tested before the field's class, so it works for fields whose class takes no typed value,
    // such as binary memos.
    if (!quoted && SameIgnoringCase(v.Text, ".NULL.")) {
        if (!Equality(op.Op))
            return Fail(p, Fault::NullOperator, v.At);
        node.Value = ConditionValueKind::Null;
        return true;
    }
    // $ takes its value as text whatever the field's class: on a number field "$ 12" looks for the
    // characters 12, and ParseNumber is not asked.
    if (op.Op == ConditionOp::Contains) {
        node.Value = ConditionValueKind::Text;
        return EncodeText(p, v.Text, v.At, quoted, false, node.Text);
    }
    const bool text = c == ValueClass::Text || c == ValueClass::Shown || c == ValueClass::Memo;
    if (quoted && v.Text.empty()) {
        if (!Equality(op.Op) && !text)
            return Fail(p, Fault::EmptyOperator, v.At);
        // With = or <> the quotes ask whether the field is empty. With < or > on the text classes
        // they are a text of length 0 to compare against, the node's Text as NewNode left it.
        node.Value = Equality(op.Op) ? ConditionValueKind::Empty : ConditionValueKind::Text;
        return true;
    }
    switch (c) {
    case ValueClass::Number:
    case ValueClass::Integer:
    case ValueClass::Currency:
    case ValueClass::Double:
        node.Value = ConditionValueKind::Number;
        return ParseNumber(v.Text, node.Number, node.Double) ||
               Fail(p, Fault::NotANumber, v.At, v.Text);
    case ValueClass::Date:
    case ValueClass::DateTime: {
        const bool time = c == ValueClass::DateTime;
        node.Value = time ? ConditionValueKind::DateTime : ConditionValueKind::Date;
        if (!ParseDate(v.Text, time, node.Date, node.Seconds))
            return Fail(p, Fault::NotADate, v.At, v.Text);
        // The date's eight digits as characters, filled from the last one back: 20240305 puts '5'
        // in DateBytes[7], then '0' in [6] and '3' in [5], and ends with '2' in [0].
        std::int32_t d = node.Date;
        for (std::size_t i = 8; i-- > 0; d /= 10)
            node.DateBytes[i] = static_cast<std::uint8_t>('0' + d % 10);
        return true;
    }
    case ValueClass::Logical:
        node.Value = ConditionValueKind::Logical;
        return ParseLogical(v.Text, node.Truth) || Fail(p, Fault::NotALogical, v.At, v.Text);
    case ValueClass::BinaryMemo:
    case ValueClass::None:
        // Reached when such a field is given a value of its own; the comparisons with "" and
        // .NULL. have returned above.
        return Fail(p, Fault::BinaryField, op.At, name);
    case ValueClass::Text:
    case ValueClass::Shown:
    case ValueClass::Memo:
        break;
    }
    node.Value = ConditionValueKind::Text;
    return EncodeText(p, v.Text, v.At, quoted, true, node.Text);
}

bool ParseOr(Parser& p, std::uint8_t& index);

// NAME op value, or a logical field alone.
bool ParseField(Parser& p, const Lexeme& name, std::uint8_t& index) {
    const std::int16_t f = FindField(name.Text);
    if (f == 0)
        return Fail(p, Fault::NoField, name.At, name.Text);
    // name.Text stays valid while further tokens are read, since a word views the condition's text
    // and not p.Quoted.
    p.At = name.End;
    const Lexeme op = Lex(p);
    if (op.Kind != Token::Operator) {
        // Without an operator just a logical field makes sense, and stands for its being true. The
        // token read is not consumed: it may be the "and" or ")" that the callers look for next.
        if (ClassOf(f) != ValueClass::Logical)
            return Fail(p, Fault::NoOperator, op.At, name.Text);
        if (!NewNode(p, ConditionNodeKind::Compare, index))
            return false;
        ConditionNode& node = p.Into->Nodes[index];
        node.Field = f;
        node.Value = ConditionValueKind::Logical;
        node.Truth = true;
        NoteField(*p.Into, f);
        return true;
    }
    p.At = op.End;
    if (!NewNode(p, ConditionNodeKind::Compare, index))
        return false;
    ConditionNode& node = p.Into->Nodes[index];
    node.Field = f;
    node.Op = op.Op;
    // Noted before the value is read; if that fails, the whole of Scratch is dropped with it.
    NoteField(*p.Into, f);
    return CompareValue(p, name.Text, op, node);
}

bool ParseTerm(Parser& p, std::uint8_t& index) {
    const Lexeme t = Lex(p);
    switch (t.Kind) {
    case Token::Open: {
        // Parentheses make no node: the index of what they enclose is passed through. Depth goes
        // back down only on success, as a failure ends the parse.
        if (++p.Depth > ConditionDepth)
            return Fail(p, Fault::TooBig, t.At);
        p.At = t.End;
        if (!ParseOr(p, index))
            return false;
        const Lexeme close = Lex(p);
        if (close.Kind != Token::Close)
            return Fail(p, Fault::CloseMissing, close.At);
        p.At = close.End;
        --p.Depth;
        return true;
    }
    case Token::Operator: {
        if (t.Op != ConditionOp::Matches)
            return Fail(p, Fault::NoTerm, t.At);
        p.At = t.End;
        if (!NewNode(p, ConditionNodeKind::Regex, index))
            return false;
        ConditionNode& node = p.Into->Nodes[index];
        node.Op = ConditionOp::Matches;
        return RegexValue(p, node);
    }
    case Token::Quoted: {
        p.At = t.End;
        if (!NewNode(p, ConditionNodeKind::Text, index))
            return false;
        ConditionNode& node = p.Into->Nodes[index];
        // Encoded before another token is read, because t.Text views p.Quoted.
        return EncodeText(p, t.Text, t.At, true, false, node.Text);
    }
    case Token::Unclosed:
        return Fail(p, Fault::QuoteMissing, t.At);
    case Token::Word:
        return ParseField(p, t, index);
    case Token::Not:
    case Token::End:
    case Token::Close:
    case Token::And:
    case Token::Or:
        break;
    }
    return Fail(p, Fault::NoTerm, t.At);
}

// Binds tighter than and: "not A=1 and B=2" is (not A=1) and B=2. A repeated not recurses, one
// level of Depth each.
bool ParseNot(Parser& p, std::uint8_t& index) {
    const Lexeme t = Lex(p);
    if (t.Kind != Token::Not)
        return ParseTerm(p, index);
    if (++p.Depth > ConditionDepth)
        return Fail(p, Fault::TooBig, t.At);
    p.At = t.End;
    std::uint8_t child = 0;
    // The operand is parsed first and the Not node made after it, which keeps children ahead of
    // their parents.
    if (!ParseNot(p, child) || !NewNode(p, ConditionNodeKind::Not, index))
        return false;
    p.Into->Nodes[index].Left = child;
    --p.Depth;
    return true;
}

// Left and Right joined by Kind into Index.
bool Join(Parser& p, ConditionNodeKind kind, std::uint8_t left, std::uint8_t right,
          std::uint8_t& index) {
    if (!NewNode(p, kind, index))
        return false;
    p.Into->Nodes[index].Left = left;
    p.Into->Nodes[index].Right = right;
    return true;
}

// Operands of one level joined from the left by the word Word into nodes
// of Kind: "and" over the terms, "or" over the ands.
using ParseLevel = bool (*)(Parser& p, std::uint8_t& index);
// The token that ends the chain is left unread for the caller, so ParseAnd stops at an "or" that
// ParseOr then takes up. "A and B and C" becomes (A and B) and C.
bool ParseChain(Parser& p, std::uint8_t& index, ParseLevel operand, Token word,
                ConditionNodeKind kind) {
    if (!operand(p, index))
        return false;
    for (Lexeme t = Lex(p); t.Kind == word; t = Lex(p)) {
        p.At = t.End;
        std::uint8_t right = 0;
        // The index is both the left operand and the result. That works because Join takes left by
        // value, before NewNode overwrites index.
        if (!operand(p, right) || !Join(p, kind, index, right, index))
            return false;
    }
    return true;
}

bool ParseAnd(Parser& p, std::uint8_t& index) {
    return ParseChain(p, index, ParseNot, Token::And, ConditionNodeKind::And);
}

// The lowest level of the grammar, also entered for each parenthesis. With ands as its operands,
// "A=1 or B=2 and C=3" is A=1 or (B=2 and C=3).
bool ParseOr(Parser& p, std::uint8_t& index) {
    return ParseChain(p, index, ParseAnd, Token::Or, ConditionNodeKind::Or);
}

// How dear each node is to test (a node's children come before it), and
// the cheaper side of each and/or first: the result is the same, the dear
// side is often not needed.
void OrderByCost(Condition& c) {
    // Plain text and ~ without a field look into the text memos as well, so they cost 4 more when
    // the table has some. NoteFields must have run for this table first.
    const std::uint8_t memo = HasTextMemos() ? 4 : 0;
    // One pass forward is enough, since each node's children have lower indexes and so their costs
    // are already set.
    for (std::size_t i = 0; i < c.NodeCount; ++i) {
        ConditionNode& node = c.Nodes[i];
        switch (node.Kind) {
        case ConditionNodeKind::Text:
            node.Cost = static_cast<std::uint8_t>(2 + memo);
            break;
        case ConditionNodeKind::Regex:
            node.Cost = static_cast<std::uint8_t>(4 + memo);
            break;
        case ConditionNodeKind::Compare:
            // The memo class is asked first, so any comparison on a text memo costs 7, whatever
            // its operator.
            node.Cost = ClassOf(node.Field) == ValueClass::Memo ? 7
                        : node.Op == ConditionOp::Matches       ? 3
                        : node.Op == ConditionOp::Contains      ? 2
                                                                : 1;
            break;
        case ConditionNodeKind::Not:
            node.Cost = c.Nodes[node.Left].Cost;
            break;
        case ConditionNodeKind::And:
        case ConditionNodeKind::Or:
            // With "NAME ~ x and AGE = 5" on a text and a number field, the costs are 3 and 1, so
            // AGE is tested first. Equal costs keep the order typed.
            if (c.Nodes[node.Right].Cost < c.Nodes[node.Left].Cost)
                std::swap(node.Left, node.Right);
            // After the swap Right is the dearer side, so the node costs as much as its dearest
            // operand.
            node.Cost = c.Nodes[node.Right].Cost;
            break;
        }
    }
}

// Whether the text is an expression: it starts with "(", "~", "not" and a
// blank or "(", a name and an operator, a logical field's name or a quoted
// text followed by and or or.
bool IsExpression(Parser& p) {
    const Lexeme first = Lex(p);
    const std::string_view text = p.Text;
    switch (first.Kind) {
    case Token::Open:
        return true;
    case Token::Operator:
        return first.Op == ConditionOp::Matches;
    case Token::Not:
        // "not" alone, with nothing after it, is plain text to search for.
        return first.End < text.size() && (IsBlank(text[first.End]) || text[first.End] == '(');
    case Token::Quoted: {
        p.At = first.End;
        const Token next = Lex(p).Kind;
        return next == Token::And || next == Token::Or;
    }
    case Token::Word: {
        if (!NameStart(first.Text[0]))
            return false;
        p.At = first.End;
        const Lexeme next = Lex(p);
        // The name need not exist: a mistyped field before an operator still makes an expression,
        // so the user gets "no field" instead of a search that finds nothing.
        if (next.Kind == Token::Operator)
            return true;
        const std::int16_t f = FindField(first.Text);
        // A logical field's name alone is plain text; it is a test only when and or or follows.
        return f != 0 && ClassOf(f) == ValueClass::Logical &&
               (next.Kind == Token::And || next.Kind == Token::Or);
    }
    case Token::End:
    case Token::Close:
    case Token::Unclosed:
    case Token::And:
    case Token::Or:
        break;
    }
    return false;
}

// Moves a finished condition out of Scratch. Into's former expressions are freed first, while its
// list of slots still names them; after that the new list can replace it.
void Commit(Condition& from, Condition& into) {
    ClearCondition(into);
    into.Form = from.Form;
    into.Text = from.Text;
    std::copy_n(from.Nodes.begin(), from.NodeCount, into.Nodes.begin());
    into.NodeCount = from.NodeCount;
    into.Root = from.Root;
    into.Regexes = from.Regexes;
    into.RegexCount = from.RegexCount;
    into.Fields = from.Fields;
    into.FieldCount = from.FieldCount;
    // The expressions are Into's now.
    from.RegexCount = 0;
    // Needs the count set to 0 just above; otherwise this would free the slots that Into has just
    // taken over.
    ClearCondition(from);
}

} // namespace

Condition::~Condition() {
    ClearCondition(*this);
}

// Gives the slots back and resets the counts; node contents stay but are out of reach with
// NodeCount 0. Clearing twice is harmless, since RegexCount is 0 after the first time.
void ClearCondition(Condition& condition) {
    for (std::size_t i = 0; i < condition.RegexCount; ++i)
        FreeRegex(condition.Regexes[i]);
    condition.RegexCount = 0;
    condition.Form = ConditionForm::None;
    condition.Text = SearchQuery{};
    condition.NodeCount = 0;
    condition.Root = 0;
    condition.FieldCount = 0;
}

// Everything is built in Scratch and handed over by Commit at the end, so a text that fails leaves
// Into as it was. Until then Into also keeps its expressions' slots, so the pool must have room
// for the old and the new ones together.
bool ParseCondition(std::string_view utf8, Condition& into, ConditionError& error) {
    error = ConditionError{};
    // Static, like Scratch, and so shared by all calls: one parse has to end before another
    // begins.
    static Parser p;
    p = Parser{};
    p.Text = utf8;
    p.Into = &Scratch;
    ClearCondition(Scratch);
    NoteFields();
    // The table may be another since the last condition.
    PlanRecordText();
    if (utf8.size() > MaxText) {
        Fail(p, Fault::TooBig, MaxText);
        Report(p, error);
        return false;
    }
    // An empty text is no error: Into becomes the cleared condition, of form None.
    if (utf8.empty()) {
        Commit(Scratch, into);
        return true;
    }
    if (!IsExpression(p)) {
        // Plain text as typed, or a quoted text's content alone.
        p.At = 0;
        const Lexeme first = Lex(p);
        std::string_view text = utf8;
        bool quoted = false;
        if (first.Kind == Token::Quoted) {
            p.At = first.End;
            // The quotes are dropped only when nothing follows them; otherwise the whole text,
            // quotes included, is what is searched for.
            if (Lex(p).Kind == Token::End) {
                text = first.Text;
                quoted = true;
            }
        }
        Scratch.Text = PrepareSearch(text);
        if (!Scratch.Text.Encodable) {
            const std::size_t in = text.find(Scratch.Text.Missing.View());
            const std::size_t where =
                (quoted ? first.At + 1 : 0) + (in == std::string_view::npos ? 0 : in);
            Fail(p, Fault::NotInCodePage, where, Scratch.Text.Missing.View(), CodePage.Name.View());
            Report(p, error);
            return false;
        }
        Scratch.Form = ConditionForm::PlainText;
        Commit(Scratch, into);
        return true;
    }
    p.At = 0;
    std::uint8_t root = 0;
    // Success means only that a valid expression was read from the start; what is left decides.
    // "A=1 )" lacks a "(", and "A=1 B=2" lacks an and or or, reported at column 5.
    if (ParseOr(p, root)) {
        const Lexeme rest = Lex(p);
        if (rest.Kind == Token::Close)
            Fail(p, Fault::OpenMissing, rest.At);
        else if (rest.Kind != Token::End)
            Fail(p, Fault::JoinMissing, rest.At);
    }
    if (p.Failed) {
        // Frees the expressions compiled before the fault, which would otherwise hold their slots
        // until the next parse.
        ClearCondition(Scratch);
        Report(p, error);
        return false;
    }
    Scratch.Root = root;
    Scratch.Form = ConditionForm::Expression;
    // Comes after the parse has succeeded, as it needs the complete nodes. Root stays right,
    // because only Left and Right are swapped within a node and no node moves.
    OrderByCost(Scratch);
    Commit(Scratch, into);
    return true;
}

// Knows the fields named in comparisons only. Plain text, and a quoted text or ~ without a field,
// name none, even though they look at many fields.
bool NamesField(const Condition& condition, std::int16_t n) {
    for (std::size_t i = 0; i < condition.FieldCount; ++i)
        if (condition.Fields[i] == n)
            return true;
    return false;
}

} // namespace table
