// Promise 1 over the damaged tables: each gives a page, or one clear line
// and exit code 1, with no crash, hang or sanitizer report, whatever keys
// follow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reliability/child.h"
#include "tests/reliability/malformed_cases.h"
#include "tools/dbfwriter.h"

namespace reliability {
namespace {

// Every command key, the structure list and its keys, keys that do
// nothing; the first page again at the end, so that its text can be found.
constexpr const char* EveryKey =
    "Down,Up,PgDn,PgUp,CtrlPgDn,CtrlPgUp,Right,Left,CtrlRight,CtrlLeft,End,Home,CtrlEnd,"
    "CtrlHome,s,Down,PgDn,End,Up,PgUp,Home,F1,Esc,F1,Ins,AltX,Enter,CtrlHome,Esc";

// The banner's rows as the program leaves them in the grid before the
// usage line; a line reported before the take-over follows them after one
// empty row.
const std::vector<std::string>& BannerRows() {
    static const std::vector<std::string> rows = [] {
        ChildResult r = RunHeadless("", {});
        EXPECT_EQ(r.ExitCode, 1) << Describe(r);
        std::vector<std::string> banner;
        for (int row = 1; row <= 25; ++row) {
            std::string text = GridRow(r.Grid, row);
            if (text == "Usage: tabl filename[.ext]")
                return banner;
            banner.push_back(text);
        }
        ADD_FAILURE() << "no usage line\n" << Describe(r);
        return std::vector<std::string>{};
    }();
    return rows;
}

// The grid holds the banner, an empty row, then only Message (or a line
// that begins with it, when WholeLine is false).
void ExpectOneLineBelowBanner(const ChildResult& r, const std::string& message, bool wholeLine,
                              const std::string& context) {
    const auto& banner = BannerRows();
    ASSERT_FALSE(banner.empty());
    const int below = static_cast<int>(banner.size()) + 1;
    for (int row = 1; row < below; ++row)
        EXPECT_EQ(GridRow(r.Grid, row), banner[static_cast<std::size_t>(row - 1)])
            << context << " row " << row << "\n"
            << r.Grid;
    EXPECT_EQ(GridRow(r.Grid, below), "") << context << "\n" << r.Grid;
    std::string line = GridRow(r.Grid, below + 1);
    if (wholeLine)
        EXPECT_EQ(line, message) << context << "\n" << r.Grid;
    else
        EXPECT_TRUE(line.starts_with(message)) << context << ": " << line;
    for (int row = below + 2; row <= 25; ++row)
        EXPECT_EQ(GridRow(r.Grid, row), "") << context << " row " << row << "\n" << r.Grid;
}

TEST(MalformedTables, GiveAPageOrOneLine) {
    std::string dir = MakeTempDir("malformed");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/case.dbf";
    for (const MalformedCase& c : MalformedCases()) {
        ASSERT_TRUE(dbfwriter::WriteBytes(path, c.Bytes)) << c.Name;
        ChildResult r = RunHeadless(EveryKey, {path});
        ASSERT_TRUE(EndedCleanly(r)) << c.Name << "\n" << Describe(r);
        // The headless screen takes all output; nothing else reaches fd 1.
        EXPECT_EQ(r.Out, "") << c.Name;
        switch (c.Expected) {
        case Outcome::Page:
            EXPECT_EQ(r.ExitCode, 0) << c.Name << "\n" << Describe(r);
            EXPECT_NE(GridRow(r.Grid, 1).find("CASE.DBF"), std::string::npos) << c.Name << "\n"
                                                                              << r.Grid;
            EXPECT_NE(r.Grid.find(c.GridText), std::string::npos) << c.Name << "\n" << r.Grid;
            break;
        case Outcome::Line:
            EXPECT_EQ(r.ExitCode, 1) << c.Name << "\n" << Describe(r);
            ExpectOneLineBelowBanner(r, c.Message, true, c.Name);
            break;
        case Outcome::PageThenLine:
            EXPECT_EQ(r.ExitCode, 1) << c.Name << "\n" << Describe(r);
            EXPECT_EQ(GridRow(r.Grid, 24), c.Message) << c.Name << "\n" << r.Grid;
            EXPECT_EQ(GridRow(r.Grid, 25), "") << c.Name << "\n" << r.Grid;
            // The page above the message is kept, scrolled up by one row:
            // the headings are on row 1.
            EXPECT_NE(GridRow(r.Grid, 1), "") << c.Name << ": the page is kept\n" << r.Grid;
            break;
        }
    }
    RemoveTree(dir);
}

// Files that are not tables at all. The file services' errors carry the
// address of the failed operation after the text.
TEST(MalformedTables, NonTablesGiveOneLine) {
    std::string dir = MakeTempDir("nontable");
    ASSERT_FALSE(dir.empty());
    struct NonTable {
        const char* Name;
        std::string Path;
        const char* Message;
        bool WholeLine;
    };
    ASSERT_TRUE(dbfwriter::WriteBytes(dir + "/text.dbf", std::string(200, 'A')));
    ASSERT_EQ(mkdir((dir + "/folder.dbf").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((dir + "/pipe.dbf").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/null", (dir + "/device.dbf").c_str()), 0);
    const NonTable cases[] = {
        {"text", dir + "/text.dbf", "Not a dBASE III database.", true},
        {"directory", dir + "/folder.dbf", "File access denied at address ", false},
        {"fifo", dir + "/pipe.dbf", "File access denied at address ", false},
        {"missing", dir + "/absent.dbf", "File not found at address ", false},
        {"device", dir + "/device.dbf", "File access denied at address ", false},
    };
    for (const NonTable& c : cases) {
        ChildResult r = RunHeadless("Esc", {c.Path});
        ASSERT_TRUE(EndedCleanly(r)) << c.Name << "\n" << Describe(r);
        EXPECT_EQ(r.ExitCode, 1) << c.Name << "\n" << Describe(r);
        ExpectOneLineBelowBanner(r, c.Message, c.WholeLine, c.Name);
    }
    RemoveTree(dir);
}

} // namespace
} // namespace reliability
