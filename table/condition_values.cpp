// The values of conditions: numbers, dates and logicals as typed, and each
// field kind's value compared with them straight from its stored bytes (the
// digits of N, the YYYYMMDD of D, the binary numbers, dates and times), so
// that testing a record formats nothing.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>

#include "table/bytes.h"
#include "table/condition_internal.h"
#include "table/table.h"

namespace table {

namespace {

// The classes, in FieldKind's order.
constexpr std::array<ValueClass, 16> ClassOfKind{{
    ValueClass::Text,     // Character
    ValueClass::Number,   // Number
    ValueClass::Logical,  // Logical
    ValueClass::Date,     // Date
    ValueClass::Memo,     // Memo (BinaryMemo for the binary ones)
    ValueClass::Integer,  // Integer
    ValueClass::Integer,  // FlippedInteger
    ValueClass::Currency, // Currency
    ValueClass::Double,   // Double
    ValueClass::Double,   // FlippedDouble
    ValueClass::DateTime, // DateTime
    ValueClass::DateTime, // Timestamp
    ValueClass::Text,     // VarText
    ValueClass::Shown,    // VarBinary
    ValueClass::None,     // NullFlags
    ValueClass::Text,     // Other
}};
// Ties the table's length to the last kind, so a kind added before Other without an entry here
// does not compile. The order of the entries is not checked.
static_assert(static_cast<std::size_t>(FieldKind::Other) + 1 == ClassOfKind.size());

// Zero bytes count as blank along with spaces, so a field that was never filled in reads the same
// either way.
bool Blank(std::uint8_t b) {
    return b == ' ' || b == 0;
}

bool AllBlank(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), Blank);
}

bool Digit(std::uint8_t b) {
    return b >= '0' && b <= '9';
}

// --- Exact decimal numbers

// Digits Whole and Fraction (ASCII) into Number, without the zeros that
// mean nothing; false when they do not fit.
bool MakeNumber(bool negative, std::string_view whole, std::string_view fraction,
                ConditionNumber& number) {
    // Stripping both ends gives each value one form: 007.500 becomes whole 7 and fraction 5, and
    // zero in whatever spelling becomes no digits at all. CompareMagnitude and the sign test in
    // CompareNumbers depend on this.
    while (!whole.empty() && whole.front() == '0')
        whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.remove_suffix(1);
    // Checked after stripping, so padding zeros do not use up room, and before the first write, so
    // a refused value leaves number untouched.
    if (whole.size() + fraction.size() > number.Digits.size())
        return false;
    number.Negative = negative;
    number.Whole = static_cast<std::uint8_t>(whole.size());
    number.Fraction = static_cast<std::uint8_t>(fraction.size());
    std::copy(whole.begin(), whole.end(), number.Digits.begin());
    std::copy(fraction.begin(), fraction.end(), number.Digits.begin() + whole.size());
    return true;
}

int CompareMagnitude(const ConditionNumber& a, const ConditionNumber& b) {
    // With no leading zeros, more whole digits means a larger number: 100 beats 99 on length
    // alone. Equal lengths are decided by the first digit that differs.
    if (a.Whole != b.Whole)
        return a.Whole < b.Whole ? -1 : 1;
    for (std::size_t i = 0; i < a.Whole; ++i)
        if (a.Digits[i] != b.Digits[i])
            return a.Digits[i] < b.Digits[i] ? -1 : 1;
    // Fractions line up at the point, the shorter one read as if padded with zeros: for 1.5
    // against 1.25 the first digits, 5 and 2, decide.
    const std::size_t most = std::max(a.Fraction, b.Fraction);
    for (std::size_t i = 0; i < most; ++i) {
        const char x = i < a.Fraction ? a.Digits[a.Whole + i] : '0';
        const char y = i < b.Fraction ? b.Digits[b.Whole + i] : '0';
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

int CompareNumbers(const ConditionNumber& a, const ConditionNumber& b) {
    // Zero has sign 0 whatever its Negative flag says, so -0 equals 0 and sorts above each
    // negative number.
    const auto sign = [](const ConditionNumber& n) {
        return n.Whole == 0 && n.Fraction == 0 ? 0 : n.Negative ? -1 : 1;
    };
    const int sa = sign(a);
    const int sb = sign(b);
    if (sa != sb)
        return sa < sb ? -1 : 1;
    if (sa == 0)
        return 0;
    // Both have the same sign here. For negatives the larger magnitude is the smaller number: -3
    // against -2 gives m = 1, returned as -1.
    const int m = CompareMagnitude(a, b);
    return sa > 0 ? m : -m;
}

// An integer in units of 10^-Scale as a decimal number.
void IntegerNumber(std::int64_t v, int scale, ConditionNumber& number) {
    // Negated as unsigned, because the lowest 64-bit integer has no positive counterpart in a
    // signed type.
    const std::uint64_t magnitude =
        v < 0 ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
    std::array<char, 24> digits{};
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude);
    (void)ec;
    std::string_view all(digits.data(), static_cast<std::size_t>(end - digits.data()));
    // Zeros in front so that the point has digits on its left.
    std::array<char, 24> padded{};
    // At least scale + 1 digits, so the split below has one digit or more before the point. With
    // scale 4, v = -5 becomes 00005, split into 0 and 0005, which is -0.0005; 12345 splits into 1
    // and 2345.
    const std::size_t width = std::max(all.size(), static_cast<std::size_t>(scale) + 1);
    std::fill_n(padded.begin(), width - all.size(), '0');
    std::copy(all.begin(), all.end(), padded.begin() + (width - all.size()));
    const std::string_view text(padded.data(), width);
    const std::size_t point = width - static_cast<std::size_t>(scale);
    MakeNumber(v < 0, text.substr(0, point), text.substr(point), number);
}

} // namespace

// Fills number for Valid and value for Exponent; a caller must look at the result before using
// either. Blanks around the text are ignored, while blanks inside it make it Bad.
StoredNumber ReadStoredNumber(std::span<const std::uint8_t> b, ConditionNumber& number,
                              double& value) {
    std::size_t i = 0;
    std::size_t end = b.size();
    while (i < end && Blank(b[i]))
        ++i;
    while (end > i && Blank(b[end - 1]))
        --end;
    if (i == end)
        return StoredNumber::Empty;
    const std::span<const std::uint8_t> text = b.subspan(i, end - i);
    bool negative = false;
    std::size_t k = 0;
    // The text has at least one byte here, since the all-blank case has already returned.
    if (text[k] == '-' || text[k] == '+')
        negative = text[k++] == '-';
    std::array<char, 48> whole{};
    std::size_t wholeCount = 0;
    std::size_t digits = 0;
    for (; k < text.size() && (Digit(text[k]) || text[k] == ','); ++k) {
        // Commas in the whole part are dropped, so 1,234 reads as 1234. This is why the whole
        // digits are copied out, while the fraction can be viewed in place.
        if (text[k] == ',')
            continue;
        if (wholeCount == whole.size())
            return StoredNumber::Bad;
        whole[wholeCount++] = static_cast<char>(text[k]);
        ++digits;
    }
    // Without a point the fraction is an empty view at this offset.
    std::size_t fractionAt = k;
    std::size_t fractionCount = 0;
    if (k < text.size() && text[k] == '.') {
        fractionAt = ++k;
        for (; k < text.size() && Digit(text[k]); ++k)
            ++fractionCount;
        digits += fractionCount;
    }
    // Needs a digit before the exponent, so a lone e5 falls through to Bad.
    if (digits > 0 && k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
        // A float written with an exponent: compared as a double.
        const char* first = reinterpret_cast<const char*>(text.data()) + (text[0] == '+' ? 1 : 0);
        const char* last = reinterpret_cast<const char*>(text.data()) + text.size();
        auto [p, ec] = std::from_chars(first, last, value);
        // The whole text must be consumed and the result must fit a double. A comma stops
        // from_chars early, so 1,000e3 is Bad.
        return ec == std::errc{} && p == last ? StoredNumber::Exponent : StoredNumber::Bad;
    }
    // Refuses a sign or point with no digits, and leftover characters such as the second number in
    // 12 34. Both 5. and .5 pass.
    if (digits == 0 || k != text.size())
        return StoredNumber::Bad;
    const std::string_view fraction(reinterpret_cast<const char*>(text.data()) + fractionAt,
                                    fractionCount);
    return MakeNumber(negative, {whole.data(), wholeCount}, fraction, number) ? StoredNumber::Valid
                                                                              : StoredNumber::Bad;
}

// The bytes are big-endian and changed so that they sort as the numbers do. A set top bit marks a
// non-negative number and is cleared; otherwise all bits are inverted. So 80 00 ... gives 0, and
// 40 0F FF ... gives BF F0 00 ..., which is -1.
double FlippedDoubleOf(std::span<const std::uint8_t> b) {
    std::uint64_t bits = Be64(b);
    bits = (bits >> 63) != 0 ? bits & ~(std::uint64_t{1} << 63) : ~bits;
    return std::bit_cast<double>(bits);
}

namespace {

// A NaN is neither less nor greater and comes out as 0, so callers have to test for it themselves.
int Order(double a, double b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// --- Dates as typed

bool LeapYear(std::int32_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must already be 1 to 12, as it indexes the table.
std::int32_t DaysIn(std::int32_t year, std::int32_t month) {
    constexpr std::array<std::int32_t, 12> Days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : Days[static_cast<std::size_t>(month - 1)];
}

// Reads From to To digits at Text[At] into Value.
bool Digits(std::string_view text, std::size_t& at, std::size_t from, std::size_t to,
            std::int32_t& value) {
    // Stops after To digits and leaves the rest for the caller to refuse: in 2024-01-123 the day
    // reads as 12 and the 3 then fails as a time separator. At moves past the digits read even
    // when there are too few.
    std::size_t n = 0;
    value = 0;
    while (at < text.size() && n < to && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at++] - '0');
        ++n;
    }
    return n >= from;
}

bool Expect(std::string_view text, std::size_t& at, char c) {
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

// A two-digit year: 00-79 in this century, 80-99 in the last.
constexpr std::int32_t CenturyPivot = 80;

} // namespace

ValueClass ClassOf(std::int16_t n) {
    const FieldDescriptor& field = Descriptors[static_cast<std::size_t>(n)];
    // Asked before the table, which gives Memo for text and binary memos alike.
    if (BinaryMemoField(field))
        return ValueClass::BinaryMemo;
    const auto k = static_cast<std::size_t>(field.Kind);
    return k < ClassOfKind.size() ? ClassOfKind[k] : ValueClass::Text;
}

// Tells whether less and greater mean something for the class. For logicals FieldOrder reports
// just equal or different, and for the other two it gives no order.
bool Ordered(ValueClass c) {
    return c != ValueClass::Logical && c != ValueClass::BinaryMemo && c != ValueClass::None;
}

// Gives the typed number in both forms FieldOrder compares with: exact decimal for digits,
// integers and currency, double for binary floats and exponent text. Unlike ReadStoredNumber it
// takes no blanks, commas or exponents.
bool ParseNumber(std::string_view text, ConditionNumber& number, double& value) {
    std::size_t k = 0;
    bool negative = false;
    if (k < text.size() && (text[k] == '-' || text[k] == '+'))
        negative = text[k++] == '-';
    const std::size_t wholeAt = k;
    while (k < text.size() && text[k] >= '0' && text[k] <= '9')
        ++k;
    const std::string_view whole = text.substr(wholeAt, k - wholeAt);
    std::string_view fraction;
    if (k < text.size() && text[k] == '.') {
        const std::size_t at = ++k;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9')
            ++k;
        fraction = text.substr(at, k - at);
    }
    if (k != text.size() || whole.size() + fraction.size() == 0)
        return false;
    if (!MakeNumber(negative, whole, fraction, number))
        return false;
    // The plus sign is cut off because from_chars does not accept one. At least one digit was
    // found above, so the text has a first character.
    const std::string_view unsigned_ = text.substr(text[0] == '+' ? 1 : 0);
    auto [p, ec] = std::from_chars(unsigned_.data(), unsigned_.data() + unsigned_.size(), value);
    // A value past a double's range is still exact as a decimal.
    if (ec == std::errc::result_out_of_range)
        value = negative ? -HUGE_VAL : HUGE_VAL;
    return p == unsigned_.data() + unsigned_.size();
}

// Takes 2024-3-5 or 3/5/24, both giving date 20240305. Seconds is -1 when no time was typed,
// otherwise the seconds since midnight. Date may already be set when a bad time makes the result
// false.
bool ParseDate(std::string_view text, bool time, std::int32_t& date, std::int32_t& seconds) {
    std::size_t at = 0;
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t first = 0;
    const std::size_t start = at;
    if (!Digits(text, at, 1, 4, first))
        return false;
    // The length of the first group picks the form: four digits are a year, one or two are a
    // month, and three are refused below.
    if (at - start == 4) {
        year = first;
        if (!Expect(text, at, '-') || !Digits(text, at, 1, 2, month) || !Expect(text, at, '-') ||
            !Digits(text, at, 1, 2, day))
            return false;
    } else {
        month = first;
        if (at - start > 2 || !Expect(text, at, '/') || !Digits(text, at, 1, 2, day) ||
            !Expect(text, at, '/'))
            return false;
        const std::size_t from = at;
        // Digits would let a three-digit year through, so the count is checked again.
        if (!Digits(text, at, 2, 4, year) || (at - from != 2 && at - from != 4))
            return false;
        if (at - from == 2)
            year += year < CenturyPivot ? 2000 : 1900;
    }
    // The month is tested before DaysIn is called, which relies on it.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month))
        return false;
    date = year * 10000 + month * 100 + day;
    seconds = -1;
    if (at == text.size())
        return true;
    std::int32_t h = 0;
    std::int32_t m = 0;
    std::int32_t s = 0;
    // Where no time is allowed, whatever follows the date is refused.
    if (!time || (text[at] != ' ' && text[at] != 'T'))
        return false;
    ++at;
    if (!Digits(text, at, 2, 2, h) || !Expect(text, at, ':') || !Digits(text, at, 2, 2, m) ||
        !Expect(text, at, ':') || !Digits(text, at, 2, 2, s) || at != text.size())
        return false;
    if (h > 23 || m > 59 || s > 59)
        return false;
    // For example, 13:30:05 gives 46800 + 1800 + 5 = 48605.
    seconds = h * 3600 + m * 60 + s;
    return true;
}

bool ParseLogical(std::string_view text, bool& truth) {
    constexpr std::string_view True = "TtYy";
    constexpr std::string_view False = "FfNn";
    if (text.size() != 1)
        return false;
    // A letter from neither set leaves truth false and returns false, so truth means nothing
    // without the result.
    truth = True.find(text[0]) != std::string_view::npos;
    return truth || False.find(text[0]) != std::string_view::npos;
}

namespace {

// A logical field's stored byte: T t Y y true, F f N n false, else unset.
bool StoredTruth(std::span<const std::uint8_t> stored, bool& truth) {
    if (stored.empty())
        return false;
    const std::string_view one(reinterpret_cast<const char*>(stored.data()), 1);
    return ParseLogical(one, truth);
}

} // namespace

// Empty is not the same as having no order: a Number field holding letters is not empty, yet
// FieldOrder returns false for it.
bool FieldEmpty(std::span<const std::uint8_t> record, std::int16_t n) {
    const std::span<const std::uint8_t> stored = StoredBytes(record, n);
    const FieldDescriptor& field = Descriptors[static_cast<std::size_t>(n)];
    switch (ClassOf(n)) {
    case ValueClass::Text:
        return TrimEnd(ValueBytes(record, n)).empty();
    case ValueClass::Shown:
        return ValueBytes(record, n).empty();
    case ValueClass::Number:
        return AllBlank(stored);
    case ValueClass::Integer:
    case ValueClass::Currency:
        // Each bit pattern is a number here, so a stored 0 counts as a value.
        return false;
    case ValueClass::Double:
        // dBASE 7 writes no zero bytes for a number (its 0 is 80 00 ...).
        return field.Kind == FieldKind::FlippedDouble && stored.size() >= 8 &&
               std::all_of(stored.begin(), stored.begin() + 8,
                           [](std::uint8_t b) { return b == 0; });
    case ValueClass::Date:
        return AllBlank(stored.first(std::min<std::size_t>(8, stored.size())));
    case ValueClass::DateTime: {
        DateTimeValue v;
        return DecodeDateTime(field, stored, v) == TimeState::Empty;
    }
    case ValueClass::Logical: {
        bool truth = false;
        // A byte that is none of the known letters, such as a space or a question mark, counts as
        // empty.
        return !StoredTruth(stored, truth);
    }
    case ValueClass::Memo:
        return MemoEmpty(record, n);
    case ValueClass::BinaryMemo:
        return MemoBlock(stored) == 0;
    case ValueClass::None:
        break;
    }
    return true;
}

// Compares the field with the condition's value: in the number and date cases order is -1, 0 or 1
// as the field is smaller, equal or larger. On false there is nothing to compare, and order must
// not be used.
bool FieldOrder(const ConditionNode& node, std::span<const std::uint8_t> record, std::int16_t n,
                int& order) {
    const std::span<const std::uint8_t> stored = StoredBytes(record, n);
    const FieldDescriptor& field = Descriptors[static_cast<std::size_t>(n)];
    switch (ClassOf(n)) {
    case ValueClass::Text:
        order = CompareFolded(TrimEnd(ValueBytes(record, n)), node.Text);
        return true;
    case ValueClass::Shown: {
        ShownText text;
        std::string_view value;
        ShowField(record, n, text, value);
        order = CompareFolded({reinterpret_cast<const std::uint8_t*>(value.data()), value.size()},
                              node.Text);
        return true;
    }
    case ValueClass::Number: {
        ConditionNumber number;
        double value = 0;
        switch (ReadStoredNumber(stored, number, value)) {
        case StoredNumber::Valid:
            order = CompareNumbers(number, node.Number);
            return true;
        case StoredNumber::Exponent:
            order = Order(value, node.Double);
            return !std::isnan(value);
        case StoredNumber::Empty:
        case StoredNumber::Bad:
            break;
        }
        return false;
    }
    case ValueClass::Integer: {
        if (stored.size() < 4)
            return false;
        // FlippedInteger is big-endian with 2^31 added, so 80 00 00 05 is 5 and 7F FF FF FF is -1.
        // The subtraction is done in 64 bits because the unsigned value can exceed the 32-bit
        // signed range.
        const std::int64_t v = field.Kind == FieldKind::Integer
                                   ? static_cast<std::int32_t>(Le32(stored))
                                   : static_cast<std::int64_t>(Be32(stored)) - 0x80000000LL;
        ConditionNumber number;
        IntegerNumber(v, 0, number);
        order = CompareNumbers(number, node.Number);
        return true;
    }
    case ValueClass::Currency: {
        if (stored.size() < 8)
            return false;
        ConditionNumber number;
        // Currency counts ten-thousandths, so a stored 12345 is 1.2345. Going through decimal
        // digits keeps the comparison exact.
        IntegerNumber(static_cast<std::int64_t>(Le64(stored)), 4, number);
        order = CompareNumbers(number, node.Number);
        return true;
    }
    case ValueClass::Double: {
        // FieldEmpty catches the all-zero FlippedDouble here, which would otherwise decode to a
        // NaN.
        if (stored.size() < 8 || FieldEmpty(record, n))
            return false;
        const double v = field.Kind == FieldKind::Double ? std::bit_cast<double>(Le64(stored))
                                                         : FlippedDoubleOf(stored);
        order = Order(v, node.Double);
        return !std::isnan(v);
    }
    case ValueClass::Date: {
        if (stored.size() < 8)
            return false;
        // A blank or damaged date has no order, instead of sorting by whatever its bytes are.
        for (std::size_t i = 0; i < 8; ++i)
            if (!Digit(stored[i]))
                return false;
        // YYYYMMDD in digits sorts as its bytes do, big-endian.
        const std::uint64_t a = Be64(stored);
        // Big-endian puts the first year digit in the highest byte, so one integer comparison
        // settles year, then month, then day.
        const std::uint64_t b = Be64(node.DateBytes);
        order = a < b ? -1 : a > b ? 1 : 0;
        return true;
    }
    case ValueClass::DateTime: {
        DateTimeValue v;
        if (DecodeDateTime(field, stored, v) != TimeState::Valid)
            return false;
        const std::int32_t date = v.Year * 10000 + v.Month * 100 + v.Day;
        order = date < node.Date ? -1 : date > node.Date ? 1 : 0;
        // A condition typed without a time has Seconds below 0 and equals each moment of its day.
        // The time decides just when the dates are equal.
        if (order == 0 && node.Seconds >= 0) {
            const std::int32_t s = v.Hour * 3600 + v.Minute * 60 + v.Second;
            order = s < node.Seconds ? -1 : s > node.Seconds ? 1 : 0;
        }
        return true;
    }
    case ValueClass::Logical: {
        bool truth = false;
        if (!StoredTruth(stored, truth))
            return false;
        // The 1 means different, not greater; Ordered excludes logicals for this reason.
        order = truth == node.Truth ? 0 : 1;
        return true;
    }
    case ValueClass::Memo:
        return MemoOrder(record, n, node.Text, order);
    case ValueClass::BinaryMemo:
    case ValueClass::None:
        break;
    }
    return false;
}

} // namespace table
