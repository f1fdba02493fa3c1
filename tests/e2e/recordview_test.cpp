// The record view end to end: the memo text of the dialect samples and of
// a memo of 100 MB checked against a decoding of their memo files of its
// own (memo_lines.py), broken at their words; a memo file missing, cut
// short and damaged; the memo of 100 MB opened, End, PgUp and Home, and Esc
// stopping End on a memo of 4 GB; find and go to from the view; --fit at
// 200 x 50 and a resize; a deleted record's title.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tmux_harness.h"
#include "tools/dbfwriter.h"

namespace {

constexpr e2e::Rendition RecordColours{11, 4};
constexpr e2e::Rendition NameColours{15, 2};
constexpr e2e::Rendition HighlightColours{0, 7};

const std::string ViewHelp1 =
    " Keys: ↑ ↓ PgUp PgDn Home End=Scroll ║ ← →=Previous/Next record ║ Enter Esc=Back";
const std::string ViewHelp2 =
    "       / ? N=Find ║ G=Go to ║ ^PgUp ^PgDn=First/Last record ║ Q X=Back";
const std::string PageHelp1 =
    " Keys: ← ↑ ↓ → <Esc> Q  ║  Home=First field ║  End=Last Field ║ PgUp PgDn (recs)";

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string TrimRight(std::string s) {
    return s.erase(s.find_last_not_of(' ') + 1);
}

// Row (1-based) of the screen without blanks at its end.
std::string Row(e2e::Tmux& t, int row) {
    const auto rows = t.Rows();
    return row <= static_cast<int>(rows.size()) ? TrimRight(rows[static_cast<std::size_t>(row - 1)])
                                                : "";
}

::testing::AssertionResult RowBecomes(e2e::Tmux& t, int row, const std::string& text) {
    if (t.WaitForRows([&](const std::vector<std::string>& rows) {
            return static_cast<int>(rows.size()) >= row &&
                   TrimRight(rows[static_cast<std::size_t>(row - 1)]) == text;
        })) {
        t.Settle();
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "row " << row << " never became \"" << text << "\"\n"
                                         << t.Screen();
}

// Waits for the view (or page) of Record of Count: row 1's position text.
::testing::AssertionResult ShowsRecord(e2e::Tmux& t, long record, long count) {
    const std::string position =
        "Record: " + std::to_string(record) + " of " + std::to_string(count);
    if (t.WaitForRows([&](const std::vector<std::string>& rows) {
            return !rows.empty() && rows[0].find(position) != std::string::npos;
        })) {
        t.Settle();
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << position << " never showed\n" << t.Screen();
}

// Text cut into rows of Width characters (ASCII); an empty text one row.
std::vector<std::string> CutInto(const std::string& text, std::size_t width) {
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < text.size(); at += width)
        rows.push_back(TrimRight(text.substr(at, width)));
    if (rows.empty())
        rows.emplace_back();
    return rows;
}

std::string Value(const std::string& name, const std::string& value, std::size_t names) {
    std::string row = name;
    row.resize(names, ' ');
    return TrimRight(row + " " + value);
}

// --- The dialect samples

// What memo_lines.py reads from a table and its memo file: the name
// column's width, and for each record the rows of each memo field.
struct MemoField {
    std::string Name;
    std::vector<std::string> Rows;
};
struct Expected {
    std::size_t Names = 0;
    std::map<long, std::vector<MemoField>> Records;
};

// What memo_lines.py prints for these arguments; empty when it fails.
std::string MemoLines(const std::vector<std::string>& args) {
    std::string cmd =
        "python3 " +
        Quoted((std::filesystem::path(__FILE__).parent_path() / "memo_lines.py").string());
    for (const std::string& a : args)
        cmd += " " + Quoted(a);
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr)
        return {};
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    return ::pclose(p) == 0 ? out : std::string();
}

// The rows memo_lines.py lays the ASCII text of Count bytes of Path from
// From (a line's start) out in, Columns wide, to its last line break.
std::vector<std::string> TextRows(const std::string& path, std::int64_t from, std::size_t count,
                                  int columns) {
    std::istringstream in(MemoLines(
        {"--text", path, std::to_string(from), std::to_string(count), std::to_string(columns)}));
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '|')
            rows.push_back(line.substr(1));
    return rows;
}

Expected Decode(const std::string& table, int columns) {
    Expected e;
    std::istringstream in(MemoLines({table, std::to_string(columns)}));
    long record = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("names ", 0) == 0) {
            e.Names = std::stoul(line.substr(6));
        } else if (line.rfind("record ", 0) == 0) {
            record = std::stol(line.substr(7));
            e.Records[record];
        } else if (line.rfind("field ", 0) == 0) {
            std::istringstream words(line.substr(6));
            MemoField f;
            words >> f.Name;
            e.Records[record].push_back(f);
        } else if (!line.empty() && line[0] == '|') {
            e.Records[record].back().Rows.push_back(line.substr(1));
        }
    }
    return e;
}

// The rows of the view now that hold field Name's value: from the row its
// name stands on to the next name or the end of the lines; checked against
// Rows.
void ExpectFieldRows(e2e::Tmux& t, std::size_t names, const MemoField& f, const std::string& ctx) {
    const std::vector<std::string> rows = t.Rows();
    const int last = static_cast<int>(rows.size()) - 2; // above the key help
    int first = 0;
    for (int r = 3; r <= last && first == 0; ++r)
        if (TrimRight(rows[static_cast<std::size_t>(r - 1)].substr(0, names)) == f.Name)
            first = r;
    ASSERT_NE(first, 0) << ctx << ": no row names " << f.Name << "\n" << t.Screen();
    ASSERT_LE(first + static_cast<int>(f.Rows.size()) - 1, last)
        << ctx << ": " << f.Name << " does not fit the screen";
    for (std::size_t k = 0; k < f.Rows.size(); ++k) {
        const std::string& row = rows[static_cast<std::size_t>(first - 1) + k];
        EXPECT_EQ(TrimRight(row.substr(names + 1)), f.Rows[k])
            << ctx << ", " << f.Name << " row " << k;
        if (k > 0) {
            EXPECT_EQ(TrimRight(row.substr(0, names)), "") << ctx << ", " << f.Name << " row " << k;
        }
    }
    const int after = first + static_cast<int>(f.Rows.size());
    if (after <= last) {
        const std::string& row = rows[static_cast<std::size_t>(after - 1)];
        EXPECT_TRUE(TrimRight(row).empty() || !TrimRight(row.substr(0, names)).empty())
            << ctx << ", " << f.Name << ": a row more\n"
            << t.Screen();
    }
}

// Each record of a dialect sample in the view at 132 x 60, Right after
// Right: the rows of each memo field as memo_lines.py reads them.
void ExpectSampleMemos(const std::string& leaf, const std::string& memoLeaf, long records) {
    constexpr int Cols = 132;
    constexpr int Rows = 60;
    const std::string table = e2e::RealFixturesDir() + "/" + leaf;
    const std::string memo = e2e::RealFixturesDir() + "/" + memoLeaf;
    ASSERT_TRUE(std::filesystem::exists(table) && std::filesystem::exists(memo))
        << leaf << " and " << memoLeaf << " belong in tests/fixtures/real";
    const Expected e = Decode(table, Cols);
    ASSERT_EQ(static_cast<long>(e.Records.size()), records) << leaf << ": the decoding";
    e2e::Tmux t;
    t.StartSized(e2e::TablPath() + " --fit " + Quoted(table), Cols, Rows);
    ASSERT_TRUE(e2e::SettledOn(t, PageHelp1)) << leaf;
    t.Keys({"Enter"});
    ASSERT_TRUE(RowBecomes(t, Rows, ViewHelp2)) << leaf;
    for (long r = 1; r <= records; ++r) {
        const std::string ctx = leaf + " record " + std::to_string(r);
        ASSERT_TRUE(ShowsRecord(t, r, records)) << ctx;
        for (const MemoField& f : e.Records.at(r))
            ExpectFieldRows(t, e.Names, f, ctx);
        t.Keys({"Right"});
    }
    t.Keys({"Escape"});
    ASSERT_TRUE(e2e::SettledOn(t, PageHelp1)) << leaf;
    t.Keys({"q"});
    EXPECT_EQ(t.WaitExit(), 0) << leaf;
}

TEST(RecordViewEndToEnd, ShowsTheMemoTextOfDbaseIII) {
    ExpectSampleMemos("dbase_83.dbf", "dbase_83.dbt", 67);
}

TEST(RecordViewEndToEnd, ShowsTheMemoTextOfDbaseIV) {
    ExpectSampleMemos("dbase_8b.dbf", "dbase_8b.dbt", 10);
}

TEST(RecordViewEndToEnd, ShowsTheMemoTextOfVisualFoxProInBlocksOf64) {
    ExpectSampleMemos("vfp9_30_memo.dbf", "vfp9_30_memo.fpt", 3);
}

TEST(RecordViewEndToEnd, ShowsTheMemoTextOfVisualFoxProInBlocksOf1) {
    ExpectSampleMemos("vfp9_memo_bs1.dbf", "vfp9_memo_bs1.fpt", 5);
}

// --- Bad memo files: a note in the memo's place, the run goes on

TEST(RecordViewEndToEnd, AMemoFileMissingCutShortOrDamagedIsANoteInTheView) {
    e2e::TempDir dir("tabl-view-bad");
    std::string digits;
    while (digits.size() < 5000)
        digits += "0123456789";
    std::string damaged = dbfwriter::Fpt({{"abc", 1}}).Bytes;
    damaged[512 + 3] = '\x05';
    auto table = [](std::uint8_t version, std::uint16_t pointerBytes) {
        dbfwriter::Table t;
        t.Version = version;
        t.Fields = {{"ID", 'C', 4, 0}, {"NOTES", 'M', pointerBytes, 0}};
        t.Records = {dbfwriter::RecordOf(
            t, {"1", dbfwriter::MemoPointer(pointerBytes == 4 ? 8 : 1, pointerBytes)})};
        return t;
    };
    dir.Put("cut.dbf", table(0x8B, 10));
    dir.Put("cut.dbt", dbfwriter::DbtIV({digits}).Bytes.substr(0, 512 + 8 + 1200));
    dir.Put("DAMAGED.DBF", table(0x30, 4));
    dir.Put("DAMAGED.FPT", damaged);
    std::vector<std::string> cut = CutInto(digits.substr(0, 1200), 74);
    cut.push_back("(memo cut short: 1200 of 5000 bytes)");
    struct Case {
        std::string Table;
        std::size_t Names;
        std::string Field;
        std::vector<std::string> Rows;
    };
    const Case cases[] = {
        {e2e::RealFixturesDir() + "/dbase_8b_missing_memo.dbf",
         9,
         "MEMO",
         {"(memo file dbase_8b_missing_memo.dbt not found)"}},
        {dir.Path + "/cut.dbf", 5, "NOTES", cut},
        {dir.Path + "/DAMAGED.DBF", 5, "NOTES", {"(memo block 8 is damaged)"}},
    };
    for (const Case& c : cases) {
        e2e::Tmux t;
        t.Start(e2e::TablPath() + " " + Quoted(c.Table));
        ASSERT_TRUE(e2e::SettledOn(t, PageHelp1)) << c.Table;
        t.Keys({"Enter"});
        ASSERT_TRUE(RowBecomes(t, 25, ViewHelp2)) << c.Table;
        ExpectFieldRows(t, c.Names, {c.Field, c.Rows}, c.Table);
        // The keys go on acting; the page comes back; the run ends well.
        t.Keys({"End"});
        t.Keys({"Escape"});
        ASSERT_TRUE(e2e::SettledOn(t, PageHelp1)) << c.Table;
        t.Keys({"q"});
        EXPECT_EQ(t.WaitExit(), 0) << c.Table;
    }
}

// --- A memo of 100 MB

// Runs dbfwrite with these arguments; true when it succeeded.
bool DbfWrite(const std::vector<std::string>& args) {
    std::string cmd = Quoted(e2e::DbfWritePath());
    for (const std::string& a : args)
        cmd += " " + Quoted(a);
    return std::system(cmd.c_str()) == 0;
}

// Bytes From to From + Count of a file.
std::string Slice(const std::string& path, std::int64_t from, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(from);
    std::string s(count, '\0');
    in.read(s.data(), static_cast<std::streamsize>(count));
    s.resize(static_cast<std::size_t>(in.gcount()));
    return s;
}

TEST(RecordViewEndToEnd, AMemoOf100MBOpensAndScrollsToItsEndAndBack) {
    e2e::TempDir dir("tabl-view-100mb");
    const std::string base = dir.Path + "/big";
    ASSERT_TRUE(DbfWrite({"memo", base, "100000000"}));
    const std::string dbt = base + ".dbt";
    // Record 1's memo: a dBASE IV block at 512, its length after the mark.
    const std::string mark = Slice(dbt, 512, 8);
    ASSERT_EQ(mark.substr(0, 4), std::string("\xFF\xFF\x08\x00", 4));
    std::int64_t length = 0;
    for (int i = 3; i >= 0; --i)
        length = length * 256 + static_cast<unsigned char>(mark[static_cast<std::size_t>(4 + i)]);
    length -= 8;
    ASSERT_EQ(length, 100000000);
    // Its first rows, and its last: the tail from its first whole line.
    const std::vector<std::string> head = TextRows(dbt, 520, 16384, 74);
    ASSERT_GT(head.size(), 20u);
    const std::int64_t tail = 520 + length - 16384;
    const auto firstLine = static_cast<std::int64_t>(Slice(dbt, tail, 16384).find('\n') + 1);
    const std::vector<std::string> last =
        TextRows(dbt, tail + firstLine, static_cast<std::size_t>(16384 - firstLine), 74);
    ASSERT_GT(last.size(), 42u);

    e2e::Tmux t;
    t.Start(e2e::TablPath() + " " + Quoted(base + ".dbf"));
    ASSERT_TRUE(e2e::SettledOn(t, PageHelp1));
    t.Keys({"Enter"});
    ASSERT_TRUE(RowBecomes(t, 25, ViewHelp2));
    auto expectRows = [&](const std::vector<std::string>& rows, std::size_t from, bool named,
                          const std::string& ctx) {
        for (int r = 3; r <= 23; ++r) {
            const std::size_t k = from + static_cast<std::size_t>(r - 3);
            EXPECT_EQ(Row(t, r), Value(named && r == 3 ? "NOTES" : "", rows[k], 5))
                << ctx << " row " << r;
        }
    };
    EXPECT_EQ(Row(t, 3), "CODE  LONG");
    EXPECT_EQ(Row(t, 4), Value("NOTES", head[0], 5));
    for (int r = 5; r <= 23; ++r)
        EXPECT_EQ(Row(t, r), Value("", head[static_cast<std::size_t>(r - 4)], 5)) << "row " << r;
    t.Keys({"End"});
    ASSERT_TRUE(RowBecomes(t, 23, Value("", last.back(), 5)));
    EXPECT_TRUE(Row(t, 1).find("Record: 1 of 2") != std::string::npos);
    expectRows(last, last.size() - 21, false, "End");
    EXPECT_EQ(Row(t, 25), ViewHelp2);
    t.Keys({"PgUp"});
    ASSERT_TRUE(RowBecomes(t, 23, Value("", last[last.size() - 22], 5)));
    expectRows(last, last.size() - 42, false, "PgUp");
    t.Keys({"Home"});
    ASSERT_TRUE(RowBecomes(t, 3, "CODE  LONG"));
    EXPECT_EQ(Row(t, 4), Value("NOTES", head[0], 5));
    t.Keys({"Escape"});
    ASSERT_TRUE(e2e::SettledOn(t, PageHelp1));
    EXPECT_EQ(Row(t, 3).substr(0, 4), "LONG");
    t.Keys({"q"});
    EXPECT_EQ(t.WaitExit(), 0);
}

// A memo of 4 GB of zero bytes (a sparse file: no disk is used, and each
// byte is a glyph, so the way to its end lasts): End shows how far it has
// read, in a dBASE IV memo by its length, in a dBASE III one by the memo
// file's size; Esc stops it.
TEST(RecordViewEndToEnd, EscStopsEndAndLeavesTheViewWhereItWas) {
    for (std::uint8_t version : {0x8B, 0x83}) {
        const std::string ctx = version == 0x8B ? "dBASE IV" : "dBASE III";
        e2e::TempDir dir("tabl-view-esc");
        dbfwriter::Table t4;
        t4.Version = version;
        t4.Fields = {{"CODE", 'C', 10, 0}, {"NOTES", 'M', 10, 0}};
        t4.Records = {dbfwriter::RecordOf(t4, {"ZEROS", dbfwriter::MemoPointer(1)})};
        const std::string table = dir.Put("zeros.dbf", t4);
        const std::uint32_t length = 0xFFFFFFF0u;
        std::string memo =
            version == 0x8B ? dbfwriter::DbtIV({}).Bytes : dbfwriter::DbtIII({}).Bytes;
        memo.resize(512, '\0');
        if (version == 0x8B) {
            memo += std::string("\xFF\xFF\x08\x00", 4);
            for (int i = 0; i < 4; ++i)
                memo += static_cast<char>((length >> (8 * i)) & 0xFF);
        }
        const std::string dbt = dir.Put("zeros.dbt", memo);
        std::filesystem::resize_file(dbt, 520 + static_cast<std::uintmax_t>(length) - 8);

        e2e::Tmux t;
        t.Start(e2e::TablPath() + " " + Quoted(table));
        ASSERT_TRUE(e2e::SettledOn(t, PageHelp1)) << ctx;
        t.Keys({"Enter"});
        ASSERT_TRUE(RowBecomes(t, 25, ViewHelp2)) << ctx;
        const std::vector<std::string> before = t.Rows();
        t.Keys({"End"});
        const std::regex reading(R"( Reading: [1-9]\d* %   Esc stops *)");
        ASSERT_TRUE(t.WaitForRows(
            [&](const std::vector<std::string>& rows) {
                return rows.size() >= 25 && std::regex_match(rows[24], reading);
            },
            30000))
            << ctx << "\n"
            << t.Screen();
        t.Keys({"Escape"});
        ASSERT_TRUE(RowBecomes(t, 25, " Stopped: the record's last line was not reached")) << ctx;
        const std::vector<std::string> after = t.Rows();
        for (int r = 1; r <= 24; ++r)
            EXPECT_EQ(after[static_cast<std::size_t>(r - 1)],
                      before[static_cast<std::size_t>(r - 1)])
                << ctx << " row " << r;
        // The next key takes the line away and acts.
        t.Keys({"Down"});
        ASSERT_TRUE(RowBecomes(t, 25, ViewHelp2)) << ctx;
        EXPECT_EQ(Row(t, 3), "NOTES") << ctx;
        t.Keys({"Escape"});
        ASSERT_TRUE(e2e::SettledOn(t, PageHelp1)) << ctx;
        t.Keys({"q"});
        EXPECT_EQ(t.WaitExit(), 0) << ctx;
    }
}

// --- Find and go to from the view

TEST(RecordViewEndToEnd, FindAndGoToFromTheView) {
    e2e::TempDir dir("tabl-view-find");
    std::string memo;
    for (int i = 0; i < 30; ++i)
        memo += "Geneva\r\n";
    dbfwriter::Table t60;
    t60.Version = 0x83;
    t60.Fields = {{"NAME", 'C', 10, 0}, {"NOTES", 'M', 10, 0}, {"CITY", 'C', 10, 0}};
    for (int r = 1; r <= 60; ++r)
        t60.Records.push_back(
            dbfwriter::RecordOf(t60, {"name " + std::to_string(r), dbfwriter::MemoPointer(1),
                                      r == 12 || r == 25 ? "in Zurich" : "Basel"}));
    const std::string table = dir.Put("find.dbf", t60);
    dir.Put("find.dbt", dbfwriter::DbtIII({memo}).Bytes);

    e2e::Tmux t;
    t.Start(e2e::TablPath() + " " + Quoted(table));
    ASSERT_TRUE(e2e::SettledOn(t, PageHelp1));
    t.Keys({"Enter"});
    ASSERT_TRUE(RowBecomes(t, 25, ViewHelp2));
    t.Type("/");
    ASSERT_TRUE(RowBecomes(t, 25, "Find:"));
    t.Type("zurich");
    t.Keys({"Enter"});
    ASSERT_TRUE(ShowsRecord(t, 12, 60));
    // The match's line at the top, "Zurich" highlighted.
    EXPECT_EQ(Row(t, 3), "CITY  in Zurich");
    EXPECT_EQ(t.Colours(3, 1), NameColours);
    EXPECT_EQ(t.Colours(3, 9), RecordColours);
    for (int c = 10; c <= 15; ++c)
        EXPECT_EQ(t.Colours(3, c), HighlightColours) << "column " << c;
    EXPECT_EQ(t.Colours(3, 16), RecordColours);
    t.Type("n");
    ASSERT_TRUE(ShowsRecord(t, 25, 60));
    EXPECT_EQ(Row(t, 3), "CITY  in Zurich");
    EXPECT_EQ(t.Colours(3, 12), HighlightColours);
    t.Type("N");
    ASSERT_TRUE(RowBecomes(t, 25, " Not found (searched to the last record)"));
    EXPECT_EQ(t.Colours(3, 12), RecordColours);
    t.Type("g");
    ASSERT_TRUE(RowBecomes(t, 25, "Go to record:"));
    t.Type("5");
    t.Keys({"Enter"});
    ASSERT_TRUE(ShowsRecord(t, 5, 60));
    EXPECT_EQ(Row(t, 3), "NAME  name 5");
    EXPECT_EQ(t.Colours(3, 7), RecordColours) << "go to shows the record without a highlight";
    EXPECT_EQ(Row(t, 25), ViewHelp2);
    t.Keys({"Escape"});
    ASSERT_TRUE(e2e::SettledOn(t, PageHelp1));
    EXPECT_EQ(Row(t, 3).substr(0, 6), "name 5");
    t.Keys({"q"});
    EXPECT_EQ(t.WaitExit(), 0);
}

// --- A deleted record's title

TEST(RecordViewEndToEnd, ADeletedRecordsTitleSaysSo) {
    e2e::TempDir dir("tabl-view-deleted");
    dbfwriter::Table t3;
    t3.Fields = {{"NAME", 'C', 10, 0}};
    t3.Records = {dbfwriter::RecordOf(t3, {"one"}), dbfwriter::RecordOf(t3, {"two"}),
                  dbfwriter::RecordOf(t3, {"three"})};
    t3.Deleted = {true, false, false};
    const std::string table = dir.Put("deleted.dbf", t3);

    e2e::Tmux t;
    t.Start(e2e::TablPath() + " " + Quoted(table));
    ASSERT_TRUE(e2e::SettledOn(t, PageHelp1));
    t.Keys({"Enter"});
    ASSERT_TRUE(RowBecomes(t, 25, ViewHelp2));
    EXPECT_EQ(Row(t, 3), "NAME  one");
    auto position = [&] { return Row(t, 1).substr(Row(t, 1).find("Record:")); };
    EXPECT_EQ(position(), "Record: 1 of 3 (deleted)");
    t.Keys({"Right"});
    ASSERT_TRUE(RowBecomes(t, 3, "NAME  two"));
    EXPECT_EQ(position(), "Record: 2 of 3");
    t.Keys({"Left"});
    ASSERT_TRUE(RowBecomes(t, 3, "NAME  one"));
    EXPECT_EQ(position(), "Record: 1 of 3 (deleted)");
    t.Keys({"Escape"});
    ASSERT_TRUE(e2e::SettledOn(t, PageHelp1));
    EXPECT_EQ(position(), "Record: 1 of 3") << "the page's title";
    t.Keys({"q"});
    EXPECT_EQ(t.WaitExit(), 0);
}

// --- --fit

TEST(RecordViewEndToEnd, FitsATerminalOf200By50AndLaysOutAgainOnAResize) {
    e2e::TempDir dir("tabl-view-fit");
    std::string letters;
    for (int i = 0; letters.size() < 254; ++i)
        letters += static_cast<char>('A' + i % 26);
    dbfwriter::Table t3;
    t3.Version = 0x83;
    t3.Fields = {{"CUSTOMER", 'C', 254, 0}, {"NOTES", 'M', 10, 0}};
    t3.Records = {dbfwriter::RecordOf(t3, {letters, dbfwriter::MemoPointer(1)})};
    const std::string table = dir.Put("fit.dbf", t3);
    std::string memo;
    for (int i = 1; i <= 80; ++i)
        memo += "memo line " + std::to_string(i) + "\r\n";
    dir.Put("fit.dbt", dbfwriter::DbtIII({memo}).Bytes);

    e2e::Tmux t;
    t.StartSized(e2e::TablPath() + " --fit " + Quoted(table), 200, 50);
    ASSERT_TRUE(e2e::SettledOn(t, PageHelp1));
    t.Keys({"Enter"});
    ASSERT_TRUE(RowBecomes(t, 50, ViewHelp2));
    EXPECT_EQ(Row(t, 49), ViewHelp1);
    EXPECT_EQ(Row(t, 2), "Field--- Value" + std::string(186, '-'));
    EXPECT_EQ(Row(t, 3), Value("CUSTOMER", letters.substr(0, 191), 8));
    EXPECT_EQ(Row(t, 4), Value("", letters.substr(191), 8));
    EXPECT_EQ(Row(t, 5), Value("NOTES", "memo line 1", 8));
    EXPECT_EQ(Row(t, 48), Value("", "memo line 44", 8));
    // The second row of CUSTOMER at the top: its byte 191 is on the row
    // from byte 142 at 71 columns, and on the first row at 191 again.
    t.Keys({"Down"});
    ASSERT_TRUE(RowBecomes(t, 3, Value("", letters.substr(191), 8)));
    t.Resize(80, 25);
    ASSERT_TRUE(RowBecomes(t, 3, Value("", letters.substr(142, 71), 8)));
    EXPECT_EQ(Row(t, 4), Value("", letters.substr(213), 8));
    EXPECT_EQ(Row(t, 5), Value("NOTES", "memo line 1", 8));
    EXPECT_EQ(Row(t, 23), Value("", "memo line 19", 8));
    EXPECT_EQ(Row(t, 24), ViewHelp1);
    EXPECT_EQ(Row(t, 25), ViewHelp2);
    t.Resize(200, 50);
    ASSERT_TRUE(RowBecomes(t, 3, Value("CUSTOMER", letters.substr(0, 191), 8)));
    EXPECT_EQ(Row(t, 50), ViewHelp2);
    t.Keys({"Escape"});
    ASSERT_TRUE(e2e::SettledOn(t, PageHelp1));
    EXPECT_NE(Row(t, 1).find("Record: 1 of 1"), std::string::npos);
    t.Keys({"q"});
    EXPECT_EQ(t.WaitExit(), 0);
}

} // namespace
