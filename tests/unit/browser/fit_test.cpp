// --fit: the grid as large as the terminal at the take-over and the page
// laid out for it (title, headings, record area, key help), the movement
// keys and the structure list at their edges, the endings and the error
// report on its last rows, the prompts' last row, a resize laying the page
// out again, and a terminal that is ignored without --fit.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "browser_fixture.h"

namespace {

// The fixture, the key words and the dump rows.
using namespace browser_test;

constexpr std::uint16_t KeyLeft = 0x4B00;
constexpr std::uint16_t KeyRight = 0x4D00;
constexpr std::uint16_t KeyCtrlLeft = 0x7300;
constexpr std::uint16_t KeyCtrlRight = 0x7400;
constexpr std::uint16_t KeyCtrlHome = 0x7700;
constexpr std::uint16_t KeyCtrlEnd = 0x7500;
constexpr std::uint16_t KeyCtrlPgUp = 0x8400;
constexpr std::uint16_t KeyCtrlPgDn = 0x7600;

// A terminal's size and what a page holds on it: GridTable's fields of 10
// side by side, each after a blank, and records of one row each.
struct Size {
    int Cols;
    int Rows;
    int Fields;
    int Records;
};
constexpr std::array<Size, 4> Sizes = {{
    {80, 25, 7, 21},
    {132, 43, 12, 39},
    {200, 60, 18, 56},
    {255, 255, 23, 251},
}};

// Screens narrower or lower than the design's, and two on either side of
// its 80 columns, that the resizes pass through.
constexpr std::array<Size, 5> OtherSizes = {{
    {60, 20, 5, 16},
    {40, 12, 3, 8},
    {79, 24, 7, 20},
    {90, 25, 8, 21},
    {100, 30, 9, 26},
}};

const Size& SizeOf(int cols, int rows) {
    for (std::span<const Size> sizes :
         {std::span<const Size>(Sizes), std::span<const Size>(OtherSizes)})
        for (const Size& s : sizes)
            if (s.Cols == cols && s.Rows == rows)
                return s;
    ADD_FAILURE() << "no size " << cols << "x" << rows;
    return Sizes[0];
}

std::string Name(int cols, int rows) {
    return std::to_string(cols) + "x" + std::to_string(rows);
}

std::string KeyWord(std::uint16_t key) {
    char word[8];
    std::snprintf(word, sizeof word, "%04X", key);
    return word;
}

// One step of a script: a key, or (Key 0) a resize of the terminal.
struct Step {
    Step(std::uint16_t key) : Key(key) {}
    std::uint16_t Key = 0;
    int Cols = 0;
    int Rows = 0;
};
Step Resize(int cols, int rows) {
    Step s(0);
    s.Cols = cols;
    s.Rows = rows;
    return s;
}

// --- Rows as the grid holds them, and as the design lays them out

// Row as text; the rows compared here are ASCII.
std::string RowText(int row) {
    std::string s = screen::readback::DumpText(row, row);
    if (!s.empty())
        s.pop_back();
    return s;
}

// Row as code page 437 bytes, over the whole width.
std::string RowBytes(int row) {
    std::string out;
    for (int col = 1; col <= screen::ScreenCols; ++col)
        out += static_cast<char>(screen::readback::CharAt(row, col));
    return out;
}

// The attribute runs of columns 1 to Last of Row, as DumpAttrs writes them.
std::string AttrRuns(int row, int last) {
    std::string out;
    int start = 1;
    for (int col = 2; col <= last + 1; ++col) {
        if (col <= last &&
            screen::readback::AttrAt(row, col) == screen::readback::AttrAt(row, start))
            continue;
        char run[32];
        std::snprintf(run, sizeof run, "%s%d-%d:%02X", out.empty() ? "" : " ", start, col - 1,
                      screen::readback::AttrAt(row, start));
        out += run;
        start = col;
    }
    return out;
}

std::string Wide(std::string s, int cols = screen::ScreenCols) {
    s.resize(static_cast<std::size_t>(cols), ' ');
    return s;
}

// One attribute over the whole row.
std::string WholeRow(std::uint8_t attr, int cols = screen::ScreenCols) {
    char run[32];
    std::snprintf(run, sizeof run, "1-%d:%02X", cols, attr);
    return run;
}

// The headings and a record's row of GridTable's fields First to Last.
std::string GridHeading(int first, int last, int cols = screen::ScreenCols) {
    std::string s;
    for (int f = first; f <= last; ++f) {
        std::string heading = "F" + std::to_string(f);
        heading.resize(10, '-');
        s += (f > first ? " " : "") + heading;
    }
    return Wide(s, cols);
}
std::string GridRecord(std::int32_t record, int first, int last, int cols = screen::ScreenCols) {
    std::string s;
    for (int f = first; f <= last; ++f) {
        std::string cell = "r" + std::to_string(record) + "f" + std::to_string(f);
        cell.resize(10, ' ');
        s += (f > first ? " " : "") + cell;
    }
    return Wide(s, cols);
}

// The title line of a table named Name (written on Date, 5/4/92 by
// default) with the record position Position, in the design's columns and
// cut at the right edge of a narrower screen.
std::string TitleRow(const std::string& name, const std::string& position,
                     const std::string& date = " 5/ 4/92") {
    std::string s = Wide("", std::max<int>(screen::ScreenCols, 80));
    s[1] = '\x10';
    s.replace(3, name.size(), name);
    s[16] = '\x11';
    s.replace(21, 13, "Last Updated:");
    s.replace(35, 8, date);
    s.replace(47, 7, "Record:");
    s.replace(55, position.size(), position);
    return Wide(s);
}

// The key help as the design draws it in its 80 columns, and its
// attributes (36 the text, 3E the key names).
const std::string KeyHelpRow1 = " Keys: \x1B \x18 \x19 \x1A <Esc> Q  \xBA  Home=First field \xBA"
                                "  End=Last Field \xBA PgUp PgDn (recs)";
const std::string KeyHelpRow2 = "       ^\x1B ^\x1A =Pg fields \xBA ^Home=Top & First \xBA"
                                " ^End=Bot & Last \xBA ^PgUp ^PgDn     ";
const std::string KeyHelpAttrs1 = "1-7:36 8-8:3E 9-9:36 10-10:3E 11-11:36 12-12:3E 13-13:36 "
                                  "14-14:3E 15-15:36 16-20:3E 21-21:36 22-22:3E 23-27:36 "
                                  "28-31:3E 32-47:36 48-50:3E 51-64:36 65-68:3E 69-69:36 "
                                  "70-73:3E 74-80:36";
const std::string KeyHelpAttrs2 = "1-7:36 8-9:3E 10-10:36 11-12:3E 13-26:36 27-31:3E 32-46:36 "
                                  "47-50:3E 51-64:36 65-69:3E 70-70:36 71-75:3E 76-80:36";

// The key help's attributes when the last run reaches column Cols.
std::string KeyHelpAttrsTo(std::string runs, int cols) {
    runs.replace(runs.rfind("-80:"), 4, "-" + std::to_string(cols) + ":");
    return runs;
}

// The key help's attributes as far as a screen of Cols columns (fewer
// than 80) shows them: the runs from column Cols + 1 on dropped, the one
// across it cut there.
std::string KeyHelpAttrsCut(const std::string& runs, int cols) {
    std::string out;
    for (std::size_t at = 0; at < runs.size();) {
        std::size_t end = runs.find(' ', at);
        end = end == std::string::npos ? runs.size() : end;
        int from = 0;
        int to = 0;
        unsigned attr = 0;
        std::sscanf(runs.substr(at, end - at).c_str(), "%d-%d:%X", &from, &to, &attr);
        if (from > cols)
            break;
        char run[32];
        std::snprintf(run, sizeof run, "%s%d-%d:%02X", out.empty() ? "" : " ", from,
                      std::min(to, cols), attr);
        out += run;
        at = end + 1;
    }
    return out;
}

const std::string ListHeading = " No.      Name       Type     Length  Decimals";

// The structure list's line of GridTable's field N.
std::string ListRow(int n, int cols = screen::ScreenCols) {
    char row[64];
    std::snprintf(row, sizeof row, " %3d   %-12sCharacter    %3d", n,
                  ("F" + std::to_string(n)).c_str(), 10);
    return Wide(row, cols);
}

// The first of rows From to To that is not as Expect(row) says, or "".
template <typename Expect>
std::string FirstWrongRow(int from, int to, Expect expect) {
    for (int row = from; row <= to; ++row) {
        const std::string wanted = expect(row);
        const std::string shown = RowText(row);
        if (shown != wanted)
            return "row " + std::to_string(row) + ":\n  '" + shown + "'\nnot\n  '" + wanted + "'";
    }
    return "";
}

// A table of one character field WIDE of Length, Count records; record R
// reads "R<r>:" and then letters, so that every row of it tells its place.
std::string WideValue(std::int32_t record, int length) {
    std::string v = "R" + std::to_string(record) + ":";
    for (int i = static_cast<int>(v.size()); i < length; ++i)
        v += static_cast<char>('a' + i % 26);
    return v.substr(0, static_cast<std::size_t>(length));
}
dbfwriter::Table WideTable(int length, int count) {
    dbfwriter::Table t;
    t.Fields = {{"WIDE", 'C', static_cast<std::uint8_t>(length), 0}};
    for (int r = 1; r <= count; ++r)
        t.Records.push_back(WideValue(r, length));
    return t;
}

// --- The screen a child left at its end, for the runs that end the program

int TellFd = -1;
runtime::ExitProcedure NextExit = nullptr;

// What a child wrote into Fd, to its end; closes Fd.
std::string ReadAll(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n = read(fd, buf, sizeof buf); n > 0; n = read(fd, buf, sizeof buf))
        out.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return out;
}

// The last exit procedure: every row, every row's attributes, the cursor.
void TellScreen() {
    runtime::ExitProc = NextExit;
    std::string s = screen::readback::DumpText(1, screen::ScreenRows);
    for (int row = 1; row <= screen::ScreenRows; ++row)
        s += screen::readback::DumpAttrs(row) + "\n";
    const auto w = screen::readback::Window();
    s += "cursor " + std::to_string(w.CursorX) + "," + std::to_string(w.CursorY) +
         (w.CursorVisible ? " visible" : " hidden") + "\n";
    (void)!write(TellFd, s.data(), s.size());
}

struct Ended {
    int Code = -1; // -1: not an exit
    std::vector<std::string> Lines;
};

template <typename Body>
Ended RunToTheEnd(Body body) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        TellFd = fds[1];
        NextExit = runtime::ExitProc;
        runtime::ExitProc = TellScreen;
        alarm(30);
        body();
        _exit(99);
    }
    close(fds[1]);
    const std::string told = ReadAll(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Ended end;
    end.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (std::size_t at = 0, eol; (eol = told.find('\n', at)) != std::string::npos; at = eol + 1)
        end.Lines.push_back(told.substr(at, eol - at));
    return end;
}

// Set in a process that runs one case of a test alone.
constexpr const char* CaseVariable = "TABL_FIT_CASE";

// Runs the test now running again, alone, in a new process of this
// program with CaseVariable set to Value; gives its exit code (-1: no exit)
// and what it wrote.
int RunThisTestAgain(const std::string& value, std::string& output) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::string program = "browser_test";
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        setenv(CaseVariable, value.c_str(), 1);
        char* args[] = {program.data(), filter.data(), nullptr};
        execv("/proc/self/exe", args);
        _exit(127);
    }
    close(fds[1]);
    output = ReadAll(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Fit : public BrowserTest {
  protected:
    void SetUp() override {
        Fresh();
        dir_ = std::filesystem::temp_directory_path() /
               ("tabl-fit-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        screen::headless::SetTerminalSize(80, 25);
        BrowserTest::TearDown();
        std::filesystem::remove_all(dir_);
    }

    // A fresh world for one run: the start-up's state, the banner's
    // attribute current, a terminal of 80 x 25.
    void Fresh() {
        BrowserTest::SetUp();
        screen::CurrentAttr = 0x07;
        screen::headless::SetTerminalSize(80, 25);
    }

    std::string Write(const std::string& name, const dbfwriter::Table& t) {
        const std::filesystem::path p = dir_ / name;
        EXPECT_TRUE(dbfwriter::WriteFile(p.string(), t)) << p;
        return p.string();
    }

    // BrowseMain with "--fit TABLE" (or "TABLE" alone) on a terminal of
    // Cols x Rows, the script and two Esc: one is left when the run ended
    // where it should. Without Queued nothing is queued: the keys come from
    // a refill (screen::headless::SetRefill) as the page asks for them.
    void Run(int cols, int rows, const std::string& table, const std::vector<Step>& script,
             bool fit = true, bool queued = true) {
        screen::headless::SetTerminalSize(cols, rows);
        words_ = {"tabl"};
        if (fit)
            words_.push_back("--fit");
        words_.push_back(table);
        argv_.clear();
        for (std::string& w : words_)
            argv_.push_back(w.data());
        argv_.push_back(nullptr);
        runtime::SetCommandLine(static_cast<int>(words_.size()), argv_.data());
        for (const Step& s : script) {
            if (s.Key != 0)
                screen::headless::PushKeys({s.Key});
            else
                screen::headless::PushResize(s.Cols, s.Rows);
        }
        if (queued)
            screen::headless::PushKeys({KeyEsc, KeyEsc});
        browser::BrowseMain();
    }

    std::filesystem::path dir_;
    std::vector<std::string> words_;
    std::vector<char*> argv_;
};

// The screen is S's size, and the browse page of a GridTable of Count
// records and FieldCount fields shows the window from First and the field
// page from Field; the last row of the record area holds the window's last
// record.
void ExpectGridPage(const std::string& ctx, const Size& s, std::int32_t count, int fieldCount,
                    std::int32_t first, int field) {
    ASSERT_EQ(screen::ScreenCols, s.Cols) << ctx;
    ASSERT_EQ(screen::ScreenRows, s.Rows) << ctx;
    const int last = std::min(field + s.Fields - 1, fieldCount);
    EXPECT_EQ(RowBytes(1),
              TitleRow("GRID.DBF", std::to_string(first) + " of " + std::to_string(count)))
        << ctx;
    EXPECT_EQ(RowText(2), GridHeading(field, last)) << ctx;
    EXPECT_EQ(RowText(3), GridRecord(first, field, last)) << ctx;
    EXPECT_EQ(RowText(s.Rows - 2), GridRecord(first + s.Records - 1, field, last)) << ctx;
}

// What Esc leaves: the page above two blank rows in the start attribute,
// the cursor below the page.
void ExpectEscEnding(const std::string& ctx) {
    const int rows = screen::ScreenRows;
    EXPECT_EQ(screen::headless::ChosenEnding(), screen::Ending::Keep) << ctx;
    for (int row : {rows - 1, rows}) {
        EXPECT_EQ(RowText(row), Wide("")) << ctx << " row " << row;
        EXPECT_EQ(screen::readback::DumpAttrs(row), WholeRow(0x07)) << ctx << " row " << row;
    }
    const auto w = screen::readback::Window();
    EXPECT_EQ(std::vector<int>({w.X1, w.Y1, w.X2, w.Y2, w.CursorX, w.CursorY}),
              std::vector<int>({1, 1, screen::ScreenCols, rows, 1, rows - 2}))
        << ctx;
    EXPECT_TRUE(w.CursorVisible) << ctx;
}

// --- The take-over and the page

TEST_F(Fit, TakesTheTerminalsSizeAtTheTakeOverWithinTheKitsLimits) {
    struct Case {
        int termCols, termRows;
        bool fit;
        int cols, rows;
    };
    const Case cases[] = {
        {80, 25, true, 80, 25},
        {132, 43, true, 132, 43},
        {200, 60, true, 200, 60},
        {255, 255, true, 255, 255},
        {300, 300, true, 255, 255},
        {300, 20, true, 255, 20},
        {132, 43, false, 80, 25},
        {300, 300, false, 80, 25},
        // Down to 40 x 12 with --fit; a smaller terminal shows its top left.
        {60, 20, true, 60, 20},
        {40, 12, true, 40, 12},
        {40, 90, true, 40, 90},
        {79, 24, true, 79, 24},
        {30, 10, true, 40, 12},
        {39, 11, true, 40, 12},
        {20, 100, true, 40, 100},
        {300, 5, true, 255, 12},
        {1, 1, true, 40, 12},
        {60, 20, false, 80, 25},
        {30, 10, false, 80, 25},
    };
    const std::string grid = Write("grid.dbf", GridTable(300, 3));
    for (const Case& c : cases) {
        const std::string ctx = Name(c.termCols, c.termRows) + (c.fit ? " --fit" : "");
        Fresh();
        Run(c.termCols, c.termRows, grid, {}, c.fit);
        EXPECT_EQ(screen::ScreenCols, c.cols) << ctx;
        EXPECT_EQ(screen::ScreenRows, c.rows) << ctx;
        EXPECT_EQ(screen::readback::DumpAttrs(1), WholeRow(0x30)) << ctx;
        EXPECT_EQ(screen::readback::DumpAttrs(2), WholeRow(0x2F)) << ctx;
        // Records 1 to Rows - 4 on rows 3 to Rows - 2.
        EXPECT_EQ(RowText(c.rows - 2), GridRecord(c.rows - 4, 1, 3)) << ctx;
        EXPECT_EQ(screen::headless::PendingKeys(), 1) << ctx;
        ExpectEscEnding(ctx);
    }
}

TEST_F(Fit, LaysThePageOutOverTheWholeScreen) {
    const std::string grid = Write("grid.dbf", GridTable(300, 40));
    for (const Size& s : Sizes) {
        const std::string ctx = Name(s.Cols, s.Rows);
        Fresh();
        Run(s.Cols, s.Rows, grid, {});
        ASSERT_EQ(screen::ScreenRows, s.Rows) << ctx;
        EXPECT_EQ(RowBytes(1), TitleRow("GRID.DBF", "1 of 300")) << ctx;
        EXPECT_EQ(screen::readback::DumpAttrs(1), WholeRow(0x30)) << ctx;
        EXPECT_EQ(RowText(2), GridHeading(1, s.Fields)) << ctx;
        EXPECT_EQ(screen::readback::DumpAttrs(2), WholeRow(0x2F)) << ctx;
        EXPECT_EQ(
            FirstWrongRow(3, s.Rows - 2, [&](int row) { return GridRecord(row - 2, 1, s.Fields); }),
            "")
            << ctx;
        for (int row = 3; row <= s.Rows - 2; ++row)
            ASSERT_EQ(screen::readback::DumpAttrs(row), WholeRow(0x1E)) << ctx << " row " << row;
        ExpectEscEnding(ctx);
    }
}

TEST_F(Fit, DrawsTheKeyHelpOnTheLastTwoRowsBlankPastItsEightyColumns) {
    const std::string grid = Write("grid.dbf", GridTable(300, 3));
    for (const Size& s : Sizes) {
        const std::string ctx = Name(s.Cols, s.Rows);
        Fresh();
        // Without a blank line the Esc ending leaves the help rows as drawn
        // (and nothing is drawn past column 80).
        errors::BlankLine = {};
        Run(s.Cols, s.Rows, grid, {});
        ASSERT_EQ(screen::ScreenRows, s.Rows) << ctx;
        EXPECT_EQ(RowBytes(s.Rows - 1).substr(0, 80), KeyHelpRow1) << ctx;
        EXPECT_EQ(RowBytes(s.Rows).substr(0, 80), KeyHelpRow2) << ctx;
        EXPECT_EQ(AttrRuns(s.Rows - 1, 80), KeyHelpAttrs1) << ctx;
        EXPECT_EQ(AttrRuns(s.Rows, 80), KeyHelpAttrs2) << ctx;
        if (s.Rows > 25) {
            // The design's help rows hold records on a taller screen.
            EXPECT_EQ(RowText(24), GridRecord(22, 1, 3)) << ctx;
            EXPECT_EQ(RowText(25), GridRecord(23, 1, 3)) << ctx;
        }
        // With the blank line, the rest of both rows is blank in the help's
        // attribute.
        errors::BlankLine.Assign(std::string(255, ' '));
        browser::ShowKeyHelp();
        EXPECT_EQ(RowBytes(s.Rows - 1), Wide(KeyHelpRow1)) << ctx;
        EXPECT_EQ(RowBytes(s.Rows), Wide(KeyHelpRow2)) << ctx;
        EXPECT_EQ(screen::readback::DumpAttrs(s.Rows - 1), KeyHelpAttrsTo(KeyHelpAttrs1, s.Cols))
            << ctx;
        EXPECT_EQ(screen::readback::DumpAttrs(s.Rows), KeyHelpAttrsTo(KeyHelpAttrs2, s.Cols))
            << ctx;
    }
}

// The page of a wide-field table from record First: each record in rows of
// the screen's width, the rows below the last record blank.
void ExpectWidePage(const std::string& ctx, int length, std::int32_t count, std::int32_t first,
                    int rowsPerRecord, int recordsPerPage) {
    const int cols = screen::ScreenCols;
    std::string heading = "WIDE";
    heading.resize(static_cast<std::size_t>(std::min(length, cols)), '-');
    EXPECT_EQ(RowText(2), Wide(heading)) << ctx;
    const std::int32_t shown = std::min<std::int32_t>(recordsPerPage, count - first + 1);
    const int bottom = 2 + static_cast<int>(shown) * rowsPerRecord;
    EXPECT_EQ(FirstWrongRow(3, screen::ScreenRows - 2,
                            [&](int row) {
                                if (row > bottom)
                                    return Wide("");
                                const int k = (row - 3) / rowsPerRecord;
                                const int part = (row - 3) % rowsPerRecord;
                                const std::string value = WideValue(first + k, length);
                                const auto from = static_cast<std::size_t>(part * cols);
                                return Wide(from < value.size() ? value.substr(from, cols) : "");
                            }),
              "")
        << ctx;
    EXPECT_EQ(RowBytes(1),
              TitleRow("WIDE.DBF", std::to_string(first) + " of " + std::to_string(count)))
        << ctx;
}

TEST_F(Fit, AFieldWiderThanTheScreenTakesRowsOfTheScreensWidth) {
    struct Case {
        int cols, rows, length;
        int rowsPerRecord, recordsPerPage;
    };
    const Case cases[] = {
        {80, 25, 80, 1, 21},
        {80, 25, 81, 2, 10},
        {80, 25, 160, 2, 10},
        {80, 25, 161, 3, 7},
        {80, 25, 240, 3, 7},
        {80, 25, 241, 4, 5},
        {80, 25, 255, 4, 5},
        {132, 43, 100, 1, 39},
        {132, 43, 132, 1, 39},
        {132, 43, 133, 2, 19},
        {132, 43, 255, 2, 19},
        {200, 60, 200, 1, 56},
        {200, 60, 201, 2, 28},
        {200, 60, 255, 2, 28},
        {255, 255, 255, 1, 251},
        // Narrower than the design's: a field of 255 still shows whole, in
        // as many rows as it takes.
        {60, 20, 60, 1, 16},
        {60, 20, 61, 2, 8},
        {60, 20, 255, 5, 3},
        {40, 12, 40, 1, 8},
        {40, 12, 41, 2, 4},
        {40, 12, 160, 4, 2},
        {40, 12, 161, 5, 1},
        {40, 12, 255, 7, 1},
        {80, 12, 255, 4, 2},
    };
    for (const Case& c : cases) {
        const std::string ctx = Name(c.cols, c.rows) + " length " + std::to_string(c.length);
        const int count = 2 * c.recordsPerPage + 3;
        const std::string wide = Write("wide.dbf", WideTable(c.length, count));
        // PgDn moves a page less one, Down one record more: a record of
        // several rows scrolls as one.
        for (bool moved : {false, true}) {
            Fresh();
            Run(c.cols, c.rows, wide,
                moved ? std::vector<Step>{KeyPgDn, KeyDown} : std::vector<Step>{});
            ASSERT_EQ(screen::ScreenCols, c.cols) << ctx;
            ExpectWidePage(ctx + (moved ? " after PgDn, Down" : ""), c.length, count,
                           moved ? c.recordsPerPage + 1 : 1, c.rowsPerRecord, c.recordsPerPage);
        }
    }
}

// --- A screen narrower than the design's

// The sample's seven fields over Count records, each cell telling its
// record; and the cells of record R (0: the headings) as the page shows
// them, each in the wider of its name and its value.
dbfwriter::Table SalesTable(int count) {
    dbfwriter::Table t;
    t.Fields = {{"INVOICE", 'C', 8, 0}, {"CUSTOMER", 'C', 24, 0}, {"REGION", 'C', 8, 0},
                {"DATE", 'D', 8, 0},    {"AMOUNT", 'N', 10, 2},   {"PAID", 'L', 1, 0},
                {"NOTES", 'M', 10, 0}};
    for (int r = 1; r <= count; ++r) {
        const std::string n = std::to_string(r);
        t.Records.push_back(
            dbfwriter::RecordOf(t, {"INV" + n, "Customer number " + n, "Reg" + n, "19920102",
                                    n + ".50", r % 2 ? "T" : "F", dbfwriter::MemoPointer(0)}));
    }
    return t;
}
std::string SalesRow(int record, int first, int last) {
    const std::array<int, 7> widths = {8, 24, 8, 8, 10, 4, 10};
    std::string row;
    for (int f = first; f <= last; ++f) {
        const auto width = static_cast<std::size_t>(widths[static_cast<std::size_t>(f - 1)]);
        std::string cell;
        const std::string n = std::to_string(record);
        if (record == 0) {
            cell = std::array<const char*, 7>{"INVOICE", "CUSTOMER", "REGION", "DATE",
                                              "AMOUNT",  "PAID",     "NOTES"}[f - 1];
            cell.resize(width, '-');
        } else if (f == 5) {
            cell = std::string(width - n.size() - 3, ' ') + n + ".50";
        } else {
            cell = std::array<std::string, 7>{
                "INV" + n, "Customer number " + n, "Reg" + n, "01/02/92",
                "",        record % 2 ? "T" : "F", "Memo"}[static_cast<std::size_t>(f - 1)];
            cell.resize(width, ' ');
        }
        row += (f > first ? " " : "") + cell;
    }
    return Wide(row);
}

TEST_F(Fit, ANarrowScreenHasFieldPagesOfItsColumnsAndRowsCutAtItsEdge) {
    // The fields each page holds after the keys: at 60 x 20 and 40 x 12
    // PAID and NOTES come into reach with Right (at 80 x 25 all fit).
    struct Case {
        int cols, rows;
        std::vector<Step> keys;
        int first, last;
    };
    const Case cases[] = {
        {80, 25, {}, 1, 7},
        {60, 20, {}, 1, 4},
        {60, 20, {KeyRight}, 2, 6},
        {60, 20, {KeyRight, KeyRight}, 3, 7},
        {60, 20, {KeyEnd}, 3, 7},
        {60, 20, {KeyRight, KeyRight, KeyRight, KeyLeft}, 2, 6},
        {40, 12, {}, 1, 2},
        {40, 12, {KeyRight}, 2, 3},
        {40, 12, {KeyRight, KeyRight}, 3, 6},
        {40, 12, {KeyRight, KeyRight, KeyRight}, 4, 7},
        {40, 12, {KeyEnd}, 4, 7},
        {40, 12, {KeyCtrlRight, KeyCtrlRight}, 3, 6},
        {30, 10, {KeyEnd, KeyHome}, 1, 2},
    };
    const std::string sales = Write("sales.dbf", SalesTable(50));
    for (const Case& c : cases) {
        std::string ctx = Name(c.cols, c.rows) + " keys";
        for (const Step& k : c.keys)
            ctx += " " + KeyWord(k.Key);
        Fresh();
        errors::BlankLine = {}; // the Esc ending keeps the key help as drawn
        Run(c.cols, c.rows, sales, c.keys);
        const int cols = screen::ScreenCols;
        const int rows = screen::ScreenRows;
        ASSERT_EQ(cols, std::max(c.cols, 40)) << ctx;
        ASSERT_EQ(rows, std::max(c.rows, 12)) << ctx;
        EXPECT_EQ(RowBytes(1), TitleRow("SALES.DBF", "1 of 50")) << ctx;
        EXPECT_EQ(screen::readback::DumpAttrs(1), WholeRow(0x30)) << ctx;
        EXPECT_EQ(RowText(2), SalesRow(0, c.first, c.last)) << ctx;
        EXPECT_EQ(screen::readback::DumpAttrs(2), WholeRow(0x2F)) << ctx;
        EXPECT_EQ(
            FirstWrongRow(3, rows - 2, [&](int row) { return SalesRow(row - 2, c.first, c.last); }),
            "")
            << ctx;
        EXPECT_EQ(RowBytes(rows - 1), KeyHelpRow1.substr(0, static_cast<std::size_t>(cols))) << ctx;
        EXPECT_EQ(RowBytes(rows), KeyHelpRow2.substr(0, static_cast<std::size_t>(cols))) << ctx;
        EXPECT_EQ(AttrRuns(rows - 1, cols), KeyHelpAttrsCut(KeyHelpAttrs1, cols)) << ctx;
        EXPECT_EQ(AttrRuns(rows, cols), KeyHelpAttrsCut(KeyHelpAttrs2, cols)) << ctx;
        EXPECT_EQ(screen::headless::PendingKeys(), 1) << ctx;
    }
}

// --- The movement keys at the edges, on every screen

TEST_F(Fit, MovementKeysStopAtTheEdgesOfEveryScreen) {
    // 600 records of 40 fields; the window's first record and the field
    // page's first field afterwards, on 80x25, 132x43, 200x60 and 255x255.
    struct Place {
        std::int32_t record;
        int field;
    };
    struct Case {
        const char* what;
        std::vector<std::uint16_t> keys;
        std::array<Place, 4> at;
    };
    const std::array<Place, 4> start = {{{1, 1}, {1, 1}, {1, 1}, {1, 1}}};
    const std::array<Place, 4> lastPage = {{{1, 34}, {1, 29}, {1, 23}, {1, 18}}};
    const std::array<Place, 4> lastWindow = {{{580, 1}, {562, 1}, {545, 1}, {350, 1}}};
    const Case cases[] = {
        {"Home on the first field page", {KeyHome}, start},
        {"End", {KeyEnd}, lastPage},
        {"End on the last field page", {KeyEnd, KeyEnd}, lastPage},
        {"Home", {KeyEnd, KeyHome}, start},
        {"Ctrl+End", {KeyCtrlEnd}, {{{580, 34}, {562, 29}, {545, 23}, {350, 18}}}},
        {"Ctrl+End at the end",
         {KeyCtrlEnd, KeyCtrlEnd},
         {{{580, 34}, {562, 29}, {545, 23}, {350, 18}}}},
        {"Ctrl+Home", {KeyCtrlEnd, KeyCtrlHome}, start},
        {"Ctrl+Home at the top", {KeyCtrlHome}, start},
        {"PgDn", {KeyPgDn}, {{{21, 1}, {39, 1}, {56, 1}, {251, 1}}}},
        {"PgDn twice, the last full window at most",
         {KeyPgDn, KeyPgDn},
         {{{41, 1}, {77, 1}, {111, 1}, {350, 1}}}},
        {"PgDn at the end", {KeyCtrlPgDn, KeyPgDn}, lastWindow},
        {"PgUp at the top", {KeyPgUp}, start},
        {"PgUp", {KeyCtrlPgDn, KeyPgUp}, {{{560, 1}, {524, 1}, {490, 1}, {100, 1}}}},
        {"PgUp stopping at record 1", {KeyDown, KeyDown, KeyPgUp}, start},
        {"Ctrl+PgDn", {KeyCtrlPgDn}, lastWindow},
        {"Ctrl+PgDn at the end", {KeyCtrlPgDn, KeyCtrlPgDn}, lastWindow},
        {"Ctrl+PgUp", {KeyCtrlPgDn, KeyCtrlPgUp}, start},
        {"Ctrl+PgUp at the top", {KeyCtrlPgUp}, start},
        {"Up at the top", {KeyUp}, start},
        {"Down", {KeyDown}, {{{2, 1}, {2, 1}, {2, 1}, {2, 1}}}},
        {"Up", {KeyDown, KeyDown, KeyUp}, {{{2, 1}, {2, 1}, {2, 1}, {2, 1}}}},
        {"Down at the end", {KeyCtrlPgDn, KeyDown}, lastWindow},
        {"Up from the end", {KeyCtrlPgDn, KeyUp}, {{{579, 1}, {561, 1}, {544, 1}, {349, 1}}}},
        {"Left at field 1", {KeyLeft}, start},
        {"Right", {KeyRight}, {{{1, 2}, {1, 2}, {1, 2}, {1, 2}}}},
        {"Left", {KeyRight, KeyRight, KeyLeft}, {{{1, 2}, {1, 2}, {1, 2}, {1, 2}}}},
        {"Right on the last field page", {KeyEnd, KeyRight}, lastPage},
        {"Ctrl+Right", {KeyCtrlRight}, {{{1, 7}, {1, 12}, {1, 18}, {1, 23}}}},
        // On 255 columns the first Ctrl+Right already shows the last field.
        {"Ctrl+Right twice", {KeyCtrlRight, KeyCtrlRight}, {{{1, 13}, {1, 23}, {1, 35}, {1, 23}}}},
        {"Ctrl+Right on the last field page", {KeyEnd, KeyCtrlRight}, lastPage},
        {"Ctrl+Left at field 1", {KeyCtrlLeft}, start},
        {"Ctrl+Left", {KeyCtrlRight, KeyCtrlLeft}, start},
        // The page that ends with the old first field, or from field 1.
        {"Ctrl+Left from the last field page",
         {KeyEnd, KeyCtrlLeft},
         {{{1, 28}, {1, 18}, {1, 6}, {1, 1}}}},
    };
    const std::string grid = Write("grid.dbf", GridTable(600, 40));
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < Sizes.size(); ++i) {
            const Size& s = Sizes[i];
            const std::string ctx = std::string(c.what) + " on " + Name(s.Cols, s.Rows);
            Fresh();
            Run(s.Cols, s.Rows, grid, std::vector<Step>(c.keys.begin(), c.keys.end()));
            ExpectGridPage(ctx, s, 600, 40, c.at[i].record, c.at[i].field);
            EXPECT_EQ(screen::headless::PendingKeys(), 1) << ctx;
        }
    }
}

// --- The structure list

// The list from field Top of a table of FieldCount fields fills rows 3 to
// Rows - 2 of a screen of S's size.
void ExpectList(const std::string& ctx, const Size& s, int fieldCount, int top) {
    ASSERT_EQ(screen::ScreenCols, s.Cols) << ctx;
    ASSERT_EQ(screen::ScreenRows, s.Rows) << ctx;
    EXPECT_EQ(RowText(2), Wide(ListHeading)) << ctx;
    EXPECT_EQ(screen::readback::DumpAttrs(2), WholeRow(0x2F)) << ctx;
    EXPECT_EQ(FirstWrongRow(3, s.Rows - 2,
                            [&](int row) {
                                const int n = top + row - 3;
                                return n <= fieldCount ? ListRow(n) : Wide("");
                            }),
              "")
        << ctx;
}

TEST_F(Fit, TheStructureListPagesByTheScreensRecordRows) {
    // 300 fields, no records: the list is the only view. Its first line
    // afterwards on 80x25 (21 lines a page), 132x43 (39), 200x60 (56) and
    // 255x255 (251).
    struct Case {
        const char* what;
        std::vector<std::uint16_t> keys;
        std::array<int, 4> top;
    };
    const std::array<int, 4> first = {1, 1, 1, 1};
    const std::array<int, 4> last = {280, 262, 245, 50};
    const Case cases[] = {
        {"the first page", {}, first},
        {"Home, PgUp and Up at the top", {KeyHome, KeyPgUp, KeyUp}, first},
        {"PgDn", {KeyPgDn}, {22, 40, 57, 50}},
        {"PgDn twice", {KeyPgDn, KeyPgDn}, {43, 79, 113, 50}},
        {"End", {KeyEnd}, last},
        {"Down", {KeyDown}, {2, 2, 2, 2}},
        {"Down, PgDn and End at the end", {KeyEnd, KeyDown, KeyPgDn, KeyEnd}, last},
        {"Up", {KeyEnd, KeyUp}, {279, 261, 244, 49}},
        {"PgUp", {KeyEnd, KeyPgUp}, {259, 223, 189, 1}},
        {"Home", {KeyEnd, KeyHome}, first},
    };
    const std::string fields = Write("fields.dbf", GridTable(0, 300));
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < Sizes.size(); ++i) {
            const Size& s = Sizes[i];
            const std::string ctx = std::string(c.what) + " on " + Name(s.Cols, s.Rows);
            Fresh();
            Run(s.Cols, s.Rows, fields, std::vector<Step>(c.keys.begin(), c.keys.end()));
            ExpectList(ctx, s, 300, c.top[i]);
            EXPECT_EQ(RowBytes(1).substr(55, 21), "< Database is empty >") << ctx;
            EXPECT_EQ(screen::headless::PendingKeys(), 1) << ctx;
            ExpectEscEnding(ctx);
        }
    }
}

// --- The endings and the error report

TEST_F(Fit, EndsTheWayEachExitKeyAsksOnEveryScreen) {
    const std::string grid = Write("grid.dbf", GridTable(300, 3));
    for (const Size& s : Sizes) {
        for (std::uint16_t key : {KeyEsc, KeyQ, Keyx}) {
            const std::string ctx = Name(s.Cols, s.Rows) + " key " + KeyWord(key);
            Fresh();
            Run(s.Cols, s.Rows, grid, {key});
            ASSERT_EQ(screen::ScreenRows, s.Rows) << ctx;
            EXPECT_EQ(screen::headless::PendingKeys(), 2) << ctx;
            const auto w = screen::readback::Window();
            if (key == KeyEsc) {
                ExpectGridPage(ctx, s, 300, 3, 1, 1);
                ExpectEscEnding(ctx);
                continue;
            }
            std::vector<std::string> start(static_cast<std::size_t>(s.Rows), Wide(""));
            if (key == Keyx) {
                start[1] = Wide(std::string(browser::BannerTitle.View()));
                for (std::size_t i = 0; i < browser::NoticeLines.size(); ++i)
                    start[2 + i] = Wide(std::string(browser::NoticeLines[i].View()));
            }
            EXPECT_EQ(
                FirstWrongRow(1, s.Rows,
                              [&](int row) { return start[static_cast<std::size_t>(row - 1)]; }),
                "")
                << ctx;
            for (int row = 1; row <= s.Rows; ++row)
                ASSERT_EQ(screen::readback::DumpAttrs(row), WholeRow(0x07))
                    << ctx << " row " << row;
            EXPECT_EQ(screen::headless::ChosenEnding(),
                      key == KeyQ ? screen::Ending::Clear : screen::Ending::Restore)
                << ctx;
            // Q: the top left; X: the blank row that ends the banner.
            EXPECT_EQ(w.CursorY, key == KeyQ ? 1 : 7) << ctx;
            EXPECT_EQ(w.CursorX, 1) << ctx;
            EXPECT_TRUE(w.CursorVisible) << ctx;
        }
    }
}

TEST_F(Fit, EndsAfterAResizeOnTheScreenAsItIsThen) {
    struct Case {
        int fromCols, fromRows, toCols, toRows;
        std::uint16_t key;
    };
    const Case cases[] = {
        {132, 43, 80, 25, KeyEsc}, {80, 25, 200, 60, KeyEsc}, {200, 60, 80, 25, KeyQ},
        {80, 25, 132, 43, KeyQ},   {200, 60, 80, 25, KeyX},   {132, 43, 200, 60, KeyX},
        {80, 25, 255, 255, KeyX},
    };
    auto describe = [](const Case& c) {
        return Name(c.fromCols, c.fromRows) + " to " + Name(c.toCols, c.toRows) + " key " +
               KeyWord(c.key);
    };
    // Each case in a process of its own, as each run of tabl is: the kit
    // keeps the layout of only a few saved screens at a time, and the start
    // screens of runs ended by Esc or Q are never given back, so a few runs
    // in one process would leave "X" none to restore by.
    const char* only = std::getenv(CaseVariable);
    if (only == nullptr) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            std::string output;
            EXPECT_EQ(RunThisTestAgain(std::to_string(i), output), 0) << describe(cases[i]) << "\n"
                                                                      << output;
        }
        return;
    }
    const Case& c = cases[std::stoul(only)];
    const std::string ctx = describe(c);
    const std::string grid = Write("grid.dbf", GridTable(300, 3));
    Run(c.fromCols, c.fromRows, grid, {Resize(c.toCols, c.toRows), c.key});
    ASSERT_EQ(screen::ScreenCols, c.toCols) << ctx;
    ASSERT_EQ(screen::ScreenRows, c.toRows) << ctx;
    const auto w = screen::readback::Window();
    if (c.key == KeyEsc) {
        ExpectGridPage(ctx, SizeOf(c.toCols, c.toRows), 300, 3, 1, 1);
        ExpectEscEnding(ctx);
        return;
    }
    // Q clears every row; X puts back the banner's rows, over the whole
    // width and with nothing of the page, and leaves the rest blank.
    std::vector<std::string> start(static_cast<std::size_t>(c.toRows), Wide(""));
    const int last = c.key == KeyQ ? c.toRows : 7;
    if (c.key == KeyX) {
        start[1] = Wide(std::string(browser::BannerTitle.View()));
        for (std::size_t i = 0; i < browser::NoticeLines.size(); ++i)
            start[2 + i] = Wide(std::string(browser::NoticeLines[i].View()));
    }
    EXPECT_EQ(
        FirstWrongRow(1, last, [&](int row) { return start[static_cast<std::size_t>(row - 1)]; }),
        "")
        << ctx;
    for (int row = 1; row <= last; ++row)
        EXPECT_EQ(screen::readback::DumpAttrs(row), WholeRow(0x07)) << ctx << " row " << row;
    EXPECT_EQ(w.CursorY, c.key == KeyQ ? 1 : 7) << ctx;
}

// The table the refill cuts short and the size it cuts it to.
std::string CutPath;
off_t CutSize = 0;

// At the page's first key: the file cut to its first 300 records, then
// Ctrl+PgDn, which reads past its end.
void CutThenLastPage() {
    if (CutPath.empty())
        return;
    ASSERT_EQ(::truncate(CutPath.c_str(), CutSize), 0);
    CutPath.clear();
    screen::headless::PushKeys({KeyCtrlPgDn, KeyEsc, KeyEsc});
}

TEST_F(Fit, AShortRecordReadIsReportedOnTheLastRows) {
    // 1000 records, the file cut to 300 while the first page is on the
    // screen: Ctrl+PgDn reads past its end.
    const dbfwriter::Table t = GridTable(1000, 3);
    for (const Size& s : Sizes) {
        const std::string ctx = Name(s.Cols, s.Rows);
        Fresh();
        const std::string shortTable = Write("short.dbf", t);
        CutPath = shortTable;
        CutSize = static_cast<off_t>(32 + 3 * 32 + 1 + 300 * 31);
        screen::headless::SetRefill(CutThenLastPage);
        const Ended end = RunToTheEnd([&] {
            errors::ErrorTrapInit();
            errors::RunErrorMessageInit();
            Run(s.Cols, s.Rows, shortTable, {}, true, false);
        });
        screen::headless::SetRefill(nullptr);
        ASSERT_EQ(end.Code, 1) << ctx;
        ASSERT_EQ(end.Lines.size(), static_cast<std::size_t>(2 * s.Rows + 1)) << ctx;
        // The screen scrolled up by one under the message: the headings on
        // row 1, the records from row 2, a blank row, the message, a blank
        // last row.
        auto text = [&](int row) { return end.Lines[static_cast<std::size_t>(row - 1)]; };
        auto attrs = [&](int row) { return end.Lines[static_cast<std::size_t>(s.Rows + row - 1)]; };
        EXPECT_EQ(text(1), GridHeading(1, 3, s.Cols)) << ctx;
        for (int row = 2; row <= s.Rows - 3; ++row) {
            ASSERT_EQ(text(row), GridRecord(row - 1, 1, 3, s.Cols)) << ctx << " row " << row;
            ASSERT_EQ(attrs(row), WholeRow(0x1E, s.Cols)) << ctx << " row " << row;
        }
        EXPECT_EQ(text(s.Rows - 2), Wide("", s.Cols)) << ctx;
        EXPECT_EQ(text(s.Rows - 1),
                  Wide("Data record read error. Database possibly corrupt.", s.Cols))
            << ctx;
        EXPECT_EQ(text(s.Rows), Wide("", s.Cols)) << ctx;
        for (int row = s.Rows - 2; row <= s.Rows; ++row)
            EXPECT_EQ(attrs(row), WholeRow(0x07, s.Cols)) << ctx << " row " << row;
        EXPECT_EQ(end.Lines.back(), "cursor 1," + std::to_string(s.Rows) + " visible") << ctx;
    }
}

// --- The prompts

TEST_F(Fit, ThePromptsMessagesStandOnTheLastRowAndAResizeInAPromptMovesIt) {
    screen::FitTerminal(true);
    screen::headless::SetTerminalSize(132, 43);
    ASSERT_TRUE(screen::TakeOver());
    Open(GridTable(600, 3));
    browser::RelayoutPage(state_);
    const std::string page = Rows(1, 41);
    const std::string help1 = RowText(42);
    const std::string help2 = RowText(43);
    const std::string helpBytes1 = RowBytes(42).substr(0, 80);
    const std::string helpBytes2 = RowBytes(43).substr(0, 80);
    struct Case {
        const char* key;
        std::u32string typed;
        std::string message;
    };
    const Case cases[] = {
        {"G", U"9999", "No record 9999: the table holds records 1 to 600"},
        {"/", U"zzz", "Not found (searched to the last record)"},
    };
    for (const Case& c : cases) {
        screen::headless::PushText(c.typed);
        screen::headless::PushKeys({KeyEnter});
        if (c.key[0] == 'G')
            browser::GoToRecord(state_, browser::PagePlace);
        else
            browser::FindText(state_, false, browser::PagePlace);
        EXPECT_EQ(Rows(1, 41), page) << c.key;
        EXPECT_EQ(RowText(42), help1) << c.key;
        EXPECT_EQ(RowText(43), Wide(" " + c.message)) << c.key;
        EXPECT_EQ(screen::readback::DumpAttrs(43), WholeRow(0x3E)) << c.key;
        browser::ClearFindMarks();
        EXPECT_EQ(RowText(43), help2) << c.key;
    }
    // The terminal grows while the prompt is open: the page is laid out
    // again under it, and the record typed is found on the new page.
    screen::headless::PushResize(200, 60);
    screen::headless::PushText(U"50");
    screen::headless::PushKeys({KeyEnter});
    browser::GoToRecord(state_, browser::PagePlace);
    ASSERT_EQ(screen::ScreenCols, 200);
    ASSERT_EQ(screen::ScreenRows, 60);
    EXPECT_EQ(state_.FirstPosition, 50);
    EXPECT_EQ(RowText(3), GridRecord(50, 1, 3));
    EXPECT_EQ(screen::readback::DumpAttrs(3), WholeRow(0x70));
    EXPECT_EQ(RowText(58), GridRecord(105, 1, 3));
    EXPECT_EQ(RowBytes(59), Wide(helpBytes1));
    EXPECT_EQ(RowBytes(60), Wide(helpBytes2));
    EXPECT_EQ(RowText(42), GridRecord(89, 1, 3));
    EXPECT_EQ(screen::readback::DumpAttrs(1), WholeRow(0x30));
}

// --- A resize of the terminal

TEST_F(Fit, AResizeLaysThePageOutAgainFromItsFirstRecordAndField) {
    // 600 records of 40 fields.
    struct Case {
        const char* what;
        int cols, rows;
        std::vector<Step> script;
        int endCols, endRows;
        std::int32_t record;
        int field;
    };
    const Case cases[] = {
        {"grows",
         80,
         25,
         {KeyDown, KeyDown, KeyDown, KeyDown, KeyRight, KeyRight, KeyRight, Resize(132, 43)},
         132,
         43,
         5,
         4},
        {"then moves by the new page",
         80,
         25,
         {KeyDown, KeyDown, KeyDown, KeyDown, KeyRight, KeyRight, KeyRight, Resize(132, 43),
          KeyPgDn, KeyCtrlRight},
         132,
         43,
         43,
         15},
        {"shrinks", 132, 43, {KeyPgDn, KeyCtrlRight, Resize(80, 25)}, 80, 25, 39, 12},
        {"keeps the last full window when fewer records remain",
         80,
         25,
         {KeyCtrlPgDn, Resize(132, 43)},
         132,
         43,
         562,
         1},
        {"lays the field page out from its first field",
         200,
         60,
         {KeyEnd, Resize(80, 25)},
         80,
         25,
         1,
         23},
        {"lays a run of resizes out for the last",
         80,
         25,
         {KeyDown, Resize(100, 30), Resize(255, 255), Resize(200, 60)},
         200,
         60,
         2,
         1},
        {"takes at most 255 x 255",
         80,
         25,
         {KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown,
          Resize(300, 300)},
         255,
         255,
         11,
         1},
        {"follows it below 80 x 25", 132, 43, {KeyRight, Resize(60, 20), KeyDown}, 60, 20, 2, 2},
        {"keeps at least 40 x 12", 132, 43, {KeyRight, Resize(30, 10), KeyDown}, 40, 12, 2, 2},
        {"across 80 columns and back",
         100,
         30,
         {KeyDown, KeyRight, Resize(60, 20), KeyCtrlRight, KeyDown, Resize(90, 25)},
         90,
         25,
         3,
         6},
        {"across 80 columns from a narrow field page",
         60,
         20,
         {KeyCtrlRight, KeyCtrlRight, Resize(100, 30), KeyCtrlRight},
         100,
         30,
         1,
         17},
        {"and back again",
         132,
         43,
         {KeyRight, Resize(80, 25), KeyDown, Resize(200, 60)},
         200,
         60,
         2,
         2},
        {"while the structure list is open",
         80,
         25,
         {KeyDown, KeyDown, KeyDown, KeyS, Resize(132, 43), KeyEsc},
         132,
         43,
         4,
         1},
    };
    const std::string grid = Write("grid.dbf", GridTable(600, 40));
    for (const Case& c : cases) {
        const std::string ctx = std::string(c.what) + " from " + Name(c.cols, c.rows);
        Fresh();
        Run(c.cols, c.rows, grid, c.script);
        ExpectGridPage(ctx, SizeOf(c.endCols, c.endRows), 600, 40, c.record, c.field);
        EXPECT_EQ(screen::readback::DumpAttrs(1), WholeRow(0x30)) << ctx;
        EXPECT_EQ(screen::readback::DumpAttrs(2), WholeRow(0x2F)) << ctx;
        EXPECT_EQ(screen::headless::PendingKeys(), 1) << ctx;
        ExpectEscEnding(ctx);
    }
}

TEST_F(Fit, AResizeLaysAWideFieldOutAgain) {
    // 100 records of one field of 255.
    struct Case {
        int cols, rows;
        std::vector<Step> script;
        int endCols, endRows;
        std::int32_t record;
        int rowsPerRecord, recordsPerPage;
    };
    const Case cases[] = {
        {80, 25, {KeyDown, KeyDown, Resize(132, 43)}, 132, 43, 3, 2, 19},
        {132, 43, {KeyDown, KeyDown, Resize(80, 25)}, 80, 25, 3, 4, 5},
        {80, 25, {KeyCtrlPgDn, Resize(200, 60)}, 200, 60, 73, 2, 28},
        {200, 60, {KeyDown, Resize(255, 255)}, 255, 255, 1, 1, 251},
    };
    const std::string wide = Write("wide.dbf", WideTable(255, 100));
    for (const Case& c : cases) {
        const std::string ctx = Name(c.cols, c.rows) + " to " + Name(c.endCols, c.endRows);
        Fresh();
        Run(c.cols, c.rows, wide, c.script);
        ASSERT_EQ(screen::ScreenCols, c.endCols) << ctx;
        ASSERT_EQ(screen::ScreenRows, c.endRows) << ctx;
        ExpectWidePage(ctx, 255, 100, c.record, c.rowsPerRecord, c.recordsPerPage);
        ExpectEscEnding(ctx);
    }
}

TEST_F(Fit, AResizeKeepsTheStructureListsTopLine) {
    // 300 fields, no records.
    struct Case {
        int cols, rows;
        std::vector<Step> script;
        int endCols, endRows;
        int top;
    };
    const Case cases[] = {
        {80, 25, {KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, Resize(132, 43)}, 132, 43, 6},
        {132, 43, {KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, Resize(80, 25)}, 80, 25, 6},
        // The page stays full: it ends with the last field.
        {80, 25, {KeyEnd, Resize(132, 43)}, 132, 43, 262},
        {80, 25, {KeyEnd, Resize(255, 255)}, 255, 255, 50},
        {80, 25, {KeyPgDn, Resize(300, 300)}, 255, 255, 22},
        // The keys after it move by the new page.
        {132, 43, {KeyDown, Resize(200, 60), KeyDown}, 200, 60, 3},
        {80, 25, {Resize(132, 43), KeyEnd}, 132, 43, 262},
        {132, 43, {Resize(80, 25), KeyPgDn}, 80, 25, 22},
        // Across 80 columns: through 60 x 20 and its page of 16 lines.
        {100, 30, {KeyDown, Resize(60, 20), KeyDown, KeyPgDn, Resize(90, 25)}, 90, 25, 19},
    };
    const std::string fields = Write("fields.dbf", GridTable(0, 300));
    for (const Case& c : cases) {
        const std::string ctx = Name(c.cols, c.rows) + " to " + Name(c.endCols, c.endRows) +
                                " top " + std::to_string(c.top);
        Fresh();
        Run(c.cols, c.rows, fields, c.script);
        ExpectList(ctx, SizeOf(c.endCols, c.endRows), 300, c.top);
        EXPECT_EQ(RowBytes(1).substr(55, 21), "< Database is empty >") << ctx;
        EXPECT_EQ(screen::readback::DumpAttrs(1), WholeRow(0x30)) << ctx;
        EXPECT_EQ(screen::headless::PendingKeys(), 1) << ctx;
        ExpectEscEnding(ctx);
    }
}

TEST_F(Fit, WithoutFitAResizeChangesNothing) {
    // Each script against the same keys without its resizes, on a terminal
    // of 132 x 43 that the page never takes.
    const std::vector<Step> scripts[] = {
        {KeyDown, Resize(200, 60), KeyDown, KeyRight},
        {KeyS, Resize(60, 20), KeyDown, KeyEsc, KeyPgDn},
        {Resize(255, 255), KeyCtrlPgDn, Resize(80, 25), KeyUp},
    };
    const std::string grid = Write("grid.dbf", GridTable(600, 40));
    auto screenNow = [] {
        std::string s = screen::readback::DumpText(1, screen::ScreenRows);
        for (int row = 1; row <= screen::ScreenRows; ++row)
            s += screen::readback::DumpAttrs(row) + "\n";
        const auto w = screen::readback::Window();
        return s + "cursor " + std::to_string(w.CursorX) + "," + std::to_string(w.CursorY);
    };
    for (std::size_t i = 0; i < std::size(scripts); ++i) {
        const std::string ctx = "script " + std::to_string(i + 1);
        std::vector<Step> keys;
        for (const Step& s : scripts[i])
            if (s.Key != 0)
                keys.push_back(s);
        Fresh();
        Run(132, 43, grid, keys, false);
        const std::string unresized = screenNow();
        Fresh();
        Run(132, 43, grid, scripts[i], false);
        EXPECT_EQ(screen::ScreenCols, 80) << ctx;
        EXPECT_EQ(screen::ScreenRows, 25) << ctx;
        EXPECT_EQ(screen::headless::PendingKeys(), 1) << ctx;
        EXPECT_EQ(screenNow(), unresized) << ctx;
    }
}

} // namespace
