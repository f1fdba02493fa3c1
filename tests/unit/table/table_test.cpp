// The table reader against tables from the table writer: the header checks
// and their order, the field count and offsets, record reads one at a time
// and in blocks, and the numbers assembled from the file's bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "errors/errors.h"
#include "runtime/runtime.h"
#include "table/bytes.h"
#include "table/dialect.h"
#include "table/fieldtypes.h"
#include "table/records.h"
#include "table/table.h"
#include "tools/dbfwriter.h"

namespace {

// The report goes to standard output; in the death tests it is read from
// standard error, so the output is moved there.
void WriteToStderr(std::string_view bytes) {
    // The view carries its own length and need not end in a NUL, so the bytes are written by count
    // and not as a C string.
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

// The process id keeps test programs that run side by side from writing to each other's file. The
// stem is the running test's name, so a test that opens several tables in turn rewrites one and
// the same path.
std::string TempPath(const std::string& stem) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/tabl-table-" + stem + "-" +
           std::to_string(getpid()) + ".dbf";
}

// Three records of three fields of lengths 10, 8 and 1.
dbfwriter::Table People() {
    // The numbers many tests below rest on: a record is 1 + 10 + 8 + 1 = 20 bytes with its
    // deletion flag, and the dBASE III header is 32 + 3 x 32 + 1 = 129 bytes. Changing a field
    // here shifts the cuts, offsets and messages they expect.
    dbfwriter::Table t;
    t.Fields = {{"NAME", 'C', 10, 0}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}};
    // The values are given without the deletion flag or padding. Names shorter than ten bytes come
    // back blank-filled, which is why tests compare with "Ann       " and not with "Ann".
    t.Records = {dbfwriter::RecordOf(t, {"Ann", "19920504", "T"}),
                 dbfwriter::RecordOf(t, {"Bob", "19800101", "F"}),
                 dbfwriter::RecordOf(t, {"Cy", "20011231", "T"})};
    return t;
}

// The bytes of field i in the record read last, padding included. Fields count from 1, and the
// offsets index RecordBuffer, where the deletion flag is at 1 and the first field at 2. It needs
// ComputeFieldOffsets and ReadRecord to have run for the open table.
std::string Field(int i) {
    const auto& b = table::RecordBuffer;
    std::size_t at = table::FieldOffsets[static_cast<std::size_t>(i)];
    std::size_t len = table::Descriptors[static_cast<std::size_t>(i)].FieldLength;
    return std::string(reinterpret_cast<const char*>(b.data() + at), len);
}

// The reader keeps the open file, header, descriptors, offsets and record buffer in globals of
// namespace table, so one table is open at a time. The helpers must run in order: write and open
// the file, read the header, compute the offsets, and only then read records. Tests that loop over
// cases close the file between them.
class TableReader : public ::testing::Test {
  protected:
    // The argument arrays are static, so pointers to them stay valid after SetUp returns.
    void SetUp() override {
        static char arg0[] = "table_test";
        static char* argv[] = {arg0, nullptr};
        runtime::Initialise(1, argv);
        runtime::SetOutputDriver(WriteToStderr);
    }
    // Runs after each test, including one that a failed ASSERT left early, so it can assume only
    // that the handle may be open and that path_ may be empty.
    void TearDown() override {
        // Some tests close the descriptor beneath the runtime, so this close may fail. Its result
        // is taken and dropped, since it says nothing about what the test checked.
        if (table::TableFile.Handle >= 0)
            runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
        runtime::SetOutputDriver(nullptr);
        // The name is a global that the tests of the reason line set to "people.dbf". Clearing it
        // keeps it out of the reports of later tests.
        errors::FileNameAsTyped = {};
        if (!path_.empty())
            std::remove(path_.c_str());
    }

    // Takes raw bytes, so that a test can open a file the writer would not lay out itself. A
    // failed ASSERT in here ends only this helper, not the test that called it.
    void OpenBytes(const std::string& bytes) {
        // path_ is set before the write, so TearDown removes the file even when the write or the
        // open fails.
        path_ = TempPath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(dbfwriter::WriteBytes(path_, bytes));
        runtime::OpenFile(table::TableFile, path_, ".DBF");
        ASSERT_EQ(runtime::IOResult(), 0);
    }
    // Stops before the header is read, for the tests that expect the header to be refused or that
    // count the reads it takes.
    void Open(const dbfwriter::Table& t) { OpenBytes(dbfwriter::Bytes(t)); }
    // The offsets are added up from the descriptors' lengths, so the header has to be read first.
    // A damaged header ends the program here, so this is for tables that must open.
    void OpenAndRead(const dbfwriter::Table& t) {
        Open(t);
        table::ReadTableHeader();
        table::ComputeFieldOffsets();
    }

    // Empty until OpenBytes has run, which tells TearDown whether there is a file to remove.
    std::string path_;
};

// --- The header checks, in their order

struct Rejected {
    // Names the case in the trace and in the failure text; it takes no part in the check.
    const char* what;
    // Changes a fresh, good table before it is written, so each case starts from the same table
    // and carries only its own damage.
    std::function<void(dbfwriter::Table&)> damage;
    // The first line of the report, a regular expression like the reason, so its dots are escaped.
    const char* message;
    // The reason line's words after "tabl: NAME: ", a regular expression.
    const char* reason;
};

// Used as a pattern for the child's output: the doubled backslash leaves \. in the string, which
// matches a full stop and no other character.
const char* const HeaderText = "Error in database header\\.";
const char* const VersionText = "Not a dBASE III database\\.";

// The design's line, then the reason line of the check that failed.
std::string TwoLines(const char* message, const std::string& reason) {
    // The pattern is searched for within the output, so text before or after the two lines does
    // not matter. The name in it is what FileNameAsTyped holds, so a test must assign "people.dbf"
    // before it uses this.
    return std::string(message) + "\ntabl: people\\.dbf: " + reason + "\n";
}

// The order of the checks is pinned by cases with two faults at once: the message has to be that
// of the check which comes first. Swapping two checks in the reader would still refuse these files
// but fail here.
TEST_F(TableReader, RejectsDamagedHeaders) {
    const Rejected cases[] = {
        {"empty file", [](auto& t) { t.CutTo = 0; }, HeaderText, "the file is empty"},
        {"one byte 0x03", [](auto& t) { t.CutTo = 1; }, HeaderText,
         "the header ends at byte 1 of 32"},
        {"31 bytes 0x03", [](auto& t) { t.CutTo = 31; }, HeaderText,
         "the header ends at byte 31 of 32"},
        {"31 bytes, wrong version",
         [](auto& t) {
             // Both the version and the length are wrong. The short file has to win, so the
             // version byte is judged only once all 32 bytes have been read.
             t.Version = 0x01;
             t.CutTo = 31;
         },
         HeaderText, "the header ends at byte 31 of 32"},
        {"version 0x00", [](auto& t) { t.Version = 0x00; }, VersionText,
         "not a \\.dbf table \\(its first byte is 0x00\\)"},
        {"version 0x01", [](auto& t) { t.Version = 0x01; }, VersionText,
         "not a \\.dbf table \\(its first byte is 0x01\\)"},
        {"version 0x05", [](auto& t) { t.Version = 0x05; }, VersionText,
         "not a \\.dbf table \\(its first byte is 0x05\\)"},
        {"version 0xE5", [](auto& t) { t.Version = 0xE5; }, VersionText,
         "not a \\.dbf table \\(its first byte is 0xE5\\)"},
        {"version 0xFF", [](auto& t) { t.Version = 0xFF; }, VersionText,
         "not a \\.dbf table \\(its first byte is 0xFF\\)"},
        {"a text file", [](auto& t) { t.Version = 'T'; }, VersionText,
         "not a \\.dbf table \\(its first byte is 0x54\\)"},
        {"only the 32 header bytes, wrong version",
         [](auto& t) {
             // With exactly 32 bytes the version can be judged, and it is reported although the
             // descriptors that the header length promises are not in the file either.
             t.Version = 0xE5;
             t.CutTo = 32;
         },
         VersionText, "not a \\.dbf table \\(its first byte is 0xE5\\)"},
        // The version is tested before the values that only damage gives.
        {"wrong version and negative header length",
         [](auto& t) {
             t.Version = 0x01;
             t.HeaderLength = -1;
         },
         VersionText, "not a \\.dbf table \\(its first byte is 0x01\\)"},
        {"negative header length", [](auto& t) { t.HeaderLength = -97; }, HeaderText,
         "its header length, -97, is negative"},
        {"negative record length", [](auto& t) { t.RecordLength = -20; }, HeaderText,
         "its record length is -20"},
        {"record length 0", [](auto& t) { t.RecordLength = 0; }, HeaderText,
         "its record length is 0"},
        {"negative record count", [](auto& t) { t.RecordCount = -1; }, HeaderText,
         "its record count, -1, is negative"},
        {"record count 0x80000000",
         [](auto& t) { t.RecordCount = static_cast<std::int32_t>(0x80000000u); }, HeaderText,
         "its record count, -2147483648, is negative"},
        {"fields one byte longer than the record", [](auto& t) { t.RecordLength = 19; }, HeaderText,
         "field 3 \\(OK\\) runs past the record's 19 bytes"},
        {"a field without a name past the record",
         [](auto& t) {
             // Without a name the reason says "field 3" alone, with no empty parentheses after it.
             // The fields need 20 bytes, one more than the 19 set here.
             t.Fields.back().Name = "";
             t.RecordLength = 19;
         },
         HeaderText, "field 3 runs past the record's 19 bytes"},
        // 258 fields of 255 bytes: a 16-bit sum would wrap to 254 and fit.
        {"field lengths past 65535 in all",
         [](auto& t) {
             t.Fields.assign(258, {"WIDE", 'C', 255, 0});
             // The three records were made for the old fields, so they are dropped along with
             // them.
             t.Records.clear();
             // Counting the deletion flag, field 1 ends at byte 256 and fits in 300, while field 2
             // ends at 511. The check therefore has to name field 2, the first that runs over, and
             // not the last one.
             t.RecordLength = 300;
         },
         HeaderText, "field 2 \\(WIDE\\) runs past the record's 300 bytes"},
        {"file ends inside descriptor 2", [](auto& t) { t.CutTo = 32 + 32 + 20; }, HeaderText,
         "the header ends at byte 84 of 129"},
        {"file ends right after descriptor 2", [](auto& t) { t.CutTo = 32 + 64; }, HeaderText,
         "the header ends at byte 96 of 129"},
        // Descriptor 4 is the 0x0D and the 0x1A, and the file's end.
        {"header length claims a fourth descriptor past the end",
         [](auto& t) {
             // Without records the file is the 129-byte header and the end mark, 130 bytes in all.
             t.Records.clear();
             // 161 is 32 + 4 x 32 + 1, so the count comes to (161 - 33) / 32 = 4. Descriptor 4
             // would start at byte 128, where only two bytes are left.
             t.HeaderLength = 161;
         },
         HeaderText, "the header ends at byte 130 of 161"},
    };
    // The reports then name the table "people.dbf" and not the temporary path, which differs from
    // run to run.
    errors::FileNameAsTyped.Assign("people.dbf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dbfwriter::Table t = People();
        c.damage(t);
        Open(t);
        // The refusal ends the program, so it runs in a child process. The parent's handle and
        // globals stay as Open left them, and the loop can go on to the next case.
        EXPECT_EXIT(table::ReadTableHeader(), ::testing::ExitedWithCode(1),
                    TwoLines(c.message, c.reason))
            << c.what;
        // Only the child ended; the parent still holds the file open and closes it before the next
        // case reuses TableFile and the path.
        runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
    }
}

// The accepting side of the limit: 19 bytes are refused in the test above, while 20, the exact
// sum, must pass. A check written with the wrong comparison would fail one of the two.
TEST_F(TableReader, AcceptsFieldsThatFillTheRecordExactly) {
    dbfwriter::Table t = People();
    t.RecordLength = 20; // 1 + 10 + 8 + 1
    OpenAndRead(t);
    EXPECT_EQ(table::FieldCount, 3);
    t.RecordLength = 4000; // room to spare is fine
    OpenAndRead(t);
    EXPECT_EQ(table::TableHeader.RecordLength, 4000);
}

// --- Field count from HeaderLength

TEST_F(TableReader, CountsFieldsFromHeaderLengthAndReadsOnlyThoseDescriptors) {
    struct Case {
        std::int16_t headerLength;
        // Signed, because header lengths below 2 give a count of -1.
        std::int16_t fields;
    };
    // The count is (HeaderLength - 33) / 32, cut toward zero. Thus 0 gives -33 / 32 = -1, 2 gives
    // -31 / 32 = 0, 64 gives 31 / 32 = 0 and 65 gives 32 / 32 = 1. A division that rounds down
    // would turn the 0 for lengths 2 and 32 into -1.
    const Case cases[] = {{0, -1}, {1, -1}, {2, 0},  {32, 0}, {33, 0},
                          {64, 0}, {65, 1}, {96, 1}, {97, 2}, {129, 3}};
    for (const auto& c : cases) {
        dbfwriter::Table t = People();
        t.HeaderLength = c.headerLength;
        Open(t);
        // The counters run on across files and tests, so only the difference over the call can be
        // compared.
        std::uint64_t readsBefore = runtime::FileStats.Reads;
        table::ReadTableHeader();
        table::ComputeFieldOffsets();
        EXPECT_EQ(table::FieldCount, c.fields) << "HeaderLength=" << c.headerLength;
        // Counts of 0 and -1 read no descriptor. The -1 must be caught before the cast, which
        // would make a huge unsigned number of it.
        std::uint64_t descriptorReads = c.fields > 0 ? static_cast<std::uint64_t>(c.fields) : 0;
        // One read takes the 32 header bytes and one more takes each descriptor, so descriptors
        // beyond the count are never touched even though the file holds three.
        EXPECT_EQ(runtime::FileStats.Reads - readsBefore, 1 + descriptorReads)
            << "HeaderLength=" << c.headerLength;
        runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
    }
}

TEST_F(TableReader, AssemblesHeaderFieldsLittleEndian) {
    dbfwriter::Table t = People();
    t.Year = 126;
    t.Month = 12;
    t.Day = 31;
    // Four different bytes, so that any wrong order in putting them together gives a different
    // number. The file still holds only the three small records.
    t.RecordCount = 0x01020304;
    t.RecordLength = 0x0102;
    OpenAndRead(t);
    const auto& h = table::TableHeader;
    EXPECT_EQ(h.Version, 0x03);
    EXPECT_EQ(h.UpdateYear, 126);
    EXPECT_EQ(h.UpdateMonth, 12);
    EXPECT_EQ(h.UpdateDay, 31);
    // CountedRecords keeps the number as the header gives it, while RecordCount is limited to the
    // records really in the file.
    EXPECT_EQ(h.CountedRecords, 0x01020304);
    // Not one whole record of 258 bytes is in the file.
    EXPECT_EQ(h.RecordCount, 0);
    EXPECT_EQ(h.HeaderLength, 129);
    EXPECT_EQ(h.RecordLength, 0x0102);
    // The raw bytes are kept beside the decoded values. The count starts at byte 4 with its lowest
    // byte, 0x04, and ends at byte 7 with its highest, 0x01.
    EXPECT_EQ(h.Bytes[4], 0x04);
    EXPECT_EQ(h.Bytes[7], 0x01);
}

TEST_F(TableReader, TakesDescriptorFieldsApart) {
    dbfwriter::Table t;
    // The second name takes all eleven bytes of the name field, which leaves no room for a NUL.
    // Its length of 255 would come out as -1 if the byte were read as signed.
    t.Fields = {{"AMOUNT", 'N', 12, 2}, {"ELEVENCHARS", 'X', 255, 0}};
    OpenAndRead(t);
    ASSERT_EQ(table::FieldCount, 2);
    // Descriptors count from 1, like fields, offsets and the record buffer.
    const auto& a = table::Descriptors[1];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.FieldName.data()), 6), "AMOUNT");
    EXPECT_EQ(a.FieldName[6], 0);
    EXPECT_EQ(a.FieldType, 'N');
    EXPECT_EQ(a.FieldLength, 12);
    EXPECT_EQ(a.FieldDecimals, 2);
    const auto& b = table::Descriptors[2];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.FieldName.data()), 11), "ELEVENCHARS");
    EXPECT_EQ(b.FieldType, 'X');
    EXPECT_EQ(b.FieldLength, 255);
    EXPECT_EQ(b.Bytes[16], 255);
    // The name up to its NUL, all the bytes without one.
    EXPECT_EQ(table::FieldName(a), "AMOUNT");
    EXPECT_EQ(table::FieldName(b), "ELEVENCHARS");
    // A descriptor built in memory, since no dBASE III file can hold a name this long. With no NUL
    // anywhere, FieldName has to stop at the array's end.
    table::FieldDescriptor full;
    full.FieldName.fill('n');
    EXPECT_EQ(table::FieldName(full), std::string(table::MaxNameSize, 'n'));
    // A NUL in first place gives an empty name, whatever stands behind it.
    full.FieldName[0] = 0;
    EXPECT_EQ(table::FieldName(full), "");
}

// --- Offsets and capacities

TEST_F(TableReader, ComputesOffsetsFromFieldLengths) {
    OpenAndRead(People());
    // The first field comes after the deletion flag at 1, so it starts at 2. Each later one adds
    // the length before it: 2 + 10 = 12, then 12 + 8 = 20.
    EXPECT_EQ(table::FieldOffsets[1], 2);
    EXPECT_EQ(table::FieldOffsets[2], 12);
    EXPECT_EQ(table::FieldOffsets[3], 20);
}

// A dBASE III header's lengths are signed 16-bit: at most 1022 fields in a
// header of 32767 bytes, and records of 32767 bytes.
constexpr int Dbase3MaxFields = 1022;
constexpr int Dbase3MaxRecordLength = 32767;

// 1022 fields take a header of 32 + 32 x 1022 + 1 = 32737 bytes. One more would need 32769, past
// the 32767 that a signed 16-bit length can give.
TEST_F(TableReader, OpensTheMostFieldsTheFormatCanDescribe) {
    dbfwriter::Table t;
    for (int i = 1; i <= Dbase3MaxFields; ++i)
        t.Fields.push_back({"F" + std::to_string(i), 'C', 1, 0});
    std::string record(Dbase3MaxFields, 'a');
    // Only the last byte differs, so the read at the end proves that the last offset is right and
    // that the whole record arrived.
    record.back() = 'z';
    t.Records = {record};
    OpenAndRead(t);
    ASSERT_EQ(table::FieldCount, Dbase3MaxFields);
    // With fields of one byte, field i stands at i + 1, so field 1022 is at 1023.
    EXPECT_EQ(table::FieldOffsets[Dbase3MaxFields], Dbase3MaxFields + 1);
    table::ReadRecord(1);
    EXPECT_EQ(Field(Dbase3MaxFields), "z");
}

TEST_F(TableReader, ReadsTheLongestRecordTheFormatCanDescribe) {
    // 128 fields of 255 and one of 126: 32766 bytes after the deletion flag.
    dbfwriter::Table t;
    // 128 x 255 + 126 = 32766, and the deletion flag makes it 32767.
    t.Fields.assign(128, {"WIDE", 'C', 255, 0});
    t.Fields.push_back({"REST", 'C', 126, 0});
    // The writer's records leave out the deletion flag, hence one byte less than the record
    // length.
    std::string record(Dbase3MaxRecordLength - 1, 'x');
    record.back() = 'E';
    // The second record gives ten bytes only and the rest is blank on reading. Read after the full
    // one, it shows that nothing of record 1 stays in the buffer.
    t.Records = {record, std::string(10, 'y')};
    OpenAndRead(t);
    ASSERT_EQ(table::TableHeader.RecordLength, Dbase3MaxRecordLength);
    EXPECT_EQ(table::FieldOffsets[129], 2 + 128 * 255);
    table::ReadRecord(1);
    // The buffer counts from 1, so the record's last byte is at the index equal to the record
    // length, and the buffer must be at least one byte larger than the longest record.
    EXPECT_EQ(table::RecordBuffer[Dbase3MaxRecordLength], 'E');
    table::ReadRecord(2);
    EXPECT_EQ(table::RecordBuffer[2], 'y');
    EXPECT_EQ(table::RecordBuffer[Dbase3MaxRecordLength], ' ');
}

// --- Records

TEST_F(TableReader, ReadsEachRecordFromItsPlace) {
    OpenAndRead(People());
    struct Case {
        std::int32_t n;
        const char* name;
        const char* born;
    };
    // Out of order on purpose: a reader that went on from where the last read ended would return
    // the wrong record.
    const Case cases[] = {{3, "Cy        ", "20011231"},
                          {1, "Ann       ", "19920504"},
                          {2, "Bob       ", "19800101"}};
    for (const auto& c : cases) {
        table::ReadRecord(c.n);
        EXPECT_EQ(Field(1), c.name) << "record " << c.n;
        EXPECT_EQ(Field(2), c.born) << "record " << c.n;
        EXPECT_EQ(table::RecordBuffer[1], ' ') << "record " << c.n;
    }
}

TEST_F(TableReader, ReadsAMemoTableLikeAPlainOne) {
    // 0x83 is the dBASE III version byte of a table with a memo file. The layout is the same, so
    // every expected value has to be the same for both.
    for (std::uint8_t version : {std::uint8_t{0x03}, std::uint8_t{0x83}}) {
        dbfwriter::Table t = People();
        t.Version = version;
        OpenAndRead(t);
        EXPECT_EQ(table::FieldCount, 3) << "version " << int(version);
        EXPECT_EQ(table::FieldOffsets[3], 20) << "version " << int(version);
        table::ReadRecord(2);
        EXPECT_EQ(Field(1), "Bob       ") << "version " << int(version);
        EXPECT_EQ(Field(3), "F") << "version " << int(version);
        runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
    }
}

TEST_F(TableReader, ReadsDeletedRecordsLikeOthers) {
    dbfwriter::Table t = People();
    t.Deleted = {false, true, false};
    OpenAndRead(t);
    table::ReadRecord(2);
    // The star marks a deleted record. ReadRecord neither skips it nor treats it as an error;
    // whoever uses the buffer has to look at the flag.
    EXPECT_EQ(table::RecordBuffer[1], '*');
    EXPECT_EQ(Field(1), "Bob       ");
    table::ReadRecord(3);
    EXPECT_EQ(table::RecordBuffer[1], ' ');
    EXPECT_EQ(Field(1), "Cy        ");
}

TEST_F(TableReader, FailsOnlyWhenAMissingRecordIsRead) {
    dbfwriter::Table t = People();
    // The header claims two records more than the file holds. Opening must still succeed, and only
    // a read past the third may fail.
    t.RecordCount = 5;
    // Without the end mark the file stops exactly after record 3, so the read of record 4 finds no
    // byte at all.
    t.EndOfFileMarker = false;
    OpenAndRead(t);
    // The good reads run in the child too, and the line printed after them proves that the program
    // ended at record 4 and not earlier.
    EXPECT_EXIT(
        {
            for (std::int32_t n = 1; n <= 3; ++n)
                table::ReadRecord(n);
            std::fputs("read 1 to 3\n", stderr);
            table::ReadRecord(4);
        },
        ::testing::ExitedWithCode(1),
        "read 1 to 3\n.*Data record read error\\. Database possibly corrupt\\.");
}

TEST_F(TableReader, FailsOnARecordCutShort) {
    dbfwriter::Table t = People();
    t.EndOfFileMarker = false;
    // The header, two whole records and 19 of the 20 bytes of the third: short by a single byte,
    // the closest a cut record comes to a whole one.
    t.CutTo = 129 + 2 * 20 + 19;
    OpenAndRead(t);
    table::ReadRecord(2);
    EXPECT_EQ(Field(1), "Bob       ");
    EXPECT_EXIT(table::ReadRecord(3), ::testing::ExitedWithCode(1),
                "Data record read error\\. Database possibly corrupt\\.");
}

TEST_F(TableReader, ReadsRecordsPastTwoGibibytesAtTheirPlace) {
    // 70000 records of 32767 bytes: the last starts near 2.29e9, past what a
    // 32-bit product holds. The file is sparse apart from that one record.
    constexpr std::int32_t Count = 70000;
    dbfwriter::Table t;
    t.Fields = {{"TAG", 'C', 10, 0}};
    t.RecordLength = Dbase3MaxRecordLength;
    t.RecordCount = Count;
    t.EndOfFileMarker = false;
    Open(t);
    // The header is read while the file holds no record yet. The test therefore also needs
    // ReadRecord to go to the place it is asked for, without stopping at RecordCount.
    table::ReadTableHeader();
    table::ComputeFieldOffsets();
    // The braces make the first factor 64-bit, so the product is too: 69999 x 32767 = 2293657233,
    // above the 2147483647 that a signed 32-bit number holds.
    std::int64_t last =
        std::int64_t{Count - 1} * Dbase3MaxRecordLength + table::TableHeader.HeaderLength;
    ASSERT_GT(last, std::int64_t{0x7FFFFFFF});
    // A second handle on the same file, for writing, as the reader's own is open for reading only.
    // "r+b" keeps the header in place, where "wb" would empty the file.
    std::FILE* f = std::fopen(path_.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::string record(Dbase3MaxRecordLength, ' ');
    // Starts at 1 to keep the blank deletion flag, and fills the ten bytes of the field exactly.
    record.replace(1, 10, "LAST RECRD");
    // fseeko takes an off_t, where fseek's long may be only 32 bits wide. Writing beyond the end
    // leaves a hole, so the file takes little room on a file system that supports them.
    ASSERT_EQ(fseeko(f, last, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(record.data(), 1, record.size(), f), record.size());
    // Closing writes out what stdio still buffers, so that the child finds the record when it
    // reads through the other handle.
    std::fclose(f);
    // In a child: a record looked for at a wrapped position ends the program.
    EXPECT_EXIT(
        {
            table::ReadRecord(Count);
            std::fprintf(stderr, "[%s]\n", Field(1).c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "\\[LAST RECRD\\]");
}

TEST_F(TableReader, HoldsTheTableOpenForReadingOnly) {
    OpenAndRead(People());
    // Linux lists the flags of an open descriptor here, so the test sees how the file was really
    // opened and not what the code asked for.
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(table::TableFile.Handle));
    std::string key;
    std::string flags;
    // Stops with the "flags:" key just read, so the next word is its value. If the key is missing
    // the stream fails, and the ASSERT below reports that.
    while (info >> key && key != "flags:")
        ;
    ASSERT_TRUE(info >> flags) << "no flags in fdinfo";
    // The value is written in octal, hence the base 8. O_ACCMODE leaves only the access mode, so
    // other flags on the descriptor do not disturb the comparison.
    EXPECT_EQ(std::stoi(flags, nullptr, 8) & O_ACCMODE, O_RDONLY) << "flags " << flags;
}

// --- The dialects after dBASE III

// People() in the layout of Version: the writer lays a table out by its
// version byte (32-byte descriptors, Visual FoxPro's backlink, or dBASE
// 7's 68-byte header and 48-byte descriptors).
dbfwriter::Table PeopleIn(std::uint8_t version) {
    dbfwriter::Table t = People();
    t.Version = version;
    return t;
}

// Fields count from 1, in the order the reader keeps them, which for Visual FoxPro can differ from
// the order in the file.
std::string Name(int i) {
    return std::string(table::FieldName(table::Descriptors[static_cast<std::size_t>(i)]));
}

// Every byte value: the seventeen of the dialects open with their layout
// and the same three fields (dBASE II's 0x02 in its own); every other byte
// is refused as before.
TEST_F(TableReader, OpensTheVersionBytesOfEveryDialectAndRefusesTheRest) {
    using K = table::DialectKind;
    struct Known {
        std::uint8_t version;
        K kind;
    };
    const Known known[] = {
        {0x03, K::Dbase3},       {0x83, K::Dbase3},       {0x43, K::Dbase4},
        {0x63, K::Dbase4},       {0x7B, K::Dbase4},       {0x8B, K::Dbase4},
        {0xCB, K::Dbase4},       {0x04, K::Dbase7},       {0x8C, K::Dbase7},
        {0xF5, K::FoxPro2},      {0xFB, K::FoxPro2},      {0x30, K::VisualFoxPro},
        {0x31, K::VisualFoxPro}, {0x32, K::VisualFoxPro}, {0x02, K::Dbase2},
    };
    for (int b = 0; b < 256; ++b) {
        const auto version = static_cast<std::uint8_t>(b);
        // Stays null for a byte that is not in the table, and that alone decides below whether the
        // version must be refused.
        const Known* k = nullptr;
        for (const Known& c : known)
            if (c.version == version)
                k = &c;
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", b);
        SCOPED_TRACE(std::string("version ") + hex);
        Open(PeopleIn(version));
        if (k == nullptr) {
            // Only the first line is checked, as no file name is assigned in this test.
            EXPECT_EXIT(table::ReadTableHeader(), ::testing::ExitedWithCode(1), VersionText)
                << "version " << b;
        } else {
            table::ReadTableHeader();
            table::ComputeFieldOffsets();
            EXPECT_EQ(table::Dialect.Kind, k->kind) << "version " << b;
            EXPECT_EQ(table::FieldCount, 3) << "version " << b;
            // The last record is found only if both the header length and the record length were
            // taken from the right place, so this one read checks the layout as well.
            table::ReadRecord(3);
            EXPECT_EQ(Field(1), "Cy        ") << "version " << b;
            EXPECT_EQ(Field(2), "20011231") << "version " << b;
        }
        runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
    }
}

// Each later layout's header checks: a good header opens; a header or a
// file that ends inside a descriptor, a missing terminator, a field past
// the record's end are "Error in database header.".
TEST_F(TableReader, ChecksTheHeaderOfEachLaterLayout) {
    struct Layout {
        const char* name;
        std::uint8_t version;
        // Where the first descriptor starts. With the size below it gives every cut: descriptor n
        // starts at descriptorsAt + (n - 1) x descriptorSize.
        std::int32_t descriptorsAt;
        std::int32_t descriptorSize;
    };
    const Layout layouts[] = {{"dBASE IV", 0x8B, 32, 32},
                              {"FoxPro 2", 0xF5, 32, 32},
                              {"Visual FoxPro", 0x30, 32, 32},
                              {"dBASE 7", 0x04, 68, 48}};
    struct Damage {
        const char* what;
        std::function<void(dbfwriter::Table&, const Layout&)> damage;
        // When true the table has to open and the reason is never called, which is why it may be
        // null.
        bool opens;
        // The reason line's words, a regular expression, from the layout
        // and the damaged table's header length.
        std::function<std::string(const Layout&, std::int32_t)> reason;
    };
    // One 64-bit parameter takes the sums of every case. The reasons capture it by reference,
    // which holds because they are called only within this test.
    auto num = [](std::int64_t n) { return std::to_string(n); };
    const Damage damages[] = {
        {"good", [](auto&, const auto&) {}, true, nullptr},
        {"file ends inside descriptor 2",
         [](auto& t, const auto& l) { t.CutTo = l.descriptorsAt + l.descriptorSize + 20; }, false,
         [&](const Layout& l, std::int32_t hl) {
             // Byte 84 in the 32-byte layouts and 68 + 48 + 20 = 136 in dBASE 7.
             return "the header ends at byte " + num(l.descriptorsAt + l.descriptorSize + 20) +
                    " of " + num(hl);
         }},
        {"file ends right after descriptor 3, no terminator",
         [](auto& t, const auto& l) { t.CutTo = l.descriptorsAt + 3 * l.descriptorSize; }, false,
         [&](const Layout& l, std::int32_t hl) {
             // All three descriptors are whole, ending at 128 or at 68 + 144 = 212, but the file
             // stops where the 0x0D should be. These layouts need the mark, so this is a cut
             // header and not a complete one.
             return "the header ends at byte " + num(l.descriptorsAt + 3 * l.descriptorSize) +
                    " of " + num(hl);
         }},
        {"header length ends inside descriptor 3",
         [](auto& t, const auto& l) {
             // Here the file is whole and only the header length is too small: 101 or 169, five
             // bytes into descriptor 3. The reason must speak of the header's length and not of
             // the file's end.
             t.HeaderLength = l.descriptorsAt + 2 * l.descriptorSize + 5;
         },
         false,
         [&](const Layout&, std::int32_t hl) {
             return "field 3 runs past the header's " + num(hl) + " bytes";
         }},
        {"header length ends where the terminator would be",
         [](auto& t, const auto& l) { t.HeaderLength = l.descriptorsAt + 3 * l.descriptorSize; },
         false,
         [&](const Layout&, std::int32_t hl) {
             // Lengths 128 and 212 hold the three descriptors exactly, with the 0x0D just outside.
             // It is in the file, but the search may not go beyond the header.
             return "its fields have no end mark \\(0x0D\\) within the header's " + num(hl) +
                    " bytes";
         }},
        // Blanks read as descriptors up to the header's end.
        {"no terminator before the header's end",
         [](auto& t, const auto&) {
             t.Terminator = false;
             // 100 is no multiple of either descriptor size (3 x 32 + 4 and 2 x 48 + 4), and a
             // blank is never taken for the 0x0D.
             t.AfterTerminator = std::string(100, ' ');
         },
         false,
         [&](const Layout&, std::int32_t hl) {
             // Which of the two reasons comes depends on how many bytes remain after the last
             // whole descriptor, and that differs by layout, so either is accepted.
             return "(field [0-9]+ runs past the header's " + num(hl) +
                    " bytes|its fields have no end mark \\(0x0D\\) within the header's " + num(hl) +
                    " bytes)";
         }},
        {"header length shorter than the first descriptor",
         [](auto& t, const auto& l) { t.HeaderLength = l.descriptorsAt - 1; }, false,
         [&](const Layout&, std::int32_t hl) {
             // Length 31 or 67 leaves no room for even one descriptor. The reader must not start
             // on one there, and reports the missing mark instead.
             return "its fields have no end mark \\(0x0D\\) within the header's " + num(hl) +
                    " bytes";
         }},
        {"a field one byte past the record", [](auto& t, const auto&) { t.RecordLength = 19; },
         false,
         [](const Layout&, std::int32_t) {
             return std::string("field 3 \\(OK\\) runs past the record's 19 bytes");
         }},
        {"record length 0", [](auto& t, const auto&) { t.RecordLength = 0; }, false,
         [](const Layout&, std::int32_t) { return std::string("its record length is 0"); }},
        {"header length of the terminator alone, 32 + 32n + 1 in the 32-byte layouts",
         [](auto& t, const auto& l) {
             t.Backlink.clear();
             // The smallest header that is complete: 129 bytes, or 213 in dBASE 7, with nothing
             // after the mark.
             t.HeaderLength = l.descriptorsAt + 3 * l.descriptorSize + 1;
         },
         true, nullptr},
    };
    errors::FileNameAsTyped.Assign("people.dbf");
    for (const Layout& l : layouts) {
        for (const Damage& d : damages) {
            SCOPED_TRACE(std::string(l.name) + ": " + d.what);
            dbfwriter::Table t = PeopleIn(l.version);
            d.damage(t, l);
            // Records start at the header length, wherever that is.
            std::string bytes = dbfwriter::Bytes(t);
            // Setting HeaderLength changes only the number in the header; the writer still puts
            // the records behind its own full header. For a table that has to open, the file is
            // put together again so that the records start where the number says.
            if (d.opens && t.HeaderLength) {
                dbfwriter::Table whole = t;
                // Unset, the length is the writer's own, which gives a consistent file to take the
                // records from.
                whole.HeaderLength.reset();
                const std::string full = dbfwriter::Bytes(whole);
                // Counted from the end, because the header's size differs by layout: three records
                // of 20 bytes and the end mark are the last 61 bytes.
                const std::size_t records = full.size() - 3 * 20 - 1;
                bytes = bytes.substr(0, static_cast<std::size_t>(*t.HeaderLength)) +
                        full.substr(records);
            }
            OpenBytes(bytes);
            if (d.opens) {
                table::ReadTableHeader();
                table::ComputeFieldOffsets();
                EXPECT_EQ(table::FieldCount, 3);
                table::ReadRecord(2);
                EXPECT_EQ(Field(1), "Bob       ");
                EXPECT_EQ(Field(3), "F");
            } else {
                // Read back from the file's bytes 8 and 9, since HeaderLength is unset in most
                // cases and the writer then chooses the number that the reason will quote.
                const std::int32_t hl = table::Le16(
                    {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, 8);
                EXPECT_EXIT(table::ReadTableHeader(), ::testing::ExitedWithCode(1),
                            TwoLines(HeaderText, d.reason(l, hl)));
            }
            runtime::CloseFile(table::TableFile);
            (void)runtime::IOResult();
        }
    }
}

TEST_F(TableReader, RefusesADbase7HeaderCutInsideItsSixtyEightBytes) {
    // From 32 bytes on the version byte is known and is a good one, but dBASE 7 needs 68 bytes
    // before its descriptors. The cuts take both ends of that gap and one point between.
    for (std::size_t cut : {32u, 33u, 50u, 67u}) {
        dbfwriter::Table t = PeopleIn(0x04);
        t.CutTo = cut;
        Open(t);
        EXPECT_EXIT(table::ReadTableHeader(), ::testing::ExitedWithCode(1), HeaderText)
            << "cut to " << cut;
        runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
    }
}

// The later dialects count their fields up to the terminator, never as
// (HeaderLength - 33) div 32: Visual FoxPro's 263-byte backlink and dBASE
// 7's properties block are no fields, and the records start at the
// header length.
TEST_F(TableReader, CountsTheLaterDialectsFieldsUpToTheTerminator) {
    struct Case {
        const char* what;
        std::uint8_t version;
        std::string backlink;
        std::string after;
        std::int32_t headerLength;
    };
    // A count by length would be wrong here: Visual FoxPro's 392 bytes give (392 - 33) / 32 = 11
    // and dBASE 7's 725 give 21, where the table has three fields.
    const Case cases[] = {
        {"Visual FoxPro, the backlink of its database", 0x30, "northwind.dbc", "",
         32 + 96 + 1 + 263},
        {"Visual FoxPro, an empty backlink", 0x31, "", "", 32 + 96 + 1 + 263},
        {"dBASE IV, 32 + 32n + 2", 0x8B, "", std::string(1, '\0'), 32 + 96 + 2},
        {"FoxPro 2, 32 + 32n + 2", 0xF5, "", std::string(1, '\0'), 32 + 96 + 2},
        {"dBASE 7, a properties block of 512 bytes", 0x8C, "", std::string(511, '\0') + "\x1A",
         68 + 144 + 1 + 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dbfwriter::Table t = PeopleIn(c.version);
        t.Backlink = c.backlink;
        t.AfterTerminator = c.after;
        OpenAndRead(t);
        EXPECT_EQ(table::TableHeader.HeaderLength, c.headerLength);
        EXPECT_EQ(table::FieldCount, 3);
        // Both counts agree because no field is hidden; they part only when Visual FoxPro has
        // system fields.
        EXPECT_EQ(table::StoredFieldCount, 3);
        EXPECT_EQ(Name(3), "OK");
        table::ReadRecord(1);
        // A read that started in the block after the mark would most likely show here, as a byte
        // other than a blank in the flag's place.
        EXPECT_EQ(table::RecordBuffer[1], ' ');
        EXPECT_EQ(Field(1), "Ann       ");
        table::ReadRecord(3);
        EXPECT_EQ(Field(3), "T");
        runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
    }
}

// A dBASE III table keeps the design's count whatever follows its
// descriptors: the zeros of a backlink become eight empty fields.
TEST_F(TableReader, CountsADbase3TableWithABacklinkAsTheDesignDoes) {
    dbfwriter::Table t = People();
    // The version byte stays 0x03, and only the layout is forced, so the reader must go by the
    // version and not by what the header looks like.
    t.HeaderLayout = dbfwriter::Layout::Vfp;
    OpenAndRead(t);
    // (392 - 33) / 32 = 11: the three real fields and eight made from what follows them.
    EXPECT_EQ(table::FieldCount, (32 + 96 + 1 + 263 - 33) / 32);
    // Descriptor 4 starts at byte 128, on the end mark itself, which dBASE III's count does not
    // look for.
    EXPECT_EQ(table::Descriptors[4].FieldName[0], 0x0D);
    // A length of zero adds nothing to the offsets, so the extra fields pass the check against the
    // record length and the real ones stay in place.
    EXPECT_EQ(table::Descriptors[5].FieldLength, 0);
    table::ReadRecord(2);
    EXPECT_EQ(Field(1), "Bob       ");
}

TEST_F(TableReader, ReadsDbase7sThousandAndTwentyFourFieldsWithLongNames) {
    constexpr int Count = 1024;
    dbfwriter::Table t;
    t.Version = 0x04;
    t.DriverName = "DB437US0";
    for (int i = 1; i <= Count; ++i) {
        std::string name = "field number " + std::to_string(i);
        // Brings every name to exactly 31 characters, far beyond the eleven bytes of the older
        // layouts.
        name.resize(31, 'x');
        t.Fields.push_back(
            {name, i % 2 == 0 ? 'I' : 'C', static_cast<std::uint16_t>(i % 2 ? 3 : 4), 0});
    }
    std::string record;
    // Odd fields hold text such as "c3." and even ones a four-byte integer, so an offset that is
    // wrong by even one byte shows up in the content.
    for (int i = 1; i <= Count; ++i)
        record += i % 2 == 0 ? dbfwriter::FlippedInt32(-i)
                             : std::string("c") + std::to_string(i % 10) + ".";
    t.Records = {record};
    OpenAndRead(t);
    ASSERT_EQ(table::FieldCount, Count);
    // 68 + 49152 + 1 = 49221 is more than a signed 16-bit number holds, so this dialect's header
    // length has to be read as unsigned.
    EXPECT_EQ(table::TableHeader.HeaderLength, 68 + 48 * Count + 1);
    EXPECT_EQ(std::string(table::LanguageDriverName.View()), "DB437US0");
    EXPECT_EQ(Name(1), "field number 1" + std::string(17, 'x'));
    EXPECT_EQ(Name(Count), "field number 1024" + std::string(14, 'x'));
    EXPECT_EQ(table::Descriptors[Count].FieldType, 'I');
    EXPECT_EQ(table::Descriptors[Count].Kind, table::FieldKind::FlippedInteger);
    // Before field 1024 stand 512 fields of 3 bytes and 511 of 4, so it starts at 2 + 1536 + 2044
    // = 3582.
    EXPECT_EQ(table::FieldOffsets[Count], 2 + 512 * 3 + 511 * 4);
    table::ReadRecord(1);
    EXPECT_EQ(Field(Count - 1), "c3.");
    const auto* b = table::RecordBuffer.data() + table::FieldOffsets[Count];
    // Built with a length of 4, because the integer's bytes may include a NUL that would end a C
    // string early.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 4), dbfwriter::FlippedInt32(-Count));
}

TEST_F(TableReader, TakesDbase7DescriptorsApart) {
    dbfwriter::Table t;
    t.Version = 0x8C;
    t.DriverName = "DBWINUS0";
    t.Fields = {{"Length CM", 'N', 12, 3}, {"a name of thirty-one characters", '@', 8, 0}};
    OpenAndRead(t);
    ASSERT_EQ(table::FieldCount, 2);
    EXPECT_EQ(Name(1), "Length CM");
    EXPECT_EQ(table::Descriptors[1].FieldType, 'N');
    EXPECT_EQ(table::Descriptors[1].FieldLength, 12);
    EXPECT_EQ(table::Descriptors[1].FieldDecimals, 3);
    EXPECT_EQ(Name(2), "a name of thirty-one characters");
    EXPECT_EQ(table::Descriptors[2].Kind, table::FieldKind::Timestamp);
    EXPECT_EQ(std::string(table::LanguageDriverName.View()), "DBWINUS0");
    EXPECT_EQ(table::FieldOffsets[2], 14);
}

// FoxPro and Visual FoxPro take a C field's byte 17 as its length's high
// byte; dBASE keeps it as the decimals, and no other type has it.
TEST_F(TableReader, TakesAFoxProCharacterFieldsHighLengthByte) {
    struct Case {
        std::uint8_t version;
        char type;
        std::uint16_t length; // as the writer puts it: 300 is 44 + 256 x 1
        std::uint8_t writtenDecimals;
        // What the reader must make of the two bytes, as against the length and decimals given to
        // the writer above.
        std::uint16_t fieldLength;
        std::uint8_t decimals;
    };
    // The same file bytes, 44 and 1, mean length 300 in the FoxPro dialects and length 44 with one
    // decimal in dBASE. The 'N' case keeps its 2 decimals even in FoxPro, where a high byte would
    // make the length 12 + 2 x 256.
    const Case cases[] = {
        {0xF5, 'C', 300, 0, 300, 0}, {0x30, 'C', 300, 0, 300, 0}, {0xFB, 'C', 254, 0, 254, 0},
        {0x8B, 'C', 300, 0, 44, 1},  {0x03, 'C', 300, 0, 44, 1},  {0xF5, 'N', 12, 2, 12, 2},
        {0x30, 'C', 20, 0, 20, 0},
    };
    for (const Case& c : cases) {
        dbfwriter::Table t;
        t.Version = c.version;
        t.Fields = {{"LONG", c.type, c.length, c.writtenDecimals}, {"AFTER", 'C', 5, 0}};
        // Laid out by the length the reader should find, so "after" stands where field 2 is
        // expected: at 302 for a length of 300 and at 46 for 44.
        t.Records = {std::string(c.fieldLength, 'L') + "after"};
        OpenAndRead(t);
        const std::string ctx = "version " + std::to_string(c.version) + " " + c.type;
        EXPECT_EQ(table::Descriptors[1].FieldLength, c.fieldLength) << ctx;
        EXPECT_EQ(table::Descriptors[1].FieldDecimals, c.decimals) << ctx;
        EXPECT_EQ(table::FieldOffsets[2], 2 + c.fieldLength) << ctx;
        table::ReadRecord(1);
        EXPECT_EQ(Field(2), "after") << ctx;
        runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
    }
}

// Visual FoxPro's hidden fields (_NullFlags, and any field flagged system)
// move after the shown ones, in their order, while every field keeps its
// place in the record; the null and length bits go in stored order.
TEST_F(TableReader, MovesVisualFoxProsHiddenFieldsLastAndKeepsTheirOffsets) {
    dbfwriter::Table t;
    t.Version = 0x32;
    // The last number is the field's flags: 0x01 marks a system field, which is hidden, 0x02 one
    // that may be null, and 0x04 binary data. So A, B and C can be null, and _NullFlags and SYS
    // are hidden.
    t.Fields = {{"A", 'C', 3, 0, 0x02},   {"_NullFlags", '0', 1, 0, 0x05}, {"B", 'V', 6, 0, 0x02},
                {"SYS", 'C', 2, 0, 0x01}, {"C", 'I', 4, 0, 0x06},          {"D", 'N', 5, 2, 0x00}};
    // In stored order, the hidden fields between the shown ones. B's bytes are given with a length
    // because they contain a NUL.
    t.Records = {std::string("aaa") + dbfwriter::NullFlags(1, {0}) +
                 std::string("bbbb\x04\x00", 6) + "ss" + dbfwriter::Int32Le(7) + "12.50"};
    OpenAndRead(t);
    ASSERT_EQ(table::FieldCount, 4);
    ASSERT_EQ(table::StoredFieldCount, 6);
    // Index 0 is a filler in all four arrays, so that they count from 1 like the descriptors.
    const char* order[] = {"", "A", "B", "C", "D", "_NullFlags", "SYS"};
    // Places in the record, not in the new order: A at 2, _NullFlags at 5, B at 6, SYS at 12, C at
    // 14 and D at 18. Offsets added up after the move would be wrong from B on.
    const std::uint16_t offsets[] = {0, 2, 6, 14, 18, 5, 12};
    // Bits are handed out in stored order: A takes 0, B as a 'V' field takes 1 for its length and
    // 2 for null, and C takes 3. -1 means that the field has no such bit.
    const std::int16_t nullBits[] = {-1, 0, 2, 3, -1, -1, -1};
    const std::int16_t lengthBits[] = {-1, -1, 1, -1, -1, -1, -1};
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(Name(i), order[i]) << "field " << i;
        EXPECT_EQ(table::FieldOffsets[static_cast<std::size_t>(i)], offsets[i]) << order[i];
        EXPECT_EQ(table::Descriptors[static_cast<std::size_t>(i)].NullBit, nullBits[i]) << order[i];
        EXPECT_EQ(table::Descriptors[static_cast<std::size_t>(i)].VarLengthBit, lengthBits[i])
            << order[i];
    }
    // The index after the move, where _NullFlags is the first field behind the four shown ones.
    EXPECT_EQ(table::NullFlagsField, 5);
    table::ReadRecord(1);
    EXPECT_EQ(Field(4), "12.50");
    EXPECT_EQ(Field(6), "ss");
    // Bit 0, A's null bit, was set by the writer, and the flags byte is still read from its stored
    // place at 5.
    EXPECT_EQ(table::RecordBuffer[5], 0x01);
}

// Byte 18 is a field's flags in Visual FoxPro only: elsewhere a system
// flag there hides nothing.
TEST_F(TableReader, ReadsFieldFlagsInVisualFoxProOnly) {
    for (std::uint8_t version : {std::uint8_t{0x30}, std::uint8_t{0xF5}, std::uint8_t{0x03}}) {
        dbfwriter::Table t;
        t.Version = version;
        // Forces the same header form on all three versions, so that only the version byte decides
        // how byte 18 is taken.
        t.HeaderLayout = dbfwriter::Layout::Vfp;
        t.Fields = {{"A", 'C', 3, 0, 0x01}, {"B", 'C', 3, 0, 0x06}};
        OpenAndRead(t);
        const bool vfp = version == 0x30;
        // In Visual FoxPro the hidden A moves behind B, so descriptor 1 is B with 0x06. Elsewhere
        // it is still A, and its 0x01 in the file has to be read as no flags.
        EXPECT_EQ(table::Descriptors[1].Flags, vfp ? 0x06 : 0x00) << int(version);
        if (vfp) {
            EXPECT_EQ(table::FieldCount, 1);
            EXPECT_EQ(table::StoredFieldCount, 2);
        } else if (version == 0xF5) {
            // Not checked for 0x03, which counts by the header length and so takes in the
            // backlink: (32 + 64 + 1 + 263 - 33) / 32 = 10.
            EXPECT_EQ(table::FieldCount, 2) << int(version);
        }
        runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
    }
}

// --- Failures of the file services

// The interception, as the program entry installs it, so that a failed
// operation comes back with its code for the report.
void Intercept() {
    // Called only inside the child processes of the death tests, so the traps never reach the
    // parent, where a failure has to stay readable through IOResult.
    errors::ErrorTrapInit();
    errors::RunErrorMessageInit();
}

TEST_F(TableReader, ReportsAFailedHeaderReadWithItsAddress) {
    OpenBytes(dbfwriter::Bytes(People()));
    // Closed beneath the runtime: TableFile still holds the number, so the next operation on it
    // fails as on an invalid handle.
    close(table::TableFile.Handle);
    EXPECT_EXIT(
        {
            Intercept();
            table::ReadTableHeader();
        },
        ::testing::ExitedWithCode(1), "Invalid file handle at address [0-9A-F]{4}:[0-9A-F]{4}");
}

TEST_F(TableReader, ReportsAFailedPositioningWithItsAddress) {
    OpenAndRead(People());
    // The header is already read, so the first operation to fail is the positioning, which
    // ReadRecord does before its read.
    close(table::TableFile.Handle);
    EXPECT_EXIT(
        {
            Intercept();
            table::ReadRecord(1);
        },
        ::testing::ExitedWithCode(1), "Invalid file handle at address [0-9A-F]{4}:[0-9A-F]{4}");
}

// --- Blocks of records, and the numbers of the file

// The first cell of the record at Index in Buffer: "r<record>f1".
std::string FirstCell(const std::vector<std::uint8_t>& buffer, std::size_t index) {
    // Records lie end to end in a block buffer that counts from 0, so the + 1 skips the deletion
    // flag only. In RecordBuffer, which counts from 1, the same cell is at 2.
    const auto length = static_cast<std::size_t>(table::TableHeader.RecordLength);
    const auto* cell = reinterpret_cast<const char*>(buffer.data() + index * length + 1);
    // A cell is ten bytes filled up with blanks, so its text ends at the first one. The view
    // limits the search to the cell.
    return std::string(cell, std::string_view(cell, 10).find(' '));
}

TEST_F(TableReader, PlacesEachRecordAfterTheHeaderIn64Bits) {
    struct Case {
        std::int32_t header;
        std::int32_t length;
        std::int32_t n;
        std::int64_t place;
    };
    constexpr std::int32_t Most = std::numeric_limits<std::int32_t>::max();
    // The place is the header length plus (n - 1) x the record length: record 3 of 21 bytes is at
    // 97 + 42 = 139. The last two cases overflow 32 bits if the product is formed before it is
    // widened.
    const Case cases[] = {
        {97, 21, 1, 97},
        {97, 21, 3, 97 + 2 * 21},
        {65535, 65535, Most, 65535 + std::int64_t{Most - 1} * 65535},
        {32767, 32767, 70000, 32767 + std::int64_t{69999} * 32767},
    };
    for (const Case& c : cases) {
        // Set by hand, with no file open: the place depends on these two lengths and the record
        // number alone.
        table::TableHeader.HeaderLength = c.header;
        table::TableHeader.RecordLength = c.length;
        EXPECT_EQ(table::RecordPlace(c.n), c.place) << "record " << c.n << " of " << c.length;
    }
}

TEST_F(TableReader, ReadsOneRecordWithAPositioningAndOneRead) {
    OpenAndRead(dbfwriter::GridTable(4, 2));
    for (std::int32_t n : {3, 1, 4}) {
        // A copy of the counters, not a reference, or the differences below would always be zero.
        const runtime::FileCounters before = runtime::FileStats;
        table::ReadRecord(n);
        EXPECT_EQ(runtime::FileStats.Seeks - before.Seeks, 1u) << n;
        EXPECT_EQ(runtime::FileStats.Reads - before.Reads, 1u) << n;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&table::RecordBuffer[2]), 4),
                  "r" + std::to_string(n) + "f1");
    }
}

TEST_F(TableReader, ReadsABlockOfWholeRecordsInOneReadAndCountsOnlyTheWholeOnes) {
    // Ten records of 21 bytes; the file cut inside record 8 (7 whole ones).
    dbfwriter::Table t = dbfwriter::GridTable(10, 2);
    t.EndOfFileMarker = false;
    // The end mark is switched off first, because the size is taken from the bytes. 97 + 210 - 47
    // = 260 leaves 163 bytes of records: seven whole ones and 16 bytes of the eighth.
    t.CutTo = dbfwriter::Bytes(t).size() - 2 * 21 - 5;
    OpenAndRead(t);
    ASSERT_EQ(table::TableHeader.RecordLength, 21);
    struct Case {
        std::int32_t first;
        std::int32_t count;
        std::size_t room; // records the buffer holds
        std::int32_t whole;
    };
    // The third case asks for records 5 to 10 and gets 5, 6 and 7. The fifth starts on the cut
    // record and the sixth beyond the file's end: both give 0, which is not an error even with
    // ReadFailure::Report.
    const Case cases[] = {
        {1, 3, 10, 3}, {4, 4, 10, 4}, {5, 6, 10, 3}, {7, 1, 10, 1},
        {8, 1, 10, 0}, {9, 2, 10, 0}, {2, 5, 2, 2}, // only what the buffer holds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.first) + ", " + std::to_string(c.count));
        // The 20 extra bytes are one short of another record, so the reader has to round the
        // buffer's size down to whole records.
        std::vector<std::uint8_t> buffer(c.room * 21 + 20);
        const runtime::FileCounters before = runtime::FileStats;
        const std::int32_t whole =
            table::ReadRecords(c.first, c.count, buffer, table::ReadFailure::Report);
        EXPECT_EQ(whole, c.whole);
        // One read holds for every case, also for those that return no record: a short block is
        // not tried again.
        EXPECT_EQ(runtime::FileStats.Reads - before.Reads, 1u);
        EXPECT_EQ(runtime::FileStats.Seeks - before.Seeks, 1u);
        for (std::int32_t k = 0; k < whole; ++k)
            EXPECT_EQ(FirstCell(buffer, static_cast<std::size_t>(k)),
                      "r" + std::to_string(c.first + k) + "f1");
    }
}

TEST_F(TableReader, LeavesAFailureForTheCallerOrReportsIt) {
    OpenAndRead(dbfwriter::GridTable(5, 2));
    ::close(table::TableFile.Handle);
    std::vector<std::uint8_t> buffer(5 * 21);
    // With Leave the program goes on: the call returns 0 records and the code waits in IOResult.
    // The 0 alone does not tell a failure from the end of the file, so the caller must ask for the
    // code.
    EXPECT_EQ(table::ReadRecords(1, 5, buffer, table::ReadFailure::Leave), 0);
    EXPECT_EQ(runtime::IOResult(), runtime::DosInvalidHandle);
    EXPECT_EXIT(
        {
            Intercept();
            (void)table::ReadRecords(1, 5, buffer, table::ReadFailure::Report);
        },
        ::testing::ExitedWithCode(1), "Invalid file handle at address [0-9A-F]{4}:[0-9A-F]{4}");
    // The descriptor is already closed, so TearDown must not close that number again.
    table::TableFile.Handle = -1;
}

TEST_F(TableReader, FindsHowManyWholeRecordsAShortFileHolds) {
    // 1000 records of 21 bytes whose file ends inside record 638.
    dbfwriter::Table t = dbfwriter::GridTable(1000, 2);
    t.EndOfFileMarker = false;
    // 21097 - 7623 + 20 = 13494 bytes, of which 13397 follow the header: 637 records and 20 of the
    // 21 bytes of record 638.
    t.CutTo = dbfwriter::Bytes(t).size() - 363 * 21 + 20;
    OpenAndRead(t);
    struct Case {
        std::int32_t limit;
        std::int32_t whole;
    };
    // The limits sit around the edge: 637 is the last whole record and 638 the first cut one. With
    // a limit of 0 no read is allowed at all.
    for (const Case& c : {Case{1000, 637}, Case{637, 637}, Case{638, 637}, Case{100, 100},
                          Case{1, 1}, Case{0, 0}}) {
        const runtime::FileCounters before = runtime::FileStats;
        EXPECT_EQ(table::WholeRecordsUpTo(c.limit), c.whole) << "up to " << c.limit;
        // A binary search: one read of (at most) one byte a halving.
        std::uint64_t most = 0;
        // Counts the halvings until nothing is left: 1000, 500, 250, 125, 62, 31, 15, 7, 3, 1 make
        // ten reads at most.
        for (std::int32_t span = c.limit; span > 0; span /= 2)
            ++most;
        EXPECT_LE(runtime::FileStats.Reads - before.Reads, most) << "up to " << c.limit;
        // With no more bytes than reads, and ten reads at most, not even one 21-byte record can
        // have been read whole.
        EXPECT_LE(runtime::FileStats.BytesRead - before.BytesRead,
                  runtime::FileStats.Reads - before.Reads);
    }
}

TEST(FileNumbers, AreAssembledByteByByteInTheirOrder) {
    // The last two bytes have their top bit set, so a byte widened as signed would spoil the bits
    // above it. The other values differ, so a wrong order shows.
    const std::uint8_t b[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88, 0xFF};
    EXPECT_EQ(table::Le16(b), 0x0201u);
    EXPECT_EQ(table::Be16(b), 0x0102u);
    // The second argument is the index of the first byte. Starting at 7, 5 or 1, the numbers of
    // two, four and eight bytes each end on the array's last byte.
    EXPECT_EQ(table::Le16(b, 7), 0xFF88u);
    EXPECT_EQ(table::Be16(b, 7), 0x88FFu);
    EXPECT_EQ(table::Le32(b), 0x04030201u);
    EXPECT_EQ(table::Be32(b), 0x01020304u);
    EXPECT_EQ(table::Le32(b, 5), 0xFF880706u);
    EXPECT_EQ(table::Be32(b, 5), 0x060788FFu);
    EXPECT_EQ(table::Le64(b), 0x8807060504030201u);
    EXPECT_EQ(table::Be64(b), 0x0102030405060788u);
    EXPECT_EQ(table::Le64(b, 1), 0xFF88070605040302u);
    EXPECT_EQ(table::Be64(b, 1), 0x02030405060788FFu);
}

} // namespace

namespace {

// --- Files that do not hold what their header counts

class FileLength : public TableReader {};

TEST_F(FileLength, ReadsTheWholeRecordsAFileHoldsAndSaysWhatElseItHolds) {
    // People(): a header of 129 bytes, 3 records of 20.
    struct Case {
        const char* what;
        // Takes the table before it is laid out; extra bytes are a separate member because they
        // come after everything the writer produces.
        std::function<void(dbfwriter::Table&)> change;
        std::string extra; // bytes after the file the writer lays out
        std::int32_t records;
        // Bytes of a record that was begun but not finished; 0 when the file ends on a record's
        // edge.
        std::int32_t cutBytes;
        // Whole records by size beyond the counted ones. It can be above 0 while the note is
        // empty: after an end mark right behind record 3, the 46 bytes left still measure as two
        // records.
        std::int64_t more;
        // Compared as plain text, not as a pattern. It is empty when the file needs no remark.
        const char* note;
    };
    const Case cases[] = {
        {"cut inside the header, after its descriptors", [](auto& t) { t.CutTo = 128; }, "", 0, 0,
         0, "The file holds 0 whole records; its header counts 3"},
        {"cut where the records start", [](auto& t) { t.CutTo = 129; }, "", 0, 0, 0,
         "The file holds 0 whole records; its header counts 3"},
        {"cut at a record's start", [](auto& t) { t.CutTo = 129 + 20; }, "", 1, 0, 0,
         "The file holds 1 whole record; its header counts 3"},
        {"cut inside a record", [](auto& t) { t.CutTo = 129 + 20 + 7; }, "", 1, 7, 0,
         "The file holds 1 whole record and 7 bytes of record 2; its header counts 3"},
        {"one byte of a record", [](auto& t) { t.CutTo = 129 + 40 + 1; }, "", 2, 1, 0,
         "The file holds 2 whole records and 1 byte of record 3; its header counts 3"},
        {"ends after the last record, no end mark", [](auto& t) { t.EndOfFileMarker = false; }, "",
         3, 0, 0, ""},
        {"ends with the end mark", [](auto&) {}, "", 3, 0, 0, ""},
        {"one more record, no end mark",
         [](auto& t) {
             // The three records stay in the file; only the header's number changes, so the third
             // becomes the one too many.
             t.RecordCount = 2;
             t.EndOfFileMarker = false;
         },
         "", 2, 0, 1, "The file holds 1 more record after the 2 its header counts"},
        {"more records, then the end mark", [](auto& t) { t.RecordCount = 1; }, "", 1, 0, 2,
         "The file holds 2 more records after the 1 its header counts"},
        // Old bytes after the end mark are no records.
        {"the end mark, then old bytes", [](auto&) {}, std::string(45, 'x'), 3, 0, 2, ""},
        {"a count of 0 over three records",
         [](auto& t) {
             t.RecordCount = 0;
             t.EndOfFileMarker = false;
         },
         "", 0, 0, 3, "The file holds 3 more records after the 0 its header counts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dbfwriter::Table t = People();
        c.change(t);
        OpenBytes(dbfwriter::Bytes(t) + c.extra);
        table::ReadTableHeader();
        table::ComputeFieldOffsets();
        EXPECT_EQ(table::TableHeader.RecordCount, c.records);
        // The count is optional in the writer's table. Where a case leaves it unset the header
        // gets the number of records, which is 3.
        EXPECT_EQ(table::TableHeader.CountedRecords, t.RecordCount.value_or(3));
        EXPECT_EQ(table::FileLength.CutBytes, c.cutBytes);
        EXPECT_EQ(table::FileLength.MoreRecords, c.more);
        EXPECT_EQ(table::FileLengthNote().View(), c.note);
        // Every record the table is read as holding reads.
        for (std::int32_t n = 1; n <= c.records; ++n)
            table::ReadRecord(n);
        runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
    }
}

// The note keeps to the message row: "of record N", then the bytes, left out.
TEST_F(FileLength, TheNoteLeavesOutWhatDoesNotFit) {
    dbfwriter::Table t = dbfwriter::GridTable(250, 2);
    // The header of 97 bytes, 17 records of 21 and 5 bytes of the next.
    t.CutTo = 32 + 64 + 1 + 17 * 21 + 5;
    OpenAndRead(t);
    const std::string full =
        "The file holds 17 whole records and 5 bytes of record 18; its header counts 250";
    EXPECT_EQ(table::FileLengthNote().View(), full);
    // The width is inclusive: a note of exactly that many characters, 79 here, is kept whole.
    EXPECT_EQ(table::FileLengthNote(full.size()).View(), full);
    // One character too few drops "of record 18", which leaves 66. At 60 that is still too long,
    // so the bytes go as well, which leaves 54. The two counts of records remain.
    EXPECT_EQ(table::FileLengthNote(78).View(),
              "The file holds 17 whole records and 5 bytes; its header counts 250");
    EXPECT_EQ(table::FileLengthNote(60).View(),
              "The file holds 17 whole records; its header counts 250");
}

TEST_F(FileLength, TheOpenReadsNoRecordToMeasure) {
    dbfwriter::Table t = People();
    t.RecordCount = 1;
    Open(t);
    const runtime::FileCounters before = runtime::FileStats;
    table::ReadTableHeader();
    // The header and its three descriptors: the design's reads.
    EXPECT_EQ(runtime::FileStats.Reads - before.Reads, 4u);
    // Two records beyond the counted one are found although none was read, so the number has to
    // come from the file's size.
    EXPECT_EQ(table::FileLength.MoreRecords, 2);
}

// --- dBASE II

dbfwriter::Table Dbase2People() {
    dbfwriter::Table t = People();
    t.Version = 0x02;
    // The lengths are those of People(), so a record is again 20 bytes. The date field gives way
    // to a number, whose name has a colon in it.
    t.Fields = {{"NAME", 'C', 10, 0}, {"EMP:NMBR", 'N', 8, 0}, {"OK", 'L', 1, 0}};
    t.Records = {dbfwriter::RecordOf(t, {"Ann", "101", "T"}),
                 dbfwriter::RecordOf(t, {"Bob", "102", "F"}),
                 dbfwriter::RecordOf(t, {"Cy", "103", "T"})};
    t.Month = 4;
    t.Day = 1;
    t.Year = 84;
    return t;
}

TEST_F(TableReader, ReadsADbase2HeaderAsItsOwnLayout) {
    dbfwriter::Table t = Dbase2People();
    OpenAndRead(t);
    const auto& h = table::TableHeader;
    EXPECT_EQ(table::Dialect.Kind, table::DialectKind::Dbase2);
    EXPECT_EQ(table::Dialect.Name, "dBASE II");
    EXPECT_EQ(h.RecordCount, 3);
    EXPECT_EQ(h.RecordLength, 20);
    // 8 + 32 x 16 + 1: the header always has room for 32 descriptors of 16 bytes, so its length is
    // the same however few fields there are.
    EXPECT_EQ(h.HeaderLength, 521);
    EXPECT_EQ(h.UpdateMonth, 4);
    EXPECT_EQ(h.UpdateDay, 1);
    EXPECT_EQ(h.UpdateYear, 84);
    // No flags and no language driver where the 32-byte header has them.
    EXPECT_EQ(h.Bytes[28], 0);
    EXPECT_EQ(h.Bytes[29], 0);
    ASSERT_EQ(table::FieldCount, 3);
    EXPECT_EQ(Name(2), "EMP:NMBR");
    EXPECT_EQ(table::Descriptors[2].FieldType, 'N');
    EXPECT_EQ(table::Descriptors[2].Kind, table::FieldKind::Number);
    EXPECT_EQ(table::Descriptors[3].Kind, table::FieldKind::Logical);
    table::ReadRecord(3);
    EXPECT_EQ(Field(1), "Cy        ");
    // The writer sets numbers to the right of their field, so the blanks come first here.
    EXPECT_EQ(Field(2), "     103");
    EXPECT_EQ(Field(3), "T");
    EXPECT_EQ(table::FileLengthNote().View(), "");
}

TEST_F(TableReader, OpensDbase2sThirtyTwoFieldsWithoutAnEndMarkSlot) {
    dbfwriter::Table t;
    t.Version = 0x02;
    // All 32 descriptor places are taken, 8 + 512 = 520 bytes, so no place is left over for the
    // mark that normally ends the list. The count must stop at 32 by itself.
    for (int i = 1; i <= 32; ++i)
        t.Fields.push_back({"F" + std::to_string(i), 'C', 2, 0});
    t.Records = {dbfwriter::RecordOf(t, {"a", "b"})};
    OpenAndRead(t);
    EXPECT_EQ(table::FieldCount, 32);
    table::ReadRecord(1);
    EXPECT_EQ(Field(2), "b ");
}

TEST_F(TableReader, RefusesADamagedDbase2HeaderSayingWhy) {
    // The first cut is measured against 32 bytes, since that much is read before the version is
    // known. The later ones are measured against dBASE II's own 521: 45 is five bytes into
    // descriptor 3, and 56 is the end of it, just before the mark.
    const Rejected cases[] = {
        {"cut inside its first 32 bytes", [](auto& t) { t.CutTo = 20; }, HeaderText,
         "the header ends at byte 20 of 32"},
        {"cut inside descriptor 3", [](auto& t) { t.CutTo = 8 + 32 + 5; }, HeaderText,
         "the header ends at byte 45 of 521"},
        {"cut before the end mark", [](auto& t) { t.CutTo = 8 + 48; }, HeaderText,
         "the header ends at byte 56 of 521"},
        {"record length 0", [](auto& t) { t.RecordLength = 0; }, HeaderText,
         "its record length is 0"},
        {"a field past the record", [](auto& t) { t.RecordLength = 19; }, HeaderText,
         "field 3 \\(OK\\) runs past the record's 19 bytes"},
    };
    errors::FileNameAsTyped.Assign("people.dbf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dbfwriter::Table t = Dbase2People();
        c.damage(t);
        Open(t);
        EXPECT_EXIT(table::ReadTableHeader(), ::testing::ExitedWithCode(1),
                    TwoLines(c.message, c.reason));
        runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
    }
}

// A dBASE II file cut among its records is read as the whole ones it holds.
TEST_F(TableReader, ReadsTheWholeRecordsOfACutDbase2File) {
    dbfwriter::Table t = Dbase2People();
    // The whole header, one record of 20 bytes and three bytes of the second.
    t.CutTo = 521 + 20 + 3;
    OpenAndRead(t);
    EXPECT_EQ(table::TableHeader.RecordCount, 1);
    EXPECT_EQ(table::FileLengthNote().View(),
              "The file holds 1 whole record and 3 bytes of record 2; its header counts 3");
}

} // namespace
