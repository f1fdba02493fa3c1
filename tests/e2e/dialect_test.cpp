// The dialects after dBASE III as a user sees them: the real tables of
// tests/fixtures/real that other programs wrote, and tables of the writer
// with every binary type, against a decoding of the file of this test's
// own (dbf_decode.py): the title's date, each field page Ctrl+Right
// reaches and the structure list. Then an unknown version byte refused as
// before, a damaged header of each later layout, find in
// integers, amounts and dates with times, and --fit showing the whole label.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tmux_harness.h"
#include "tools/dbfwriter.h"

namespace {

using e2e::Rendition;

const std::string Heading = " No.      Name       Type     Length  Decimals";

std::string Trimmed(std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// --- The decoding of the file by dbf_decode.py

struct FieldPage {
    int FirstField = 1;
    std::vector<std::string> Rows; // rows 2 to 23, without trailing blanks
};

struct Decoded {
    std::string Date;
    std::string Count;
    std::vector<FieldPage> Pages;
    std::vector<std::string> Structure; // rows 2 to 23
    std::string Error;                  // what went wrong running it
};

// The script lies beside this test's source.
std::string DecoderPath() {
    const std::string source = __FILE__;
    return source.substr(0, source.rfind('/') + 1) + "dbf_decode.py";
}

Decoded Decode(const std::string& table) {
    Decoded d;
    const std::string cmd = "python3 '" + DecoderPath() + "' '" + table + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    if (!pipe) {
        d.Error = "cannot run " + cmd;
        return d;
    }
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
        out.append(buffer, n);
    const int status = pclose(pipe.release());
    if (status != 0) {
        d.Error = cmd + " failed:\n" + out;
        return d;
    }
    for (std::size_t at = 0; at < out.size();) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        const std::size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "date")
            d.Date = rest;
        else if (key == "count")
            d.Count = rest;
        else if (key == "fields")
            d.Pages.push_back({std::stoi(rest), {}});
        else if (key == "page" && !d.Pages.empty())
            d.Pages.back().Rows.push_back(rest);
        else if (key == "structure")
            d.Structure.push_back(rest);
    }
    if (d.Pages.empty() || d.Structure.size() != 22)
        d.Error = "unexpected output of " + cmd + ":\n" + out;
    return d;
}

// Rows 2 to 23 of the screen, without trailing blanks.
std::vector<std::string> RecordRows(const std::vector<std::string>& rows) {
    std::vector<std::string> out;
    for (std::size_t r = 1; r < 23; ++r)
        out.push_back(r < rows.size() ? Trimmed(rows[r]) : "");
    return out;
}

std::string Joined(const std::vector<std::string>& rows) {
    std::string out;
    for (const std::string& r : rows)
        out += r + "\n";
    return out;
}

// Waits until rows 2 to 23 are Expected; the failure shows both.
::testing::AssertionResult ShowsRows(e2e::Tmux& t, const std::vector<std::string>& expected) {
    if (t.WaitForRows(
            [&](const std::vector<std::string>& rows) { return RecordRows(rows) == expected; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected rows 2 to 23:\n"
                                         << Joined(expected) << "shown:\n"
                                         << t.Screen();
}

// Opens Path in a fresh terminal (Options before it) and checks what
// Decode says it must show: the title, each field page Ctrl+Right reaches,
// the structure list; then Esc twice ends the run with exit code 0.
void ExpectAsDecoded(const std::string& path, const std::string& options = {}) {
    SCOPED_TRACE(path);
    const Decoded d = Decode(path);
    ASSERT_EQ(d.Error, "");
    e2e::Tmux t;
    t.Start(e2e::TablPath() + " " + options + path);
    ASSERT_TRUE(e2e::SettledOn(t, "Record: 1 of " + d.Count));
    const auto rows = t.Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_NE(rows[0].find("Last Updated: " + d.Date + "    Record: 1 of " + d.Count),
              std::string::npos)
        << rows[0];
    for (std::size_t p = 0; p < d.Pages.size(); ++p) {
        SCOPED_TRACE("the field page from field " + std::to_string(d.Pages[p].FirstField));
        if (p > 0)
            t.Keys({"C-Right"});
        EXPECT_TRUE(ShowsRows(t, d.Pages[p].Rows));
    }
    t.Keys({"S"});
    EXPECT_TRUE(ShowsRows(t, d.Structure)) << "the structure list";
    t.Keys({"Escape"});
    EXPECT_TRUE(ShowsRows(t, d.Pages.back().Rows)) << "back on the page";
    t.Keys({"Escape"});
    EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
}

class DialectEndToEnd : public ::testing::Test {
  protected:
    e2e::TempDir dir_{"tabl-e2e-dialect"};
};

// --- The real tables

TEST_F(DialectEndToEnd, RealTablesShowWhatTheirFilesHold) {
    for (const char* file :
         {"PYACFL.DBF", "dbase_03.dbf", "dbase_03_fixed.dbf", "dbase_31.dbf", "dbase_83.dbf",
          "dbase_8b.dbf", "dbase_8b_missing_memo.dbf", "dbase_currency.dbf", "vfp9_30.dbf",
          "vfp9_30_memo.dbf", "vfp9_memo_bs1.dbf"})
        ExpectAsDecoded(e2e::RealFixturesDir() + "/" + file);
    // Its Big5 is guessed (tests/e2e/cutfiles_test.cpp shows it); the
    // decoder here reads the one-byte pages, so its bytes as CP437.
    ExpectAsDecoded(e2e::RealFixturesDir() + "/dbase_not_latin1.dbf", "--encoding=437 ");
}

// The decoding is checked itself on a few cells the file's bytes spell out.
TEST_F(DialectEndToEnd, TheDecodingAgreesWithTheRealTablesKnownValues) {
    struct Known {
        const char* file;
        std::size_t page;
        std::size_t row; // 0: the heading
        std::string text;
    };
    const Known known[] = {
        {"dbase_31.dbf", 0, 1,
         "          1 Chai                                               1           1"},
        {"dbase_31.dbf", 1, 1,
         "          1 10 boxes x 20 bags                 18.0000          39           0"},
        {"vfp9_30.dbf", 0, 1, "carlos manuel        12/12/13 12/12/13 08:30:00 17000000000.00"},
        {"vfp9_30.dbf", 1, 1, "17000000000.00                  2500.55 T"},
        {"vfp9_30.dbf", 1, 3, "                                   0.00"},
        {"dbase_8b.dbf", 0, 0, "CHARACTER" + std::string(71, '-')},
    };
    for (const Known& k : known) {
        const Decoded d = Decode(e2e::RealFixturesDir() + "/" + k.file);
        ASSERT_EQ(d.Error, "");
        ASSERT_LT(k.page, d.Pages.size()) << k.file;
        EXPECT_EQ(d.Pages[k.page].Rows[k.row], k.text) << k.file;
    }
    EXPECT_EQ(Decode(e2e::RealFixturesDir() + "/dbase_31.dbf").Structure[0],
              Heading + "  VFP, CP1252 (LDID 0x03)");
    EXPECT_EQ(Decode(e2e::RealFixturesDir() + "/dbase_83.dbf").Date, "12/18/03");
}

// --- Tables of the writer

// Visual FoxPro with I, Y, B, T, V and nulls over two field pages, the year
// byte 124 (2024).
dbfwriter::Table VfpTable() {
    dbfwriter::Table t;
    t.Version = 0x32;
    t.Year = 124;
    t.Month = 2;
    t.Day = 29;
    t.LanguageDriver = 0x03;
    t.Fields = {{"ID", 'I', 4, 0, 0x06},        {"PRICE", 'Y', 8, 4, 0x06},
                {"SEEN", 'T', 8, 0, 0x06},      {"NOTE", 'V', 20, 0, 0x02},
                {"RATE", 'B', 8, 2, 0x06},      {"SHORTEST", 'B', 8, 0, 0x04},
                {"_NullFlags", '0', 1, 0, 0x05}};
    // Null bits: ID 0, PRICE 1, SEEN 2, NOTE 4 (its length bit 3), RATE 5.
    const std::int32_t day = dbfwriter::JulianDay(2015, 4, 28);
    const auto note = [](const std::string& text) {
        std::string v = text;
        v.resize(19, ' ');
        return v + static_cast<char>(text.size());
    };
    for (int r = 1; r <= 30; ++r) {
        std::vector<int> nulls = {3};
        if (r % 7 == 0)
            nulls = {0, 1, 2, 4, 5};
        t.Records.push_back(dbfwriter::Int32Le(r == 3 ? -2147483647 - 1 : r * 1111) +
                            dbfwriter::CurrencyLe(r == 2 ? -123400 : r * 10000) +
                            dbfwriter::DateTimeLe(day + r, r == 5 ? 86400000 : r * 3600000 - 1) +
                            note("note " + std::to_string(r)) + dbfwriter::DoubleLe(r * 1.25) +
                            dbfwriter::DoubleLe(r == 4 ? 1e300 : 1.0 / r) +
                            dbfwriter::NullFlags(1, nulls));
    }
    return t;
}

TEST_F(DialectEndToEnd, VisualFoxProTableWithEveryBinaryTypeAndNulls) {
    const std::string path = dir_.Put("types.dbf", VfpTable());
    const Decoded d = Decode(path);
    ASSERT_EQ(d.Error, "");
    // What the decoding says, checked by hand on the cells that matter.
    ASSERT_EQ(d.Pages.size(), 2u);
    EXPECT_EQ(d.Date, " 2/29/24");
    EXPECT_EQ(d.Pages[0].Rows[0],
              "ID--------- PRICE---------------- SEEN------------- NOTE----------------");
    EXPECT_EQ(d.Pages[0].Rows[1], "       1111                1.0000 04/29/15 01:00:00 note 1");
    EXPECT_EQ(d.Pages[0].Rows[2], "       2222              -12.3400 04/30/15 02:00:00 note 2");
    EXPECT_EQ(d.Pages[0].Rows[3], "-2147483648                3.0000 05/01/15 03:00:00 note 3");
    EXPECT_EQ(d.Pages[0].Rows[5], "       5555                5.0000 ????????????????? note 5");
    EXPECT_EQ(d.Pages[0].Rows[7], ".NULL.      .NULL.                .NULL.            .NULL.");
    EXPECT_EQ(d.Pages[1].FirstField, 4);
    EXPECT_EQ(d.Pages[1].Rows[0],
              "NOTE---------------- RATE-------------------- SHORTEST----------------");
    EXPECT_EQ(d.Pages[1].Rows[3],
              "note 3                                   3.75       0.3333333333333333");
    EXPECT_EQ(d.Pages[1].Rows[4],
              "note 4                                   5.00                   1e+300");
    EXPECT_EQ(d.Pages[1].Rows[7],
              ".NULL.               .NULL.                        0.14285714285714285");
    EXPECT_EQ(d.Structure[0], Heading + "  VFP, CP1252 (LDID 0x03)");
    EXPECT_EQ(d.Structure[7], "   7   _NullFlags  NullFlags      1");
    ExpectAsDecoded(path);
}

// dBASE 7 with names of up to 31 characters and +, I, O, @.
dbfwriter::Table Dbase7Table() {
    dbfwriter::Table t;
    t.Version = 0x04;
    t.Year = 105;
    t.Month = 12;
    t.Day = 31;
    t.DriverName = "DBWINUS0";
    t.Fields = {{"Customer number", '+', 4, 0},
                {"balance in dollars", 'O', 8, 2},
                {"last visit of the customer", '@', 8, 0},
                {"visits", 'I', 4, 0},
                {"a name of thirty-one characters", 'C', 12, 0}};
    const double day1970 = (dbfwriter::JulianDay(1970, 1, 1) - 1721425.0) * 86400000.0;
    for (int r = 1; r <= 25; ++r) {
        // Record 3's balance and record 2's visit are all zero bytes: empty.
        const std::string balance =
            r == 3 ? std::string(8, '\0')
                   : dbfwriter::FlippedDouble(r % 2 != 0 ? r * 43.65 : -r * 199.99);
        const std::string visit =
            r == 2 ? std::string(8, '\0')
                   : dbfwriter::TimestampBe(day1970 + r * 86400000.0 + r * 1000.0);
        std::string text = "caf\xE9 " + std::to_string(r);
        text.resize(12, ' ');
        t.Records.push_back(dbfwriter::FlippedInt32(r) + balance + visit +
                            dbfwriter::FlippedInt32(r == 4 ? -5000000 : -r) + text);
    }
    return t;
}

TEST_F(DialectEndToEnd, Dbase7TableWithLongNamesAndItsTypes) {
    const std::string path = dir_.Put("seven.dbf", Dbase7Table());
    const Decoded d = Decode(path);
    ASSERT_EQ(d.Error, "");
    EXPECT_EQ(d.Date, "12/31/05");
    const auto cells = [](const std::vector<std::string>& parts) {
        std::string row;
        for (const std::string& cell : parts)
            row += (row.empty() ? "" : " ") + cell;
        return Trimmed(row);
    };
    const auto right = [](const std::string& text, std::size_t width) {
        return std::string(width - text.size(), ' ') + text;
    };
    const auto left = [](std::string text, std::size_t width) {
        text.resize(width, ' ');
        return text;
    };
    // A name longer than the value widens the column; the value stays
    // right-aligned in its own width at the column's start.
    EXPECT_EQ(d.Pages[0].Rows[0],
              "Customer number balance in dollars------ last visit of the customer visits-----");
    EXPECT_EQ(d.Pages[0].Rows[1], cells({left(right("1", 11), 15), right("43.65", 24),
                                         left("01/02/70 00:00:01", 26), right("-1", 11)}));
    EXPECT_EQ(d.Pages[0].Rows[2], cells({left(right("2", 11), 15), right("-399.98", 24),
                                         left("", 26), right("-2", 11)}));
    EXPECT_EQ(d.Pages[0].Rows[3], cells({left(right("3", 11), 15), left("", 24),
                                         left("01/04/70 00:00:03", 26), right("-3", 11)}));
    EXPECT_EQ(d.Pages[0].Rows[4], cells({left(right("4", 11), 15), right("-799.96", 24),
                                         left("01/05/70 00:00:04", 26), right("-5000000", 11)}));
    ASSERT_EQ(d.Pages.size(), 2u);
    EXPECT_EQ(d.Pages[1].Rows[0], "visits----- a name of thirty-one characters");
    EXPECT_EQ(d.Pages[1].Rows[1], "         -1 caf\u00e9 1");
    EXPECT_EQ(d.Structure[0], Heading + "  dBASE 7, CP1252 (DBWINUS0)");
    EXPECT_EQ(d.Structure[3], "   3   last visit  Timestamp      8");
    ExpectAsDecoded(path);
}

// --- Refused and damaged tables

// The lines of the normal screen after the command line.
std::vector<std::string> AfterCommand(e2e::Tmux& t) {
    const std::vector<std::string> lines =
        e2e::ContentLines(t.Command({"capture-pane", "-p", "-J", "-t", "0"}));
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("echo \"EXIT:$?\"") != std::string::npos)
            return std::vector<std::string>(lines.begin() + static_cast<long>(i) + 1, lines.end());
    return lines;
}

// Each ends with its one line below the banner, before the terminal is
// taken over, and exit code 1.
TEST_F(DialectEndToEnd, RefusedAndDamagedTablesEndWithOneLine) {
    const std::string version = "Not a dBASE III database.";
    const std::string header = "Error in database header.";
    struct Case {
        const char* what;
        std::string bytes;
        const std::string& line;
    };
    const auto damaged = [](std::uint8_t v, auto damage) {
        dbfwriter::Table t = dbfwriter::GridTable(3, 3);
        t.Version = v;
        damage(t);
        return dbfwriter::Bytes(t);
    };
    std::string unknown = dbfwriter::Bytes(VfpTable());
    unknown[0] = '\x05';
    const Case cases[] = {
        {"unknown version byte 0x05 in Visual FoxPro's layout", unknown, version},
        {"unknown version byte 0xE5", damaged(0xE5, [](auto&) {}), version},
        {"dBASE IV cut inside a descriptor", damaged(0x8B, [](auto& t) { t.CutTo = 32 + 32 + 17; }),
         header},
        {"FoxPro 2 without its terminator", damaged(0xF5, [](auto& t) { t.Terminator = false; }),
         header},
        {"Visual FoxPro with a field past the record",
         damaged(0x30, [](auto& t) { t.RecordLength = 30; }), header},
        {"dBASE 7 cut inside its 68-byte header", damaged(0x04, [](auto& t) { t.CutTo = 60; }),
         header},
        {"dBASE 7 cut inside a descriptor", damaged(0x8C, [](auto& t) { t.CutTo = 68 + 48 + 40; }),
         header},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.Put("bad.dbf", c.bytes);
        e2e::Tmux t;
        t.Start("cd " + dir_.Path + " && " + e2e::TablPath() + " bad");
        ASSERT_EQ(t.WaitExit(), 1) << t.Screen();
        const std::vector<std::string> lines = AfterCommand(t);
        const std::string ctx = t.Screen();
        ASSERT_GE(lines.size(), 10u) << ctx;
        EXPECT_EQ(lines[1].rfind("Tabulon v", 0), 0u) << ctx;
        EXPECT_EQ(lines[7], "") << ctx;
        EXPECT_EQ(lines[8], c.line) << ctx;
        // Then the line that says why.
        ASSERT_GE(lines.size(), 11u) << ctx;
        EXPECT_EQ(lines[9].rfind("tabl: bad: ", 0), 0u) << ctx;
        EXPECT_EQ(lines[10], "EXIT:1") << ctx;
        e2e::ExpectTerminalGivenBack(t, c.what);
    }
}

// --- Find

constexpr Rendition RecordColours{11, 4};
constexpr Rendition HighlightColours{0, 7};

// The highlighted cells of rows 3 to 23 as (row, first column, last column).
std::vector<int> HighlightOf(e2e::Tmux& t) {
    const auto colours = t.AllColours();
    for (std::size_t r = 2; r < 23 && r < colours.size(); ++r)
        for (std::size_t c = 0; c < colours[r].size(); ++c)
            if (colours[r][c] == HighlightColours) {
                std::size_t end = c;
                while (end + 1 < colours[r].size() && colours[r][end + 1] == HighlightColours)
                    ++end;
                return {static_cast<int>(r + 1), static_cast<int>(c + 1),
                        static_cast<int>(end + 1)};
            }
    return {};
}

// Find moves the window to the record holding the text in a field's shown
// form and lights up the characters; a null value holding the bytes of
// 1234 is passed over.
TEST_F(DialectEndToEnd, FindsAnIntegerAnAmountAndADateTimeAsShown) {
    dbfwriter::Table t = VfpTable();
    t.Records.clear();
    const std::int32_t day = dbfwriter::JulianDay(2020, 1, 1);
    for (int r = 1; r <= 100; ++r) {
        // Record 7's ID is null over the bytes of 1234.
        const std::int32_t id = r == 40 || r == 7 ? 1234 : r;
        const std::int64_t price = r == 60 ? 12340000 : r * 10000;
        const std::int32_t when = r == 80 ? dbfwriter::JulianDay(2015, 4, 28) : day + r;
        std::string note = "n" + std::to_string(r);
        note.resize(20, ' ');
        t.Records.push_back(
            dbfwriter::Int32Le(id) + dbfwriter::CurrencyLe(price) +
            dbfwriter::DateTimeLe(when, r == 80 ? 61984999 : 0) + note + dbfwriter::DoubleLe(r) +
            dbfwriter::DoubleLe(r) +
            dbfwriter::NullFlags(1, r == 7 ? std::vector<int>{0} : std::vector<int>{}));
    }
    const std::string path = dir_.Put("find.dbf", t);
    e2e::Tmux tmux;
    tmux.Start(e2e::TablPath() + " " + path);
    ASSERT_TRUE(e2e::SettledOn(tmux, "Record: 1 of 100"));
    struct Step {
        const char* text;
        const char* position;
        const char* row3;
        std::vector<int> highlight;
    };
    const Step steps[] = {
        {"1234",
         "Record: 40 of 100",
         "       1234               40.0000 02/10/20 00:00:00 n40",
         {3, 8, 11}},
        {"1234.0000",
         "Record: 60 of 100",
         "         60             1234.0000 03/01/20 00:00:00 n60",
         {3, 25, 33}},
        {"04/28/15",
         "Record: 80 of 100",
         "         80               80.0000 04/28/15 17:13:05 n80",
         {3, 35, 42}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        tmux.Type("/");
        ASSERT_TRUE(tmux.WaitFor("Find: "));
        tmux.Type(s.text);
        tmux.Keys({"Enter"});
        ASSERT_TRUE(e2e::SettledOn(tmux, s.position));
        const auto rows = tmux.Rows();
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(Trimmed(rows[2]), s.row3) << tmux.Screen();
        EXPECT_EQ(HighlightOf(tmux), s.highlight) << tmux.Screen();
        EXPECT_EQ(tmux.Colours(4, 1), RecordColours);
    }
    tmux.Keys({"Escape"});
    EXPECT_EQ(tmux.WaitExit(), 0) << tmux.Screen();
}

// --- The structure list's label with --fit

TEST_F(DialectEndToEnd, FitShowsTheWholeLabelOnAWiderTerminal) {
    e2e::Tmux t;
    t.StartSized(e2e::TablPath() + " --fit " + e2e::RealFixturesDir() + "/dbase_31.dbf", 100, 25);
    ASSERT_TRUE(e2e::SettledOn(t, "Record: 1 of 77"));
    t.Keys({"S"});
    ASSERT_TRUE(e2e::SettledOn(t, Heading));
    const auto rows = t.Rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(Trimmed(rows[1]), Heading + "  Visual FoxPro, CP1252 (LDID 0x03)") << t.Screen();
    t.Keys({"Escape"});
    t.Settle();
    t.Keys({"Escape"});
    EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
}

} // namespace
