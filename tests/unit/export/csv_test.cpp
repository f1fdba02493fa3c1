// The CSV export against tables from the table writer: every value rule as
// a table of cases, the header row, --deleted and --delimiter, code pages
// out as UTF-8, memos (line breaks, chunks, binary, missing), a file cut
// short, a failing sink, the lines on what could not be carried, the
// records of a condition and the fields chosen by name (and the lines on
// what cannot be taken), and the fast way of plain ASCII against the rules
// over fields of every length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "export/export.h"
#include "runtime/runtime.h"
#include "table/codepage.h"
#include "table/condition.h"
#include "table/memo.h"
#include "table/table.h"
#include "tools/dbfwriter.h"

namespace {

using exporter::CsvEnd;
using exporter::CsvResult;
using exporter::CsvSettings;
using exporter::Loss;

// Version bytes that the tests put into Table::Version; the writer and the program choose field
// rules and memo layout by them. Further ones (0xF5, 0x8C, 0x32) are written in place in the tests
// that need them.
constexpr std::uint8_t Dbase3 = 0x03;
constexpr std::uint8_t Dbase3Memo = 0x83;
constexpr std::uint8_t Dbase4Memo = 0x8B;
constexpr std::uint8_t Dbase7 = 0x04;
constexpr std::uint8_t Vfp = 0x30;

// --- The sinks

std::string Captured;
// A sink that takes all bytes: WriteCsv may call it several times for one export, so it appends,
// and 0 tells the export to go on. Clearing Captured between runs is left to CsvTest::Export.
int Capture(std::string_view bytes) {
    Captured.append(bytes);
    return 0;
}

// Counts the calls of ReaderGone. The count lives as long as the process, so a test sets it to 0
// before its run.
int SinkCalls = 0;
// A sink that fails on its first call. The non-zero return is an errno value, which the export
// must hand back unchanged as SinkError together with the end SinkFailed.
int ReaderGone(std::string_view) {
    ++SinkCalls;
    return EPIPE;
}

std::vector<std::string> Lines;
// Receiver for LossLines and CountLine. It copies the text, since a view need not outlive the
// call. Lines keeps growing over calls, so tests clear it before each use.
void KeepLine(std::string_view line) {
    Lines.emplace_back(line);
}

// RFC 4180 as a reader of CSV takes it: rows of fields, "" inside quotes a
// double quote. Fails the test on text no reader would accept.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text, char delimiter) {
    // One pass over the text with three pieces of state: the finished rows, the row being filled
    // and the field being filled. For example a,"b""c" and LF gives one row of the two fields a
    // and b"c. The rows include the header row, so record r (from 1) is rows[r].
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    std::size_t i = 0;
    // True once the current field has any content or has been closed as a quoted one. It tells an
    // opening quote from a quote in the middle of a field, which plain emptiness of field could
    // not do after a quoted empty field.
    bool fieldStarted = false;
    while (i < text.size()) {
        const char c = text[i];
        // A quote opens a quoted field only at the field's start. From here the inner loop owns
        // the text up to the closing quote, so delimiters, CR and LF inside are plain content and
        // do not reach the branches below.
        if (c == '"' && !fieldStarted) {
            ++i;
            for (;;) {
                if (i >= text.size()) {
                    ADD_FAILURE() << "a quoted field runs to the end";
                    return rows;
                }
                if (text[i] == '"') {
                    // Two quotes in a row stand for one and the field goes on; a single quote
                    // closes it. The bound is tested before text[i + 1] is read, as the closing
                    // quote may be the last byte.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            fieldStarted = true;
            // After the closing quote only a delimiter or LF may follow. Neither is consumed here:
            // the continue below sends it through the outer loop, which stores the field in the
            // same place as an unquoted one.
            if (i < text.size() && text[i] != delimiter && text[i] != '\n') {
                ADD_FAILURE() << "bytes after a closing quote at " << i;
                return rows;
            }
            continue;
        }
        // The field is stored when its delimiter is met, and the next one starts empty. So a
        // delimiter directly before LF yields one more, empty field: a, and LF gives two fields.
        if (c == delimiter) {
            row.push_back(field);
            field.clear();
            fieldStarted = false;
            ++i;
            continue;
        }
        // An LF outside quotes ends field and row. A line with nothing on it therefore becomes a
        // row of one empty field, which is how a one-column table shows an empty value. CR has no
        // such role here and would stay in the field.
        if (c == '\n') {
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
            fieldStarted = false;
            ++i;
            continue;
        }
        if (c == '"')
            ADD_FAILURE() << "a quote inside an unquoted field at " << i;
        field += c;
        fieldStarted = true;
        ++i;
    }
    // Rows are stored at their LF, so text left in field or row at the end means that the last LF
    // is missing.
    EXPECT_TRUE(field.empty() && row.empty()) << "the last row has no LF";
    return rows;
}

// Gives each test a temporary directory of its own and works on the program's global state:
// table::TableFile, the header, the memo file and the code page. The usual run is Open, which
// writes and opens a table, then Export, then a comparison with Captured. Since the state is
// global, a table stays open until the next Open or TearDown closes it.
class CsvTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Static storage keeps the argument strings and the pointer array alive after SetUp
        // returns. They are writable because argv is of type char*, and the array ends in a null
        // pointer as argv does by convention.
        static char arg0[] = "export_test";
        static char* argv[] = {arg0, nullptr};
        runtime::Initialise(1, argv);
        (void)runtime::IOResult();
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/tabl-csv-XXXXXX";
        // mkdtemp replaces the six X in place, so it needs the writable buffer of pattern, and
        // pattern holds the real directory name only after the call. That is why dir_ is set
        // afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // The files are closed before their directory is removed. The code page is global and a test
    // may have left CP1251 or CP932 behind, so it goes back to CP437, marked as the default, for
    // the test that runs next.
    void TearDown() override {
        CloseAll();
        table::UseCodePage("CP437", table::CodePageSource::Default);
        std::filesystem::remove_all(dir_);
    }

    // Closes the memo file and then the table, the latter only when its handle shows it to be
    // open, so the call is harmless before the first Open. The I/O result is read and dropped, as
    // how the close went does not matter to a test.
    static void CloseAll() {
        table::CloseMemoFile();
        if (table::TableFile.Handle >= 0)
            runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
    }

    std::string Path(const std::string& leaf) const { return dir_ + "/" + leaf; }

    // Writes T (and the memo file's bytes as MemoLeaf) and opens it as the
    // program does, with Encoding (empty: the automatic order).
    void Open(const dbfwriter::Table& t, std::string_view encoding = {},
              const std::string& memoBytes = {}, const std::string& memoLeaf = "t.dbt") {
        // A test may call Open many times. The old files are closed and the whole directory is
        // emptied first, so a memo file of the case before cannot be found beside the new table;
        // the test of a missing memo file depends on this.
        CloseAll();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ASSERT_TRUE(dbfwriter::WriteFile(Path("t.dbf"), t));
        // Empty memoBytes mean that no memo file is written at all, which is not the same as an
        // empty one.
        if (!memoBytes.empty()) {
            ASSERT_TRUE(dbfwriter::WriteBytes(Path(memoLeaf), memoBytes));
        }
        // The order matters: the file must be open before its header is read, the field offsets
        // are computed from the fields that the header describes, and the code page is chosen
        // last, when the header's language driver is known and encoding may override it.
        runtime::OpenFile(table::TableFile, Path("t.dbf"), ".DBF");
        ASSERT_EQ(runtime::IOResult(), 0);
        table::ReadTableHeader();
        table::ComputeFieldOffsets();
        table::ChooseCodePage(encoding);
    }

    // Captured is emptied first, so that it holds the text of this run alone and can be compared
    // whole. Tests that call WriteCsv with another sink do not pass through here.
    static CsvResult Export(CsvSettings settings = {}) {
        Captured.clear();
        return exporter::WriteCsv(settings, Capture);
    }

    std::string dir_;
};

// A table of one field and one record whose stored bytes are Stored.
dbfwriter::Table OneValue(std::uint8_t version, dbfwriter::Field field, const std::string& stored) {
    dbfwriter::Table t;
    t.Version = version;
    // The field was passed by value, so its name can be replaced here. The case tables leave the
    // name blank, and the header row of each such table is just V.
    field.Name = "V";
    // Stored bytes that do not fill the field would shift the record and make a case test
    // something else than it says, so the lengths are compared before the table is built.
    EXPECT_EQ(stored.size(), field.Length) << "stored bytes of the wrong length for " << field.Type;
    t.Fields = {field};
    t.Records = {stored};
    return t;
}

// Fills up with blanks on the right, as text is stored: abc to 10 bytes gets seven blanks. s must
// not be longer than n, since the unsigned difference would wrap round to a huge count.
std::string Padded(const std::string& s, std::size_t n) {
    return s + std::string(n - s.size(), ' ');
}

// Puts the blanks in front, as numbers are commonly stored: 12.50 to 10 bytes gets five blanks
// before it. As in Padded, s may be at most n bytes long.
std::string RightAligned(const std::string& s, std::size_t n) {
    return std::string(n - s.size(), ' ') + s;
}

// One stored value and the text expected for it. Row includes the quotes where the value needs
// them, so a case checks the conversion and the quoting together.
struct ValueCase {
    const char* What;
    std::uint8_t Version;
    dbfwriter::Field Field;
    std::string Stored;
    std::string Row; // the value as the record's row holds it, before LF
};

// Each case becomes a table of one field and one record, written, opened and exported by itself,
// so the expected output is the header V, the value and their two LFs. Values holding NULs are
// built with an explicit length, because a plain literal would end at the first NUL.
TEST_F(CsvTest, WritesEachValueByItsTypesRule) {
    const std::string dq = "\"";
    // Some expected values need working out. Y holds ten-thousandths, so 123456 is 12.3456 and -5
    // is -0.0005. The T case of 8:29:59 and 999 ms rounds up to 08:30:00, carrying into the
    // minute. A D value that is no real date keeps its eight bytes, so 1999123 with its blank at
    // the end is quoted.
    const std::vector<ValueCase> cases = {
        // C: trailing blanks and NULs go, leading ones stay (and quote).
        {"C plain", Dbase3, {"", 'C', 10}, Padded("abc", 10), "abc"},
        {"C leading blanks", Dbase3, {"", 'C', 10}, Padded("  abc", 10), "\"  abc\""},
        {"C trailing NULs", Dbase3, {"", 'C', 6}, std::string("abc\0\0\0", 6), "abc"},
        {"C inner NUL", Dbase3, {"", 'C', 4}, std::string("a\0b ", 4), std::string("a\0b", 3)},
        {"C blank", Dbase3, {"", 'C', 5}, "     ", ""},
        {"C quotes doubled", Dbase3, {"", 'C', 12}, Padded("say \"hi\"", 12), "\"say \"\"hi\"\"\""},
        {"C delimiter", Dbase3, {"", 'C', 5}, "a,b  ", "\"a,b\""},
        {"C CR inside", Dbase3, {"", 'C', 5}, "a\rb  ", "\"a\rb\""},
        {"C LF inside", Dbase3, {"", 'C', 5}, "a\nb  ", "\"a\nb\""},
        {"C tab needs no quotes", Dbase3, {"", 'C', 5}, "a\tb  ", "a\tb"},
        {"C another separator", Dbase3, {"", 'C', 5}, "a;b  ", "a;b"},
        {"C long, plain",
         Dbase3,
         {"", 'C', 100},
         Padded(std::string(70, 'x'), 100),
         std::string(70, 'x')},
        {"C long, a quote far in",
         Dbase3,
         {"", 'C', 100},
         Padded(std::string(90, 'x') + "\"", 100),
         dq + std::string(90, 'x') + "\"\"" + dq},
        {"C long, leading blank",
         Dbase3,
         {"", 'C', 100},
         Padded(" " + std::string(80, 'y'), 100),
         dq + " " + std::string(80, 'y') + dq},
        {"C of FoxPro, 300 bytes",
         0xF5,
         {"", 'C', 300},
         Padded(std::string(299, 'z') + ",", 300),
         dq + std::string(299, 'z') + "," + dq},
        // N and F: the blanks around go; the text stays as stored.
        {"N right-aligned", Dbase3, {"", 'N', 10, 2}, RightAligned("12.50", 10), "12.50"},
        {"N blank", Dbase3, {"", 'N', 6}, "      ", ""},
        {"N left-aligned", Dbase3, {"", 'N', 8}, Padded("10855", 8), "10855"},
        {"N blanks both sides", Dbase3, {"", 'N', 6}, " -3   ", "-3"},
        {"N with a comma", Dbase3, {"", 'N', 10, 2}, RightAligned("1,200.00", 10), "\"1,200.00\""},
        {"N NUL-filled", Dbase3, {"", 'N', 5}, std::string(5, '\0'), ""},
        {"N not rounded", Dbase3, {"", 'N', 12, 5}, RightAligned("3.14159", 12), "3.14159"},
        {"F of dBASE IV",
         Dbase4Memo,
         {"", 'F', 20, 18},
         RightAligned("1.234567890123460000", 20),
         "1.234567890123460000"},
        // D: a real date as YYYY-MM-DD; blank, NULs, zeros empty; else as stored.
        {"D valid", Dbase3, {"", 'D', 8}, "19991231", "1999-12-31"},
        {"D leap day", Dbase3, {"", 'D', 8}, "20000229", "2000-02-29"},
        {"D year 1", Dbase3, {"", 'D', 8}, "00010101", "0001-01-01"},
        {"D blank", Dbase3, {"", 'D', 8}, "        ", ""},
        {"D zeros", Dbase3, {"", 'D', 8}, "00000000", ""},
        {"D NULs", Dbase3, {"", 'D', 8}, std::string(8, '\0'), ""},
        {"D no leap day in 1900", Dbase3, {"", 'D', 8}, "19000229", "19000229"},
        {"D day 31 of April", Dbase3, {"", 'D', 8}, "20230431", "20230431"},
        {"D month 13", Dbase3, {"", 'D', 8}, "20231301", "20231301"},
        {"D year 0", Dbase3, {"", 'D', 8}, "00000101", "00000101"},
        {"D letters", Dbase3, {"", 'D', 8}, "2023ab01", "2023ab01"},
        {"D short, blank end", Dbase3, {"", 'D', 8}, "1999123 ", "\"1999123 \""},
        {"D day/month", Dbase3, {"", 'D', 8}, "31/12/99", "31/12/99"},
        {"D in a dBASE IV table", Dbase4Memo, {"", 'D', 8}, "20200220", "2020-02-20"},
        // Binary numbers of Visual FoxPro and dBASE 7: the page's text.
        {"I", Vfp, {"", 'I', 4}, dbfwriter::Int32Le(-12), "-12"},
        {"I largest", Vfp, {"", 'I', 4}, dbfwriter::Int32Le(2147483647), "2147483647"},
        {"Y", Vfp, {"", 'Y', 8, 4}, dbfwriter::CurrencyLe(123456), "12.3456"},
        {"Y negative", Vfp, {"", 'Y', 8, 4}, dbfwriter::CurrencyLe(-5), "-0.0005"},
        {"B with decimals", Vfp, {"", 'B', 8, 2}, dbfwriter::DoubleLe(2500.55), "2500.55"},
        {"B shortest", Vfp, {"", 'B', 8, 0}, dbfwriter::DoubleLe(0.1), "0.1"},
        {"dBASE 7 I", Dbase7, {"", 'I', 4}, dbfwriter::FlippedInt32(-5000000), "-5000000"},
        {"dBASE 7 +", Dbase7, {"", '+', 4}, dbfwriter::FlippedInt32(11), "11"},
        {"O", Dbase7, {"", 'O', 8}, dbfwriter::FlippedDouble(43.65), "43.65"},
        {"O negative", Dbase7, {"", 'O', 8}, dbfwriter::FlippedDouble(-199.99), "-199.99"},
        // T and @: YYYY-MM-DDTHH:MM:SS to the nearest second; empty when zero.
        {"T",
         Vfp,
         {"", 'T', 8},
         dbfwriter::DateTimeLe(dbfwriter::JulianDay(1970, 1, 1), 0),
         "1970-01-01T00:00:00"},
        {"T a millisecond short",
         Vfp,
         {"", 'T', 8},
         dbfwriter::DateTimeLe(dbfwriter::JulianDay(2019, 11, 6),
                               (8 * 3600 + 29 * 60 + 59) * 1000 + 999),
         "2019-11-06T08:30:00"},
        {"T empty", Vfp, {"", 'T', 8}, std::string(8, '\0'), ""},
        {"@",
         Dbase7,
         {"", '@', 8},
         // Day 1 is 0001-01-01: the Julian day number less 1,721,425.
         dbfwriter::TimestampBe((dbfwriter::JulianDay(2020, 2, 20) - 1721425) * 86400000.0 +
                                (20 * 3600 + 20 * 60 + 20) * 1000.0),
         "2020-02-20T20:20:20"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.What);
        Open(OneValue(c.Version, c.Field, c.Stored));
        Export();
        EXPECT_EQ(Captured, "V\n" + c.Row + "\n");
    }
}

// Four letters mean true and four mean false, in either case; a question mark, a blank and NUL
// mean unknown and come out empty. Any other byte is treated as text: it is converted by the code
// page, so 0x82 becomes é, and quoted if needed, so a lone quote turns into four.
TEST_F(CsvTest, WritesEveryLogicalByte) {
    struct LogicalCase {
        char Stored;
        std::string Row;
    };
    const std::vector<LogicalCase> cases = {
        {'T', "T"},     {'t', "T"},        {'Y', "T"}, {'y', "T"},    {'F', "F"}, {'f', "F"},
        {'N', "F"},     {'n', "F"},        {'?', ""},  {' ', ""},     {'\0', ""}, {'X', "X"},
        {',', "\",\""}, {'"', "\"\"\"\""}, {'1', "1"}, {'\x82', "é"}, // CP437, the default
    };
    for (const LogicalCase& c : cases) {
        // The byte may be unprintable, so the trace shows its number. Going through unsigned char
        // keeps bytes from 0x80 up positive where char is signed: 0x82 shows as 130 and not as
        // -126.
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.Stored)));
        Open(OneValue(Dbase3, {"", 'L', 1}, std::string(1, c.Stored)));
        Export();
        EXPECT_EQ(Captured, "V\n" + c.Row + "\n");
    }
}

TEST_F(CsvTest, LeavesNullsEmptyAndTheNullFlagsOut) {
    dbfwriter::Table t;
    t.Version = Vfp;
    // The fifth value is the field's flags: those with 0x02 can be null. W cannot, yet as a V
    // field it still takes a bit of _NullFlags for its length, so the bits do not simply follow
    // the field numbers.
    t.Fields = {{"N", 'I', 4, 0, 0x02},
                {"C", 'C', 4, 0, 0x02},
                {"V", 'V', 10, 0, 0x02},
                {"W", 'V', 6, 0, 0x00},
                {"_NullFlags", '0', 1, 0, 0x05}};
    // Bits: N null 0, C null 1, V varlength 2 and null 3, W varlength 4.
    t.Records = {
        dbfwriter::Int32Le(7) + "abcd" + Padded("ab", 9) + "\x02" + std::string("xy \0\0\x03", 6) +
            dbfwriter::NullFlags(1, {2, 4}),
        dbfwriter::Int32Le(0) + "    " + std::string(10, ' ') + "      " +
            dbfwriter::NullFlags(1, {0, 1, 3}),
    };
    Open(t);
    Export();
    // In the first record the varlength bits are set, so the last byte of V and W is a length: V
    // has 2 and gives ab, W has 3 and gives xy with a blank, which is then trimmed. In the second,
    // N holds 0 but is null, so it is empty and not 0; W has no varlength bit and is all blanks.
    // _NullFlags has no column.
    EXPECT_EQ(Captured, "N,C,V,W\n7,abcd,ab,xy\n,,,\n");
}

// A Q field keeps its column but not its bytes. Of the two records only the first holds a value,
// at full length because its varlength bit is clear; the second is null and loses nothing, so the
// count is 1 and not 2.
TEST_F(CsvTest, LeavesVarbinaryOutAndCountsIt) {
    dbfwriter::Table t;
    t.Version = 0x32;
    t.Fields = {{"Q", 'Q', 4, 0, 0x02}, {"C", 'C', 2}, {"_NullFlags", '0', 1, 0, 0x05}};
    // Bits: Q varlength 0, null 1.
    t.Records = {std::string("\xAA\xBB\xCC\xDD", 4) + "ab" + dbfwriter::NullFlags(1, {}),
                 std::string(4, '\0') + "cd" + dbfwriter::NullFlags(1, {1})};
    Open(t);
    const CsvResult result = Export();
    EXPECT_EQ(Captured, "Q,C\n,ab\n,cd\n");
    EXPECT_EQ(result.Losses[static_cast<std::size_t>(Loss::VarBinary)], 1u);
}

// Field names go through the same decoding and quoting as values: the three CP1251 bytes become
// ИМЯ, and the name with a comma is quoted. Two fields of one name both stay, under the same
// heading, and each keeps its own value.
TEST_F(CsvTest, HeaderRowHoldsTheDecodedNames) {
    dbfwriter::Table t;
    t.LanguageDriver = 0xC9; // CP1251
    t.Fields = {{"\xC8\xCC\xDF", 'C', 4}, {"A,B", 'C', 2}, {"SAME", 'N', 3}, {"SAME", 'N', 3}};
    t.Records = {"x   yy  1  2"};
    Open(t);
    Export();
    EXPECT_EQ(Captured, "ИМЯ,\"A,B\",SAME,SAME\nx,yy,1,2\n");
}

TEST_F(CsvTest, LeavesDeletedRecordsOutUnlessAskedForThem) {
    dbfwriter::Table t;
    t.Fields = {{"NAME", 'C', 5}};
    t.Records = {"one", "two", "three"};
    t.Deleted = {false, true, false};
    Open(t);
    Export();
    EXPECT_EQ(Captured, "NAME\none\nthree\n");
    // The two values are the delimiter and the switch for deleted records. With the switch on, a
    // column _DELETED comes first and holds T or F, so that the reader can still tell the records
    // apart.
    Export({',', true});
    EXPECT_EQ(Captured, "_DELETED,NAME\nF,one\nT,two\nF,three\n");
    // A delimiter among the column's texts quotes them.
    Export({'T', true});
    EXPECT_EQ(Captured, "\"_DELETED\"TNAME\nFTone\n\"T\"Ttwo\nFTthree\n");
}

TEST_F(CsvTest, QuotesWhatHoldsTheChosenDelimiter) {
    dbfwriter::Table t;
    t.Fields = {{"A", 'C', 6}, {"N", 'N', 8, 2}, {"D", 'D', 8}, {"L", 'L', 1}};
    t.Records = {dbfwriter::RecordOf(t, {"a;b,c", "-1.50", "20240131", "T"})};
    Open(t);
    struct DelimiterCase {
        char Delimiter;
        std::string Csv;
    };
    // Quoting looks at the text as written, not as stored: the date is stored without a hyphen,
    // yet the delimiter - quotes it because 2024-01-31 has two. A comma is an ordinary character
    // once another delimiter is chosen, so with a tab a;b,c needs no quotes. With T the logical
    // value itself must be quoted.
    const std::vector<DelimiterCase> cases = {
        {',', "A,N,D,L\n\"a;b,c\",-1.50,2024-01-31,T\n"},
        {';', "A;N;D;L\n\"a;b,c\";-1.50;2024-01-31;T\n"},
        {'\t', "A\tN\tD\tL\na;b,c\t-1.50\t2024-01-31\tT\n"},
        {'-', "A-N-D-L\na;b,c-\"-1.50\"-\"2024-01-31\"-T\n"},
        {'1', "A1N1D1L\na;b,c1\"-1.50\"1\"2024-01-31\"1T\n"},
        {'.', "A.N.D.L\na;b,c.\"-1.50\".2024-01-31.T\n"},
        {'T', "ATNTDTL\na;b,cT-1.50T2024-01-31T\"T\"\n"},
    };
    for (const DelimiterCase& c : cases) {
        SCOPED_TRACE(c.Delimiter);
        Export({c.Delimiter, false});
        EXPECT_EQ(Captured, c.Csv);
    }
}

// The page comes from the language driver byte, from the encoding asked for, or, with neither,
// from the default CP437. A byte that the page does not define becomes U+FFFD, the bytes EF BF BD.
// In CP932 the second byte of a character may be 0x5C, a backslash in ASCII, and must stay part of
// its character.
TEST_F(CsvTest, WritesCodePagesAsUtf8) {
    struct PageCase {
        const char* What;
        std::uint8_t LanguageDriver;
        std::string Encoding;
        std::string Stored;
        std::string Row;
    };
    const std::vector<PageCase> cases = {
        {"CP1251 by its driver", 0xC9, "", Padded("\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0", 16),
         "\"Привет, мир\""},
        {"CP932 by its driver", 0x13, "", Padded("\x93\xFA\x96\x7B\x8C\xEA abc", 16), "日本語 abc"},
        {"CP932, a second byte 0x5C", 0x13, "", Padded("\x83\x5C\x83\x74\x83\x67", 16), "ソフト"},
        {"UTF-8 by --encoding", 0, "UTF-8", Padded("Z\xC3\xBCrich", 16), "Zürich"},
        {"CP437 by default", 0, "", Padded("Z\x81rich \xB3", 16), "Zürich │"},
        {"a byte CP1252 lacks", 0x03, "", Padded("a\x81z", 16), "a\xEF\xBF\xBDz"},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.What);
        dbfwriter::Table t;
        t.LanguageDriver = c.LanguageDriver;
        t.Fields = {{"T", 'C', 16}};
        t.Records = {c.Stored};
        Open(t, c.Encoding);
        Export();
        EXPECT_EQ(Captured, "T\n" + c.Row + "\n");
    }
}

// Both fields store the same byte 0xE9 twice. The flag 0x04 takes B out of the table's code page:
// its bytes are read as CP437 and give Θ, while T is read as CP1251 and gives й. The output is
// UTF-8 in both columns.
TEST_F(CsvTest, BinaryTextIsNotConverted) {
    dbfwriter::Table t;
    t.Version = Vfp;
    t.LanguageDriver = 0xC9; // CP1251, which the binary field ignores
    t.Fields = {{"B", 'C', 4, 0, 0x04}, {"T", 'C', 4}};
    t.Records = {"\xE9\xE9  \xE9\xE9  "};
    Open(t);
    Export();
    EXPECT_EQ(Captured, "B,T\nΘΘ,йй\n");
}

// --- Memos

struct MemoCase {
    const char* What;
    std::string Memo;
    std::string Row;
};

// CR LF, CR, LF and the pair 0x8D LF each become one LF, and a text that holds one is quoted.
// Unlike a C field, a memo is not trimmed: a blank or a line end at its end is kept, and therefore
// quoted.
TEST_F(CsvTest, WritesMemoTextWithItsLineBreaksAsLf) {
    const std::vector<MemoCase> cases = {
        {"plain", "A memo", "A memo"},
        {"every line break", "a\r\nb\rc\nd\x8D\ne", "\"a\nb\nc\nd\ne\""},
        {"0x8D alone is a letter", "x\x8Dy", "x\xC3\xACy"}, // CP437's ì
        {"quotes", "say \"so\"", "\"say \"\"so\"\"\""},
        {"the delimiter", "a,b", "\"a,b\""},
        {"a leading blank", " x", "\" x\""},
        {"a trailing blank", "x ", "\"x \""},
        {"a line end at the end", "x\r\n", "\"x\n\""},
        {"empty", "", ""},
    };
    for (const MemoCase& c : cases) {
        SCOPED_TRACE(c.What);
        dbfwriter::Table t;
        t.Version = Dbase3Memo;
        t.Fields = {{"ID", 'N', 2}, {"M", 'M', 10}, {"Z", 'C', 1}};
        // A second memo follows the tested one in the file, so reading beyond the end of the first
        // would bring its text into the row. The field Z after the memo shows that the row goes on
        // correctly behind a quoted value.
        const dbfwriter::MemoFile memo = dbfwriter::DbtIII({c.Memo, "second"});
        t.Records = {" 1" + dbfwriter::MemoPointer(memo.Blocks[0]) + "z",
                     " 2" + dbfwriter::MemoPointer(0) + "y"};
        Open(t, {}, memo.Bytes);
        Export();
        EXPECT_EQ(Captured, "ID,M,Z\n1," + c.Row + ",z\n2,,y\n");
    }
}

// Line breaks have to be looked for at character boundaries. The bytes 0x8D LF are a soft return
// in CP932, although 0x8D could begin a character there, but in UTF-8 the same two bytes can be
// the end of э and a real LF. A first byte left alone before CR LF becomes U+FFFD and must not
// swallow the CR.
TEST_F(CsvTest, FindsLineBreaksBetweenTheCharactersOfMultiByteText) {
    struct PageMemo {
        const char* What;
        std::uint8_t LanguageDriver;
        std::string Encoding;
        std::string Memo;
        std::string Row;
    };
    const std::vector<PageMemo> cases = {
        {"CP932", 0x13, "", "\x93\xFA\x96\x7B\r\n\x8C\xEA", "\"日本\n語\""},
        // 0x8D is a first byte in CP932: with LF after it, a soft return.
        {"CP932 soft return", 0x13, "", "\x93\xFA\x8D\n\x8C\xEA", "\"日\n語\""},
        {"CP932, a first byte alone before CR LF", 0x13, "", "a\x81\r\nb", "\"a\xEF\xBF\xBD\nb\""},
        {"CP932, a second byte 0x5C", 0x13, "", "\x83\x5C", "ソ"},
        {"UTF-8", 0, "UTF-8", "\xC3\xA9\r\n\xC3\xBC", "\"é\nü\""},
        // In UTF-8 0x8D is inside a character (\xD1\x8D, э): no soft return.
        {"UTF-8, 0x8D inside a character", 0, "UTF-8", "\xD1\x8D\x0A", "\"э\n\""},
    };
    for (const PageMemo& c : cases) {
        SCOPED_TRACE(c.What);
        const dbfwriter::MemoFile memo = dbfwriter::DbtIII({c.Memo});
        dbfwriter::Table t;
        t.Version = Dbase3Memo;
        t.LanguageDriver = c.LanguageDriver;
        t.Fields = {{"M", 'M', 10}};
        t.Records = {dbfwriter::MemoPointer(memo.Blocks[0])};
        Open(t, c.Encoding, memo.Bytes);
        Export();
        EXPECT_EQ(Captured, "M\n" + c.Row + "\n");
    }
}

TEST_F(CsvTest, ReadsMemosOfEveryLayoutAcrossChunks) {
    // Past one chunk of the memo reader: a CR LF and a UTF-8 character
    // each cut by a chunk's end.
    std::string longMemo(table::MemoChunkSize - 1, 'a');
    // With chunks of N bytes, N - 1 letters come first, so CR is the last byte of the first chunk
    // and LF the first of the second. A reader that treated the chunks separately would write two
    // line breaks here.
    longMemo += "\r\n";
    longMemo += std::string(table::MemoChunkSize - 2, 'b');
    // LF took the first byte of the second chunk and N - 2 letters follow it, so 0xC3 is that
    // chunk's last byte and 0xA9 opens the third. The two must be joined again to give é.
    longMemo += "\xC3\xA9 end";
    std::string longRow(table::MemoChunkSize - 1, 'a');
    longRow += "\n";
    longRow += std::string(table::MemoChunkSize - 2, 'b');
    longRow += "é end";
    // The text holds a line break, so the whole value is quoted; the opening quote has to be
    // written before the later chunks are looked at.
    longRow = "\"" + longRow + "\"";
    struct LayoutCase {
        const char* What;
        std::uint8_t Version;
        std::uint16_t Length;
        std::string Leaf;
        std::string Encoding;
    };
    // The layouts differ in the width of the memo pointer, 10 digits or 4 binary bytes, and in the
    // kind of file. The file extensions appear in lower and upper case, and both must be found
    // beside the table.
    const std::vector<LayoutCase> layouts = {
        {"dBASE III .DBT", Dbase3Memo, 10, "t.dbt", "UTF-8"},
        {"dBASE IV .DBT", Dbase4Memo, 10, "t.DBT", "UTF-8"},
        {"dBASE 7 .DBT", 0x8C, 10, "t.dbt", "UTF-8"},
        {"FoxPro 2 .FPT", 0xF5, 10, "t.fpt", "UTF-8"},
        {"Visual FoxPro .FPT", Vfp, 4, "t.FPT", "UTF-8"},
    };
    for (const LayoutCase& l : layouts) {
        SCOPED_TRACE(l.What);
        const std::vector<std::string> memos = {"short one", longMemo};
        dbfwriter::MemoFile file;
        // The version decides which writer builds the file. 0x8C shares the dBASE IV layout, and
        // both FoxPro versions use the FPT one, with block sizes of 64 and 1. The type 1 given to
        // each FPT memo marks it as text; other types would be left empty.
        if (l.Version == Dbase3Memo)
            file = dbfwriter::DbtIII(memos);
        else if (l.Version == Dbase4Memo || l.Version == 0x8C)
            file = dbfwriter::DbtIV(memos);
        else
            file = dbfwriter::Fpt({{memos[0], 1}, {memos[1], 1}}, l.Version == Vfp ? 64 : 1);
        dbfwriter::Table t;
        t.Version = l.Version;
        t.Fields = {{"M", 'M', l.Length}};
        t.Records = {dbfwriter::MemoPointer(file.Blocks[0], l.Length),
                     dbfwriter::MemoPointer(file.Blocks[1], l.Length)};
        Open(t, l.Encoding, file.Bytes, l.Leaf);
        const CsvResult result = Export();
        EXPECT_EQ(Captured, "M\nshort one\n" + longRow + "\n");
        // A value-initialised array is all zeros, so this demands that no kind of loss was counted
        // for any memo of the layout.
        EXPECT_EQ(result.Losses, (std::array<std::uint64_t, exporter::LossKinds>{}));
    }
}

TEST_F(CsvTest, LeavesBinaryMemosEmptyAndCountsThem) {
    const dbfwriter::MemoFile file =
        dbfwriter::Fpt({{"text", 1}, {"\x89PNG", 0}, {"object", 2}, {"more text", 1}});
    dbfwriter::Table t;
    t.Version = Vfp;
    t.Fields = {{"M", 'M', 4}, {"G", 'G', 4}, {"W", 'W', 4}};
    // Two things make a memo binary: its type in the FPT file and the type of its field. The first
    // record loses two, because G and W stay empty even where they point at text. The second and
    // third lose one each, for the types 0 and 2 in M. That makes 4; the pointers of 0 are no
    // memos and are not counted.
    t.Records = {dbfwriter::MemoPointer(file.Blocks[0], 4) +
                     dbfwriter::MemoPointer(file.Blocks[3], 4) +
                     dbfwriter::MemoPointer(file.Blocks[0], 4),
                 dbfwriter::MemoPointer(file.Blocks[1], 4) + dbfwriter::MemoPointer(0, 4) +
                     dbfwriter::MemoPointer(0, 4),
                 dbfwriter::MemoPointer(file.Blocks[2], 4) + dbfwriter::MemoPointer(0, 4) +
                     dbfwriter::MemoPointer(0, 4)};
    Open(t, {}, file.Bytes, "t.fpt");
    CsvResult result = Export();
    EXPECT_EQ(Captured, "M,G,W\ntext,,\n,,\n,,\n");
    EXPECT_EQ(result.Losses[static_cast<std::size_t>(Loss::BinaryMemo)], 4u);

    // dBASE's B is a binary memo too.
    const dbfwriter::MemoFile dbt = dbfwriter::DbtIV({"qwe"});
    dbfwriter::Table b;
    b.Version = Dbase4Memo;
    b.Fields = {{"B", 'B', 10}};
    b.Records = {dbfwriter::MemoPointer(dbt.Blocks[0])};
    Open(b, {}, dbt.Bytes);
    result = Export();
    EXPECT_EQ(Captured, "B\n\n");
    EXPECT_EQ(result.Losses[static_cast<std::size_t>(Loss::BinaryMemo)], 1u);
}

TEST_F(CsvTest, CountsMemosItCannotRead) {
    const dbfwriter::MemoFile file = dbfwriter::DbtIV({"whole", std::string(1000, 'c')});
    dbfwriter::Table t;
    t.Version = Dbase4Memo;
    t.Fields = {{"M", 'M', 10}};
    // The four pointers stand for a memo that is whole, a block far beyond the file's end, a memo
    // that will be cut, and no memo at all. The last one must not be counted as a loss in either
    // half of the test.
    t.Records = {dbfwriter::MemoPointer(file.Blocks[0]), dbfwriter::MemoPointer(9999),
                 dbfwriter::MemoPointer(file.Blocks[1]), dbfwriter::MemoPointer(0)};
    // The memo file cut inside the second memo.
    const std::string cut = file.Bytes.substr(0, 512 * file.Blocks[1] + 8 + 600);
    Open(t, {}, cut);
    CsvResult result = Export();
    EXPECT_EQ(Captured, "M\nwhole\n\n" + std::string(600, 'c') + "\n\n");
    EXPECT_EQ(result.Losses[static_cast<std::size_t>(Loss::MemoPastEnd)], 1u);
    EXPECT_EQ(result.Losses[static_cast<std::size_t>(Loss::MemoCut)], 1u);

    Lines.clear();
    exporter::LossLines(result, KeepLine);
    EXPECT_EQ(Lines, (std::vector<std::string>{"tabl: 1 memo past the end of t.dbt left empty",
                                               "tabl: 1 memo cut short by the end of t.dbt"}));

    // No memo file: every memo field that points somewhere.
    Open(t);
    // Open emptied the directory and wrote no memo file this time. Of the four records three hold
    // a pointer other than 0, and these are the 3 fields reported, in a single line.
    result = Export();
    EXPECT_EQ(Captured, "M\n\n\n\n\n");
    Lines.clear();
    exporter::LossLines(result, KeepLine);
    EXPECT_EQ(Lines, (std::vector<std::string>{
                         "tabl: memo file t.dbt not found: 3 memo fields left empty"}));
}

TEST_F(CsvTest, SaysWhatItCouldNotCarry) {
    CsvResult result;
    // The values are given by position in the order of Loss, and the expected lines come in that
    // same order. A new kind of loss in the middle would shift them. The ones and the larger
    // counts together cover the singular and the plural wording.
    result.Losses = {12, 1, 250, 2, 3, 1, 2, 5};
    result.MemoError = EACCES;
    // The result is made by hand, but the lines also name the memo file, which follows from the
    // open table: t.dbf gives t.dbt. Hence a table is opened although nothing is exported from it
    // yet.
    Open(OneValue(Dbase3, {"", 'C', 1}, "x"));
    Lines.clear();
    exporter::LossLines(result, KeepLine);
    EXPECT_EQ(Lines, (std::vector<std::string>{
                         "tabl: 12 binary memos left empty",
                         "tabl: 1 varbinary value left empty",
                         "tabl: memo file t.dbt not found: 250 memo fields left empty",
                         "tabl: 2 memos past the end of t.dbt left empty",
                         "tabl: 3 damaged memos left empty",
                         "tabl: 1 memo cut short by the end of t.dbt",
                         "tabl: 2 memos not read (Permission denied)",
                         "tabl: 5 date and time values that cannot be decoded left empty",
                     }));
    Lines.clear();
    exporter::LossLines(CsvResult{}, KeepLine);
    EXPECT_TRUE(Lines.empty());

    // A T value whose time is past midnight cannot be decoded.
    Open(OneValue(Vfp, {"", 'T', 8}, dbfwriter::DateTimeLe(2440588, 90'000'000)));
    // The day is a valid one, but 90,000,000 ms are 25 hours, more than the 86,400,000 of a day.
    // The value is left empty and counted, and does not run over into the next day.
    result = Export();
    EXPECT_EQ(Captured, "V\n\n");
    EXPECT_EQ(result.Losses[static_cast<std::size_t>(Loss::BadTime)], 1u);
}

// --- The records of a condition, the fields by name

// Five records, the fourth deleted, and a memo field for plain text.
dbfwriter::Table Goods(dbfwriter::MemoFile& memo) {
    // The memo file goes back through the reference, because the caller must pass its Bytes to
    // Open along with the table, and the records below hold the block numbers it was given.
    memo = dbfwriter::DbtIII({"heavy iron", "for the anvil"});
    dbfwriter::Table t;
    t.Version = Dbase3Memo;
    t.Fields = {{"NAME", 'C', 12}, {"PRICE", 'N', 8, 2}, {"SOLD", 'L', 1}, {"NOTE", 'M', 10}};
    const auto row = [&](const std::string& name, const std::string& price, const std::string& sold,
                         std::int32_t block) {
        // RecordOf lays out the first three values; 12 + 8 + 1 = 21 bytes of them are kept and the
        // memo pointer is put in place of the rest. The 21 has to follow the widths in t.Fields,
        // which must be set before row is called.
        return dbfwriter::RecordOf(t, {name, price, sold}).substr(0, 21) +
               dbfwriter::MemoPointer(block);
    };
    t.Records = {row("Anvil", "12.50", "T", memo.Blocks[0]), row("Bellows", "3.00", "F", 0),
                 row("anvil stand", "45.00", "?", memo.Blocks[1]),
                 row("Crucible", "120.00", "T", 0), row("Dies", "7.25", "F", 0)};
    t.Deleted = {false, false, false, true, false};
    return t;
}

TEST_F(CsvTest, WritesOnlyTheRecordsThatSatisfyTheConditionAndTheFieldsNamed) {
    dbfwriter::MemoFile memo;
    Open(Goods(memo), {}, memo.Bytes);
    const std::string all = "NAME,PRICE,SOLD,NOTE\n";
    struct ChoiceCase {
        const char* Where;
        const char* Fields;
        bool Deleted;
        std::string Csv;
        std::int32_t Written;
    };
    // Some rows show where a rule ends. PRICE < 7.25 leaves out Dies, which costs just that. IRON
    // finds Anvil through its memo alone. The ? in SOLD of the anvil stand counts as not sold, so
    // that record satisfies "not SOLD". Column headings are spelled as in the table, however the
    // names were typed.
    const std::vector<ChoiceCase> cases = {
        {"", "", false,
         all + "Anvil,12.50,T,heavy iron\nBellows,3.00,F,\nanvil stand,45.00,,for the anvil\n"
               "Dies,7.25,F,\n",
         4},
        {"PRICE > 10", "", false,
         all + "Anvil,12.50,T,heavy iron\nanvil stand,45.00,,for the anvil\n", 2},
        {"PRICE >= 3 and PRICE < 7.25", "NAME", false, "NAME\nBellows\n", 1},
        // Plain text in any field, memo text too, letters in either case.
        {"anvil", "NAME", false, "NAME\nAnvil\nanvil stand\n", 2},
        {"IRON", "NAME", false, "NAME\nAnvil\n", 1},
        {"NAME ~ ^[ab]", "NAME", false, "NAME\nAnvil\nBellows\nanvil stand\n", 3},
        {"not SOLD", "NAME", false, "NAME\nBellows\nanvil stand\nDies\n", 3},
        {"NAME = Zither", "", false, all, 0},
        // The deleted records only with --deleted, then tested as the others.
        {"SOLD and PRICE > 10", "NAME", false, "NAME\nAnvil\n", 1},
        {"SOLD and PRICE > 10", "NAME", true, "_DELETED,NAME\nF,Anvil\nT,Crucible\n", 2},
        // The fields in the order named, in either case, as often as named.
        {"", "price,Name", false,
         "PRICE,NAME\n12.50,Anvil\n3.00,Bellows\n45.00,anvil stand\n7.25,Dies\n", 4},
        {"PRICE > 100", " note , NAME,name ", true,
         "_DELETED,NOTE,NAME,NAME\nT,,Crucible,Crucible\n", 1},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(std::string(c.Where) + " / " + c.Fields);
        CsvSettings settings{',', c.Deleted};
        exporter::ChoiceLine line;
        ASSERT_TRUE(exporter::ChooseRecordsAndFields(c.Where, c.Fields, settings, line))
            << line.View();
        // An empty condition must leave Where null, which is how the export knows to take each
        // record without a test.
        EXPECT_EQ(settings.Where == nullptr, std::string_view(c.Where).empty());
        const CsvResult result = Export(settings);
        EXPECT_EQ(Captured, c.Csv);
        // Written counts the rows that came out, while Read counts the records gone through, the
        // deleted and the rejected ones included. So Read is 5 for each case, whatever was chosen.
        EXPECT_EQ(result.Written, c.Written);
        EXPECT_EQ(result.Read, 5);
    }
}

// Over blocks of records, the condition's block test writes the records
// that each record's own test takes.
TEST_F(CsvTest, TheRecordsOfAConditionOverManyBlocksAreThoseEachRecordsOwnTestTakes) {
    // A record has 1 + 6 + 10 + 8 = 25 bytes, so the table has 1.5 MB of them and does not fit in
    // one read of 1 MiB. Matches therefore have to be found on both sides of a block's end.
    constexpr int Records = 60000;
    const char* const cities[] = {"Berlin", "Hamburg", "hamburg", "Munich", "", "BERLIN x"};
    const char* const amounts[] = {"  500.00", "  500.01", "   -3.50", "        ", "  12.5  ",
                                   "1,000.00", "   12.50", "99999.99", " 1.5e+02"};
    dbfwriter::Table t;
    t.Fields = {{"ID", 'N', 6, 0}, {"CITY", 'C', 10, 0}, {"AMOUNT", 'N', 8, 2}};
    // The city changes with each record and the amount with each group of six, so any 54 records
    // in a row hold each pair of city and amount once. ID makes each row unique, which shows
    // exactly which records were taken.
    for (int r = 0; r < Records; ++r)
        t.Records.push_back(
            dbfwriter::RecordOf(t, {std::to_string(r), cities[r % 6], amounts[(r / 6) % 9]}));
    Open(t);
    // The same table as bytes in memory. The expected rows are worked out from these, one record
    // at a time, without the export's own reading and block test.
    const std::string file = dbfwriter::Bytes(t);
    const auto length = static_cast<std::size_t>(table::TableHeader.RecordLength);
    for (const char* where : {"CITY = Hamburg", "AMOUNT > 500", "berlin", "~ ^ham|0$",
                              "not CITY = Berlin and AMOUNT <= 12.5"}) {
        SCOPED_TRACE(where);
        table::Condition c;
        table::ConditionError e;
        ASSERT_TRUE(table::ParseCondition(where, c, e));
        std::string expected = "ID\n";
        for (int r = 0; r < Records; ++r) {
            // Record r, counted from 0, starts after the header at r record lengths. The slice
            // handed to RecordSatisfies is the whole record with its deletion mark in front, as
            // the field offsets expect.
            const std::size_t at =
                static_cast<std::size_t>(table::TableHeader.HeaderLength) + length * r;
            if (table::RecordSatisfies(
                    c, {reinterpret_cast<const std::uint8_t*>(file.data()) + at, length}))
                expected += std::to_string(r) + "\n";
        }
        CsvSettings settings{',', false};
        exporter::ChoiceLine line;
        ASSERT_TRUE(exporter::ChooseRecordsAndFields(where, "ID", settings, line)) << line.View();
        const CsvResult result = Export(settings);
        EXPECT_EQ(result.Read, Records);
        // The texts are compared inside EXPECT_TRUE, so a difference reports the number written
        // and does not print both long texts.
        EXPECT_TRUE(Captured == expected) << result.Written << " written";
        // Guards against a condition that matches nothing, for which two bare header rows would
        // agree and prove little.
        EXPECT_GT(result.Written, 0);
    }
}

TEST_F(CsvTest, SaysWhichConditionOrNameItCannotTake) {
    dbfwriter::MemoFile memo;
    Open(Goods(memo), {}, memo.Bytes);
    const std::string names = "; the fields are NAME, PRICE, SOLD, NOTE";
    struct LineCase {
        const char* Where;
        const char* Fields;
        std::string Line;
    };
    // Columns count from 1: in PRICE > ten the word ten starts at column 9. An unknown name in the
    // field list is answered with the names there are. If the condition and the list are both
    // wrong, the line is about the condition.
    const std::vector<LineCase> cases = {
        {"REGON=West", "", "tabl: Condition: no field REGON (column 1)"},
        {"PRICE > ten", "NAME", "tabl: Condition: not a number: ten (column 9)"},
        {"PRICE > 10", "NAME,XYZ", "tabl: no field XYZ" + names},
        {"", "NAMES", "tabl: no field NAMES" + names},
        // The condition is looked at first.
        {"REGON=West", "XYZ", "tabl: Condition: no field REGON (column 1)"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(std::string(c.Where) + " / " + c.Fields);
        CsvSettings settings;
        exporter::ChoiceLine line;
        EXPECT_FALSE(exporter::ChooseRecordsAndFields(c.Where, c.Fields, settings, line));
        EXPECT_EQ(line.View(), c.Line);
        // A refusal must leave the settings untouched. This matters most for PRICE > 10 with
        // NAME,XYZ, where the condition is good and was already parsed when the field list failed.
        EXPECT_EQ(settings.Where, nullptr);
        EXPECT_TRUE(settings.Columns.empty());
    }

    // Of a table of hundreds of fields, as many names as 200 bytes hold
    // and how many more there are; of a long name typed, its start.
    Open(dbfwriter::GridTable(1, 300, 2));
    CsvSettings settings;
    exporter::ChoiceLine line;
    EXPECT_FALSE(
        exporter::ChooseRecordsAndFields("", "F1," + std::string(60, 'Q'), settings, line));
    const std::string text(line.View());
    // The name typed has 60 letters, of which the line repeats 40, so a long name cannot use up
    // the room for the list. F1 before it is a valid name and is not complained of.
    const std::string start = "tabl: no field " + std::string(40, 'Q') + "; the fields are ";
    ASSERT_TRUE(text.starts_with(start + "F1, F2, ")) << text;
    EXPECT_LE(text.size(), 200u);
    const std::size_t more = text.rfind(" and ");
    ASSERT_NE(more, std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(" more")) << text;
    // The listed names lie between the fixed start and the last " and ". Counting the commas and
    // adding one gives their number; as the fields are F1, F2 and so on, the last name listed must
    // carry that same number, which also shows that it was not cut in half.
    const std::string list = text.substr(start.size(), more - start.size());
    const auto listed = static_cast<int>(std::count(list.begin(), list.end(), ',')) + 1;
    EXPECT_EQ(list.substr(list.rfind(' ') + 1), "F" + std::to_string(listed)) << list;
    // The number stands between " and " and " more", five characters each, hence the 5 and the 10.
    // With 25 names listed, for example, it would have to be 275.
    EXPECT_EQ(text.substr(more + 5, text.size() - more - 10), std::to_string(300 - listed));
}

TEST_F(CsvTest, CountsTheRecordsWrittenOfThoseRead) {
    struct CountCase {
        std::int32_t Written;
        std::int32_t Read;
        std::string Line;
    };
    // With 1 of 1 the noun is in the singular; 0 of 0 takes the plural, as do the larger counts.
    for (const CountCase& c : {CountCase{12, 250, "tabl: 12 of 250 records written"},
                               CountCase{0, 250, "tabl: 0 of 250 records written"},
                               CountCase{1, 1, "tabl: 1 of 1 record written"},
                               CountCase{0, 0, "tabl: 0 of 0 records written"}}) {
        CsvResult result;
        result.Written = c.Written;
        result.Read = c.Read;
        Lines.clear();
        exporter::CountLine(result, KeepLine);
        EXPECT_EQ(Lines, std::vector<std::string>{c.Line});
    }
}

// --- The file and the sink

TEST_F(CsvTest, WritesTheWholeRecordsOfAShortFile) {
    dbfwriter::Table t = dbfwriter::GridTable(10, 2, 6);
    // The file header, two field descriptors of 32 bytes and the byte that ends them: 97 bytes. A
    // record has 1 + 2 * 6 = 13 bytes, so seven whole ones end at byte 188. The cut at 193 leaves
    // five bytes of the eighth, which must not be written.
    const std::size_t header = 32 + 2 * 32 + 1;
    struct CutCase {
        std::size_t Bytes;
        std::int32_t Held;
    };
    // Cut while the export reads it: the run ends where the file does.
    // Opened cut: the table holds its whole records, and the run ends well
    // (the --csv mode says the file is short).
    for (const bool opened : {false, true}) {
        for (const CutCase c :
             {CutCase{header + 7 * 13, 7}, CutCase{header + 7 * 13 + 5, 7}, CutCase{header, 0}}) {
            SCOPED_TRACE(std::to_string(c.Bytes) + (opened ? " opened cut" : " cut after"));
            t.CutTo = opened ? std::optional<std::size_t>(c.Bytes) : std::nullopt;
            Open(t);
            if (!opened) {
                // The header has been read by now and says 10 records, so the export itself is the
                // one to find the file too short.
                ASSERT_EQ(truncate(Path("t.dbf").c_str(), static_cast<off_t>(c.Bytes)), 0);
            }
            const CsvResult result = Export();
            // Opened cut, the table already counts only its whole records, so the run is complete
            // and Held stays 0. Cut afterwards, the header still says 10, the run ends with
            // FileEnds, and Held tells how many whole records there were.
            EXPECT_EQ(result.End, opened ? CsvEnd::Done : CsvEnd::FileEnds);
            EXPECT_EQ(result.Held, opened ? 0 : c.Held);
            EXPECT_EQ(table::TableHeader.RecordCount, opened ? c.Held : 10);
            const auto rows = ParseCsv(Captured, ',');
            ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.Held) + 1);
            for (std::int32_t r = 1; r <= c.Held; ++r)
                EXPECT_EQ(rows[static_cast<std::size_t>(r)][1], "r" + std::to_string(r) + "f2");
        }
    }
}

TEST_F(CsvTest, StopsAtOnceWhenTheSinkFails) {
    // The table holds about 3 MB, far more than one output buffer is likely to need, so an export
    // that ignored the failure would call the sink again. SinkCalls at 1 shows that nothing more
    // is written, not even at the end of the run.
    Open(dbfwriter::GridTable(100000, 3, 10));
    SinkCalls = 0;
    const CsvResult result = exporter::WriteCsv({}, ReaderGone);
    EXPECT_EQ(result.End, CsvEnd::SinkFailed);
    EXPECT_EQ(result.SinkError, EPIPE);
    EXPECT_EQ(SinkCalls, 1);
}

TEST_F(CsvTest, KeepsEveryRecordAcrossBlocksAndBuffers) {
    // 3 MB of records: several blocks of the table and of the output, with
    // records and rows cut by their ends.
    constexpr int Records = 60000;
    Open(dbfwriter::GridTable(Records, 5, 9));
    // Taken after Open, so that the reads of the header are not counted and the differences below
    // belong to the export alone.
    const runtime::FileCounters before = runtime::FileStats;
    const CsvResult result = Export();
    EXPECT_EQ(result.End, CsvEnd::Done);
    // One read a block of as many whole records of 46 bytes as 1 MiB holds.
    constexpr std::uint64_t PerBlock = (std::uint64_t{1} << 20) / 46;
    // A record is 1 + 5 * 9 = 46 bytes, and 1 MiB holds 22,795 whole ones. 60,000 records thus
    // take 3 reads, the division being rounded up. Whole records per block also mean that no byte
    // is read twice, as the next line checks.
    EXPECT_EQ(runtime::FileStats.Reads - before.Reads, (Records + PerBlock - 1) / PerBlock);
    EXPECT_EQ(runtime::FileStats.BytesRead - before.BytesRead, std::uint64_t{Records} * 46);
    const auto rows = ParseCsv(Captured, ',');
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(Records) + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"F1", "F2", "F3", "F4", "F5"}));
    // FAIL leaves the test at the first wrong field. One expectation per field would make 300,000
    // of them, and a single shifted row would fail for thousands.
    for (int r = 1; r <= Records; ++r)
        for (int f = 1; f <= 5; ++f)
            if (rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(f - 1)] !=
                "r" + std::to_string(r) + "f" + std::to_string(f))
                FAIL() << "record " << r << " field " << f;
}

// The condition is tested on the records of each block as read: the same
// reads as without it, and every record it takes across the blocks' ends.
TEST_F(CsvTest, KeepsTheRecordsOfAConditionWithTheReadsOfTheWholeTable) {
    constexpr int Records = 60000;
    Open(dbfwriter::GridTable(Records, 5, 9));
    CsvSettings settings;
    exporter::ChoiceLine line;
    // The fields hold texts such as r1990f1, so both halves can be restated on the record number:
    // F1 contains 99 exactly when the number does, and F3 matches when the number starts with 1
    // and ends with 0. The columns are asked for in another order than the table's, F5 before F1.
    ASSERT_TRUE(
        exporter::ChooseRecordsAndFields("F1 $ 99 or F3 ~ ^r1.*0f3$", "f5,F1", settings, line))
        << line.View();
    const runtime::FileCounters before = runtime::FileStats;
    const CsvResult result = Export(settings);
    EXPECT_EQ(result.End, CsvEnd::Done);
    constexpr std::uint64_t PerBlock = (std::uint64_t{1} << 20) / 46;
    // The same 3 reads and the same bytes as without a condition: rejected records are still read
    // with their block, and none is read again to be written.
    EXPECT_EQ(runtime::FileStats.Reads - before.Reads, (Records + PerBlock - 1) / PerBlock);
    EXPECT_EQ(runtime::FileStats.BytesRead - before.BytesRead, std::uint64_t{Records} * 46);
    std::string expected = "F5,F1\n";
    std::int32_t kept = 0;
    for (int r = 1; r <= Records; ++r) {
        const std::string n = std::to_string(r);
        // The condition restated on the decimal number. 10 is the smallest number the second half
        // takes; 1 starts with 1 but does not end with 0.
        if (n.find("99") != std::string::npos || (n.front() == '1' && n.back() == '0')) {
            expected += "r" + n + "f5,r" + n + "f1\n";
            ++kept;
        }
    }
    EXPECT_TRUE(Captured == expected)
        << Captured.size() << " bytes, " << expected.size() << " expected";
    EXPECT_EQ(result.Written, kept);
    EXPECT_EQ(result.Read, Records);
}

// The fast way for plain ASCII (16 bytes a step) against what a reader of
// CSV must get back: random texts of every length up to 130, with blanks,
// NULs, quotes, delimiters, line ends and tabs at random places.
TEST_F(CsvTest, AnyTextReadsBackAsItsTrimmedValue) {
    // The seed is fixed and the sequence of mt19937 is set by the C++ standard, so a failure comes
    // back with the same length and record.
    std::mt19937 random(20240620);
    // NUL is added as a character of its own, since inside the literal it would end the string.
    // Blank appears three times among the characters, which makes blanks at the ends of a text
    // more frequent.
    const std::string alphabet = std::string("ab ,\"\r\n\t;") + '\0' + "xyz0123456789  ";
    for (std::uint16_t length = 1; length <= 130; ++length) {
        SCOPED_TRACE(length);
        dbfwriter::Table t;
        // Both fields get the same bytes, which is why a record is s + s: C and N then differ just
        // in how they are trimmed. Lengths up to 130 cover texts shorter than one step of 16
        // bytes, exact multiples and each possible remainder.
        t.Fields = {{"C", 'C', length}, {"N", 'N', length}};
        std::vector<std::string> texts;
        for (int r = 0; r < 40; ++r) {
            std::string s(length, ' ');
            const int kind = r % 4; // plain, with specials, with blanks, mostly blank
            for (char& c : s) {
                const auto pick = random() % alphabet.size();
                // Kind 0 is lower-case letters alone, which need no quotes. Kind 3 takes a blank
                // three times out of four, giving long runs of them. Kinds 1 and 2 both draw
                // freely from the alphabet.
                c = kind == 0                        ? static_cast<char>('a' + random() % 26)
                    : kind == 3 && random() % 4 != 0 ? ' '
                                                     : alphabet[pick];
            }
            texts.push_back(s);
            t.Records.push_back(s + s);
        }
        Open(t);
        Export();
        const auto rows = ParseCsv(Captured, ',');
        ASSERT_EQ(rows.size(), texts.size() + 1);
        for (std::size_t r = 0; r < texts.size(); ++r) {
            // The expected value is worked out here by plain loops: C loses blanks and NULs at its
            // end and keeps those in front.
            std::string c = texts[r];
            while (!c.empty() && (c.back() == ' ' || c.back() == '\0'))
                c.pop_back();
            std::string n = c;
            // N loses the blanks and NULs in front as well. For an empty text the search finds
            // nothing and returns npos, which min turns into the size, so that erase removes
            // nothing.
            n.erase(0, std::min(n.find_first_not_of(std::string(" \0", 2)), n.size()));
            EXPECT_EQ(rows[r + 1], (std::vector<std::string>{c, n})) << "record " << r;
        }
        // Quoted only where needed: a value without the delimiter, a quote,
        // CR, LF or a blank at an end is written as it is.
        std::size_t plain = 0;
        for (const std::string& s : texts) {
            std::string c = s;
            while (!c.empty() && (c.back() == ' ' || c.back() == '\0'))
                c.pop_back();
            // Reading back through ParseCsv would accept needless quotes, so the raw output is
            // searched too. LF, the value and a comma must stand together there; an opening quote
            // would come between LF and the value.
            if (!c.empty() && c.front() != ' ' && c.find_first_of(",\"\r\n") == std::string::npos) {
                EXPECT_NE(Captured.find("\n" + c + ","), std::string::npos) << c;
                ++plain;
            }
        }
        // The ten texts of letters alone pass the test above at each length, so a count of 0 would
        // mean that the check on needless quotes had not run.
        EXPECT_GT(plain, 0u);
    }
}

} // namespace
