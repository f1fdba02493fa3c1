// The field types: the type table by dialect (kind, width, name), and the
// decoders of the binary values, Julian days, timestamps, memo pointers,
// null and length bits, as the page shows them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "table/dialect.h"
#include "table/fieldtypes.h"
#include "table/table.h"

namespace {

// Takes two digits per byte and skips blanks between the bytes, so a long value can be written in
// groups. A blank inside a pair is not allowed for, and a single digit at the end is dropped.
std::vector<std::uint8_t> Hex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        while (hex[i] == ' ')
            ++i;
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Sets the global dialect that ClassifyField goes by. It has to be called before Descriptor, or
// the field is classified by the dialect left from before.
void UseDialect(std::uint8_t version) {
    ASSERT_TRUE(table::DialectOf(version, table::Dialect)) << int(version);
}

table::FieldDescriptor Descriptor(char type, std::uint16_t length, std::uint8_t decimals = 0,
                                  std::uint8_t flags = 0) {
    table::FieldDescriptor d;
    d.FieldType = static_cast<std::uint8_t>(type);
    d.FieldLength = length;
    d.FieldDecimals = decimals;
    d.Flags = flags;
    table::ClassifyField(d);
    return d;
}

class FieldTypes : public ::testing::Test {
  protected:
    // The layout lives in globals of the table code. With the counts back at 0 the descriptors and
    // offsets a test wrote are no longer part of any table, so they are left in place.
    void TearDown() override {
        table::Dialect = table::DialectRecord{};
        table::FieldCount = 0;
        table::StoredFieldCount = 0;
        table::NullFlagsField = 0;
    }

    // Lays out Fields as the only fields of the table, back to back after
    // the deletion flag, the last one the _NullFlags field when NullFlags.
    void Layout(const std::vector<table::FieldDescriptor>& fields, bool nullFlags = false) {
        // Offsets count from 1 and the deletion flag is position 1, so the first field is at 2.
        // Fields of 4, 8 and 8 bytes come to stand at 2, 6 and 14. The arrays count from 1 as
        // well, hence i + 1.
        std::uint16_t position = 2;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            table::Descriptors[i + 1] = fields[i];
            table::FieldOffsets[i + 1] = position;
            position = static_cast<std::uint16_t>(position + fields[i].FieldLength);
        }
        table::StoredFieldCount = static_cast<std::int16_t>(fields.size());
        // FieldCount leaves out the _NullFlags field, while StoredFieldCount includes it. That
        // field must therefore be the last one given, and 0 in NullFlagsField says that there is
        // none.
        table::FieldCount = static_cast<std::int16_t>(fields.size() - (nullFlags ? 1 : 0));
        table::NullFlagsField = nullFlags ? table::StoredFieldCount : 0;
    }

    // How the page shows field N of a record of these field bytes.
    static std::string Shown(const std::string& fieldBytes, std::int16_t n,
                             table::ShownForm expected) {
        // The callers give only the fields' bytes. The blank put in front is the deletion flag of
        // a live record, which the offsets from Layout expect.
        const std::string record = " " + fieldBytes;
        table::ShownText text;
        std::string_view value;
        const table::ShownForm form = table::ShowField(
            std::span(reinterpret_cast<const std::uint8_t*>(record.data()), record.size()), n, text,
            value);
        EXPECT_EQ(form, expected) << "field " << n;
        // ShowField hands back a view, and both text and record end with this function, so the
        // characters are copied out.
        return std::string(value);
    }
};

std::string Bytes(const std::string& hex) {
    const std::vector<std::uint8_t> b = Hex(hex);
    return std::string(b.begin(), b.end());
}

// --- The table of types

TEST_F(FieldTypes, KindWidthAndNameByDialect) {
    // The widths of the binary kinds are those of their longest text: 11 for -2147483648, 21 for
    // -922337203685477.5808, 17 for a date and time such as 01/01/70 17:13:05. A double's 24 hold
    // a sign, 17 digits, the point and an exponent like e+308.
    struct Case {
        std::uint8_t version;
        char type;
        std::uint16_t length;
        std::uint8_t flags;
        table::FieldKind kind;
        std::uint16_t width;
        const char* name;
    };
    using K = table::FieldKind;
    // A Varbinary takes two hex digits a byte, so 10 bytes need 20, but 200 bytes would need 400
    // and are held to 254. Flag 0x02 marks a nullable field: C of 2 widens to 6 with it and stays
    // at 2 without.
    const Case cases[] = {
        // dBASE III: the design's five letters, each as wide as its field.
        {0x03, 'C', 30, 0, K::Character, 30, "Character"},
        {0x03, 'D', 6, 0, K::Date, 6, "Date"},
        {0x83, 'M', 10, 0, K::Memo, 10, "Memo"},
        {0x03, 'F', 12, 0, K::Other, 12, "Unknown"},
        {0x03, 'I', 4, 0, K::Other, 4, "Unknown"},
        {0x03, 'c', 4, 0, K::Other, 4, "Unknown"},
        // The later dialects.
        {0x8B, 'F', 20, 0, K::Number, 20, "Float"},
        {0x8B, 'D', 10, 0, K::Date, 8, "Date"},
        {0x8B, 'B', 10, 0, K::Memo, 10, "Binary"},
        {0x8B, 'I', 4, 0, K::Other, 4, "Unknown"},
        {0xF5, 'G', 10, 0, K::Memo, 10, "General"},
        {0xF5, 'P', 10, 0, K::Memo, 10, "Picture"},
        {0x30, 'W', 4, 0, K::Memo, 4, "Blob"},
        {0x30, 'B', 8, 0, K::Double, 24, "Double"},
        {0x30, 'I', 4, 0, K::Integer, 11, "Integer"},
        {0x30, 'Y', 8, 0, K::Currency, 21, "Currency"},
        {0x30, 'T', 8, 0, K::DateTime, 17, "DateTime"},
        {0x32, 'V', 30, 0, K::VarText, 30, "Varchar"},
        {0x32, 'Q', 10, 0, K::VarBinary, 20, "Varbinary"},
        {0x32, 'Q', 200, 0, K::VarBinary, 254, "Varbinary"},
        {0x30, '0', 1, 0x05, K::NullFlags, 1, "NullFlags"},
        {0x30, '@', 8, 0, K::Other, 8, "Unknown"},
        {0x04, 'I', 4, 0, K::FlippedInteger, 11, "Integer"},
        {0x8C, '+', 4, 0, K::FlippedInteger, 11, "AutoInc"},
        {0x04, 'O', 8, 0, K::FlippedDouble, 24, "Double"},
        {0x04, '@', 8, 0, K::Timestamp, 17, "Timestamp"},
        {0x04, 'Y', 8, 0, K::Other, 8, "Unknown"},
        // A nullable field is wide enough for ".NULL.".
        {0x30, 'C', 2, 0x02, K::Character, 6, "Character"},
        {0x30, 'L', 1, 0x02, K::Logical, 6, "Logical"},
        {0x30, 'C', 2, 0x00, K::Character, 2, "Character"},
    };
    for (const Case& c : cases) {
        UseDialect(c.version);
        const table::FieldDescriptor d = Descriptor(c.type, c.length, 0, c.flags);
        const std::string ctx = std::string("version ") + std::to_string(c.version) + " type " +
                                c.type + " length " + std::to_string(c.length);
        EXPECT_EQ(d.Kind, c.kind) << ctx;
        EXPECT_EQ(d.ShownWidth, c.width) << ctx;
        EXPECT_EQ(table::FieldTypeName(d), c.name) << ctx;
        // No name may be longer than nine characters, the length of Character, Varbinary and
        // Timestamp.
        EXPECT_LE(table::FieldTypeName(d).size(), 9u) << ctx;
    }
}

TEST_F(FieldTypes, DecimalsShownForNumbersDoublesAndCurrency) {
    struct Case {
        std::uint8_t version;
        char type;
        bool decimals;
    };
    // Each descriptor has 2 decimals, so the answer depends on the kind alone. B shows them as a
    // double under 0x30 but not as a memo under 0x8B, and F does so only where the dialect knows
    // it as a number.
    const Case cases[] = {{0x03, 'N', true},  {0x03, 'F', false}, {0x03, 'C', false},
                          {0x8B, 'F', true},  {0x30, 'B', true},  {0x30, 'Y', true},
                          {0x30, 'I', false}, {0x04, 'O', false}, {0x8B, 'B', false}};
    for (const Case& c : cases) {
        UseDialect(c.version);
        EXPECT_EQ(table::ShowsDecimals(Descriptor(c.type, 8, 2)), c.decimals)
            << int(c.version) << " " << c.type;
    }
}

// --- Numbers

TEST_F(FieldTypes, BinaryNumbersAsText) {
    // Under 0x30 the bytes are little-endian. Under 0x04 they are big-endian with the sign bit
    // turned over, so that stored values sort as plain bytes: 80000001 is 1 and 7fffffff is -1.
    struct Case {
        std::uint8_t version;
        char type;
        std::uint8_t decimals;
        const char* bytes;
        const char* text;
    };
    // Currency is a 64-bit count of ten-thousandths: 20bf02 is 180,000, shown as 18.0000. For a B
    // field, 0 decimals asks for the shortest text that gives the value back, so 2500.55 keeps its
    // decimals. In an O field a negative number has all its bits inverted, not just the sign:
    // 3f970051eb851eb7 turns into c068ffae147ae148, which is -199.99. Eight zero bytes there mean
    // no value, while zero itself is stored as 80 and seven zero bytes.
    const Case cases[] = {
        {0x30, 'I', 0, "01000000", "1"},
        {0x30, 'I', 0, "00000000", "0"},
        {0x30, 'I', 0, "ffffffff", "-1"},
        {0x30, 'I', 0, "00000080", "-2147483648"},
        {0x30, 'I', 0, "ffffff7f", "2147483647"},
        {0x04, 'I', 0, "80000001", "1"},
        {0x04, 'I', 0, "80000000", "0"},
        {0x04, 'I', 0, "7fffffff", "-1"},
        {0x04, 'I', 0, "7fb3b4c0", "-5000000"},
        {0x04, '+', 0, "ffffffff", "2147483647"},
        {0x04, 'I', 0, "00000000", "-2147483648"},
        {0x30, 'Y', 4, "20bf020000000000", "18.0000"},
        {0x30, 'Y', 4, "0000000000000000", "0.0000"},
        {0x30, 'Y', 4, "0500000000000000", "0.0005"},
        {0x30, 'Y', 4, "fbffffffffffffff", "-0.0005"},
        {0x30, 'Y', 4, "f81dfeffffffffff", "-12.3400"},
        {0x30, 'Y', 4, "0000000000000080", "-922337203685477.5808"},
        {0x30, 'Y', 4, "ffffffffffffff7f", "922337203685477.5807"},
        {0x30, 'B', 2, "9a99999919 89a340", "2500.55"},
        {0x30, 'B', 0, "9a9999991989a340", "2500.55"},
        {0x30, 'B', 0, "9a9999999999b93f", "0.1"},
        {0x30, 'B', 0, "0000000000000080", "-0"},
        {0x30, 'B', 3, "0000000000000000", "0.000"},
        {0x30, 'B', 0, "555555555555d53f", "0.3333333333333333"},
        // 1e300 with 2 decimals is 303 characters: the shortest form.
        {0x30, 'B', 2, "9c7500883ce4377e", "1e+300"},
        {0x30, 'B', 2, "000000000000f87f", "NaN"},
        {0x30, 'B', 0, "000000000000f07f", "Inf"},
        {0x30, 'B', 0, "000000000000f0ff", "-Inf"},
        {0x04, 'O', 0, "c045d33333333333", "43.65"},
        {0x04, 'O', 0, "3f970051eb851eb7", "-199.99"},
        {0x04, 'O', 0, "8000000000000000", "0"},
        {0x04, 'O', 0, "0000000000000000", ""},
    };
    for (const Case& c : cases) {
        UseDialect(c.version);
        // Integers take 4 bytes and the other kinds tested here 8.
        const table::FieldDescriptor d =
            Descriptor(c.type, c.type == 'I' || c.type == '+' ? 4 : 8, c.decimals);
        table::NumberText text;
        const std::vector<std::uint8_t> bytes = Hex(c.bytes);
        table::FormatNumber(d, bytes, text);
        EXPECT_EQ(text.View(), c.text) << c.type << " " << c.bytes;
    }
}

// --- Dates and times

TEST_F(FieldTypes, DateTimesRoundedToTheSecond) {
    // A T value is two little-endian 32-bit numbers, the Julian day and the milliseconds since
    // midnight. 8c3d2500 is day 2,440,588, which is 1970-01-01.
    struct Case {
        std::uint8_t version;
        char type;
        const char* bytes;
        table::TimeState state;
        const char* shown; // "YYYY-MM-DD HH:MM:SS" when valid
    };
    using S = table::TimeState;
    // Rounding goes up from half a second: f3010000 is 499 ms and stays at 00:00:00, while
    // f4010000 is 500 ms and gives 00:00:01. 0c5a2605 is 86,399,500 ms, which rounds to a full day
    // and so moves the date on. The stored time must itself be below 86,400,000, so exactly 24:00
    // is invalid rather than the next day. An @ value is a big-endian double of milliseconds in
    // which 0001-01-01 is day 1: 62,135,683,200,000 is 719,163 days, again 1970-01-01.
    const Case cases[] = {
        {0x30, 'T', "8c3d250000000000", S::Valid, "1970-01-01 00:00:00"},
        {0x30, 'T', "2cfe510000000000", S::Valid, "9999-12-31 00:00:00"},
        {0x30, 'T', "52441a0000000000", S::Valid, "0001-01-01 00:00:00"},
        // 17:13:04.999, as a third of real values are stored.
        {0x30, 'T', "8c3d2500e7d0b103", S::Valid, "1970-01-01 17:13:05"},
        {0x30, 'T', "8c3d2500f3010000", S::Valid, "1970-01-01 00:00:00"},
        {0x30, 'T', "8c3d2500f4010000", S::Valid, "1970-01-01 00:00:01"},
        // Half a second before midnight is the next day.
        {0x30, 'T', "8c3d25000c5a2605", S::Valid, "1970-01-02 00:00:00"},
        {0x30, 'T', "8c3d2500005c2605", S::Invalid, ""}, // 24:00:00.000
        {0x30, 'T', "8c3d2500ffffffff", S::Invalid, ""}, // a negative time
        {0x30, 'T', "0000000005000000", S::Invalid, ""}, // day 0
        {0x30, 'T', "51441a0000000000", S::Invalid, ""}, // 0000-12-31
        {0x30, 'T', "2dfe510000000000", S::Invalid, ""}, // 10000-01-01
        {0x30, 'T', "2cfe51000c5a2605", S::Invalid, ""}, // rounds past 9999
        {0x30, 'T', "0000000000000000", S::Empty, ""},
        {0x30, 'T', "2020202020202020", S::Empty, ""},
        {0x04, '@', "42cc418ba99a0000", S::Valid, "1970-01-01 00:00:00"},
        {0x04, '@', "42ccf9bdcaa9d000", S::Valid, "2020-02-20 20:20:20"},
        {0x04, '@', "0000000000000000", S::Empty, ""},
        {0x04, '@', "c2cc418ba99a0000", S::Invalid, ""}, // negative
        {0x04, '@', "7ff8000000000000", S::Invalid, ""}, // NaN
    };
    for (const Case& c : cases) {
        UseDialect(c.version);
        const table::FieldDescriptor d = Descriptor(c.type, 8);
        table::DateTimeValue v;
        const std::vector<std::uint8_t> bytes = Hex(c.bytes);
        // The state is checked for every case, but v is compared only when the value is valid, so
        // nothing is required of its fields otherwise.
        ASSERT_EQ(table::DecodeDateTime(d, bytes, v), c.state) << c.bytes;
        if (c.state != S::Valid)
            continue;
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", v.Year, v.Month, v.Day,
                      v.Hour, v.Minute, v.Second);
        EXPECT_STREQ(text, c.shown) << c.bytes;
    }
}

TEST_F(FieldTypes, CivilDatesOfJulianDays) {
    struct Case {
        std::int64_t day;
        bool valid;
        int year, month, day_;
    };
    // The valid days run from 1,721,426 to 5,373,484, the years 1 to 9999, and the day on either
    // side is refused. Day 2,415,080 must be March 1, 1900, since 1900 had no February 29, while
    // 2,451,604 is that day in 2000.
    const Case cases[] = {{2440588, true, 1970, 1, 1},  {2451545, true, 2000, 1, 1},
                          {2451604, true, 2000, 2, 29}, {2415080, true, 1900, 3, 1},
                          {1721426, true, 1, 1, 1},     {5373484, true, 9999, 12, 31},
                          {1721425, false, 0, 0, 0},    {5373485, false, 0, 0, 0},
                          {0, false, 0, 0, 0},          {-5, false, 0, 0, 0}};
    for (const Case& c : cases) {
        table::DateTimeValue v;
        ASSERT_EQ(table::CivilDate(c.day, v), c.valid) << c.day;
        if (!c.valid)
            continue;
        EXPECT_EQ(v.Year, c.year) << c.day;
        EXPECT_EQ(v.Month, c.month) << c.day;
        EXPECT_EQ(v.Day, c.day_) << c.day;
    }
}

// --- Memo pointers

TEST_F(FieldTypes, MemoPointersOfDigitsAndBinary) {
    // The length decides how a pointer is read: ten bytes are digits, four are a little-endian
    // number. Block 0 stands for no memo, and text that can't be read ends up there too.
    struct Case {
        std::string stored;
        std::uint32_t block;
    };
    // Blanks may stand before or after the digits but not among them, so "1 2" gives 0 and not 12
    // or 1. 4294967295 is the largest 32-bit number, and one more gives 0 instead of wrapping. The
    // binary strings are built with an explicit length because they contain zero bytes, where a
    // plain literal would end. 46 13 is 0x1346, or 4934.
    const Case cases[] = {
        {"         8", 8},
        {"0000000001", 1},
        {"        12", 12},
        {"12        ", 12},
        {"          ", 0},
        {"0000000000", 0},
        {"    1 2   ", 0},
        {"   12a    ", 0},
        {"4294967295", 4294967295u},
        {"4294967296", 0},
        {std::string("\x0a\x00\x00\x00", 4), 10},
        {std::string("\x46\x13\x00\x00", 4), 4934},
        {std::string(4, '\0'), 0},
    };
    for (const Case& c : cases) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(c.stored.data());
        EXPECT_EQ(table::MemoBlock(std::span(b, c.stored.size())), c.block)
            << "[" << c.stored << "]";
    }
}

// --- What the page shows

TEST_F(FieldTypes, ShownTextOfEveryKind) {
    UseDialect(0x32);
    // The nine fields take 57 bytes, and the record below must supply them in the same order and
    // lengths, since ShowField finds each one by its offset alone.
    Layout({Descriptor('I', 4), Descriptor('Y', 8), Descriptor('B', 8, 2), Descriptor('T', 8),
            Descriptor('D', 8), Descriptor('C', 5), Descriptor('Q', 4), Descriptor('M', 4),
            Descriptor('T', 8)});
    const std::string record = Bytes("feffffff") + Bytes("f81dfeffffffffff") +
                               Bytes("9a9999991989a340") + Bytes("8c3d2500e7d0b103") + "20150428" +
                               "ab\x01  " + Bytes("00ff1020") + Bytes("0a000000") +
                               Bytes("8c3d2500005c2605");
    using F = table::ShownForm;
    // Numbers are right-aligned in the field's shown width: -2 gets nine blanks to fill 11, and
    // 2500.55 gets 17 to fill 24.
    EXPECT_EQ(Shown(record, 1, F::Glyphs), "         -2");
    EXPECT_EQ(Shown(record, 2, F::Glyphs), "             -12.3400");
    EXPECT_EQ(Shown(record, 3, F::Glyphs), std::string(17, ' ') + "2500.55");
    EXPECT_EQ(Shown(record, 4, F::Glyphs), "01/01/70 17:13:05");
    EXPECT_EQ(Shown(record, 5, F::Text), "04/28/15");
    // Character text comes back as stored, with the control byte and the trailing blanks still in
    // it.
    EXPECT_EQ(Shown(record, 6, F::Text), "ab\x01  ");
    EXPECT_EQ(Shown(record, 7, F::Glyphs), "00ff1020");
    // A memo field gives only its form and no text, even though its pointer, block 10, is a good
    // one.
    EXPECT_EQ(Shown(record, 8, F::Memo), "");
    // The last field's time is 24:00:00, which is invalid. It is shown as question marks over the
    // full width, so that it can't be taken for an empty value.
    EXPECT_EQ(Shown(record, 9, F::Glyphs), std::string(17, '?'));
}

TEST_F(FieldTypes, NullsAndStoredLengths) {
    // A real Visual FoxPro table's fields: Q(10) and V(20) nullable, V(10), here
    // with a nullable I after them, and _NullFlags: bits 0/1 Q's length and
    // null bits, 2/3 V(20)'s, 4 V(10)'s length, 5 I's null bit.
    UseDialect(0x32);
    Layout({Descriptor('Q', 10, 0, 0x02), Descriptor('V', 20, 0, 0x02), Descriptor('V', 10),
            Descriptor('I', 4, 0, 0x02), Descriptor('0', 1, 0, 0x05)},
           true);
    // Each pair is a field's length bit and null bit, with -1 where it has none. They are set
    // after Layout because Layout copies whole descriptors into the table.
    const std::int16_t bits[][2] = {{0, 1}, {2, 3}, {4, -1}, {-1, 5}};
    for (std::size_t i = 0; i < 4; ++i) {
        table::Descriptors[i + 1].VarLengthBit = bits[i][0];
        table::Descriptors[i + 1].NullBit = bits[i][1];
    }
    // A value shorter than its field keeps its length in the field's last byte: 03 after aabbcc,
    // 0a after the ten letters of "Test value", 04 after "Test". The bytes between are filler that
    // must not be shown.
    const std::string fields = Bytes("aabbcc20202020202003") + "Test value" + std::string(9, ' ') +
                               "\x0a" + "Test     \x04" + Bytes("07000000");
    using F = table::ShownForm;
    struct Case {
        std::uint8_t flags;
        std::int16_t field;
        F form;
        std::string shown;
    };
    const Case cases[] = {
        {0x15, 1, F::Glyphs, "aabbcc"},
        {0x15, 2, F::Text, "Test value"},
        {0x15, 3, F::Text, "Test"},
        {0x15, 4, F::Glyphs, std::string(10, ' ') + "7"},
        // Without its length bit a value fills its field.
        {0x00, 1, F::Glyphs, "aabbcc20202020202003"},
        {0x00, 2, F::Text, "Test value" + std::string(9, ' ') + "\x0a"},
        {0x00, 3, F::Text, "Test     \x04"},
        {0x22, 1, F::Glyphs, ".NULL."},
        {0x22, 4, F::Glyphs, ".NULL."},
        {0x22, 2, F::Text, "Test value" + std::string(9, ' ') + "\x0a"},
        {0x0C, 2, F::Glyphs, ".NULL."},
        {0x0C, 3, F::Text, "Test     \x04"},
    };
    for (const Case& c : cases) {
        // The flags are the last field of the layout, so their byte closes the record.
        const std::string record = fields + std::string(1, static_cast<char>(c.flags));
        EXPECT_EQ(Shown(record, c.field, c.form), c.shown)
            << "flags " << int(c.flags) << " field " << c.field;
        const auto* b = reinterpret_cast<const std::uint8_t*>(record.data());
        // Shown adds the deletion flag itself, but IsNull is called directly here and needs the
        // whole record. It must say null for exactly the fields that show .NULL.
        const std::string withFlag = " " + record;
        EXPECT_EQ(table::IsNull(std::span(reinterpret_cast<const std::uint8_t*>(withFlag.data()),
                                          withFlag.size()),
                                c.field),
                  c.shown == ".NULL.")
            << "flags " << int(c.flags) << " field " << c.field;
        (void)b;
    }
}

// --- The table of kinds

// The search looks for a text in a kind's shown form only when every byte
// of it can be there: the alphabet a kind's row gives must hold every byte
// ShowField makes of any stored value (blanks aside).
TEST_F(FieldTypes, TheShownAlphabetHoldsEveryByteOfTheShownText) {
    struct Dialected {
        std::uint8_t version;
        table::FieldDescriptor field;
    };
    // These descriptors are built before any dialect is chosen for them, so the kinds they get
    // here don't count. The loop sets the dialect and classifies a copy of each again.
    const Dialected fields[] = {
        {0x32, Descriptor('I', 4)},    {0x32, Descriptor('Y', 8)}, {0x32, Descriptor('B', 8)},
        {0x32, Descriptor('B', 8, 3)}, {0x32, Descriptor('T', 8)}, {0x32, Descriptor('Q', 6)},
        {0x8C, Descriptor('I', 4)},    {0x8C, Descriptor('+', 4)}, {0x8C, Descriptor('O', 8)},
        {0x8C, Descriptor('O', 8, 2)}, {0x8C, Descriptor('@', 8)},
    };
    // A fixed seed repeats the same values in every run, so a failure can be found again. It must
    // not be 0, because shifts and exclusive ors would then give 0 forever.
    std::uint64_t seed = 88172645463325252ull;
    auto next = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (const Dialected& d : fields) {
        UseDialect(d.version);
        table::FieldDescriptor field = d.field;
        table::ClassifyField(field);
        const table::FieldKindFacts& facts = table::KindFacts(field.Kind);
        SCOPED_TRACE(std::string(1, static_cast<char>(field.FieldType)) + " of " +
                     std::to_string(d.version));
        // The facts looked up for a kind must name that same kind, or the alphabet checked below
        // would belong to another one.
        ASSERT_EQ(facts.Kind, field.Kind);
        EXPECT_TRUE(facts.SearchesShown);
        EXPECT_FALSE(facts.SearchesStored);
        Layout({field});
        // Every 16th round uses one byte throughout, taken in turn: round 0 has zeros, 16 blanks,
        // 32 0xFF, 48 0x7F, and 64 zeros again. Random bytes would almost never hit these, and
        // they lead to texts such as NaN or an empty value.
        for (int round = 0; round < 20000; ++round) {
            std::string bytes(field.FieldLength, '\0');
            const std::uint64_t r = next();
            // One 64-bit number fills up to eight bytes, lowest first, which covers the longest
            // field here. The remainder keeps the shift below 64, where it would be undefined.
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<char>(r >> (8 * (i % 8)));
            // Now and then the edges: all zero, all blank, all ones, NaN.
            if (round % 16 == 0)
                bytes.assign(bytes.size(), "\0 \xFF\x7F"[round / 16 % 4]);
            const std::string record = " " + bytes;
            table::ShownText text;
            std::string_view value;
            table::ShowField(
                std::span(reinterpret_cast<const std::uint8_t*>(record.data()), record.size()), 1,
                text, value);
            // Blanks are let through because they come from the alignment. An invalid date's
            // question marks are not, so the alphabet must list them as well.
            for (char c : value)
                ASSERT_TRUE(c == ' ' || facts.ShownAlphabet.find(c) != std::string_view::npos)
                    << "'" << c << "' in \"" << value << "\"";
        }
    }
    // The kinds searched in their stored bytes have no alphabet, and every
    // kind is searched one way at most.
    for (int k = 0; k <= static_cast<int>(table::FieldKind::Other); ++k) {
        const table::FieldKindFacts& facts = table::KindFacts(static_cast<table::FieldKind>(k));
        // KindFacts must give the row of the kind asked for, which catches a row left out or put
        // in the wrong place.
        EXPECT_EQ(static_cast<int>(facts.Kind), k);
        EXPECT_FALSE(facts.SearchesShown && facts.SearchesStored) << k;
        // An alphabet and a search of the shown text go together: without an alphabet no text
        // could be ruled out, and with one but no such search it would go unused.
        EXPECT_EQ(facts.SearchesShown, !facts.ShownAlphabet.empty()) << k;
        EXPECT_TRUE(facts.Text || !facts.SearchesStored) << k;
    }
}

} // namespace
