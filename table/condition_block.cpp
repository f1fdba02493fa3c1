// Conditions tested a block of records at a time: the block a filter's
// look or the export is about to ask of record by record is tested in
// stretches, each the first time one of its records is asked, the terms
// walked over the whole stretch with a bit a record: plain text through
// one scan of the find engine, C =, N, F and D comparisons on the stored
// bytes in one loop with the value made ready once, regular expressions
// only on the records that hold the bytes a match needs; every other term
// through the record's own test.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>

#include "table/bytes.h"
#include "table/codepage.h"
#include "table/condition.h"
#include "table/condition_internal.h"
#include "table/search.h"
#include "table/table.h"

namespace table {

namespace {

// A stretch: at most this many records, tested together.
inline constexpr std::size_t StretchRecords = 4096;
inline constexpr std::size_t WordBits = 64;
inline constexpr std::size_t StretchWords = StretchRecords / WordBits;
using StretchBits = std::array<std::uint64_t, StretchWords>;

struct NotedBlockRecord {
    const std::uint8_t* Data = nullptr;
    std::size_t Records = 0;
    std::size_t Length = 0;
    // Counts the blocks noted and the conditions parsed: an answer is for
    // one block, under one parse.
    std::uint64_t Generation = 0;
    // The record after the one asked last, and its index: the next one
    // asked is most often that one.
    const std::uint8_t* Next = nullptr;
    std::size_t NextIndex = 0;
};
NotedBlockRecord Noted;

// A tested stretch of the noted block, for one condition: Count records
// from record First.
struct Answer {
    const Condition* Of = nullptr;
    std::uint64_t Generation = 0;
    std::size_t First = 0;
    std::size_t Count = 0;
    StretchBits Bits{};
};
// A filter and a find under it may each ask of one block.
inline constexpr std::size_t Answers = 2;
std::array<Answer, Answers> Answered;
std::size_t NextAnswer = 0;
// The answer used last.
Answer* Current = &Answered[0];

// The bits of the walk's terms: two for each level of it, a node a level
// at most.
std::array<StretchBits, 2 * ConditionNodes> Scratch;
StretchBits Everyone;
// The sieve of the regular expression a stretch is tested for (one at a
// time: a record's own test never comes back here).
RegexSieve Sieve;

// The records of a stretch.
struct Stretch {
    const std::uint8_t* First = nullptr;
    std::size_t Count = 0;
    std::size_t Length = 0;
    std::size_t Words = 0;

    std::span<const std::uint8_t> Record(std::size_t r) const {
        return {First + r * Length, Length};
    }
};

void Set(StretchBits& bits, std::size_t r) {
    bits[r / WordBits] |= std::uint64_t{1} << (r % WordBits);
}

bool Any(const StretchBits& bits, std::size_t words) {
    return std::any_of(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(words),
                       [](std::uint64_t w) { return w != 0; });
}

std::size_t Count(const StretchBits& bits, std::size_t words) {
    std::size_t n = 0;
    for (std::size_t w = 0; w < words; ++w)
        n += static_cast<std::size_t>(std::popcount(bits[w]));
    return n;
}

// Calls Each with every record whose bit is set in Bits, in order.
template <typename F>
void ForEach(const StretchBits& bits, std::size_t words, F each) {
    for (std::size_t w = 0; w < words; ++w)
        for (std::uint64_t m = bits[w]; m != 0; m &= m - 1)
            each(w * WordBits + static_cast<std::size_t>(std::countr_zero(m)));
}

// The records of Active that Holds takes, into Out; a word of records all
// active is tested in one run.
template <typename F>
void Each(const Stretch& s, const StretchBits& active, StretchBits& out, F holds) {
    for (std::size_t w = 0; w < s.Words; ++w) {
        std::uint64_t m = active[w];
        std::uint64_t taken = 0;
        const std::uint8_t* first = s.First + w * WordBits * s.Length;
        if (m == ~std::uint64_t{0}) {
            for (std::size_t j = 0; j < WordBits; ++j)
                taken |= static_cast<std::uint64_t>(holds({first + j * s.Length, s.Length})) << j;
        } else {
            for (; m != 0; m &= m - 1) {
                const auto j = static_cast<std::size_t>(std::countr_zero(m));
                taken |= static_cast<std::uint64_t>(holds({first + j * s.Length, s.Length})) << j;
            }
        }
        out[w] = taken;
    }
}

// Which orders satisfy an operator, asked once for a stretch.
struct Orders {
    bool Less = false;
    bool Same = false;
    bool More = false;

    explicit Orders(ConditionOp op)
        : Less(OrderSatisfies(op, -1)), Same(OrderSatisfies(op, 0)), More(OrderSatisfies(op, 1)) {}
    bool Take(int order) const { return order < 0 ? Less : order == 0 ? Same : More; }
};

// --- Plain text

void TextStretch(const SearchQuery& query, const Stretch& s, const StretchBits& active,
                 StretchBits& out) {
    // One scan of the stretch costs about what a few records tested alone
    // cost: it is made unless few records are left to test.
    if (8 * Count(active, s.Words) >= s.Count) {
        BlockHoldsText(query, {s.First, s.Count * s.Length}, s.Count, out);
        for (std::size_t w = 0; w < s.Words; ++w)
            out[w] &= active[w];
    } else {
        Each(s, active, out, [&](std::span<const std::uint8_t> record) {
            TextHit hit;
            return RecordHoldsText(query, record, hit);
        });
    }
    if (!HasTextMemos())
        return;
    ForEach(active, s.Words, [&](std::size_t r) {
        if (((out[r / WordBits] >> (r % WordBits)) & 1) == 0 && MemosHoldText(query, s.Record(r)))
            Set(out, r);
    });
}

// --- Comparisons on the stored bytes

// Where a field lies in each record of the stretch: its first byte and
// its length, when the record holds it whole.
bool FieldPlace(std::int16_t f, const Stretch& s, std::size_t& at, std::size_t& length) {
    if (f < 1 || f > StoredFieldCount)
        return false;
    at = FieldOffsets[static_cast<std::size_t>(f)] - 1u;
    length = Descriptors[static_cast<std::size_t>(f)].FieldLength;
    return at + length <= s.Length;
}

// The most digits PlainDigits reads: an int64 holds them.
inline constexpr std::size_t MostDigits = 18;

// An N or F field's stored value in the form writers give it: blanks, an
// optional minus, digits, and with Decimals a point and that many digits,
// to the field's end; at most MostDigits digits: in units of 10^-Decimals
// into Value. False for any other form (the general reading decides).
bool PlainDigits(const std::uint8_t* p, std::size_t width, std::size_t decimals,
                 std::int64_t& value) {
    std::size_t i = 0;
    while (i < width && p[i] == ' ')
        ++i;
    const bool negative = i < width && p[i] == '-';
    if (negative)
        ++i;
    const std::size_t point = decimals > 0 ? width - decimals - 1 : width;
    if (i >= point || point - i + decimals > MostDigits)
        return false;
    std::uint64_t n = 0;
    const auto digits = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            const unsigned d = static_cast<unsigned>(p[k]) - '0';
            if (d > 9)
                return false;
            n = n * 10 + d;
        }
        return true;
    };
    if (!digits(i, point) || (decimals > 0 && (p[point] != '.' || !digits(point + 1, width))))
        return false;
    value = negative ? -static_cast<std::int64_t>(n) : static_cast<std::int64_t>(n);
    return true;
}

// A comparison's number in units of 10^-Decimals: Floor, the greatest
// integer not above it, and whether it is that integer; Big when no value
// of MostDigits digits reaches its size.
struct ScaledNumber {
    bool Big = false;
    bool Negative = false;
    bool Whole = true;
    std::int64_t Floor = 0;
};

ScaledNumber Scale(const ConditionNumber& number, std::size_t decimals) {
    ScaledNumber v;
    v.Negative = number.Negative;
    if (number.Whole + decimals > MostDigits) {
        v.Big = true;
        return v;
    }
    // The whole digits, then the fraction's, then zeros.
    const std::size_t digits = std::size_t{number.Whole} + number.Fraction;
    std::int64_t m = 0;
    for (std::size_t i = 0; i < number.Whole + decimals; ++i)
        m = m * 10 + (i < digits ? number.Digits[i] - '0' : 0);
    v.Whole = number.Fraction <= decimals;
    v.Floor = !number.Negative ? m : v.Whole ? -m : -m - 1;
    return v;
}

// The order of a stored value (units of 10^-Decimals) against V.
int OrderOf(std::int64_t stored, const ScaledNumber& v) {
    if (v.Big)
        return v.Negative ? 1 : -1;
    if (v.Whole)
        return stored < v.Floor ? -1 : stored > v.Floor ? 1 : 0;
    return stored <= v.Floor ? -1 : 1;
}

bool Blank(std::uint8_t b) {
    return b == ' ' || b == 0;
}

// Whether the 8 bytes are all digits: each byte's high half 3, and still
// 3 with 6 added (no byte carries into the next).
bool EightDigits(std::span<const std::uint8_t> p) {
    constexpr std::uint64_t High = 0xF0F0F0F0F0F0F0F0ull;
    constexpr std::uint64_t Threes = 0x3030303030303030ull;
    constexpr std::uint64_t Sixes = 0x0606060606060606ull;
    const std::uint64_t x = Le64(p);
    return (x & High) == Threes && ((x + Sixes) & High) == Threes;
}

// Node (Compare) over the stretch on the stored bytes alone, when its
// field and value allow that: else false, and nothing done.
bool QuickCompare(const Condition& c, std::uint8_t i, const Stretch& s, const StretchBits& active,
                  StretchBits& out) {
    const ConditionNode& node = c.Nodes[i];
    const bool ordered = node.Op == ConditionOp::Equal || node.Op == ConditionOp::NotEqual ||
                         node.Op == ConditionOp::Less || node.Op == ConditionOp::LessEqual ||
                         node.Op == ConditionOp::Greater || node.Op == ConditionOp::GreaterEqual;
    std::size_t at = 0;
    std::size_t width = 0;
    if (!ordered || NullsPossible() || !FieldPlace(node.Field, s, at, width))
        return false;
    const FieldDescriptor& field = Descriptors[static_cast<std::size_t>(node.Field)];
    const ConditionOp op = node.Op;
    const Orders orders(op);
    // A value that cannot be compared satisfies only <>.
    const bool uncompared = op == ConditionOp::NotEqual;
    switch (ClassOf(node.Field)) {
    case ValueClass::Date: {
        if (node.Value != ConditionValueKind::Date)
            return false;
        if (width < 8) {
            Each(s, active, out, [&](std::span<const std::uint8_t>) { return uncompared; });
            return true;
        }
        const std::uint64_t value = Be64(node.DateBytes);
        Each(s, active, out, [&](std::span<const std::uint8_t> record) {
            const std::span<const std::uint8_t> p = record.subspan(at, 8);
            if (!EightDigits(p))
                return uncompared;
            // YYYYMMDD in digits sorts as its bytes do, big-endian.
            const std::uint64_t stored = Be64(p);
            return orders.Take(stored < value ? -1 : stored > value ? 1 : 0);
        });
        return true;
    }
    case ValueClass::Number: {
        const std::size_t decimals = field.FieldDecimals;
        if (node.Value != ConditionValueKind::Number || decimals >= MostDigits ||
            (decimals > 0 && width < decimals + 2))
            return false;
        const ScaledNumber v = Scale(node.Number, decimals);
        Each(s, active, out, [&](std::span<const std::uint8_t> record) {
            std::int64_t stored = 0;
            if (!PlainDigits(record.data() + at, width, decimals, stored))
                return NodeHolds(c, i, record);
            return orders.Take(OrderOf(stored, v));
        });
        return true;
    }
    case ValueClass::Text: {
        const bool equality = op == ConditionOp::Equal || op == ConditionOp::NotEqual;
        if (node.Value != ConditionValueKind::Text || !equality ||
            KindFacts(field.Kind).LengthBit || CodePage.Kind == CodePageKind::DoubleByte)
            return false;
        const std::array<std::uint8_t, 256>& fold = FoldOfLetters();
        const std::size_t length = node.Text.Length;
        std::array<std::uint8_t, SearchTextBytes> folded{};
        for (std::size_t k = 0; k < length; ++k)
            folded[k] = fold[node.Text.Bytes[k]];
        const bool equal = op == ConditionOp::Equal;
        Each(s, active, out, [&](std::span<const std::uint8_t> record) {
            // Equal: the same letters, the field's trailing blanks dropped.
            const std::uint8_t* p = record.data() + at;
            if (length > width || (length > 0 && Blank(p[length - 1])))
                return !equal;
            for (std::size_t k = 0; k < length; ++k)
                if (fold[p[k]] != folded[k])
                    return !equal;
            for (std::size_t k = length; k < width; ++k)
                if (!Blank(p[k]))
                    return !equal;
            return equal;
        });
        return true;
    }
    case ValueClass::Shown:
    case ValueClass::Integer:
    case ValueClass::Currency:
    case ValueClass::Double:
    case ValueClass::DateTime:
    case ValueClass::Logical:
    case ValueClass::Memo:
    case ValueClass::BinaryMemo:
    case ValueClass::None:
        break;
    }
    return false;
}

void CompareStretch(const Condition& c, std::uint8_t i, const Stretch& s, const StretchBits& active,
                    StretchBits& out) {
    if (QuickCompare(c, i, s, active, out))
        return;
    const ConditionNode& node = c.Nodes[i];
    Sieve.Works = false;
    if (node.Op == ConditionOp::Matches)
        MakeRegexSieve(node.Regex, node.Field, Sieve);
    Each(s, active, out, [&](std::span<const std::uint8_t> record) {
        return Sieve.Works ? SievedRegex(Sieve, node.Regex, record) : NodeHolds(c, i, record);
    });
}

// --- Regular expressions on every field

void RegexStretch(const Condition& c, std::uint8_t i, const Stretch& s, const StretchBits& active,
                  StretchBits& out) {
    const std::uint8_t slot = c.Nodes[i].Regex;
    MakeRegexSieve(slot, 0, Sieve);
    Each(s, active, out, [&](std::span<const std::uint8_t> record) {
        return Sieve.Works ? SievedRegex(Sieve, slot, record) : NodeHolds(c, i, record);
    });
}

// --- The walk

// Node I over the records of Active: Out gets those that satisfy it.
void Walk(const Condition& c, std::uint8_t i, const Stretch& s, const StretchBits& active,
          StretchBits& out, std::size_t level) {
    const ConditionNode& node = c.Nodes[i];
    if (!Any(active, s.Words)) {
        std::fill_n(out.begin(), s.Words, std::uint64_t{0});
        return;
    }
    StretchBits& first = Scratch[2 * level];
    StretchBits& rest = Scratch[2 * level + 1];
    switch (node.Kind) {
    case ConditionNodeKind::Text:
        TextStretch(node.Text, s, active, out);
        return;
    case ConditionNodeKind::Regex:
        RegexStretch(c, i, s, active, out);
        return;
    case ConditionNodeKind::Compare:
        CompareStretch(c, i, s, active, out);
        return;
    case ConditionNodeKind::Not:
        Walk(c, node.Left, s, active, first, level + 1);
        for (std::size_t w = 0; w < s.Words; ++w)
            out[w] = active[w] & ~first[w];
        return;
    case ConditionNodeKind::And:
        // The right side only where the left one holds.
        Walk(c, node.Left, s, active, first, level + 1);
        Walk(c, node.Right, s, first, out, level + 1);
        return;
    case ConditionNodeKind::Or:
        // The right side only where the left one does not hold.
        Walk(c, node.Left, s, active, out, level + 1);
        for (std::size_t w = 0; w < s.Words; ++w)
            rest[w] = active[w] & ~out[w];
        Walk(c, node.Right, s, rest, first, level + 1);
        for (std::size_t w = 0; w < s.Words; ++w)
            out[w] |= first[w];
        return;
    }
}

// Tests stretch K of the noted block with Condition into Answer.
void TestStretch(const Condition& condition, std::size_t k, Answer& answer) {
    Stretch s;
    const std::size_t first = k * StretchRecords;
    s.Count = std::min(StretchRecords, Noted.Records - first);
    s.Length = Noted.Length;
    s.First = Noted.Data + first * s.Length;
    s.Words = (s.Count + WordBits - 1) / WordBits;
    std::fill_n(Everyone.begin(), s.Words, ~std::uint64_t{0});
    if (s.Count % WordBits != 0)
        Everyone[s.Words - 1] = (std::uint64_t{1} << (s.Count % WordBits)) - 1;
    answer.Of = &condition;
    answer.Generation = Noted.Generation;
    answer.First = first;
    answer.Count = s.Count;
    if (condition.Form == ConditionForm::PlainText)
        TextStretch(condition.Text, s, Everyone, answer.Bits);
    else
        Walk(condition, condition.Root, s, Everyone, answer.Bits, 0);
}

// The answer for record R of the noted block, tested now unless it was
// kept; apart from NotedAnswer, whose common way is a few instructions.
[[gnu::noinline]] Answer& AnswerFor(const Condition& condition, std::size_t r) {
    const std::size_t k = r / StretchRecords;
    for (Answer& a : Answered)
        if (a.Of == &condition && a.Generation == Noted.Generation && a.First == k * StretchRecords)
            return a;
    Answer& answer = Answered[NextAnswer];
    NextAnswer = (NextAnswer + 1) % Answers;
    TestStretch(condition, k, answer);
    return answer;
}

} // namespace

void BeginRecordBlock(std::span<const std::uint8_t> block, std::size_t records) {
    ++Noted.Generation;
    Noted.Data = nullptr;
    const auto length = static_cast<std::size_t>(std::max(TableHeader.RecordLength, 0));
    if (length == 0 || records == 0 || block.size() < records * length)
        return;
    Noted.Data = block.data();
    Noted.Records = records;
    Noted.Length = length;
    Noted.Next = block.data();
    Noted.NextIndex = 0;
}

void EndRecordBlock() {
    ++Noted.Generation;
    Noted.Data = nullptr;
}

void ForgetAnswers() {
    ++Noted.Generation;
}

bool NotedAnswer(const Condition& condition, std::span<const std::uint8_t> record, bool& holds) {
    if (Noted.Data == nullptr || record.size() != Noted.Length)
        return false;
    std::size_t r = Noted.NextIndex;
    if (record.data() != Noted.Next) {
        const auto from = reinterpret_cast<std::uintptr_t>(Noted.Data);
        const auto at = reinterpret_cast<std::uintptr_t>(record.data());
        if (at < from || (at - from) % Noted.Length != 0)
            return false;
        r = (at - from) / Noted.Length;
    }
    if (r >= Noted.Records)
        return false;
    Noted.Next = record.data() + Noted.Length;
    Noted.NextIndex = r + 1;
    Answer* answer = Current;
    if (answer->Of != &condition || answer->Generation != Noted.Generation ||
        r - answer->First >= answer->Count) {
        answer = &AnswerFor(condition, r);
        Current = answer;
    }
    const std::size_t bit = r - answer->First;
    holds = ((answer->Bits[bit / WordBits] >> (bit % WordBits)) & 1) != 0;
    return true;
}

} // namespace table
