// Each table in its own code page, end to end: the DOS and Windows pages a
// language driver declares, UTF-8 from a .cpg or found in the data, CP932
// from --encoding with its columns aligned, the order of the sources
// (--encoding, TABL_OPTIONS, .cpg, LDID), an unknown encoding before the
// take-over, CP437 as it always was, the structure list's label, deleted
// records in their attribute, field names, cut and wide characters, the page
// left after Esc, the C locale, and the real tables other programs wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tmux_harness.h"
#include "tools/dbfwriter.h"

namespace {

using e2e::Padded;
using e2e::Rendition;

const std::string Heading = " No.      Name       Type     Length  Decimals";
constexpr std::size_t LanguageDriverByte = 29;

// The code point of the UTF-8 sequence at Text[At]; At moves past it.
char32_t NextCodePoint(const std::string& text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(at);
    const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    for (std::size_t i = 1; i < length && at + i < text.size(); ++i)
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    at += length;
    return cp;
}

// The terminal columns a character takes: two for the East Asian wide ones
// these tests use (CJK, kana, full-width forms), one for the rest.
int CharColumns(char32_t cp) {
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                      (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6);
    return wide ? 2 : 1;
}

int Columns(const std::string& text) {
    int columns = 0;
    for (std::size_t at = 0; at < text.size();)
        columns += CharColumns(NextCodePoint(text, at));
    return columns;
}

// Text followed by blanks up to Width columns.
std::string PadColumns(const std::string& text, int width) {
    return text + std::string(static_cast<std::size_t>(std::max(0, width - Columns(text))), ' ');
}

// The 1-based column where Part starts in Row, or 0 when it is not there.
int ColumnOf(const std::string& row, const std::string& part) {
    const std::size_t at = row.find(part);
    return at == std::string::npos ? 0 : Columns(row.substr(0, at)) + 1;
}

std::string Trimmed(std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// A table's bytes with its language driver ID set.
std::string WithLdid(const dbfwriter::Table& table, std::uint8_t ldid) {
    std::string bytes = dbfwriter::Bytes(table);
    bytes[LanguageDriverByte] = static_cast<char>(ldid);
    return bytes;
}

// Two character fields, NAME (12) and CITY (10), and these records.
dbfwriter::Table NameCityTable(const std::vector<std::vector<std::string>>& records) {
    dbfwriter::Table table;
    table.Fields = {{"NAME", 'C', 12, 0}, {"CITY", 'C', 10, 0}};
    for (const auto& values : records)
        table.Records.push_back(dbfwriter::RecordOf(table, values));
    return table;
}

// A NAME-CITY record row as the page shows it, without its trailing blanks.
std::string NameCityRow(const std::string& name, const std::string& city) {
    return Trimmed(PadColumns(name, 12) + " " + city);
}
const std::string NameCityHeading = "NAME-------- CITY------";

// Runs Cmdline (a shell command line) and waits for the settled first page
// of a table of Count records; its rows.
std::vector<std::string> FirstPage(e2e::Tmux& t, const std::string& cmdline, int count) {
    t.Start(cmdline);
    EXPECT_TRUE(e2e::SettledOn(t, "Record: 1 of " + std::to_string(count))) << cmdline;
    return t.Rows();
}

// Opens the structure list from the page; its heading row (row 2) as shown.
std::string StructureHeading(e2e::Tmux& t) {
    t.Keys({"S"});
    EXPECT_TRUE(e2e::SettledOn(t, Heading));
    const auto rows = t.Rows();
    return rows.size() >= 2 ? rows[1] : std::string();
}

// Leaves the structure list (if open) and the page: exit code 0.
void EndRun(e2e::Tmux& t, bool listOpen) {
    if (listOpen) {
        t.Keys({"Escape"});
        t.Settle();
    }
    t.Keys({"Escape"});
    EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
}

// The heading row with a code page label, as the structure list shows it.
std::string LabelledHeading(const std::string& label) {
    return Padded(label.empty() ? Heading : Heading + "  " + label);
}

class CodePageEndToEnd : public ::testing::Test {
  protected:
    // Runs tabl on Args in the test's directory, with Environment (such as
    // "TABL_OPTIONS=--encoding=866") before it.
    std::string Command(const std::string& args, const std::string& environment = "") const {
        return "cd " + dir_.Path + " && " + (environment.empty() ? "" : environment + " ") +
               e2e::TablPath() + " " + args;
    }
    e2e::TempDir dir_{"tabl-e2e-codepage"};
};

// --- The pages a language driver declares ---------------------------------

struct LdidCase {
    const char* page;
    std::uint8_t ldid;
    std::vector<std::vector<std::string>> records; // bytes in the page
    std::vector<std::vector<std::string>> shown;   // UTF-8, as the page shows them
};

// The letters chosen differ from CP437's bytes (a literal is split where a
// letter would carry on its hex escape).
TEST_F(CodePageEndToEnd, LanguageDriverPagesShowTheirOwnLetters) {
    const LdidCase cases[] = {
        {"CP850",
         0x02,
         {{"Gr\x94\xE1"
           "e",
           "K\x9B"
           "benhavn"},
          {"\xD6safj\x94r\xD0ur", "S\xC6o Paulo"},
          {"\x9Dresund", "\xB5vila"}},
         {{"Größe", "København"}, {"Ísafjörður", "São Paulo"}, {"Øresund", "Ávila"}}},
        {"CP1251",
         0xC9,
         {{"\xCC\xEE\xF1\xEA\xE2\xE0", "\xD0\xEE\xF1\xF1\xE8\xFF"},
          {"\xCA\xE8\xBF\xE2", "\xD3\xEA\xF0\xE0\xBF\xED\xE0"},
          {"\xA8\xEB\xEA\xE0", "\xDF\xEB\xF2\xE0"}},
         {{"Москва", "Россия"}, {"Київ", "Україна"}, {"Ёлка", "Ялта"}}},
        {"CP866",
         0x65,
         {{"\x8C\xAE\xE1\xAA\xA2\xA0", "\x90\xAE\xE1\xE1\xA8\xEF"},
          {"\xF0\xAB\xAA\xA0", "\x9F\xAB\xE2\xA0"},
          {"\x99\xE3\xAA\xA0", "\x9E\xE0\xAC\xA0\xAB\xA0"}},
         {{"Москва", "Россия"}, {"Ёлка", "Ялта"}, {"Щука", "Юрмала"}}},
    };
    for (const LdidCase& c : cases) {
        SCOPED_TRACE(c.page);
        dir_.Put("letters.dbf", WithLdid(NameCityTable(c.records), c.ldid));
        e2e::Tmux t;
        const auto rows = FirstPage(t, Command("letters.dbf"), 3);
        ASSERT_GE(rows.size(), 6u) << t.Screen();
        EXPECT_EQ(Trimmed(rows[1]), NameCityHeading) << t.Screen();
        for (std::size_t r = 0; r < c.shown.size(); ++r)
            EXPECT_EQ(Trimmed(rows[2 + r]), NameCityRow(c.shown[r][0], c.shown[r][1]))
                << "record " << r + 1 << "\n"
                << t.Screen();
        EXPECT_EQ(Trimmed(rows[5]), "") << t.Screen();
        EndRun(t, false);
    }
}

// "€" is byte 0x80 in CP1252; 0x81 has no character there and shows as
// U+FFFD, one column, so the next field stays in its column.
TEST_F(CodePageEndToEnd, Cp1252ShowsTheEuroSignAndAnUndefinedByteAsReplacement) {
    dir_.Put("euro.dbf",
             WithLdid(NameCityTable({{"5 \x80", "\x8Cuvre"}, {"a\x81z", "caf\xE9"}}), 0x57));
    e2e::Tmux t;
    const auto rows = FirstPage(t, Command("euro.dbf"), 2);
    ASSERT_GE(rows.size(), 4u) << t.Screen();
    EXPECT_EQ(Trimmed(rows[2]), NameCityRow("5 €", "Œuvre")) << t.Screen();
    EXPECT_EQ(Trimmed(rows[3]), NameCityRow("a\uFFFDz", "café")) << t.Screen();
    EndRun(t, false);
}

// --- UTF-8 ------------------------------------------------------------------

TEST_F(CodePageEndToEnd, Utf8FromACpgOrFoundInTheDataTakesEachFieldsWidth) {
    // NAME and CITY in bytes: 12 each; "Москва" fills CITY's 12 bytes with
    // 6 columns, "日本語" takes 9 bytes and 6 columns.
    dbfwriter::Table table;
    table.Fields = {{"NAME", 'C', 12, 0}, {"CITY", 'C', 12, 0}, {"N", 'N', 3, 0}};
    table.Records = {dbfwriter::RecordOf(table, {"Größe", "Москва", "1"}),
                     dbfwriter::RecordOf(table, {"日本語", "Αθήνα", "22"}),
                     dbfwriter::RecordOf(table, {"Łódź", "Zürich", "333"})};
    const std::vector<std::string> expected = {
        "NAME-------- CITY-------- N--",
        PadColumns("Größe", 12) + " " + PadColumns("Москва", 12) + "   1",
        PadColumns("日本語", 12) + " " + PadColumns("Αθήνα", 12) + "  22",
        PadColumns("Łódź", 12) + " " + PadColumns("Zürich", 12) + " 333",
    };
    const struct {
        const char* declared;
        const char* cpg; // nullptr: no .cpg
    } cases[] = {{".cpg", "UTF-8\n"}, {"nothing", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declared);
        e2e::TempDir dir("tabl-e2e-utf8");
        dir.Put("utf8.dbf", table);
        if (c.cpg != nullptr)
            dir.Put("utf8.cpg", c.cpg);
        e2e::Tmux t;
        const auto rows =
            FirstPage(t, "cd " + dir.Path + " && " + e2e::TablPath() + " utf8.dbf", 3);
        ASSERT_GE(rows.size(), 5u) << t.Screen();
        for (std::size_t r = 0; r < expected.size(); ++r)
            EXPECT_EQ(Trimmed(rows[1 + r]), expected[r]) << "row " << r + 2 << "\n" << t.Screen();
        EndRun(t, false);
    }
}

// --- CP932 ------------------------------------------------------------------

TEST_F(CodePageEndToEnd, Cp932FromTheOptionKeepsTheColumnsAligned) {
    // Shift-JIS: 日本語 93FA 967B 8CEA, 東京 938C 8B9E, 漢字 8ABF 8E9A
    // (two bytes, two columns each); half-width katakana ｶﾀｶﾅ B6 C0 B6 C5,
    // ﾄｳｷｮｳ C4 B3 B7 AE B3 (one byte, one column each).
    dbfwriter::Table table;
    table.Fields = {{"NAME", 'C', 10, 0}, {"KANA", 'C', 8, 0}, {"QTY", 'N', 4, 0}};
    table.Records = {
        dbfwriter::RecordOf(table, {"\x93\xFA\x96\x7B\x8C\xEA", "\xB6\xC0\xB6\xC5", "12"}),
        dbfwriter::RecordOf(table, {"\x93\x8C\x8B\x9E", "\xC4\xB3\xB7\xAE\xB3", "7"}),
        dbfwriter::RecordOf(table, {std::string("A\x8A\xBF\x8E\x9A") + "B", "ABC", "345"}),
    };
    dir_.Put("nihon.dbf", table);
    const std::vector<std::vector<std::string>> shown = {
        {"日本語", "ｶﾀｶﾅ", "  12"}, {"東京", "ﾄｳｷｮｳ", "   7"}, {"A漢字B", "ABC", " 345"}};

    e2e::Tmux t;
    const auto rows = FirstPage(t, Command("--encoding=932 nihon.dbf"), 3);
    ASSERT_GE(rows.size(), 5u) << t.Screen();
    const std::string heading = Trimmed(rows[1]);
    EXPECT_EQ(heading, "NAME------ KANA---- QTY-") << t.Screen();
    for (std::size_t r = 0; r < shown.size(); ++r) {
        SCOPED_TRACE("record " + std::to_string(r + 1));
        const std::string row = Trimmed(rows[2 + r]);
        EXPECT_EQ(row, PadColumns(shown[r][0], 10) + " " + PadColumns(shown[r][1], 8) + " " +
                           shown[r][2])
            << t.Screen();
        // Each field's text starts in its own column, under its heading.
        EXPECT_EQ(ColumnOf(row, shown[r][0]), 1) << row;
        EXPECT_EQ(ColumnOf(row, shown[r][1]), 12) << row;
        EXPECT_EQ(ColumnOf(heading, "KANA"), 12) << heading;
        EXPECT_EQ(ColumnOf(row, shown[r][2]), 21) << row;
        EXPECT_EQ(ColumnOf(heading, "QTY"), 21) << heading;
    }
    EXPECT_EQ(StructureHeading(t), LabelledHeading("CP932 (--encoding)")) << t.Screen();
    EndRun(t, true);
}

// --- The order of the sources -----------------------------------------------

TEST_F(CodePageEndToEnd, TheOptionWinsOverTheCpgAndTheLanguageDriver) {
    // "Томск" in CP866 bytes; the .cpg says 1251, the LDID 0x57 (CP1252).
    const dbfwriter::Table table = NameCityTable({{"\x92\xAE\xAC\xE1\xAA", "ok"}});
    dir_.Put("both.dbf", WithLdid(table, 0x57));
    dir_.Put("both.cpg", "1251\r\n");
    dir_.Put("ldid.dbf", WithLdid(table, 0x57));
    const struct {
        const char* environment;
        const char* args;
        const char* name; // as the page shows it
        const char* label;
    } cases[] = {
        {"", "both.dbf", "’®¬бЄ", "CP1251 (.cpg)"},
        {"", "ldid.dbf", "’®¬áª", "CP1252 (LDID 0x57)"},
        {"", "--encoding=866 both.dbf", "Томск", "CP866 (--encoding)"},
        {"", "--encoding 866 both.dbf", "Томск", "CP866 (--encoding)"},
        {"", "both.dbf --encoding=cp866", "Томск", "CP866 (--encoding)"},
        {"", "--encoding=866 ldid.dbf", "Томск", "CP866 (--encoding)"},
        {"TABL_OPTIONS=--encoding=866", "both.dbf", "Томск", "CP866 (--encoding)"},
        {"TABL_OPTIONS='--mono --encoding=866'", "both.dbf", "Томск", "CP866 (--encoding)"},
        {"TABL_OPTIONS=--encoding=866", "--encoding=auto both.dbf", "’®¬бЄ", "CP1251 (.cpg)"},
        {"TABL_OPTIONS=--encoding=866", "--encoding=AUTO ldid.dbf", "’®¬áª", "CP1252 (LDID 0x57)"},
        {"TABL_OPTIONS=--encoding=1252", "--encoding=866 both.dbf", "Томск", "CP866 (--encoding)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.environment) + " tabl " + c.args);
        e2e::Tmux t;
        const auto rows = FirstPage(t, Command(c.args, c.environment), 1);
        ASSERT_GE(rows.size(), 3u) << t.Screen();
        EXPECT_EQ(Trimmed(rows[2]), NameCityRow(c.name, "ok")) << t.Screen();
        EXPECT_EQ(StructureHeading(t), LabelledHeading(c.label)) << t.Screen();
        EndRun(t, true);
    }
}

// --- An unknown encoding ----------------------------------------------------

// The lines of the normal screen after the command line (wrapped lines
// joined).
std::vector<std::string> AfterCommand(e2e::Tmux& t) {
    std::vector<std::string> lines =
        e2e::ContentLines(t.Command({"capture-pane", "-p", "-J", "-t", "0"}));
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("echo \"EXIT:$?\"") != std::string::npos)
            return std::vector<std::string>(lines.begin() + static_cast<long>(i) + 1, lines.end());
    return lines;
}

// Polls until the file holds Text (what tmux's pipe-pane copies arrives a
// little after the screen shows it); its contents.
std::string WaitForFileText(const std::string& path, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string bytes = e2e::FileBytes(path);
    while (bytes.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        bytes = e2e::FileBytes(path);
    }
    return bytes;
}

// Runs Cmdline after the shell has read a line, so that everything the
// program writes to the terminal is copied to Log (tmux pipe-pane) from its
// first byte on.
void StartLogged(e2e::Tmux& t, const std::string& cmdline, const std::string& log) {
    t.Start("read go && " + cmdline);
    t.Command({"pipe-pane", "-t", "0", "cat >> '" + log + "'"});
    t.Keys({"Enter"});
}

TEST_F(CodePageEndToEnd, UnknownEncodingEndsBeforeTheBannerWithTheUsageLine) {
    dir_.Put("t.dbf", NameCityTable({{"a", "b"}}));
    const struct {
        const char* environment;
        const char* args;
        const char* line;
    } cases[] = {
        {"", "--encoding=nonesuch t.dbf", "tabl: unknown encoding nonesuch"},
        {"", "--encoding nonesuch t.dbf", "tabl: unknown encoding nonesuch"},
        {"", "t.dbf --encoding=nonesuch", "tabl: unknown encoding nonesuch"},
        // Where the name came from, as for every other option's error.
        {"TABL_OPTIONS=--encoding=nonesuch", "t.dbf",
         "tabl: unknown encoding nonesuch (in TABL_OPTIONS)"},
        {"TABL_OPTIONS=--encoding=866", "--encoding=nonesuch t.dbf",
         "tabl: unknown encoding nonesuch"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string ctx = std::string(c.environment) + " tabl " + c.args;
        SCOPED_TRACE(ctx);
        const std::string log = dir_.Path + "/out" + std::to_string(++n) + ".log";
        e2e::Tmux t;
        StartLogged(t, Command(c.args, c.environment), log);
        ASSERT_EQ(t.WaitExit(), 1) << t.Screen();
        // The blank line first is the Enter that the shell's "read" took.
        const std::string usage = "Usage: tabl [options] filename[.ext] [/B]   "
                                  "(tabl --help: the options and keys)";
        EXPECT_EQ(AfterCommand(t), (std::vector<std::string>{"", c.line, usage, "EXIT:1", "$"}))
            << t.Screen();
        // The terminal is untouched: the program wrote its two lines and no
        // escape sequence at all (no alternate screen, no cursor, no colour).
        const std::string bytes = WaitForFileText(log, "EXIT:1");
        EXPECT_NE(bytes.find(std::string(c.line) + "\r\n" + usage + "\r\n"), std::string::npos)
            << bytes;
        EXPECT_EQ(bytes.find('\x1B'), std::string::npos) << bytes;
        EXPECT_EQ(bytes.find("Tabulon"), std::string::npos) << bytes;
        e2e::ExpectTerminalGivenBack(t, ctx);
    }
}

// The control for the log above: a known encoding takes the terminal over,
// and the log sees the alternate screen.
TEST_F(CodePageEndToEnd, KnownEncodingTakesTheTerminalOverAsTheLogShows) {
    dir_.Put("t.dbf", NameCityTable({{"a", "b"}}));
    const std::string log = dir_.Path + "/out.log";
    e2e::Tmux t;
    StartLogged(t, Command("--encoding=866 t.dbf"), log);
    ASSERT_TRUE(e2e::SettledOn(t, "Record: 1 of 1"));
    EndRun(t, false);
    const std::string bytes = WaitForFileText(log, "EXIT:0");
    EXPECT_NE(bytes.find("\x1B[?1049h"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("Tabulon"), std::string::npos) << bytes;
}

// --- CP437 as it always was ---------------------------------------------------

TEST_F(CodePageEndToEnd, UndeclaredCp437TableShowsItsBoxDrawingAsBefore) {
    dbfwriter::Table table;
    table.Fields = {{"BOX", 'C', 3, 0}, {"NAME", 'C', 10, 0}};
    table.Records = {dbfwriter::RecordOf(table, {"\xC9\xCD\xBB", "top"}),
                     dbfwriter::RecordOf(table, {"\xBA \xBA", "Z\x81rich"}),
                     dbfwriter::RecordOf(table, {"\xC8\xCD\xBC", "\x10\x11\x18\x19"})};
    dir_.Put("box.dbf", table);
    const std::vector<std::string> expected = {"BOX NAME------", "╔═╗ top", "║ ║ Zürich",
                                               "╚═╝ ►◄↑↓"};
    for (const char* args : {"box.dbf", "--encoding=437 box.dbf", "--encoding=auto box.dbf"}) {
        SCOPED_TRACE(args);
        e2e::Tmux t;
        const auto rows = FirstPage(t, Command(args), 3);
        ASSERT_GE(rows.size(), 5u) << t.Screen();
        for (std::size_t r = 0; r < expected.size(); ++r)
            EXPECT_EQ(Trimmed(rows[1 + r]), expected[r]) << "row " << r + 2 << "\n" << t.Screen();
        EXPECT_EQ(StructureHeading(t), LabelledHeading("")) << t.Screen();
        EndRun(t, true);
    }
}

// --- The structure list's label ---------------------------------------------

TEST_F(CodePageEndToEnd, StructureListHeadingNamesThePageAndItsSource) {
    const dbfwriter::Table ascii = NameCityTable({{"plain", "text"}});
    dbfwriter::Table utf8;
    utf8.Fields = {{"NAME", 'C', 12, 0}};
    utf8.Records = {dbfwriter::RecordOf(utf8, {"Größe"})};
    const struct {
        const char* table;
        std::string bytes;
        const char* cpg; // nullptr: none
        const char* args;
        const char* label;
    } cases[] = {
        {"ldid.dbf", WithLdid(ascii, 0x02), nullptr, "", "CP850 (LDID 0x02)"},
        {"ldid.dbf", WithLdid(ascii, 0xC9), nullptr, "", "CP1251 (LDID 0xC9)"},
        {"ldid.dbf", WithLdid(ascii, 0x57), nullptr, "", "CP1252 (LDID 0x57)"},
        {"cpg.dbf", dbfwriter::Bytes(utf8), "UTF-8", "", "UTF-8 (.cpg)"},
        {"cpg.dbf", WithLdid(ascii, 0x57), " ansi 1251 \n", "", "CP1251 (.cpg)"},
        {"data.dbf", dbfwriter::Bytes(utf8), nullptr, "", "UTF-8 (data)"},
        {"opt.dbf", WithLdid(ascii, 0x02), nullptr, "--encoding=866", "CP866 (--encoding)"},
        {"opt.dbf", dbfwriter::Bytes(ascii), nullptr, "--encoding=utf8", "UTF-8 (--encoding)"},
        {"none.dbf", dbfwriter::Bytes(ascii), nullptr, "", ""},
        {"cp437.dbf", WithLdid(ascii, 0x01), nullptr, "", ""},
        {"cp437.dbf", WithLdid(ascii, 0x57), nullptr, "--encoding=437", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.args + " -> " + c.label);
        e2e::TempDir dir("tabl-e2e-label");
        dir.Put(c.table, c.bytes);
        if (c.cpg != nullptr) {
            std::string cpg = c.table;
            cpg.replace(cpg.size() - 3, 3, "cpg");
            dir.Put(cpg, c.cpg);
        }
        e2e::Tmux t;
        FirstPage(t, "cd " + dir.Path + " && " + e2e::TablPath() + " " + c.args + " " + c.table, 1);
        EXPECT_EQ(StructureHeading(t), LabelledHeading(c.label)) << t.Screen();
        // The label stands in the heading's colours, bright white on green.
        const int labelColumn = static_cast<int>(Heading.size()) + 3;
        EXPECT_EQ(e2e::Describe(t.Colours(2, labelColumn)), e2e::Describe(Rendition{15, 2}));
        EndRun(t, true);
    }
}

// --- Deleted records ----------------------------------------------------------

struct AttributeCase {
    const char* environment;
    const char* args;
    const char* term;
    Rendition live;    // 0x1E, or 0x07 in the monochrome set
    Rendition deleted; // 0x17, or 0x01 in the monochrome set
};

const Rendition Underline{-1, -1, false, true};

// Runs a CP1251 table whose records 2 and 4 are deleted in each case: the
// rows in their letters, each whole row in its attribute.
void ExpectDeletedRowsInTheirAttribute(const e2e::TempDir& dir,
                                       std::initializer_list<AttributeCase> cases) {
    dbfwriter::Table table = NameCityTable({{"\xCC\xEE\xF1\xEA\xE2\xE0", "live"},
                                            {"\xCA\xE8\xBF\xE2", "deleted"},
                                            {"\xA8\xEB\xEA\xE0", "live"},
                                            {"\xDF\xEB\xF2\xE0", "deleted"}});
    table.Deleted = {false, true, false, true};
    dir.Put("deleted.dbf", WithLdid(table, 0xC9));
    const std::vector<std::string> shown = {
        NameCityRow("Москва", "live"), NameCityRow("Київ", "deleted"), NameCityRow("Ёлка", "live"),
        NameCityRow("Ялта", "deleted")};
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE(std::string(c.environment) + " tabl " + c.args + " under " + c.term);
        e2e::Tmux t;
        t.Start("cd " + dir.Path + " && " + c.environment + " " + e2e::TablPath() + " " + c.args,
                c.term);
        ASSERT_TRUE(e2e::SettledOn(t, "Record: 1 of 4"));
        const auto rows = t.Rows();
        ASSERT_GE(rows.size(), 6u) << t.Screen();
        for (std::size_t r = 0; r < shown.size(); ++r) {
            const int row = static_cast<int>(r) + 3;
            const bool deleted = table.Deleted[r];
            EXPECT_EQ(Trimmed(rows[2 + r]), shown[r]) << "row " << row << "\n" << t.Screen();
            // Columns 1, 2, 13 (the blank between the fields), 20, 40, 80.
            std::string got;
            std::string want;
            for (int col : {1, 2, 13, 20, 40, 80}) {
                got += " col " + std::to_string(col) + ": " + e2e::Describe(t.Colours(row, col));
                want += " col " + std::to_string(col) + ": " +
                        e2e::Describe(deleted ? c.deleted : c.live);
            }
            EXPECT_EQ(got, want) << "row " << row << (deleted ? " (deleted)" : " (live)");
        }
        EndRun(t, false);
    }
}

// Colour: light grey on blue beside the live rows' yellow on blue. On a
// terminal without colours (vt100, video mode 7) the monochrome set's 0x01
// is underlined.
TEST_F(CodePageEndToEnd, DeletedRecordsShowInTheirOwnAttribute) {
    ExpectDeletedRowsInTheirAttribute(dir_, {{"", "deleted.dbf", "tmux-256color", {11, 4}, {7, 4}},
                                             {"", "deleted.dbf /B", "vt100", {}, Underline},
                                             {"", "--mono deleted.dbf", "vt100", {}, Underline}});
}

// The monochrome set asked for on a colour terminal ("/B", "--mono",
// TABL_OPTIONS): a colour terminal shows the set's attributes in colours,
// as it shows 0x70 as black on grey, so the deleted rows' 0x01 is blue on
// black beside the live rows in the terminal's own colours; a monochrome
// terminal underlines them (above).
TEST_F(CodePageEndToEnd, DeletedRecordsStandApartInTheMonochromeSetOnAColourTerminal) {
    const e2e::Rendition blueOnBlack{4, 0};
    ExpectDeletedRowsInTheirAttribute(
        dir_, {{"", "deleted.dbf /B", "tmux-256color", {}, blueOnBlack},
               {"", "--mono deleted.dbf", "tmux-256color", {}, blueOnBlack},
               {"TABL_OPTIONS=--mono", "deleted.dbf", "tmux-256color", {}, blueOnBlack}});
}

// --- Field names, cut characters, long fields ---------------------------------

// Field names live in the header, in the table's code page.
TEST_F(CodePageEndToEnd, FieldNamesShowInTheTablesPage) {
    // "ГОРОД" in CP866: 83 8E 90 8E 84.
    dbfwriter::Table table;
    table.Fields = {{"\x83\x8E\x90\x8E\x84", 'C', 10, 0}, {"N", 'C', 3, 0}};
    table.Records = {dbfwriter::RecordOf(table, {"\x8C\xAE\xE1\xAA\xA2\xA0", "1"})};
    dir_.Put("names.dbf", WithLdid(table, 0x65));
    e2e::Tmux t;
    const auto rows = FirstPage(t, Command("names.dbf"), 1);
    ASSERT_GE(rows.size(), 3u) << t.Screen();
    EXPECT_EQ(Trimmed(rows[1]), "ГОРОД----- N--") << t.Screen();
    EXPECT_EQ(Trimmed(rows[2]), "Москва     1") << t.Screen();
    EXPECT_EQ(StructureHeading(t), LabelledHeading("CP866 (LDID 0x65)")) << t.Screen();
    const auto list = t.Rows();
    ASSERT_GE(list.size(), 4u) << t.Screen();
    EXPECT_EQ(Trimmed(list[2]), "   1   ГОРОД       Character     10") << t.Screen();
    EndRun(t, true);
}

// A character the writer cut at the end of a field (bytes, not characters)
// shows as one U+FFFD, and the next field stays in its column.
TEST_F(CodePageEndToEnd, CharacterCutByTheEndOfAFieldShowsOneReplacement) {
    dbfwriter::Table table;
    table.Fields = {{"A", 'C', 5, 0}, {"B", 'C', 3, 0}};
    const struct {
        const char* page;
        const char* args;
        const char* cpg; // nullptr: none
        std::string bytes;
        std::string shown;
    } cases[] = {
        // "Grö" and the first byte of "ö" (C3 B6 C3).
        {"UTF-8", "", "UTF-8", "Gr\xC3\xB6\xC3", "Grö\uFFFD"},
        // "AB", "日" (93 FA) and the lead byte of another.
        {"CP932", "--encoding=932 ", nullptr, "AB\x93\xFA\x93", "AB日\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        e2e::TempDir dir("tabl-e2e-cut");
        table.Records = {c.bytes + "ok"};
        dir.Put("cut.dbf", table);
        if (c.cpg != nullptr)
            dir.Put("cut.cpg", c.cpg);
        e2e::Tmux t;
        const auto rows =
            FirstPage(t, "cd " + dir.Path + " && " + e2e::TablPath() + " " + c.args + "cut.dbf", 1);
        ASSERT_GE(rows.size(), 3u) << t.Screen();
        EXPECT_EQ(Trimmed(rows[1]), "A---- B--") << t.Screen();
        EXPECT_EQ(Trimmed(rows[2]), PadColumns(c.shown, 5) + " ok") << t.Screen();
        EXPECT_EQ(ColumnOf(rows[2], "ok"), 7) << rows[2];
        EndRun(t, false);
    }
}

// A field wider than the screen takes its rows (200 columns: 80, 80, 40);
// a wide character never stands across the end of a row, and the text
// reads on, whole, on the next.
TEST_F(CodePageEndToEnd, WideCharactersInAFieldOfSeveralRowsStayWhole) {
    std::string first = "A";
    std::string second;
    for (int i = 0; i < 66; ++i) {
        first += "日";
        second += "本";
    }
    dbfwriter::Table table;
    table.Fields = {{"TEXT", 'C', 200, 0}};
    table.Records = {first, second};
    dir_.Put("long.dbf", table);
    dir_.Put("long.cpg", "UTF-8");
    e2e::Tmux t;
    const auto rows = FirstPage(t, Command("long.dbf"), 2);
    ASSERT_GE(rows.size(), 9u) << t.Screen();
    for (const auto& [row, text] : {std::pair<std::size_t, std::string>{2, first}, {5, second}}) {
        SCOPED_TRACE("record at row " + std::to_string(row + 1));
        const std::string a = Trimmed(rows[row]);
        const std::string b = Trimmed(rows[row + 1]);
        EXPECT_LE(Columns(a), 80) << t.Screen();
        EXPECT_LE(Columns(b), 80) << t.Screen();
        EXPECT_GE(Columns(a), 79) << t.Screen();
        EXPECT_EQ(a + b, text) << t.Screen();
        EXPECT_EQ(Trimmed(rows[row + 2]), "") << t.Screen();
    }
    EndRun(t, false);
}

// --- After the run, and in a locale that is not UTF-8 -------------------------

// Two small tables for the endings and the locale: "Москва", "Ялта" in
// CP1251 by LDID (cyr.dbf), and "日本語" in CP932 (nihon.dbf, no declaration).
void PutCyrillicAndJapanese(const e2e::TempDir& dir) {
    dir.Put("cyr.dbf",
            WithLdid(NameCityTable({{"\xCC\xEE\xF1\xEA\xE2\xE0", "\xDF\xEB\xF2\xE0"}}), 0xC9));
    dbfwriter::Table nihon;
    nihon.Fields = {{"NAME", 'C', 10, 0}, {"QTY", 'N', 4, 0}};
    nihon.Records = {dbfwriter::RecordOf(nihon, {"\x93\xFA\x96\x7B\x8C\xEA", "12"})};
    dir.Put("nihon.dbf", nihon);
}

// Esc leaves the page on the normal screen: in the table's own letters.
TEST_F(CodePageEndToEnd, EscLeavesThePageInItsOwnLettersOnTheNormalScreen) {
    PutCyrillicAndJapanese(dir_);
    const struct {
        const char* args;
        std::string row;
    } cases[] = {{"cyr.dbf", NameCityRow("Москва", "Ялта")},
                 {"--encoding=932 nihon.dbf", PadColumns("日本語", 10) + "   12"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        e2e::Tmux t;
        FirstPage(t, Command(c.args), 1);
        t.Keys({"Escape"});
        ASSERT_EQ(t.WaitExit(), 0) << t.Screen();
        const auto lines = e2e::Lines(t.NormalScreen());
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.row), lines.end()) << t.NormalScreen();
        e2e::ExpectTerminalGivenBack(t, c.args);
    }
}

// In the C locale the letters fall back to "?" (a wide character to "?" and
// a blank), each in its own column, so the fields stay in theirs.
TEST_F(CodePageEndToEnd, NonUtf8LocaleShowsQuestionMarksInTheSameColumns) {
    PutCyrillicAndJapanese(dir_);
    const struct {
        const char* args;
        const char* row;
    } cases[] = {{"cyr.dbf", "??????       ????"}, {"--encoding=932 nihon.dbf", "? ? ?        12"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        e2e::Tmux t;
        const auto rows = FirstPage(t, Command(c.args, "LANG=C LC_ALL=C"), 1);
        ASSERT_GE(rows.size(), 3u) << t.Screen();
        EXPECT_EQ(Trimmed(rows[2]), c.row) << t.Screen();
        EndRun(t, false);
    }
}

// --- Real tables other programs wrote ---------------------------------------

struct RealCase {
    const char* file;
    const char* args;              // before the file name
    std::vector<std::string> keys; // to reach the record
    const char* position;          // "Record: N of M" once there
    int row;                       // the row that shows the record
    std::string shown;             // that row, without its trailing blanks
    const char* label;             // the structure list's
};

std::vector<std::string> Repeated(const std::string& key, int times) {
    return std::vector<std::string>(static_cast<std::size_t>(times), key);
}

TEST_F(CodePageEndToEnd, RealTablesShowTheirTextInTheirOwnPage) {
    const RealCase cases[] = {
        // Record 19, the 7th from 13, three rows a record (name is C200).
        {"undeclared_utf8.dbf",
         "",
         {"End", "NPage", "NPage"},
         "13 of 462",
         21,
         "Dalälven",
         "UTF-8 (data)"},
        // Record 47, the 7th from 41; CP437 would give "LomΘ".
        {"cpg_latin1.dbf", "", {"NPage", "NPage"}, "41 of 243", 9, "Lomé", "ISO-8859-1 (.cpg)"},
        // Record 6, the 2nd from 5, four rows a record; CP437: "Paranß".
        {"ldid57_latin1.dbf",
         "",
         {"Right", "Right", "NPage"},
         "5 of 14",
         7,
         "Paraná",
         "CP1252 (LDID 0x57)"},
        // Record 10 on the first page, record 550 the 10th from 541.
        {"undeclared_cp437.dbf", "", {}, "1 of 652", 12, "       10            496 Córdoba", ""},
        {"undeclared_cp437.dbf", "", Repeated("NPage", 27), "541 of 652", 12,
         "      566           2604 Zürich", ""},
        // The .cpg (852) wins over the LDID (0x57); --encoding over both.
        {"cpg852_cp1250.dbf",
         "--encoding=1250",
         {},
         "1 of 1",
         3,
         "Střítež nad Ludinou      17.7386     49.6120",
         "CP1250 (--encoding)"},
        {"cpg852_cp1250.dbf",
         "",
         {},
         "1 of 1",
         3,
         "St°Ýte× nad Ludinou      17.7386     49.6120",
         "CP852 (.cpg)"},
        // Record 20: CP1252 text nothing declares is not taken for UTF-8.
        {"undeclared_cp1252.dbf",
         "--encoding=1252",
         {},
         "1 of 98",
         22,
         "19    316090 São Brás do Suaçuí               3349.000000000   0.740000000000000",
         "CP1252 (--encoding)"},
        {"undeclared_cp1252.dbf",
         "",
         {},
         "1 of 98",
         22,
         "19    316090 Sπo Brßs do Suaτuφ               3349.000000000   0.740000000000000",
         ""},
        // ASCII under a Shift-JIS LDID and under a UTF-8 .cpg reads as ASCII.
        {"ldid13_ascii.dbf",
         "",
         {},
         "1 of 262",
         3,
         "08203      Tsuchiura-shi        0",
         "CP932 (LDID 0x13)"},
        {"cpg_utf8_ascii.dbf", "", {}, "1 of 3", 5, "Mouth", "UTF-8 (.cpg)"},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(std::string(c.args) + " " + c.file + " row " + std::to_string(c.row) + " '" +
                     c.shown + "'");
        e2e::Tmux t;
        t.Start(e2e::TablPath() + " " + c.args + " " + e2e::RealFixturesDir() + "/" + c.file);
        ASSERT_TRUE(e2e::SettledOn(t, "Record: 1 of"));
        for (const std::string& key : c.keys)
            t.Keys({key});
        ASSERT_TRUE(e2e::SettledOn(t, std::string("Record: ") + c.position));
        const auto rows = t.Rows();
        ASSERT_GE(rows.size(), static_cast<std::size_t>(c.row)) << t.Screen();
        EXPECT_EQ(Trimmed(rows[static_cast<std::size_t>(c.row - 1)]), c.shown) << t.Screen();
        EXPECT_EQ(StructureHeading(t), LabelledHeading(c.label)) << t.Screen();
        EndRun(t, true);
    }
}

} // namespace
