// The browse page against the headless screen: headings, field pages, the
// single-field layouts, the record window, the title and position text, and
// whole pages as drawn, row by row.

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "browser/browser.h"
#include "browser_fixture.h"

namespace {

using browser_test::BrowserTest;
using browser_test::GridTable;
using browser_test::Padded;
using browser_test::Repeat;

// The largest record count the type holds. Window cases near it catch arithmetic that runs past
// the type: a page of 21 from MaxRecords - 19 would end at MaxRecords + 1.
constexpr std::int32_t MaxRecords = std::numeric_limits<std::int32_t>::max();

// The row as the screen dump shows it: the two title marks as their glyphs.
std::string Glyphs(std::string row) {
    // Searching again from the start of the row ends, because no byte of either UTF-8 glyph is
    // 0x10 or 0x11. Each replacement makes the row two bytes longer, so a row is padded to its 80
    // columns before it comes here.
    for (auto [byte, glyph] : {std::pair{'\x10', "►"}, std::pair{'\x11', "◄"}})
        for (std::size_t at = row.find(byte); at != std::string::npos; at = row.find(byte))
            row.replace(at, 1, glyph);
    return row;
}

// The row of record R of a GridTable of Fields fields of width 10, built
// by hand: each cell "r<r>f<f>" left-aligned in 10, one blank between.
std::string GridRow(int r, int fields) {
    // Good for at most seven fields. Seven take 7 * 10 + 6 = 76 columns; an eighth would be cut at
    // column 80 here, while the page leaves out a field that does not fit whole.
    std::string row;
    for (int f = 1; f <= fields && row.size() < 80; ++f) {
        std::string cell = "r" + std::to_string(r) + "f" + std::to_string(f);
        cell.resize(10, ' ');
        row += (f > 1 ? " " : "") + cell;
    }
    row.resize(80, ' ');
    return row + "\n";
}

// Both ends count, so 80 to 100 gives the 21 rows of a full page; a Last below First gives an
// empty string.
std::string GridRows(int first, int last, int fields) {
    std::string out;
    for (int r = first; r <= last; ++r)
        out += GridRow(r, fields);
    return out;
}

// Length distinct-looking characters for record R: no two neighbouring
// records and no two neighbouring rows of a record share a start.
std::string Pattern(int r, int length) {
    // The step of 7 shares no factor with 26, so 26 characters in a row are all different. The
    // next record starts 3 letters on and the next row of 80 starts 14 on (560 % 26): record 1
    // begins with D, its second row with R.
    std::string s;
    for (int i = 0; i < length; ++i)
        s += static_cast<char>('A' + (i * 7 + r * 3) % 26);
    return s;
}

// The rows of a record of one field of length L shown on a single-field page.
std::string WideRows(const std::string& value, int rows) {
    // The offset is held to the value's size because substr throws when it starts beyond the end;
    // a row past the value comes out blank. A value of 100 in two rows gives 80 characters, then
    // 20 and blanks.
    std::string out;
    for (int i = 0; i < rows; ++i)
        out += Padded(value.substr(std::min<std::size_t>(value.size(), i * 80), 80));
    return out;
}

// With a single field the record is just that field's bytes, so Pattern goes in as it is. Zero
// records gives a table with its field but no data, which the window cases use with a count of
// their own.
dbfwriter::Table WideTable(int records, std::uint8_t length) {
    dbfwriter::Table t;
    t.Fields = {{"WIDE", 'C', length, 0}};
    for (int r = 1; r <= records; ++r)
        t.Records.push_back(Pattern(r, length));
    return t;
}

dbfwriter::Table TableOf(std::vector<dbfwriter::Field> fields,
                         std::vector<std::vector<std::string>> records) {
    // The fields go in before the records, since RecordOf lays the values out by the fields of the
    // table it is given. An empty record list is allowed, for callers that add raw records
    // afterwards.
    dbfwriter::Table t;
    t.Fields = std::move(fields);
    for (const auto& values : records)
        t.Records.push_back(dbfwriter::RecordOf(t, values));
    return t;
}

// A row the page left alone. It must stay the same text that FillRecordArea writes, or the
// expected pages below stop matching.
const std::string Filler = Padded(std::string(80, 'z'));

class PageTest : public BrowserTest {
  protected:
    // Rows 3 to 23 hold something, so that a row the page does not write
    // shows, and so does a row written short.
    void FillRecordArea() {
        // Attribute 0x4A differs from the 0x1E that the page cases expect on record rows, so a row
        // that got its text but not its attributes shows as well.
        for (std::uint8_t row = 3; row <= 23; ++row)
            screen::PutText(std::string(80, 'z'), row, 1, 0x4A);
    }
};

// --- FieldHeading and LastFittingField

TEST_F(PageTest, FieldHeadingIsTheNameUpToTheFirstNulPaddedWithDashes) {
    struct Case {
        dbfwriter::Field field;
        bool pad;
        std::string heading;
    };
    // Dashes fill up to the field's length but not past 80 columns: a length of 100 or 255 under
    // WIDE gives 4 + 76. A name longer than its field is not cut. The name with a NUL inside needs
    // its explicit size of 5, as a plain literal would end at the NUL.
    const std::vector<Case> cases = {
        {{"NAME", 'C', 10, 0}, true, "NAME------"},
        {{"NAME", 'C', 10, 0}, false, "NAME"},
        {{"PAIDFOR", 'L', 1, 0}, true, "PAIDFOR"},
        {{"ABCDEFGHIJK", 'C', 11, 0}, true, "ABCDEFGHIJK"},
        {{"ABCDEFGHIJK", 'C', 14, 0}, true, "ABCDEFGHIJK---"},
        {{std::string("AB\0CD", 5), 'C', 5, 0}, true, "AB---"},
        {{"W", 'C', 79, 0}, true, "W" + std::string(78, '-')},
        {{"W", 'C', 80, 0}, true, "W" + std::string(79, '-')},
        {{"WIDE", 'C', 100, 0}, true, "WIDE" + std::string(76, '-')},
        {{"WIDE", 'C', 255, 0}, true, "WIDE" + std::string(76, '-')},
        {{"", 'C', 0, 0}, true, ""},
    };
    // All the cases become fields of one table, so the headings are made from descriptors read
    // back from the opened table, not from the values above.
    dbfwriter::Table t;
    for (const Case& c : cases)
        t.Fields.push_back(c.field);
    Open(t);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Descriptors count from 1, so case i is field i + 1.
        const auto& d = table::Descriptors[i + 1];
        EXPECT_EQ(std::string(browser::FieldHeading(d, cases[i].pad).View()), cases[i].heading)
            << "field " << i + 1 << " pad " << cases[i].pad;
    }
}

TEST_F(PageTest, LastFittingFieldFillsEightyColumnsWithOneBlankBetween) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> lengths;
        std::int16_t first;
        std::int16_t last;
    };
    // Columns are summed with one blank between them. Fields of 10 take 11n - 1 columns: seven
    // take 76, eight would take 87. An empty second field is as wide as "F2", so 77 + 1 + 2 = 80
    // fits and 78 + 1 + 2 = 81 does not. A first field too wide for the screen is still its own
    // last field, so the result does not fall below the field asked about.
    const Case cases[] = {
        {"all fit", {10, 10, 10}, 1, 3},
        {"50 then 40", {50, 40}, 1, 1},
        {"50 then 40, from the second", {50, 40}, 2, 2},
        {"39 + 1 + 40 is exactly 80", {39, 40}, 1, 2},
        {"40 + 1 + 40 is 81", {40, 40}, 1, 1},
        {"255 after 1", {1, 255}, 1, 1},
        {"255 alone", {1, 255}, 2, 2},
        {"wide first field", {100, 5}, 1, 1},
        {"80 then 1", {80, 1}, 1, 1},
        {"seven of ten", std::vector<std::uint8_t>(30, 10), 1, 7},
        {"the last page", std::vector<std::uint8_t>(30, 10), 24, 30},
        {"from the last field", std::vector<std::uint8_t>(30, 10), 30, 30},
        {"an empty field is as wide as its name", {77, 0}, 1, 2},
        {"an empty field's name does not fit", {78, 0}, 1, 1},
    };
    for (const Case& c : cases) {
        dbfwriter::Table t;
        for (std::size_t i = 0; i < c.lengths.size(); ++i)
            t.Fields.push_back({"F" + std::to_string(i + 1), 'C', c.lengths[i], 0});
        Reopen(t);
        EXPECT_EQ(browser::LastFittingField(c.first), c.last) << c.what;
    }
}

TEST_F(PageTest, ColumnsAreAsWideAsTheLongerOfNameAndField) {
    // A 1-wide field under an 11-letter name takes 11 columns.
    dbfwriter::Table t;
    t.Fields = {{"ABCDEFGHIJK", 'L', 1, 0}, {"B", 'C', 57, 0}, {"C", 'C', 10, 0}};
    Open(t);
    EXPECT_EQ(browser::LastFittingField(1), 3); // 11 + 1 + 57 = 69; + 1 + 10 = 80
    t.Fields[1].Length = 58;
    // LastFittingField is given no table and works on the one that is open, so a changed length
    // counts only after the table is opened again.
    Reopen(t);
    EXPECT_EQ(browser::LastFittingField(1), 2); // 81 with the third: it stays out
    t.Fields[1].Length = 69;
    Reopen(t);
    EXPECT_EQ(browser::LastFittingField(1), 1); // 11 + 1 + 69 = 81
}

// --- SetPage

TEST_F(PageTest, SetPageLaysOutSingleFieldPagesByFieldLength) {
    struct Case {
        const char* what;
        dbfwriter::Table table;
        bool single;
        std::int16_t rows;
        std::int16_t records;
        int pageBottom;
    };
    // Records of the deletion flag alone.
    dbfwriter::Table noFields;
    noFields.Records.assign(30, "");
    dbfwriter::Table headerLengthOne = noFields;
    // A dBASE header takes 32 bytes, 32 for each field and one to end them, so a length of 1 works
    // out at (1 - 33) / 32 = -1 fields. The page has to treat that like a table with no fields.
    headerLengthOne.HeaderLength = 1;
    std::vector<Case> cases = {
        {"two fields side by side", GridTable(30, 2), false, 1, 21, 23},
        {"no fields", noFields, true, 1, 21, 23},
        {"field count -1", headerLengthOne, true, 1, 21, 23},
    };
    // Rows are the length divided by 80, rounded up and at least 1. Records are the 21 rows of the
    // area divided by that, rounded down, and the bottom is 2 + rows * records. A length of 81
    // takes 2 rows, so 10 records fit and the page ends at row 22, leaving row 23 out of the
    // window.
    const struct {
        std::uint8_t length;
        std::int16_t rows, records;
        int pageBottom;
    } layouts[] = {{0, 1, 21, 23},  {1, 1, 21, 23},   {80, 1, 21, 23},
                   {81, 2, 10, 22}, {160, 2, 10, 22}, {161, 3, 7, 23},
                   {240, 3, 7, 23}, {241, 4, 5, 22},  {255, 4, 5, 22}};
    for (const auto& l : layouts)
        cases.push_back(
            {"one field", WideTable(30, l.length), true, l.rows, l.records, l.pageBottom});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", length " +
                     (c.table.Fields.empty() ? "-" : std::to_string(c.table.Fields[0].Length)));
        Reopen(c.table);
        browser::SetPage(state_, 1, 1);
        EXPECT_EQ(state_.FirstField, 1);
        EXPECT_EQ(state_.SingleField, c.single);
        EXPECT_EQ(state_.RowsPerRecord, c.rows);
        EXPECT_EQ(state_.RecordsPerPage, c.records);
        EXPECT_EQ(browser::RecordArea.PageBottom, c.pageBottom);
        // Holds because each table here has 30 records, more than the 21 a page can take, and the
        // page starts at record 1.
        EXPECT_EQ(state_.LastPosition, c.records);
        const auto w = screen::readback::Window();
        EXPECT_EQ(w.X1, 1);
        EXPECT_EQ(w.Y1, 3);
        EXPECT_EQ(w.X2, 80);
        EXPECT_EQ(w.Y2, c.pageBottom);
    }
}

TEST_F(PageTest, RecordWindowIsFullWheneverTheTableAllowsIt) {
    struct Case {
        std::int32_t count;
        std::uint8_t length; // of the one field: 10 gives 21 records a page, 100 gives 10
        std::int32_t asked;
        std::int32_t first;
        std::int32_t last;
    };
    // The first position is the one asked for, pulled back to count - page size + 1 when the page
    // would run past the end, and not below 1. Asking for 95 of 100 gives 80 with 21 records a
    // page and 91 with 10. An empty table gives 1 to 0, a last position one below the first.
    const Case cases[] = {
        {3, 10, 1, 1, 3},
        {3, 10, 2, 1, 3},
        {3, 10, 3, 1, 3},
        {3, 10, 50, 1, 3},
        {21, 10, 2, 1, 21},
        {100, 10, 1, 1, 21},
        {100, 10, 79, 79, 99},
        {100, 10, 80, 80, 100},
        {100, 10, 95, 80, 100},
        {100, 100, 95, 91, 100},
        {0, 10, 1, 1, 0},
        {MaxRecords, 10, MaxRecords - 20, MaxRecords - 20, MaxRecords},
        {MaxRecords, 10, MaxRecords - 19, MaxRecords - 20, MaxRecords},
        {MaxRecords, 10, MaxRecords, MaxRecords - 20, MaxRecords},
    };
    for (const Case& c : cases) {
        dbfwriter::Table t = WideTable(0, c.length);
        // Only the count is set and no records are added, so the case with the largest count needs
        // no file of that size.
        t.RecordCount = c.count;
        Reopen(t, true);
        browser::SetPage(state_, c.asked, 1);
        EXPECT_EQ(state_.FirstPosition, c.first) << c.count << " records, asked " << c.asked;
        EXPECT_EQ(state_.LastPosition, c.last) << c.count << " records, asked " << c.asked;
        // Every row of the window knows its position and its record.
        ASSERT_EQ(state_.WindowRows, c.count == 0 ? 0 : c.last - c.first + 1) << c.count;
        for (int i = 0; i < state_.WindowRows; ++i) {
            const auto row = static_cast<std::size_t>(i);
            EXPECT_EQ(state_.WindowPositions[row], c.first + i) << c.count;
            EXPECT_EQ(state_.WindowRecords[row], c.first + i) << c.count;
        }
    }
}

// --- The title line and the position text

TEST_F(PageTest, TitleLineColumnByColumn) {
    struct Case {
        const char* name;
        std::uint8_t year, month, day;
        const char* date;
    };
    // A year byte of 100 or more shows its last two digits (105 is 2005);
    // month and day keep the design's two positions, a third digit cut.
    const Case cases[] = {
        {"SALES.DBF", 92, 5, 4, " 5/ 4/92"}, {"ABCDEFGHIJKL", 105, 12, 31, "12/31/05"},
        {"A", 0, 1, 1, " 1/ 1/ 0"},          {"B", 99, 1, 1, " 1/ 1/99"},
        {"C", 100, 1, 1, " 1/ 1/00"},        {"D", 119, 2, 3, " 2/ 3/19"},
        {"E", 124, 10, 9, "10/ 9/24"},       {"F", 24, 10, 9, "10/ 9/24"},
        {"", 255, 255, 200, "25/20/55"},
    };
    for (const Case& c : cases) {
        dbfwriter::Table t = GridTable(1, 1);
        t.Year = c.year;
        t.Month = c.month;
        t.Day = c.day;
        Reopen(t);
        browser::TableName.Assign(c.name);
        std::string name = c.name;
        name.resize(12, ' ');
        // The pieces add up to 80 cells: 3, the name's 12, 20, the date's 8, 11 and 26 blanks.
        // "Record:" ends in column 54, and of the blanks after it columns 56 to 79 are the ones
        // ShowRecordPosition fills.
        const std::string expected = std::string(" \x10 ") + name +
                                     " \x11    Last Updated: " + c.date +
                                     "    Record:" + std::string(26, ' ');
        EXPECT_EQ(browser_test::Bytes(browser::TitleLine()), expected) << c.name;
    }
}

TEST_F(PageTest, RecordPositionTakesTwentyFourCellsAndKeepsTheirAttributes) {
    struct Case {
        dbfwriter::Table table;
        std::int32_t n;
        std::string text;
    };
    dbfwriter::Table empty = GridTable(0, 2);
    dbfwriter::Table huge = GridTable(0, 1);
    huge.RecordCount = MaxRecords;
    // Each text is exactly 24 cells, its blanks included, so that a short position wipes out a
    // longer one drawn before it. In the last case 10 digits, " of ", 9 digits and one blank make
    // the 24.
    const Case cases[] = {
        {GridTable(3, 2), 1, "1 of 3" + std::string(18, ' ')},
        {GridTable(250, 1), 1, "1 of 250" + std::string(16, ' ')},
        {GridTable(250, 1), 230, "230 of 250" + std::string(14, ' ')},
        {empty, 1, "< Database is empty >   "},
        // The count keeps its first 9 digits.
        {huge, MaxRecords, "2147483647 of 214748364 "},
    };
    for (const Case& c : cases) {
        Reopen(c.table, true);
        // The row gets one attribute, then columns 60 and 61, inside the position's cells, get
        // another. If the position were written with an attribute of its own, that pair would be
        // lost from the dump below.
        screen::PutText(std::string(80, '#'), 1, 1, 0x4A);
        screen::PutText("ab", 1, 60, 0x30);
        const auto before = screen::readback::Counters();
        browser::ShowRecordPosition(state_, c.n);
        EXPECT_EQ(screen::readback::Counters().CellWrites - before.CellWrites, 24u) << c.text;
        // The text takes columns 56 to 79; the marks in columns 1 to 55 and in column 80 must
        // survive.
        EXPECT_EQ(Rows(1, 1), std::string(55, '#') + c.text + "#\n");
        EXPECT_EQ(screen::readback::DumpAttrs(1), "1-59:4A 60-61:30 62-80:4A") << c.text;
    }
}

// --- DateText and RecordLine

TEST_F(PageTest, DateTextKeepsTheStoredCharacters) {
    // The stored order is year, month, day: characters 5-6, 7-8 and 3-4 come out with slashes
    // between them, and the century is dropped. Nothing is checked as a date, so blanks stay
    // blanks and "abcdefgh" becomes "ef/gh/cd".
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"19920504", "05/04/92"}, {"        ", "  /  /  "}, {"20101231", "12/31/10"},
        {"1992 5 4", " 5/ 4/92"}, {"abcdefgh", "ef/gh/cd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(browser::DateText(c.stored).View()), c.shown) << c.stored;
}

// --- Whole pages as drawn

struct PageCase {
    // The expected text must always come to 22 rows: one heading, the rows drawn, and Filler for
    // the rows the page leaves alone.
    const char* what;
    dbfwriter::Table table;
    std::int32_t firstRecord;
    std::string rows; // rows 2 to 23
};

std::vector<PageCase> PageCases() {
    std::vector<PageCase> cases;
    cases.push_back(
        {"all fields fit", GridTable(3, 3), 1,
         Padded("F1-------- F2-------- F3--------") + GridRows(1, 3, 3) + Repeat(Filler, 18)});
    // Record 95 lies in the last full window, so the page starts at 80 and fills all 21 rows; no
    // Filler is left.
    cases.push_back({"100 records from 95", GridTable(100, 3), 95,
                     Padded("F1-------- F2-------- F3--------") + GridRows(80, 100, 3)});
    cases.push_back({"3 records from 3", GridTable(3, 7), 3,
                     Padded("F1-------- F2-------- F3-------- F4-------- F5-------- F6-------- "
                            "F7--------") +
                         GridRows(1, 3, 7) + Repeat(Filler, 18)});
    {
        dbfwriter::Table t;
        t.Fields = {{"WIDE", 'C', 100, 0}, {"NEXT", 'C', 5, 0}};
        std::string rows;
        // Each record carries both fields, 100 + 5 bytes, but only WIDE may show. Twelve records
        // exist and ten fit at two rows each, which leaves row 23 as Filler.
        for (int r = 1; r <= 12; ++r)
            t.Records.push_back(Pattern(r, 100) + "next ");
        for (int r = 1; r <= 10; ++r)
            rows += WideRows(Pattern(r, 100), 2);
        cases.push_back(
            {"a first field of 100", t, 1, Padded("WIDE" + std::string(76, '-')) + rows + Filler});
    }
    {
        dbfwriter::Table t = TableOf({{"F1", 'C', 50, 0}, {"F2", 'C', 40, 0}}, {});
        std::string rows;
        // 50 + 1 + 40 is 91 columns, so F2 stays off the page. Its pattern is taken from another
        // record number to make it differ from F1's, and the 22nd record is one more than the page
        // holds.
        for (int r = 1; r <= 22; ++r)
            t.Records.push_back(Pattern(r, 50) + Pattern(r + 50, 40));
        for (int r = 1; r <= 21; ++r)
            rows += Padded(Pattern(r, 50));
        cases.push_back({"50 then 40", t, 1, Padded("F1" + std::string(48, '-')) + rows});
    }
    cases.push_back(
        {"a logical field under a 7-letter name",
         TableOf({{"PAIDFOR", 'L', 1, 0}, {"NAME", 'C', 4, 0}}, {{"T", "Anna"}, {"F", "Bo"}}), 1,
         Padded("PAIDFOR NAME") + Padded("T       Anna") + Padded("F       Bo") +
             Repeat(Filler, 19)});
    // The memo column shows "Memo" whatever the pointer holds, even when it is blank, and a blank
    // date keeps its slashes.
    cases.push_back({"dates and a memo",
                     TableOf({{"BORN", 'D', 8, 0}, {"NOTES", 'M', 10, 0}, {"ID", 'C', 2, 0}},
                             {{"19920504", "0000000012", "01"}, {"", "", "02"}}),
                     1,
                     Padded("BORN---- NOTES----- ID") + Padded("05/04/92 Memo       01") +
                         Padded("  /  /   Memo       02") + Repeat(Filler, 19)});
    cases.push_back({"an 11-byte name",
                     TableOf({{"ABCDEFGHIJK", 'C', 3, 0}, {"X", 'C', 2, 0}}, {{"abc", "xy"}}), 1,
                     Padded("ABCDEFGHIJK X-") + Padded("abc         xy") + Repeat(Filler, 20)});
    cases.push_back({"a later field overwrites a memo's overlap",
                     TableOf({{"M", 'M', 4, 0}, {"X", 'C', 2, 0}}, {{"1234", "xy"}}), 1,
                     Padded("M--- X-") + Padded("Memo xy   ") + Repeat(Filler, 20)});
    cases.push_back({"a 255-wide field after another",
                     TableOf({{"A", 'C', 5, 0}, {"B", 'C', 255, 0}}, {{"aaaaa", "bbb"}}), 1,
                     Padded("A----") + Padded("aaaaa") + Repeat(Filler, 20)});
    cases.push_back({"a field of length 0 alone", TableOf({{"EMPTY", 'C', 0, 0}}, {{""}, {""}}), 1,
                     Padded("EMPTY") + Repeat(Padded(""), 2) + Repeat(Filler, 19)});
    {
        // Two records without any field bytes: the heading and both record rows are still drawn,
        // as blanks over the filled area.
        dbfwriter::Table t;
        t.Records = {"", ""};
        cases.push_back({"no fields", t, 1, Repeat(Padded(""), 3) + Repeat(Filler, 19)});
    }
    const struct {
        std::uint8_t length;
        int rows, records;
    } wide[] = {{160, 2, 10}, {161, 3, 7}, {240, 3, 7}, {241, 4, 5}, {255, 4, 5}};
    for (const auto& w : wide) {
        std::string rows;
        for (int r = 1; r <= w.records; ++r)
            rows += WideRows(Pattern(r, w.length), w.rows);
        // What the records leave of the 21 rows: one row for lengths 160, 241 and 255, none for
        // 161 and 240. The table has three records more than the page, so it is the page size that
        // stops the drawing.
        rows += Repeat(Filler, 21 - w.rows * w.records);
        cases.push_back({"one wide field", WideTable(w.records + 3, w.length), 1,
                         Padded("WIDE" + std::string(76, '-')) + rows});
    }
    return cases;
}

TEST_F(PageTest, PagesAsDrawnRowByRow) {
    for (const PageCase& c : PageCases()) {
        SCOPED_TRACE(std::string(c.what) +
                     (c.table.Fields.empty()
                          ? ""
                          : ", first field length " + std::to_string(c.table.Fields[0].Length)));
        Reopen(c.table);
        FillRecordArea();
        // A copy taken after the table is opened, so that the reads of opening it do not count as
        // reads of the page.
        const auto before = runtime::FileStats;
        DrawPage(c.firstRecord);
        EXPECT_EQ(Rows(2, 23), c.rows);
        // One positioning and one read for each record shown.
        const auto shown =
            static_cast<std::uint64_t>(state_.LastPosition - state_.FirstPosition + 1);
        EXPECT_EQ(runtime::FileStats.Seeks - before.Seeks, shown);
        EXPECT_EQ(runtime::FileStats.Reads - before.Reads, shown);
        // Only rows that records were drawn on are checked, as the filled rows below them still
        // have the attribute they were filled with.
        const int written = state_.RowsPerRecord * static_cast<int>(shown);
        for (int row = 3; row < 3 + written; ++row)
            EXPECT_EQ(screen::readback::DumpAttrs(row), "1-80:1E") << "row " << row;
    }
}

TEST_F(PageTest, WholePageInTheAttributeSets) {
    // The monochrome pass overwrites ScreenAttrs and the test does not itself put the colours
    // back, so the colour pass comes first.
    for (bool mono : {false, true}) {
        SCOPED_TRACE(mono ? "monochrome" : "colour");
        Reopen(GridTable(3, 3));
        if (mono)
            for (std::size_t i = 0; i < 7; ++i)
                browser::ScreenAttrs[i] = browser::MonoAttrs[i];
        browser::TableName.Assign("GRID.DBF");
        DrawPage();
        EXPECT_EQ(Rows(1, 5),
                  Glyphs(Padded(" \x10 GRID.DBF     \x11    Last Updated:  5/ 4/92    Record: "
                                "1 of 3")) +
                      Padded("F1-------- F2-------- F3--------") + GridRows(1, 3, 3));
        EXPECT_EQ(screen::readback::DumpAttrs(1), mono ? "1-80:07" : "1-80:30");
        EXPECT_EQ(screen::readback::DumpAttrs(2), mono ? "1-80:70" : "1-80:2F");
        for (int row = 3; row <= 5; ++row)
            EXPECT_EQ(screen::readback::DumpAttrs(row), mono ? "1-80:07" : "1-80:1E")
                << "row " << row;
    }
}

TEST_F(PageTest, EachRowIsOnePutText) {
    // 21 records of one row each, a heading and a title: 23 rows of 80 cells
    // and the 24 cells of the position, and nothing else.
    Open(GridTable(30, 3));
    // Taken after opening, so that only DrawPage is counted. The 24 position cells are written a
    // second time, over the title row already drawn, which is why they add to the 23 * 80 and make
    // 1864.
    const auto before = screen::readback::Counters();
    DrawPage();
    EXPECT_EQ(screen::readback::Counters().CellWrites - before.CellWrites, 23u * 80u + 24u);
    EXPECT_EQ(screen::readback::Counters().Scrolls, before.Scrolls);
}

} // namespace
