// The fourteen movement keys end to end on a table of 100 records and 30
// fields: each key, as the terminal sends it, leaves the expected page,
// under TERM=tmux-256color and TERM=screen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tmux_harness.h"
#include "tools/dbfwriter.h"

namespace {

using e2e::Padded;

using dbfwriter::GridTable;

// Rows 2 to 23 of the page of records First to First + 20 and fields
// FirstField to LastField, as the unit tests build them.
std::vector<std::string> GridPage(int first, int firstField, int lastField) {
    std::string heading;
    for (int f = firstField; f <= lastField; ++f) {
        std::string name = "F" + std::to_string(f);
        name.resize(10, '-');
        heading += (f > firstField ? " " : "") + name;
    }
    std::vector<std::string> rows = {Padded(heading)};
    for (int r = first; r <= first + 20; ++r) {
        std::string row;
        for (int f = firstField; f <= lastField; ++f) {
            std::string cell = "r" + std::to_string(r) + "f" + std::to_string(f);
            cell.resize(10, ' ');
            row += (f > firstField ? " " : "") + cell;
        }
        rows.push_back(Padded(row));
    }
    return rows;
}

struct Step {
    const char* key; // as tmux names it
    int first;
    int firstField;
    int lastField;
};

// Every key once, in an order in which each step changes the page, then
// a few more from the far corner.
const Step Steps[] = {
    {"Down", 2, 1, 7},     {"Up", 1, 1, 7},        {"NPage", 21, 1, 7},   {"PPage", 1, 1, 7},
    {"C-NPage", 80, 1, 7}, {"C-PPage", 1, 1, 7},   {"Right", 1, 2, 8},    {"Left", 1, 1, 7},
    {"C-Right", 1, 7, 13}, {"C-Left", 1, 1, 7},    {"End", 1, 24, 30},    {"Home", 1, 1, 7},
    {"C-End", 80, 24, 30}, {"C-Home", 1, 1, 7},    {"C-End", 80, 24, 30}, {"Up", 79, 24, 30},
    {"PPage", 59, 24, 30}, {"C-Left", 59, 18, 24}, {"Left", 59, 17, 23},  {"C-Home", 1, 1, 7},
};

class NavigationEndToEnd : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { path_ = dir_.Put("grid.dbf", GridTable(100, 30)); }
    e2e::TempDir dir_{"tabl-e2e-nav"};
    std::string path_;
};

TEST_P(NavigationEndToEnd, EachKeyLeavesTheExpectedPage) {
    e2e::Tmux t;
    t.Start(e2e::TablPath() + " " + path_, GetParam());
    ASSERT_TRUE(t.WaitFor("Record: 1 of 100")) << t.Screen();
    int index = 0;
    for (const Step& s : Steps) {
        ++index;
        SCOPED_TRACE("step " + std::to_string(index) + ", " + s.key);
        t.Keys({s.key});
        const auto page = GridPage(s.first, s.firstField, s.lastField);
        EXPECT_TRUE(t.WaitFor(page[0] + "\n" + page[1])) << t.Screen();
        t.Settle();
        const auto rows = t.Rows();
        ASSERT_GE(rows.size(), 25u);
        for (std::size_t i = 0; i < page.size(); ++i)
            EXPECT_EQ(rows[i + 1], page[i]) << "row " << i + 2;
        const std::string position = std::to_string(s.first) + " of 100";
        EXPECT_NE(rows[0].find("Record: " + position + std::string(24 - position.size(), ' ')),
                  std::string::npos)
            << rows[0];
    }
    t.Keys({"Escape"});
    EXPECT_EQ(t.WaitExit(), 0);
}

// The test names carry the terminal type, with "_" for "-".
std::string TermName(const ::testing::TestParamInfo<const char*>& param) {
    std::string name = param.param;
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Terminals, NavigationEndToEnd,
                         ::testing::Values("tmux-256color", "screen"), TermName);

} // namespace
