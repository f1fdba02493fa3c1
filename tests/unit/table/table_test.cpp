// The table reader against tables from the table writer: the header checks
// and their order, the field count and offsets, and record reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

#include "errors/errors.h"
#include "runtime/runtime.h"
#include "table/table.h"
#include "tools/dbfwriter.h"

namespace {

// The report goes to standard output; in the death tests it is read from
// standard error, so the output is moved there.
void WriteToStderr(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

std::string TempPath(const std::string& stem) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/tabl-table-" + stem + "-" +
           std::to_string(getpid()) + ".dbf";
}

// Three records of three fields of lengths 10, 8 and 1.
dbfwriter::Table People() {
    dbfwriter::Table t;
    t.Fields = {{"NAME", 'C', 10, 0}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}};
    t.Records = {dbfwriter::RecordOf(t, {"Ann", "19920504", "T"}),
                 dbfwriter::RecordOf(t, {"Bob", "19800101", "F"}),
                 dbfwriter::RecordOf(t, {"Cy", "20011231", "T"})};
    return t;
}

std::string Field(int i) {
    const auto& b = table::RecordBuffer;
    std::size_t at = table::FieldOffsets[static_cast<std::size_t>(i)];
    std::size_t len = table::Descriptors[static_cast<std::size_t>(i)].FieldLength;
    return std::string(reinterpret_cast<const char*>(b.data() + at), len);
}

class TableReader : public ::testing::Test {
  protected:
    void SetUp() override {
        static char arg0[] = "table_test";
        static char* argv[] = {arg0, nullptr};
        runtime::Initialise(1, argv);
        runtime::SetOutputDriver(WriteToStderr);
    }
    void TearDown() override {
        if (table::TableFile.Handle >= 0)
            runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
        runtime::SetOutputDriver(nullptr);
        if (!path_.empty())
            std::remove(path_.c_str());
    }

    void OpenBytes(const std::string& bytes) {
        path_ = TempPath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(dbfwriter::WriteBytes(path_, bytes));
        runtime::OpenFile(table::TableFile, path_, ".DBF");
        ASSERT_EQ(runtime::IOResult(), 0);
    }
    void Open(const dbfwriter::Table& t) { OpenBytes(dbfwriter::Bytes(t)); }
    void OpenAndRead(const dbfwriter::Table& t) {
        Open(t);
        table::ReadTableHeader();
        table::ComputeFieldOffsets();
    }

    std::string path_;
};

// --- The header checks, in their order

struct Rejected {
    const char* what;
    std::function<void(dbfwriter::Table&)> damage;
    const char* message;
};

const char* const HeaderText = "Error in database header\\.";
const char* const VersionText = "Not a dBASE III database\\.";

TEST_F(TableReader, RejectsDamagedHeaders) {
    const Rejected cases[] = {
        {"empty file", [](auto& t) { t.CutTo = 0; }, HeaderText},
        {"one byte 0x03", [](auto& t) { t.CutTo = 1; }, HeaderText},
        {"31 bytes 0x03", [](auto& t) { t.CutTo = 31; }, HeaderText},
        {"31 bytes, wrong version",
         [](auto& t) {
             t.Version = 0x02;
             t.CutTo = 31;
         },
         HeaderText},
        {"version 0x00", [](auto& t) { t.Version = 0x00; }, VersionText},
        {"version 0x02", [](auto& t) { t.Version = 0x02; }, VersionText},
        {"version 0x05", [](auto& t) { t.Version = 0x05; }, VersionText},
        {"version 0xE5", [](auto& t) { t.Version = 0xE5; }, VersionText},
        {"version 0xFF", [](auto& t) { t.Version = 0xFF; }, VersionText},
        {"only the 32 header bytes, wrong version",
         [](auto& t) {
             t.Version = 0xE5;
             t.CutTo = 32;
         },
         VersionText},
        // The version is tested before the values that only damage gives.
        {"wrong version and negative header length",
         [](auto& t) {
             t.Version = 0x02;
             t.HeaderLength = -1;
         },
         VersionText},
        {"negative header length", [](auto& t) { t.HeaderLength = -97; }, HeaderText},
        {"negative record length", [](auto& t) { t.RecordLength = -20; }, HeaderText},
        {"record length 0", [](auto& t) { t.RecordLength = 0; }, HeaderText},
        {"negative record count", [](auto& t) { t.RecordCount = -1; }, HeaderText},
        {"record count 0x80000000",
         [](auto& t) { t.RecordCount = static_cast<std::int32_t>(0x80000000u); }, HeaderText},
        {"fields one byte longer than the record", [](auto& t) { t.RecordLength = 19; },
         HeaderText},
        // 258 fields of 255 bytes: a 16-bit sum would wrap to 254 and fit.
        {"field lengths past 65535 in all",
         [](auto& t) {
             t.Fields.assign(258, {"WIDE", 'C', 255, 0});
             t.Records.clear();
             t.RecordLength = 300;
         },
         HeaderText},
        {"file ends inside descriptor 2", [](auto& t) { t.CutTo = 32 + 32 + 20; }, HeaderText},
        {"file ends right after descriptor 2", [](auto& t) { t.CutTo = 32 + 64; }, HeaderText},
        {"header length claims a fourth descriptor past the end",
         [](auto& t) {
             t.Records.clear();
             t.HeaderLength = 161;
         },
         HeaderText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dbfwriter::Table t = People();
        c.damage(t);
        Open(t);
        EXPECT_EXIT(table::ReadTableHeader(), ::testing::ExitedWithCode(1), c.message) << c.what;
        runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
    }
}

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
        std::int16_t fields;
    };
    const Case cases[] = {{0, -1}, {1, -1}, {2, 0},  {32, 0}, {33, 0},
                          {64, 0}, {65, 1}, {96, 1}, {97, 2}, {129, 3}};
    for (const auto& c : cases) {
        dbfwriter::Table t = People();
        t.HeaderLength = c.headerLength;
        Open(t);
        std::uint64_t readsBefore = runtime::FileStats.Reads;
        table::ReadTableHeader();
        table::ComputeFieldOffsets();
        EXPECT_EQ(table::FieldCount, c.fields) << "HeaderLength=" << c.headerLength;
        std::uint64_t descriptorReads = c.fields > 0 ? static_cast<std::uint64_t>(c.fields) : 0;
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
    t.RecordCount = 0x01020304;
    t.RecordLength = 0x0102;
    OpenAndRead(t);
    const auto& h = table::TableHeader;
    EXPECT_EQ(h.Version, 0x03);
    EXPECT_EQ(h.UpdateYear, 126);
    EXPECT_EQ(h.UpdateMonth, 12);
    EXPECT_EQ(h.UpdateDay, 31);
    EXPECT_EQ(h.RecordCount, 0x01020304);
    EXPECT_EQ(h.HeaderLength, 129);
    EXPECT_EQ(h.RecordLength, 0x0102);
    EXPECT_EQ(h.Bytes[4], 0x04);
    EXPECT_EQ(h.Bytes[7], 0x01);
}

TEST_F(TableReader, TakesDescriptorFieldsApart) {
    dbfwriter::Table t;
    t.Fields = {{"AMOUNT", 'N', 12, 2}, {"ELEVENCHARS", 'X', 255, 0}};
    OpenAndRead(t);
    ASSERT_EQ(table::FieldCount, 2);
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
}

// --- Offsets and capacities

TEST_F(TableReader, ComputesOffsetsFromFieldLengths) {
    OpenAndRead(People());
    EXPECT_EQ(table::FieldOffsets[1], 2);
    EXPECT_EQ(table::FieldOffsets[2], 12);
    EXPECT_EQ(table::FieldOffsets[3], 20);
}

// A dBASE III header's lengths are signed 16-bit: at most 1022 fields in a
// header of 32767 bytes, and records of 32767 bytes.
constexpr int Dbase3MaxFields = 1022;
constexpr int Dbase3MaxRecordLength = 32767;

TEST_F(TableReader, OpensTheMostFieldsTheFormatCanDescribe) {
    dbfwriter::Table t;
    for (int i = 1; i <= Dbase3MaxFields; ++i)
        t.Fields.push_back({"F" + std::to_string(i), 'C', 1, 0});
    std::string record(Dbase3MaxFields, 'a');
    record.back() = 'z';
    t.Records = {record};
    OpenAndRead(t);
    ASSERT_EQ(table::FieldCount, Dbase3MaxFields);
    EXPECT_EQ(table::FieldOffsets[Dbase3MaxFields], Dbase3MaxFields + 1);
    table::ReadRecord(1);
    EXPECT_EQ(Field(Dbase3MaxFields), "z");
}

TEST_F(TableReader, ReadsTheLongestRecordTheFormatCanDescribe) {
    // 128 fields of 255 and one of 126: 32766 bytes after the deletion flag.
    dbfwriter::Table t;
    t.Fields.assign(128, {"WIDE", 'C', 255, 0});
    t.Fields.push_back({"REST", 'C', 126, 0});
    std::string record(Dbase3MaxRecordLength - 1, 'x');
    record.back() = 'E';
    t.Records = {record, std::string(10, 'y')};
    OpenAndRead(t);
    ASSERT_EQ(table::TableHeader.RecordLength, Dbase3MaxRecordLength);
    EXPECT_EQ(table::FieldOffsets[129], 2 + 128 * 255);
    table::ReadRecord(1);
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
    EXPECT_EQ(table::RecordBuffer[1], '*');
    EXPECT_EQ(Field(1), "Bob       ");
    table::ReadRecord(3);
    EXPECT_EQ(table::RecordBuffer[1], ' ');
    EXPECT_EQ(Field(1), "Cy        ");
}

TEST_F(TableReader, FailsOnlyWhenAMissingRecordIsRead) {
    dbfwriter::Table t = People();
    t.RecordCount = 5;
    t.EndOfFileMarker = false;
    OpenAndRead(t);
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
    table::ReadTableHeader();
    table::ComputeFieldOffsets();
    std::int64_t last =
        std::int64_t{Count - 1} * Dbase3MaxRecordLength + table::TableHeader.HeaderLength;
    ASSERT_GT(last, std::int64_t{0x7FFFFFFF});
    std::FILE* f = std::fopen(path_.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::string record(Dbase3MaxRecordLength, ' ');
    record.replace(1, 10, "LAST RECRD");
    ASSERT_EQ(fseeko(f, last, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(record.data(), 1, record.size(), f), record.size());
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
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(table::TableFile.Handle));
    std::string key;
    std::string flags;
    while (info >> key && key != "flags:")
        ;
    ASSERT_TRUE(info >> flags) << "no flags in fdinfo";
    EXPECT_EQ(std::stoi(flags, nullptr, 8) & O_ACCMODE, O_RDONLY) << "flags " << flags;
}

// --- Failures of the file services

// The interception, as the program entry installs it, so that a failed
// operation comes back with its code for the report.
void Intercept() {
    errors::ErrorTrapInit();
    errors::RunErrorMessageInit();
}

TEST_F(TableReader, ReportsAFailedHeaderReadWithItsAddress) {
    OpenBytes(dbfwriter::Bytes(People()));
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
    close(table::TableFile.Handle);
    EXPECT_EXIT(
        {
            Intercept();
            table::ReadRecord(1);
        },
        ::testing::ExitedWithCode(1), "Invalid file handle at address [0-9A-F]{4}:[0-9A-F]{4}");
}

} // namespace
