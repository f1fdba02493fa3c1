// The sort's keys: each record's value of the field sorted by as a byte
// string whose order is the values' order. Text goes through the root
// collation's sort keys at secondary strength (case ignored, accents after
// their base letter), plain ASCII text through a table of the collator's
// own weights that gives the same bytes faster; numbers, dates and times,
// logicals and bytes are laid out so that their bytes sort as they do.
// ICU is loaded at the first sort of text, not at start-up: its libraries
// (and the C++ library they bring) are two of the few megabytes a browse
// keeps resident, and most sessions never sort.
#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <string_view>

#include <dlfcn.h>
#include <unicode/ucol.h>
#include <unicode/uvernum.h>

#include "table/bytes.h"
#include "table/codepage.h"
#include "table/condition_internal.h"
#include "table/sort_internal.h"
#include "table/table.h"

namespace table {

namespace {

// A number's sign after ValueKey.
inline constexpr std::uint8_t NegativeNumber = 1;
inline constexpr std::uint8_t ZeroNumber = 2;
inline constexpr std::uint8_t PositiveNumber = 3;
// A decimal exponent is stored plus this, in 16 bits.
inline constexpr int ExponentBias = 0x8000;
inline constexpr std::uint64_t SignBit = std::uint64_t{1} << 63;

// Text decoded for a collation key: enough characters for a key cut at
// MaxKeyBytes (each character not ignored adds at least a byte), and the
// bytes that hold them in any code page.
inline constexpr std::size_t MaxTextChars = 2 * MaxKeyBytes;
inline constexpr std::size_t MaxTextBytes = 4 * MaxTextChars;

std::array<char32_t, MaxTextChars> Decoded;
std::array<UChar, 2 * MaxTextChars> Utf16;

UCollator* Collator = nullptr;

// The collator's four functions, found in ICU's i18n library of the
// version the headers name. ICU renames its entry points by version
// (ucol_open is ucol_open_72), so the names are the macros' expansions.
#define TABL_SYMBOL_NAME(name) TABL_SYMBOL_TEXT(name)
#define TABL_SYMBOL_TEXT(name) #name
struct CollatorCalls {
    bool Tried = false;
    decltype(&ucol_open) Open = nullptr;
    decltype(&ucol_close) Close = nullptr;
    decltype(&ucol_setStrength) SetStrength = nullptr;
    decltype(&ucol_getSortKey) GetSortKey = nullptr;
};
CollatorCalls Icu;

template <typename Call>
bool Find(void* library, const char* name, Call& call) {
    call = reinterpret_cast<Call>(dlsym(library, name));
    return call != nullptr;
}

// Loads ICU once; false when it cannot be had.
bool LoadCollator() {
    if (!Icu.Tried) {
        Icu.Tried = true;
        void* library = dlopen("libicui18n.so." U_ICU_VERSION_SHORT, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return false;
        if (!Find(library, TABL_SYMBOL_NAME(ucol_open), Icu.Open) ||
            !Find(library, TABL_SYMBOL_NAME(ucol_close), Icu.Close) ||
            !Find(library, TABL_SYMBOL_NAME(ucol_setStrength), Icu.SetStrength) ||
            !Find(library, TABL_SYMBOL_NAME(ucol_getSortKey), Icu.GetSortKey)) {
            Icu.Open = nullptr;
            dlclose(library);
            return false;
        }
    }
    return Icu.Open != nullptr;
}

// --- The plain ASCII path. The root collation gives each printable ASCII
// character one primary weight of one or two bytes and the common
// secondary weight, and joins no two of them, so the key of such a text
// is their primaries, the level separator and the count of common
// secondaries as the collator writes it. All of that is checked against
// the collator once; where it does not hold, every text goes to it.

inline constexpr std::uint8_t LevelSeparator = 0x01;
inline constexpr std::uint8_t KeyEnd = 0x00;
// The collator's run of common secondaries: a byte of CommonRunStep
// commons at a time, then CommonLow plus the rest less one.
inline constexpr std::uint8_t CommonLow = 0x05;
inline constexpr std::uint8_t CommonRunByte = 0x25;
inline constexpr std::size_t CommonRunStep = 0x21;
inline constexpr std::uint8_t FirstPrintable = 0x20;
inline constexpr std::uint8_t LastPrintable = 0x7E;

struct Primary {
    std::uint8_t Length = 0; // 0: not on the plain path
    std::array<std::uint8_t, 2> Bytes{};
};

struct PlainRecord {
    bool Checked = false;
    bool Usable = false;
    // The collator's primaries of the printable ASCII characters.
    std::array<Primary, 128> Ascii{};
    // The prepared field's bytes: the primary of the character each byte
    // is alone in the code page in use, when that is printable ASCII.
    std::array<Primary, 256> Bytes{};
};
PlainRecord Plain;

// The collator's key of Text into Out (Room bytes); its whole length.
std::size_t CollatorKey(const UChar* text, std::size_t length, std::uint8_t* out,
                        std::size_t room) {
    return static_cast<std::size_t>(Icu.GetSortKey(Collator, text, static_cast<int32_t>(length),
                                                   out, static_cast<int32_t>(room)));
}

// The key of Text from the table, at most Room bytes of it; 0 when a byte
// of Text is not on the plain path (Text is not empty).
std::size_t PlainKey(std::span<const std::uint8_t> text, std::uint8_t* out, std::size_t room) {
    std::size_t at = 0;
    for (const std::uint8_t b : text) {
        const Primary& p = Plain.Bytes[b];
        if (p.Length == 0)
            return 0;
        if (at + 2 <= room) {
            out[at] = p.Bytes[0];
            out[at + 1] = p.Bytes[1];
        } else if (at < room) {
            out[at] = p.Bytes[0];
        }
        at += p.Length;
    }
    const auto put = [&](std::uint8_t b) {
        if (at < room)
            out[at] = b;
        ++at;
    };
    put(LevelSeparator);
    std::size_t commons = text.size() - 1;
    for (; commons >= CommonRunStep && at < room; commons -= CommonRunStep)
        put(CommonRunByte);
    put(static_cast<std::uint8_t>(CommonLow + commons));
    put(KeyEnd);
    return std::min(at, room);
}

// Whether the collator's key of ASCII text Text is the table's.
bool SameKey(std::string_view text) {
    std::array<UChar, MaxKeyBytes + 2> units{};
    for (std::size_t i = 0; i < text.size(); ++i)
        units[i] = static_cast<UChar>(text[i]);
    std::array<std::uint8_t, MaxKeyBytes> theirs{};
    std::array<std::uint8_t, MaxKeyBytes> ours{};
    const std::size_t n = std::min(
        CollatorKey(units.data(), text.size(), theirs.data(), theirs.size()), theirs.size());
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const std::size_t m = PlainKey(bytes, ours.data(), ours.size());
    return n == m &&
           std::equal(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(m), theirs.begin());
}

// Reads the printable characters' primaries from the collator and checks
// the table against it: every character, every pair, and texts of every
// length up to a whole key.
bool CheckPlainPath() {
    for (std::uint8_t c = FirstPrintable; c <= LastPrintable; ++c) {
        const UChar unit = c;
        std::array<std::uint8_t, 16> key{};
        const std::size_t n = CollatorKey(&unit, 1, key.data(), key.size());
        // The primary, the separator, one common secondary, the end.
        if (n < 4 || n > 5 || key[n - 3] != LevelSeparator || key[n - 2] != CommonLow ||
            key[n - 1] != KeyEnd)
            return false;
        Primary& p = Plain.Ascii[c];
        p.Length = static_cast<std::uint8_t>(n - 3);
        p.Bytes = {key[0], p.Length == 2 ? key[1] : std::uint8_t{0}};
        if (key[0] <= LevelSeparator || (p.Length == 2 && key[1] <= LevelSeparator))
            return false;
    }
    for (std::uint8_t c = FirstPrintable; c <= LastPrintable; ++c)
        Plain.Bytes[c] = Plain.Ascii[c];
    std::array<char, MaxKeyBytes + 2> text{};
    for (std::uint8_t a = FirstPrintable; a <= LastPrintable; ++a)
        for (std::uint8_t b = FirstPrintable; b <= LastPrintable; ++b) {
            text[0] = static_cast<char>(a);
            text[1] = static_cast<char>(b);
            if (!SameKey({text.data(), 2}))
                return false;
        }
    for (std::size_t n = 1; n <= MaxKeyBytes; ++n) {
        text[n - 1] =
            static_cast<char>(FirstPrintable + (n * 7) % (LastPrintable - FirstPrintable));
        if (!SameKey({text.data(), n}))
            return false;
    }
    return true;
}

// --- The keys by the kind of value; Key has MaxKeyBytes bytes.

std::int16_t Field = 0;
bool Nullable = false;
using KeyMaker = std::size_t (*)(std::span<const std::uint8_t> record, std::uint8_t* key);
KeyMaker Maker = nullptr;

std::size_t ClassKey(std::uint8_t keyClass, std::uint8_t* key) {
    key[0] = keyClass;
    return 1;
}

std::span<const std::uint8_t> Stored(std::span<const std::uint8_t> record) {
    return StoredBytes(record, Field);
}

std::size_t BytesKey(std::span<const std::uint8_t> value, std::uint8_t* key) {
    key[0] = ValueKey;
    const std::size_t n = std::min(value.size(), MaxKeyBytes - 1);
    std::copy_n(value.begin(), n, key + 1);
    return n + 1;
}

std::size_t TextKey(std::span<const std::uint8_t> record, std::uint8_t* key) {
    const std::span<const std::uint8_t> value = TrimEnd(ValueBytes(record, Field));
    if (value.empty())
        return ClassKey(EmptyKey, key);
    key[0] = ValueKey;
    if (Plain.Usable) {
        const std::size_t n = PlainKey(value, key + 1, MaxKeyBytes - 1);
        if (n != 0)
            return n + 1;
    }
    const std::size_t bytes = std::min(value.size(), MaxTextBytes);
    const std::size_t chars =
        DecodeText({reinterpret_cast<const char*>(value.data()), bytes}, Decoded);
    std::size_t units = 0;
    for (std::size_t i = 0; i < chars; ++i) {
        const char32_t c = Decoded[i];
        if (c < 0x10000) {
            Utf16[units++] = static_cast<UChar>(c);
        } else {
            Utf16[units++] = static_cast<UChar>(0xD7C0 + (c >> 10));
            Utf16[units++] = static_cast<UChar>(0xDC00 + (c & 0x3FF));
        }
    }
    const std::size_t n = CollatorKey(Utf16.data(), units, key + 1, MaxKeyBytes - 1);
    return std::min(n, MaxKeyBytes - 1) + 1;
}

// A field of binary text: its bytes as they are.
std::size_t BinaryTextKey(std::span<const std::uint8_t> record, std::uint8_t* key) {
    const std::span<const std::uint8_t> value = TrimEnd(ValueBytes(record, Field));
    return value.empty() ? ClassKey(EmptyKey, key) : BytesKey(value, key);
}

// Q: the bytes, whose order is that of the hexadecimal shown.
std::size_t ShownKey(std::span<const std::uint8_t> record, std::uint8_t* key) {
    const std::span<const std::uint8_t> value = ValueBytes(record, Field);
    return value.empty() ? ClassKey(EmptyKey, key) : BytesKey(value, key);
}

// A decimal number 0.Digits times ten to the Exponent (Digits without
// zeros at either end; none for zero): the sign, the exponent, the digits
// and an end below every digit, all inverted for a negative number so that
// a larger magnitude sorts first.
std::size_t DecimalKey(bool negative, std::string_view digits, int exponent, std::uint8_t* key) {
    key[0] = ValueKey;
    if (digits.empty()) {
        key[1] = ZeroNumber;
        return 2;
    }
    key[1] = negative ? NegativeNumber : PositiveNumber;
    const auto e = static_cast<std::uint16_t>(exponent + ExponentBias);
    key[2] = static_cast<std::uint8_t>(e >> 8);
    key[3] = static_cast<std::uint8_t>(e & 0xFF);
    std::size_t at = 4;
    for (const char d : digits)
        key[at++] = static_cast<std::uint8_t>(d - '0' + 1);
    key[at++] = 0;
    if (negative)
        for (std::size_t i = 2; i < at; ++i)
            key[i] = static_cast<std::uint8_t>(~key[i]);
    return at;
}

std::string_view WithoutTrailingZeros(std::string_view digits) {
    while (!digits.empty() && digits.back() == '0')
        digits.remove_suffix(1);
    return digits;
}

std::size_t DoubleAsDecimalKey(double v, std::uint8_t* key) {
    if (v == 0)
        return DecimalKey(false, {}, 0, key);
    // The shortest digits that read back as V, and their exponent.
    std::array<char, 40> text{};
    const char* end =
        std::to_chars(text.data(), text.data() + text.size(), v, std::chars_format::scientific).ptr;
    std::array<char, 24> digits{};
    std::size_t count = 0;
    const char* p = text.data() + (v < 0 ? 1 : 0);
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            digits[count++] = *p;
    int exponent = 0;
    if (p < end) {
        const char* from = p + 1 + (p + 1 < end && p[1] == '+' ? 1 : 0);
        std::from_chars(from, end, exponent);
    }
    return DecimalKey(v < 0, WithoutTrailingZeros({digits.data(), count}), exponent + 1, key);
}

// N and F: their digits exactly, a float with an exponent by its shortest
// digits.
std::size_t NumberKey(std::span<const std::uint8_t> record, std::uint8_t* key) {
    ConditionNumber number;
    double value = 0;
    switch (ReadStoredNumber(Stored(record), number, value)) {
    case StoredNumber::Empty:
        return ClassKey(EmptyKey, key);
    case StoredNumber::Bad:
        return ClassKey(UnreadableKey, key);
    case StoredNumber::Exponent:
        return std::isfinite(value) ? DoubleAsDecimalKey(value, key) : ClassKey(UnreadableKey, key);
    case StoredNumber::Valid:
        break;
    }
    std::string_view digits(number.Digits.data(), number.Whole + number.Fraction);
    int exponent = number.Whole;
    if (number.Whole == 0) {
        const std::size_t zeros = std::min(digits.find_first_not_of('0'), digits.size());
        digits.remove_prefix(zeros);
        exponent = -static_cast<int>(zeros);
    }
    return DecimalKey(number.Negative, WithoutTrailingZeros(digits), exponent, key);
}

std::size_t Unsigned64Key(std::uint64_t v, std::uint8_t* key) {
    key[0] = ValueKey;
    for (int i = 0; i < 8; ++i)
        key[1 + i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
    return 9;
}

std::size_t SignedKey(std::int64_t v, std::uint8_t* key) {
    return Unsigned64Key(static_cast<std::uint64_t>(v) ^ SignBit, key);
}

std::size_t IntegerKey(std::span<const std::uint8_t> record, std::uint8_t* key) {
    const std::span<const std::uint8_t> stored = Stored(record);
    if (stored.size() < 4)
        return ClassKey(UnreadableKey, key);
    const bool flipped =
        Descriptors[static_cast<std::size_t>(Field)].Kind == FieldKind::FlippedInteger;
    return SignedKey(flipped ? static_cast<std::int64_t>(Be32(stored)) - 0x80000000LL
                             : static_cast<std::int32_t>(Le32(stored)),
                     key);
}

std::size_t CurrencyKey(std::span<const std::uint8_t> record, std::uint8_t* key) {
    const std::span<const std::uint8_t> stored = Stored(record);
    if (stored.size() < 8)
        return ClassKey(UnreadableKey, key);
    return SignedKey(static_cast<std::int64_t>(Le64(stored)), key);
}

std::size_t DoubleKey(std::span<const std::uint8_t> record, std::uint8_t* key) {
    const std::span<const std::uint8_t> stored = Stored(record);
    if (stored.size() < 8)
        return ClassKey(UnreadableKey, key);
    if (FieldEmpty(record, Field))
        return ClassKey(EmptyKey, key);
    const bool flipped =
        Descriptors[static_cast<std::size_t>(Field)].Kind == FieldKind::FlippedDouble;
    double v = flipped ? FlippedDoubleOf(stored) : std::bit_cast<double>(Le64(stored));
    if (std::isnan(v))
        return ClassKey(UnreadableKey, key);
    if (v == 0)
        v = 0; // -0 is 0
    // A double's bits sort as its value once the negatives are inverted
    // and the sign bit is set on the others.
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return Unsigned64Key((bits & SignBit) != 0 ? ~bits : bits | SignBit, key);
}

std::size_t DateKey(std::span<const std::uint8_t> record, std::uint8_t* key) {
    if (FieldEmpty(record, Field))
        return ClassKey(EmptyKey, key);
    const std::span<const std::uint8_t> stored = Stored(record);
    constexpr std::size_t DateBytes = 8;
    if (stored.size() < DateBytes ||
        !std::all_of(stored.begin(), stored.begin() + DateBytes,
                     [](std::uint8_t b) { return b >= '0' && b <= '9'; }))
        return ClassKey(UnreadableKey, key);
    // YYYYMMDD sorts as its digits do.
    return BytesKey(stored.first(DateBytes), key);
}

std::size_t DateTimeKey(std::span<const std::uint8_t> record, std::uint8_t* key) {
    DateTimeValue v;
    switch (DecodeDateTime(Descriptors[static_cast<std::size_t>(Field)], Stored(record), v)) {
    case TimeState::Empty:
        return ClassKey(EmptyKey, key);
    case TimeState::Invalid:
        return ClassKey(UnreadableKey, key);
    case TimeState::Valid:
        break;
    }
    const std::array<std::uint8_t, 7> parts = {
        static_cast<std::uint8_t>(v.Year >> 8), static_cast<std::uint8_t>(v.Year & 0xFF),
        static_cast<std::uint8_t>(v.Month),     static_cast<std::uint8_t>(v.Day),
        static_cast<std::uint8_t>(v.Hour),      static_cast<std::uint8_t>(v.Minute),
        static_cast<std::uint8_t>(v.Second)};
    return BytesKey(parts, key);
}

std::size_t LogicalKey(std::span<const std::uint8_t> record, std::uint8_t* key) {
    bool truth = false;
    const std::span<const std::uint8_t> stored = Stored(record);
    if (FieldEmpty(record, Field) ||
        !ParseLogical({reinterpret_cast<const char*>(stored.data()), 1}, truth))
        return ClassKey(EmptyKey, key);
    key[0] = ValueKey;
    key[1] = truth ? 1 : 0;
    return 2;
}

// The key makers by class of value, in ValueClass's order; nullptr for
// the classes a sort refuses.
constexpr std::array<KeyMaker, 12> MakerOfClass{{
    TextKey,     // Text (BinaryTextKey for binary text)
    ShownKey,    // Shown
    NumberKey,   // Number
    IntegerKey,  // Integer
    CurrencyKey, // Currency
    DoubleKey,   // Double
    DateKey,     // Date
    DateTimeKey, // DateTime
    LogicalKey,  // Logical
    nullptr,     // Memo
    nullptr,     // BinaryMemo
    nullptr,     // None
}};
static_assert(static_cast<std::size_t>(ValueClass::None) + 1 == MakerOfClass.size());

KeyMaker MakerOf(std::int16_t n) {
    return MakerOfClass[static_cast<std::size_t>(ClassOf(n))];
}

} // namespace

bool SortableField(std::int16_t n) {
    return n >= 1 && n <= StoredFieldCount && MakerOf(n) != nullptr;
}

int PrepareKeys(std::int16_t n) {
    Field = n;
    const FieldDescriptor& field = Descriptors[static_cast<std::size_t>(n)];
    Nullable = field.NullBit >= 0;
    Maker = ClassOf(n) == ValueClass::Text && BinaryText(field) ? BinaryTextKey : MakerOf(n);
    if (Maker != TextKey)
        return 0;
    if (Collator == nullptr) {
        if (!LoadCollator())
            return ELIBACC;
        UErrorCode status = U_ZERO_ERROR;
        UCollator* collator = Icu.Open("", &status);
        if (U_FAILURE(status)) {
            Icu.Close(collator);
            return ENOMEM;
        }
        Icu.SetStrength(collator, UCOL_SECONDARY);
        Collator = collator;
    }
    if (!Plain.Checked) {
        Plain.Checked = true;
        Plain.Usable = CheckPlainPath();
    }
    // A byte is on the plain path where it is alone the ASCII character
    // it is in ASCII.
    for (std::size_t b = 0; b < Plain.Bytes.size(); ++b) {
        const bool plain = b >= FirstPrintable && b <= LastPrintable && CodePage.Chars[b] == b;
        Plain.Bytes[b] = plain ? Plain.Ascii[b] : Primary{};
    }
    return 0;
}

std::size_t MakeKey(std::span<const std::uint8_t> record,
                    std::span<std::uint8_t, MaxKeyBytes> key) {
    if (Nullable && IsNull(record, Field))
        return ClassKey(NullKey, key.data());
    return Maker(record, key.data());
}

std::size_t AbsentKey(std::span<std::uint8_t, MaxKeyBytes> key) {
    return ClassKey(EmptyKey, key.data());
}

} // namespace table
