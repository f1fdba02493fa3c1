// The counts of a field's values over tables from the table writer: the
// rows and their order for each kind (ties by value, the empty value,
// nulls, logicals of every spelling), deleted records and a test, the
// numbers' range, exact sum and mean, dates, memo lengths, a field of
// distinct values far past a small table's room (runs and merges) against
// counts made here, Esc at any call, and the files it leaves (none).
#include "table/counts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "runtime/runtime.h"
#include "table/codepage.h"
#include "table/memo.h"
#include "table/table.h"
#include "tests/unit/table/temp_dir.h"
#include "tools/dbfwriter.h"

namespace {

using tabletest::TempDir;

using tabletest::EmptyDirectory;

// OneFieldTable gets this text as its null marker, so a test value spelled exactly like it is
// stored as a null and no test can use it as ordinary text.
const std::string Null = "<null>";

// A row as the tests compare it: the value's stored bytes without their
// trailing blanks, "(empty)" or ".NULL.", and its count.
using Row = std::pair<std::string, std::int64_t>;

// Rows are fetched by index from the last finished count. A row carries a record number and not
// the value itself, so the text is read back from the table, which must still be open.
std::vector<Row> AllRows() {
    std::vector<Row> rows;
    const table::CountsSummary& s = table::CountsResult();
    for (std::int64_t i = 0; i < s.Rows; ++i) {
        table::CountedRowRecord r;
        EXPECT_TRUE(table::CountedRow(i, r)) << "row " << i;
        std::string value;
        if (r.State == table::CountedState::Empty) {
            value = "(empty)";
        } else if (r.State == table::CountedState::Null) {
            value = ".NULL.";
        } else if (!s.Memo) {
            const auto bytes = table::StoredBytes(r.Record, s.Field);
            value.assign(bytes.begin(), bytes.end());
            // Only the right end is trimmed. Numbers are stored right-aligned, so -2.5 in a field
            // six wide is compared as "  -2.5" with its leading blanks.
            while (!value.empty() && value.back() == ' ')
                value.pop_back();
        } else {
            // Memo values are not told apart: all the memos with text share one row, whatever they
            // say.
            value = "(memo)";
        }
        rows.emplace_back(value, r.Count);
    }
    return rows;
}

// With 0 a count is never stopped, because Calls is already 1 or more when Progress compares the
// two. Any other number makes exactly that call return false.
int StopAt = 0;
int Calls = 0;
bool Progress(int) {
    return ++Calls != StopAt;
}

class Counts : public ::testing::Test {
  protected:
    // TMPDIR is pointed at a directory made for this one test, so that TearDown can tell a
    // leftover file of a count from anything else. mkdir fails on an existing directory, which
    // proves that it starts out empty.
    void SetUp() override {
        static char arg0[] = "table_test";
        static char* argv[] = {arg0, nullptr};
        runtime::Initialise(1, argv);
        const char* saved = std::getenv("TMPDIR");
        // The text is copied because the setenv below may invalidate the pointer from getenv. An
        // unset variable is kept as nullopt, apart from one set to nothing, so that TearDown can
        // unset it again.
        savedTmp_ = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The test's name and the process number keep tests that run at the same time out of each
        // other's files.
        const std::string tag = name + "-" + std::to_string(getpid());
        path_ = TempDir() + "/tabl-counts-" + tag + ".dbf";
        dir_ = TempDir() + "/tabl-counts-dir-" + tag;
        ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
        setenv("TMPDIR", dir_.c_str(), 1);
        // Both counters are globals and would otherwise carry over from the test before.
        Calls = 0;
        StopAt = 0;
    }
    void TearDown() override {
        // The count is ended and the memo and table files are closed before their files are
        // removed and the directory is checked.
        table::StopCounts();
        // The small limits some tests set are global too. This puts back 64 MiB (64 << 20 is
        // 67,108,864 bytes) and 64 for the next test.
        table::SetCountLimits(std::size_t{64} << 20, 64);
        table::CloseMemoFile();
        if (table::TableFile.Handle >= 0)
            runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
        std::remove(path_.c_str());
        std::remove(memoPath_.c_str());
        // This must come before rmdir, and it runs for every test, so each one also checks that
        // its counts removed their temporary files.
        EXPECT_TRUE(EmptyDirectory(dir_)) << "a count leaves no file behind";
        rmdir(dir_.c_str());
        if (savedTmp_)
            setenv("TMPDIR", savedTmp_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    // Can be called again within a test: a table still open is closed first, and the new one is
    // written to the same path. The header is read before the field offsets are computed from it.
    // A failed ASSERT leaves only this function, and its caller goes on.
    void Open(const dbfwriter::Table& t) {
        if (table::TableFile.Handle >= 0)
            runtime::CloseFile(table::TableFile);
        ASSERT_TRUE(dbfwriter::WriteFile(path_, t));
        runtime::OpenFile(table::TableFile, path_, ".DBF");
        ASSERT_EQ(runtime::IOResult(), 0);
        table::ReadTableHeader();
        table::ComputeFieldOffsets();
        ASSERT_TRUE(table::UseCodePage("CP437", table::CodePageSource::Option));
    }

    // One field holding Values (Null: a null, the field then nullable).
    void OpenValues(std::uint8_t version, const dbfwriter::Field& field,
                    const std::vector<std::string>& values, const std::vector<bool>& deleted = {}) {
        // Deleted holds one flag per value in record order. Left empty, as most tests do, it marks
        // no record.
        dbfwriter::Table t = dbfwriter::OneFieldTable(version, field, values, Null);
        t.Deleted = deleted;
        Open(t);
    }

    // Every table here has a single field, hence field 1. Progress goes along with each count, so
    // Calls grows in all of them, and a test that needs its own figure must set it to 0 first.
    bool Count(bool hideDeleted = false, table::Accepts test = nullptr) {
        table::CountChoice choice;
        choice.Field = 1;
        choice.HideDeleted = hideDeleted;
        choice.Test = test;
        return table::CountValues(choice, Progress);
    }

    std::string path_;
    std::string memoPath_;
    std::string dir_;
    std::optional<std::string> savedTmp_;
};

// Distinct leaves out the empty value and the nulls, which have figures of their own, although
// both get a row. In the case of nulls, 7 records give 4 rows but only 2 distinct values.
struct RowsCase {
    const char* What;
    std::uint8_t Version;
    dbfwriter::Field Field;
    std::vector<std::string> Values;
    std::vector<Row> Rows;
    std::int64_t Distinct;
    std::int64_t Empty;
    std::int64_t Nulls;
};

TEST_F(Counts, RowsMostFrequentFirstAndTiesInTheOrderOfTheirValues) {
    // In the logicals, T, y, t and Y make one row of 4. It reads back as T because the record the
    // row names is the one that stores T, and here that is the first of the four. The unset "?"
    // counts as empty together with the blank.
    const std::vector<RowsCase> cases = {
        {"text: ties by value, blanks empty",
         0x03,
         {"REGION", 'C', 8},
         {"West", "East", "", "North", "East", "West", "Apple", " ", "west"},
         {{"(empty)", 2}, {"East", 2}, {"West", 2}, {"Apple", 1}, {"North", 1}, {"west", 1}},
         5,
         2,
         0},
        {"numbers by value, not by their text",
         0x03,
         {"N", 'N', 6, 1},
         {"10.0", "-2.5", "9.0", "", "10.0", "-2.5", "100.0"},
         {{"  -2.5", 2}, {"  10.0", 2}, {"(empty)", 1}, {"   9.0", 1}, {" 100.0", 1}},
         4,
         1,
         0},
        {"logicals of every spelling, unset empty",
         0x03,
         {"PAID", 'L', 1},
         {"T", "y", "F", "n", "?", " ", "t", "Y", "f"},
         {{"T", 4}, {"F", 3}, {"(empty)", 2}},
         2,
         2,
         0},
        {"dates, blanks empty",
         0x03,
         {"D", 'D', 8},
         {"19991231", "20000101", "", "19991231", "20000101", "19700101"},
         {{"19991231", 2}, {"20000101", 2}, {"(empty)", 1}, {"19700101", 1}},
         3,
         1,
         0},
        {"nulls apart from empty",
         0x30,
         {"NAME", 'C', 6},
         {"a", Null, "", Null, "b", "a", ""},
         {{".NULL.", 2}, {"(empty)", 2}, {"a", 2}, {"b", 1}},
         2,
         2,
         2},
        {"integers by value",
         0x30,
         {"I", 'I', 4},
         {dbfwriter::Int32Le(-5), dbfwriter::Int32Le(7), dbfwriter::Int32Le(-5),
          dbfwriter::Int32Le(0)},
         {{dbfwriter::Int32Le(-5), 2}, {dbfwriter::Int32Le(0), 1}, {dbfwriter::Int32Le(7), 1}},
         3,
         0,
         0},
    };
    for (const RowsCase& c : cases) {
        OpenValues(c.Version, c.Field, c.Values);
        ASSERT_TRUE(Count()) << c.What;
        const std::vector<Row>& expected = c.Rows;
        EXPECT_EQ(AllRows(), expected) << c.What;
        const table::CountsSummary& s = table::CountsResult();
        // Records takes in the empty values and the nulls, so it equals the number of values
        // written and the sum of the rows' counts.
        EXPECT_EQ(s.Records, static_cast<std::int64_t>(c.Values.size())) << c.What;
        EXPECT_EQ(s.Values, c.Distinct) << c.What;
        EXPECT_EQ(s.Empty, c.Empty) << c.What;
        EXPECT_EQ(s.Null, c.Nulls) << c.What;
        // The rows run from the largest count down, so the first holds it. That row may be the
        // empty value or the nulls.
        EXPECT_EQ(s.LargestCount, expected.front().second) << c.What;
    }
}

// Byte 0 of a record is its deletion flag, so the first field begins at byte 1. The size is tested
// first so that a shorter record is refused without reading past its end.
bool StartsWithB(std::span<const std::uint8_t> record) {
    return record.size() > 1 && record[1] == 'B';
}

TEST_F(Counts, DeletedRecordsHiddenOrShownAndATestTaken) {
    // The second and third records, an Ann and a Bob, are deleted. Hiding them leaves one each of
    // Bob, Bea and Ann, hence 3 records. With the test as well, Ann goes too, which shows that
    // both conditions must hold.
    OpenValues(0x03, {"NAME", 'C', 4}, {"Bob", "Ann", "Bob", "Bea", "Ann"},
               {false, true, true, false, false});
    ASSERT_TRUE(Count(false));
    EXPECT_EQ(AllRows(), (std::vector<Row>{{"Ann", 2}, {"Bob", 2}, {"Bea", 1}}));
    ASSERT_TRUE(Count(true));
    EXPECT_EQ(AllRows(), (std::vector<Row>{{"Ann", 1}, {"Bea", 1}, {"Bob", 1}}));
    EXPECT_EQ(table::CountsResult().Records, 3);
    ASSERT_TRUE(Count(false, StartsWithB));
    EXPECT_EQ(AllRows(), (std::vector<Row>{{"Bob", 2}, {"Bea", 1}}));
    ASSERT_TRUE(Count(true, StartsWithB));
    EXPECT_EQ(AllRows(), (std::vector<Row>{{"Bea", 1}, {"Bob", 1}}));
}

// A null Smallest means that no range is expected, and Largest is then not looked at. Sum and Mean
// go together in the same way.
struct RangeCase {
    const char* What;
    std::uint8_t Version;
    dbfwriter::Field Field;
    std::vector<std::string> Values;
    const char* Smallest;
    const char* Largest;
    const char* Sum; // nullptr: none
    const char* Mean;
};

std::vector<std::string> Repeated(const std::string& v, int n) {
    return std::vector<std::string>(static_cast<std::size_t>(n), v);
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Counts, RangeAndExactSumAndMeanWithTheFieldsDecimals) {
    // Each of these is exactly 64 characters: "-1." with 61 zeros, or two characters with 62. They
    // are named variables because the cases keep only pointers into them.
    const std::string Negative = "-1." + std::string(61, '0');
    const std::string Positive = "1." + std::string(62, '0');
    const std::string Zero = "0." + std::string(62, '0');
    // The mean divides by the values that could be read. For 1, 2, -7, a blank and "x1" that is -4
    // / 3, shown as -1.33 although the field has no decimals. In the first case 10,989.95 / 4 is
    // 2,747.4875 and becomes 2,747.49. The two dates both end in 00 but lie a century apart, 1900
    // and 2000, so the comparison can't be one of the shown texts.
    const std::vector<RangeCase> cases = {
        {"the issue's figures",
         0x03,
         {"AMOUNT", 'N', 10, 2},
         {"12.50", "9981.20", "1000.00", "-3.75"},
         "-3.75",
         "9,981.20",
         "10,989.95",
         "2,747.49"},
        // 0.1 added 10^5 times drifts in binary; in decimal it is 10,000.
        {"no drift over many values",
         0x03,
         {"P", 'N', 8, 2},
         Joined(Repeated("0.10", 100000), {"0.20"}),
         "0.10",
         "0.20",
         "10,000.20",
         "0.10"},
        {"the mean rounded half away from zero",
         0x03,
         {"Q", 'N', 5, 0},
         {"1", "2", "-7", "", "x1"},
         "-7",
         "2",
         "-4",
         "-1.33"},
        {"currency's four decimals",
         0x30,
         {"Y", 'Y', 8, 4},
         {dbfwriter::CurrencyLe(180000), dbfwriter::CurrencyLe(-5),
          dbfwriter::CurrencyLe(12345678901234)},
         "-0.0005",
         "1,234,567,890.1234",
         "1,234,567,908.1229",
         "411,522,636.0410"},
        {"dates: smallest and largest only, a bad one left out",
         0x03,
         {"D", 'D', 8},
         {"20000229", "19991231", "20001301", "", "19000101"},
         "01/01/00",
         "02/29/00",
         nullptr,
         nullptr},
        // A damaged descriptor's 100 decimals: the texts cut at their 64
        // characters.
        {"more decimals than the texts hold",
         0x03,
         {"Z", 'N', 8, 100},
         {"1", "0", "-1"},
         Negative.c_str(),
         Positive.c_str(),
         Zero.c_str(),
         Zero.c_str()},
        {"no value read: no range",
         0x03,
         {"E", 'N', 4},
         {"", "  "},
         nullptr,
         nullptr,
         nullptr,
         nullptr},
    };
    for (const RangeCase& c : cases) {
        OpenValues(c.Version, c.Field, c.Values);
        ASSERT_TRUE(Count()) << c.What;
        const table::CountsSummary& s = table::CountsResult();
        EXPECT_EQ(s.Range, c.Smallest != nullptr) << c.What;
        if (c.Smallest != nullptr) {
            EXPECT_EQ(s.Smallest.View(), c.Smallest) << c.What;
            EXPECT_EQ(s.Largest.View(), c.Largest) << c.What;
        }
        // Sum is only the flag, and the figure is in SumText. Dates have a range without a sum, so
        // the two flags are checked separately.
        EXPECT_EQ(s.Sum, c.Sum != nullptr) << c.What;
        if (c.Sum != nullptr) {
            EXPECT_EQ(s.SumText.View(), c.Sum) << c.What;
            EXPECT_EQ(s.MeanText.View(), c.Mean) << c.What;
        }
    }
}

TEST_F(Counts, MemosEmptyOrNotWithTheirLengths) {
    // The 700 characters are longer than one 512-byte block of a dBASE III memo file, so measuring
    // that memo has to go on into the next block.
    const dbfwriter::MemoFile memo = dbfwriter::DbtIII({"abc", std::string(700, 'x'), "hello"});
    dbfwriter::Table t;
    t.Version = 0x83;
    t.Fields = {{"NOTES", 'M', 10}};
    // Block 0 means no memo, which gives three empty records among the three with text. The block
    // numbers come from the writer, since a long memo moves the start of the next one.
    for (std::uint32_t block : {memo.Blocks[0], 0u, memo.Blocks[1], 0u, memo.Blocks[2], 0u})
        t.Records.push_back(dbfwriter::RecordOf(t, {dbfwriter::MemoPointer(block)}));
    memoPath_ = path_.substr(0, path_.size() - 4) + ".dbt";
    ASSERT_TRUE(dbfwriter::WriteBytes(memoPath_, memo.Bytes));
    Open(t);
    ASSERT_TRUE(Count());
    const table::CountsSummary& s = table::CountsResult();
    EXPECT_TRUE(s.Memo);
    EXPECT_EQ(s.Values, 3);
    EXPECT_EQ(s.Empty, 3);
    EXPECT_EQ(s.MemosMeasured, 3);
    EXPECT_EQ(s.Shortest, 3);
    EXPECT_EQ(s.Longest, 700);
    // 3 + 700 + 5. The empty memos add nothing, nor do they make Shortest 0.
    EXPECT_EQ(s.TotalLength, 708);
    // Equal counts: the empty value first, as the sort orders it.
    EXPECT_EQ(AllRows(), (std::vector<Row>{{"(empty)", 3}, {"(memo)", 3}}));
}

TEST_F(Counts, DistinctValuesFarPastTheTablesRoomCountedExactly) {
    // 30,000 records of 12,000 values, each 1 to 4 times, scattered: a
    // table of 64 KiB spills them into many runs, merged three at a time.
    dbfwriter::Table t;
    t.Version = 0x03;
    t.Fields = {{"CODE", 'C', 12}};
    std::map<std::string, std::int64_t> counts;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 30000; ++i) {
        // Unsigned arithmetic wraps at 32 bits by definition, so the fixed seed gives the same
        // records on every platform. The low 8 bits are dropped below because they repeat after a
        // short cycle.
        seed = seed * 1103515245u + 12345u;
        const std::string v = "v" + std::to_string((seed >> 8) % 12000);
        ++counts[v];
        t.Records.push_back(dbfwriter::RecordOf(t, {v}));
    }
    Open(t);
    table::SetCountLimits(64 << 10, 3);
    ASSERT_TRUE(Count());
    // Proves that the small limit took effect. Without it the test could pass with everything held
    // in memory.
    EXPECT_GT(table::CountRunsWritten(), 10);
    std::vector<Row> expected(counts.begin(), counts.end());
    // The map already yields its values in byte order, and a stable sort by count alone keeps that
    // order among equal counts, which is the tie rule the rows follow.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Row& a, const Row& b) { return a.second > b.second; });
    EXPECT_EQ(table::CountsResult().Values, static_cast<std::int64_t>(counts.size()));
    EXPECT_EQ(table::CountsResult().Records, 30000);
    // Read back from the end too: any row at any time.
    table::CountedRowRecord last;
    // The last row is asked for before any other, so a reader that could only go forward from the
    // first row would fail here.
    ASSERT_TRUE(table::CountedRow(table::CountsResult().Rows - 1, last));
    EXPECT_EQ(last.Count, expected.back().second);
    EXPECT_EQ(AllRows(), expected);
    // The same in the default room, without a run.
    table::SetCountLimits(std::size_t{64} << 20, 64);
    ASSERT_TRUE(Count());
    EXPECT_EQ(table::CountRunsWritten(), 0);
    EXPECT_EQ(AllRows(), expected);
}

TEST_F(Counts, EscAtAnyCallStopsAndGivesEverythingBack) {
    dbfwriter::Table t;
    t.Version = 0x03;
    t.Fields = {{"CODE", 'C', 250}};
    // 7,000 values of 250 bytes are 1,750,000 bytes against a limit of 65,536, so the count has to
    // go through runs and merges.
    for (int i = 0; i < 20000; ++i)
        t.Records.push_back(dbfwriter::RecordOf(t, {"v" + std::to_string(i % 7000)}));
    Open(t);
    table::SetCountLimits(64 << 10, 2);
    ASSERT_TRUE(Count());
    // An undisturbed count gives the number of calls. The table and the limits stay the same, so
    // the later counts make the same calls up to the one that stops them.
    const int calls = Calls;
    ASSERT_GT(calls, 3) << "the walk and the merges ask the progress routine";
    // The first call, one in the middle and the very last, where nearly all the work is done and a
    // late stop must still discard the result.
    for (int stop : {1, calls / 2, calls}) {
        Calls = 0;
        StopAt = stop;
        EXPECT_FALSE(Count()) << "stopped at call " << stop;
        // A stop also returns false, and only the error code of 0 tells it from a failure.
        EXPECT_EQ(table::CountsError(), 0);
        EXPECT_EQ(table::CountsResult().Rows, 0);
        table::CountedRowRecord r;
        EXPECT_FALSE(table::CountedRow(0, r));
        // Checked straight after the stop, before TearDown calls StopCounts, so the stopped count
        // itself must have removed its files.
        EXPECT_TRUE(EmptyDirectory(dir_)) << "stopped at call " << stop;
    }
}

TEST_F(Counts, NoTemporaryDirectoryIsAnError) {
    OpenValues(0x03, {"NAME", 'C', 4}, {"a", "b"});
    // Two values fit easily in memory, yet the count must fail: it needs its temporary file even
    // when nothing spills. TMPDIR is looked up for each count, so the change takes effect at once.
    setenv("TMPDIR", (dir_ + "/none").c_str(), 1);
    EXPECT_FALSE(Count());
    EXPECT_EQ(table::CountsError(), ENOENT);
    setenv("TMPDIR", dir_.c_str(), 1);
    // The failed count must leave nothing behind that spoils the next one.
    EXPECT_TRUE(Count());
}

} // namespace
