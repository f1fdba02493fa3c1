// The field types: the table of type letters by dialect, and the decoders
// of their stored bytes (the binary numbers, Julian days and timestamps,
// null and length bits, memo pointers) shared by everything that shows,
// searches or writes a value.
#include "table/fieldtypes.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "table/bytes.h"
#include "table/dialect.h"
#include "table/table.h"

namespace table {

namespace {

// The dialects a row of the type table holds for, as bits.
enum DialectBit : std::uint8_t {
    // Each value is a single bit, so one row of the type table can hold for several dialects and
    // RowOf can test them with one AND.
    III = 1,
    IV = 2,
    Seven = 4,
    Fox = 8,
    Vfp = 16,
    II = 32,
};
constexpr std::uint8_t Later = IV | Seven | Fox | Vfp;
// Leaves dBASE II out; the memo row uses this set, so an M in a dBASE II table matches no row and
// comes out as Unknown.
constexpr std::uint8_t All = III | Later;
// dBASE II knows C, N and L only.
constexpr std::uint8_t Every = All | II;

// Gives the one bit RowOf tests for the dialect in use. There is no default case, so a compiler
// can warn when a new dialect is not handled; a value outside the enumeration counts as dBASE III.
std::uint8_t BitOf(DialectKind kind) {
    switch (kind) {
    case DialectKind::Dbase3:
        return III;
    case DialectKind::Dbase4:
        return IV;
    case DialectKind::Dbase7:
        return Seven;
    case DialectKind::FoxPro2:
        return Fox;
    case DialectKind::VisualFoxPro:
        return Vfp;
    case DialectKind::Dbase2:
        return II;
    }
    return III;
}

// How wide the page's column for a type is.
enum class WidthRule : std::uint8_t {
    Length, // the field's length
    Fixed,  // Columns
    Hex,    // two columns a byte, at most 254
};

struct FieldTypeRow {
    char Letter;
    std::uint8_t Dialects;
    FieldKind Kind;
    std::string_view Name;
    WidthRule Width;
    // The page's width for a Fixed row and the upper limit for a Hex row; Length rows leave it 0
    // because it is not read for them.
    std::uint16_t Columns;
    bool Decimals; // shown in the structure list
};

// A dBASE III table knows the design's five letters, each as wide as its
// field; the later dialects the whole table. A letter found in no row for
// the dialect is "Unknown", its bytes shown as they are.
constexpr std::array<FieldTypeRow, 22> FieldTypes{{
    {'C', Every, FieldKind::Character, "Character", WidthRule::Length, 0, false},
    {'N', Every, FieldKind::Number, "Numeric", WidthRule::Length, 0, true},
    {'D', III, FieldKind::Date, "Date", WidthRule::Length, 0, false},
    {'D', Later, FieldKind::Date, "Date", WidthRule::Fixed, 8, false},
    {'L', Every, FieldKind::Logical, "Logical", WidthRule::Length, 0, false},
    {'M', All, FieldKind::Memo, "Memo", WidthRule::Length, 0, false},
    {'F', Later, FieldKind::Number, "Float", WidthRule::Length, 0, true},
    {'G', Later, FieldKind::Memo, "General", WidthRule::Length, 0, false},
    {'P', Later, FieldKind::Memo, "Picture", WidthRule::Length, 0, false},
    {'W', Later, FieldKind::Memo, "Blob", WidthRule::Length, 0, false},
    {'B', IV | Seven, FieldKind::Memo, "Binary", WidthRule::Length, 0, false},
    {'B', Vfp, FieldKind::Double, "Double", WidthRule::Fixed, 24, true},
    {'I', Vfp, FieldKind::Integer, "Integer", WidthRule::Fixed, 11, false},
    {'I', Seven, FieldKind::FlippedInteger, "Integer", WidthRule::Fixed, 11, false},
    {'+', Seven, FieldKind::FlippedInteger, "AutoInc", WidthRule::Fixed, 11, false},
    {'O', Seven, FieldKind::FlippedDouble, "Double", WidthRule::Fixed, 24, false},
    {'@', Seven, FieldKind::Timestamp, "Timestamp", WidthRule::Fixed, 17, false},
    {'Y', Vfp, FieldKind::Currency, "Currency", WidthRule::Fixed, 21, true},
    {'T', Vfp, FieldKind::DateTime, "DateTime", WidthRule::Fixed, 17, false},
    {'V', Vfp, FieldKind::VarText, "Varchar", WidthRule::Length, 0, false},
    {'Q', Vfp, FieldKind::VarBinary, "Varbinary", WidthRule::Hex, 254, false},
    {'0', Vfp, FieldKind::NullFlags, "NullFlags", WidthRule::Length, 0, false},
}};
constexpr std::string_view UnknownType = "Unknown";

// The kinds, in FieldKind's order. A shown text's alphabet: the digits and
// signs of numbers ("NaN", "Inf" and exponents of doubles), dates and times
// (and the "?" of one that cannot be decoded), hexadecimal.
constexpr std::string_view NoAlphabet;
// KindFacts indexes this table by the enumerator's value, so the rows cannot be regrouped or
// sorted. The values in a row follow the member order of FieldKindFacts: text, searches stored,
// searches shown, alphabet, binary flag, length bit, CSV rule.
constexpr std::array<FieldKindFacts, 16> Kinds{{
    {FieldKind::Character, true, true, false, NoAlphabet, true, false, CsvRule::Text},
    {FieldKind::Number, true, true, false, NoAlphabet, false, false, CsvRule::Number},
    {FieldKind::Logical, true, true, false, NoAlphabet, false, false, CsvRule::Logical},
    {FieldKind::Date, true, true, false, NoAlphabet, false, false, CsvRule::Date},
    {FieldKind::Memo, false, false, false, NoAlphabet, true, false, CsvRule::Memo},
    {FieldKind::Integer, false, false, true, "-0123456789", false, false, CsvRule::BinaryNumber},
    {FieldKind::FlippedInteger, false, false, true, "-0123456789", false, false,
     CsvRule::BinaryNumber},
    {FieldKind::Currency, false, false, true, "-.0123456789", false, false, CsvRule::BinaryNumber},
    {FieldKind::Double, false, false, true, "-+.0123456789eNaIf", false, false,
     CsvRule::BinaryNumber},
    {FieldKind::FlippedDouble, false, false, true, "-+.0123456789eNaIf", false, false,
     CsvRule::BinaryNumber},
    {FieldKind::DateTime, false, false, true, "/:0123456789?", false, false, CsvRule::DateTime},
    {FieldKind::Timestamp, false, false, true, "/:0123456789?", false, false, CsvRule::DateTime},
    {FieldKind::VarText, true, true, false, NoAlphabet, true, true, CsvRule::VarText},
    {FieldKind::VarBinary, false, false, true, "0123456789abcdef", false, true, CsvRule::VarBinary},
    {FieldKind::NullFlags, false, false, false, NoAlphabet, false, false, CsvRule::Nothing},
    {FieldKind::Other, true, false, false, NoAlphabet, false, false, CsvRule::Text},
}};

// Runs at compile time and checks both the order and the count, so a kind added before Other
// without its row here stops the build.
constexpr bool KindsInOrder() {
    for (std::size_t i = 0; i < Kinds.size(); ++i)
        if (static_cast<std::size_t>(Kinds[i].Kind) != i)
            return false;
    // The count is taken from Other, which therefore has to stay the last enumerator.
    return static_cast<std::size_t>(FieldKind::Other) + 1 == Kinds.size();
}
static_assert(KindsInOrder(), "Kinds has one row a FieldKind, in its order");

const FieldTypeRow* RowOf(const FieldDescriptor& field) {
    const std::uint8_t bit = BitOf(Dialect.Kind);
    for (const FieldTypeRow& row : FieldTypes)
        if (static_cast<std::uint8_t>(row.Letter) == field.FieldType && (row.Dialects & bit) != 0)
            return &row;
    return nullptr;
}

// Visual FoxPro's field flags.
constexpr std::uint8_t SystemFlag = 0x01;
// Used only to widen the column in ClassifyField; whether a value is null is read from the
// record's flag bits by IsNull.
constexpr std::uint8_t NullableFlag = 0x02;
constexpr std::uint8_t BinaryFlag = 0x04;
constexpr std::uint16_t NullText = 6; // ".NULL."

constexpr std::int64_t MsPerDay = 86'400'000;
// Julian day numbers of 0001-01-01 and 9999-12-31, and dBASE 7's day 1.
constexpr std::int64_t FirstJulianDay = 1'721'426;
constexpr std::int64_t LastJulianDay = 5'373'484;
// One less than FirstJulianDay, because dBASE 7 counts 0001-01-01 as day 1: 86'400'000 ms is one
// whole day, and 1 + 1'721'425 gives 1'721'426.
constexpr std::int64_t TimestampDayOffset = 1'721'425;

// True for an empty span as well, so callers check the length first.
bool AllBytes(std::span<const std::uint8_t> b, std::uint8_t value) {
    for (std::uint8_t c : b)
        if (c != value)
            return false;
    return true;
}

// dBASE 7's doubles: big-endian, the sign bit set on positive numbers and
// every bit inverted on negative ones, so that they sort as bytes.
double FlippedDoubleOf(std::span<const std::uint8_t> b) {
    std::uint64_t bits = Be64(b);
    // A set top bit marks a positive number, and clearing it is enough: BF F0 00 ... becomes 3F F0
    // 00 ..., which is 1.0. Otherwise all bits are turned back, the sign included: 40 0F FF ...
    // becomes BF F0 00 ..., which is -1.0.
    bits = (bits >> 63) != 0 ? bits & ~(std::uint64_t{1} << 63) : ~bits;
    return std::bit_cast<double>(bits);
}

template <std::size_t N>
void AppendInteger(runtime::BoundedString<N>& text, std::int64_t v) {
    // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room and its error code can be ignored.
    std::array<char, 24> digits{};
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), v);
    (void)ec;
    text.Append(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

void FormatDouble(double v, int decimals, NumberText& text) {
    text.Assign({});
    // NaN and the infinities are handled before to_chars, which would spell them in lower case;
    // the search alphabet in Kinds holds the letters of these spellings.
    if (std::isnan(v)) {
        text.Assign("NaN");
        return;
    }
    if (std::isinf(v)) {
        text.Assign(v < 0 ? "-Inf" : "Inf");
        return;
    }
    // Room for the 309 digits of the largest double in fixed notation, with sign, point and a good
    // number of decimals. If the decimals still do not fit, to_chars reports an error and the
    // shortest form is used.
    std::array<char, 400> digits{};
    if (decimals > 0) {
        // As printf's "%.*f", without its cost: a search decodes every record.
        auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), v,
                                       std::chars_format::fixed, decimals);
        const auto n = end - digits.data();
        // The limit of 24 is the column width of the double types. With 2 decimals, 1e30 would
        // take 34 characters, so it falls through to the shortest form, "1e+30". That form is
        // itself at most 24 characters, which fits NumberText.
        if (ec == std::errc{} && n > 0 && n <= 24) {
            text.Assign(std::string_view(digits.data(), static_cast<std::size_t>(n)));
            return;
        }
    }
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), v);
    (void)ec;
    text.Assign(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

// Ten-thousandths as an amount with exactly four decimals.
void FormatCurrency(std::int64_t v, NumberText& text) {
    text.Assign({});
    // The magnitude as unsigned, so that the most negative value has one.
    const std::uint64_t magnitude =
        v < 0 ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
    // The sign is written on its own because the whole part may be 0: -5 has whole part 0 and must
    // still come out as "-0.0005".
    if (v < 0)
        text.Append('-');
    std::array<char, 24> digits{};
    auto [end, ec] =
        std::to_chars(digits.data(), digits.data() + digits.size(), magnitude / 10'000);
    (void)ec;
    text.Append(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
    // The whole part has been appended by now, so the buffer is reused for the point and four
    // digits. They are filled from the right, which keeps leading zeros: 120'500 has whole part 12
    // and remainder 500, giving ".0500" and so "12.0500".
    auto fraction = static_cast<unsigned>(magnitude % 10'000);
    digits[0] = '.';
    for (std::size_t k = 4; k > 0; --k, fraction /= 10)
        digits[k] = static_cast<char>('0' + fraction % 10);
    text.Append(std::string_view(digits.data(), 5));
}

// Overwrites two characters that must already exist in the text. V must not be negative, and only
// its last two digits are kept.
void PutTwoDigits(ShownText& text, std::size_t at, std::int32_t v) {
    text[at] = static_cast<char>('0' + v / 10 % 10);
    text[at + 1] = static_cast<char>('0' + v % 10);
}

// "MM/DD/YY HH:MM:SS", the page's order of a date.
void PlaceDateTime(const DateTimeValue& v, ShownText& text) {
    // The template sets the length of 17 and the separators; the calls below only overwrite the
    // blank pairs, at 0, 3, 6, 9, 12 and 15.
    text.Assign("  /  /     :  :  ");
    PutTwoDigits(text, 0, v.Month);
    PutTwoDigits(text, 3, v.Day);
    PutTwoDigits(text, 6, v.Year % 100);
    PutTwoDigits(text, 9, v.Hour);
    PutTwoDigits(text, 12, v.Minute);
    PutTwoDigits(text, 15, v.Second);
}

void Fill(ShownText& text, char c, std::size_t count) {
    text.Assign({});
    for (std::size_t i = 0; i < count; ++i)
        text.Append(c);
}

} // namespace

const FieldKindFacts& KindFacts(FieldKind kind) {
    // A value outside the enumeration gets the row of Other, so the index stays inside the table.
    const auto k = static_cast<std::size_t>(kind);
    return Kinds[k < Kinds.size() ? k : static_cast<std::size_t>(FieldKind::Other)];
}

// Kind and ShownWidth are what ShowField, the search tests and the decoders go by, so this has to
// run before them, and after Dialect is set, since RowOf depends on it. FieldTypeName and
// ShowsDecimals look the letter up again instead and do not need it.
void ClassifyField(FieldDescriptor& field) {
    const FieldTypeRow* row = RowOf(field);
    field.Kind = row != nullptr ? row->Kind : FieldKind::Other;
    // The field's own length stands for Length rows and for letters without a row.
    std::uint16_t width = field.FieldLength;
    // A Hex field needs two columns a byte up to the limit: 10 bytes give 20 columns, 200 bytes
    // would give 400 and are held to 254.
    if (row != nullptr && row->Width == WidthRule::Fixed)
        width = row->Columns;
    else if (row != nullptr && row->Width == WidthRule::Hex)
        width = static_cast<std::uint16_t>(std::min<int>(2 * field.FieldLength, row->Columns));
    // Makes room for ".NULL.": a nullable Logical field of length 1 becomes 6 wide. This comes
    // last so that it applies to the width from any of the rules.
    if ((field.Flags & NullableFlag) != 0 && width < NullText)
        width = NullText;
    field.ShownWidth = width;
}

std::string_view FieldTypeName(const FieldDescriptor& field) {
    const FieldTypeRow* row = RowOf(field);
    return row != nullptr ? row->Name : UnknownType;
}

// Governs the structure list only. The row for O says no, yet FormatNumber still uses that field's
// decimals for the value.
bool ShowsDecimals(const FieldDescriptor& field) {
    const FieldTypeRow* row = RowOf(field);
    return row != nullptr && row->Decimals;
}

bool HiddenField(const FieldDescriptor& field) {
    return field.Kind == FieldKind::NullFlags || (field.Flags & SystemFlag) != 0;
}

bool BinaryText(const FieldDescriptor& field) {
    // The flag counts only for kinds whose row allows it, so 0x04 on an Integer or Number field
    // changes nothing.
    return (field.Flags & BinaryFlag) != 0 && KindFacts(field.Kind).BinaryFlag;
}

bool BinaryMemoField(const FieldDescriptor& field) {
    // Goes by the letter alone; an M field with the binary flag is not included here but is
    // reported by BinaryText.
    return field.Kind == FieldKind::Memo && field.FieldType != 'M';
}

bool SearchesStoredBytes(const FieldDescriptor& field) {
    return KindFacts(field.Kind).SearchesStored;
}

bool SearchesShownText(const FieldDescriptor& field) {
    return KindFacts(field.Kind).SearchesShown;
}

std::span<const std::uint8_t> StoredBytes(std::span<const std::uint8_t> record, std::int16_t n) {
    // Tested before the arrays are indexed, as field numbers start at 1; a number out of range
    // reads as a field without bytes.
    if (n < 1 || n > StoredFieldCount)
        return {};
    // FieldOffsets count from 1 with the deletion flag at 1; Record from 0.
    const std::size_t at = FieldOffsets[static_cast<std::size_t>(n)] - 1u;
    if (at >= record.size())
        return {};
    // A record cut short gives what is left of the field: one of 10 bytes starting at index 95 of
    // a 100-byte record yields 5. Callers must therefore check the size before decoding.
    const std::size_t length = Descriptors[static_cast<std::size_t>(n)].FieldLength;
    return record.subspan(at, std::min(length, record.size() - at));
}

namespace {

// Bit Bit of the record's _NullFlags field; a bit past its end reads as 0.
bool FlagBit(std::span<const std::uint8_t> record, std::int16_t bit) {
    // A negative bit number means the field has no such bit, and NullFlagsField is 0 when the
    // table has no _NullFlags field.
    if (bit < 0 || NullFlagsField == 0)
        return false;
    const std::span<const std::uint8_t> flags = StoredBytes(record, NullFlagsField);
    // Bits count from the low end of each byte: bit 10 is bit 2 of byte 1, with mask 0x04.
    const auto at = static_cast<std::size_t>(bit / 8);
    return at < flags.size() && ((flags[at] >> (bit % 8)) & 1) != 0;
}

} // namespace

bool IsNull(std::span<const std::uint8_t> record, std::int16_t n) {
    if (n < 1 || n > StoredFieldCount)
        return false;
    return FlagBit(record, Descriptors[static_cast<std::size_t>(n)].NullBit);
}

std::span<const std::uint8_t> ValueBytes(std::span<const std::uint8_t> record, std::int16_t n) {
    const std::span<const std::uint8_t> stored = StoredBytes(record, n);
    // Unlike StoredBytes, this reads the descriptor without a range test, so N must be a real
    // field number.
    const FieldDescriptor& field = Descriptors[static_cast<std::size_t>(n)];
    // A clear length bit means the value fills the whole field and its last byte is data, not a
    // length. The test for an empty span has to come before back() is read below.
    if (!KindFacts(field.Kind).LengthBit || stored.empty() || !FlagBit(record, field.VarLengthBit))
        return stored;
    // In a field of 10 bytes, a last byte of 3 gives the first 3 bytes; a last byte of 200 is held
    // to 9, so the length byte itself is never part of the value.
    const std::size_t length = std::min<std::size_t>(stored.back(), stored.size() - 1);
    return stored.first(length);
}

std::uint32_t MemoBlock(std::span<const std::uint8_t> stored) {
    // The size alone decides the form, so a field of 4 bytes is read as binary even if it holds
    // digits.
    if (stored.size() == 4)
        return Le32(stored);
    std::uint64_t block = 0;
    std::size_t i = 0;
    while (i < stored.size() && stored[i] == ' ')
        ++i;
    std::size_t digits = 0;
    // The range is tested after each digit, so the 64-bit sum cannot overflow however many digits
    // follow; a block number above 32 bits counts as no memo.
    for (; i < stored.size() && stored[i] >= '0' && stored[i] <= '9'; ++i, ++digits) {
        block = block * 10 + (stored[i] - '0');
        if (block > 0xFFFFFFFFu)
            return 0;
    }
    while (i < stored.size() && stored[i] == ' ')
        ++i;
    // Anything left after the trailing blanks spoils the number: "12 34" stops at the 3 and gives
    // 0, not 12.
    if (digits == 0 || i != stored.size())
        return 0;
    return static_cast<std::uint32_t>(block);
}

void FormatNumber(const FieldDescriptor& field, std::span<const std::uint8_t> stored,
                  NumberText& text) {
    text.Assign({});
    // The byte readers need their full 4 or 8 bytes. A shorter value leaves the text empty, which
    // ShowField turns into a blank column.
    const std::size_t need =
        field.Kind == FieldKind::Integer || field.Kind == FieldKind::FlippedInteger ? 4 : 8;
    if (stored.size() < need)
        return;
    switch (field.Kind) {
    case FieldKind::Integer:
        // The cast to a signed type restores negative values: FF FF FF FF is -1.
        AppendInteger(text, static_cast<std::int32_t>(Le32(stored)));
        return;
    case FieldKind::FlippedInteger:
        // Widened to 64 bits before the subtraction so that it cannot wrap: 80 00 00 05 gives 5
        // and 7F FF FF FF gives -1.
        AppendInteger(text, static_cast<std::int64_t>(Be32(stored)) - 0x80000000LL);
        return;
    case FieldKind::Currency:
        FormatCurrency(static_cast<std::int64_t>(Le64(stored)), text);
        return;
    case FieldKind::Double:
        FormatDouble(std::bit_cast<double>(Le64(stored)), field.FieldDecimals, text);
        return;
    // Without the test for zeros, an empty field would be shown as "NaN", since FlippedDoubleOf
    // inverts eight zero bytes to all ones.
    case FieldKind::FlippedDouble:
        // All zero bytes are no number dBASE writes (its 0 is 80 00 ...):
        // an empty field.
        if (!AllBytes(stored.first(8), 0))
            FormatDouble(FlippedDoubleOf(stored), field.FieldDecimals, text);
        return;
    default:
        return;
    }
}

bool CivilDate(std::int64_t julianDay, DateTimeValue& value) {
    // On false, Value is left untouched. The range also keeps the steps below positive, so their
    // integer divisions round down as the algorithm needs.
    if (julianDay < FirstJulianDay || julianDay > LastJulianDay)
        return false;
    // Richards' algorithm from the Julian day number to the Gregorian date.
    const std::int64_t f = julianDay + 1401 + (((4 * julianDay + 274277) / 146097) * 3) / 4 - 38;
    // Day 2'451'545 gives f = 2'452'959, e = 9'811'839, g = 306 and h = 1532, and from these day
    // 1, month 1, year 2000.
    const std::int64_t e = 4 * f + 3;
    const std::int64_t g = (e % 1461) / 4;
    const std::int64_t h = 5 * g + 2;
    value.Day = static_cast<std::int32_t>((h % 153) / 5 + 1);
    value.Month = static_cast<std::int32_t>((h / 153 + 2) % 12 + 1);
    // The algorithm's years begin in March, so January and February get one year more. Month must
    // be set before this line: 1 gives 13 / 12 = 1 and 3 gives 11 / 12 = 0.
    value.Year = static_cast<std::int32_t>(e / 1461 - 4716 + (12 + 2 - value.Month) / 12);
    return true;
}

TimeState DecodeDateTime(const FieldDescriptor& field, std::span<const std::uint8_t> stored,
                         DateTimeValue& value) {
    if (stored.size() < 8)
        return TimeState::Invalid;
    const std::span<const std::uint8_t> b = stored.first(8);
    // Tested before decoding, because zero bytes would otherwise be a day out of range and an
    // unset field would be shown as question marks.
    if (AllBytes(b, 0) || AllBytes(b, ' '))
        return TimeState::Empty;
    std::int64_t day = 0;
    std::int64_t ms = 0;
    if (field.Kind == FieldKind::DateTime) {
        // Read as signed, so a high bit makes the day negative and CivilDate refuses it; the time
        // is checked here.
        day = static_cast<std::int32_t>(Le32(b));
        ms = static_cast<std::int32_t>(Le32(b, 4));
        if (ms < 0 || ms >= MsPerDay)
            return TimeState::Invalid;
    } else {
        // The range test is written as a negation so that NaN, which fails both comparisons, is
        // refused too. Only finite, bounded values reach llround.
        const double v = std::bit_cast<double>(Be64(b));
        // Past year 9999 the milliseconds leave the day range anyway.
        if (!(v >= 0 && v < 4.0e14))
            return TimeState::Invalid;
        const auto total = static_cast<std::int64_t>(std::llround(v));
        day = total / MsPerDay + TimestampDayOffset;
        ms = total % MsPerDay;
    }
    // To the nearest second; 23:59:59.5 and later is the next day.
    std::int64_t seconds = (ms + 500) / 1000;
    // The largest time, 86'399'999 ms, rounds to exactly 86'400, so no greater value occurs. The
    // carry must come before CivilDate, which then refuses the last half second of 9999-12-31.
    if (seconds == 86'400) {
        seconds = 0;
        ++day;
    }
    if (!CivilDate(day, value))
        return TimeState::Invalid;
    value.Hour = static_cast<std::int32_t>(seconds / 3600);
    value.Minute = static_cast<std::int32_t>(seconds / 60 % 60);
    value.Second = static_cast<std::int32_t>(seconds % 60);
    return TimeState::Valid;
}

runtime::BoundedString<8> ShownDate(std::span<const std::uint8_t> stored) {
    runtime::BoundedString<8> date{"  /  /  "};
    // Stored YYYYMMDD: month to 1-2, day to 4-5, the year's last two to 7-8.
    constexpr std::array<std::size_t, 6> From = {4, 5, 6, 7, 2, 3};
    // Pairs with From by index: "19991231" becomes "12/31/99".
    constexpr std::array<std::size_t, 6> To = {0, 1, 3, 4, 6, 7};
    // Each position is tested on its own, so a short value shows what it has: "199912" becomes
    // "12/  /99".
    for (std::size_t i = 0; i < From.size(); ++i)
        if (From[i] < stored.size())
            date[To[i]] = static_cast<char>(stored[From[i]]);
    return date;
}

ShownForm ShowField(std::span<const std::uint8_t> record, std::int16_t n, ShownText& text,
                    std::string_view& value) {
    const FieldDescriptor& field = Descriptors[static_cast<std::size_t>(n)];
    const auto view = [](std::span<const std::uint8_t> b) {
        return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
    };
    text.Assign({});
    // Null comes before the kinds, as it applies to all of them, memos included, and the stored
    // bytes of a null field are not to be shown.
    if (IsNull(record, n)) {
        text.Assign(".NULL.");
        value = text.View();
        return ShownForm::Glyphs;
    }
    switch (field.Kind) {
    case FieldKind::Memo:
        value = {};
        return ShownForm::Memo;
    case FieldKind::Date: {
        // The 8 bytes from the field's start, whatever its length.
        const std::size_t at = FieldOffsets[static_cast<std::size_t>(n)] - 1u;
        const std::span<const std::uint8_t> from =
            at < record.size() ? record.subspan(at, std::min<std::size_t>(8, record.size() - at))
                               : std::span<const std::uint8_t>{};
        text.Assign(ShownDate(from).View());
        value = text.View();
        return ShownForm::Text;
    }
    case FieldKind::VarText:
        // The view points into the record here, not into Text, so the record has to outlive it.
        value = view(ValueBytes(record, n));
        return BinaryText(field) ? ShownForm::Glyphs : ShownForm::Text;
    case FieldKind::VarBinary: {
        constexpr std::string_view Hex = "0123456789abcdef";
        // High half first, so 0x3F becomes "3f". The lower-case digits match the alphabet Kinds
        // gives the search for this kind.
        for (std::uint8_t b : ValueBytes(record, n)) {
            text.Append(Hex[b >> 4]);
            text.Append(Hex[b & 0x0F]);
        }
        value = text.View();
        return ShownForm::Glyphs;
    }
    case FieldKind::Integer:
    case FieldKind::FlippedInteger:
    case FieldKind::Currency:
    case FieldKind::Double:
    case FieldKind::FlippedDouble: {
        NumberText number;
        // Fill replaces the whole text, so the padding goes first and the number after it. "-12"
        // in 11 columns gets 8 blanks; a number wider than its column gets none, and the
        // comparison keeps the unsigned subtraction from wrapping.
        FormatNumber(field, StoredBytes(record, n), number);
        // Right-aligned in the column.
        Fill(text, ' ', field.ShownWidth > number.Size() ? field.ShownWidth - number.Size() : 0);
        text.Append(number.View());
        value = text.View();
        return ShownForm::Glyphs;
    }
    case FieldKind::DateTime:
    case FieldKind::Timestamp: {
        DateTimeValue v;
        // V is filled only for Valid; the other two states fill the column with one character and
        // do not read it.
        switch (DecodeDateTime(field, StoredBytes(record, n), v)) {
        case TimeState::Valid:
            PlaceDateTime(v, text);
            break;
        case TimeState::Empty:
            Fill(text, ' ', field.ShownWidth);
            break;
        case TimeState::Invalid:
            Fill(text, '?', field.ShownWidth);
            break;
        }
        value = text.View();
        return ShownForm::Glyphs;
    }
    case FieldKind::NullFlags:
        value = {};
        return ShownForm::Glyphs;
    // These kinds are listed instead of using a default, so a compiler can warn when a new kind is
    // not handled. Their stored bytes are shown as they are, blanks included.
    case FieldKind::Character:
    case FieldKind::Number:
    case FieldKind::Logical:
    case FieldKind::Other:
        break;
    }
    value = view(StoredBytes(record, n));
    return BinaryText(field) ? ShownForm::Glyphs : ShownForm::Text;
}

} // namespace table
