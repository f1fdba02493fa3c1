// The browse page of the dialects after dBASE III: columns as wide as a
// type's shown width, binary numbers right-aligned in it, headings dashed
// to it, ".NULL." and "?" in their columns, dBASE 7's long names, wide
// fields cut to four rows, and a dBASE III table drawn as it always was.

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "table/codepage.h"

namespace {

using browser_test::BrowserTest;
using browser_test::Padded;
using browser_test::Repeat;

// Text right-aligned in Width columns.
std::string Right(const std::string& text, std::size_t width) {
    return std::string(width - text.size(), ' ') + text;
}

// Text left-aligned in Width columns.
std::string Left(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// Cells one blank apart, each already as wide as its column.
std::string Cells(const std::vector<std::string>& cells) {
    std::string row;
    for (const std::string& cell : cells)
        row += (row.empty() ? "" : " ") + cell;
    return Padded(row);
}

// A name with dashes to Width.
std::string Dashed(const std::string& name, std::size_t width) {
    return name + std::string(name.size() < width ? width - name.size() : 0, '-');
}

// Length distinct-looking letters for record R.
std::string Pattern(int r, int length) {
    std::string s;
    for (int i = 0; i < length; ++i)
        s += static_cast<char>('A' + (i * 7 + r * 3) % 26);
    return s;
}

const std::string Filler = Padded(std::string(80, 'z'));

// Milliseconds of a dBASE 7 timestamp: day 1 is 0001-01-01.
double TimestampMs(int year, int month, int day, int ms) {
    return (dbfwriter::JulianDay(year, month, day) - 1721425.0) * 86400000.0 + ms;
}

class DialectPage : public BrowserTest {
  protected:
    void FillRecordArea() {
        for (std::uint8_t row = 3; row <= 23; ++row)
            screen::PutText(std::string(80, 'z'), row, 1, 0x4A);
    }
    // The page from its first record, drawn over a filled record area.
    std::string Page(const dbfwriter::Table& t, int lastRow) {
        Reopen(t);
        FillRecordArea();
        DrawPage();
        return Rows(2, lastRow);
    }
};

// --- Visual FoxPro

TEST_F(DialectPage, VisualFoxProIntegersCurrencyDateTimesVarcharsAndNulls) {
    dbfwriter::Table t;
    t.Version = 0x32;
    t.Fields = {{"ID", 'I', 4, 0, 0x04},   {"PRICE", 'Y', 8, 4, 0x04},
                {"WHEN", 'T', 8, 0, 0x04}, {"NOTE", 'V', 10, 0, 0x02},
                {"OK", 'L', 1, 0, 0x02},   {"_NullFlags", '0', 1, 0, 0x05}};
    // NOTE: length bit 0, null bit 1; OK: null bit 2.
    const std::int32_t day = dbfwriter::JulianDay(2015, 4, 28);
    t.Records = {
        dbfwriter::Int32Le(1) + dbfwriter::CurrencyLe(180000) +
            dbfwriter::DateTimeLe(day, 61984999) + std::string("abc      \x03", 10) + "T" +
            dbfwriter::NullFlags(1, {0}),
        dbfwriter::Int32Le(std::numeric_limits<std::int32_t>::min()) +
            dbfwriter::CurrencyLe(-123400) + dbfwriter::DateTimeLe(0, 0) + "abc      \x03" + "T" +
            dbfwriter::NullFlags(1, {1, 2}),
        dbfwriter::Int32Le(std::numeric_limits<std::int32_t>::max()) +
            dbfwriter::CurrencyLe(std::numeric_limits<std::int64_t>::max()) +
            dbfwriter::DateTimeLe(day, 86400000) + "full value" + "F" + dbfwriter::NullFlags(1, {}),
    };
    t.Deleted = {false, true, false};
    EXPECT_EQ(Page(t, 6), Cells({Dashed("ID", 11), Dashed("PRICE", 21), Dashed("WHEN", 17),
                                 Dashed("NOTE", 10), Dashed("OK", 6)}) +
                              Cells({Right("1", 11), Right("18.0000", 21), "04/28/15 17:13:05",
                                     Left("abc", 10), Left("T", 6)}) +
                              Cells({"-2147483648", Right("-12.3400", 21), std::string(17, ' '),
                                     Left(".NULL.", 10), ".NULL."}) +
                              Cells({Right("2147483647", 11), Right("922337203685477.5807", 21),
                                     std::string(17, '?'), "full value", "F"}) +
                              Filler);
    // _NullFlags is not a column; the deleted record keeps its attribute.
    EXPECT_EQ(table::FieldCount, 5);
    EXPECT_EQ(state_.LastField, 5);
    char deleted[16];
    std::snprintf(deleted, sizeof deleted, "1-80:%02X",
                  unsigned{browser::ScreenAttrs[browser::DeletedAttr]});
    EXPECT_EQ(screen::readback::DumpAttrs(4), deleted);
    EXPECT_EQ(screen::readback::DumpAttrs(5), "1-80:1E");
}

TEST_F(DialectPage, VisualFoxProDoublesAndVarbinaries) {
    dbfwriter::Table t;
    t.Version = 0x32;
    t.Fields = {{"SHORTEST", 'B', 8, 0, 0x04},
                {"TWO", 'B', 8, 2, 0x04},
                {"HEX", 'Q', 10, 0, 0x04},
                {"_NullFlags", '0', 1, 0, 0x05}};
    const double inf = std::numeric_limits<double>::infinity();
    t.Records = {
        dbfwriter::DoubleLe(0.1) + dbfwriter::DoubleLe(2500.55) +
            std::string("\x00\xff\x10\x20     \x04", 10) + dbfwriter::NullFlags(1, {0}),
        dbfwriter::DoubleLe(std::numeric_limits<double>::quiet_NaN()) + dbfwriter::DoubleLe(1e300) +
            std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10) +
            dbfwriter::NullFlags(1, {}),
        dbfwriter::DoubleLe(inf) + dbfwriter::DoubleLe(-inf) + std::string(10, '\0') +
            dbfwriter::NullFlags(1, {0}),
        dbfwriter::DoubleLe(-0.0) + dbfwriter::DoubleLe(0.0) + std::string(10, 'A') +
            dbfwriter::NullFlags(1, {}),
    };
    EXPECT_EQ(Page(t, 7),
              Cells({Dashed("SHORTEST", 24), Dashed("TWO", 24), Dashed("HEX", 20)}) +
                  Cells({Right("0.1", 24), Right("2500.55", 24), Left("00ff1020", 20)}) +
                  Cells({Right("NaN", 24), Right("1e+300", 24), "00010203040506070809"}) +
                  Cells({Right("Inf", 24), Right("-Inf", 24), Left("", 20)}) +
                  Cells({Right("-0", 24), Right("0.00", 24), "41414141414141414141"}) + Filler);
}

// Visual FoxPro's binary flag on C and V: their bytes as code page 437
// shows them, not in the table's page (here CP1251 from its mark).
TEST_F(DialectPage, BinaryTextKeepsItsBytesOutOfTheCodePage) {
    dbfwriter::Table t;
    t.Version = 0x32;
    t.LanguageDriver = 0xC9;
    t.Fields = {{"TEXT", 'C', 4, 0},
                {"BIN", 'C', 4, 0, 0x04},
                {"VTXT", 'V', 4, 0},
                {"VBIN", 'V', 4, 0, 0x04}};
    const std::string bytes = "\xC0\xC1"
                              "ab";
    t.Records = {bytes + bytes + bytes + bytes};
    Reopen(t);
    table::ChooseCodePage("");
    DrawPage();
    // The row as UTF-8, without its trailing blanks.
    std::string row = Rows(3, 3);
    row.erase(row.find_last_not_of(" \n") + 1);
    EXPECT_EQ(row, "\u0410\u0411ab \u2514\u2534ab \u0410\u0411ab \u2514\u2534ab");
}

// --- dBASE 7

TEST_F(DialectPage, Dbase7LongNamesAutoIncrementsDoublesTimestampsAndIntegers) {
    dbfwriter::Table t;
    t.Version = 0x04;
    t.DriverName = "DB437US0";
    t.Fields = {{"Customer number", '+', 4, 0},
                {"balance in dollars", 'O', 8, 0},
                {"last visit", '@', 8, 0},
                {"visits", 'I', 4, 0}};
    t.Records = {
        dbfwriter::FlippedInt32(1) + dbfwriter::FlippedDouble(43.65) +
            dbfwriter::TimestampBe(TimestampMs(2020, 2, 20, 73220000)) +
            dbfwriter::FlippedInt32(-5000000),
        dbfwriter::FlippedInt32(2) + dbfwriter::FlippedDouble(-199.99) + std::string(8, '\0') +
            dbfwriter::FlippedInt32(0),
        dbfwriter::FlippedInt32(std::numeric_limits<std::int32_t>::max()) + std::string(8, '\0') +
            dbfwriter::TimestampBe(-1.0) + dbfwriter::FlippedInt32(-1),
    };
    // A name longer than the shown width widens its column; the value stays
    // right-aligned in its 11 columns at the column's start.
    EXPECT_EQ(Page(t, 6), Cells({"Customer number", Dashed("balance in dollars", 24),
                                 Dashed("last visit", 17), Dashed("visits", 11)}) +
                              Cells({Left(Right("1", 11), 15), Right("43.65", 24),
                                     "02/20/20 20:20:20", Right("-5000000", 11)}) +
                              Cells({Left(Right("2", 11), 15), Right("-199.99", 24),
                                     std::string(17, ' '), Right("0", 11)}) +
                              Cells({Left(Right("2147483647", 11), 15), std::string(24, ' '),
                                     std::string(17, '?'), Right("-1", 11)}) +
                              Filler);
}

// --- Wide fields

std::string WideRows(const std::string& value, int rows) {
    std::string out;
    for (int i = 0; i < rows; ++i)
        out += Padded(value.substr(std::min<std::size_t>(value.size(), i * 80), 80));
    return out;
}

// A FoxPro C field of more than 255 bytes alone on its page: at most four
// rows of the screen's width a record, the rest cut.
TEST_F(DialectPage, WideCharacterFieldsTakeAtMostFourRows) {
    struct Case {
        std::uint8_t version;
        std::uint16_t length;
        int rows;    // a record's
        int records; // a page's
    };
    const Case cases[] = {{0xF5, 300, 4, 5}, {0x30, 300, 4, 5},  {0xF5, 320, 4, 5},
                          {0xF5, 400, 4, 5}, {0xF5, 1000, 4, 5}, {0x30, 254, 4, 5},
                          {0xF5, 241, 4, 5}, {0xF5, 240, 3, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " C(" + std::to_string(c.length) +
                     ")");
        dbfwriter::Table t;
        t.Version = c.version;
        t.Fields = {{"LONG", 'C', c.length, 0}, {"NEXT", 'C', 4, 0}};
        for (int r = 1; r <= 8; ++r)
            t.Records.push_back(Pattern(r, c.length) + "next");
        std::string rows;
        for (int r = 1; r <= c.records; ++r)
            rows += WideRows(Pattern(r, std::min(c.length, std::uint16_t{320})), c.rows);
        rows += Repeat(Filler, 21 - c.rows * c.records);
        EXPECT_EQ(Page(t, 23), Padded(Dashed("LONG", 80)) + rows);
        EXPECT_TRUE(state_.SingleField);
        EXPECT_EQ(table::Descriptors[1].FieldLength, c.length);
    }
}

// A field longer than 32767 columns is still one field alone on its page.
TEST_F(DialectPage, AFieldPastSixteenBitsOfColumnsIsAloneOnItsPage) {
    dbfwriter::Table t;
    t.Version = 0xF5;
    t.Fields = {{"HUGE", 'C', 40000, 0}, {"NEXT", 'C', 4, 0}};
    t.Records = {Pattern(1, 40000) + "next", Pattern(2, 40000) + "next"};
    EXPECT_EQ(Page(t, 23), Padded(Dashed("HUGE", 80)) + WideRows(Pattern(1, 320), 4) +
                               WideRows(Pattern(2, 320), 4) + Repeat(Filler, 13));
    EXPECT_TRUE(state_.SingleField);
    EXPECT_EQ(browser::LastFittingField(1), 1);
    EXPECT_EQ(browser::LastFittingField(2), 2);
}

// --- dBASE III

// The letters after dBASE III's five mean nothing in a dBASE III table:
// their bytes show as stored, each column as wide as its field, as the
// design draws them; the same fields in Visual FoxPro have their types.
TEST_F(DialectPage, Dbase3TablesShowEveryFieldAsTheDesignDoes) {
    dbfwriter::Table t;
    t.Fields = {{"NAME", 'C', 6, 0}, {"RATE", 'F', 6, 2}, {"COUNT", 'I', 4, 0},
                {"WHEN", 'T', 8, 0}, {"DAY", 'D', 8, 0},  {"PAID", 'Y', 8, 0}};
    t.Records = {"Ann     1.50abcdABCDEFGH1992050412345678",
                 "Bob   -12.25                    00000000"};
    struct Case {
        std::uint8_t version;
        std::string rows;
    };
    const Case cases[] = {
        {0x03, Cells({"NAME--", "RATE--", "COUNT", "WHEN----", "DAY-----", "PAID----"}) +
                   Cells({"Ann   ", "  1.50", "abcd ", "ABCDEFGH", "05/04/92", "12345678"}) +
                   Cells({"Bob   ", "-12.25", "     ", "        ", "  /  /  ", "00000000"})},
        {0x30, Cells({"NAME--", "RATE--", "COUNT------", "WHEN-------------", "DAY-----",
                      "PAID-----------------"}) +
                   Cells({"Ann   ", "  1.50", Right("1684234849", 11), std::string(17, '?'),
                          "05/04/92", Right("405076599197998.7505", 21)}) +
                   Cells({"Bob   ", "-12.25", Right("538976288", 11), std::string(17, ' '),
                          "  /  /  ", Right("347232829622768.0304", 21)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        t.Version = c.version;
        // The design's page needs no more than the rows of the two records.
        const std::string page = Page(t, 5);
        const std::size_t end = page.find('\n', page.find('\n', page.find('\n') + 1) + 1);
        EXPECT_EQ(page.substr(0, end + 1), c.rows);
    }
}

} // namespace
