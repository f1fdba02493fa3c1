// Find and go to end to end: "G", "/", "?" and "N" on a table of a million
// records, their prompts and messages on row 25 and the highlight in black
// on light grey; a file shorter than its header says; conditions and memo
// text on the sales sample; and Esc stopping a search through a sparse
// table of 40 GB.

#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tmux_harness.h"
#include "tools/dbfwriter.h"

namespace {

using e2e::Padded;
using e2e::Rendition;

constexpr Rendition RecordColours{11, 4};
constexpr Rendition HighlightColours{0, 7};

// The table of a million records: ten fields of 10, F1 to F10, field c of
// record r holding "r.c"; seven fields make a page.
constexpr long Million = 1000000;
constexpr int GridFields = 10;
constexpr int FieldsAPage = 7;
constexpr int RecordsAPage = 21;

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs dbfwrite with these arguments; true when it succeeded.
bool DbfWrite(const std::vector<std::string>& args) {
    std::string cmd = Quoted(e2e::DbfWritePath());
    for (const std::string& a : args)
        cmd += " " + Quoted(a);
    return std::system(cmd.c_str()) == 0;
}

// Polls Done until it holds; false after the timeout.
template <typename Done>
bool Poll(Done done, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string Row(e2e::Tmux& t, int row) {
    const auto rows = t.Rows();
    return row <= static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row - 1)] : "";
}

// Rows 1 to 24, which a message or a prompt on row 25 must leave alone.
std::vector<std::string> AboveRow25(e2e::Tmux& t) {
    auto rows = t.Rows();
    rows.resize(24);
    return rows;
}

::testing::AssertionResult RowBecomes(e2e::Tmux& t, int row, const std::string& text) {
    if (Poll([&] { return Row(t, row) == text; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row " << row << " never became \"" << text << "\"\n"
                                         << t.Screen();
}

// Row 25 with the prompt Label and the text typed after it, the cursor
// right after the text.
void ExpectPrompt(e2e::Tmux& t, const std::string& label, const std::string& text) {
    EXPECT_TRUE(RowBecomes(t, 25, Padded(label + text)));
    EXPECT_EQ(t.PaneFormat("cursor_flag"), "1");
    EXPECT_EQ(t.PaneFormat("cursor_x"), std::to_string(label.size() + text.size()));
    EXPECT_EQ(t.PaneFormat("cursor_y"), "24");
}

// Sends raw bytes, given in hexadecimal ("1b 5b 4d"), as a terminal would.
void SendHex(e2e::Tmux& t, const std::string& hex) {
    std::vector<std::string> args = {"send-keys", "-t", "0", "-H"};
    std::istringstream in(hex);
    for (std::string b; in >> b;)
        args.push_back(b);
    t.Command(args);
}

void Paste(e2e::Tmux& t, const std::string& text) {
    t.Command({"set-buffer", text});
    t.Command({"paste-buffer", "-p", "-t", "0"});
}

std::string GridCell(long record, int field) {
    std::string cell = std::to_string(record) + "." + std::to_string(field);
    cell.resize(10, ' ');
    return cell;
}

// Rows 2 to 23 of the page of records First to First + 20 from field
// FirstField on.
std::vector<std::string> GridPage(long first, int firstField) {
    const int lastField = std::min(firstField + FieldsAPage - 1, GridFields);
    std::string heading;
    for (int f = firstField; f <= lastField; ++f) {
        std::string name = "F" + std::to_string(f);
        name.resize(10, '-');
        heading += (f > firstField ? " " : "") + name;
    }
    std::vector<std::string> rows = {Padded(heading)};
    for (long r = first; r < first + RecordsAPage; ++r) {
        std::string row;
        for (int f = firstField; f <= lastField; ++f)
            row += (f > firstField ? " " : "") + GridCell(r, f);
        rows.push_back(Padded(row));
    }
    return rows;
}

std::string Position(long n, long count) {
    const std::string p = std::to_string(n) + " of " + std::to_string(count);
    return "Record: " + p + std::string(24 - p.size(), ' ');
}

// The million-record page from record First and field FirstField, with
// its position text.
void ExpectGridPage(e2e::Tmux& t, long first, int firstField) {
    const auto page = GridPage(first, firstField);
    EXPECT_TRUE(Poll([&] { return Row(t, 3) == page[1]; })) << t.Screen();
    t.Settle();
    const auto rows = t.Rows();
    ASSERT_GE(rows.size(), 25u);
    EXPECT_NE(rows[0].find(Position(first, Million)), std::string::npos) << rows[0];
    for (std::size_t i = 0; i < page.size(); ++i)
        EXPECT_EQ(rows[i + 1], page[i]) << "row " << i + 2;
}

// The colours of rows 3 to 23 as one letter a cell: "#" the highlight,
// "." the records' own, "?" anything else.
std::vector<std::string> ColourMap(e2e::Tmux& t) {
    const auto colours = t.AllColours();
    std::vector<std::string> map;
    for (std::size_t r = 2; r < 23; ++r) {
        std::string line;
        if (r < colours.size())
            for (const Rendition& cell : colours[r])
                line += cell == HighlightColours ? '#' : cell == RecordColours ? '.' : '?';
        map.push_back(line);
    }
    return map;
}

// Columns From to To of Row highlighted (Row 0: none), every other cell of
// the record area in the records' colours.
void ExpectHighlight(e2e::Tmux& t, int row, int from, int to) {
    std::vector<std::string> expected;
    for (int r = 3; r <= 23; ++r) {
        std::string line(80, '.');
        if (r == row)
            std::fill(line.begin() + from - 1, line.begin() + to, '#');
        expected.push_back(line);
    }
    if (Poll([&] { return ColourMap(t) == expected; }))
        return;
    const auto shown = ColourMap(t);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(shown[i], expected[i]) << "colours of row " << i + 3;
}

// The million-record table, written once for the tests that one run of
// this program holds.
class FindEndToEnd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<e2e::TempDir>("tabl-e2e-find");
        path_ = dir_->Path + "/million.dbf";
        written_ =
            DbfWrite({"grid", path_, std::to_string(Million), std::to_string(GridFields), "10"});
    }
    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override { ASSERT_TRUE(written_) << "dbfwrite failed for " << path_; }

    // Starts tabl on the table and keeps the key help of row 25.
    void Start() {
        t_.Start(e2e::TablPath() + " " + path_);
        ASSERT_TRUE(e2e::SettledOn(t_, Position(1, Million))) << t_.Screen();
        help_ = Row(t_, 25);
        ASSERT_NE(help_.find("^Home=Top & First"), std::string::npos) << help_;
    }

    void End() {
        t_.Keys({"Escape"});
        EXPECT_EQ(t_.WaitExit(), 0) << t_.Screen();
    }

    // A key that the browse page does not use: it only takes away what
    // the last key left.
    void NextKey() { t_.Type("z"); }

    static std::unique_ptr<e2e::TempDir> dir_;
    static std::string path_;
    static bool written_;
    e2e::Tmux t_;
    std::string help_;
};
std::unique_ptr<e2e::TempDir> FindEndToEnd::dir_;
std::string FindEndToEnd::path_;
bool FindEndToEnd::written_ = false;

struct GoToCase {
    const char* key;
    const char* digits;
    long first; // the window's first record after
    int row;    // the record's row
};
// From the field page of F2 to F8, which stays.
const GoToCase GoToCases[] = {
    {"G", "123456", 123456, 3},
    {"g", "999990", 999980, 13}, // inside the last full window
    {"G", "1000000", 999980, 23},
    {"g", "1", 1, 3},
};

TEST_F(FindEndToEnd, GoToStartsTheWindowAtTheRecordAndHighlightsItsRow) {
    ASSERT_NO_FATAL_FAILURE(Start());
    t_.Keys({"Right"});
    ASSERT_NO_FATAL_FAILURE(ExpectGridPage(t_, 1, 2));
    for (const GoToCase& c : GoToCases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.digits);
        t_.Type(c.key);
        ExpectPrompt(t_, "Go to record: ", "");
        t_.Type(c.digits);
        ExpectPrompt(t_, "Go to record: ", c.digits);
        t_.Keys({"Enter"});
        ASSERT_NO_FATAL_FAILURE(ExpectGridPage(t_, c.first, 2));
        ExpectHighlight(t_, c.row, 1, 80);
        EXPECT_EQ(Row(t_, 25), help_);
        EXPECT_EQ(t_.PaneFormat("cursor_flag"), "0");
        NextKey();
        ExpectHighlight(t_, 0, 0, 0);
        ASSERT_NO_FATAL_FAILURE(ExpectGridPage(t_, c.first, 2));
    }
    End();
}

TEST_F(FindEndToEnd, GoToARecordOutsideTheTableMovesNothing) {
    const char* const numbers[] = {"", "0", "1000001", "12345678", "9999999999"};
    ASSERT_NO_FATAL_FAILURE(Start());
    t_.Keys({"NPage"});
    ASSERT_NO_FATAL_FAILURE(ExpectGridPage(t_, 21, 1));
    const auto before = AboveRow25(t_);
    for (const std::string number : numbers) {
        SCOPED_TRACE("Go to \"" + number + "\"");
        t_.Type("G");
        t_.Type(number);
        ExpectPrompt(t_, "Go to record: ", number);
        t_.Keys({"Enter"});
        const std::string message = " No record" + (number.empty() ? "" : " " + number) +
                                    ": the table holds records 1 to 1000000";
        EXPECT_TRUE(RowBecomes(t_, 25, Padded(message)));
        t_.Settle();
        EXPECT_EQ(AboveRow25(t_), before) << t_.Screen();
        ExpectHighlight(t_, 0, 0, 0);
        NextKey();
        EXPECT_TRUE(RowBecomes(t_, 25, help_));
    }
    End();
}

// Each prompt: letters dropped from the record number, the text cut at
// its longest whether typed or pasted, Backspace, Ctrl+U, and Esc leaving
// the screen as it was.
struct PromptCase {
    const char* key;
    const char* label;
    bool digitsOnly;
    std::size_t longest;
};
const PromptCase PromptCases[] = {
    {"G", "Go to record: ", true, 10},
    {"/", "Find: ", false, 60},
    {"?", "Find backward: ", false, 60},
};

TEST_F(FindEndToEnd, PromptsKeepTheirTextWithinItsRulesAndEscCancels) {
    std::string typed;
    for (int i = 0; i < 70; ++i)
        typed += i % 2 == 0 ? static_cast<char>('0' + i % 10) : static_cast<char>('a' + i % 26);
    ASSERT_NO_FATAL_FAILURE(Start());
    t_.Keys({"Down"});
    ASSERT_NO_FATAL_FAILURE(ExpectGridPage(t_, 2, 1));
    const auto before = t_.Rows();
    for (const PromptCase& c : PromptCases) {
        SCOPED_TRACE(c.label);
        std::string kept;
        for (char ch : typed)
            if (!c.digitsOnly || (ch >= '0' && ch <= '9'))
                kept += ch;
        kept.resize(std::min(kept.size(), c.longest));
        t_.Type(c.key);
        t_.Type(typed);
        ExpectPrompt(t_, c.label, kept);
        t_.Keys({"BSpace"});
        ExpectPrompt(t_, c.label, kept.substr(0, kept.size() - 1));
        t_.Keys({"C-u"});
        ExpectPrompt(t_, c.label, "");
        Paste(t_, typed);
        ExpectPrompt(t_, c.label, kept);
        t_.Keys({"C-u"});
        t_.Type("42");
        ExpectPrompt(t_, c.label, "42");
        t_.Keys({"Escape"});
        EXPECT_TRUE(RowBecomes(t_, 25, help_));
        t_.Settle();
        EXPECT_EQ(t_.Rows(), before) << t_.Screen();
        EXPECT_EQ(t_.PaneFormat("cursor_flag"), "0");
    }
    End();
}

// Mouse reports that a terminal sends when an earlier program left mouse
// tracking on: neither the Esc they start with nor their other bytes reach
// a prompt.
TEST_F(FindEndToEnd, MouseReportsTypeNothingIntoAPrompt) {
    struct Case {
        const char* key;
        const char* label;
        const char* text;
        long first;
    };
    const Case cases[] = {
        {"/", "Find: ", "500000.3", 500000},
        {"G", "Go to record: ", "123456", 123456},
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        t_.Type(c.key);
        ExpectPrompt(t_, c.label, "");
        SendHex(t_, "1b 5b 3c 30 3b 31 30 3b 35 4d"); // SGR press at 10, 5
        SendHex(t_, "1b 5b 4d 20 21 21");             // X10 press at 1, 1
        t_.Type(c.text);
        ExpectPrompt(t_, c.label, c.text);
        t_.Keys({"Enter"});
        ASSERT_NO_FATAL_FAILURE(ExpectGridPage(t_, c.first, 1));
        EXPECT_EQ(Row(t_, 25), help_);
    }
    End();
}

struct FindCase {
    const char* text;
    long first;     // the window after
    int firstField; // its field page
    int row;        // the match's row and columns
    int from;
    int to;
};
// From record 500000, put at the top by "G", on the field page of F2 to
// F8, each search going on from the match before it.
const FindCase FindCases[] = {
    {"500000.3", 500000, 2, 3, 12, 19}, // the top record is searched; the page stays
    {"999999.9", 999980, 9, 22, 1, 8},  // in the last full window, on F9's page
    {"1000000.1", 999980, 1, 23, 1, 9}, // F1 before F10 in the same record
};

TEST_F(FindEndToEnd, FindStartsTheWindowAtTheMatchAndHighlightsItsCharacters) {
    ASSERT_NO_FATAL_FAILURE(Start());
    t_.Keys({"Right"});
    t_.Type("G500000");
    t_.Keys({"Enter"});
    ASSERT_NO_FATAL_FAILURE(ExpectGridPage(t_, 500000, 2));
    for (const FindCase& c : FindCases) {
        SCOPED_TRACE(std::string("find ") + c.text);
        t_.Type("/");
        ExpectPrompt(t_, "Find: ", "");
        t_.Type(c.text);
        ExpectPrompt(t_, "Find: ", c.text);
        t_.Keys({"Enter"});
        ASSERT_NO_FATAL_FAILURE(ExpectGridPage(t_, c.first, c.firstField));
        ExpectHighlight(t_, c.row, c.from, c.to);
        EXPECT_EQ(Row(t_, 25), help_);
        EXPECT_EQ(t_.PaneFormat("cursor_flag"), "0");
        NextKey();
        ExpectHighlight(t_, 0, 0, 0);
    }
    End();
}

// One key of a run of searches: Key, then Text and Enter into its prompt
// (nullptr: no prompt); what the window, the highlight and row 25 show
// after it, and after the next key.
struct SearchStep {
    const char* key;
    const char* text;
    long first;
    int row; // the highlight's row and columns (0: none)
    int from;
    int to;
    const char* message; // row 25 ("": the key help)
};
const SearchStep SearchSteps[] = {
    {"N", nullptr, 1, 0, 0, 0, "No previous search"},
    {"/", "", 1, 0, 0, 0, "No previous search"},
    {"?", "", 1, 0, 0, 0, "No previous search"},
    {"/", "00.2", 100, 3, 13, 16, ""},
    {"n", nullptr, 200, 3, 13, 16, ""},
    {"?", "", 100, 3, 13, 16, ""}, // the last text, backward
    {"N", nullptr, 100, 0, 0, 0, "Not found (searched to the first record)"},
    {"/", "zzz", 100, 0, 0, 0, "Not found (searched to the last record)"},
    {"?", "99.3", 99, 3, 23, 26, ""},
};

TEST_F(FindEndToEnd, NAndAnEmptyTextSearchAgainUntilAnEndIsReached) {
    ASSERT_NO_FATAL_FAILURE(Start());
    int index = 0;
    for (const SearchStep& s : SearchSteps) {
        SCOPED_TRACE("step " + std::to_string(++index) + ": " + s.key + " " +
                     (s.text != nullptr ? s.text : ""));
        const auto before = AboveRow25(t_);
        t_.Type(s.key);
        if (s.text != nullptr) {
            const std::string label = std::string(s.key) == "?" ? "Find backward: " : "Find: ";
            ExpectPrompt(t_, label, "");
            t_.Type(s.text);
            ExpectPrompt(t_, label, s.text);
            t_.Keys({"Enter"});
        }
        const std::string message = *s.message != '\0' ? Padded(std::string(" ") + s.message) : "";
        if (!message.empty()) {
            EXPECT_TRUE(RowBecomes(t_, 25, message));
            t_.Settle();
            EXPECT_EQ(AboveRow25(t_), before) << t_.Screen();
        } else {
            ASSERT_NO_FATAL_FAILURE(ExpectGridPage(t_, s.first, 1));
            EXPECT_EQ(Row(t_, 25), help_);
        }
        ExpectHighlight(t_, s.row, s.from, s.to);
        NextKey();
        EXPECT_TRUE(RowBecomes(t_, 25, help_));
        ExpectHighlight(t_, 0, 0, 0);
        ASSERT_NO_FATAL_FAILURE(ExpectGridPage(t_, s.first, 1));
    }
    End();
}

// A table whose header counts 1000 records while the file holds 990 and
// part of the next.
TEST(FindShortFile, NotFoundSaysWhereTheFileEnds) {
    e2e::TempDir dir("tabl-e2e-find-short");
    dbfwriter::Table table = dbfwriter::GridTable(1000, 3);
    const std::size_t header = 32 + 32 * 3 + 1;
    const std::size_t record = 1 + 3 * 10;
    const std::string path = dir.Put("short.dbf", table);
    e2e::Tmux t;
    t.Start(e2e::TablPath() + " " + path);
    ASSERT_TRUE(e2e::SettledOn(t, Position(1, 1000))) << t.Screen();
    // Cut as it is shown.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(header + 990 * record + record / 2)), 0);
    const std::string help = Row(t, 25);
    const auto before = AboveRow25(t);
    t.Type("/zzz");
    ExpectPrompt(t, "Find: ", "zzz");
    t.Keys({"Enter"});
    EXPECT_TRUE(RowBecomes(t, 25, Padded(" Not found: the file ends at record 990 of 1000")));
    t.Settle();
    EXPECT_EQ(AboveRow25(t), before) << t.Screen();
    t.Type("z");
    EXPECT_TRUE(RowBecomes(t, 25, help));
    t.Keys({"Escape"});
    EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
}

// Columns From to To of Row in the highlight, the cells beside them not.
void ExpectCellsHighlighted(e2e::Tmux& t, int row, int from, int to) {
    EXPECT_TRUE(Poll([&] { return t.Colours(row, from) == HighlightColours; })) << t.Screen();
    for (int c = from; c <= to; ++c)
        EXPECT_EQ(t.Colours(row, c), HighlightColours) << "row " << row << " column " << c;
    EXPECT_NE(t.Colours(row, from - 1), HighlightColours) << "row " << row;
    EXPECT_NE(t.Colours(row, to + 1), HighlightColours) << "row " << row;
}

// The row (3 to 23) whose text holds Text, 0 for none.
int RowHolding(e2e::Tmux& t, const std::string& text) {
    const auto rows = t.Rows();
    for (int r = 3; r <= 23 && r <= static_cast<int>(rows.size()); ++r)
        if (rows[static_cast<std::size_t>(r - 1)].find(text) != std::string::npos)
            return r;
    return 0;
}

// The sales sample: plain text that only a memo holds (record 3's notes),
// its cell marked on the page; Enter shows the memo's line with the match
// highlighted, N the next record whose notes hold it; then a condition on
// fields marks their cells, and one that does not parse says why.
TEST(FindConditions, TextInAMemoAndFieldConditionsOnTheSalesSample) {
    e2e::Tmux t;
    t.Start(e2e::TablPath() + " " + e2e::SamplesDir() + "/sales.dbf");
    ASSERT_TRUE(e2e::SettledOn(t, Position(1, 250))) << t.Screen();
    const std::string help = Row(t, 25);
    t.Type("/Tax-exempt");
    ExpectPrompt(t, "Find: ", "Tax-exempt");
    t.Keys({"Enter"});
    ASSERT_TRUE(e2e::SettledOn(t, Position(3, 250))) << t.Screen();
    // NOTES, the last column, 69 to 78.
    ExpectCellsHighlighted(t, 3, 69, 78);
    EXPECT_EQ(Row(t, 25), help);
    // The view: the names 8 columns wide, the values from column 10; the
    // memo's first line on row 9, after the six fields.
    t.Keys({"Enter"});
    ASSERT_TRUE(e2e::SettledOn(t, "Value")) << t.Screen();
    EXPECT_NE(Row(t, 1).find("Record: 3 of 250"), std::string::npos) << Row(t, 1);
    EXPECT_EQ(Row(t, 9), Padded("NOTES    Tax-exempt: certificate on file."));
    ExpectCellsHighlighted(t, 9, 10, 19);
    // Nothing more in this memo: the next record whose notes hold it.
    t.Type("n");
    ASSERT_TRUE(e2e::SettledOn(t, "Record: 16 of 250")) << t.Screen();
    const int row = RowHolding(t, "Tax-exempt");
    ASSERT_NE(row, 0) << t.Screen();
    const int column = static_cast<int>(Row(t, row).find("Tax-exempt")) + 1;
    ExpectCellsHighlighted(t, row, column, column + 9);
    t.Keys({"Escape"});
    ASSERT_TRUE(e2e::SettledOn(t, "^PgUp")) << t.Screen();
    EXPECT_NE(Row(t, 1).find(Position(16, 250)), std::string::npos) << Row(t, 1);
    // West and unpaid after record 16: record 46, its REGION (35 to 42)
    // and PAID (64) marked.
    t.Type("/REGION = West and not PAID");
    t.Keys({"Enter"});
    ASSERT_TRUE(e2e::SettledOn(t, Position(46, 250))) << t.Screen();
    ExpectCellsHighlighted(t, 3, 35, 42);
    ExpectCellsHighlighted(t, 3, 64, 64);
    t.Type("z");
    t.Type("/REGON = West");
    t.Keys({"Enter"});
    EXPECT_TRUE(RowBecomes(t, 25, Padded(" Condition: no field REGON (column 1)")));
    EXPECT_NE(Row(t, 1).find(Position(46, 250)), std::string::npos) << Row(t, 1);
    t.Keys({"Escape"});
    EXPECT_TRUE(RowBecomes(t, 25, help));
    t.Keys({"q"});
    EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
}

// Ten million records of 4001 bytes, written only at their two ends: a
// search for a text that is not there reads 40 GB of holes, which takes
// seconds. The progress shows and moves on; Esc ends the search where it
// had got to, long before the end, with the window as it was.
TEST(FindSparse, EscStopsALongSearchAndLeavesTheWindow) {
    constexpr long Records = 10000000;
    e2e::TempDir dir("tabl-e2e-find-sparse");
    const std::string path = dir.Path + "/sparse.dbf";
    ASSERT_TRUE(DbfWrite({"grid", path, std::to_string(Records), "16", "250", "--sparse"}));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    if (static_cast<std::int64_t>(st.st_blocks) * 512 > (std::int64_t{64} << 20))
        GTEST_SKIP() << "the file system does not keep sparse files";

    e2e::Tmux t;
    t.Start(e2e::TablPath() + " " + path);
    ASSERT_TRUE(e2e::SettledOn(t, Position(1, Records))) << t.Screen();
    const std::string help = Row(t, 25);
    const auto before = AboveRow25(t);
    t.Type("/zzz");
    ExpectPrompt(t, "Find: ", "zzz");
    t.Keys({"Enter"});

    static const std::regex progress(R"(^ Searching: (\d+) %   Esc stops *$)");
    auto percentShown = [&] {
        std::smatch m;
        const std::string row = Row(t, 25);
        return std::regex_match(row, m, progress) ? std::stoi(m[1]) : -1;
    };
    int first = -1;
    ASSERT_TRUE(Poll([&] { return (first = percentShown()) >= 0; })) << t.Screen();
    int later = -1;
    EXPECT_TRUE(Poll([&] {
        later = percentShown();
        return later > first;
    })) << "the progress stayed at "
        << first << " %\n"
        << t.Screen();
    t.Keys({"Escape"});

    static const std::regex stopped(R"(^ Search stopped at record (\d+) *$)");
    std::smatch m;
    std::string row;
    ASSERT_TRUE(Poll([&] { return std::regex_match(row = Row(t, 25), m, stopped); })) << t.Screen();
    const long reached = std::stol(m[1]);
    EXPECT_LT(reached, Records);
    // Not before where the progress had got to.
    EXPECT_GE(reached, std::max(first, later) * (Records / 100));
    EXPECT_LT(std::max(first, later), 100);
    EXPECT_EQ(AboveRow25(t), before) << t.Screen();
    t.Type("z");
    EXPECT_TRUE(RowBecomes(t, 25, help));
    EXPECT_EQ(AboveRow25(t), before) << t.Screen();
    t.Keys({"Escape"});
    EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
}

} // namespace
