// --fit end to end: the page as large as the terminal (40 x 12 at least,
// 255 x 255 at most), its keys, prompts and structure list at that size, the
// page laid out again on a resize, and the 80 x 25 page without the option.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tmux_harness.h"
#include "tools/dbfwriter.h"

namespace {

using e2e::Rendition;

// --- Text in columns: every character tabl shows here takes one column.

std::size_t Columns(const std::string& s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// S cut or padded with blanks to exactly Cols columns.
std::string ToWidth(const std::string& s, std::size_t cols) {
    std::size_t n = 0;
    std::size_t end = 0;
    while (end < s.size() && !(n == cols && (s[end] & 0xC0) != 0x80)) {
        if ((s[end] & 0xC0) != 0x80)
            ++n;
        ++end;
    }
    std::string out = s.substr(0, end);
    return out + std::string(cols - Columns(out), ' ');
}

struct Size {
    int Cols;
    int Rows;
};

std::string SizeName(Size s) {
    return std::to_string(s.Cols) + "x" + std::to_string(s.Rows);
}

// --- The screens of the grid table: 10-column fields F1 to F40 whose cells
// read "r<record>f<field>".

constexpr int GridFields = 40;
constexpr int GridRecords = 300;
constexpr int FieldWidth = 10;

const std::string KeyHelp1 =
    " Keys: ← ↑ ↓ → <Esc> Q  ║  Home=First field ║  End=Last Field ║ PgUp PgDn (recs)";
const std::string KeyHelp2 =
    "       ^← ^→ =Pg fields ║ ^Home=Top & First ║ ^End=Bot & Last ║ ^PgUp ^PgDn     ";
const std::string StructureHeading = " No.      Name       Type     Length  Decimals";

std::string TitleRow(const std::string& name, int first, int records, int cols) {
    char text[160];
    const std::string position = std::to_string(first) + " of " + std::to_string(records);
    std::snprintf(text, sizeof text, " ► %-12s ◄    Last Updated:  5/ 4/92    Record: %-24s",
                  name.c_str(), position.c_str());
    return ToWidth(text, static_cast<std::size_t>(cols));
}

// A field page holds as many 10-column fields, a blank between two, as the
// width takes.
int LastField(int cols, int firstField) {
    return std::min(GridFields, firstField + (cols + 1) / (FieldWidth + 1) - 1);
}

std::string GridCells(int cols, int firstField, bool heading, int record) {
    std::string row;
    for (int f = firstField; f <= LastField(cols, firstField); ++f) {
        std::string cell = heading ? "F" + std::to_string(f)
                                   : "r" + std::to_string(record) + "f" + std::to_string(f);
        cell.resize(FieldWidth, heading ? '-' : ' ');
        row += (f > firstField ? " " : "") + cell;
    }
    return ToWidth(row, static_cast<std::size_t>(cols));
}

// The whole grid of Size: title, headings, the records from First on (a blank
// row where the table has no more), the key help.
std::vector<std::string> GridScreen(Size grid, int first, int firstField, int records = GridRecords,
                                    const std::string& name = "GRID.DBF") {
    std::vector<std::string> rows = {TitleRow(name, first, records, grid.Cols),
                                     GridCells(grid.Cols, firstField, true, 0)};
    for (int r = first; r < first + grid.Rows - 4; ++r)
        rows.push_back(r <= records ? GridCells(grid.Cols, firstField, false, r)
                                    : std::string(static_cast<std::size_t>(grid.Cols), ' '));
    rows.push_back(ToWidth(KeyHelp1, static_cast<std::size_t>(grid.Cols)));
    rows.push_back(ToWidth(KeyHelp2, static_cast<std::size_t>(grid.Cols)));
    return rows;
}

// The structure list of the grid table from line Top over the page of the
// first record First.
std::vector<std::string> ListScreen(Size grid, int top, int first) {
    std::vector<std::string> rows = GridScreen(grid, first, 1);
    rows[1] = ToWidth(StructureHeading, static_cast<std::size_t>(grid.Cols));
    for (int i = 0; i < grid.Rows - 4; ++i) {
        const int field = top + i;
        char line[64] = "";
        if (field <= GridFields)
            std::snprintf(line, sizeof line, " %3d   %-11s Character    %3d", field,
                          ("F" + std::to_string(field)).c_str(), FieldWidth);
        rows[static_cast<std::size_t>(2 + i)] = ToWidth(line, static_cast<std::size_t>(grid.Cols));
    }
    return rows;
}

// A screen with a prompt on its last row.
std::vector<std::string> WithLastRow(std::vector<std::string> rows, const std::string& last) {
    rows.back() = ToWidth(last, Columns(rows.back()));
    return rows;
}

// The grid as a terminal of Size shows it: cut to the terminal, and blank
// where the terminal is larger.
std::vector<std::string> OnTerminal(const std::vector<std::string>& grid, Size terminal) {
    std::vector<std::string> rows;
    for (int r = 0; r < terminal.Rows; ++r)
        rows.push_back(ToWidth(static_cast<std::size_t>(r) < grid.size()
                                   ? grid[static_cast<std::size_t>(r)]
                                   : std::string(),
                               static_cast<std::size_t>(terminal.Cols)));
    return rows;
}

// Row I as the comparison sees it: the terminal keeps no blanks past what
// was written, and may keep those written in its own colours, so blanks
// past the grid (Keep, its part on the terminal) are dropped.
std::string Compared(const std::string& row, std::size_t i, Size keep) {
    const std::size_t cols =
        static_cast<int>(i) < keep.Rows ? static_cast<std::size_t>(keep.Cols) : 0;
    std::string out = row;
    while (Columns(out) > cols && !out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

bool SameRows(const std::vector<std::string>& shown, const std::vector<std::string>& expected,
              Size keep) {
    if (shown.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (Compared(shown[i], i, keep) != Compared(expected[i], i, keep))
            return false;
    return true;
}

// Waits until the terminal shows Expected, then until it settles; the
// failure lists the rows that differ. Keep: the grid's part of the terminal
// (none: all of it).
::testing::AssertionResult Shows(e2e::Tmux& t, const std::vector<std::string>& expected,
                                 Size keep = {0, 0}) {
    if (keep.Rows == 0 && !expected.empty())
        keep = {static_cast<int>(Columns(expected[0])), static_cast<int>(expected.size())};
    auto same = [&](const std::vector<std::string>& rows) {
        return SameRows(rows, expected, keep);
    };
    if (t.WaitForRows(same))
        t.Settle();
    const std::vector<std::string> shown = t.Rows();
    if (same(shown))
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << shown.size() << " rows shown, " << expected.size() << " expected\n";
    int reported = 0;
    for (std::size_t i = 0; i < std::max(shown.size(), expected.size()) && reported < 6; ++i) {
        const std::string s = i < shown.size() ? Compared(shown[i], i, keep) : "(none)";
        const std::string e = i < expected.size() ? Compared(expected[i], i, keep) : "(none)";
        if (s != e) {
            failure << "row " << i + 1 << "\n  shown:    [" << s << "]\n  expected: [" << e
                    << "]\n";
            ++reported;
        }
    }
    return failure;
}

// The grid of Grid as a terminal of Terminal shows it.
::testing::AssertionResult ShowsOn(e2e::Tmux& t, const std::vector<std::string>& grid,
                                   Size gridSize, Size terminal) {
    return Shows(t, OnTerminal(grid, terminal),
                 {std::min(gridSize.Cols, terminal.Cols), std::min(gridSize.Rows, terminal.Rows)});
}

// --- Colours, as the terminal numbers them.

const Rendition TitleColours{0, 6};
const Rendition HeadingColours{15, 2};
const Rendition RecordColours{11, 4};
const Rendition KeyHelpColours{3, 6};
const Rendition KeyColours{11, 6};
const Rendition HighlightColours{0, 7};
const Rendition TerminalColours{};

struct Probe {
    int Row;
    int Col;
    Rendition Want;
};

void ExpectColours(e2e::Tmux& t, const std::vector<Probe>& probes) {
    for (const Probe& p : probes)
        EXPECT_EQ(e2e::Describe(t.Colours(p.Row, p.Col)), e2e::Describe(p.Want))
            << "row " << p.Row << " col " << p.Col;
}

// Each row of a page of Grid in its colours from column 1 to the grid's last,
// and the terminal's own colours past the grid.
std::vector<Probe> PageColours(Size grid, Size terminal) {
    std::vector<Probe> probes;
    const int lastCol = std::min(grid.Cols, terminal.Cols);
    const int lastRow = std::min(grid.Rows, terminal.Rows);
    for (int col : {1, 80, 81, grid.Cols / 2, grid.Cols}) {
        if (col > lastCol)
            continue;
        probes.push_back({1, col, TitleColours});
        probes.push_back({2, col, HeadingColours});
        for (int row : {3, grid.Rows / 2, grid.Rows - 2})
            if (row <= lastRow)
                probes.push_back({row, col, RecordColours});
        // Within the design's 80 columns the key names stand out.
        for (int row : {grid.Rows - 1, grid.Rows})
            if (row <= lastRow && (col == 1 || col >= 80))
                probes.push_back({row, col, KeyHelpColours});
    }
    if (grid.Rows <= terminal.Rows) {
        probes.push_back({grid.Rows - 1, 8, KeyColours});
        probes.push_back({grid.Rows, 8, KeyColours});
    }
    for (int row : {1, 2, 3, grid.Rows})
        if (grid.Cols < terminal.Cols && row <= lastRow)
            probes.push_back({row, grid.Cols + 1, TerminalColours});
    if (grid.Rows < terminal.Rows) {
        probes.push_back({grid.Rows + 1, 1, TerminalColours});
        probes.push_back({terminal.Rows, 1, TerminalColours});
    }
    return probes;
}

class GridTableTest : public ::testing::Test {
  protected:
    std::string Tabl(const std::string& options) const {
        return e2e::TablPath() + " " + options + " " + path_;
    }
    // grid.dbf: the title shows GRID.DBF.
    e2e::TempDir dir_{"tabl-e2e-fit"};
    std::string path_ = dir_.Put("grid.dbf", dbfwriter::GridTable(GridRecords, GridFields));
};

// --- At the terminal's size: two sizes, each with the values its width and
// height give.

struct FitCase {
    Size Terminal;
    int EndFirstField;  // the first field of the last field page
    int FindFirstField; // the page's first field after finding "r150f15"
    int FindColumn;     // where that text is then
};

const FitCase FitCases[] = {{{132, 43}, 29, 15, 1}, {{200, 50}, 23, 1, 155}};

class FitSizes : public GridTableTest, public ::testing::WithParamInterface<FitCase> {};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << SizeName(c.Terminal);
}

std::string FitCaseName(const ::testing::TestParamInfo<FitCase>& param) {
    return "T" + SizeName(param.param.Terminal);
}

TEST_P(FitSizes, PageFillsTheTerminalAndItsKeysMoveIt) {
    const FitCase& c = GetParam();
    const Size size = c.Terminal;
    const int perPage = size.Rows - 4;
    e2e::Tmux t;
    t.StartSized(Tabl("--fit"), size.Cols, size.Rows);
    ASSERT_TRUE(Shows(t, GridScreen(size, 1, 1)));
    ExpectColours(t, PageColours(size, size));

    const struct {
        const char* key;
        int first;
        int firstField;
    } steps[] = {
        {"Right", 1, 2},
        {"End", 1, c.EndFirstField},
        {"NPage", perPage, c.EndFirstField},
        {"C-End", GridRecords - perPage + 1, c.EndFirstField},
        {"C-Home", 1, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string("after ") + s.key);
        t.Keys({s.key});
        ASSERT_TRUE(Shows(t, GridScreen(size, s.first, s.firstField)));
    }
    ExpectColours(t, PageColours(size, size));
    t.Keys({"Escape"});
    EXPECT_EQ(t.WaitExit(), 0);
}

TEST_P(FitSizes, StructureListTakesAllRowsButFour) {
    const Size size = GetParam().Terminal;
    // The top line when the list ends with the last field.
    const int lastTop = std::max(1, GridFields - (size.Rows - 4) + 1);
    e2e::Tmux t;
    t.StartSized(Tabl("--fit"), size.Cols, size.Rows);
    ASSERT_TRUE(Shows(t, GridScreen(size, 1, 1)));
    const struct {
        const char* key;
        int top;
    } steps[] = {{"S", 1}, {"End", lastTop}, {"Home", 1}, {"Down", lastTop}, {"PPage", 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string("after ") + s.key);
        t.Keys({s.key});
        ASSERT_TRUE(Shows(t, ListScreen(size, s.top, 1)));
    }
    ExpectColours(t, {{2, size.Cols, HeadingColours},
                      {3, size.Cols, RecordColours},
                      {size.Rows - 2, size.Cols, RecordColours}});
    t.Keys({"Escape"});
    ASSERT_TRUE(Shows(t, GridScreen(size, 1, 1)));
    t.Keys({"Escape"});
    EXPECT_EQ(t.WaitExit(), 0);
}

TEST_P(FitSizes, GoToAndFindPromptOnTheLastRow) {
    const FitCase& c = GetParam();
    const Size size = c.Terminal;
    e2e::Tmux t;
    t.StartSized(Tabl("--fit"), size.Cols, size.Rows);
    ASSERT_TRUE(Shows(t, GridScreen(size, 1, 1)));

    t.Keys({"G"});
    ASSERT_TRUE(Shows(t, WithLastRow(GridScreen(size, 1, 1), "Go to record: ")));
    t.Type("60");
    ASSERT_TRUE(Shows(t, WithLastRow(GridScreen(size, 1, 1), "Go to record: 60")));
    ExpectColours(t, {{size.Rows, 1, KeyHelpColours},
                      {size.Rows, 15, KeyColours},
                      {size.Rows, size.Cols, KeyHelpColours}});
    t.Keys({"Enter"});
    ASSERT_TRUE(Shows(t, GridScreen(size, 60, 1)));
    // The record gone to is highlighted over the page's width.
    ExpectColours(t, {{3, 1, HighlightColours},
                      {3, size.Cols, HighlightColours},
                      {4, size.Cols, RecordColours},
                      {size.Rows, size.Cols, KeyHelpColours}});

    t.Keys({"/"});
    ASSERT_TRUE(Shows(t, WithLastRow(GridScreen(size, 60, 1), "Find: ")));
    t.Type("r150f15");
    ASSERT_TRUE(Shows(t, WithLastRow(GridScreen(size, 60, 1), "Find: r150f15")));
    t.Keys({"Enter"});
    // Field 15 is on the first field page only when the width holds it.
    ASSERT_TRUE(Shows(t, GridScreen(size, 150, c.FindFirstField)));
    ExpectColours(t, {{3, c.FindColumn, HighlightColours},
                      {3, c.FindColumn + 6, HighlightColours},
                      {3, c.FindColumn + 7, RecordColours},
                      {size.Rows, size.Cols, KeyHelpColours}});
    t.Keys({"Escape"});
    EXPECT_EQ(t.WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, FitSizes, ::testing::ValuesIn(FitCases), FitCaseName);

// --- Resizes

using FitEndToEnd = GridTableTest;

TEST_F(FitEndToEnd, ResizeKeepsTheFirstRecordAndField) {
    const Size large{200, 50};
    const Size small{100, 30};
    e2e::Tmux t;
    t.StartSized(Tabl("--fit"), large.Cols, large.Rows);
    ASSERT_TRUE(Shows(t, GridScreen(large, 1, 1)));
    t.Keys({"NPage"});
    ASSERT_TRUE(Shows(t, GridScreen(large, 46, 1)));
    t.Keys({"Right"});
    ASSERT_TRUE(Shows(t, GridScreen(large, 46, 2)));

    for (Size size : {small, large}) {
        SCOPED_TRACE("resized to " + SizeName(size));
        t.Resize(size.Cols, size.Rows);
        ASSERT_TRUE(Shows(t, GridScreen(size, 46, 2)));
        ExpectColours(t, PageColours(size, size));
    }

    // An open prompt stays open over the new page, with what was typed.
    const Size middle{132, 43};
    t.Keys({"G"});
    t.Type("7");
    ASSERT_TRUE(Shows(t, WithLastRow(GridScreen(large, 46, 2), "Go to record: 7")));
    t.Resize(middle.Cols, middle.Rows);
    ASSERT_TRUE(Shows(t, WithLastRow(GridScreen(middle, 46, 2), "Go to record: 7")));
    t.Keys({"Enter"});
    ASSERT_TRUE(Shows(t, GridScreen(middle, 7, 2)));
    t.Keys({"Escape"});
    EXPECT_EQ(t.WaitExit(), 0);
}

TEST_F(FitEndToEnd, ResizeKeepsTheStructureListsTopLine) {
    e2e::Tmux t;
    t.StartSized(Tabl("--fit"), 100, 30);
    ASSERT_TRUE(Shows(t, GridScreen({100, 30}, 1, 1)));
    t.Keys({"NPage"});
    ASSERT_TRUE(Shows(t, GridScreen({100, 30}, 26, 1)));
    t.Keys({"S"});
    ASSERT_TRUE(Shows(t, ListScreen({100, 30}, 1, 26)));
    t.Keys({"Down"});
    t.Keys({"Down"});
    t.Keys({"Down"});
    ASSERT_TRUE(Shows(t, ListScreen({100, 30}, 4, 26)));
    // 31 lines from line 4 still end before the last field; 46 lines hold
    // all 40, from the first.
    const struct {
        Size size;
        int top;
    } steps[] = {{{120, 35}, 4}, {{200, 50}, 1}, {{90, 27}, 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE("resized to " + SizeName(s.size));
        t.Resize(s.size.Cols, s.size.Rows);
        ASSERT_TRUE(Shows(t, ListScreen(s.size, s.top, 26)));
    }
    t.Keys({"Escape"});
    ASSERT_TRUE(Shows(t, GridScreen({90, 27}, 26, 1)));
    t.Keys({"Escape"});
    EXPECT_EQ(t.WaitExit(), 0);
}

TEST_F(FitEndToEnd, TableOfFewerRecordsThanThePage) {
    const std::string path = dir_.Put("grid30.dbf", dbfwriter::GridTable(30, GridFields));
    const Size large{200, 50};
    const Size small{100, 30};
    auto screen = [](Size size, int first, int firstField = 1) {
        return GridScreen(size, first, firstField, 30, "GRID30.DBF");
    };
    e2e::Tmux t;
    t.StartSized(e2e::TablPath() + " --fit " + path, large.Cols, large.Rows);
    ASSERT_TRUE(Shows(t, screen(large, 1)));
    // The rows below the last record are blank in the records' colours.
    ExpectColours(t, PageColours(large, large));
    // PgDn and Ctrl+PgDn leave the page as it is; Right shows they are done.
    t.Keys({"NPage"});
    t.Keys({"C-NPage"});
    t.Keys({"Right"});
    ASSERT_TRUE(Shows(t, screen(large, 1, 2)));

    t.Resize(small.Cols, small.Rows);
    ASSERT_TRUE(Shows(t, screen(small, 1, 2)));
    t.Keys({"C-NPage"});
    ASSERT_TRUE(Shows(t, screen(small, 5, 2)));
    // Back on the large page all 30 records show, from the first.
    t.Resize(large.Cols, large.Rows);
    ASSERT_TRUE(Shows(t, screen(large, 1, 2)));
    t.Keys({"Escape"});
    EXPECT_EQ(t.WaitExit(), 0);
}

// --- The grid's size from the options and the terminal's

TEST_F(FitEndToEnd, OptionsAndTerminalSizeChooseTheGrid) {
    const struct {
        const char* environment;
        const char* options;
        Size terminal;
        Size grid;
        int pageDownFirst; // the first record after PgDn
    } cases[] = {
        {"", "--fit", {300, 270}, {255, 255}, 50},
        {"", "--fit", {70, 20}, {70, 20}, 16},
        {"", "--fit", {60, 90}, {60, 90}, 86},
        {"", "--fit", {30, 10}, {40, 12}, 8},
        {"TABL_OPTIONS=--fit", "", {132, 43}, {132, 43}, 39},
        {"TABL_OPTIONS=--fit", "--no-fit", {132, 43}, {80, 25}, 21},
        {"TABL_OPTIONS=--no-fit", "--fit", {132, 43}, {132, 43}, 39},
        {"", "", {132, 43}, {80, 25}, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.environment + " tabl " + c.options + "' in " +
                     SizeName(c.terminal));
        e2e::Tmux t;
        t.StartSized(std::string(c.environment) + " " + Tabl(c.options), c.terminal.Cols,
                     c.terminal.Rows);
        ASSERT_TRUE(ShowsOn(t, GridScreen(c.grid, 1, 1), c.grid, c.terminal));
        ExpectColours(t, PageColours(c.grid, c.terminal));
        t.Keys({"NPage"});
        ASSERT_TRUE(ShowsOn(t, GridScreen(c.grid, c.pageDownFirst, 1), c.grid, c.terminal));
        t.Keys({"Escape"});
        EXPECT_EQ(t.WaitExit(), 0);
    }
}

// Without --fit a large terminal shows the very page of an 80 x 25 one, at its
// top left.
TEST(FitEndToEndSample, WithoutFitTheLargeTerminalShowsThe80x25Page) {
    const std::string command = e2e::TablPath() + " " + e2e::SamplesDir() + "/fields40.dbf";
    const Size large{200, 50};
    e2e::Tmux design;
    e2e::Tmux wide;
    design.Start(command);
    wide.StartSized(command, large.Cols, large.Rows);
    const struct {
        const char* key;
        const char* shown; // on the 80 x 25 page once the key has acted
    } steps[] = {{"", "Record: 1 of 30"},
                 {"NPage", "Record: 10 of 30"},
                 {"End", "COL40"},
                 {"S", " No.      Name"}};
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string("after '") + s.key + "'");
        if (*s.key != '\0') {
            design.Keys({s.key});
            wide.Keys({s.key});
        }
        // The 80 x 25 run settles first; the large one must show the same.
        ASSERT_TRUE(e2e::SettledOn(design, s.shown));
        const std::vector<std::string> page = design.Rows();
        ASSERT_EQ(page.size(), 25u);
        EXPECT_EQ(Columns(page[0]), 80u) << page[0];
        ASSERT_TRUE(ShowsOn(wide, page, {80, 25}, large));
        ExpectColours(wide, PageColours({80, 25}, large));
    }
    for (e2e::Tmux* t : {&design, &wide}) {
        t->Keys({"Escape"});
        t->Settle();
        t->Keys({"Escape"});
        EXPECT_EQ(t->WaitExit(), 0);
    }
}

} // namespace
