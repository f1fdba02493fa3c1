// The first browse page end to end: the sample tables and a table with a
// 200-character field, row by row and in their colours, in the colour set
// and in the "/B" set.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tmux_harness.h"
#include "tools/dbfwriter.h"

namespace {

using e2e::Padded;
using e2e::Rendition;

// Padded to 80 characters when the row holds the title's two 3-byte marks.
std::string PaddedTitle(std::string row) {
    return Padded(std::move(row), 80 + 4);
}

class PageEndToEnd : public ::testing::Test {
  protected:
    // The tables written here keep their names, so that the title shows them.
    e2e::TempDir dir_{"tabl-e2e-page"};
};

struct AttributeSet {
    const char* param;
    Rendition title, heading, record;
};
// Colour: black on cyan, bright white on green, yellow on blue; the
// monochrome set: the terminal's own colours, black on light grey.
const AttributeSet Sets[] = {{"", {0, 6}, {15, 2}, {11, 4}}, {" /B", {}, {0, 7}, {}}};

// Runs Cmdline and returns the settled first page once Position shows.
std::vector<std::string> FirstPage(e2e::Tmux& t, const std::string& cmdline,
                                   const std::string& position) {
    t.Start(cmdline);
    EXPECT_TRUE(e2e::SettledOn(t, "Record: " + position)) << cmdline;
    return t.Rows();
}

// Compares the rows as the terminal shows them: blanks at the end of a row
// in the terminal's own colours are not kept by the capture, so with the
// monochrome set they are compared without.
void ExpectRows(const std::vector<std::string>& rows, const std::vector<std::string>& expected,
                const AttributeSet& set) {
    auto shown = [&](std::string row, std::size_t i) {
        const bool defaultColours = i == 1   ? set.heading == Rendition{}
                                    : i == 0 ? set.title == Rendition{}
                                             : set.record == Rendition{};
        if (defaultColours)
            row.erase(row.find_last_not_of(' ') + 1);
        return row;
    };
    ASSERT_GE(rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(shown(rows[i], i), shown(expected[i], i)) << "row " << i + 1;
}

void ExpectColours(e2e::Tmux& t, const AttributeSet& set, int lastRecordRow) {
    for (int col : {1, 2, 40, 80}) {
        EXPECT_EQ(e2e::Describe(t.Colours(1, col)), e2e::Describe(set.title))
            << "row 1 col " << col;
        EXPECT_EQ(e2e::Describe(t.Colours(2, col)), e2e::Describe(set.heading))
            << "row 2 col " << col;
        for (int row : {3, lastRecordRow})
            EXPECT_EQ(e2e::Describe(t.Colours(row, col)), e2e::Describe(set.record))
                << "row " << row << " col " << col;
    }
}

// Runs tabl on Table in each set: the first page, rows 1 to 23, row by row
// and in the set's colours, and Esc ends it with exit code 0.
void ExpectFullPageInBothSets(const std::string& table, const std::string& position,
                              const std::vector<std::string>& expected) {
    for (const AttributeSet& set : Sets) {
        SCOPED_TRACE(std::string("set '") + set.param + "'");
        e2e::Tmux t;
        const auto rows = FirstPage(t, e2e::TablPath() + " " + table + set.param, position);
        ASSERT_GE(rows.size(), 23u);
        ExpectRows(rows, expected, set);
        ExpectColours(t, set, 23);
        t.Keys({"Escape"});
        EXPECT_EQ(t.WaitExit(), 0);
    }
}

TEST_F(PageEndToEnd, SalesSampleFirstPage) {
    const std::vector<std::string> expected = {
        PaddedTitle(" ► SALES.DBF    ◄    Last Updated:  1/ 4/93    Record: 1 of 250"),
        Padded("INVOICE- CUSTOMER---------------- REGION-- DATE---- AMOUNT---- PAID NOTES-----"),
        Padded("92-10419 Northwind Traders        Central  01/02/92     197.26 T    Memo"),
        Padded("92-10422 Bayview Pharmacy         East     01/03/92    1360.35 T    Memo"),
        Padded("92-10423 Lakeside Marine          North    01/03/92    4365.59 T    Memo"),
        Padded("92-10425 Hudson Valley Textiles   North    01/05/92    1319.89 T    Memo"),
        Padded("92-10427 Blue Ridge Outfitters    Export   01/06/92     927.06 T    Memo"),
        Padded("92-10430 Cascade Office Systems   Export   01/09/92    2347.01 T    Memo"),
        Padded("92-10432 Copper Kettle Cafe       Export   01/10/92    2805.94 T    Memo"),
        Padded("92-10434 Miller & Sons Hardware   West     01/11/92    9235.86 F    Memo"),
        Padded("92-10436 Northwind Traders        South    01/12/92    9264.85 T    Memo"),
        Padded("92-10439 Harbor Supply Co.        North    01/15/92    1313.61 T    Memo"),
        Padded("92-10441 Redwood Lumber Yard      East     01/16/92    6117.75 T    Memo"),
        Padded("92-10443 Redwood Lumber Yard      Central  01/18/92    5925.56 T    Memo"),
        Padded("92-10446 Copper Kettle Cafe       Central  01/19/92    7138.26 T    Memo"),
        Padded("92-10447 Redwood Lumber Yard      West     01/19/92     600.24 T    Memo"),
        Padded("92-10448 Lakeside Marine          Export   01/21/92     462.97 T    Memo"),
        Padded("92-10451 Pioneer Feed & Grain     West     01/23/92    3759.98 T    Memo"),
        Padded("92-10454 Westgate Dental Group    Export   01/24/92    8489.98 T    Memo"),
        Padded("92-10455 Cascade Office Systems   Export   01/26/92    7635.88 T    Memo"),
        Padded("92-10457 Pioneer Feed & Grain     Export   01/27/92    4517.45 T    Memo"),
        Padded("92-10460 Miller & Sons Hardware   East     01/29/92    6818.69 T    Memo"),
        Padded("92-10461 Northwind Traders        North    01/31/92    5163.89 T    Memo"),
    };
    ASSERT_NO_FATAL_FAILURE(
        ExpectFullPageInBothSets(e2e::SamplesDir() + "/sales.dbf", "1 of 250", expected));
}

TEST_F(PageEndToEnd, WideSampleShowsItsFirstFieldAlone) {
    // CODE (6) and TITLE (120) cannot stand side by side.
    e2e::Tmux t;
    const auto rows =
        FirstPage(t, e2e::TablPath() + " " + e2e::SamplesDir() + "/wide.dbf", "1 of 40");
    ASSERT_GE(rows.size(), 23u);
    EXPECT_EQ(rows[0],
              PaddedTitle(" ► WIDE.DBF     ◄    Last Updated:  6/30/92    Record: 1 of 40"));
    EXPECT_EQ(rows[1], Padded("CODE--"));
    for (int r = 1; r <= 21; ++r) {
        char code[16];
        std::snprintf(code, sizeof code, "D%05d", 1000 + r);
        EXPECT_EQ(rows[static_cast<std::size_t>(r + 1)], Padded(code)) << "row " << r + 2;
    }
    t.Keys({"Escape"});
    EXPECT_EQ(t.WaitExit(), 0);
}

// A 200-character field takes three rows a record: 80, 80, then 40 and 40
// blanks; 7 records fill rows 3 to 23.
TEST_F(PageEndToEnd, TwoHundredCharacterFieldTakesThreeRowsARecord) {
    auto text = [](int r) {
        std::string s;
        for (int i = 0; i < 200; ++i)
            s += static_cast<char>('a' + (i / 10 + r) % 26);
        return s;
    };
    std::vector<std::string> records;
    for (int r = 1; r <= 9; ++r)
        records.push_back(text(r));
    dbfwriter::Table table;
    table.Fields = {{"TEXT", 'C', 200, 0}};
    table.Records = records;
    const std::string path = dir_.Put("long200.dbf", table);

    std::vector<std::string> expected = {
        PaddedTitle(" ► LONG200.DBF  ◄    Last Updated:  5/ 4/92    Record: 1 of 9"),
        Padded("TEXT" + std::string(76, '-'))};
    for (int r = 1; r <= 7; ++r) {
        expected.push_back(text(r).substr(0, 80));
        expected.push_back(text(r).substr(80, 80));
        expected.push_back(Padded(text(r).substr(160)));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectFullPageInBothSets(path, "1 of 9", expected));
}

} // namespace
