// The table writer against the layouts of the dialects, byte by byte: the
// headers and descriptors, the binary values and the memo files.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/dbfwriter.h"

namespace {

// Assembles an integer from bytes stored lowest first: e8 01 at width 2 gives 0xE8 + (0x01 << 8) =
// 488. The cast to unsigned char matters where char is signed, as 0xE8 would otherwise widen to
// 0xFFFFFFE8 and fill the upper bits. Width must stay at 4 or below, since a shift by 32 is
// undefined, and nothing checks the range, so callers assert the size of the buffer first.
std::uint32_t Le(const std::string& b, std::size_t at, std::size_t width) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

// The counterpart of Le for bytes stored highest first, which the FPT header and memo heads need.
// Each step moves the earlier bytes up by eight bits, so 00 40 gives 64. The same limits hold: at
// + width within the string and no more than four bytes.
std::uint32_t Be(const std::string& b, std::size_t at, std::size_t width) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

// "01 02 ff": bytes as the format's descriptions print them.
std::string Hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        // Two digits and the closing NUL need three bytes. The loop variable is unsigned so that
        // 0xff prints as "ff" and is not sign-extended to eight digits.
        char two[4];
        std::snprintf(two, sizeof two, "%02x", c);
        // The space goes before each byte but the first, so the result has no trailing blank and
        // compares equal to the expected literals; empty input gives an empty string.
        if (!out.empty())
            out += ' ';
        out += two;
    }
    return out;
}

// Padding has to be built by count, because a string made from a literal ends at the first NUL in
// it.
std::string Nuls(std::size_t n) {
    return std::string(n, '\0');
}

// The fixture aims at the length limits: the third name has 12 characters against the 11 a
// descriptor holds, the first record's values are mostly shorter than their fields, and two of the
// second's are longer. A record is 1 + 5 + 6 + 1 = 13 bytes with its deletion flag.
dbfwriter::Table Small() {
    dbfwriter::Table t;
    t.Version = 0x83;
    t.Year = 92;
    t.Month = 5;
    t.Day = 4;
    t.Fields = {{"NAME", 'C', 5, 0}, {"AMOUNT", 'N', 6, 2}, {"ELEVENCHARSX", 'L', 1, 0}};
    // RecordOf takes the table along with the values, so Fields has to be filled before this
    // point.
    t.Records = {dbfwriter::RecordOf(t, {"Ann", "1.5", "T"}),
                 dbfwriter::RecordOf(t, {"Bartholomew", "12345678", "F"})};
    // Runs parallel to Records: the second entry gives the second record its '*' flag, the first
    // gets a blank.
    t.Deleted = {false, true};
    return t;
}

TEST(DbfWriter, LaysOutHeaderDescriptorsAndRecords) {
    std::string b = dbfwriter::Bytes(Small());
    // 32 + 96 + 1 + 26 + 1 = 156 bytes. ASSERT stops the test here on a mismatch, as the checks
    // below index the string without bounds checks.
    ASSERT_EQ(b.size(), 32u + 3 * 32 + 1 + 2 * 13 + 1);
    // Without the cast 0x83 would compare as -125 where char is signed; the date bytes are below
    // 128 and need none.
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x83);
    EXPECT_EQ(b[1], 92);
    EXPECT_EQ(b[2], 5);
    EXPECT_EQ(b[3], 4);
    EXPECT_EQ(Le(b, 4, 4), 2u) << "record count";
    // 129, the fixed header, three descriptors and the 0x0D terminator, which is also the offset
    // of the first record.
    EXPECT_EQ(Le(b, 8, 2), 32u * 3 + 33) << "header length";
    EXPECT_EQ(Le(b, 10, 2), 13u) << "record length with the flag";
    EXPECT_EQ(b.substr(12, 20), std::string(20, '\0'));

    struct Descriptor {
        std::string Name; // 11 bytes as stored
        char Type;
        int Length;
        int Decimals;
    };
    // The expected names carry their NUL padding to 11 bytes: 4 + 7 and 6 + 5. The third fills all
    // 11 and so is stored with no NUL at the end.
    const Descriptor expected[] = {{std::string("NAME") + std::string(7, '\0'), 'C', 5, 0},
                                   {std::string("AMOUNT") + std::string(5, '\0'), 'N', 6, 2},
                                   {"ELEVENCHARS", 'L', 1, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        std::string d = b.substr(32 + 32 * i, 32);
        EXPECT_EQ(d.substr(0, 11), expected[i].Name) << "field " << i;
        EXPECT_EQ(d[11], expected[i].Type) << "field " << i;
        // These four bytes hold the field's displacement in the Visual FoxPro layout; here they
        // stay zero.
        EXPECT_EQ(d.substr(12, 4), std::string(4, '\0')) << "field " << i;
        EXPECT_EQ(d[16], expected[i].Length) << "field " << i;
        EXPECT_EQ(d[17], expected[i].Decimals) << "field " << i;
        EXPECT_EQ(d.substr(18, 14), std::string(14, '\0')) << "field " << i;
    }
    EXPECT_EQ(b[128], 0x0D);
    // Text is padded on the right and the number on the left: flag ' ', "Ann  ", "   1.5", "T".
    EXPECT_EQ(b.substr(129, 13), " Ann     1.5T");
    // Both the text and the number lose their tail, "Bartholomew" to "Barth" and "12345678" to
    // "123456". The record starts at 129 + 13 = 142.
    EXPECT_EQ(b.substr(142, 13), "*Barth123456F") << "cut to the field lengths";
    EXPECT_EQ(b.back(), 0x1A);
}

TEST(DbfWriter, OverridesChangeOnlyWhatTheHeaderSays) {
    dbfwriter::Table t = Small();
    std::string correct = dbfwriter::Bytes(t);
    // -1 has all 32 bits set, so it reads back as 0xFFFFFFFF. An override stays in force until
    // reset, and none of these three changes how many descriptors or records are written.
    t.RecordCount = -1;
    t.HeaderLength = 40;
    t.RecordLength = 0x7FFF;
    t.EndOfFileMarker = false;
    std::string damaged = dbfwriter::Bytes(t);
    EXPECT_EQ(Le(damaged, 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Le(damaged, 8, 2), 40u);
    EXPECT_EQ(Le(damaged, 10, 2), 0x7FFFu);
    // From offset 12 on both tables must match, except for the marker that only the correct one
    // has: 156 - 13 = 143 bytes, offsets 12 to 154.
    EXPECT_EQ(damaged.substr(12), correct.substr(12, correct.size() - 13));

    // 31 is one byte short of the fixed header. The result is compared with the start of the
    // damaged table, so the cut has to leave the overridden values in place.
    t.CutTo = 31;
    EXPECT_EQ(dbfwriter::Bytes(t), damaged.substr(0, 31));
    // Records and Deleted are cleared together to stay parallel. CutTo has to be reset as well, or
    // the output would still end at 31 bytes; the two length overrides may stay, as they don't
    // affect the size.
    t.Records.clear();
    t.Deleted.clear();
    t.RecordCount.reset();
    t.CutTo.reset();
    EXPECT_EQ(dbfwriter::Bytes(t).size(), 32u + 3 * 32 + 1) << "no records, no marker";
}

TEST(DbfWriter, ChoosesTheLayoutFromTheVersionByte) {
    struct Case {
        std::uint8_t Version;
        dbfwriter::Layout Expected;
    };
    // 0x2F and 0x33 sit just outside the range 0x30 to 0x32 and pin both of its ends. 0x8B and
    // 0x8C differ by one and yet take different layouts.
    const Case cases[] = {
        {0x02, dbfwriter::Layout::Dbase2}, {0x03, dbfwriter::Layout::Dbase3},
        {0x04, dbfwriter::Layout::Dbase7}, {0x2F, dbfwriter::Layout::Dbase3},
        {0x30, dbfwriter::Layout::Vfp},    {0x31, dbfwriter::Layout::Vfp},
        {0x32, dbfwriter::Layout::Vfp},    {0x33, dbfwriter::Layout::Dbase3},
        {0x83, dbfwriter::Layout::Dbase3}, {0x8B, dbfwriter::Layout::Dbase3},
        {0x8C, dbfwriter::Layout::Dbase7}, {0xF5, dbfwriter::Layout::Dbase3},
    };
    for (const Case& c : cases) {
        dbfwriter::Table t;
        t.Version = c.Version;
        // Braces turn the byte into an int for the message; a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(dbfwriter::LayoutOf(t), c.Expected) << "version " << int{c.Version};
    }
    // An explicit HeaderLayout wins over the version byte. With no fields the file is the fixed
    // header, the terminator, 263 bytes of backlink and the marker, 297 bytes.
    dbfwriter::Table t;
    t.HeaderLayout = dbfwriter::Layout::Vfp;
    EXPECT_EQ(dbfwriter::LayoutOf(t), dbfwriter::Layout::Vfp) << "0x03 on a VFP layout";
    EXPECT_EQ(dbfwriter::Bytes(t).size(), 32u + 1 + 263 + 1) << "the backlink written";
}

// A Visual FoxPro table with the fields of a real one (FIELD1 C 20, FIELD2
// D, FIELD3 T, FIELD4 N 14.2, FIELD5 B 8.2, FIELD6 L): its header bytes are
// that file's.
TEST(DbfWriter, VisualFoxProHeaderAsTheRealFileHasIt) {
    dbfwriter::Table t;
    t.Version = 0x30;
    t.Year = 19;
    t.Month = 11;
    t.Day = 6;
    t.LanguageDriver = 0x03;
    // The fifth value is the field's flags, which end up in byte 18 of the descriptor: 4 for the T
    // and B fields, 0 for the rest.
    t.Fields = {{"FIELD1", 'C', 20, 0, 0}, {"FIELD2", 'D', 8, 0, 0}, {"FIELD3", 'T', 8, 0, 4},
                {"FIELD4", 'N', 14, 2, 0}, {"FIELD5", 'B', 8, 2, 4}, {"FIELD6", 'L', 1, 0, 0}};
    // Set by hand because no records are added: the header claims three while the file ends right
    // after it with the marker.
    t.RecordCount = 3;
    // The header row gives length e8 01 = 488 and record length 3c = 60, from 1 + 20 + 8 + 8 + 14
    // + 8 + 1. Bytes 12 to 15 of each descriptor are the field's offset in the record, starting at
    // 1 after the flag: 1, then 1 + 20 = 21 (0x15), 29 (0x1d), 37 (0x25), 51 (0x33) and 59 (0x3b).
    const char* real[] = {
        "30 13 0b 06 03 00 00 00 e8 01 3c 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
        "03 00 00",
        "46 49 45 4c 44 31 00 00 00 00 00 43 01 00 00 00 14 00 00 00 00 00 00 00 00 00 00 00 00 "
        "00 00 00",
        "46 49 45 4c 44 32 00 00 00 00 00 44 15 00 00 00 08 00 00 00 00 00 00 00 00 00 00 00 00 "
        "00 00 00",
        "46 49 45 4c 44 33 00 00 00 00 00 54 1d 00 00 00 08 00 04 00 00 00 00 00 00 00 00 00 00 "
        "00 00 00",
        "46 49 45 4c 44 34 00 00 00 00 00 4e 25 00 00 00 0e 02 00 00 00 00 00 00 00 00 00 00 00 "
        "00 00 00",
        "46 49 45 4c 44 35 00 00 00 00 00 42 33 00 00 00 08 02 04 00 00 00 00 00 00 00 00 00 00 "
        "00 00 00",
        "46 49 45 4c 44 36 00 00 00 00 00 4c 3b 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 "
        "00 00 00",
    };
    std::string b = dbfwriter::Bytes(t);
    ASSERT_EQ(b.size(), 488u + 1) << "32 + 6 x 32 + 1 + 263, the marker";
    // One stride serves for both, as the fixed header and a descriptor are 32 bytes each; row 0 is
    // the header.
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(Hex(b.substr(32 * i, 32)), real[i]) << (i == 0 ? "header" : "descriptor ") << i;
    EXPECT_EQ(b[224], 0x0D);
    EXPECT_EQ(b.substr(225, 263), Nuls(263)) << "no backlink";
}

TEST(DbfWriter, VisualFoxProLayout) {
    dbfwriter::Table t;
    t.Version = 0x31;
    t.TableFlags = 0x03;
    t.LanguageDriver = 0xC9;
    t.Backlink = "northwind.dbc";
    // NOTE is given 7 decimals on purpose: a C field longer than 255 uses the decimals byte for
    // its length, so the 7 must not appear in the output.
    t.Fields = {{"PRODUCTID", 'I', 4, 0, 0x0C},
                {"NOTE", 'C', 300, 7, 0x02},
                {"_NullFlags", '0', 1, 0, 0x05}};
    // The binary values already have the exact width of their fields, 4 bytes and 1; only "Chai"
    // is padded, to 300.
    t.Records = {
        dbfwriter::RecordOf(t, {dbfwriter::Int32Le(77), "Chai", dbfwriter::NullFlags(1, {0})})};
    std::string b = dbfwriter::Bytes(t);

    const std::size_t headerLength = 32 + 3 * 32 + 1 + 263;
    ASSERT_EQ(b.size(), headerLength + 306 + 1);
    EXPECT_EQ(Le(b, 8, 2), headerLength) << "the backlink counted";
    EXPECT_EQ(Le(b, 10, 2), 1u + 4 + 300 + 1);
    EXPECT_EQ(static_cast<unsigned char>(b[28]), 0x03);
    EXPECT_EQ(static_cast<unsigned char>(b[29]), 0xC9);

    struct Descriptor {
        std::uint32_t Displacement;
        int Length; // byte 16
        int High;   // byte 17: decimals, or a long C field's high length byte
        int Flags;  // byte 18
    };
    // Displacements add up the lengths before them: 1, 1 + 4 = 5, 5 + 300 = 305. The length 300 is
    // 0x012C, split into 0x2C in byte 16 and 0x01 in byte 17.
    const Descriptor expected[] = {{1, 4, 0, 0x0C}, {5, 0x2C, 0x01, 0x02}, {305, 1, 0, 0x05}};
    for (std::size_t i = 0; i < 3; ++i) {
        std::string d = b.substr(32 + 32 * i, 32);
        EXPECT_EQ(Le(d, 12, 4), expected[i].Displacement) << "field " << i;
        EXPECT_EQ(static_cast<unsigned char>(d[16]), expected[i].Length) << "field " << i;
        EXPECT_EQ(static_cast<unsigned char>(d[17]), expected[i].High) << "field " << i;
        EXPECT_EQ(static_cast<unsigned char>(d[18]), expected[i].Flags) << "field " << i;
        EXPECT_EQ(d.substr(19), Nuls(13)) << "field " << i;
    }
    EXPECT_EQ(b.substr(64, 11), "NOTE" + Nuls(7));
    EXPECT_EQ(b.substr(96, 11), "_NullFlags" + Nuls(1));
    EXPECT_EQ(b[128], 0x0D);
    // The path takes 13 bytes and NULs fill the rest of the fixed 263, so the header length
    // doesn't depend on the path.
    EXPECT_EQ(b.substr(129, 263), "northwind.dbc" + Nuls(250));
    // The blank deletion flag, then 77 = 0x4D as a little-endian integer.
    EXPECT_EQ(Hex(b.substr(headerLength, 5)), "20 4d 00 00 00");
    EXPECT_EQ(b.substr(headerLength + 5, 6), "Chai  ");
    // The offset within the record equals the displacement 305 checked above.
    EXPECT_EQ(b[headerLength + 305], 0x01) << "_NullFlags";
}

TEST(DbfWriter, Dbase7Layout) {
    dbfwriter::Table t;
    t.Version = 0x8C;
    t.Year = 120;
    t.TableFlags = 0x01;
    t.DriverName = "DB437US0";
    // Exactly 32 characters, one more than is kept: the stored name is 31 characters and a NUL,
    // unlike the 11-byte names, which may fill their whole space.
    const std::string longName = "A name of thirty-two characters!";
    // The flag 0x02 on the first field has no place in this layout, and the check of the
    // descriptor's tail shows it is dropped.
    t.Fields = {{"Length CM", 'N', 10, 2, 0x02}, {longName, 'O', 8, 0}, {"ID", '+', 4, 0}};
    // 512 bytes with a nonzero last one, so that the test can tell the whole block was written up
    // to its end.
    t.AfterTerminator = Nuls(511) + "\x1A"; // a field-properties block
    t.Records = {dbfwriter::RecordOf(
        t, {"12.50", dbfwriter::FlippedDouble(43.65), dbfwriter::FlippedInt32(1)})};
    std::string b = dbfwriter::Bytes(t);

    // 68 + 144 + 1 + 512 = 725. The fixed part is 68 bytes here, the usual 32, a 32-byte driver
    // name and 4 zero bytes, and a descriptor is 48 bytes instead of 32.
    const std::size_t headerLength = 68 + 3 * 48 + 1 + 512;
    ASSERT_EQ(b.size(), headerLength + 23 + 1);
    EXPECT_EQ(Le(b, 8, 2), headerLength) << "the properties block counted, as 869 in a real file";
    EXPECT_EQ(Le(b, 10, 2), 23u);
    EXPECT_EQ(b[28], 0x01);
    EXPECT_EQ(b[29], 0) << "the driver goes by name";
    EXPECT_EQ(b.substr(32, 32), "DB437US0" + Nuls(24));
    EXPECT_EQ(b.substr(64, 4), Nuls(4));

    struct Descriptor {
        std::string Name; // 32 bytes as stored
        char Type;
        int Length;
        int Decimals;
    };
    const Descriptor expected[] = {{"Length CM" + Nuls(23), 'N', 10, 2},
                                   {longName.substr(0, 31) + Nuls(1), 'O', 8, 0},
                                   {"ID" + Nuls(30), '+', 4, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        std::string d = b.substr(68 + 48 * i, 48);
        EXPECT_EQ(d.substr(0, 32), expected[i].Name) << "field " << i;
        EXPECT_EQ(d[32], expected[i].Type) << "field " << i;
        EXPECT_EQ(d[33], expected[i].Length) << "field " << i;
        EXPECT_EQ(d[34], expected[i].Decimals) << "field " << i;
        EXPECT_EQ(d.substr(35), Nuls(13)) << "field " << i << ": no flags, no displacement";
    }
    EXPECT_EQ(b[68 + 3 * 48], 0x0D);
    EXPECT_EQ(b[headerLength - 1], 0x1A) << "the block's last byte";
    // A record of 1 + 10 + 8 + 4 = 23 bytes and the end marker: six blanks are the flag and the
    // padding of "12.50", then the double, the integer and 1a.
    EXPECT_EQ(Hex(b.substr(headerLength, 24)),
              "20 20 20 20 20 20 31 32 2e 35 30 c0 45 d3 33 33 33 33 33 80 00 00 01 1a");
}

// FoxPro 2's long C field and the header's odd endings, in the 32-byte
// layout.
TEST(DbfWriter, Dbase3LayoutLongFieldsAndHeaderEndings) {
    dbfwriter::Table t;
    t.Version = 0xF5;
    // Both fields carry something this layout must leave out: the 9 decimals give way to the high
    // length byte, and the flag 0x02 is not written.
    t.Fields = {{"TEXT", 'C', 300, 9}, {"N", 'N', 3, 1, 0x02}};
    t.AfterTerminator = Nuls(1);
    std::string b = dbfwriter::Bytes(t);
    EXPECT_EQ(Le(b, 8, 2), 32u + 2 * 32 + 2) << "an extra 0x00 counted";
    EXPECT_EQ(Le(b, 10, 2), 304u);
    EXPECT_EQ(Hex(b.substr(32 + 16, 3)), "2c 01 00") << "300 = 0x2C + 256 x 0x01";
    // Bytes 12 to 19 of the second descriptor: displacement zero, length 3, decimals 1 and a zero
    // where the flags would be.
    EXPECT_EQ(Hex(b.substr(64 + 12, 8)), "00 00 00 00 03 01 00 00") << "no VFP bytes";
    EXPECT_EQ(Hex(b.substr(96)), "0d 00 1a");

    // The extra byte is cleared too, since it counts towards the header length on its own. The
    // header then ends with the last descriptor at 96, where the marker follows at once.
    t.Terminator = false;
    t.AfterTerminator.clear();
    b = dbfwriter::Bytes(t);
    EXPECT_EQ(Le(b, 8, 2), 32u + 2 * 32);
    EXPECT_EQ(Hex(b.substr(96)), "1a") << "no 0x0D";
}

// The binary values against the bytes real tables hold for them.
TEST(DbfWriter, EncodesBinaryValuesAsTheDialectsStoreThem) {
    // Milliseconds of dBASE 7's @ for a date and time: 0001-01-01 is day 1.
    auto stamp = [](int y, int mo, int d, int h, int mi, int s) {
        // Subtracting 1721425 makes day 1721426 number 1. The factor is a double because the
        // product goes far beyond 32 bits: 1970-01-01 is day 719163, or 62135683200000 ms.
        return (dbfwriter::JulianDay(y, mo, d) - 1721425) * 86400000.0 +
               ((h * 60 + mi) * 60 + s) * 1000.0;
    };
    struct Case {
        const char* What;
        // A std::string, since the encoded values contain NUL bytes; the expected side is hex text
        // and can be a plain literal.
        std::string Bytes;
        const char* Expected;
    };
    // Currency counts ten-thousandths, so 18.0000 is 180000. DateTimeLe stores the day and then
    // the milliseconds: 08:29:59.999 is 30599999. The flipped forms are big-endian with the sign
    // bit inverted, and a negative double has all its bits inverted, so plain byte comparison
    // sorts by value: -1 gives 7f ff ff ff, below 80 00 00 01 for 1. Memo pointers are
    // right-aligned digits in ten bytes, blank for 0, or binary at width 4. Null bit n sits in
    // byte n / 8: {2, 4} is 4 + 16 = 0x14.
    const Case cases[] = {
        {"VFP I 1", dbfwriter::Int32Le(1), "01 00 00 00"},
        {"VFP I 39", dbfwriter::Int32Le(39), "27 00 00 00"},
        {"VFP I -1", dbfwriter::Int32Le(-1), "ff ff ff ff"},
        {"VFP Y 18.0000", dbfwriter::CurrencyLe(180000), "20 bf 02 00 00 00 00 00"},
        {"VFP Y 19.0000", dbfwriter::CurrencyLe(190000), "30 e6 02 00 00 00 00 00"},
        {"VFP Y -0.0001", dbfwriter::CurrencyLe(-1), "ff ff ff ff ff ff ff ff"},
        {"VFP B 2500.55", dbfwriter::DoubleLe(2500.55), "9a 99 99 99 19 89 a3 40"},
        {"VFP B 2500.45", dbfwriter::DoubleLe(2500.45), "66 66 66 66 e6 88 a3 40"},
        {"VFP T 1970-01-01 00:00", dbfwriter::DateTimeLe(dbfwriter::JulianDay(1970, 1, 1), 0),
         "8c 3d 25 00 00 00 00 00"},
        {"VFP T 9999-12-31", dbfwriter::DateTimeLe(dbfwriter::JulianDay(9999, 12, 31), 0),
         "2c fe 51 00 00 00 00 00"},
        {"VFP T 2013-12-12 08:29:59.999",
         dbfwriter::DateTimeLe(dbfwriter::JulianDay(2013, 12, 12), 30599999),
         "3f 7c 25 00 3f eb d2 01"},
        {"dBASE 7 I 1", dbfwriter::FlippedInt32(1), "80 00 00 01"},
        {"dBASE 7 I -1", dbfwriter::FlippedInt32(-1), "7f ff ff ff"},
        {"dBASE 7 I -5000000", dbfwriter::FlippedInt32(-5000000), "7f b3 b4 c0"},
        {"dBASE 7 I 2147483647", dbfwriter::FlippedInt32(2147483647), "ff ff ff ff"},
        {"dBASE 7 I -2147483648", dbfwriter::FlippedInt32(-2147483647 - 1), "00 00 00 00"},
        {"dBASE 7 O 43.65", dbfwriter::FlippedDouble(43.65), "c0 45 d3 33 33 33 33 33"},
        {"dBASE 7 O -199.99", dbfwriter::FlippedDouble(-199.99), "3f 97 00 51 eb 85 1e b7"},
        {"dBASE 7 O 0", dbfwriter::FlippedDouble(0.0), "80 00 00 00 00 00 00 00"},
        {"dBASE 7 @ 1970-01-01 00:00", dbfwriter::TimestampBe(stamp(1970, 1, 1, 0, 0, 0)),
         "42 cc 41 8b a9 9a 00 00"},
        {"dBASE 7 @ 2020-02-20 20:20:20", dbfwriter::TimestampBe(stamp(2020, 2, 20, 20, 20, 20)),
         "42 cc f9 bd ca a9 d0 00"},
        {"memo block 8", dbfwriter::MemoPointer(8), "20 20 20 20 20 20 20 20 20 38"},
        {"memo block 587", dbfwriter::MemoPointer(587), "20 20 20 20 20 20 20 35 38 37"},
        {"no memo", dbfwriter::MemoPointer(0), "20 20 20 20 20 20 20 20 20 20"},
        {"VFP memo block 10", dbfwriter::MemoPointer(10, 4), "0a 00 00 00"},
        {"VFP blob block 4934", dbfwriter::MemoPointer(4934, 4), "46 13 00 00"},
        {"_NullFlags, no bit", dbfwriter::NullFlags(1, {}), "00"},
        {"_NullFlags 0x14", dbfwriter::NullFlags(1, {2, 4}), "14"},
        {"_NullFlags 0x15", dbfwriter::NullFlags(1, {0, 2, 4}), "15"},
        {"_NullFlags bit 9 of 2 bytes", dbfwriter::NullFlags(2, {9}), "00 02"},
        {"_NullFlags bit past its length", dbfwriter::NullFlags(1, {8}), "00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(c.Bytes), c.Expected) << c.What;
}

TEST(DbfWriter, JulianDaysOfTheGregorianCalendar) {
    struct Case {
        int Year, Month, Day;
        std::int32_t Expected;
    };
    // The first and last day of the four-digit years bound the range. The two March dates follow a
    // February whose length depends on the century rule: 2451605 - 2451545 = 60 = 31 + 29 for
    // 2000.
    const Case cases[] = {
        {1970, 1, 1, 2440588},   {1, 1, 1, 1721426},    {2000, 1, 1, 2451545},
        {9999, 12, 31, 5373484}, {2000, 3, 1, 2451605}, {1900, 3, 1, 2415080},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dbfwriter::JulianDay(c.Year, c.Month, c.Day), c.Expected)
            << c.Year << "-" << c.Month << "-" << c.Day;
    // The distance from 28 February to 1 March is 2 only if there is a 29th; 1900 divides by 100
    // but not by 400.
    EXPECT_EQ(dbfwriter::JulianDay(2000, 3, 1) - dbfwriter::JulianDay(2000, 2, 28), 2)
        << "2000 is a leap year";
    EXPECT_EQ(dbfwriter::JulianDay(1900, 3, 1) - dbfwriter::JulianDay(1900, 2, 28), 1)
        << "1900 is not";
}

TEST(DbfWriter, DbtIIIMemosRunToTheirMarkInWholeBlocks) {
    // The mark is two bytes, so 510 + 2 = 512 just fits one block and 511 + 2 = 513 spills into a
    // second, which moves the last memo from block 4 to 5. The empty memo still takes a block for
    // its mark.
    const std::vector<std::string> memos = {"First memo", std::string(510, 'x'),
                                            std::string(511, 'y'), ""};
    dbfwriter::MemoFile f = dbfwriter::DbtIII(memos);
    EXPECT_EQ(f.Blocks, (std::vector<std::uint32_t>{1, 2, 3, 5}))
        << "510 bytes and the mark fill a block, 511 take two";
    ASSERT_EQ(f.Bytes.size(), 6u * 512);
    EXPECT_EQ(Le(f.Bytes, 0, 4), 6u) << "next free block";
    EXPECT_EQ(f.Bytes.substr(4, 508), Nuls(508));
    for (std::size_t i = 0; i < memos.size(); ++i) {
        std::size_t at = f.Blocks[i] * 512;
        EXPECT_EQ(f.Bytes.substr(at, memos[i].size() + 2), memos[i] + "\x1A\x1A") << "memo " << i;
        // Rounds the end of the memo and its mark up to a multiple of 512. For the first, 512 + 12
        // + 511 = 1035 gives 2 * 512 = 1024; for the second the data already ends at 1536 and the
        // padding checked is empty.
        std::size_t end = (at + memos[i].size() + 2 + 511) / 512 * 512;
        EXPECT_EQ(f.Bytes.substr(at + memos[i].size() + 2, end - at - memos[i].size() - 2),
                  Nuls(end - at - memos[i].size() - 2))
            << "memo " << i << " padded to its block's end";
    }
    // The leading 1 is the next free block, the one right after the header.
    EXPECT_EQ(dbfwriter::DbtIII({}).Bytes, "\x01" + Nuls(511)) << "only the header";
}

TEST(DbfWriter, DbtIVMemosCarryTheirMarkAndLength) {
    const std::vector<std::string> memos = {"Fifth memo", std::string(600, 'z'), ""};
    struct Case {
        std::uint16_t BlockSize;
        std::vector<std::uint32_t> Blocks;
        std::uint32_t NextFree;
        std::size_t Size;
    };
    // Each memo takes 8 bytes of head plus its text, rounded up to blocks. At size 64 the 600
    // bytes need 608 / 64 = 9.5, so 10 blocks, and the next memo starts at 2 + 10 = 12. At size 16
    // the first takes 18 bytes, two blocks, and the second 608 / 16 = 38, from 4 to 42.
    const Case cases[] = {
        {512, {1, 2, 4}, 5, 5 * 512},
        {64, {1, 2, 12}, 13, 13 * 64},
        {1024, {1, 2, 3}, 4, 4 * 1024},
        {16, {2, 4, 42}, 43, 43 * 16}, // the header's 22 bytes take blocks 0 and 1
    };
    for (const Case& c : cases) {
        dbfwriter::MemoFile f = dbfwriter::DbtIV(memos, c.BlockSize);
        EXPECT_EQ(f.Blocks, c.Blocks) << "block size " << c.BlockSize;
        // A wrong size ends the whole test, not just this case, because the reads below would go
        // past the end of the string.
        ASSERT_EQ(f.Bytes.size(), c.Size) << "block size " << c.BlockSize;
        EXPECT_EQ(Le(f.Bytes, 0, 4), c.NextFree) << "block size " << c.BlockSize;
        EXPECT_EQ(Le(f.Bytes, 4, 4), 0u) << "block size " << c.BlockSize;
        EXPECT_EQ(Le(f.Bytes, 20, 2), c.BlockSize) << "block size " << c.BlockSize;
        for (std::size_t i = 0; i < memos.size(); ++i) {
            std::size_t at = f.Blocks[i] * c.BlockSize;
            // The fourth byte is added by count, as a NUL inside the literal would cut it to
            // three.
            EXPECT_EQ(f.Bytes.substr(at, 4), "\xFF\xFF\x08" + Nuls(1))
                << "block size " << c.BlockSize << ", memo " << i;
            // The stored length includes the 8-byte head: 10 characters give 18. In an FPT file it
            // doesn't.
            EXPECT_EQ(Le(f.Bytes, at + 4, 4), memos[i].size() + 8)
                << "block size " << c.BlockSize << ", memo " << i;
            EXPECT_EQ(f.Bytes.substr(at + 8, memos[i].size()), memos[i])
                << "block size " << c.BlockSize << ", memo " << i;
        }
    }
    // With the block size left out the first memo starts at 512, and 0x12 = 18 covers the 8 bytes
    // of head and the 10 of text.
    EXPECT_EQ(Hex(dbfwriter::DbtIV(memos).Bytes.substr(512, 18)),
              "ff ff 08 00 12 00 00 00 46 69 66 74 68 20 6d 65 6d 6f")
        << "as a real file holds \"Fifth memo\"";
}

TEST(DbfWriter, FptMemosAtBlockBoundariesAfterTheHeader) {
    // The first two as a real file with block size 1 holds them, at 512 and
    // 537, the next at 594.
    const std::vector<dbfwriter::Memo> memos = {
        {"Some notes here\r\n", 1},
        {"sdf gsdf gds fg dsfg sdf gsd fg sdf gsd fg sd g\r\n", 1},
        {std::string(100, 'p'), 0},
        {"", 2}};
    struct Case {
        std::uint16_t BlockSize;
        std::vector<std::uint32_t> Blocks;
        std::uint32_t NextFree;
        std::size_t Size;
    };
    // At size 1 a block number is a byte offset: 512 + 8 + 17 = 537, 537 + 8 + 49 = 594, 594 + 108
    // = 702, and the empty memo still takes its 8-byte head up to 710. At size 100 the 512-byte
    // header rounds up to block 6, and the 108 bytes of the third memo take two blocks, 8 and 9.
    const Case cases[] = {
        {1, {512, 537, 594, 702}, 710, 710},
        {64, {8, 9, 10, 12}, 13, 13 * 64},
        {512, {1, 2, 3, 4}, 5, 5 * 512},
        {100, {6, 7, 8, 10}, 11, 11 * 100}, // the first boundary after the header: 600
    };
    for (const Case& c : cases) {
        dbfwriter::MemoFile f = dbfwriter::Fpt(memos, c.BlockSize);
        EXPECT_EQ(f.Blocks, c.Blocks) << "block size " << c.BlockSize;
        ASSERT_EQ(f.Bytes.size(), c.Size) << "block size " << c.BlockSize;
        // Numbers in this file are big-endian, in the header and the memo heads alike, while both
        // DBT variants above are read with Le.
        EXPECT_EQ(Be(f.Bytes, 0, 4), c.NextFree) << "block size " << c.BlockSize;
        EXPECT_EQ(Be(f.Bytes, 4, 2), 0u) << "block size " << c.BlockSize;
        EXPECT_EQ(Be(f.Bytes, 6, 2), c.BlockSize) << "block size " << c.BlockSize;
        for (std::size_t i = 0; i < memos.size(); ++i) {
            std::size_t at = f.Blocks[i] * c.BlockSize;
            EXPECT_EQ(Be(f.Bytes, at, 4), memos[i].Type)
                << "block size " << c.BlockSize << ", memo " << i;
            // Only the data is counted here, without the 8 bytes of type and length before it.
            EXPECT_EQ(Be(f.Bytes, at + 4, 4), memos[i].Bytes.size())
                << "block size " << c.BlockSize << ", memo " << i;
            EXPECT_EQ(f.Bytes.substr(at + 8, memos[i].Bytes.size()), memos[i].Bytes)
                << "block size " << c.BlockSize << ", memo " << i;
        }
    }
    // Kept out of the table of cases because the loop finds a memo by multiplying its block number
    // by the block size, which would give offset 0 for each one.
    dbfwriter::MemoFile zero = dbfwriter::Fpt(memos, 0);
    // Compares with the row for block size 1, so that row has to stay first.
    EXPECT_EQ(zero.Blocks, cases[0].Blocks) << "block size 0: laid out as 1";
    EXPECT_EQ(Be(zero.Bytes, 6, 2), 0u) << "and written as 0";
}

} // namespace
