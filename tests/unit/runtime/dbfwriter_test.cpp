// The table writer against the dBASE III layout, byte by byte.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tools/dbfwriter.h"

namespace {

std::uint32_t Le(const std::string& b, std::size_t at, std::size_t width) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

dbfwriter::Table Small() {
    dbfwriter::Table t;
    t.Version = 0x83;
    t.Year = 92;
    t.Month = 5;
    t.Day = 4;
    t.Fields = {{"NAME", 'C', 5, 0}, {"AMOUNT", 'N', 6, 2}, {"ELEVENCHARSX", 'L', 1, 0}};
    t.Records = {dbfwriter::RecordOf(t, {"Ann", "1.5", "T"}),
                 dbfwriter::RecordOf(t, {"Bartholomew", "12345678", "F"})};
    t.Deleted = {false, true};
    return t;
}

TEST(DbfWriter, LaysOutHeaderDescriptorsAndRecords) {
    std::string b = dbfwriter::Bytes(Small());
    ASSERT_EQ(b.size(), 32u + 3 * 32 + 1 + 2 * 13 + 1);
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x83);
    EXPECT_EQ(b[1], 92);
    EXPECT_EQ(b[2], 5);
    EXPECT_EQ(b[3], 4);
    EXPECT_EQ(Le(b, 4, 4), 2u) << "record count";
    EXPECT_EQ(Le(b, 8, 2), 32u * 3 + 33) << "header length";
    EXPECT_EQ(Le(b, 10, 2), 13u) << "record length with the flag";
    EXPECT_EQ(b.substr(12, 20), std::string(20, '\0'));

    struct Descriptor {
        std::string Name; // 11 bytes as stored
        char Type;
        int Length;
        int Decimals;
    };
    const Descriptor expected[] = {{std::string("NAME") + std::string(7, '\0'), 'C', 5, 0},
                                   {std::string("AMOUNT") + std::string(5, '\0'), 'N', 6, 2},
                                   {"ELEVENCHARS", 'L', 1, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        std::string d = b.substr(32 + 32 * i, 32);
        EXPECT_EQ(d.substr(0, 11), expected[i].Name) << "field " << i;
        EXPECT_EQ(d[11], expected[i].Type) << "field " << i;
        EXPECT_EQ(d.substr(12, 4), std::string(4, '\0')) << "field " << i;
        EXPECT_EQ(d[16], expected[i].Length) << "field " << i;
        EXPECT_EQ(d[17], expected[i].Decimals) << "field " << i;
        EXPECT_EQ(d.substr(18, 14), std::string(14, '\0')) << "field " << i;
    }
    EXPECT_EQ(b[128], 0x0D);
    EXPECT_EQ(b.substr(129, 13), " Ann     1.5T");
    EXPECT_EQ(b.substr(142, 13), "*Barth123456F") << "cut to the field lengths";
    EXPECT_EQ(b.back(), 0x1A);
}

TEST(DbfWriter, OverridesChangeOnlyWhatTheHeaderSays) {
    dbfwriter::Table t = Small();
    std::string correct = dbfwriter::Bytes(t);
    t.RecordCount = -1;
    t.HeaderLength = 40;
    t.RecordLength = 0x7FFF;
    t.EndOfFileMarker = false;
    std::string damaged = dbfwriter::Bytes(t);
    EXPECT_EQ(Le(damaged, 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Le(damaged, 8, 2), 40u);
    EXPECT_EQ(Le(damaged, 10, 2), 0x7FFFu);
    EXPECT_EQ(damaged.substr(12), correct.substr(12, correct.size() - 13));

    t.CutTo = 31;
    EXPECT_EQ(dbfwriter::Bytes(t), damaged.substr(0, 31));
    t.Records.clear();
    t.Deleted.clear();
    t.RecordCount.reset();
    t.CutTo.reset();
    EXPECT_EQ(dbfwriter::Bytes(t).size(), 32u + 3 * 32 + 1) << "no records, no marker";
}

} // namespace
