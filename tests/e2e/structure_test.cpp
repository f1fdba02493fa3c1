// The structure list end to end: opened from the browse page with "S" or
// "s", moved with its six keys, left back to the page, and shown at once for
// a table without records.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tmux_harness.h"

namespace {

const std::string Heading = " No.      Name       Type     Length  Decimals";

using e2e::Padded;

std::string TablCommand(const std::string& table) {
    return e2e::TablPath() + " " + e2e::SamplesDir() + "/" + table;
}

// Number and name columns (1 to 18) of a fields40 list line.
std::string ListStart(int field) {
    char text[32];
    std::snprintf(text, sizeof text, " %3d   COL%02d       ", field, field);
    return std::string(text).substr(0, 18);
}

// Checks that rows 3 to 23 list fields Top to Top + 20 of fields40.
void ExpectList(const std::vector<std::string>& rows, int top) {
    ASSERT_GE(rows.size(), 25u);
    EXPECT_EQ(rows[1], Padded(Heading));
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(rows[static_cast<std::size_t>(2 + i)].substr(0, 18), ListStart(top + i))
            << "row " << 3 + i;
}

// Starts tabl on fields40 and returns its first page once it has settled.
std::vector<std::string> StartOnFields40(e2e::Tmux& tmux) {
    tmux.Start(TablCommand("fields40.dbf"));
    EXPECT_TRUE(e2e::SettledOn(tmux, "Record: 1 of 30"));
    return tmux.Rows();
}

// The normal screen after a clearing or a restoring end: Shown is gone, and
// the banner is back only after the restoring one.
void ExpectClearedOrRestored(const std::string& normal, const std::string& shown, bool restored) {
    EXPECT_EQ(normal.find(shown), std::string::npos) << normal;
    if (restored)
        EXPECT_NE(normal.find("Tabulon"), std::string::npos) << normal;
    else
        EXPECT_EQ(normal.find("Tabulon"), std::string::npos) << normal;
}

TEST(StructureEndToEnd, SOrsOpensTheListOverTheRecords) {
    for (const char* key : {"S", "s"}) {
        SCOPED_TRACE(std::string("key ") + key);
        e2e::Tmux tmux;
        const auto page = StartOnFields40(tmux);
        tmux.Keys({key});
        ASSERT_TRUE(e2e::SettledOn(tmux, Heading));
        const auto rows = tmux.Rows();
        ExpectList(rows, 1);
        EXPECT_EQ(rows[2], Padded("   1   COL01       Character     12"));
        EXPECT_EQ(rows[3], Padded("   2   COL02       Numeric        8        2"));
        // Title and key help stay as the page drew them.
        EXPECT_EQ(rows[0], page[0]);
        EXPECT_EQ(rows[23], page[23]);
        EXPECT_EQ(rows[24], page[24]);
        // Heading in bright white on green, list lines in yellow on blue.
        EXPECT_EQ(tmux.Colours(2, 1), (e2e::Rendition{15, 2})) << e2e::Describe(tmux.Colours(2, 1));
        EXPECT_EQ(tmux.Colours(3, 8), (e2e::Rendition{11, 4})) << e2e::Describe(tmux.Colours(3, 8));
        tmux.Keys({"Escape"});
        tmux.Settle();
        tmux.Keys({"Escape"});
        EXPECT_EQ(tmux.WaitExit(), 0);
    }
}

TEST(StructureEndToEnd, SixKeysMoveThroughFortyFields) {
    e2e::Tmux tmux;
    StartOnFields40(tmux);
    tmux.Keys({"S"});
    ASSERT_TRUE(tmux.WaitFor(Heading));
    const struct {
        const char* key;
        int top;
    } steps[] = {
        {"Down", 2}, {"Up", 1},     {"Up", 1},     {"End", 20},  {"Down", 20}, {"Up", 19},
        {"Home", 1}, {"NPage", 20}, {"NPage", 20}, {"PPage", 1}, {"PPage", 1}, {"NPage", 20},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string("after ") + s.key);
        tmux.Keys({s.key});
        tmux.Settle();
        ExpectList(tmux.Rows(), s.top);
    }
    tmux.Keys({"q"});
    tmux.Settle();
    tmux.Keys({"q"});
    EXPECT_EQ(tmux.WaitExit(), 0);
}

TEST(StructureEndToEnd, EndKeysGoBackToThePageAndASecondOneEndsTheRun) {
    const struct {
        const char* key;
        const char* ending;
    } cases[] = {{"Escape", "page kept"}, {"q", "cleared"}, {"X", "restored"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("key ") + c.key);
        e2e::Tmux tmux;
        const auto page = StartOnFields40(tmux);
        tmux.Keys({"s"});
        ASSERT_TRUE(tmux.WaitFor(Heading));
        tmux.Keys({"End"});
        tmux.Settle();
        tmux.Keys({c.key});
        ASSERT_TRUE(e2e::SettledOn(tmux, "COL01-------"));
        EXPECT_EQ(tmux.Rows(), page);
        EXPECT_EQ(tmux.PaneFormat("alternate_on"), "1") << "the run ended on the list's key";

        tmux.Keys({c.key});
        ASSERT_EQ(tmux.WaitExit(), 0);
        const std::string normal = tmux.NormalScreen();
        const std::string ending = c.ending;
        if (ending == "page kept")
            EXPECT_NE(normal.find("COL01-------"), std::string::npos) << normal;
        else
            ExpectClearedOrRestored(normal, "COL01", ending == "restored");
        EXPECT_EQ(normal.find(Heading), std::string::npos) << normal;
    }
}

TEST(StructureEndToEnd, EmptyTableShowsTheListAtOnceAndItsKeyEndsTheRun) {
    const struct {
        const char* key;
        const char* ending;
    } cases[] = {{"Escape", "list kept"}, {"Q", "cleared"}, {"x", "restored"}};
    const std::vector<std::string> list = {
        Padded(Heading),
        Padded("   1   CODE        Character     10"),
        Padded("   2   NAME        Character     30"),
        Padded("   3   QTY         Numeric        6        0"),
        Padded("   4   DUE         Date           8"),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("key ") + c.key);
        e2e::Tmux tmux;
        tmux.Start(TablCommand("empty.dbf"));
        ASSERT_TRUE(e2e::SettledOn(tmux, Heading));
        const auto rows = tmux.Rows();
        ASSERT_GE(rows.size(), 25u);
        EXPECT_NE(rows[0].find("< Database is empty >"), std::string::npos) << rows[0];
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(rows[1 + i], list[i]) << "row " << 2 + i;
        for (std::size_t row = 7; row <= 23; ++row)
            EXPECT_EQ(rows[row - 1], Padded("")) << "row " << row;
        EXPECT_NE(rows[23].find("Keys:"), std::string::npos) << rows[23];

        // Moves change nothing in a list of 4 fields.
        tmux.Keys({"End", "NPage", "Down"});
        tmux.Settle();
        EXPECT_EQ(tmux.Rows(), rows);

        tmux.Keys({c.key});
        ASSERT_EQ(tmux.WaitExit(), 0);
        const std::string normal = tmux.NormalScreen();
        const std::string ending = c.ending;
        if (ending == "list kept") {
            EXPECT_NE(normal.find(list[1]), std::string::npos) << normal;
            EXPECT_NE(normal.find("< Database is empty >"), std::string::npos) << normal;
        } else {
            ExpectClearedOrRestored(normal, "CODE", ending == "restored");
        }
    }
}

} // namespace
