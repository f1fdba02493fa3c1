// The find engine against tables from the table writer: the text in the
// table's code page, the order of the matches forward and backward, the
// block boundaries of the reads, fields, case, dates, short files, the
// progress routine, double-byte pages, and ReadAt beneath it all; last, a
// cross-check with a plain search of every record on random tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "errors/errors.h"
#include "runtime/runtime.h"
#include "table/codepage.h"
#include "table/search.h"
#include "table/table.h"
#include "tools/dbfwriter.h"

namespace {

using table::SearchEnd;

// The runtime's output goes to stderr because EXPECT_EXIT matches its pattern against the stderr
// of the child process. The flush puts the bytes there before the process ends.
void WriteToStderr(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

// The process id keeps test programs that run side by side from writing the same file, and the
// stem keeps the tests of one program apart.
std::string TempPath(const std::string& stem) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/tabl-search-" + stem + "-" +
           std::to_string(getpid()) + ".dbf";
}

// Called inside the EXPECT_EXIT statement, so the error trap and its message are set up in the
// child process alone and the other tests run without them.
void Intercept() {
    errors::ErrorTrapInit();
    errors::RunErrorMessageInit();
}

// Results are compared by name, so a failed check prints "NotFound" rather than a bare number. The
// return after the switch serves a value that is none of the enumerators.
const char* EndName(SearchEnd e) {
    switch (e) {
    case SearchEnd::Found:
        return "Found";
    case SearchEnd::NotFound:
        return "NotFound";
    case SearchEnd::Stopped:
        return "Stopped";
    case SearchEnd::FileEnds:
        return "FileEnds";
    }
    return "?";
}

class Search : public ::testing::Test {
  protected:
    void SetUp() override {
        // Static storage keeps the argument strings valid after SetUp returns, however long the
        // runtime holds on to them. The array is writable because argv takes char*, not const
        // char*.
        static char arg0[] = "table_test";
        static char* argv[] = {arg0, nullptr};
        runtime::Initialise(1, argv);
        runtime::SetOutputDriver(WriteToStderr);
    }
    // The open table, the output driver and the code page are global, so each is put back for the
    // next test. The file is closed before it is removed, and path_ is still empty in a test that
    // wrote no file.
    void TearDown() override {
        Close();
        runtime::SetOutputDriver(nullptr);
        table::UseCodePage("CP437", table::CodePageSource::Default);
        if (!path_.empty())
            std::remove(path_.c_str());
    }
    // Taking IOResult drops a code left by the close or by the test itself. Left pending, it would
    // make the next ReadAt do nothing, as the ReadAt test below shows.
    void Close() {
        if (table::TableFile.Handle >= 0)
            runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
    }

    // Writes the table, opens it, reads its header and selects Page.
    void Open(const dbfwriter::Table& t, const char* page = "CP437") {
        // A test may open several tables in turn. They share one path, which comes from the test's
        // name, so the earlier table must be closed before the file is written again.
        Close();
        path_ = TempPath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(dbfwriter::WriteFile(path_, t));
        runtime::OpenFile(table::TableFile, path_, ".DBF");
        // A failed ASSERT leaves Open only; the test that called it goes on. IOResult is taken
        // before the header is read, so an error in opening is reported here and does not show up
        // as a failure of a later read.
        ASSERT_EQ(runtime::IOResult(), 0);
        table::ReadTableHeader();
        table::ComputeFieldOffsets();
        ASSERT_TRUE(table::UseCodePage(page, table::CodePageSource::Option)) << page;
    }

    std::string path_;
};

// The text is prepared anew for each call, in the code page in use at that moment, so the page
// must be selected before Find is called.
table::SearchResult Find(std::string_view text, std::int32_t from, bool backward,
                         table::SearchProgress progress = nullptr) {
    return table::Search(table::PrepareSearch(text), from, backward, progress);
}

// One expected search: the text, From, the direction, and the result.
struct Expect {
    const char* text;
    std::int32_t from;
    bool backward;
    SearchEnd end;
    std::int32_t record = 0; // Found: the record; FileEnds and Stopped: Reached
    // Fields count from 1 and offsets from 0: "r5f2" at the start of the second field is field 2,
    // offset 0.
    std::int16_t field = 0;
    std::uint16_t offset = 0;
    // True when the match lies in the text the page displays and not in the stored bytes. The
    // offset then counts in the displayed text: "02/92" in "01/02/92" is at 3.
    bool shown = false;
};

std::string Describe(const Expect& e) {
    return std::string("\"") + e.text + "\" from " + std::to_string(e.from) +
           (e.backward ? " backward" : " forward");
}

// Which members of the result are compared depends on the end: the place of the match for Found,
// Reached for Stopped and FileEnds, and nothing more for NotFound. The ends are checked with
// ASSERT, since the other members say nothing useful once the end is wrong.
void Check(const Expect& e, const table::SearchResult& r) {
    SCOPED_TRACE(Describe(e));
    ASSERT_EQ(EndName(r.End), std::string(EndName(e.end)));
    if (e.end == SearchEnd::Found) {
        EXPECT_EQ(r.Record, e.record);
        EXPECT_EQ(r.Position, e.record) << "in the stored order, record N is at position N";
        EXPECT_EQ(r.Field, e.field);
        EXPECT_EQ(r.Offset, e.offset);
        // The length is in bytes of the code page, not of the UTF-8 text typed, so the expected
        // value comes from preparing the text again. The page of the search must still be selected
        // here.
        EXPECT_EQ(r.Length, table::PrepareSearch(e.text).Length);
        EXPECT_EQ(r.Shown, e.shown);
    } else if (e.end != SearchEnd::NotFound) {
        EXPECT_EQ(r.Reached, e.record);
    }
}

void CheckAll(std::initializer_list<Expect> cases) {
    for (const Expect& e : cases)
        Check(e, Find(e.text, e.from, e.backward));
}

constexpr bool Fwd = false;
constexpr bool Bwd = true;

// --- Order and direction

TEST_F(Search, FindsForwardAndBackwardFromAMiddleRecord) {
    Open(dbfwriter::GridTable(9, 3, 6));
    // The start record is itself searched in both directions, which is why "r5f2" from 5 is found
    // either way. For "f" from 4, record 4 holds r4f1, r4f2 and r4f3: forward gives field 1,
    // backward field 3, both at offset 2.
    CheckAll({
        {"r5f2", 3, Fwd, SearchEnd::Found, 5, 2, 0},
        {"r5f2", 7, Bwd, SearchEnd::Found, 5, 2, 0},
        {"r5f2", 5, Fwd, SearchEnd::Found, 5, 2, 0},
        {"r5f2", 5, Bwd, SearchEnd::Found, 5, 2, 0},
        {"r5f2", 6, Fwd, SearchEnd::NotFound},
        {"r5f2", 4, Bwd, SearchEnd::NotFound},
        // Several matches in a record: the first forward, the last backward.
        {"f", 4, Fwd, SearchEnd::Found, 4, 1, 2},
        {"f", 4, Bwd, SearchEnd::Found, 4, 3, 2},
        {"R2F", 9, Bwd, SearchEnd::Found, 2, 3, 0},
        {"r9f3", 1, Fwd, SearchEnd::Found, 9, 3, 0},
        {"r1f1", 9, Bwd, SearchEnd::Found, 1, 1, 0},
        {"2f", 2, Fwd, SearchEnd::Found, 2, 1, 1},
    });
}

TEST_F(Search, IsNotFoundAtBothEndsAndOutsideTheRange) {
    Open(dbfwriter::GridTable(9, 3, 6));
    CheckAll({
        {"r1f1", 2, Fwd, SearchEnd::NotFound},
        {"r9f1", 8, Bwd, SearchEnd::NotFound},
        {"r9f1", 9, Fwd, SearchEnd::Found, 9, 1, 0},
        {"r1f1", 1, Bwd, SearchEnd::Found, 1, 1, 0},
        {"zzz", 1, Fwd, SearchEnd::NotFound},
        {"zzz", 9, Bwd, SearchEnd::NotFound},
    });
    // Taken after the searches above, so the comparison below covers only the starts outside 1 to
    // 9.
    const std::uint64_t reads = runtime::FileStats.Reads;
    for (std::int32_t from : {0, -1, 10, 1 << 30})
        for (bool backward : {false, true})
            EXPECT_EQ(Find("r1f1", from, backward).End, SearchEnd::NotFound) << from;
    EXPECT_EQ(runtime::FileStats.Reads, reads) << "nothing is read outside the range";

    // With no records even position 1 is outside the range, so the start that is valid in any
    // other table must also give NotFound.
    Open(dbfwriter::GridTable(0, 3, 6));
    EXPECT_EQ(Find("r1f1", 1, Fwd).End, SearchEnd::NotFound);
    EXPECT_EQ(Find("r1f1", 1, Bwd).End, SearchEnd::NotFound);
}

// --- Fields

TEST_F(Search, FindsAMatchAtARecordsLastByte) {
    dbfwriter::Table t;
    t.Fields = {{"A", 'C', 5, 0}};
    t.Records = {"abcde", "vwxyz"};
    // Without the marker the file ends with the "z" of the second record, so a read or a
    // comparison that went one byte too far would have nothing there to hide it.
    t.EndOfFileMarker = false;
    Open(t);
    CheckAll({
        {"e", 1, Fwd, SearchEnd::Found, 1, 1, 4},
        {"de", 2, Bwd, SearchEnd::Found, 1, 1, 3},
        {"z", 1, Fwd, SearchEnd::Found, 2, 1, 4},
        {"yz", 1, Fwd, SearchEnd::Found, 2, 1, 3},
        {"vwxyz", 2, Bwd, SearchEnd::Found, 2, 1, 0},
        {"vwxyz!", 1, Fwd, SearchEnd::NotFound},
    });
}

TEST_F(Search, MatchesOnlyInsideOneFieldOfOneRecord) {
    dbfwriter::Table t;
    t.Fields = {{"A", 'C', 3, 0}, {"B", 'C', 3, 0}, {"N", 'N', 4, 0}};
    // The numbers are right-aligned in their four bytes, so the first record is stored as a flag,
    // "abc", "def" and "  12". Next to each other these bytes spell "cd", "f " and, with the
    // record after, "12 a"; the rows below show that none of these counts as a match.
    t.Records = {dbfwriter::RecordOf(t, {"abc", "def", "12"}),
                 dbfwriter::RecordOf(t, {"abc", "def", "56"}),
                 dbfwriter::RecordOf(t, {"abc", "def", "34"})};
    // The third record's flag is "*", so "*abc" does stand in the file, across the flag and field
    // A. The record's own fields are searched like any other's.
    t.Deleted = {false, false, true};
    Open(t);
    CheckAll({
        {"bc", 1, Fwd, SearchEnd::Found, 1, 1, 1},
        {"de", 1, Fwd, SearchEnd::Found, 1, 2, 0},
        {"  12", 1, Fwd, SearchEnd::Found, 1, 3, 0},
        {"cd", 1, Fwd, SearchEnd::NotFound},   // fields 1 and 2
        {"f ", 1, Fwd, SearchEnd::NotFound},   // fields 2 and 3
        {"12 a", 1, Fwd, SearchEnd::NotFound}, // two records and a flag
        {" abc", 1, Fwd, SearchEnd::NotFound}, // the deletion flag
        {"*abc", 1, Fwd, SearchEnd::NotFound},
        {"*", 1, Fwd, SearchEnd::NotFound},
        {"34", 1, Fwd, SearchEnd::Found, 3, 3, 2}, // a deleted record
    });
}

TEST_F(Search, SearchesDeletedRecordsAndSkipsMemoAndOtherFields) {
    dbfwriter::Table t;
    // 0x83 is the dBASE III version byte for a table with a memo file.
    t.Version = 0x83;
    t.Fields = {{"NAME", 'C', 5, 0},
                {"NOTES", 'M', 10, 0},
                {"ODD", 'X', 4, 0},
                {"OK", 'L', 1, 0},
                {"QTY", 'N', 5, 0}};
    // Each value tells one field from another. "123" stands in the memo field of record 1 and in
    // QTY of record 2, "456" in a memo field only, and "zz" only in the field of type X. "F" from
    // record 2 matches "def" going forward and the L field going backward, because the case of
    // letters is ignored.
    t.Records = {dbfwriter::RecordOf(t, {"abc", "0000000123", "zzzz", "T", "77"}),
                 dbfwriter::RecordOf(t, {"def", "0000000456", "yyyy", "F", "123"})};
    t.Deleted = {true, true};
    Open(t);
    CheckAll({
        {"def", 1, Fwd, SearchEnd::Found, 2, 1, 0},
        {"abc", 2, Bwd, SearchEnd::Found, 1, 1, 0},
        {"123", 1, Fwd, SearchEnd::Found, 2, 5, 2}, // N, not the memo's block
        {"456", 1, Fwd, SearchEnd::NotFound},
        {"zz", 1, Fwd, SearchEnd::NotFound},
        {"t", 1, Fwd, SearchEnd::Found, 1, 4, 0},
        {"F", 1, Fwd, SearchEnd::Found, 2, 1, 2},
        {"F", 2, Fwd, SearchEnd::Found, 2, 1, 2},
        {"F", 2, Bwd, SearchEnd::Found, 2, 4, 0},
    });
}

// --- Dates

TEST_F(Search, FindsADateInItsStoredAndItsShownForm) {
    dbfwriter::Table t;
    t.Fields = {{"NAME", 'C', 5, 0}, {"BORN", 'D', 8, 0}};
    // "19920102" is shown as "01/02/92", so its slashes are at offsets 2 and 5 of the shown form,
    // while "0102" is at offset 4 of the stored form. The third name holds a slash of its own to
    // set a plain field against the date after it.
    t.Records = {dbfwriter::RecordOf(t, {"x", "19920102"}),
                 dbfwriter::RecordOf(t, {"y", "20011231"}),
                 dbfwriter::RecordOf(t, {"a/b", "19920102"})};
    Open(t);
    CheckAll({
        {"01/02/92", 1, Fwd, SearchEnd::Found, 1, 2, 0, true},
        {"02/92", 1, Fwd, SearchEnd::Found, 1, 2, 3, true},
        {"1992", 1, Fwd, SearchEnd::Found, 1, 2, 0, false},
        {"0102", 1, Fwd, SearchEnd::Found, 1, 2, 4, false},
        {"12/31", 3, Bwd, SearchEnd::Found, 2, 2, 0, true},
        {"/", 2, Fwd, SearchEnd::Found, 2, 2, 2, true},
        {"/", 2, Bwd, SearchEnd::Found, 2, 2, 5, true},
        {"01/02/92", 2, Fwd, SearchEnd::Found, 3, 2, 0, true},
        {"01/02/92", 2, Bwd, SearchEnd::Found, 1, 2, 0, true},
        {"92/01", 1, Fwd, SearchEnd::NotFound},
        {"01/02/1992", 1, Fwd, SearchEnd::NotFound},
        // A C field before the D field: field order decides.
        {"/", 3, Fwd, SearchEnd::Found, 3, 1, 1, false},
        {"/", 3, Bwd, SearchEnd::Found, 3, 2, 5, true},
    });
}

TEST_F(Search, ShowsAShortDateFieldAsTheBrowsePageDoes) {
    // The shown form takes the 8 bytes from the field's start, as the
    // browse page's DateText does: a D field of 4 bytes at the end of the
    // record shows blanks for the bytes past the record, and one before a
    // C field shows that field's first bytes.
    dbfwriter::Table t;
    t.Fields = {{"NAME", 'C', 3, 0}, {"YEAR", 'D', 4, 0}};
    t.Records = {dbfwriter::RecordOf(t, {"abc", "1992"}), dbfwriter::RecordOf(t, {"abc", "1993"})};
    Open(t);
    // The shown form takes its month from bytes 4 and 5, its day from 6 and 7 and its year from 2
    // and 3. For "1992" at the record's end that is "  /  /92". Reading on into the next record
    // would give its flag and name, " abc", and so " a/bc/92", which the last row rules out.
    CheckAll({
        {"  /  /92", 1, Fwd, SearchEnd::Found, 1, 2, 0, true},
        {"  /  /93", 2, Bwd, SearchEnd::Found, 2, 2, 0, true},
        {"a/bc/92", 1, Fwd, SearchEnd::NotFound},
    });
    // Now the date field comes first, so the eight bytes from its start are "1992" and the "0102"
    // of REST, which show as "01/02/92". A search for "0102" itself matches REST's stored bytes,
    // as field 2.
    t.Fields = {{"YEAR", 'D', 4, 0}, {"REST", 'C', 4, 0}};
    t.Records = {dbfwriter::RecordOf(t, {"1992", "0102"})};
    Open(t);
    CheckAll({
        {"01/02/92", 1, Fwd, SearchEnd::Found, 1, 1, 0, true},
        {"0102", 1, Fwd, SearchEnd::Found, 1, 2, 0, false},
    });
}

// --- The dialects after dBASE III

// A Visual FoxPro table: NAME C(6), COUNT I nullable, PRICE Y, WHEN T,
// NOTE V(10) nullable, and _NullFlags (COUNT's null bit 0, NOTE's length
// bit 1 and null bit 2).
dbfwriter::Table TypesTable() {
    dbfwriter::Table t;
    t.Version = 0x32;
    // The last value of an entry is the field's flags in the Visual FoxPro format: 0x01 a system
    // field, 0x02 may be null, 0x04 binary. COUNT's 0x06 is therefore nullable and binary. The
    // order of the nullable and V fields settles the bits in _NullFlags, so moving a field changes
    // the bit numbers used in the records.
    t.Fields = {{"NAME", 'C', 6, 0},        {"COUNT", 'I', 4, 0, 0x06},
                {"PRICE", 'Y', 8, 4, 0x04}, {"WHEN", 'T', 8, 0, 0x04},
                {"NOTE", 'V', 10, 0, 0x02}, {"_NullFlags", '0', 1, 0, 0x05}};
    const std::int32_t april28 = dbfwriter::JulianDay(2015, 4, 28);
    // Currency is stored in ten-thousandths, so 990000 is 99.0000. 61984999 milliseconds are
    // 17:13:04.999, shown as 17:13:05. In the first record bit 1 says that NOTE is shorter than
    // its field and its last byte, 3, is the length: the value is "abc", and the "zzzz" after it
    // is left-over data. In the second record the bit is clear, so all ten bytes belong to NOTE.
    t.Records = {
        "first " + dbfwriter::Int32Le(1234) + dbfwriter::CurrencyLe(990000) +
            dbfwriter::DateTimeLe(april28, 61984999) + std::string("abczzzz  \x03", 10) +
            dbfwriter::NullFlags(1, {1}),
        "second" + dbfwriter::Int32Le(7) + dbfwriter::CurrencyLe(12340000) +
            dbfwriter::DateTimeLe(april28 + 1, 0) + "zzzz full " + dbfwriter::NullFlags(1, {}),
        // 23:59:59.700 on the 28th is the 29th at midnight; COUNT and NOTE
        // are null over values that would match.
        "third " + dbfwriter::Int32Le(5555) + dbfwriter::CurrencyLe(-5) +
            dbfwriter::DateTimeLe(april28, 86399700) + "qqqq      " +
            dbfwriter::NullFlags(1, {0, 2}),
        "fourth" + dbfwriter::Int32Le(5555) + dbfwriter::CurrencyLe(0) +
            dbfwriter::DateTimeLe(0, 0) + "qqqq      " + dbfwriter::NullFlags(1, {}),
    };
    return t;
}

TEST_F(Search, FindsTheLaterTypesInTheirShownForm) {
    Open(TypesTable());
    // Offsets in right-aligned text are the width less the length: "1234" in 11 places starts at
    // 7, "1234.0000" in 21 places at 12, and "99.0000" and "-0.0005" at 14. In a date and time the
    // clock starts at 9, after eight characters of date and a blank.
    CheckAll({
        // The integer right-aligned in 11, the currency with 4 decimals in 21.
        {"1234", 1, Fwd, SearchEnd::Found, 1, 2, 7, true},
        {"1234", 2, Fwd, SearchEnd::Found, 2, 3, 12, true},
        {"1234.0000", 1, Fwd, SearchEnd::Found, 2, 3, 12, true},
        {"99.0000", 1, Fwd, SearchEnd::Found, 1, 3, 14, true},
        {"-0.0005", 1, Fwd, SearchEnd::Found, 3, 3, 14, true},
        {"1234", 4, Bwd, SearchEnd::Found, 2, 3, 12, true},
        {"   7", 1, Fwd, SearchEnd::Found, 2, 2, 7, true},
        // The date and time as the page shows them, rounded to the second.
        {"04/28/15", 1, Fwd, SearchEnd::Found, 1, 4, 0, true},
        {"17:13:05", 1, Fwd, SearchEnd::Found, 1, 4, 9, true},
        {"17:13:04", 1, Fwd, SearchEnd::NotFound},
        {"04/29/15", 1, Fwd, SearchEnd::Found, 2, 4, 0, true},
        {"04/28/15", 2, Fwd, SearchEnd::NotFound},
        {"04/29/15 00:00:00", 3, Fwd, SearchEnd::Found, 3, 4, 0, true},
        // V only within its stored length.
        {"abc", 1, Fwd, SearchEnd::Found, 1, 5, 0, false},
        {"zzz", 1, Fwd, SearchEnd::Found, 2, 5, 0, false},
        {"cz", 1, Fwd, SearchEnd::NotFound},
        {"full", 1, Fwd, SearchEnd::Found, 2, 5, 5, false},
        // Null values never match, whatever bytes they hold.
        {"5555", 1, Fwd, SearchEnd::Found, 4, 2, 7, true},
        {"5555", 3, Bwd, SearchEnd::NotFound},
        {"qqqq", 1, Fwd, SearchEnd::Found, 4, 5, 0, false},
        // The stored bytes of the binary fields are never searched: COUNT's
        // 1234 is D2 04 00 00, typed as its code page 437 glyphs.
        {"\u2565\u2666", 1, Fwd, SearchEnd::NotFound},
        {"second", 1, Fwd, SearchEnd::Found, 2, 1, 0, false},
    });
}

// A text no binary field can show is looked for in the text fields alone,
// even where a binary field's bytes spell it.
TEST_F(Search, FindsTextBesideBinaryFieldsThatHoldItsBytes) {
    dbfwriter::Table t;
    t.Version = 0x30;
    // The binary fields take 4 + 8 + 8 + 8 = 28 bytes, filled by "word" seven times, and TEXT
    // takes the last eight.
    t.Fields = {{"I", 'I', 4, 0, 0x04},
                {"Y", 'Y', 8, 4, 0x04},
                {"B", 'B', 8, 0, 0x04},
                {"T", 'T', 8, 0, 0x04},
                {"TEXT", 'C', 8, 0}};
    t.Records = {"wordwordwordwordwordwordwordnothing!", "wordwordwordwordwordwordworda word  "};
    Open(t);
    // Read after Open, so the reads of the header are not counted.
    const std::uint64_t reads = runtime::FileStats.Reads;
    CheckAll({
        {"word", 1, Fwd, SearchEnd::Found, 2, 5, 2},
        {"WORD", 1, Fwd, SearchEnd::Found, 2, 5, 2},
        {"word", 2, Bwd, SearchEnd::Found, 2, 5, 2},
        {"ordw", 1, Fwd, SearchEnd::NotFound},
        {"nothing", 1, Fwd, SearchEnd::Found, 1, 5, 0},
    });
    // One block read a search.
    EXPECT_EQ(runtime::FileStats.Reads - reads, 5u);
    // Their shown text is searched instead: I holds 1685221239 ("word").
    CheckAll({{"1685221239", 1, Fwd, SearchEnd::Found, 1, 1, 1, true}});
}

// Random Visual FoxPro tables of integers, amounts, dates and times and
// text, some values null, against a plain search of the texts the page
// shows, each chosen with its value.
TEST_F(Search, AgreesWithAPlainSearchOfTheShownTexts) {
    // The shown text is written out by hand beside the bytes, so the expected results do not
    // depend on the formatting code under test.
    struct Value {
        std::string bytes;
        std::string shown;
    };
    const std::int32_t day = dbfwriter::JulianDay(2015, 4, 28);
    // The values share digits, so a short query such as "234" hits several of them at different
    // offsets. The smallest integer has 11 characters and fills its column with no blank. It is
    // written as a difference because 2147483648 does not fit an int.
    const std::vector<Value> integers = {{dbfwriter::Int32Le(1234), "1234"},
                                         {dbfwriter::Int32Le(-1234), "-1234"},
                                         {dbfwriter::Int32Le(0), "0"},
                                         {dbfwriter::Int32Le(12340), "12340"},
                                         {dbfwriter::Int32Le(-2147483647 - 1), "-2147483648"}};
    const std::vector<Value> amounts = {{dbfwriter::CurrencyLe(12340000), "1234.0000"},
                                        {dbfwriter::CurrencyLe(-5), "-0.0005"},
                                        {dbfwriter::CurrencyLe(0), "0.0000"},
                                        {dbfwriter::CurrencyLe(98765432), "9876.5432"}};
    // A date and time of zeros shows as 17 blanks. 86400000 milliseconds are a whole day, which is
    // no time of day, and show as 17 question marks. Both texts can be searched for, so "?" and "
    // " are in the alphabet below.
    const std::vector<Value> times = {
        {dbfwriter::DateTimeLe(day, 61984999), "04/28/15 17:13:05"},
        {dbfwriter::DateTimeLe(0, 0), std::string(17, ' ')},
        {dbfwriter::DateTimeLe(dbfwriter::JulianDay(2012, 3, 4), 3600000), "03/04/12 01:00:00"},
        {dbfwriter::DateTimeLe(day, 86400000), std::string(17, '?')}};
    // These are characters that occur in the shown texts, and "a", which can match in TEXT only.
    // There is just one letter and no capital, so the plain, case-sensitive std::string::find
    // gives the right answer.
    const std::vector<std::string> alphabet = {"0", "1", "2", "3", "4", "5", "/",
                                               ":", ".", "-", " ", "?", "a"};
    // A fixed seed makes the same tables and queries on every run with the same library, so a
    // failure can be repeated.
    std::mt19937 random(20250601);
    // Gives an index from 0 to n - 1. n must not be 0, since n - 1 would wrap round to the largest
    // size.
    auto pick = [&](std::size_t n) {
        return static_cast<std::size_t>(
            std::uniform_int_distribution<std::size_t>(0, n - 1)(random));
    };
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        dbfwriter::Table t;
        t.Version = 0x30;
        // The null bits in field order: COUNT 0, PRICE 1, WHEN 2.
        t.Fields = {{"TEXT", 'C', 6, 0},
                    {"COUNT", 'I', 4, 0, 0x06},
                    {"PRICE", 'Y', 8, 4, 0x06},
                    {"WHEN", 'T', 8, 0, 0x06},
                    {"_NullFlags", '0', 1, 0, 0x05}};
        const std::size_t records = 100 + pick(200);
        // Each record's texts as the page shows them, "" for a null.
        std::vector<std::vector<std::string>> shown;
        for (std::size_t r = 0; r < records; ++r) {
            std::string text;
            while (text.size() < 6)
                text += alphabet[pick(alphabet.size())];
            const Value& i = integers[pick(integers.size())];
            const Value& y = amounts[pick(amounts.size())];
            const Value& w = times[pick(times.size())];
            // Each of the three nullable fields is null in about one record in six, independently
            // of the others.
            std::vector<int> nulls;
            for (int bit = 0; bit < 3; ++bit)
                if (pick(6) == 0)
                    nulls.push_back(bit);
            const auto isNull = [&](int bit) {
                return std::find(nulls.begin(), nulls.end(), bit) != nulls.end();
            };
            // A null field keeps its real bytes in the record, so a search that ignored the null
            // bit would find a value there and disagree with the plain search.
            t.Records.push_back(text + i.bytes + y.bytes + w.bytes +
                                dbfwriter::NullFlags(1, nulls));
            // The texts are padded on the left to the widths of the page, 11 and 21, so that an
            // offset in them is the offset the engine must report. A null becomes "", in which a
            // query of at least one character finds nothing.
            shown.push_back({text, isNull(0) ? "" : std::string(11 - i.shown.size(), ' ') + i.shown,
                             isNull(1) ? "" : std::string(21 - y.shown.size(), ' ') + y.shown,
                             isNull(2) ? "" : w.shown});
        }
        Open(t);
        for (int q = 0; q < 200; ++q) {
            std::string query;
            const std::size_t length = 1 + pick(5);
            while (query.size() < length)
                query += alphabet[pick(alphabet.size())];
            const auto from = static_cast<std::int32_t>(1 + pick(records));
            for (bool backward : {false, true}) {
                SCOPED_TRACE("\"" + query + "\" from " + std::to_string(from) +
                             (backward ? " backward" : " forward"));
                using Hit = std::tuple<std::int16_t, std::uint16_t, bool>;
                // Stays 0 when no record matches, as records count from 1.
                std::int32_t record = 0;
                Hit match{};
                for (std::int32_t r = from; r >= 1 && r <= static_cast<std::int32_t>(records);
                     r += backward ? -1 : 1) {
                    // Hits are gathered by field and then by offset, so the first is the forward
                    // answer and the last the backward one. The search goes on at at + 1, not
                    // after the hit, so overlapping hits count: "11" in "111" is at 0 and 1, and
                    // backward must report 1. Only index 0, TEXT, is matched in its stored form.
                    std::vector<Hit> all;
                    const auto& texts = shown[static_cast<std::size_t>(r - 1)];
                    for (std::size_t f = 0; f < texts.size(); ++f)
                        for (std::size_t at = texts[f].find(query); at != std::string::npos;
                             at = texts[f].find(query, at + 1))
                            all.emplace_back(static_cast<std::int16_t>(f + 1),
                                             static_cast<std::uint16_t>(at), f > 0);
                    if (!all.empty()) {
                        record = r;
                        match = backward ? all.back() : all.front();
                        break;
                    }
                }
                const table::SearchResult r = Find(query, from, backward);
                if (record == 0) {
                    ASSERT_EQ(EndName(r.End), std::string("NotFound"));
                    continue;
                }
                ASSERT_EQ(EndName(r.End), std::string("Found"));
                EXPECT_EQ(r.Record, record);
                EXPECT_EQ(r.Field, std::get<0>(match));
                EXPECT_EQ(r.Offset, std::get<1>(match));
                EXPECT_EQ(r.Shown, std::get<2>(match));
            }
        }
    }
}

// --- Blocks

struct BlockCase {
    const char* text;
    std::int32_t from;
    bool backward;
    std::int32_t record; // 0: not found
    std::int16_t field;
    // The blocks the search may read: one if the match lies in the first block from the start
    // record, two if it lies beyond.
    std::uint64_t reads;
};

TEST_F(Search, ReadsWholeRecordsInBlocksAndFindsMatchesOnBothSidesOfABoundary) {
    // 20000 records of 61 bytes: 1 220 000 bytes, two blocks of 17189 records
    // (1 048 529 bytes) at most; backward the first block is 2812 to 20000.
    constexpr std::int32_t Count = 20000;
    Open(dbfwriter::GridTable(Count, 6, 10));
    ASSERT_EQ(table::TableHeader.RecordLength, 61);
    // The rows sit on both sides of each boundary: record 17189 is the last of the first forward
    // block and 17190 the first of the second. Blocks are laid out from the start record and not
    // from the table's beginning, so a search that starts at 17190 finds it in one read. Backward
    // the first block holds 20000 - 17189 + 1 = 2812 and up.
    const BlockCase cases[] = {
        {"r17189f6", 1, Fwd, 17189, 6, 1},     {"r17190f1", 1, Fwd, 17190, 1, 2},
        {"r17190f1", 17190, Fwd, 17190, 1, 1}, {"r20000f6", 1, Fwd, 20000, 6, 2},
        {"r2812f1", Count, Bwd, 2812, 1, 1},   {"r2811f6", Count, Bwd, 2811, 6, 2},
        {"r1f1", Count, Bwd, 1, 1, 2},         {"r17189F6", 17190, Bwd, 17189, 6, 1},
        {"absent", 1, Fwd, 0, 0, 2},           {"absent", Count, Bwd, 0, 0, 2},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.backward ? " backward" : " forward"));
        // A copy of the counters, so the differences below count this one search and neither Open
        // nor the rows before it.
        const runtime::FileCounters before = runtime::FileStats;
        table::SearchResult r = Find(c.text, c.from, c.backward);
        if (c.record == 0) {
            EXPECT_EQ(EndName(r.End), std::string("NotFound"));
        } else {
            ASSERT_EQ(EndName(r.End), std::string("Found"));
            EXPECT_EQ(r.Record, c.record);
            EXPECT_EQ(r.Field, c.field);
            EXPECT_EQ(r.Offset, 0);
        }
        EXPECT_EQ(runtime::FileStats.Reads - before.Reads, c.reads);
        EXPECT_EQ(runtime::FileStats.Seeks - before.Seeks, c.reads);
        EXPECT_LE(runtime::FileStats.BytesRead - before.BytesRead, c.reads * (1u << 20));
        // A search that finds nothing has read the whole table, and the exact count shows that no
        // record was skipped or read twice at the boundary: 20000 * 61 = 1 220 000 bytes.
        if (c.record == 0) {
            EXPECT_EQ(runtime::FileStats.BytesRead - before.BytesRead, std::uint64_t{Count} * 61);
        }
    }
}

// --- Progress

std::vector<std::pair<std::int32_t, int>> ProgressCalls;
// What RecordProgress answers: true lets the search go on, false ends it with Stopped.
bool ProgressAnswer = true;

// The calls go to globals, so a test must clear ProgressCalls and set ProgressAnswer before each
// search it wants to judge.
bool RecordProgress(std::int32_t reached, int percent) {
    ProgressCalls.emplace_back(reached, percent);
    return ProgressAnswer;
}

TEST_F(Search, CallsTheProgressRoutineBetweenBlocksAndStopsWhenItSaysSo) {
    Open(dbfwriter::GridTable(20000, 6, 10));
    struct Case {
        bool backward;
        bool answer;
        SearchEnd end;
        std::int32_t reached;
        std::uint64_t reads;
    };
    // Reached is the last record searched in the direction of the walk: 17189 forward and 2812
    // backward. With the answer true the second block is read as well and the search ends as
    // NotFound.
    const Case cases[] = {
        {Fwd, false, SearchEnd::Stopped, 17189, 1},
        {Fwd, true, SearchEnd::NotFound, 0, 2},
        {Bwd, false, SearchEnd::Stopped, 2812, 1},
        {Bwd, true, SearchEnd::NotFound, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.backward ? "backward" : "forward") +
                     (c.answer ? ", go on" : ", stop"));
        ProgressCalls.clear();
        ProgressAnswer = c.answer;
        const std::uint64_t reads = runtime::FileStats.Reads;
        table::SearchResult r = Find("absent", c.backward ? 20000 : 1, c.backward, RecordProgress);
        EXPECT_EQ(EndName(r.End), std::string(EndName(c.end)));
        if (c.end == SearchEnd::Stopped) {
            EXPECT_EQ(r.Reached, c.reached);
        }
        EXPECT_EQ(runtime::FileStats.Reads - reads, c.reads);
        // Two blocks have one gap between them and so one call; there is none after the last
        // block. This is an ASSERT because the lines below index the first call.
        ASSERT_EQ(ProgressCalls.size(), 1u);
        // 17189 of 20000 records searched either way.
        EXPECT_EQ(ProgressCalls[0].first, c.backward ? 2812 : 17189);
        // 17189 * 100 / 20000 is 85.9, and the share is rounded down.
        EXPECT_EQ(ProgressCalls[0].second, 85);
    }
    // A match in the first block: no call.
    ProgressCalls.clear();
    EXPECT_EQ(Find("r3f3", 1, Fwd, RecordProgress).Record, 3);
    EXPECT_TRUE(ProgressCalls.empty());
    // One block for the whole range: no call.
    Open(dbfwriter::GridTable(50, 2, 5));
    EXPECT_EQ(Find("absent", 1, Fwd, RecordProgress).End, SearchEnd::NotFound);
    EXPECT_EQ(Find("absent", 50, Bwd, RecordProgress).End, SearchEnd::NotFound);
    EXPECT_TRUE(ProgressCalls.empty());
}

// --- Short files

TEST_F(Search, EndsAtTheLastWholeRecordOfAShortFile) {
    // Six records of 11 bytes after a header of 97.
    struct Case {
        const char* what;
        std::int32_t count;
        // The file size to cut to. Empty means the header and six whole records, 97 + 6 * 11 = 163
        // bytes.
        std::optional<std::size_t> cutTo;
        Expect expect;
    };
    // The dBASE header is 32 bytes, 32 for each of the two fields and one end byte: 97. The cuts
    // below are worked out from it, so the loop checks it against the header that was written.
    const std::size_t header = 97;
    // Going forward, a search that runs out of whole records before the header's count ends as
    // FileEnds, with the last whole record as Reached, even when it starts past that record. Going
    // backward, the records that are not there are passed over and the search runs down to record
    // 1, so it ends as NotFound. A file cut at or inside its header has no records, so Reached is
    // 0.
    const Case cases[] = {
        {"10 said, 6 there", 10, {}, {"r3f1", 1, Fwd, SearchEnd::Found, 3, 1, 0}},
        {"10 said, 6 there", 10, {}, {"absent", 1, Fwd, SearchEnd::FileEnds, 6}},
        {"10 said, 6 there", 10, {}, {"absent", 6, Fwd, SearchEnd::FileEnds, 6}},
        {"10 said, 6 there", 10, {}, {"absent", 7, Fwd, SearchEnd::FileEnds, 6}},
        {"10 said, 6 there", 10, {}, {"absent", 10, Fwd, SearchEnd::FileEnds, 6}},
        {"10 said, 6 there", 10, {}, {"r2f2", 10, Bwd, SearchEnd::Found, 2, 2, 0}},
        {"10 said, 6 there", 10, {}, {"absent", 10, Bwd, SearchEnd::NotFound}},
        {"6 said, 6 there", 6, {}, {"absent", 1, Fwd, SearchEnd::NotFound}},
        {"6 said, 6 there", 6, {}, {"r6f2", 1, Fwd, SearchEnd::Found, 6, 2, 0}},
        // Record 6 cut after "r6f1 ": its bytes are not searched.
        {"record 6 cut", 6, header + 5 * 11 + 7, {"r6f1", 1, Fwd, SearchEnd::FileEnds, 5}},
        {"record 6 cut", 6, header + 5 * 11 + 7, {"r6f1", 6, Fwd, SearchEnd::FileEnds, 5}},
        {"record 6 cut", 6, header + 5 * 11 + 7, {"r6f1", 6, Bwd, SearchEnd::NotFound}},
        {"record 6 cut", 6, header + 5 * 11 + 7, {"r5f2", 6, Bwd, SearchEnd::Found, 5, 2, 0}},
        {"no records there", 6, header, {"r1f1", 1, Fwd, SearchEnd::FileEnds, 0}},
        {"no records there", 6, header, {"r1f1", 4, Fwd, SearchEnd::FileEnds, 0}},
        {"header cut", 6, header - 10, {"r1f1", 3, Fwd, SearchEnd::FileEnds, 0}},
    };
    // The table is opened whole, then the file is cut as it is shown: an
    // open measures the file and reads only the records it holds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dbfwriter::Table t = dbfwriter::GridTable(c.count, 2, 5);
        Open(t);
        ASSERT_EQ(table::TableHeader.HeaderLength, static_cast<std::int16_t>(header));
        // For the tables of ten records this removes records 7 to 10 while the header in memory
        // still counts ten. Cutting to 97 + 5 * 11 + 7 = 159 leaves seven of record 6's eleven
        // bytes.
        ASSERT_EQ(truncate(path_.c_str(), static_cast<off_t>(c.cutTo.value_or(header + 6 * 11))),
                  0);
        Check(c.expect, Find(c.expect.text, c.expect.from, c.expect.backward));
    }
}

// --- Case

struct CaseCase {
    const char* page;
    std::string stored; // field bytes in the page
    const char* text;   // UTF-8
    bool found;
    std::uint16_t offset = 0;
};

TEST_F(Search, FoldsTheLettersOfEachCodePage) {
    // Some strings are split in two because a hex escape takes every hex digit that follows: in
    // "\x81ber" the "b" and "e" would be read as part of the number. The UTF-8 rows show that only
    // ASCII letters are folded there: "Äbc" finds "ÄBC", while "äbc" does not.
    const CaseCase cases[] = {
        {"CP437",
         "\x81"
         "ber",
         "ÜBER", true},
        {"CP437",
         "\x81"
         "ber",
         "über", true},
        {"CP437",
         "\x9A"
         "BER",
         "über", true},
        {"CP437", "x\x84", "Ä", true, 1},
        {"CP437", "\x81", "u", false},
        {"CP437", "\x81", "U", false},
        {"CP437", "\xE5", "Σ", true}, // σ and Σ, both in the page
        {"CP437", "ABC", "abc", true},
        {"CP1252", "\xE9t\xE9", "ÉTÉ", true},
        {"CP1252", "\xC9T\xC9", "été", true},
        {"CP1252", "\xFF", "Ÿ", true},
        {"CP1252", "\x9F", "ÿ", true},
        {"CP1252", "\xE9", "e", false},
        {"CP866", "\xEF", "Я", true},
        {"CP866", "\x9F", "я", true},
        {"CP866", "\xAF\xE0\xA8\xA2\xA5\xE2", "ПРИВЕТ", true},
        {"CP866", "\xEF", "Z", false},
        // Dotless and dotted i in CP857 go through I and i.
        {"CP857", "\x8D", "I", true},
        {"CP857", "\x98", "i", true},
        {"CP857", "i", "\xC4\xB1", true},
        {"UTF-8", "abc", "ABC", true},
        {"UTF-8", "\xC3\xBC", "ü", true},
        {"UTF-8", "\xC3\xBC", "Ü", false},
        {"UTF-8", "\xC3\x9C", "ü", false},
        {"UTF-8",
         "x\xC3\x84"
         "BC",
         "Äbc", true, 1},
        {"UTF-8",
         "\xC3\x84"
         "BC",
         "äbc", false},
    };
    for (const CaseCase& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " \"" + c.text + "\"");
        dbfwriter::Table t;
        t.Fields = {{"TEXT", 'C', 10, 0}};
        // The first record holds none of the texts in the table above, so each match must come
        // from record 2, and a search that fails has passed over both records in one direction or
        // the other.
        t.Records = {"-- -- --", c.stored};
        Open(t, c.page);
        // Prepared after Open, which selects the page, and then used for both directions.
        table::SearchQuery q = table::PrepareSearch(c.text);
        ASSERT_TRUE(q.Encodable);
        table::SearchResult r = table::Search(q, 1, false, nullptr);
        EXPECT_EQ(r.End, c.found ? SearchEnd::Found : SearchEnd::NotFound);
        if (c.found) {
            EXPECT_EQ(r.Record, 2);
            EXPECT_EQ(r.Offset, c.offset);
        }
        EXPECT_EQ(table::Search(q, 2, true, nullptr).End,
                  c.found ? SearchEnd::Found : SearchEnd::NotFound);
    }
}

// --- The text in the code page

struct Prepared {
    const char* page;
    const char* text;
    std::string bytes; // Encodable: the bytes in the page
    bool encodable;
    // The first character that the page lacks, as typed, or the byte at which the UTF-8 breaks off
    // or is wrong.
    const char* missing = "";
};

TEST_F(Search, PreparesTheTextInTheCodePage) {
    // CP932's "アA" gives three bytes, two for the first character and one for the second, so
    // Length counts bytes and not characters. When any character is missing, no part of the text
    // is kept: "ab€c" gives Length 0, not the "ab" before the gap.
    const Prepared cases[] = {
        {"CP437", "", "", true},
        {"CP437", "abc", "abc", true},
        {"CP437", "Über",
         "\x9A"
         "ber",
         true},
        {"CP437", "½ ░", "\xAB \xB0", true},
        {"CP437", "€", "", false, "€"},
        {"CP437", "ab€c", "", false, "€"},
        {"CP1252", "€uro", "\x80uro", true},
        {"CP1252", "я", "", false, "я"},
        {"CP866", "Яя", "\x9F\xEF", true},
        {"UTF-8", "Ü€", "\xC3\x9C\xE2\x82\xAC", true},
        {"UTF-8", "a\xFF", "", false, "\xFF"},
        {"UTF-8", "a\xC3", "", false, "\xC3"},
        {"CP932", "アA", "\x83\x41\x41", true},
        {"CP932", "a€", "", false, "€"},
        {"CP932", "ü", "", false, "ü"},
    };
    for (const Prepared& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " \"" + c.text + "\"");
        ASSERT_TRUE(table::UseCodePage(c.page, table::CodePageSource::Option));
        table::SearchQuery q = table::PrepareSearch(c.text);
        EXPECT_EQ(q.Encodable, c.encodable);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(q.Bytes.data()), q.Length), c.bytes);
        EXPECT_EQ(q.Missing.View(), std::string_view(c.missing));
    }
    // The text is cut at 60 characters.
    ASSERT_TRUE(table::UseCodePage("UTF-8", table::CodePageSource::Option));
    std::string longText;
    // Each "€" is three bytes in UTF-8, so a cut at 60 characters leaves 180 bytes. A cut at 60
    // bytes would keep only 20 of them.
    for (int i = 0; i < 70; ++i)
        longText += "€";
    table::SearchQuery q = table::PrepareSearch(longText);
    EXPECT_TRUE(q.Encodable);
    EXPECT_EQ(q.Length, 180u);
}

TEST_F(Search, FindsNothingForAnEmptyOrUnencodableTextAndReadsNothing) {
    dbfwriter::Table t;
    t.Fields = {{"TEXT", 'C', 10, 0}};
    // The page is CP437, which has no "€". The records hold the character's UTF-8 bytes and a
    // question mark, so a search that used the typed bytes as they are, or put "?" in place of the
    // missing character, would find something.
    t.Records = {"\xE2\x82\xAC", "?"};
    Open(t);
    const std::uint64_t reads = runtime::FileStats.Reads;
    EXPECT_EQ(Find("", 1, Fwd).End, SearchEnd::NotFound);
    EXPECT_EQ(Find("€", 1, Fwd).End, SearchEnd::NotFound);
    EXPECT_EQ(Find("€", 2, Bwd).End, SearchEnd::NotFound);
    EXPECT_EQ(runtime::FileStats.Reads, reads);
}

// --- Double-byte pages

TEST_F(Search, MatchesADoubleByteTextOnlyAtACharacter) {
    struct DbcsCase {
        std::string stored;
        const char* text;
        bool found;
        std::uint16_t offset = 0;
    };
    // ア is 83 41 and ヂ 83 61 in CP932: their trail bytes are "A" and "a".
    const DbcsCase cases[] = {
        {"\x83\x41\x83\x41", "Aア", false}, // 41 83 41 from a trail byte
        {"\x41\x83\x41", "Aア", true, 0},
        {"x\x41\x83\x41", "aア", true, 1},
        {"\x83\x41", "A", false},
        {"\x83\x41", "a", false},
        {"\x83\x41\x41", "A", true, 2},
        {"\x83\x41\x41", "a", true, 2},
        {"\x83\x61", "ア", false}, // the trail byte is no letter
        {"x\x83\x41", "ア", true, 1},
        {"\x83\x41\x83\x61", "ヂ", true, 2},
        {"\x83\x41\x83\x61", "ア", true, 0},
        // 亜 is 88 9F; 89 88 and 9F 40 are two characters of lead-byte
        // values whose bytes hold 88 9F from a trail byte.
        {"\x89\x88\x9F\x40", "亜", false},
        {"\x89\x88\x88\x9F", "亜", true, 2},
        {"a\x88\x9F", "亜", true, 1},
        // A lead byte takes the byte after it whatever that is (the page
        // shows U+FFFD and a blank: table::CharacterBytes says why).
        {"\x81 x", " x", false},
        {"\x81\x81 x", " x", true, 2},
    };
    for (const DbcsCase& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" in case " + std::to_string(&c - cases));
        dbfwriter::Table t;
        t.Fields = {{"TEXT", 'C', 6, 0}};
        t.Records = {c.stored};
        Open(t, "CP932");
        // Makes sure the page really is double-byte; with a single-byte page many of these rows
        // would test nothing.
        ASSERT_EQ(table::CodePage.Kind, table::CodePageKind::DoubleByte);
        table::SearchResult r = Find(c.text, 1, Fwd);
        EXPECT_EQ(r.End, c.found ? SearchEnd::Found : SearchEnd::NotFound);
        if (c.found) {
            EXPECT_EQ(r.Offset, c.offset);
        }
        EXPECT_EQ(Find(c.text, 1, Bwd).End, c.found ? SearchEnd::Found : SearchEnd::NotFound);
    }
}

// --- ReadAt

TEST_F(Search, ReadAtReadsAtAPositionWithoutMovingTheFile) {
    // Stored in path_ so that TearDown removes the file. The file itself is a local, which the
    // test closes on its own.
    path_ = TempPath("readat");
    ASSERT_TRUE(dbfwriter::WriteBytes(path_, "0123456789"));
    runtime::File f;
    runtime::OpenFile(f, path_, "");
    ASSERT_EQ(runtime::IOResult(), 0);
    struct Case {
        std::int64_t position;
        std::size_t count;
        std::string bytes;
    };
    // A read that meets the end of the file gives the bytes there are: 5 asked for at 8 gives
    // "89". At the end or past it the result is 0 bytes, and none of these is an error. Even a
    // read of 0 bytes is counted as one seek and one read.
    const Case cases[] = {{3, 4, "3456"}, {0, 10, "0123456789"}, {8, 5, "89"},
                          {10, 5, ""},    {20, 5, ""},           {2, 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE("at " + std::to_string(c.position));
        std::array<char, 16> buf{};
        const runtime::FileCounters before = runtime::FileStats;
        const std::size_t got = runtime::ReadAt(f, c.position, buf.data(), c.count);
        EXPECT_EQ(runtime::IOResult(), 0);
        EXPECT_EQ(std::string(buf.data(), got), c.bytes);
        EXPECT_EQ(runtime::FileStats.Seeks - before.Seeks, 1u);
        EXPECT_EQ(runtime::FileStats.Reads - before.Reads, 1u);
        EXPECT_EQ(runtime::FileStats.BytesRead - before.BytesRead, c.bytes.size());
    }
    std::array<char, 2> start{};
    // BlockRead reads from the file's own position. That it gets "01" shows that the position is
    // still at the start after all the calls above.
    EXPECT_EQ(runtime::BlockRead(f, start.data(), 2), 2u);
    EXPECT_EQ(std::string(start.data(), 2), "01");
    runtime::CloseFile(f);
    ASSERT_EQ(runtime::IOResult(), 0);

    // A failure leaves its code; while it is pending ReadAt does nothing.
    std::array<char, 4> buf{};
    // The file is closed by now, so this call fails and leaves its code pending for the checks
    // that follow.
    EXPECT_EQ(runtime::ReadAt(f, 0, buf.data(), 4), 0u);
    // Taken after the failing call, so the checks below show that the second ReadAt did not even
    // try to reach the file.
    const runtime::FileCounters before = runtime::FileStats;
    // PendingIOResult looks at the code without taking it, so it is still there to block the next
    // ReadAt. IOResult at the end takes the same code, which shows that the blocked call did not
    // replace it.
    EXPECT_EQ(runtime::PendingIOResult(), runtime::DosInvalidHandle);
    EXPECT_EQ(runtime::ReadAt(f, 0, buf.data(), 4), 0u);
    EXPECT_EQ(runtime::FileStats.Reads, before.Reads);
    EXPECT_EQ(runtime::FileStats.Seeks, before.Seeks);
    EXPECT_EQ(runtime::IOResult(), runtime::DosInvalidHandle);
}

TEST_F(Search, ReportsAReadErrorAsAnyReadOfTheTable) {
    Open(dbfwriter::GridTable(5, 2, 5));
    // The descriptor is closed behind the runtime's back. TableFile still holds its number, so the
    // table looks open and the failure comes only with the read itself. Close in TearDown meets
    // the same dead handle and drops the code it leaves.
    close(table::TableFile.Handle);
    // The statement runs in a child process, which must end with exit code 1 and the message on
    // stderr. The parent goes on to the next test.
    EXPECT_EXIT(
        {
            Intercept();
            (void)Find("r1f1", 1, Fwd);
        },
        ::testing::ExitedWithCode(1), "Invalid file handle at address [0-9A-F]{4}:[0-9A-F]{4}");
}

// --- The cross-check: every record searched plainly

// A page for the random tables: its letters as bytes, their case pairs,
// and how a byte string is typed (its UTF-8).
struct RandomPage {
    const char* page;
    // Each entry is one whole character, so texts put together from entries never hold half of
    // one.
    std::vector<std::string> alphabet;                        // characters as stored (1 or 2 bytes)
    // Pairs beyond A to Z, which Reference::Fold handles by itself. An empty list means that the
    // other letters of the page match only themselves.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> folds; // upper -> lower
    bool asciiFoldOnly = false;
};

std::string TypedText(const std::string& stored) {
    // Decoded through the page in use, then written as UTF-8.
    std::vector<char32_t> chars(stored.size() + 1);
    std::size_t n = table::DecodeText(stored, chars);
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = chars[i];
        // The limits are those of UTF-8 for one, two, three and four bytes. "ü", U+00FC, becomes
        // C3 BC: 0xC0 with the top bits, 3, and 0x80 with the low six, 3C. "ア", U+30A2, becomes E3
        // 82 A2.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

using Match = std::tuple<std::int16_t, std::uint16_t, bool>; // field, offset, shown

// The plain search that the engine is checked against: every offset of every searched field, one
// byte at a time, with no blocks and no shortcuts. It refers to the page and the table without
// copying them, so both must outlive it, and it reads the code page in use, so that page must stay
// selected.
struct Reference {
    const RandomPage& page;
    const dbfwriter::Table& table;
    std::string query;       // in the page
    std::vector<bool> trail; // query positions that are trail bytes

    std::uint8_t Fold(std::uint8_t b) const {
        // ASCII is folded first, then the page's own pairs. In CP857 "I", 8D and 98 all become
        // "i", so each of them matches the others.
        if (b >= 'A' && b <= 'Z')
            return static_cast<std::uint8_t>(b - 'A' + 'a');
        for (auto [upper, lower] : page.folds)
            if (b == upper)
                return lower;
        return b;
    }
    // False for every byte of a single-byte or UTF-8 page, which makes each offset a boundary
    // there.
    bool Lead(std::uint8_t b) const {
        return table::CodePage.Kind == table::CodePageKind::DoubleByte &&
               table::CodePage.LeadBytes[b];
    }
    // Steps through the characters from the start of s and asks whether a step lands exactly on
    // at. For 83 41 and at 1 the first step goes from 0 to 2, past it, so the answer is false. at
    // must not lie beyond the end of s.
    bool Boundary(const std::string& s, std::size_t at) const {
        std::size_t i = 0;
        while (i < at)
            i += Lead(static_cast<std::uint8_t>(s[i])) ? 2 : 1;
        return i == at;
    }
    bool At(const std::string& s, std::size_t at) const {
        // The length is tested first: it keeps Boundary and the loop below within the string.
        if (at + query.size() > s.size() || !Boundary(s, at))
            return false;
        for (std::size_t i = 0; i < query.size(); ++i) {
            auto a = static_cast<std::uint8_t>(s[at + i]);
            auto b = static_cast<std::uint8_t>(query[i]);
            // A trail byte is compared as it is, because its value may be that of a letter without
            // being one. Other bytes are compared after folding.
            if (trail[i] ? a != b : Fold(a) != Fold(b))
                return false;
        }
        return true;
    }
    std::vector<Match> InRecord(std::size_t r) const {
        std::vector<Match> all;
        const std::string& data = table.Records[r];
        // The field's place in the record data. The deletion flag is not part of Records, so the
        // first field starts at 0.
        std::size_t at = 0;
        for (std::size_t f = 0; f < table.Fields.size(); ++f) {
            const auto& field = table.Fields[f];
            std::string bytes = data.substr(at, field.Length);
            auto n = static_cast<std::int16_t>(f + 1);
            // Only these four types are searched in their stored bytes; M and X fields still take
            // up their length in at.
            if (std::string("CNLD").find(field.Type) != std::string::npos)
                for (std::size_t o = 0; o < bytes.size(); ++o)
                    if (At(bytes, o))
                        all.emplace_back(n, static_cast<std::uint16_t>(o), false);
            // The shown form of a date counts only for a query with a slash. Digits alone, such as
            // "1992", are matched in the stored bytes.
            if (field.Type == 'D' && query.find('/') != std::string::npos) {
                // Taken from the field's start to the record's end and beyond its own length, with
                // eight blanks added, so that a short D field shows the bytes of the next field,
                // or blanks at the end of the record. "19920102" becomes "01/02/92".
                std::string from = data.substr(at) + std::string(8, ' ');
                std::string shown =
                    from.substr(4, 2) + "/" + from.substr(6, 2) + "/" + from.substr(2, 2);
                for (std::size_t o = 0; o < 8; ++o)
                    if (At(shown, o))
                        all.emplace_back(n, static_cast<std::uint16_t>(o), true);
            }
            at += field.Length;
        }
        // The stored matches of a date field were added before its shown ones, whatever their
        // offsets, so they must be sorted: by field, then offset, then stored before shown. The
        // first is then the forward answer and the last the backward one.
        std::sort(all.begin(), all.end(), [](const Match& a, const Match& b) {
            return std::get<0>(a) != std::get<0>(b)   ? std::get<0>(a) < std::get<0>(b)
                   : std::get<1>(a) != std::get<1>(b) ? std::get<1>(a) < std::get<1>(b)
                                                      : !std::get<2>(a) && std::get<2>(b);
        });
        return all;
    }
    // The expected record (0 none) and match.
    std::pair<std::int32_t, Match> Find(std::int32_t from, bool backward) const {
        const auto count = static_cast<std::int32_t>(table.Records.size());
        // The start record is included, and a start outside 1 to count ends the loop at once and
        // gives record 0.
        for (std::int32_t r = from; r >= 1 && r <= count; r += backward ? -1 : 1) {
            std::vector<Match> all = InRecord(static_cast<std::size_t>(r - 1));
            if (!all.empty())
                return {r, backward ? all.back() : all.front()};
        }
        return {0, {}};
    }
};

TEST_F(Search, AgreesWithAPlainSearchOfEveryRecord) {
    // The alphabets are small so that short queries hit often, and they hold the awkward cases:
    // both cases of accented letters, the slash of shown dates, and in CP932 two characters, 83 41
    // and 83 61, that differ only in a trail byte with the value of "A" or "a".
    const RandomPage pages[] = {
        {"CP437",
         {"a", "A", "b", "B", "/", "1", "9", " ", "\x81", "\x9A", "\x84", "\x8E"},
         {{0x9A, 0x81}, {0x8E, 0x84}}},
        {"CP1252",
         {"a", "A", "/", "2", " ", "\xE9", "\xC9", "\xFF", "\x9F"},
         {{0xC9, 0xE9}, {0x9F, 0xFF}}},
        {"CP857",
         {"i", "I", "\x8D", "\x98", "a", "/", "0", " "},
         {{'I', 'i'}, {0x8D, 'i'}, {0x98, 'i'}}},
        {"UTF-8", {"a", "A", "b", "/", "1", " ", "\xC3\xBC", "\xC3\x9C", "\xC3\xA9"}, {}, true},
        {"CP932", {"a", "A", "/", "1", " ", "\x83\x41", "\x83\x61", "\x88\x9F"}, {}, true},
    };
    std::mt19937 random(20240517);
    auto pick = [&](std::size_t n) {
        return static_cast<std::size_t>(
            std::uniform_int_distribution<std::size_t>(0, n - 1)(random));
    };
    // C and D stand twice and so come up twice as often. M and X fields hold the same kind of text
    // as the others and must never match.
    const char types[] = {'C', 'C', 'N', 'D', 'D', 'M', 'L', 'X'};
    for (const RandomPage& page : pages) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(std::string(page.page) + " round " + std::to_string(round));
            dbfwriter::Table t;
            const std::size_t fields = 1 + pick(6);
            for (std::size_t f = 0; f < fields; ++f) {
                char type = types[pick(sizeof types)];
                // Three dates in four have the usual 8 bytes; the rest have 1 to 12, which tests
                // shown forms that reach into the next field or past the record. Other fields have
                // 1 to 20 bytes.
                auto length = static_cast<std::uint8_t>(
                    type == 'D' ? (pick(4) == 0 ? 1 + pick(12) : 8) : 1 + pick(20));
                t.Fields.push_back({"F" + std::to_string(f), type, length, 0});
            }
            const std::size_t records = 50 + pick(300);
            for (std::size_t r = 0; r < records; ++r) {
                std::string data;
                for (const auto& field : t.Fields) {
                    std::string value;
                    // Characters are added until the next one drawn does not fit, and blanks fill
                    // the rest. A two-byte character with one byte left therefore ends the text
                    // instead of being cut in half.
                    while (true) {
                        const std::string& c = page.alphabet[pick(page.alphabet.size())];
                        if (value.size() + c.size() > field.Length)
                            break;
                        value += c;
                    }
                    value.resize(field.Length, ' ');
                    data += value;
                }
                t.Records.push_back(data);
                // About one record in five is marked deleted. The reference does not look at the
                // mark, so the engine must search these records too.
                t.Deleted.push_back(pick(5) == 0);
            }
            Open(t, page.page);
            for (int q = 0; q < 150; ++q) {
                // A text of 1 to 4 characters of the alphabet.
                std::string stored;
                const std::size_t chars = 1 + pick(4);
                for (std::size_t c = 0; c < chars; ++c)
                    stored += page.alphabet[pick(page.alphabet.size())];
                // In UTF-8 the stored bytes are already what a user types. In the other pages they
                // are decoded first, because PrepareSearch takes UTF-8.
                const std::string typed =
                    table::CodePage.Kind == table::CodePageKind::Utf8 ? stored : TypedText(stored);
                table::SearchQuery query = table::PrepareSearch(typed);
                ASSERT_TRUE(query.Encodable) << typed;
                // Typing the text and preparing it must give back the very bytes it was made from.
                // Otherwise the engine and the reference would look for different things and a
                // disagreement below would mean nothing.
                ASSERT_EQ(
                    std::string(reinterpret_cast<const char*>(query.Bytes.data()), query.Length),
                    stored);
                Reference ref{page, t, stored, {}};
                // Marks one entry for each byte of the text, since At reads trail by byte
                // position. The extra step over a trail byte keeps it from being taken for a lead
                // byte itself.
                for (std::size_t i = 0; i < stored.size(); ++i) {
                    bool lead = ref.Lead(static_cast<std::uint8_t>(stored[i]));
                    ref.trail.push_back(false);
                    if (lead && i + 1 < stored.size()) {
                        ref.trail.push_back(true);
                        ++i;
                    }
                }
                const auto from = static_cast<std::int32_t>(1 + pick(records));
                for (bool backward : {false, true}) {
                    SCOPED_TRACE("\"" + typed + "\" from " + std::to_string(from) +
                                 (backward ? " backward" : " forward"));
                    auto [record, match] = ref.Find(from, backward);
                    // The engine gets the query prepared once above, so both directions are tested
                    // on the same bytes.
                    table::SearchResult r = table::Search(query, from, backward, nullptr);
                    if (record == 0) {
                        ASSERT_EQ(EndName(r.End), std::string("NotFound"));
                        continue;
                    }
                    ASSERT_EQ(EndName(r.End), std::string("Found"));
                    EXPECT_EQ(r.Record, record);
                    EXPECT_EQ(r.Field, std::get<0>(match));
                    EXPECT_EQ(r.Offset, std::get<1>(match));
                    EXPECT_EQ(r.Shown, std::get<2>(match));
                    // The length is that of the stored text, in bytes of the page: "ア" counts 2 in
                    // CP932, though it is typed as three bytes.
                    EXPECT_EQ(r.Length, stored.size());
                }
            }
        }
    }
}

} // namespace
