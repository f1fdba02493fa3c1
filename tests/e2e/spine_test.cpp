// The run as a user meets it in a terminal: the banner, the usage line,
// "/B", the table name, the three endings of each exit key, the empty
// table, the failures before the take-over and their lines on standard
// error, the banner check, and the table file left byte for byte as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tmux_harness.h"

namespace {

using e2e::Rendition;
using e2e::Tmux;

// Tests compare these seven lines exactly, blank first and last line included. Several use
// Banner.size() as the offset of the first line below the banner, but the bad-table test writes 7,
// 8 and 9 out, so a line added here must be followed there.
const std::vector<std::string> Banner = {
    "",
    "Tabulon v1.2",
    "A read-only viewer for dBASE and FoxPro tables.",
    "Copyright (C) The Tabulon developers.",
    "Free to use and to share. The tables it shows are never written.",
    "Keys: arrows, Home, End, PgUp, PgDn, S, Enter, Esc, Q, X. F1 or h: every key.",
    "",
};

// Expected both as the last line under the banner, when no parameter is given, and as the first
// line of the help text.
const std::string UsageLine =
    "Usage: tabl [options] filename[.ext] [/B]   (tabl --help: the options and keys)";

// One string per screen lets a failed comparison show the lines as text. The newline after each
// line keeps the line boundaries in the comparison: {"ab"} and {"a", "b"} give different strings.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

using e2e::ExpectTerminalGivenBack;

class SpineEndToEnd : public ::testing::Test {
  protected:
    // Runs after a failed assertion too, and before dir_ is destroyed, so the files are still
    // there to read. Only files written through Put are compared.
    void TearDown() override {
        // Every table is as it was, whatever the runs did.
        for (const auto& [path, bytes] : tables_)
            EXPECT_EQ(e2e::FileBytes(path) == bytes, true) << path << " changed";
    }

    // Copies a sample (or writes Bytes) as Name in the test's directory.
    std::string Put(const std::string& name, const std::string& bytes) {
        std::string path = dir_.Put(name, bytes);
        // The bytes handed in are the reference, not a later read of the file, so a change made by
        // any run of the test is seen.
        tables_.push_back({path, bytes});
        return path;
    }
    // An unreadable sample comes back as an empty string, so the test then fails at the screen or
    // exit code it waits for, not here.
    std::string Sample(const std::string& name) {
        return e2e::FileBytes(e2e::SamplesDir() + "/" + name);
    }

    // Runs tabl with Args in the test's directory.
    void Start(Tmux& t, const std::string& args) {
        // Args goes to the shell unquoted. The cases rely on that for redirections such as
        // "2>/dev/null" and for "$(basename $PWD)". The cd makes bare names resolve in the test's
        // directory, and the messages then quote the name as typed.
        t.Start("cd " + dir_.Path + " && " + e2e::TablPath() + (args.empty() ? "" : " " + args));
    }

    // The normal screen with wrapped lines joined, so that the long command
    // line is one line.
    static std::string Unwrapped(Tmux& t) {
        return t.Command({"capture-pane", "-p", "-J", "-t", "0"});
    }

    // The lines of the normal screen after the command line.
    std::vector<std::string> AfterCommand(Tmux& t) {
        // Looks for the echo command as it was typed, with "$?" still in it; its output, such as
        // "EXIT:1", does not match. The lines must be unwrapped first, or a window edge could
        // split the text searched for. If the command line is no longer on the screen, all lines
        // are returned.
        std::vector<std::string> lines = e2e::ContentLines(Unwrapped(t));
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find("echo \"EXIT:$?\"") != std::string::npos)
                return std::vector<std::string>(lines.begin() + static_cast<long>(i) + 1,
                                                lines.end());
        return lines;
    }

    // Each test gets its own fixture object and so its own directory; nothing carries over from
    // one test to the next.
    e2e::TempDir dir_{"tabl-spine"};
    std::vector<std::pair<std::string, std::string>> tables_;
};

// Builds the expected lines below the command: a copy of the banner, then the lines given, usually
// ending with the exit code and the shell's "$" prompt.
std::vector<std::string> BannerThen(std::initializer_list<std::string> more) {
    std::vector<std::string> lines = Banner;
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

TEST_F(SpineEndToEnd, WithoutAParameterShowsTheBannerAndTheUsageLine) {
    Tmux t;
    Start(t, "");
    // WaitExit gives -1 after its timeout, so a run that hangs fails here as well as one with the
    // wrong code.
    ASSERT_EQ(t.WaitExit(), 1) << t.Screen();
    EXPECT_EQ(Joined(AfterCommand(t)), Joined(BannerThen({UsageLine, "EXIT:1", "$"})));
    ExpectTerminalGivenBack(t, t.Screen());
}

// Standard error sent away leaves the banner alone on the terminal, and
// nothing at all where the error comes before the banner.
TEST_F(SpineEndToEnd, ErrorLinesGoToStandardError) {
    Put("sales.dbf", Sample("sales.dbf"));
    // An existing directory, so that "folder" and "folder/" test a name that is there but is no
    // table.
    ASSERT_TRUE(std::filesystem::create_directory(dir_.Path + "/folder"));
    struct Case {
        const char* args;
        bool banner;
    };
    // The sales table exists, so in the "</dev/null" case the only cause of failure is standard
    // input. The two option cases name it too, which leaves the bad option as the cause.
    const Case cases[] = {{"missing 2>/dev/null", true},
                          {"2>/dev/null", true},
                          {"folder/ 2>/dev/null", true},
                          {"folder 2>/dev/null", true},
                          {"sales </dev/null 2>/dev/null", true},
                          {"--xyz sales 2>/dev/null", false},
                          {"--encoding=nonesuch sales 2>/dev/null", false}};
    for (const auto& c : cases) {
        Tmux t;
        Start(t, c.args);
        ASSERT_EQ(t.WaitExit(), 1) << c.args << "\n" << t.Screen();
        EXPECT_EQ(Joined(AfterCommand(t)),
                  Joined(c.banner ? BannerThen({"EXIT:1", "$"})
                                  : std::vector<std::string>{"EXIT:1", "$"}))
            << c.args << "\n"
            << t.Screen();
        ExpectTerminalGivenBack(t, c.args);
    }
    // And the other way round: the lines alone, as they stand below the banner.
    Tmux t;
    Start(t, "missing >/dev/null");
    ASSERT_EQ(t.WaitExit(), 1) << t.Screen();
    std::vector<std::string> lines = AfterCommand(t);
    // The five are a blank line, the message, the reason, the exit code and the prompt. The blank
    // line therefore belongs to standard error, since standard output is discarded here.
    ASSERT_EQ(lines.size(), 5u) << t.Screen();
    EXPECT_EQ(lines[0], "") << t.Screen();
    // rfind with position 0 tests for a prefix; whatever follows "address " is left open.
    EXPECT_EQ(lines[1].rfind("File not found at address ", 0), 0u) << t.Screen();
    EXPECT_EQ(lines[2], "tabl: missing: No such file or directory") << t.Screen();
    EXPECT_EQ(lines[3], "EXIT:1") << t.Screen();
}

TEST_F(SpineEndToEnd, HelpAndVersionEndWithExitCodeZero) {
    struct Case {
        const char* args;
        const char* first;
        const char* somewhere;
    };
    // The version text starts directly with the name line, without the blank line that opens the
    // banner. The c_str() pointers stay valid because UsageLine lives as long as the program.
    const Case cases[] = {{"--help", UsageLine.c_str(), "Esc ends"},
                          {"-h", UsageLine.c_str(), "X with the screen"},
                          {"--version", "Tabulon v1.2", "EXIT:0"}};
    for (const auto& c : cases) {
        Tmux t;
        Start(t, c.args);
        ASSERT_EQ(t.WaitExit(), 0) << c.args << "\n" << t.Screen();
        std::vector<std::string> lines = AfterCommand(t);
        ASSERT_FALSE(lines.empty()) << c.args;
        EXPECT_EQ(lines[0], c.first) << c.args << "\n" << t.Screen();
        EXPECT_NE(Joined(lines).find(c.somewhere), std::string::npos) << c.args;
    }
}

TEST_F(SpineEndToEnd, SlashBAsTheLastOfTwoOrMoreParametersSelectsMonochrome) {
    Put("sales.dbf", Sample("sales.dbf"));
    struct Case {
        const char* args;
        bool mono;
    };
    // The switch counts in either case but only in last place: "sales x /B" is monochrome, while
    // "sales /B x" stays in colour.
    const Case cases[] = {
        {"sales", false}, {"sales /b", true}, {"sales x /B", true}, {"sales /B x", false}};
    // Colour: black on cyan, bright white on green, yellow on blue; the
    // monochrome set: the terminal's own colours, then black on light grey.
    const Rendition colourTitle{0, 6}, colourHeading{15, 2}, colourRecord{11, 4};
    // An empty Rendition is -1 on -1, the terminal's default colours. The comparison also covers
    // bold, underline and reverse, which must be off in both sets.
    const Rendition monoTitle{}, monoHeading{0, 7}, monoRecord{};
    for (const auto& c : cases) {
        Tmux t;
        Start(t, c.args);
        // The colours are read once the screen has stopped changing; the record text alone could
        // show before the rest is drawn.
        ASSERT_TRUE(e2e::SettledOn(t, "Record: 1 of 250")) << c.args;
        // Three cells stand for their areas: row 1 column 5 lies within the table name, row 2 is
        // the heading and row 3 the first record.
        EXPECT_EQ(t.Colours(1, 5), c.mono ? monoTitle : colourTitle)
            << c.args << " " << e2e::Describe(t.Colours(1, 5));
        EXPECT_EQ(t.Colours(2, 1), c.mono ? monoHeading : colourHeading)
            << c.args << " " << e2e::Describe(t.Colours(2, 1));
        EXPECT_EQ(t.Colours(3, 1), c.mono ? monoRecord : colourRecord)
            << c.args << " " << e2e::Describe(t.Colours(3, 1));
        t.Keys({"Escape"});
        EXPECT_EQ(t.WaitExit(), 0) << c.args;
    }
}

TEST_F(SpineEndToEnd, SlashBAloneIsTheTableName) {
    // The first parameter is the table name even when it reads "/B", with or without another one
    // after it.
    for (const char* args : {"/B", "/B not"}) {
        Tmux t;
        Start(t, args);
        ASSERT_EQ(t.WaitExit(), 1) << args << "\n" << t.Screen();
        std::vector<std::string> lines = AfterCommand(t);
        // Below the banner come a blank line, the message, the reason, the exit code and the
        // prompt: 7 + 5 = 12 lines.
        ASSERT_EQ(lines.size(), Banner.size() + 5) << args << "\n" << t.Screen();
        EXPECT_EQ(lines[Banner.size()], "") << args;
        EXPECT_EQ(lines[Banner.size() + 1].rfind("File not found at address ", 0), 0u)
            << args << "\n"
            << t.Screen();
        EXPECT_EQ(lines[Banner.size() + 2], "tabl: /B: No such file or directory") << args;
        ExpectTerminalGivenBack(t, args);
    }
}

TEST_F(SpineEndToEnd, OpensTheTableByTheNameRulesAndShowsItsName) {
    // Every name holds the same table, so "Record: 1 of 250" shows for each and only the title
    // tells the cases apart.
    const std::string sales = Sample("sales.dbf");
    Put("Sales.DBF", sales);
    Put("notes.txt", sales);
    Put("abcdefghi.dbf", sales);
    Put("abcdefghijklmnop.dbf", sales);
    Put("sub.d/people.dbf", sales);
    struct Case {
        const char* args;
        const char* title; // columns 4 to 15
    };
    // The title is the file name without its directories, in capitals, cut or padded to 12
    // columns: "abcdefghi.dbf" has 13 characters and loses its last one, "people.dbf" has 10 and
    // gains two blanks. "sales" and "SALES.dbf" both find "Sales.DBF", so letter case does not
    // matter and the extension may be left out.
    const Case cases[] = {
        {"sales", "SALES.DBF   "},
        {"SALES.dbf", "SALES.DBF   "},
        {"notes.txt", "NOTES.TXT   "},
        {"abcdefghi", "ABCDEFGHI.DB"},
        {"abcdefghijklmnop", "ABCDEFGHIJKL"},
        {"sub.d/people", "PEOPLE.DBF  "},
        {"../$(basename $PWD)/sub.d/../sub.d/people", "PEOPLE.DBF  "},
    };
    for (const auto& c : cases) {
        Tmux t;
        Start(t, c.args);
        ASSERT_TRUE(t.WaitFor("Record: 1 of 250")) << c.args << "\n" << t.Screen();
        std::vector<std::string> rows = t.Rows();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].rfind(std::string(" \u25BA ") + c.title + " \u25C4", 0), 0u)
            << c.args << "\n"
            << rows[0];
        t.Keys({"Escape"});
        EXPECT_EQ(t.WaitExit(), 0) << c.args;
    }
}

TEST_F(SpineEndToEnd, EachExitKeyInBothCasesEndsItsOwnWay) {
    Put("sales.dbf", Sample("sales.dbf"));
    struct Case {
        const char* key;
        char ending; // K page kept, C cleared, R restored
    };
    const Case cases[] = {{"Escape", 'K'}, {"q", 'C'}, {"Q", 'C'}, {"x", 'R'}, {"X", 'R'}};
    for (const auto& c : cases) {
        Tmux t;
        Start(t, "sales");
        ASSERT_TRUE(e2e::SettledOn(t, "Record: 1 of 250")) << c.key;
        std::vector<std::string> page = e2e::ContentLines(t.Screen());
        // ContentLines drops blank lines at the end, so 25 also shows that the bottom row is
        // filled.
        ASSERT_EQ(page.size(), 25u) << c.key;
        t.Keys({c.key});
        ASSERT_EQ(t.WaitExit(), 0) << c.key << "\n" << t.Screen();
        std::string normal = Unwrapped(t);
        std::vector<std::string> lines = e2e::ContentLines(normal);
        std::string ctx = std::string(c.key) + "\n" + normal;
        ExpectTerminalGivenBack(t, ctx);
        switch (c.ending) {
        case 'K': {
            // Rows 1 to 23 of the page, then the prompt; the key help is gone.
            std::vector<std::string> kept(page.begin(), page.begin() + 23);
            kept.push_back("EXIT:0");
            kept.push_back("$");
            // Guards the iterator arithmetic below, which would run before the start of lines if
            // fewer than 25 were there.
            ASSERT_GE(lines.size(), kept.size()) << ctx;
            // Compares the end of the screen: 23 kept rows and the two shell lines, together as
            // many as the window has rows.
            EXPECT_EQ(Joined(std::vector<std::string>(lines.end() - static_cast<long>(kept.size()),
                                                      lines.end())),
                      Joined(kept))
                << ctx;
            EXPECT_EQ(normal.find("Keys:"), std::string::npos) << ctx;
            break;
        }
        case 'C':
            // Uses all lines of the screen, not AfterCommand: after clearing, the command line
            // itself must be gone too.
            EXPECT_EQ(Joined(lines), Joined({"EXIT:0", "$"})) << ctx;
            break;
        case 'R':
            // Here the command line must be back as well, since AfterCommand cuts at it; without
            // it, earlier lines would stay in and the comparison could fail.
            EXPECT_EQ(Joined(AfterCommand(t)), Joined(BannerThen({"EXIT:0", "$"}))) << ctx;
            break;
        }
    }
}

TEST_F(SpineEndToEnd, AnEmptyTableShowsItsStructureAndEndsOnItsKey) {
    Put("empty.dbf", Sample("empty.dbf"));
    struct Case {
        const char* key;
        const char* kept; // on the normal screen afterwards, or "" for none
        bool banner;
    };
    const Case cases[] = {
        {"Escape", "< Database is empty >", false}, {"Q", "", false}, {"x", "", true}};
    for (const auto& c : cases) {
        Tmux t;
        Start(t, "empty");
        // An empty table has no "Record:" text to wait for, so the heading of the structure list
        // serves instead.
        ASSERT_TRUE(e2e::SettledOn(t, " No.      Name       Type     Length  Decimals")) << c.key;
        t.Keys({c.key});
        ASSERT_EQ(t.WaitExit(), 0) << c.key << "\n" << t.Screen();
        std::string normal = t.NormalScreen();
        if (*c.kept != '\0')
            EXPECT_NE(normal.find(c.kept), std::string::npos) << c.key << "\n" << normal;
        else
            EXPECT_EQ(normal.find("Database is empty"), std::string::npos) << c.key;
        // Checked in both directions: the banner must be back after "x" and must be absent after
        // Escape and "Q".
        EXPECT_EQ(normal.find("Copyright") != std::string::npos, c.banner) << c.key << normal;
        ExpectTerminalGivenBack(t, c.key);
    }
}

TEST_F(SpineEndToEnd, BadTablesEndWithOneLineBeforeTheTakeOver) {
    std::string sales = Sample("sales.dbf");
    std::string wrongVersion = sales;
    // Only the first byte changes, so the rest of the header is still that of a good table and the
    // version byte alone is the cause.
    wrongVersion[0] = '\x05';
    Put("version.dbf", wrongVersion);
    Put("short.dbf", sales.substr(0, 20));
    struct Case {
        const char* args;
        const char* line;   // a prefix of the one line
        const char* reason; // the line after it, "" for none
    };
    const Case cases[] = {
        {"version", "Not a dBASE III database.",
         "tabl: version: not a .dbf table (its first byte is 0x05)"},
        {"short", "Error in database header.", "tabl: short: the header ends at byte 20 of 32"},
        {"missing", "File not found at address ", "tabl: missing: No such file or directory"}};
    for (const auto& c : cases) {
        Tmux t;
        Start(t, c.args);
        ASSERT_EQ(t.WaitExit(), 1) << c.args << "\n" << t.Screen();
        std::vector<std::string> lines = AfterCommand(t);
        std::string ctx = std::string(c.args) + "\n" + t.Screen();
        const std::size_t reasons = *c.reason != '\0' ? 1 : 0;
        // Seven banner lines, a blank line, the message, the exit code and the prompt make 11; a
        // reason line makes 12 and moves the exit code from index 9 to 10.
        ASSERT_EQ(lines.size(), Banner.size() + 4 + reasons) << ctx;
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7), Banner) << ctx;
        EXPECT_EQ(lines[7], "") << ctx;
        EXPECT_EQ(lines[8].rfind(c.line, 0), 0u) << ctx;
        if (reasons != 0) {
            EXPECT_EQ(lines[9], c.reason) << ctx;
        }
        EXPECT_EQ(lines[9 + reasons], "EXIT:1") << ctx;
        ExpectTerminalGivenBack(t, ctx);
    }
}

TEST_F(SpineEndToEnd, WithoutATerminalEndsAfterTheBanner) {
    Put("sales.dbf", Sample("sales.dbf"));
    Tmux t;
    // Standard output still goes to the terminal, so the banner shows. The message follows it
    // directly, without the extra blank line that precedes a table error.
    t.Start("cd " + dir_.Path + " && " + e2e::TablPath() + " sales </dev/null");
    ASSERT_EQ(t.WaitExit(), 1) << t.Screen();
    EXPECT_EQ(
        Joined(AfterCommand(t)),
        Joined(BannerThen({"tabl needs a terminal on standard input and output.", "EXIT:1", "$"})));
}

TEST_F(SpineEndToEnd, StopsWhenTheBannerInTheProgramWasEdited) {
    std::string program = e2e::FileBytes(e2e::TablPath());
    const std::string notice = "Copyright (C) The Tabulon developers.";
    std::size_t found = 0;
    // Overwrites the first letter of each copy of the notice and counts the copies. One byte
    // replaces one byte, so the program's size and layout stay the same.
    for (std::size_t at = program.find(notice); at != std::string::npos;
         at = program.find(notice, at + 1), ++found)
        program[at] = 'K';
    // With no copy found, the program would run unedited and the test would prove nothing.
    ASSERT_GT(found, 0u);
    std::string edited = dir_.Path + "/tabl-edited";
    // The temporary stream is closed at the end of this statement, so the copy is complete before
    // it is started.
    std::ofstream(edited, std::ios::binary) << program;
    // A file made by a stream is not executable; the shell could not start it without this.
    std::filesystem::permissions(edited, std::filesystem::perms::owner_all);
    Tmux t;
    // Even --version, which needs no table, must stop at the altered text.
    t.Start(edited + " --version");
    ASSERT_EQ(t.WaitExit(), 1) << t.Screen();
    std::vector<std::string> lines = AfterCommand(t);
    ASSERT_FALSE(lines.empty()) << t.Screen();
    EXPECT_EQ(lines[0], "tabl: the banner texts have been altered; stopping.") << t.Screen();
}

} // namespace
