// A table past 4 GiB, held as a sparse file: Ctrl+End reads its last record
// from its true place, beyond what a 32-bit position can reach.
#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/reliability/child.h"
#include "tools/dbfwriter.h"

namespace reliability {
namespace {

TEST(LargeTable, CtrlEndReadsTheLastRecordPastFourGiB) {
    std::string dir = MakeTempDir("sparse");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/big.dbf";

    dbfwriter::Table t;
    t.Fields = {{"TEXT", 'C', 40, 0}};
    // A page holds 21 records, on rows 3 to 23, so the first page is filled with real ones.
    for (int i = 1; i <= 21; ++i)
        t.Records.push_back(dbfwriter::RecordOf(t, {"first pages " + std::to_string(i)}));
    const std::int64_t recordLength = 41;
    const std::int64_t headerLength = 32 + 32 + 1;
    const std::int64_t fourGiB = std::int64_t{1} << 32;
    // For 41-byte records (the deletion mark and 40 bytes of TEXT) this gives 104780874, which
    // puts the last one 1048562 bytes past 4 GiB and still fits a 32-bit count.
    const auto count = static_cast<std::int32_t>((fourGiB + (1 << 20)) / recordLength);
    t.RecordCount = count;
    // The marker would follow the 21 records written here, in the middle of the data once the file
    // has its full length.
    t.EndOfFileMarker = false;
    ASSERT_TRUE(dbfwriter::WriteFile(path, t));

    const std::int64_t last = headerLength + (std::int64_t{count} - 1) * recordLength;
    ASSERT_GT(last, fourGiB);
    std::string record = " " + dbfwriter::RecordOf(t, {"LAST RECORD AT ITS PLACE"});
    // The record 4 GiB before it, where a position cut to 32 bits would land.
    std::string decoy = " " + dbfwriter::RecordOf(t, {"WRAPPED POSITION"});
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // ftruncate sets the full length first and leaves a hole, which a file system with sparse
    // files stores without blocks; the two records are then written into it.
    bool sparse =
        ftruncate(fd, last + recordLength) == 0 &&
        pwrite(fd, record.data(), record.size(), last) == static_cast<ssize_t>(record.size()) &&
        pwrite(fd, decoy.data(), decoy.size(), last - fourGiB) ==
            static_cast<ssize_t>(decoy.size());
    close(fd);
    struct stat st {};
    stat(path.c_str(), &st);
    // st_blocks counts units of 512 bytes. More than 64 MiB of them means that the hole takes real
    // room on the disk.
    if (!sparse || st.st_blocks * 512 > (std::int64_t{64} << 20)) {
        RemoveTree(dir);
        GTEST_SKIP() << "the file system does not keep sparse files";
    }

    ChildResult r = RunHeadless("CtrlEnd,Esc", {path});
    RemoveTree(dir);
    ASSERT_TRUE(EndedCleanly(r)) << Describe(r);
    EXPECT_EQ(r.ExitCode, 0) << Describe(r);
    EXPECT_TRUE(GridRow(r.Grid, 23).starts_with("LAST RECORD AT ITS PLACE")) << r.Grid;
    EXPECT_EQ(r.Grid.find("WRAPPED"), std::string::npos) << r.Grid;
    // Ctrl+End fills the page with the last 21 records, and row 1 gives the number of the topmost:
    // 104780854 of 104780874.
    std::string position = std::to_string(count - 20) + " of " + std::to_string(count);
    EXPECT_NE(GridRow(r.Grid, 1).find(position), std::string::npos) << r.Grid;
}

} // namespace
} // namespace reliability
