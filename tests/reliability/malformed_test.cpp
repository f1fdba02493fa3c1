// Promise 1 over the damaged tables: each gives a page, or one clear line
// and exit code 1, with no crash, hang or sanitizer report, whatever keys
// follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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

// The banner is what the program writes before the usage line.
std::string Banner() {
    static const std::string banner = [] {
        ChildResult r = RunHeadless("", {});
        std::string out = WithoutCarriageReturns(r.Out);
        std::string usage = "Usage: tabl filename[.ext]\n";
        EXPECT_EQ(r.ExitCode, 1) << Describe(r);
        EXPECT_TRUE(out.ends_with(usage)) << Describe(r);
        return out.substr(0, out.size() - std::min(out.size(), usage.size()));
    }();
    return banner;
}

TEST(MalformedTables, GiveAPageOrOneLine) {
    std::string dir = MakeTempDir("malformed");
    ASSERT_FALSE(dir.empty());
    const std::string banner = Banner();
    ASSERT_FALSE(banner.empty());
    const std::string path = dir + "/case.dbf";
    const std::string blank(80, ' ');
    for (const MalformedCase& c : MalformedCases()) {
        ASSERT_TRUE(dbfwriter::WriteBytes(path, c.Bytes)) << c.Name;
        ChildResult r = RunHeadless(EveryKey, {path});
        std::string out = WithoutCarriageReturns(r.Out);
        ASSERT_TRUE(EndedCleanly(r)) << c.Name << "\n" << Describe(r);
        switch (c.Expected) {
        case Outcome::Page:
            EXPECT_EQ(r.ExitCode, 0) << c.Name << "\n" << Describe(r);
            EXPECT_EQ(out, banner) << c.Name;
            EXPECT_NE(GridRow(r.Grid, 1).find("CASE.DBF"), std::string::npos) << c.Name << "\n"
                                                                              << r.Grid;
            EXPECT_NE(r.Grid.find(c.GridText), std::string::npos) << c.Name << "\n" << r.Grid;
            break;
        case Outcome::Line:
            EXPECT_EQ(r.ExitCode, 1) << c.Name << "\n" << Describe(r);
            EXPECT_EQ(out, banner + "\n" + c.Message + "\n") << c.Name;
            break;
        case Outcome::PageThenLine:
            EXPECT_EQ(r.ExitCode, 1) << c.Name << "\n" << Describe(r);
            EXPECT_EQ(out, banner) << c.Name;
            EXPECT_EQ(GridRow(r.Grid, 24), c.Message) << c.Name << "\n" << r.Grid;
            EXPECT_EQ(GridRow(r.Grid, 25), "") << c.Name << "\n" << r.Grid;
            EXPECT_NE(GridRow(r.Grid, 2), "") << c.Name << ": the page is kept\n" << r.Grid;
            break;
        }
    }
    RemoveTree(dir);
}

// Files that are not tables at all.
TEST(MalformedTables, NonTablesGiveOneLine) {
    std::string dir = MakeTempDir("nontable");
    ASSERT_FALSE(dir.empty());
    const std::string banner = Banner();
    struct NonTable {
        const char* Name;
        std::string Path;
        const char* Message;
    };
    ASSERT_TRUE(dbfwriter::WriteBytes(dir + "/text.dbf", std::string(200, 'A')));
    ASSERT_EQ(mkdir((dir + "/folder.dbf").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((dir + "/pipe.dbf").c_str(), 0600), 0);
    const NonTable cases[] = {
        {"text", dir + "/text.dbf", "Not a dBASE III database."},
        {"directory", dir + "/folder.dbf", "File access denied"},
        {"fifo", dir + "/pipe.dbf", "File access denied"},
        {"missing", dir + "/absent.dbf", "File not found"},
        {"empty device", "/dev/null", "File access denied"},
    };
    for (const NonTable& c : cases) {
        ChildResult r = RunHeadless("Esc", {c.Path});
        std::string out = WithoutCarriageReturns(r.Out);
        ASSERT_TRUE(EndedCleanly(r)) << c.Name << "\n" << Describe(r);
        EXPECT_EQ(r.ExitCode, 1) << c.Name << "\n" << Describe(r);
        ASSERT_TRUE(out.starts_with(banner)) << c.Name << "\n" << out;
        std::string rest = out.substr(banner.size());
        EXPECT_TRUE(rest.starts_with(std::string("\n") + c.Message)) << c.Name << ": " << rest;
        EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 2) << c.Name << ": " << rest;
    }
    RemoveTree(dir);
}

} // namespace
} // namespace reliability
