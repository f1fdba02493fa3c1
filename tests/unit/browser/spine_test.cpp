// The browsing run against the headless screen: the banner, the command
// line (usage, help, "/B", the table name), the error lines on standard
// error, the take-over, the dispatch of the movement keys, "S", and the
// three endings.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "browser/browser.h"
#include "browser_fixture.h"

namespace {

// The fixture, the key words and the dump rows.
using namespace browser_test;

const std::string BannerRows = Padded("") + Padded("Tabulon v1.2") +
                               Padded("A read-only viewer for dBASE and FoxPro tables.") +
                               Padded("Copyright (C) The Tabulon developers.") +
                               Padded("Free to use and to share. The tables it shows are never "
                                      "written.") +
                               Padded("Keys: arrows, Home, End, PgUp, PgDn, S, Enter, Esc, Q, X. "
                                      "F1 or h: every key.") +
                               Padded("");

// One row's bytes as stored, for rows whose glyphs are not plain ASCII.
std::string RowBytes(int row) {
    std::string out;
    for (int col = 1; col <= 80; ++col)
        out += static_cast<char>(screen::readback::CharAt(row, col));
    return out;
}

// For the runs that end the program: the grid and whether the screen was
// taken over, written to standard error by the last exit procedure, where
// the death test reads them.
runtime::ExitProcedure PreviousExit = nullptr;
void DumpScreenAtExit() {
    runtime::ExitProc = PreviousExit;
    std::fprintf(stderr, "taken-over=%d\n%s", screen::headless::TakenOver() ? 1 : 0,
                 screen::readback::DumpText(1, 25).c_str());
}
void DumpScreenAtExitOfChild() {
    PreviousExit = runtime::ExitProc;
    runtime::ExitProc = DumpScreenAtExit;
}

// The usage line, as a regular expression.
const std::string UsageRe = "Usage: tabl \\[options\\] filename\\[\\.ext\\] \\[/B\\]   "
                            "\\(tabl --help: the options and keys\\)";
// What the dump at the end shows after a line on standard error before the
// take-over: the banner's seven rows, and the screen blank below them.
const std::string BannerAloneRe = "taken-over=0\n(.*\n){7}( {80}\n){18}$";

// Text as a regular expression that matches just it.
std::string Literally(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string_view(".[]()*+?{}|^$\\").find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}

class Spine : public browser_test::BrowserTest {
  protected:
    void SetUp() override {
        BrowserTest::SetUp();
        // The start-up leaves the attribute under the cursor current.
        screen::CurrentAttr = 0x07;
        dir_ = std::filesystem::temp_directory_path() /
               ("tabl-spine-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        BrowserTest::TearDown();
        std::filesystem::remove_all(dir_);
    }

    // Writes T as Name in the test's directory; returns its path.
    std::string Write(const std::string& name, const dbfwriter::Table& t) {
        std::filesystem::path p = dir_ / name;
        std::filesystem::create_directories(p.parent_path());
        EXPECT_TRUE(dbfwriter::WriteFile(p.string(), t)) << p;
        return p.string();
    }
    std::string In(const std::string& name) const { return (dir_ / name).string(); }

    void CommandLine(std::vector<std::string> params) {
        words_ = std::move(params);
        words_.insert(words_.begin(), "tabl");
        argv_.clear();
        for (auto& w : words_)
            argv_.push_back(w.data());
        argv_.push_back(nullptr);
        runtime::SetCommandLine(static_cast<int>(words_.size()), argv_.data());
    }

    // The run that ends the program, with the interception as the program
    // entry starts it, in the test's directory; the screen told at the end.
    void RunInTheDirectory() {
        errors::ErrorTrapInit();
        errors::RunErrorMessageInit();
        DumpScreenAtExitOfChild();
        if (chdir(dir_.c_str()) == 0)
            browser::BrowseMain();
    }

    void Run(std::vector<std::string> params, std::initializer_list<std::uint16_t> keys) {
        CommandLine(std::move(params));
        screen::headless::PushKeys(keys);
        browser::BrowseMain();
    }

    std::filesystem::path dir_;
    std::vector<std::string> words_;
    std::vector<char*> argv_;
};

// --- Banner and command line

TEST_F(Spine, BannerStandsAboveTheStartScreenAndComesBackOnX) {
    std::string people = Write("people.dbf", GridTable(3, 2));
    Run({people}, {KeyX});
    EXPECT_EQ(Rows(1, 7), BannerRows);
    // The cursor goes back to the blank line that ends the banner.
    EXPECT_EQ(screen::readback::Window().CursorY, 7);
    EXPECT_EQ(screen::readback::DumpAttrs(2), "1-80:07");
}

TEST_F(Spine, ShowsTheUsageLineWithoutAParameter) {
    CommandLine({});
    EXPECT_EXIT(
        {
            DumpScreenAtExitOfChild();
            browser::BrowseMain();
        },
        ::testing::ExitedWithCode(1),
        "^" + UsageRe + "\ntaken-over=0\n *\nTabulon v1\\.2 *\n(.*\n){5}( {80}\n){18}$");
}

TEST_F(Spine, AnswersHelpAndVersionWithoutABanner) {
    struct Case {
        const char* param;
        std::string output;
    };
    // Asked for, so on standard output: the screen has them.
    const Case cases[] = {
        {"--help", "^taken-over=0\n" + UsageRe + " *\n(.*\n)*Esc ends"},
        {"-h", "^taken-over=0\n" + UsageRe + " *\n(.*\n)*Esc ends"},
        {"--version", "^taken-over=0\nTabulon v1\\.2 *\n {80}\n"},
    };
    for (const auto& c : cases) {
        CommandLine({c.param});
        EXPECT_EXIT(
            {
                DumpScreenAtExitOfChild();
                browser::BrowseMain();
            },
            ::testing::ExitedWithCode(0), c.output)
            << c.param;
    }
}

TEST_F(Spine, ChoosesTheMonochromeSetOnlyForALastSlashB) {
    struct Case {
        std::vector<std::string> extra;
        bool mono;
    };
    const Case cases[] = {
        {{}, false},          {{"/b"}, true},   {{"/B"}, true}, {{"x", "/B"}, true},
        {{"/B", "x"}, false}, {{"/Bx"}, false}, {{"B"}, false}, {{"x", "y", "/b"}, true},
    };
    std::string people = Write("people.dbf", GridTable(3, 2));
    for (const auto& c : cases) {
        std::string shown = people;
        for (const auto& e : c.extra)
            shown += " " + e;
        SetUp();
        std::vector<std::string> params = {people};
        params.insert(params.end(), c.extra.begin(), c.extra.end());
        Run(params, {KeyEsc});
        EXPECT_EQ(screen::readback::AttrAt(1, 1), c.mono ? 0x07 : 0x30) << shown;
        EXPECT_EQ(screen::readback::AttrAt(2, 1), c.mono ? 0x70 : 0x2F) << shown;
        EXPECT_EQ(screen::readback::AttrAt(3, 1), c.mono ? 0x07 : 0x1E) << shown;
    }
}

TEST_F(Spine, UsesTheMonochromeSetOnAMonochromeScreen) {
    screen::headless::SetAdapterMode(7);
    SetUp();
    Run({Write("people.dbf", GridTable(3, 2))}, {KeyEsc});
    EXPECT_EQ(screen::readback::AttrAt(1, 1), 0x07);
    EXPECT_EQ(screen::readback::AttrAt(2, 1), 0x70);
    screen::headless::SetAdapterMode(3);
}

TEST_F(Spine, TriesSlashBAloneAsATableName) {
    CommandLine({"/B"});
    EXPECT_EXIT(
        {
            errors::ErrorTrapInit();
            errors::RunErrorMessageInit();
            DumpScreenAtExitOfChild();
            browser::BrowseMain();
        },
        ::testing::ExitedWithCode(1),
        "^\nFile not found at address [0-9A-F]{4}:[0-9A-F]{4}\n"
        "tabl: /B: No such file or directory\n" +
            BannerAloneRe);
}

// Every error line goes to standard error, the banner stays on the screen
// alone: a failed open gives the design's line after a line end, then the
// name as typed and the system's reason; a wrong word, its line and the
// usage line, without the banner. Each ends with exit code 1.
TEST_F(Spine, ErrorLinesGoToStandardErrorAndTheBannerStaysAlone) {
    ASSERT_EQ(mkdir(In("samples").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(In("folder.dbf").c_str(), 0755), 0);
    Write("people.dbf", GridTable(3, 2));
    struct Case {
        std::vector<std::string> params; // typed in the test's directory
        std::string err;                 // all of standard error, a regex
    };
    const std::string at = " at address [0-9A-F]{4}:[0-9A-F]{4}\n";
    const auto opened = [&](const char* message, const std::string& typed, const char* reason) {
        return "^\n" + std::string(message) + at + "tabl: " + Literally(typed) + ": " + reason +
               "\n" + BannerAloneRe;
    };
    const Case cases[] = {
        {{"missing"}, opened("File not found", "missing", "No such file or directory")},
        {{"missing.dbf"}, opened("File not found", "missing.dbf", "No such file or directory")},
        {{"nowhere/people"},
         opened("Path not found", "nowhere/people", "No such file or directory")},
        {{"people.dbf/x"}, opened("Path not found", "people.dbf/x", "Not a directory")},
        // A directory as typed, with or without "/", and one the name rules find.
        {{"samples/"}, opened("File access denied", "samples/", "Is a directory")},
        {{"samples"}, opened("File access denied", "samples", "Is a directory")},
        {{"folder.dbf"}, opened("File access denied", "folder.dbf", "Is a directory")},
        {{"folder"}, opened("File access denied", "folder", "Is a directory")},
        {{"--", "-x"}, opened("File not found", "-x", "No such file or directory")},
        {{"-x"}, "^tabl: unknown option -x\n" + UsageRe + "\ntaken-over=0\n( {80}\n){25}$"},
        {{"--encoding=nonesuch", "people"},
         "^tabl: unknown encoding nonesuch\n" + UsageRe + "\ntaken-over=0\n( {80}\n){25}$"},
    };
    for (const Case& c : cases) {
        CommandLine(c.params);
        EXPECT_EXIT(RunInTheDirectory(), ::testing::ExitedWithCode(1), c.err) << c.params.back();
    }
}

// A table the system will not open for reading: as anyone else a file of
// mode 000, as root a write-only attribute of /sys (which refuses root too).
TEST_F(Spine, AnUnreadableTableGivesThePermissionsReason) {
    const std::string locked = In("locked.dbf");
    if (geteuid() != 0) {
        Write("locked.dbf", GridTable(3, 2));
        ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    } else {
        for (const char* path : {"/sys/bus/pci/rescan", "/sys/bus/platform/uevent"}) {
            int fd = open(path, O_RDONLY | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
            else if (errno == EACCES && !std::filesystem::exists(locked))
                std::filesystem::create_symlink(path, locked);
        }
        if (!std::filesystem::exists(locked))
            GTEST_SKIP() << "root, and no file of /sys refuses to be read";
    }
    CommandLine({"locked"});
    EXPECT_EXIT(RunInTheDirectory(), ::testing::ExitedWithCode(1),
                "^\nFile access denied at address [0-9A-F]{4}:[0-9A-F]{4}\n"
                "tabl: locked: Permission denied\n" +
                    BannerAloneRe);
}

TEST_F(Spine, NamesTheTableByTheLastComponentOfTheFileOpened) {
    struct Case {
        const char* file;  // as written
        const char* param; // as typed, below the test's directory
        const char* name;  // TableName
        // The title's columns 4 to 15 as code page 437 bytes, when they are
        // not the name: a byte that is no UTF-8 shows as U+FFFD ("?" here).
        const char* shown = nullptr;
    };
    const Case cases[] = {
        {"people.dbf", "people", "PEOPLE.DBF"},
        {"Sales.DBF", "sales", "SALES.DBF"},
        {"sales.txt", "sales.txt", "SALES.TXT"},
        {"notes.txt", "NOTES.TXT", "NOTES.TXT"},
        {"abcdefghi.dbf", "abcdefghi", "ABCDEFGHI.DB"},
        {"abcdefghijkl.DBF", "abcdefghijkl", "ABCDEFGHIJKL"},
        {"abcdefghijklmnop.dbf", "abcdefghijklmnop", "ABCDEFGHIJKL"},
        {"sub.d/people.dbf", "sub.d/people", "PEOPLE.DBF"},
        {"sub.d/deeper/people.dbf", "sub.d/deeper/../deeper/people", "PEOPLE.DBF"},
        {"caf\x84.dbf", "caf\x84", "CAF\x84.DBF", "CAF?.DBF"},
    };
    for (const auto& c : cases) {
        SetUp();
        Write(c.file, GridTable(2, 1));
        Run({In(c.param)}, {KeyEsc});
        EXPECT_EQ(browser::TableName.View(), c.name) << c.param;
        EXPECT_EQ(RowBytes(1).substr(3, 12),
                  (std::string(c.shown ? c.shown : c.name) + std::string(12, ' ')).substr(0, 12))
            << c.param;
    }
}

TEST_F(Spine, UpperCaseChangesOnlyAsciiLetters) {
    EXPECT_EQ(browser::UpperCase("sales.dbf").View(), "SALES.DBF");
    EXPECT_EQ(browser::UpperCase("aZz09_~{}`@[").View(), "AZZ09_~{}`@[");
    EXPECT_EQ(browser::UpperCase("\x84\x94\x81\xE1").View(), "\x84\x94\x81\xE1");
    EXPECT_EQ(browser::UpperCase("").View(), "");
}

TEST_F(Spine, EndsBeforeTheTakeOverWithoutATerminal) {
    std::string people = Write("people.dbf", GridTable(3, 2));
    CommandLine({people});
    screen::headless::SetHasTerminal(false);
    EXPECT_EXIT(
        {
            DumpScreenAtExitOfChild();
            browser::BrowseMain();
        },
        ::testing::ExitedWithCode(1),
        "^tabl needs a terminal on standard input and output\\.\n" + BannerAloneRe);
    screen::headless::SetHasTerminal(true);
}

// --- The banner check

TEST_F(Spine, BannerCheckStopsOnAnAlteredText) {
    for (int line = 0; line <= 4; ++line) {
        browser::ResetBrowserState();
        browser::Line& text = line == 0 ? browser::BannerTitle : browser::NoticeLines[line - 1];
        text[0] = static_cast<char>(text[0] ^ 0x20);
        EXPECT_EXIT(
            {
                DumpScreenAtExitOfChild();
                browser::Initialise();
            },
            ::testing::ExitedWithCode(1),
            "^tabl: the banner texts have been altered; stopping\\.\ntaken-over=0\n")
            << "line " << line;
    }
    browser::ResetBrowserState();
    browser::NoticeLines[3].Append('!');
    EXPECT_EXIT(
        {
            DumpScreenAtExitOfChild();
            browser::Initialise();
        },
        ::testing::ExitedWithCode(1),
        "^tabl: the banner texts have been altered; stopping\\.\ntaken-over=0\n")
        << "longer line";
    browser::ResetBrowserState();
    browser::Initialise(); // the texts as built pass
}

// --- The record count text and the empty table

// An end key and the ending it asks for.
struct KeyEnding {
    std::uint16_t key;
    screen::Ending ending;
};

TEST_F(Spine, ShowsAnEmptyTableAsItsStructureList) {
    const KeyEnding cases[] = {{KeyEsc, screen::Ending::Keep},
                               {KeyQ, screen::Ending::Clear},
                               {Keyx, screen::Ending::Restore}};
    for (const auto& c : cases) {
        SetUp();
        std::string empty = Write("empty.dbf", GridTable(0, 3));
        std::uint64_t readsBefore = runtime::FileStats.Reads;
        Run({empty}, {c.key, KeyEsc});
        EXPECT_EQ(screen::headless::ChosenEnding(), c.ending) << std::hex << c.key;
        // The structure list took the one key; no record was read.
        EXPECT_EQ(screen::headless::PendingKeys(), 1) << std::hex << c.key;
        EXPECT_EQ(runtime::FileStats.Reads - readsBefore, 1u + 3u) << std::hex << c.key;
    }
    SetUp();
    Run({Write("empty.dbf", GridTable(0, 3))}, {KeyEsc});
    EXPECT_EQ(Rows(2, 3), Padded(" No.      Name       Type     Length  Decimals") +
                              Padded("   1   F1          Character     10"));
    EXPECT_NE(Rows(1, 1).find("< Database is empty >"), std::string::npos) << Rows(1, 1);
}

TEST_F(Spine, WritesTheRecordCountWithoutLeadingBlanksCutToNine) {
    struct Case {
        std::int32_t count;
        const char* position;
    };
    const Case cases[] = {{21, "1 of 21"},
                          {123456789, "1 of 123456789"},
                          {1234567890, "1 of 123456789"},
                          {2147483647, "1 of 214748364"}};
    for (const auto& c : cases) {
        SetUp();
        // A full first page is held; the records past it are never read.
        dbfwriter::Table t = GridTable(21, 1);
        t.RecordCount = c.count;
        const std::string path = Write("count.dbf", t);
        WriteCounted(path, t);
        Run({path}, {KeyEsc});
        EXPECT_EQ(RowBytes(1).substr(55, 24),
                  (std::string(c.position) + std::string(24, ' ')).substr(0, 24))
            << c.count;
    }
}

// --- The endings

TEST_F(Spine, EndsTheWayEachExitKeyAsks) {
    const KeyEnding cases[] = {{KeyEsc, screen::Ending::Keep},
                               {KeyQ, screen::Ending::Clear},
                               {Keyq, screen::Ending::Clear},
                               {KeyX, screen::Ending::Restore},
                               {Keyx, screen::Ending::Restore}};
    for (const auto& c : cases) {
        SetUp();
        Run({Write("people.dbf", GridTable(30, 2))}, {c.key, KeyEsc});
        std::string page = Rows(1, 25);
        EXPECT_TRUE(screen::headless::TakenOver());
        EXPECT_EQ(screen::headless::ChosenEnding(), c.ending) << std::hex << c.key;
        EXPECT_EQ(screen::headless::PendingKeys(), 1) << std::hex << c.key;
        EXPECT_TRUE(screen::readback::Window().CursorVisible) << std::hex << c.key;
        auto w = screen::readback::Window();
        EXPECT_EQ(w.X1, 1);
        EXPECT_EQ(w.Y2, 25);
        switch (c.ending) {
        case screen::Ending::Keep:
            // The page stays, the two help rows are blanked in the start attribute.
            EXPECT_NE(Rows(3, 3).find("r1f1"), std::string::npos) << page;
            EXPECT_EQ(Rows(24, 25), Padded("") + Padded(""));
            EXPECT_EQ(screen::readback::DumpAttrs(24), "1-80:07");
            EXPECT_EQ(screen::readback::DumpAttrs(25), "1-80:07");
            EXPECT_EQ(w.CursorY, 23);
            EXPECT_EQ(w.CursorX, 1);
            break;
        case screen::Ending::Clear:
            EXPECT_EQ(Rows(1, 1) + Rows(25, 25), Padded("") + Padded(""));
            for (int row = 1; row <= 25; ++row)
                EXPECT_EQ(screen::readback::DumpAttrs(row), "1-80:07") << "row " << row;
            EXPECT_EQ(w.CursorY, 1);
            EXPECT_EQ(w.CursorX, 1);
            break;
        case screen::Ending::Restore:
            EXPECT_EQ(Rows(1, 7), BannerRows);
            EXPECT_EQ(Rows(8, 25).find_first_not_of(" \n"), std::string::npos);
            EXPECT_EQ(w.CursorY, 7);
            break;
        }
    }
}

TEST_F(Spine, EndsAsEscWhenTheStartScreenCouldNotBeKept) {
    runtime::SetHeapLimit(0);
    Run({Write("people.dbf", GridTable(30, 2))}, {KeyX});
    EXPECT_EQ(screen::headless::ChosenEnding(), screen::Ending::Keep);
    EXPECT_EQ(screen::readback::Window().CursorY, 23);
    EXPECT_EQ(Rows(24, 25), Padded("") + Padded(""));
    runtime::SetHeapLimit(std::size_t{1} << 30);
}

TEST_F(Spine, SwitchesAnOtherModeToColourAndBack) {
    struct Case {
        std::uint16_t startMode;
        std::uint16_t key;
        screen::Ending ending;
        std::uint16_t endMode;
    };
    // Mode 0 is switched too, but is not remembered, so it is not switched back.
    const Case cases[] = {{2, KeyEsc, screen::Ending::Clear, 2},
                          {2, KeyX, screen::Ending::Restore, 2},
                          {0, KeyEsc, screen::Ending::Keep, 3},
                          {3, KeyEsc, screen::Ending::Keep, 3}};
    for (const auto& c : cases) {
        screen::headless::SetAdapterMode(c.startMode);
        SetUp();
        Run({Write("people.dbf", GridTable(30, 2))}, {c.key});
        EXPECT_EQ(screen::headless::ChosenEnding(), c.ending) << "mode " << c.startMode;
        EXPECT_EQ(screen::VideoMode & 0xFF, c.endMode) << "mode " << c.startMode;
        EXPECT_EQ(errors::SavedVideoMode, c.startMode == 2 ? 2 : 0) << "mode " << c.startMode;
    }
    screen::headless::SetAdapterMode(3);
}

TEST_F(Spine, KeepsTheAttributeFoundAboveTheCursorForTheEnd) {
    // A start screen in white on blue: the banner's last row is too.
    screen::CurrentAttr = 0x1F;
    screen::ClearViewport();
    Run({Write("people.dbf", GridTable(30, 2))}, {KeyQ});
    EXPECT_EQ(errors::SavedAttr, 0x1F);
    EXPECT_EQ(screen::readback::DumpAttrs(12), "1-80:1F");
}

// --- The key help

std::string WithAttrs(std::string runs, const std::string& plain, const std::string& marked) {
    for (std::size_t at = runs.find('N'); at != std::string::npos; at = runs.find('N'))
        runs.replace(at, 1, plain);
    for (std::size_t at = runs.find('M'); at != std::string::npos; at = runs.find('M'))
        runs.replace(at, 1, marked);
    return runs;
}

TEST_F(Spine, DrawsTheKeyHelpByteForByteInBothSets) {
    struct Case {
        std::vector<std::string> extra;
        const char* plain;
        const char* marked;
    };
    const Case cases[] = {{{}, "36", "3E"}, {{"/B"}, "70", "7F"}};
    const std::string row24 = " Keys: \x1B \x18 \x19 \x1A <Esc> Q  \xBA  Home=First field \xBA"
                              "  End=Last Field \xBA PgUp PgDn (recs)";
    const std::string row25 = "       ^\x1B ^\x1A =Pg fields \xBA ^Home=Top & First \xBA"
                              " ^End=Bot & Last \xBA ^PgUp ^PgDn     ";
    const std::string attrs24 = "1-7:N 8-8:M 9-9:N 10-10:M 11-11:N 12-12:M 13-13:N 14-14:M "
                                "15-15:N 16-20:M 21-21:N 22-22:M 23-27:N 28-31:M 32-47:N "
                                "48-50:M 51-64:N 65-68:M 69-69:N 70-73:M 74-80:N";
    const std::string attrs25 = "1-7:N 8-9:M 10-10:N 11-12:M 13-26:N 27-31:M 32-46:N 47-50:M "
                                "51-64:N 65-69:M 70-70:N 71-75:M 76-80:N";
    for (const auto& c : cases) {
        SetUp();
        // Without a blank line the Esc ending leaves rows 24 and 25 as drawn.
        errors::BlankLine = {};
        std::vector<std::string> params = {Write("people.dbf", GridTable(3, 2))};
        params.insert(params.end(), c.extra.begin(), c.extra.end());
        Run(params, {KeyEsc});
        EXPECT_EQ(RowBytes(24), row24) << c.plain;
        EXPECT_EQ(RowBytes(25), row25) << c.plain;
        EXPECT_EQ(screen::readback::DumpAttrs(24), WithAttrs(attrs24, c.plain, c.marked));
        EXPECT_EQ(screen::readback::DumpAttrs(25), WithAttrs(attrs25, c.plain, c.marked));
    }
}

// --- The key loop

TEST_F(Spine, DispatchesEachMovementKeyToItsCommand) {
    // 100 records of 30 fields 10 wide: seven fields to a page, 21 records.
    struct Case {
        const char* what;
        std::vector<std::uint16_t> keys;
        std::int32_t firstRecord;
        int firstField;
    };
    const Case cases[] = {
        {"Down", {0x5000}, 2, 1},
        {"Up", {0x5000, 0x5000, 0x4800}, 2, 1},
        {"PgDn", {0x5100}, 21, 1},
        {"PgUp", {0x5100, 0x5100, 0x4900}, 21, 1},
        {"Ctrl+PgDn", {0x7600}, 80, 1},
        {"Ctrl+PgUp", {0x7600, 0x8400}, 1, 1},
        {"Right", {0x4D00}, 1, 2},
        {"Left", {0x4D00, 0x4D00, 0x4B00}, 1, 2},
        {"Ctrl+Right", {0x7400}, 1, 7},
        {"Ctrl+Left", {0x7400, 0x7400, 0x7300}, 1, 7},
        {"End", {0x4F00}, 1, 24},
        {"Home", {0x4F00, 0x4700}, 1, 1},
        {"Ctrl+End", {0x7500}, 80, 24},
        {"Ctrl+Home", {0x7500, 0x7700}, 1, 1},
        // Characters, Alt and Ctrl letters and other keys do nothing (F1
        // opens the help screen: helpscreen_test.cpp).
        {"others", {Keya, KeyAltQ, KeyAltX, KeyCtrlQ, 0x5200, 0x0000}, 1, 1},
    };
    for (const auto& c : cases) {
        SetUp();
        std::string grid = Write("grid.dbf", GridTable(100, 30));
        CommandLine({grid});
        for (std::uint16_t k : c.keys)
            screen::headless::PushKeys({k});
        screen::headless::PushKeys({KeyEsc, KeyEsc});
        browser::BrowseMain();
        std::string position = std::to_string(c.firstRecord) + " of 100";
        EXPECT_EQ(RowBytes(1).substr(55, position.size() + 1), position + " ") << c.what;
        std::string heading = "F" + std::to_string(c.firstField) + "-";
        EXPECT_EQ(Rows(2, 2).substr(0, heading.size()), heading) << c.what;
        std::string cell =
            "r" + std::to_string(c.firstRecord) + "f" + std::to_string(c.firstField) + " ";
        EXPECT_EQ(Rows(3, 3).substr(0, cell.size()), cell) << c.what;
        EXPECT_EQ(screen::headless::PendingKeys(), 1) << c.what;
    }
}

TEST_F(Spine, ReturnsFromTheStructureListToTheRecords) {
    // Each end key of the list returns to browsing; only the next one ends.
    for (std::uint16_t listEnd : {KeyEsc, KeyQ, Keyx}) {
        SetUp();
        Run({Write("grid.dbf", GridTable(100, 3))},
            {KeyDown, Keys, listEnd, KeyDown, KeyS, Keyq, KeyEsc, KeyQ});
        EXPECT_EQ(screen::headless::ChosenEnding(), screen::Ending::Keep) << std::hex << listEnd;
        EXPECT_EQ(screen::headless::PendingKeys(), 1) << std::hex << listEnd;
        EXPECT_EQ(Rows(2, 2).substr(0, 11), "F1-------- ") << std::hex << listEnd;
        EXPECT_EQ(Rows(3, 3).substr(0, 5), "r3f1 ") << std::hex << listEnd;
        EXPECT_EQ(RowBytes(1).substr(55, 9), "3 of 100 ") << std::hex << listEnd;
    }
}

} // namespace
