// The CSV writer: the value rules as one table of the rules the field
// kinds name, a plan of the columns worked out once a run, and the record
// loop over the order's runs of whole records, each read as one block,
// that keeps the records the run's condition takes and writes each value
// straight into the output buffer.
// The text of the common kinds (C, N, D, L) is trimmed and checked for the
// bytes that need quotes 16 bytes a step (SSE2; a byte at a time without
// it) and copied whole when it is plain ASCII; everything else goes through
// the shared decoders of table/fieldtypes.h and table::TextToUtf8.
#include "export/export.h"

#include <algorithm>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "errors/errors.h"
#include "export/csv_internal.h"
#include "runtime/runtime.h"
#include "table/codepage.h"
#include "table/condition.h"
#include "table/fieldtypes.h"
#include "table/order.h"
#include "table/records.h"
#include "table/table.h"

namespace exporter {

namespace internal {

RunRecord Run;
alignas(64) std::array<char, OutputSize + Slack> OutputBuffer;
char* At = OutputBuffer.data();

void FlushBefore(char* upto) {
    const auto handed = static_cast<std::size_t>(upto - OutputBuffer.data());
    if (handed > 0 && Run.SinkError == 0 && Run.Sink != nullptr)
        Run.SinkError = Run.Sink(std::string_view(OutputBuffer.data(), handed));
    const auto kept = static_cast<std::size_t>(At - upto);
    std::memmove(OutputBuffer.data(), upto, kept);
    At = OutputBuffer.data() + kept;
}

bool NeedsQuotes(const char* start, const char* end) {
    if (start == end)
        return false;
    if (*start == ' ' || end[-1] == ' ')
        return true;
    const char delimiter = Run.Settings.Delimiter;
    return std::any_of(start, end, [delimiter](char c) {
        return c == delimiter || c == '"' || c == '\r' || c == '\n';
    });
}

char* QuoteInPlace(char* start, char* end) {
    if (!NeedsQuotes(start, end))
        return end;
    const auto quotes = static_cast<std::size_t>(std::count(start, end, '"'));
    char* const quotedEnd = end + quotes + 2;
    // From the back, so that every byte moves before it is written over.
    char* to = quotedEnd;
    *--to = '"';
    for (const char* from = end; from > start;) {
        const char c = *--from;
        *--to = c;
        if (c == '"')
            *--to = '"';
    }
    *--to = '"';
    return quotedEnd;
}

void PutText(std::span<const std::uint8_t> bytes, bool binary) {
    char* const start = At;
    const std::size_t n =
        table::TextToUtf8({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, binary,
                          std::span<char>(start, 4 * bytes.size()));
    At = QuoteInPlace(start, start + n);
}

} // namespace internal

namespace {

using namespace internal;
using Record = std::span<const std::uint8_t>;

inline constexpr std::size_t InputSize = std::size_t{1} << 20;
inline constexpr std::string_view DeletedColumn = "_DELETED";
inline constexpr std::size_t IsoDateSize = 10;     // YYYY-MM-DD
inline constexpr std::size_t IsoDateTimeSize = 19; // YYYY-MM-DDTHH:MM:SS

// The one buffer of the table's records: whole records, never the file.
alignas(64) std::array<std::uint8_t, InputSize + Slack> Input;

// --- The plan: what the record loop does with each field

// The record loop's own ways for the common kinds. Rule calls the kind's
// writer, Nullable the writer after the null bit; Text and Number (a value
// rule's) become a way for the field's length: up to 16, 32, 48 or 64
// bytes, or longer.
enum class Path : std::uint8_t {
    Rule,
    Nullable,
    Date,
    Logical,
    Text,
    Text16,
    Text32,
    Text48,
    Text64,
    TextLong,
    Number,
    Number16,
    Number32,
    Number48,
    Number64,
    NumberLong,
};
static_assert(static_cast<unsigned>(Path::NumberLong) == 15,
              "the record loop's switch masks a way to 4 bits");

struct FieldPlan;
using Writer = void (*)(const FieldPlan& plan, Record record);

struct FieldPlan {
    std::uint32_t Offset = 0; // of the field's first byte, the deletion flag at 0
    std::uint16_t Length = 0;
    std::int16_t Field = 0;
    Path Way = Path::Rule;
    bool Binary = false; // binary text: no code page conversion
    // Bits 0 to Length - 1 (all 64 for a longer field).
    std::uint64_t Within = 0;
    char After = ','; // the delimiter, or LF after the last field
    Writer Write = nullptr;
};

std::array<FieldPlan, MaxColumns> Plans;
std::size_t PlanCount = 0;
// The most bytes a record's row takes, its memos' text aside.
std::size_t MostPerRow = 0;
std::size_t RecordLength = 0;

const table::FieldDescriptor& DescriptorOf(const FieldPlan& f) {
    return table::Descriptors[static_cast<std::size_t>(f.Field)];
}

// --- Short texts worked out once a run: a logical byte's value, the
// deleted column's, each already quoted as the delimiter needs.

struct ShortText {
    std::array<char, 16> Bytes{};
    std::uint8_t Length = 0;
};

std::array<ShortText, 256> LogicalTexts;
std::array<ShortText, 2> DeletedTexts; // live, deleted

ShortText QuotedText(std::string_view text) {
    ShortText t;
    std::copy_n(text.data(), std::min<std::size_t>(text.size(), 4), t.Bytes.data());
    char* end =
        QuoteInPlace(t.Bytes.data(), t.Bytes.data() + std::min<std::size_t>(text.size(), 4));
    t.Length = static_cast<std::uint8_t>(end - t.Bytes.data());
    return t;
}

// A logical byte's value: T for T t Y y, F for F f N n, nothing for "?",
// a blank or NUL (unset), any other byte as the character it is.
ShortText LogicalText(std::uint8_t b) {
    constexpr std::string_view True = "TtYy";
    constexpr std::string_view False = "FfNn";
    constexpr std::string_view Unset{"? \0", 3};
    const char c = static_cast<char>(b);
    if (True.find(c) != std::string_view::npos)
        return QuotedText("T");
    if (False.find(c) != std::string_view::npos)
        return QuotedText("F");
    if (Unset.find(c) != std::string_view::npos)
        return {};
    std::array<char, 4> utf8{};
    const std::size_t n = table::TextToUtf8({&c, 1}, false, utf8);
    return QuotedText({utf8.data(), n});
}

// Writes T at Out (8 bytes, the rest Slack); returns the end of its text.
inline char* PutShort(const ShortText& t, char* out) {
    std::memcpy(out, t.Bytes.data(), 8);
    return out + t.Length;
}

// --- Trimming and the checks of a value's bytes

bool BlankOrNul(std::uint8_t b) {
    return b == ' ' || b == 0;
}

Record TrimEnd(Record b) {
    std::size_t n = b.size();
    while (n > 0 && BlankOrNul(b[n - 1]))
        --n;
    return b.first(n);
}

Record TrimBoth(Record b) {
    b = TrimEnd(b);
    std::size_t i = 0;
    while (i < b.size() && BlankOrNul(b[i]))
        ++i;
    return b.subspan(i);
}

// Of 16 x Vectors16 bytes from P: bit i of Blank is set when byte i is a
// blank or NUL; bit i of Slow when it is a byte above 0x7F, below 0x10 (CR
// and LF among them), a double quote or the delimiter: a byte that may need
// quotes or conversion, sorted out on the slow way.
struct Masks {
    std::uint64_t Blank = 0;
    std::uint64_t Slow = 0;
};

#ifdef __SSE2__

struct VectorSet {
    __m128i Delimiter;
};
VectorSet Vectors;

template <int Vectors16>
inline Masks Scan(const std::uint8_t* p) {
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i controls = _mm_set1_epi8(0x10);
    Masks m;
    for (int k = 0; k < Vectors16; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        // A byte ORed with 0x20 is 0x20 only for a blank and NUL; as a
        // signed byte it is below 0x10 for 0x00 to 0x0F and 0x80 to 0xFF.
        const __m128i b = _mm_cmpeq_epi8(_mm_or_si128(v, blank), blank);
        const __m128i s = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, Vectors.Delimiter)),
            _mm_cmplt_epi8(v, controls));
        m.Blank |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(b)))
                   << (16 * k);
        m.Slow |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(s)))
                  << (16 * k);
    }
    return m;
}

// Copies N bytes (at most 16 x Vectors16) as Vectors16 blocks of 16,
// whatever N, so that no branch depends on the value's length: the bytes
// past them are written over (Slack) and read (the record block's, or its
// Slack).
template <int Vectors16>
inline void Copy16(char* to, const std::uint8_t* from, std::size_t) {
    for (int k = 0; k < Vectors16; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * k),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * k)));
}

#else

template <int Vectors16>
inline Masks Scan(const std::uint8_t* p) {
    const auto delimiter = static_cast<std::uint8_t>(Run.Settings.Delimiter);
    Masks m;
    for (int i = 0; i < 16 * Vectors16; ++i) {
        const std::uint8_t b = p[i];
        if (BlankOrNul(b))
            m.Blank |= std::uint64_t{1} << i;
        if (b >= 0x80 || b < 0x10 || b == '"' || b == delimiter)
            m.Slow |= std::uint64_t{1} << i;
    }
    return m;
}

template <int Vectors16>
inline void Copy16(char* to, const std::uint8_t* from, std::size_t n) {
    std::memcpy(to, from, n);
}

#endif

// Whether any of N bytes from P would leave the fast way (Scan's Slow).
bool AnySlow(const std::uint8_t* p, std::size_t n) {
    std::size_t k = 0;
    for (; k + 64 <= n; k += 64)
        if (Scan<4>(p + k).Slow != 0)
            return true;
    const std::size_t rest = n - k;
    return rest > 0 && (Scan<4>(p + k).Slow & ((std::uint64_t{1} << rest) - 1)) != 0;
}

// What the slow way must know of a byte, as bits: above 0x7F, a double
// quote, the delimiter or CR or LF. Built by MakePlan for the delimiter.
enum ByteClass : std::uint8_t { High = 1, Quote = 2, Special = 4 };
std::array<std::uint8_t, 256> ByteClasses;

// The slow way of the trimmed text Bytes at Out: plain ASCII copied, in
// quotes when it needs them, anything else through PutText. Returns its end.
char* PutSlowText(Record bytes, bool binary, char* out) {
    std::uint8_t seen = 0;
    for (const std::uint8_t b : bytes)
        seen |= ByteClasses[b];
    if ((seen & High) != 0) {
        At = out;
        PutText(bytes, binary);
        return At;
    }
    const std::size_t n = bytes.size();
    const bool blankEnd = n > 0 && (bytes[0] == ' ' || bytes[n - 1] == ' ');
    if ((seen & (Quote | Special)) == 0 && !blankEnd) {
        std::memcpy(out, bytes.data(), n);
        return out + n;
    }
    // The record's bytes are not the output's: one pass, forward.
    *out++ = '"';
    if ((seen & Quote) == 0) {
        std::memcpy(out, bytes.data(), n);
        out += n;
    } else {
        for (const std::uint8_t b : bytes) {
            *out++ = static_cast<char>(b);
            if (b == '"')
                *out++ = '"';
        }
    }
    *out++ = '"';
    return out;
}

// A C (TrimLeading false) or N value of a field of at most 16 x Vectors16
// bytes at P, at Out: without the blanks and NULs at its end (and start),
// copied whole when it is plain ASCII that needs no quotes, else through
// PutText. Returns the value's end. Used only when bytes below 0x80 stand
// for themselves in the code page (or the text is binary). The record loop
// keeps the output's place in a register: At is set only around the slow
// way.
template <int Vectors16, bool TrimLeading>
inline char* PutTrimmed(const FieldPlan& f, const std::uint8_t* p, char* out) {
    const Masks m = Scan<Vectors16>(p);
    const std::uint64_t kept = ~m.Blank & f.Within;
    if (kept == 0)
        return out;
    const auto end = static_cast<std::size_t>(64 - std::countl_zero(kept));
    const auto first = TrimLeading ? static_cast<std::size_t>(std::countr_zero(kept)) : 0;
    // Every kept byte lies from First to End; a slow byte among the blanks
    // and NULs (a NUL) needs nothing the fast way does not do.
    const bool slowWithin = (m.Slow & kept) != 0;
    if (slowWithin || (!TrimLeading && p[0] == ' '))
        return PutSlowText({p + first, end - first}, f.Binary, out);
    Copy16<Vectors16>(out, p + first, end - first);
    return out + (end - first);
}

// The same for a field longer than 64 bytes.
template <bool TrimLeading>
char* PutTrimmedLong(const FieldPlan& f, const std::uint8_t* p, char* out) {
    const Record t = TrimLeading ? TrimBoth({p, f.Length}) : TrimEnd({p, f.Length});
    if (t.empty())
        return out;
    if (AnySlow(t.data(), t.size()) || (!TrimLeading && p[0] == ' '))
        return PutSlowText(t, f.Binary, out);
    std::memcpy(out, t.data(), t.size());
    return out + t.size();
}

// --- The writers, one a kind (ValueRules)

void WriteText(const FieldPlan& f, Record record) {
    PutText(TrimEnd(table::StoredBytes(record, f.Field)), f.Binary);
}

void WriteNumber(const FieldPlan& f, Record record) {
    PutText(TrimBoth(table::StoredBytes(record, f.Field)), f.Binary);
}

void WriteLogical(const FieldPlan& f, Record record) {
    const Record stored = table::StoredBytes(record, f.Field);
    if (!stored.empty())
        At = PutShort(LogicalTexts[stored[0]], At);
}

constexpr std::array<std::uint8_t, 13> DaysInMonth = {0,  31, 28, 31, 30, 31, 30,
                                                      31, 31, 30, 31, 30, 31};

bool RealDate(int year, int month, int day) {
    if (year < 1 || static_cast<unsigned>(month - 1) >= 12)
        return false;
    if (static_cast<unsigned>(day - 1) < DaysInMonth[static_cast<std::size_t>(month)])
        return true;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && day == 29 && leap;
}

// The 8 bytes at P as "YYYY-MM-DD" at Out when they are the digits of a
// real date YYYYMMDD; false, Out untouched, otherwise.
inline bool PutIsoDate(const std::uint8_t* p, char* out) {
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    std::uint64_t w = 0;
    std::memcpy(&w, p, 8);
    // A byte is a digit when neither taking 0x30 from it nor adding 0x46 to
    // it sets its top bit; a borrow or carry only follows a byte that fails.
    const std::uint64_t digits = w - 0x30 * Ones;
    if (((digits | (w + 0x46 * Ones)) & (0x80 * Ones)) != 0)
        return false;
    int year = 0;
    int month = 0;
    int day = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Byte i of Pairs, for i = 0, 2, 4, 6: ten times digit i and digit
        // i + 1, at most 99, so that no byte carries into the next.
        const std::uint64_t pairs = digits * 10 + (digits >> 8);
        year = static_cast<int>((pairs & 0xFF) * 100 + (pairs >> 16 & 0xFF));
        month = static_cast<int>(pairs >> 32 & 0xFF);
        day = static_cast<int>(pairs >> 48 & 0xFF);
    } else {
        auto digit = [p](int i) { return p[i] - '0'; };
        year = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3);
        month = digit(4) * 10 + digit(5);
        day = digit(6) * 10 + digit(7);
    }
    if (!RealDate(year, month, day))
        return false;
    std::memcpy(out, p, 4);
    out[4] = '-';
    std::memcpy(out + 5, p + 4, 2);
    out[7] = '-';
    std::memcpy(out + 8, p + 6, 2);
    return true;
}

// A D value: YYYY-MM-DD from a real date; nothing when blank, all NULs or
// all zeros; any other stored text as it is.
void WriteDate(const FieldPlan& f, Record record) {
    const Record stored = table::StoredBytes(record, f.Field);
    const Record t = TrimEnd(stored);
    if (t.empty() || std::all_of(t.begin(), t.end(), [](std::uint8_t b) { return b == '0'; }))
        return;
    if (t.size() == 8 && PutIsoDate(t.data(), At)) {
        At = QuoteInPlace(At, At + IsoDateSize);
        return;
    }
    PutText(stored, false);
}

inline char* PutDate(const FieldPlan& f, Record record, const std::uint8_t* p, char* out) {
    if (PutIsoDate(p, out))
        return out + IsoDateSize;
    At = out;
    WriteDate(f, record);
    return At;
}

void PutAscii(std::string_view text) {
    std::memcpy(At, text.data(), text.size());
    At = QuoteInPlace(At, At + text.size());
}

// I, +, Y, B and O: the page's text of the number, without its blanks.
void WriteBinaryNumber(const FieldPlan& f, Record record) {
    table::NumberText text;
    table::FormatNumber(DescriptorOf(f), table::StoredBytes(record, f.Field), text);
    PutAscii(text);
}

void PutDigits(char* to, std::int32_t v, int count) {
    for (int i = count - 1; i >= 0; --i, v /= 10)
        to[i] = static_cast<char>('0' + v % 10);
}

// T and @: YYYY-MM-DDTHH:MM:SS, to the nearest second; nothing for an empty
// value, and nothing (counted) for one that cannot be decoded.
void WriteDateTime(const FieldPlan& f, Record record) {
    table::DateTimeValue v;
    switch (table::DecodeDateTime(DescriptorOf(f), table::StoredBytes(record, f.Field), v)) {
    case table::TimeState::Empty:
        return;
    case table::TimeState::Invalid:
        Count(Loss::BadTime);
        return;
    case table::TimeState::Valid:
        break;
    }
    std::array<char, IsoDateTimeSize> text{};
    std::memcpy(text.data(), "0000-00-00T00:00:00", IsoDateTimeSize);
    PutDigits(text.data(), v.Year, 4);
    PutDigits(text.data() + 5, v.Month, 2);
    PutDigits(text.data() + 8, v.Day, 2);
    PutDigits(text.data() + 11, v.Hour, 2);
    PutDigits(text.data() + 14, v.Minute, 2);
    PutDigits(text.data() + 17, v.Second, 2);
    PutAscii({text.data(), text.size()});
}

void WriteMemo(const FieldPlan& f, Record record) {
    PutMemo(record, f.Field, MostPerRow);
}

void WriteVarText(const FieldPlan& f, Record record) {
    PutText(TrimEnd(table::ValueBytes(record, f.Field)), f.Binary);
}

void WriteVarBinary(const FieldPlan& f, Record record) {
    if (!table::ValueBytes(record, f.Field).empty())
        Count(Loss::VarBinary);
}

void WriteNothing(const FieldPlan&, Record) {}

// --- The value rules: one row a rule (table::CsvRule), in its order; a
// field's kind names its rule (table::KindFacts).

struct ValueRule {
    table::CsvRule Rule;
    Path Way;     // the record loop's own way for the kind, or Rule
    Writer Write; // the kind's writer
    // The most bytes of the output: PerByte a byte of the field, and Plus.
    std::uint8_t PerByte;
    std::uint8_t Plus;
};

// UTF-8 takes at most 4 bytes a stored byte, and quotes 2 more; a number's
// text at most 32, a date and time 19.
constexpr std::array<ValueRule, 10> ValueRules{{
    {table::CsvRule::Text, Path::Text, WriteText, 4, 2},
    {table::CsvRule::Number, Path::Number, WriteNumber, 4, 2},
    {table::CsvRule::Logical, Path::Logical, WriteLogical, 0, 16},
    {table::CsvRule::Date, Path::Date, WriteDate, 4, 2},
    {table::CsvRule::Memo, Path::Rule, WriteMemo, 0, 2},
    {table::CsvRule::BinaryNumber, Path::Rule, WriteBinaryNumber, 0, 34},
    {table::CsvRule::DateTime, Path::Rule, WriteDateTime, 0, 21},
    {table::CsvRule::VarText, Path::Rule, WriteVarText, 4, 2},
    {table::CsvRule::VarBinary, Path::Rule, WriteVarBinary, 0, 0},
    {table::CsvRule::Nothing, Path::Rule, WriteNothing, 0, 0},
}};

constexpr bool RulesInOrder() {
    for (std::size_t i = 0; i < ValueRules.size(); ++i)
        if (static_cast<std::size_t>(ValueRules[i].Rule) != i)
            return false;
    return static_cast<std::size_t>(table::CsvRule::Nothing) + 1 == ValueRules.size();
}
static_assert(RulesInOrder(), "ValueRules has one row a CsvRule, in its order");

// Whether bytes below 0x80 stand for themselves in UTF-8 in the code page
// in use, so that plain ASCII may be copied as it is.
bool LowHalfIsAscii() {
    for (std::size_t b = 0; b < 0x80; ++b) {
        const table::Utf8Char& c = table::CodePage.Utf8Chars[b];
        if (c.Length != 1 || static_cast<unsigned char>(c.Bytes[0]) != b)
            return false;
    }
    return true;
}

void MakePlan() {
    const char delimiter = Run.Settings.Delimiter;
    const bool ascii = LowHalfIsAscii();
    // The fast date has no quotes: none of its bytes may be the delimiter.
    const bool plainDates = delimiter != '-' && (delimiter < '0' || delimiter > '9');
    RecordLength = static_cast<std::size_t>(table::TableHeader.RecordLength);
    PlanCount = 0;
    MostPerRow = Slack + (Run.Settings.Deleted ? 8 : 1);
    const std::span<const std::int16_t> columns = Run.Settings.Columns;
    // A table without fields has a FieldCount below 1.
    const std::size_t count = columns.empty()
                                  ? static_cast<std::size_t>(std::max<int>(table::FieldCount, 0))
                                  : std::min(columns.size(), MaxColumns);
    for (std::size_t k = 0; k < count; ++k) {
        const auto n = columns.empty() ? static_cast<std::int16_t>(k + 1) : columns[k];
        const table::FieldDescriptor& field = table::Descriptors[static_cast<std::size_t>(n)];
        const ValueRule& rule =
            ValueRules[static_cast<std::size_t>(table::KindFacts(field.Kind).Csv)];
        FieldPlan& f = Plans[PlanCount++];
        f.Field = n;
        f.Offset = table::FieldOffsets[static_cast<std::size_t>(n)] - 1u;
        // The header's check keeps every field inside the record.
        f.Length = static_cast<std::uint16_t>(std::min<std::size_t>(
            field.FieldLength, RecordLength - std::min<std::size_t>(f.Offset, RecordLength)));
        f.Binary = table::BinaryText(field);
        f.Write = rule.Write;
        f.After = delimiter;
        Path way = rule.Way;
        if ((way == Path::Text || way == Path::Number) && !ascii && !f.Binary)
            way = Path::Rule;
        if (way == Path::Text || way == Path::Number) {
            // Text16 to TextLong follow Text in order, as the Number ways do.
            const std::size_t step = f.Length <= 64 ? (f.Length + 15u) / 16u : 5u;
            way = static_cast<Path>(static_cast<std::size_t>(way) + std::max<std::size_t>(step, 1));
        }
        if (way == Path::Date && (f.Length != 8 || !plainDates))
            way = Path::Rule;
        if (way == Path::Logical && f.Length == 0)
            way = Path::Rule;
        if (field.NullBit >= 0)
            way = Path::Nullable;
        f.Way = way;
        f.Within = f.Length >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << f.Length) - 1;
        MostPerRow += rule.PerByte * std::size_t{f.Length} + rule.Plus + 1;
    }
    if (PlanCount > 0)
        Plans[PlanCount - 1].After = '\n';
#ifdef __SSE2__
    Vectors.Delimiter = _mm_set1_epi8(delimiter);
#endif
    for (std::size_t b = 0; b < LogicalTexts.size(); ++b)
        LogicalTexts[b] = LogicalText(static_cast<std::uint8_t>(b));
    DeletedTexts = {QuotedText("F"), QuotedText("T")};
    for (std::size_t b = 0; b < ByteClasses.size(); ++b)
        ByteClasses[b] = static_cast<std::uint8_t>(
            (b >= 0x80 ? High : 0) | (b == '"' ? Quote : 0) |
            (b == static_cast<unsigned char>(delimiter) || b == '\r' || b == '\n' ? Special : 0));
}

// --- The rows

void PutHeaderRow() {
    if (Run.Settings.Deleted) {
        PutAscii(DeletedColumn);
        *At++ = PlanCount > 0 ? Run.Settings.Delimiter : '\n';
    }
    for (std::size_t k = 0; k < PlanCount; ++k) {
        const std::string_view name = table::FieldName(DescriptorOf(Plans[k]));
        PutText({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()}, false);
        *At++ = Plans[k].After;
    }
    if (PlanCount == 0 && !Run.Settings.Deleted)
        *At++ = '\n';
}

void PutRows(const std::uint8_t* block, std::size_t records) {
    const bool keepDeleted = Run.Settings.Deleted;
    const table::Condition* const where = Run.Settings.Where;
    const char afterDeleted = PlanCount > 0 ? Run.Settings.Delimiter : '\n';
    const FieldPlan* const plansEnd = Plans.data() + PlanCount;
    for (std::size_t r = 0; r < records; ++r) {
        const std::uint8_t* rec = block + r * RecordLength;
        const bool deleted = rec[0] == table::DeletedFlag;
        if (deleted && !keepDeleted)
            continue;
        const Record record(rec, RecordLength);
        // Tested on the block's bytes: only a look into memo text reads more.
        if (where != nullptr && !table::RecordSatisfies(*where, record))
            continue;
        if (Room() < MostPerRow) {
            Flush();
            if (Run.SinkError != 0)
                return;
        }
        ++Run.Written;
        char* out = At;
        if (keepDeleted) {
            out = PutShort(DeletedTexts[deleted ? 1 : 0], out);
            *out++ = afterDeleted;
        } else if (PlanCount == 0) {
            *out++ = '\n';
        }
        for (const FieldPlan* plan = Plans.data(); plan != plansEnd; ++plan) {
            const FieldPlan& f = *plan;
            const std::uint8_t* p = rec + f.Offset;
            // Masked, the switch covers every value: no range check.
            switch (static_cast<Path>(static_cast<unsigned>(f.Way) & 15u)) {
            case Path::Text16:
                out = PutTrimmed<1, false>(f, p, out);
                break;
            case Path::Text32:
                out = PutTrimmed<2, false>(f, p, out);
                break;
            case Path::Text48:
                out = PutTrimmed<3, false>(f, p, out);
                break;
            case Path::Text64:
                out = PutTrimmed<4, false>(f, p, out);
                break;
            case Path::TextLong:
                out = PutTrimmedLong<false>(f, p, out);
                break;
            case Path::Number16:
                out = PutTrimmed<1, true>(f, p, out);
                break;
            case Path::Number32:
                out = PutTrimmed<2, true>(f, p, out);
                break;
            case Path::Number48:
                out = PutTrimmed<3, true>(f, p, out);
                break;
            case Path::Number64:
                out = PutTrimmed<4, true>(f, p, out);
                break;
            case Path::NumberLong:
                out = PutTrimmedLong<true>(f, p, out);
                break;
            case Path::Date:
                out = PutDate(f, record, p, out);
                break;
            case Path::Logical:
                out = PutShort(LogicalTexts[*p], out);
                break;
            case Path::Nullable:
                At = out;
                if (!table::IsNull(record, f.Field))
                    f.Write(f, record);
                out = At;
                break;
            case Path::Rule:
            case Path::Text: // never a field's: MakePlan gives a length's
            case Path::Number:
                At = out;
                f.Write(f, record);
                out = At;
                break;
            }
            *out++ = f.After;
        }
        At = out;
    }
}

// The rows of a block: a condition's test takes its records together.
void PutBlock(const std::uint8_t* block, std::size_t records) {
    if (Run.Settings.Where != nullptr)
        table::BeginRecordBlock({block, records * RecordLength}, records);
    PutRows(block, records);
    table::EndRecordBlock();
}

CsvResult Ended(CsvEnd end, std::int32_t held) {
    CsvResult result;
    result.End = Run.SinkError != 0 ? CsvEnd::SinkFailed : end;
    result.Held = held;
    result.SinkError = Run.SinkError;
    result.Losses = Run.Losses;
    result.MemoError = Run.MemoError;
    result.Written = Run.Written;
    result.Read = Run.Read;
    return result;
}

} // namespace

void internal::PlanField(std::int16_t n, char delimiter, CsvSink sink) {
    static std::array<std::int16_t, 1> column{};
    column[0] = n;
    Run = RunRecord{};
    Run.Settings.Delimiter = delimiter;
    Run.Settings.Columns = column;
    Run.Sink = sink;
    At = OutputBuffer.data();
    MakePlan();
}

void internal::PutFieldValue(std::span<const std::uint8_t> record) {
    const FieldPlan& f = Plans[0];
    if (table::Descriptors[static_cast<std::size_t>(f.Field)].NullBit >= 0 &&
        table::IsNull(record, f.Field))
        return;
    f.Write(f, record);
}

CsvResult WriteCsv(const CsvSettings& settings, CsvSink sink) {
    Run = RunRecord{};
    Run.Settings = settings;
    Run.Sink = sink;
    At = OutputBuffer.data();
    MakePlan();
    PutHeaderRow();

    const auto perBlock = static_cast<std::int32_t>(InputSize / RecordLength);
    for (std::int32_t p = table::FirstPosition(); table::HoldsPosition(p) && Run.SinkError == 0;) {
        const std::int32_t n = table::ConsecutiveRun(p, perBlock, false);
        const std::int32_t first = table::RecordAt(p);
        const std::int32_t whole = table::ReadRecords(first, n, Input, table::ReadFailure::Leave);
        Run.Read += whole;
        if (runtime::PendingIOResult() != 0) {
            // The rows before the failure go out before its report.
            PutBlock(Input.data(), static_cast<std::size_t>(whole));
            Flush();
            runtime::CheckIO();
            errors::ReportError(runtime::ErrorCode);
        }
        PutBlock(Input.data(), static_cast<std::size_t>(whole));
        if (whole < n) {
            Flush();
            return Ended(CsvEnd::FileEnds, first - 1 + whole);
        }
        // On from the position after the run's last.
        p = table::StepPosition(p, n - 1);
        if (!table::NextPosition(p, false))
            break;
    }
    Flush();
    return Ended(CsvEnd::Done, 0);
}

} // namespace exporter
