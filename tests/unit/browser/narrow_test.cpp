// The views on a screen narrower than the design's (--fit down to 40 x 12)
// and across a resize over 80 columns: the record view's two columns, the
// structure list cut at the edge, the help screen's lines of keys and of
// what they do (read whole by scrolling), and the prompt's last row.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "browser_fixture.h"

namespace {

using namespace browser_test;

constexpr std::uint16_t KeySlash = 0x352F;

std::string RowText(int row) {
    std::string s = screen::readback::DumpText(row, row);
    s.pop_back();
    return s;
}

// S padded with blanks to Cols characters (the texts here are ASCII).
std::string Wide(std::string s, int cols) {
    s.resize(static_cast<std::size_t>(cols), ' ');
    return s;
}

// What the screen showed each time the key loop waited with no key
// queued (after each step of a script): its size, every row's text and the
// cursor; then the script's next step queues more (none left: the queue's
// Esc).
struct Look {
    int Cols = 0;
    int Rows = 0;
    std::vector<std::string> Text;
    int CursorX = 0;
};
struct Looking {
    std::vector<std::function<void()>> Script;
    std::size_t Next = 0;
    std::vector<Look> Seen;
};
Looking Looks;

void LookAndGoOn() {
    Look look{screen::ScreenCols, screen::ScreenRows, {}, screen::readback::Window().CursorX};
    for (int row = 1; row <= screen::ScreenRows; ++row)
        look.Text.push_back(RowText(row));
    Looks.Seen.push_back(look);
    if (Looks.Next < Looks.Script.size())
        Looks.Script[Looks.Next++]();
}

std::function<void()> Keys(std::vector<std::uint16_t> keys) {
    return [keys] {
        for (std::uint16_t k : keys)
            screen::headless::PushKeys({k});
    };
}
std::function<void()> Resize(int cols, int rows) {
    return [=] { screen::headless::PushResize(cols, rows); };
}

class Narrow : public BrowserTest {
  protected:
    void SetUp() override {
        BrowserTest::SetUp();
        Looks = {};
    }
    void TearDown() override {
        screen::headless::SetRefill(nullptr);
        screen::headless::SetTerminalSize(80, 25);
        BrowserTest::TearDown();
    }

    // T opened on a terminal of Cols x Rows with --fit, then the page's key
    // loop with the script's steps, a look after each.
    void Browse(const dbfwriter::Table& t, int cols, int rows,
                std::vector<std::function<void()>> script) {
        Reopen(t);
        screen::FitTerminal(true);
        screen::headless::SetTerminalSize(cols, rows);
        ASSERT_TRUE(screen::TakeOver());
        browser::SetKeyHelpArrows();
        Looks = {};
        Looks.Script = std::move(script);
        screen::headless::SetRefill(LookAndGoOn);
        if (!Looks.Script.empty())
            Looks.Script[Looks.Next++]();
        browser::BrowseTable(state_);
        screen::headless::SetRefill(nullptr);
    }
};

// --- The record view

// A table whose first field's name is longer than half of 40 columns and
// whose value breaks at its words.
constexpr std::string_view LongName = "THE_NAME_OF_THIS_FIELD_IS_LONG";
constexpr std::string_view LongValue = "one two three four five six seven eight nine ten eleven";

dbfwriter::Table LongNameTable() {
    dbfwriter::Table t;
    t.Version = 0x04; // dBASE 7: names of up to 31 characters
    t.Fields = {{std::string(LongName), 'C', 60, 0}, {"ID", 'N', 5, 0}};
    t.Records = {dbfwriter::RecordOf(t, {std::string(LongValue), "7"})};
    return t;
}

TEST_F(Narrow, TheRecordViewKeepsBothColumnsAndIsLaidOutAgainAtEachSize) {
    // The name column is the names' width, at most half the screen; the
    // value takes the rest, broken after its last blank that fits.
    struct Case {
        int cols, rows;
        std::size_t names;
        std::vector<std::string> lines; // of the value, one a row
    };
    const Case cases[] = {
        {80, 25, 30, {"one two three four five six seven eight nine ten", "eleven"}},
        {40, 12, 19, {"one two three four", "five six seven eight", "nine ten eleven"}},
        {100, 30, 30, {std::string(LongValue)}},
        {60, 20, 29, {"one two three four five six", "seven eight nine ten eleven"}},
        {30, 10, 19, {"one two three four", "five six seven eight", "nine ten eleven"}},
        {79, 24, 30, {"one two three four five six seven eight nine ten", "eleven"}},
    };
    // Opened at the first size, then a resize to each of the others.
    std::vector<std::function<void()>> script = {Keys({KeyEnter})};
    for (std::size_t i = 1; i < std::size(cases); ++i)
        script.push_back(Resize(cases[i].cols, cases[i].rows));
    Browse(LongNameTable(), 80, 25, script);
    ASSERT_GE(Looks.Seen.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Look& look = Looks.Seen[i];
        const std::string ctx = std::to_string(c.cols) + "x" + std::to_string(c.rows);
        const int cols = std::max(c.cols, 40);
        ASSERT_EQ(look.Cols, cols) << ctx;
        ASSERT_EQ(look.Rows, std::max(c.rows, 12)) << ctx;
        const std::size_t value = static_cast<std::size_t>(cols) - c.names - 1;
        EXPECT_EQ(look.Text[1],
                  "Field" + std::string(c.names - 5, '-') + " Value" + std::string(value - 5, '-'))
            << ctx;
        std::vector<std::string> expected;
        for (std::size_t k = 0; k < c.lines.size(); ++k)
            expected.push_back(Wide(
                (k == 0 ? std::string(LongName.substr(0, c.names)) : std::string(c.names, ' ')) +
                    " " + c.lines[k],
                cols));
        expected.push_back(Wide("ID" + std::string(c.names - 2, ' ') + "     7", cols));
        for (std::size_t k = 0; k < expected.size(); ++k)
            EXPECT_EQ(look.Text[2 + k], expected[k]) << ctx << " row " << 3 + k;
        EXPECT_EQ(look.Text[2 + expected.size()], Wide("", cols)) << ctx;
    }
}

// --- The structure list

TEST_F(Narrow, TheStructureListIsCutAtTheScreensEdgeAndPagesByItsRows) {
    // 30 fields (Visual FoxPro's, whose heading names the dialect from
    // column 49 where there is room), no records: the list is the only view.
    dbfwriter::Table t = GridTable(0, 30);
    t.Version = 0x30;
    struct Case {
        int cols, rows;
        std::vector<std::uint16_t> keys;
        int top;
    };
    const Case cases[] = {
        {40, 12, {}, 1},
        {40, 12, {KeyPgDn}, 9},
        {40, 12, {KeyEnd}, 23},
        {40, 12, {KeyEnd, KeyUp}, 22},
        {40, 12, {KeyDown, KeyPgUp}, 1},
        {48, 20, {KeyPgDn}, 15},
    };
    for (const Case& c : cases) {
        const std::string ctx = std::to_string(c.cols) + "x" + std::to_string(c.rows) + " after " +
                                std::to_string(c.keys.size()) + " keys";
        Browse(t, c.cols, c.rows, {Keys(c.keys)});
        ASSERT_EQ(Looks.Seen.size(), 1u) << ctx;
        const Look& look = Looks.Seen[0];
        ASSERT_EQ(look.Cols, c.cols) << ctx;
        EXPECT_EQ(look.Text[1], Wide(std::string(" No.      Name       Type     Length  Decimals")
                                         .substr(0, static_cast<std::size_t>(c.cols)),
                                     c.cols))
            << ctx;
        for (int row = 3; row <= c.rows - 2; ++row) {
            const int n = c.top + row - 3;
            char line[64];
            std::snprintf(line, sizeof line, " %3d   %-12sCharacter    %3d", n,
                          ("F" + std::to_string(n)).c_str(), 10);
            EXPECT_EQ(look.Text[static_cast<std::size_t>(row - 1)], Wide(line, c.cols))
                << ctx << " row " << row;
        }
    }
}

// --- The help screen

// The help screen's lines at 40 x 12 as scrolling one line at a time
// reveals them: the first page, then the new last line after each Down.
struct Transcript {
    std::vector<std::string> Lines;
    std::vector<std::string> Problems;
};

Transcript ReadHelpByScrolling() {
    Transcript t;
    const std::vector<Look>& seen = Looks.Seen;
    for (int row = 3; row <= 10; ++row)
        t.Lines.push_back(seen[0].Text[static_cast<std::size_t>(row - 1)]);
    for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
        if (seen[i].Text == seen[i - 1].Text)
            continue;
        // Down moved every line up by one.
        for (int row = 3; row < 10; ++row)
            if (seen[i].Text[static_cast<std::size_t>(row - 1)] !=
                seen[i - 1].Text[static_cast<std::size_t>(row)])
                t.Problems.push_back("Down " + std::to_string(i) + " row " + std::to_string(row));
        t.Lines.push_back(seen[i].Text[9]);
    }
    return t;
}

std::string PlaceName(browser::HelpPlace place) {
    constexpr std::array<const char*, 5> names = {"Page", "Record view", "Prompts", "Lists",
                                                  "Options"};
    return names[static_cast<std::size_t>(place)];
}

std::size_t Indent(const std::string& line) {
    const std::size_t at = line.find_first_not_of(' ');
    return at == std::string::npos ? line.size() : at;
}

std::string Trimmed(const std::string& line) {
    const std::size_t end = line.find_last_not_of(' ');
    return end == std::string::npos ? "" : line.substr(Indent(line), end + 1 - Indent(line));
}

TEST_F(Narrow, TheHelpScreenShowsEachRowAsItsKeysThenWhatTheyDoAndScrollsOverEveryLine) {
    const auto rows = browser::HelpRows();
    std::vector<std::function<void()>> script = {Keys({KeyF1})};
    for (std::size_t i = 0; i < 4 * rows.size(); ++i)
        script.push_back(Keys({KeyDown}));
    Browse(GridTable(100, 30), 40, 12, script);
    ASSERT_GT(Looks.Seen.size(), script.size());
    EXPECT_EQ(Looks.Seen[0].Text[1], Wide(" Keys (a letter in either case)", 40));
    const Transcript t = ReadHelpByScrolling();
    EXPECT_EQ(t.Problems, std::vector<std::string>{});
    // Each place's name at column 2 before its first row; each row's keys
    // at column 4, then what they do at column 8, in lines broken only at
    // blanks and as full as 33 columns allow.
    std::size_t at = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string ctx = "row " + std::to_string(i) + " '" + std::string(rows[i].Keys) + "'";
        ASSERT_LT(at, t.Lines.size()) << ctx;
        if (i == 0 || rows[i - 1].Place != rows[i].Place) {
            EXPECT_EQ(t.Lines[at++], Wide(" " + PlaceName(rows[i].Place), 40)) << ctx;
            ASSERT_LT(at, t.Lines.size()) << ctx;
        }
        EXPECT_EQ(t.Lines[at++], Wide("   " + std::string(rows[i].Keys), 40)) << ctx;
        std::string does;
        std::vector<std::string> parts;
        while (at < t.Lines.size() && Indent(t.Lines[at]) == 7) {
            parts.push_back(Trimmed(t.Lines[at]));
            does += (does.empty() ? "" : " ") + parts.back();
            ++at;
        }
        EXPECT_EQ(does, rows[i].Does) << ctx;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            EXPECT_LE(parts[k].size(), 33u) << ctx;
            const std::size_t nextWord =
                k + 1 < parts.size() ? std::min(parts[k + 1].find(' '), parts[k + 1].size()) : 0;
            if (k + 1 < parts.size()) {
                EXPECT_GT(parts[k].size() + 1 + nextWord, 33u)
                    << ctx << ": '" << parts[k + 1] << "' would fit after '" << parts[k] << "'";
            }
        }
    }
    EXPECT_EQ(at, t.Lines.size()) << "lines after the last row";
    // The page keys move over the same lines: 8 to a page, the last page
    // ending with the last line.
    const std::size_t last = t.Lines.size() - 8;
    struct Case {
        std::vector<std::uint16_t> keys;
        std::size_t top;
    };
    const Case cases[] = {
        {{KeyPgDn}, 8},         {{KeyPgDn, KeyPgDn}, 16},    {{KeyPgDn, KeyPgUp}, 0},
        {{KeyEnd}, last},       {{KeyEnd, KeyUp}, last - 1}, {{KeyEnd, KeyPgUp}, last - 8},
        {{KeyEnd, KeyHome}, 0}, {{KeyEnd, KeyPgDn}, last},
    };
    for (const Case& c : cases) {
        std::vector<std::uint16_t> keys = {KeyF1};
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        Browse(GridTable(100, 30), 40, 12, {Keys(keys)});
        const std::string ctx = "top " + std::to_string(c.top);
        ASSERT_GE(Looks.Seen.size(), 1u) << ctx;
        for (std::size_t k = 0; k < 8; ++k)
            EXPECT_EQ(Looks.Seen[0].Text[2 + k], t.Lines[c.top + k]) << ctx << " line " << k;
    }
}

// Three parts at the design's columns 2, 14 and 37, in Cols columns.
std::string Columns(const std::string& place, std::string_view keys, std::string_view does,
                    int cols) {
    std::string line(255, ' ');
    line.replace(1, place.size(), place);
    line.replace(13, keys.size(), keys);
    line.replace(36, does.size(), does);
    return line.substr(0, static_cast<std::size_t>(cols));
}

// Help row I in three columns, as on the design's screen.
std::string ThreeColumns(std::size_t i, int cols) {
    const auto rows = browser::HelpRows();
    const bool first = i == 0 || rows[i - 1].Place != rows[i].Place;
    return Columns(first ? PlaceName(rows[i].Place) : "", rows[i].Keys, rows[i].Does, cols);
}

TEST_F(Narrow, AResizeAcross80ColumnsKeepsTheHelpScreensTopRow) {
    const auto rows = browser::HelpRows();
    Browse(GridTable(100, 30), 100, 30,
           {Keys({KeyF1, KeyDown, KeyDown, KeyDown}), Resize(60, 20), Resize(90, 25),
            Resize(40, 12), Keys({KeyEnd}), Resize(100, 30)});
    ASSERT_GE(Looks.Seen.size(), 6u);
    const std::vector<Look>& seen = Looks.Seen;
    // 100 x 30: three columns from row 3 of the table.
    EXPECT_EQ(seen[0].Text[1], Columns("Where", "Keys", "Does (a letter in either case)", 100));
    EXPECT_EQ(seen[0].Text[2], ThreeColumns(3, 100));
    // 60 x 20: the same row on top, as its keys line.
    EXPECT_EQ(seen[1].Cols, 60);
    EXPECT_EQ(seen[1].Text[1], Wide(" Keys (a letter in either case)", 60));
    EXPECT_EQ(seen[1].Text[2], Wide("   " + std::string(rows[3].Keys), 60));
    EXPECT_EQ(seen[1].Text[3], Wide("       " + std::string(rows[3].Does), 60));
    // 90 x 25: three columns again.
    EXPECT_EQ(seen[2].Cols, 90);
    EXPECT_EQ(seen[2].Text[2], ThreeColumns(3, 90));
    // 40 x 12, End: the last line ends what the last row does.
    EXPECT_EQ(seen[4].Cols, 40);
    const std::string lastLine = Trimmed(seen[4].Text[9]);
    const std::string_view lastDoes = rows.back().Does;
    EXPECT_TRUE(lastDoes.ends_with(lastLine)) << lastLine;
    // 100 x 30 from there: the last page of three columns.
    EXPECT_EQ(seen[5].Cols, 100);
    EXPECT_EQ(seen[5].Text[27], ThreeColumns(rows.size() - 1, 100));
    EXPECT_EQ(seen[5].Text[2], ThreeColumns(rows.size() - 26, 100));
}

// --- The prompt's last row

TEST_F(Narrow, APromptWiderThanTheRowShowsItsEndWhereItIsTyped) {
    // "Find: " leaves 33 of 40 columns for the text.
    struct Case {
        std::u32string typed;
        std::string shown; // after the label, UTF-8
        int cursor;
    };
    const std::u32string alphabet = U"abcdefghijklmnopqrstuvwxyz0123456789";
    std::string days;
    for (int i = 0; i < 16; ++i)
        days += "\xE6\x97\xA5"; // U+65E5, two columns wide
    const Case cases[] = {
        {U"abc", "abc", 10},
        {alphabet.substr(0, 33), "abcdefghijklmnopqrstuvwxyz0123456", 40},
        {alphabet, "defghijklmnopqrstuvwxyz0123456789", 40},
        // Wide characters: as many of the last as 33 columns hold.
        {std::u32string(20, U'\u65E5'), days, 39},
    };
    for (const Case& c : cases) {
        const std::string ctx = std::to_string(c.typed.size()) + " characters";
        Browse(GridTable(100, 3), 40, 12,
               {[&] {
                    screen::headless::PushKeys({KeySlash});
                    screen::headless::PushText(c.typed);
                },
                Keys({KeyEsc})});
        ASSERT_GE(Looks.Seen.size(), 1u) << ctx;
        const Look& look = Looks.Seen[0];
        EXPECT_EQ(look.Text[11], "Find: " + c.shown + std::string(40u - (c.cursor - 1u), ' '))
            << ctx;
        EXPECT_EQ(look.CursorX, c.cursor) << ctx;
    }
}

} // namespace
