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

// Every command key, the structure list and its keys, the help screen and
// its keys, keys that do nothing; the first page again at the end, so that
// its text can be found.
constexpr const char* EveryKey =
    "Down,Up,PgDn,PgUp,CtrlPgDn,CtrlPgUp,Right,Left,CtrlRight,CtrlLeft,End,Home,CtrlEnd,"
    "CtrlHome,s,Down,PgDn,End,Up,PgUp,Home,F1,Esc,F1,PgDn,End,Up,Esc,Ins,AltX,Enter,CtrlHome,"
    "Esc";

// The grid a run without a parameter leaves: the banner alone, the usage
// line being on standard error. A line reported before the take-over goes
// there too and leaves the same grid.
const std::string& BannerGrid() {
    static const std::string grid = [] {
        ChildResult r = RunHeadless("", {});
        EXPECT_EQ(r.ExitCode, 1) << Describe(r);
        EXPECT_TRUE(r.Err.starts_with("Usage: tabl ")) << Describe(r);
        EXPECT_TRUE(GridRow(r.Grid, 2).starts_with("Tabulon ")) << Describe(r);
        return r.Grid;
    }();
    return grid;
}

// The grid holds the banner alone; standard error a line end, then Message
// (or a line that begins with it, when WholeLine is false), then Reason's
// line, or nothing when Reason is empty.
void ExpectOneLineBelowBanner(const ChildResult& r, const std::string& message, bool wholeLine,
                              const std::string& reason, const std::string& context) {
    EXPECT_EQ(r.Grid, BannerGrid()) << context << "\n" << r.Grid;
    ASSERT_TRUE(r.Err.starts_with("\n")) << context << "\n" << Describe(r);
    const std::size_t end = r.Err.find('\n', 1);
    ASSERT_NE(end, std::string::npos) << context << "\n" << Describe(r);
    const std::string line = r.Err.substr(1, end - 1);
    if (wholeLine)
        EXPECT_EQ(line, message) << context;
    else
        EXPECT_TRUE(line.starts_with(message)) << context << ": " << line;
    EXPECT_EQ(r.Err.substr(end + 1), reason.empty() ? "" : reason + "\n") << context;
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
        case Outcome::Line: {
            EXPECT_EQ(r.ExitCode, 1) << c.Name << "\n" << Describe(r);
            // The header's refusals say why on a second line (the texts are
            // the table reader's tests').
            const std::size_t why = r.Err.find("\ntabl: " + path + ": ");
            ASSERT_NE(why, std::string::npos) << c.Name << "\n" << Describe(r);
            ExpectOneLineBelowBanner(r, c.Message, true,
                                     r.Err.substr(why + 1, r.Err.size() - why - 2), c.Name);
            break;
        }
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
// address of the failed operation after the text, and the name and the
// system's reason on the line after it.
TEST(MalformedTables, NonTablesGiveOneLine) {
    std::string dir = MakeTempDir("nontable");
    ASSERT_FALSE(dir.empty());
    struct NonTable {
        const char* Name;
        std::string Path;
        const char* Message;
        bool WholeLine;
        const char* Reason; // after "tabl: " and the name, "" for no such line
    };
    ASSERT_TRUE(dbfwriter::WriteBytes(dir + "/text.dbf", std::string(200, 'A')));
    ASSERT_EQ(mkdir((dir + "/folder.dbf").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((dir + "/pipe.dbf").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/null", (dir + "/device.dbf").c_str()), 0);
    const NonTable cases[] = {
        {"text", dir + "/text.dbf", "Not a dBASE III database.", true,
         "not a .dbf table (its first byte is 0x41)"},
        {"directory", dir + "/folder.dbf", "File access denied at address ", false,
         "Is a directory"},
        {"fifo", dir + "/pipe.dbf", "File access denied at address ", false, "Not a regular file"},
        {"missing", dir + "/absent.dbf", "File not found at address ", false,
         "No such file or directory"},
        {"device", dir + "/device.dbf", "File access denied at address ", false,
         "Not a regular file"},
    };
    for (const NonTable& c : cases) {
        ChildResult r = RunHeadless("Esc", {c.Path});
        ASSERT_TRUE(EndedCleanly(r)) << c.Name << "\n" << Describe(r);
        EXPECT_EQ(r.ExitCode, 1) << c.Name << "\n" << Describe(r);
        const std::string reason =
            *c.Reason != '\0' ? "tabl: " + c.Path + ": " + c.Reason : std::string{};
        ExpectOneLineBelowBanner(r, c.Message, c.WholeLine, reason, c.Name);
    }
    RemoveTree(dir);
}

} // namespace
} // namespace reliability
