// The filtered order over tables from the table writer: its walk against
// the records a plain loop accepts (dense, sparse, none, one at either end,
// deleted records hidden) with every movement at both ends, the windows
// and runs it gives with gaps, the reads it makes (never a record twice),
// its counts before and after the look between keys, the look from the
// end, the progress routine stopping a look, a temporary directory that
// cannot be used, a file cut short, find over it, and a million records.
#include "table/filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "runtime/runtime.h"
#include "table/codepage.h"
#include "table/order.h"
#include "table/search.h"
#include "table/table.h"
#include "tests/unit/table/temp_dir.h"
#include "tools/dbfwriter.h"

namespace {

// The record's number, as the grid table's first cell "r<record>f1" tells it.
std::int32_t NumberOf(std::span<const std::uint8_t> record) {
    std::int32_t n = 0;
    for (std::size_t i = 2; i < record.size() && record[i] >= '0' && record[i] <= '9'; ++i)
        n = n * 10 + (record[i] - '0');
    return n;
}

// The records the test predicate accepts: N % Every == Rest (Every 0: none),
// or those in Chosen when it is not empty.
std::int32_t Every = 1;
std::int32_t Rest = 0;
std::vector<std::int32_t> Chosen;

bool Wanted(std::int32_t n) {
    if (!Chosen.empty())
        return std::find(Chosen.begin(), Chosen.end(), n) != Chosen.end();
    return Every != 0 && n % Every == Rest;
}

bool TestAccepts(std::span<const std::uint8_t> record) {
    return Wanted(NumberOf(record));
}

// The progress routine: stops at call StopAt (0: never), keeps the shares.
int ProgressCalls = 0;
int StopAt = 0;
std::vector<int> Shares;

bool CountedProgress(int percent) {
    Shares.push_back(percent);
    return ++ProgressCalls != StopAt;
}

using tabletest::TempDir;

class Filter : public ::testing::Test {
  protected:
    void SetUp() override {
        static char arg0[] = "table_test";
        static char* argv[] = {arg0, nullptr};
        runtime::Initialise(1, argv);
        Every = 1;
        Rest = 0;
        Chosen.clear();
        ProgressCalls = 0;
        StopAt = 0;
        Shares.clear();
        table::SetFilterProgress(nullptr);
        const char* dir = std::getenv("TMPDIR");
        savedTmp_ = dir != nullptr ? std::optional<std::string>(dir) : std::nullopt;
    }
    void TearDown() override {
        table::UseStoredOrder();
        table::SetFilterProgress(nullptr);
        if (savedTmp_)
            setenv("TMPDIR", savedTmp_->c_str(), 1);
        else
            unsetenv("TMPDIR");
        Close();
        if (!path_.empty())
            std::remove(path_.c_str());
    }
    void Close() {
        if (table::TableFile.Handle >= 0)
            runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
    }

    void Open(const dbfwriter::Table& t) {
        Close();
        table::UseStoredOrder();
        path_ = TempDir() + "/tabl-filter-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                std::to_string(getpid()) + ".dbf";
        ASSERT_TRUE(dbfwriter::WriteFile(path_, t));
        runtime::OpenFile(table::TableFile, path_, ".DBF");
        ASSERT_EQ(runtime::IOResult(), 0);
        table::ReadTableHeader();
        table::ComputeFieldOffsets();
        ASSERT_TRUE(table::UseCodePage("CP437", table::CodePageSource::Option));
        deleted_ = t.Deleted;
    }

    // The grid table of Records records, one field of 10 ("r<n>f1").
    void OpenGrid(int records, std::vector<bool> deleted = {}) {
        dbfwriter::Table t = dbfwriter::GridTable(records, 1, 10);
        t.Deleted = std::move(deleted);
        Open(t);
    }

    bool Deleted(std::int32_t n) const {
        return static_cast<std::size_t>(n) <= deleted_.size() &&
               deleted_[static_cast<std::size_t>(n - 1)];
    }

    // The records a plain loop over the table accepts.
    std::vector<std::int32_t> Expected(bool hideDeleted, bool test = true) const {
        std::vector<std::int32_t> out;
        for (std::int32_t n = 1; n <= table::TableHeader.RecordCount; ++n)
            if ((!hideDeleted || !Deleted(n)) && (!test || Wanted(n)))
                out.push_back(n);
        return out;
    }

    std::string path_;
    std::vector<bool> deleted_;
    std::optional<std::string> savedTmp_;
};

// The positions NextPosition walks from P on.
std::vector<std::int32_t> WalkFrom(std::int32_t p, bool backward) {
    std::vector<std::int32_t> out;
    if (p == 0)
        return out;
    do
        out.push_back(p);
    while (table::NextPosition(p, backward));
    return out;
}

std::vector<std::int32_t> Reversed(std::vector<std::int32_t> v) {
    std::reverse(v.begin(), v.end());
    return v;
}

constexpr std::int64_t Far = std::numeric_limits<std::int64_t>::max() / 2;

// Far more slices than any table here needs: a look that never ends fails.
constexpr int SlicesAtMost = 1000000;

// Looks between keys until the whole table is looked at; false if it never is.
bool LookAtAll() {
    for (int i = 0; i < SlicesAtMost; ++i)
        if (table::LookFurther(1'000'000))
            return true;
    return false;
}

TEST_F(Filter, WalksTheAcceptedRecordsWithEveryMovementAtBothEnds) {
    struct Case {
        const char* Name;
        std::int32_t Every;
        std::int32_t Rest;
        bool Test;        // false: no predicate, only the deleted hidden
        bool HideDeleted; // every third record is deleted
    };
    constexpr std::int32_t Records = 20000; // several blocks of 11-byte records
    const Case cases[] = {
        {"dense", 1, 0, true, false},
        {"sparse", 997, 5, true, false},
        {"none", 0, 0, true, false},
        {"the last only", Records, 0, true, false},
        {"the first only", Records + 1, 1, true, false},
        {"deleted hidden", 1, 0, false, true},
        {"sparse, deleted hidden", 7, 2, true, true},
    };
    std::vector<bool> deleted(Records);
    for (std::int32_t n = 3; n <= Records; n += 3)
        deleted[static_cast<std::size_t>(n - 1)] = true;
    OpenGrid(Records, deleted);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Every = c.Every;
        Rest = c.Rest;
        const std::vector<std::int32_t> want = Expected(c.HideDeleted, c.Test);
        ASSERT_TRUE(table::StartFilter(c.Test ? TestAccepts : nullptr, c.HideDeleted));
        ASSERT_TRUE(table::FilterInForce());
        const std::int32_t first = want.empty() ? 0 : want.front();
        const std::int32_t last = want.empty() ? 0 : want.back();
        EXPECT_EQ(table::FirstPosition(), first);
        EXPECT_EQ(table::LastPosition(), last);
        EXPECT_EQ(table::OrderEmpty(), want.empty());
        EXPECT_EQ(WalkFrom(first, false), want);
        EXPECT_EQ(WalkFrom(last, true), Reversed(want));
        EXPECT_TRUE(table::CountOfOrder().Known);
        EXPECT_EQ(table::CountOfOrder().Count, static_cast<std::int32_t>(want.size()));
        for (std::int32_t n = 1; n <= Records; n += 37) {
            const bool in = std::find(want.begin(), want.end(), n) != want.end();
            EXPECT_EQ(table::HoldsPosition(n), in) << n;
            EXPECT_EQ(table::PositionOf(n), in ? n : 0) << n;
        }
        if (want.empty()) {
            std::int32_t p = 5;
            EXPECT_EQ(table::MovePosition(p, 3), 0);
            EXPECT_EQ(p, 5) << "an empty order moves nothing";
            EXPECT_TRUE(table::AtFirstPosition(5));
            EXPECT_TRUE(table::AtLastPosition(5));
            table::StopFilter();
            continue;
        }
        const auto count = static_cast<std::int64_t>(want.size());
        // Moves clamp at either end and say how far they went.
        std::int32_t p = first;
        EXPECT_EQ(table::MovePosition(p, Far), count - 1);
        EXPECT_EQ(p, last);
        EXPECT_EQ(table::MovePosition(p, 1), 0);
        EXPECT_EQ(p, last);
        EXPECT_EQ(table::MovePosition(p, -Far), -(count - 1));
        EXPECT_EQ(p, first);
        EXPECT_EQ(table::MovePosition(p, -1), 0);
        EXPECT_EQ(p, first);
        EXPECT_EQ(table::StepPosition(first, 2), want[std::min<std::size_t>(2, want.size() - 1)]);
        EXPECT_TRUE(table::AtFirstPosition(first));
        EXPECT_TRUE(table::AtLastPosition(last));
        EXPECT_EQ(table::AtFirstPosition(last), count == 1);
        EXPECT_EQ(table::AtLastPosition(first), count == 1);
        p = first;
        EXPECT_FALSE(table::NextPosition(p, true));
        p = last;
        EXPECT_FALSE(table::NextPosition(p, false));
        EXPECT_EQ(p, last);
        // A place the order leaves out goes to the next it holds, else the
        // last before; places outside the table to the ends.
        for (const std::int32_t from : {0, Records + 5, first, last, Records / 2}) {
            auto next = std::lower_bound(want.begin(), want.end(), from);
            const std::int32_t nearest = from <= 0            ? first
                                         : from > Records     ? last
                                         : next != want.end() ? *next
                                                              : want.back();
            EXPECT_EQ(table::StepPosition(from, 0), nearest) << from;
        }
        table::StopFilter();
        EXPECT_FALSE(table::FilterInForce());
        EXPECT_EQ(table::CountOfOrder().Count, Records) << "the stored order again";
    }
}

TEST_F(Filter, GivesWindowsAndRunsAcrossItsGaps) {
    OpenGrid(30);
    Chosen = {1, 2, 3, 4, 5, 8, 9, 20, 30};
    ASSERT_TRUE(table::StartFilter(TestAccepts, false));
    // A run is asked of a position not looked at yet: it is looked at
    // first (the run then goes as far as is known).
    EXPECT_EQ(table::ConsecutiveRun(6, 10, false), 0);
    EXPECT_GE(table::ConsecutiveRun(4, 10, false), 1);
    std::array<std::int32_t, 12> positions{};
    std::array<std::int32_t, 12> records{};
    ASSERT_EQ(table::FillPositions(1, positions, records), Chosen.size());
    for (std::size_t i = 0; i < Chosen.size(); ++i) {
        EXPECT_EQ(positions[i], Chosen[i]) << i;
        EXPECT_EQ(records[i], Chosen[i]) << i;
    }
    EXPECT_EQ(table::FillPositions(8, std::span(positions).first(3), records), 3U);
    EXPECT_EQ(positions[2], 20);
    EXPECT_EQ(table::FillPositions(6, positions, records), 0U) << "6 is left out";
    struct Case {
        std::int32_t From;
        std::int32_t Most;
        bool Backward;
        std::int32_t Run;
    };
    for (const Case c : {Case{1, 10, false, 5}, Case{1, 3, false, 3}, Case{3, 10, false, 3},
                         Case{5, 10, true, 5}, Case{5, 2, true, 2}, Case{8, 10, false, 2},
                         Case{9, 10, true, 2}, Case{20, 10, false, 1}, Case{20, 10, true, 1},
                         Case{30, 10, false, 1}, Case{6, 10, false, 0}, Case{1, 0, false, 0}})
        EXPECT_EQ(table::ConsecutiveRun(c.From, c.Most, c.Backward), c.Run)
            << c.From << (c.Backward ? " back" : " on") << " at most " << c.Most;
}

TEST_F(Filter, NeverReadsARecordTwice) {
    constexpr std::int32_t Records = 100000;
    OpenGrid(Records);
    Every = 1009;
    Rest = 3;
    const std::vector<std::int32_t> want = Expected(false);
    ASSERT_TRUE(table::StartFilter(TestAccepts, false));
    const runtime::FileCounters before = runtime::FileStats;
    // A record looked at alone: one read of one record.
    EXPECT_EQ(table::PositionOf(want[40]), want[40]);
    EXPECT_EQ(table::PositionOf(want[40] + 1), 0) << "a record that does not match";
    EXPECT_EQ(runtime::FileStats.Reads - before.Reads, 2U);
    // A long scan forward, through and past what was looked at.
    std::int32_t p = table::FirstPosition();
    EXPECT_EQ(table::MovePosition(p, 60), 60);
    EXPECT_EQ(p, want[60]);
    const runtime::FileCounters forward = runtime::FileStats;
    // Steps back over what was seen read nothing.
    EXPECT_EQ(WalkFrom(p, true), Reversed({want.begin(), want.begin() + 61}));
    std::array<std::int32_t, 24> positions{};
    std::array<std::int32_t, 24> records{};
    EXPECT_EQ(table::FillPositions(want[10], positions, records), 24U);
    EXPECT_EQ(table::PositionOf(want[40]), want[40]);
    EXPECT_EQ(runtime::FileStats.Reads, forward.Reads);
    EXPECT_EQ(runtime::FileStats.BytesRead, forward.BytesRead);
    // The rest, from the end backward and then between keys: every record
    // read exactly once in all.
    EXPECT_EQ(table::LastPosition(), want.back());
    ASSERT_TRUE(LookAtAll());
    EXPECT_EQ(runtime::FileStats.BytesRead - before.BytesRead,
              static_cast<std::uint64_t>(Records) *
                  static_cast<std::uint64_t>(table::TableHeader.RecordLength));
    EXPECT_EQ(WalkFrom(table::FirstPosition(), false), want);
}

TEST_F(Filter, CountsWhatItHasLookedAtUntilItHasLookedAtAll) {
    constexpr std::int32_t Records = 50000;
    OpenGrid(Records);
    Every = 100;
    Rest = 1;
    const auto want = static_cast<std::int32_t>(Expected(false).size());
    ASSERT_TRUE(table::StartFilter(TestAccepts, false));
    table::FilterTally t = table::FilterCounts();
    EXPECT_EQ(t.Matched, 0);
    EXPECT_EQ(t.LookedAt, 0);
    EXPECT_FALSE(t.Complete);
    EXPECT_EQ(t.Total, Records);
    EXPECT_FALSE(table::CountOfOrder().Known);
    EXPECT_FALSE(table::LookFurther(0)) << "no time: nothing looked at";
    EXPECT_EQ(table::FilterCounts().LookedAt, 0);
    // A stretch in the middle, looked at by a movement, before the look
    // from the start reaches it: counted once.
    std::int32_t p = table::StepPosition(Records / 2, 0);
    EXPECT_EQ(p, Records / 2 + 1);
    EXPECT_EQ(table::MovePosition(p, 20), 20);
    std::int32_t looked = table::FilterCounts().LookedAt;
    EXPECT_GT(looked, 0);
    int slices = 0;
    while (!table::LookFurther(200'000) && slices < SlicesAtMost) {
        t = table::FilterCounts();
        EXPECT_GE(t.LookedAt, looked);
        EXPECT_LT(t.LookedAt, Records);
        EXPECT_FALSE(t.Complete);
        EXPECT_FALSE(table::CountOfOrder().Known);
        looked = t.LookedAt;
        ++slices;
    }
    EXPECT_GT(slices, 0) << "a slice of 0.2 ms does not look at 50,000 records";
    t = table::FilterCounts();
    EXPECT_EQ(t.Matched, want);
    EXPECT_EQ(t.LookedAt, Records);
    EXPECT_TRUE(t.Complete);
    EXPECT_TRUE(table::CountOfOrder().Known);
    EXPECT_EQ(table::CountOfOrder().Count, want);
    EXPECT_TRUE(table::LookFurther(1'000'000));
    table::StopFilter();
    t = table::FilterCounts();
    EXPECT_TRUE(t.Complete);
    EXPECT_EQ(t.Matched, 0);
}

TEST_F(Filter, KeepsItsCountsWhenJumpsOutnumberItsStretches) {
    constexpr std::int32_t Records = 40000;
    OpenGrid(Records);
    Every = 3;
    Rest = 1;
    const std::vector<std::int32_t> want = Expected(false);
    ASSERT_TRUE(table::StartFilter(TestAccepts, false));
    // Records looked at alone, far apart: more stretches than are kept.
    for (std::int32_t n = 50; n < Records; n += 97)
        EXPECT_EQ(table::PositionOf(n), Wanted(n) ? n : 0) << n;
    EXPECT_LT(table::FilterCounts().LookedAt, (Records + 96) / 97);
    ASSERT_TRUE(LookAtAll());
    const table::FilterTally t = table::FilterCounts();
    EXPECT_EQ(t.LookedAt, Records);
    EXPECT_EQ(t.Matched, static_cast<std::int32_t>(want.size()));
    EXPECT_EQ(WalkFrom(table::FirstPosition(), false), want);
    // A new filter replaces the one in force, over the same base.
    Every = 5;
    ASSERT_TRUE(table::StartFilter(TestAccepts, false));
    EXPECT_EQ(table::FilterCounts().LookedAt, 0);
    EXPECT_EQ(WalkFrom(table::FirstPosition(), false), Expected(false));
}

TEST_F(Filter, FindsTheLastFromTheEndWithoutTheRest) {
    constexpr std::int32_t Records = 100000;
    OpenGrid(Records);
    Every = 3001;
    Rest = 0;
    const std::vector<std::int32_t> want = Expected(false);
    ASSERT_TRUE(table::StartFilter(TestAccepts, false));
    EXPECT_EQ(table::LastPosition(), want.back());
    EXPECT_LT(table::FilterCounts().LookedAt, Records / 4) << "only the end was looked at";
    EXPECT_EQ(WalkFrom(want.back(), true), Reversed(want));
    EXPECT_TRUE(table::FilterCounts().Complete);
    EXPECT_EQ(table::FilterCounts().LookedAt, Records);
}

TEST_F(Filter, ProgressStopsALongLookWhereItGot) {
    constexpr std::int32_t Records = 200000;
    OpenGrid(Records);
    Chosen = {1, Records};
    ASSERT_TRUE(table::StartFilter(TestAccepts, false));
    table::SetFilterProgress(CountedProgress);
    StopAt = 3;
    std::int32_t p = table::FirstPosition();
    ASSERT_EQ(p, 1);
    EXPECT_EQ(ProgressCalls, 0) << "the first block asks nothing";
    EXPECT_EQ(table::MovePosition(p, 1), 0);
    EXPECT_EQ(p, 1) << "stopped: where it got";
    EXPECT_EQ(ProgressCalls, 3);
    EXPECT_TRUE(std::is_sorted(Shares.begin(), Shares.end()));
    EXPECT_GT(Shares.front(), 0);
    EXPECT_LT(Shares.back(), 100);
    const std::int32_t looked = table::FilterCounts().LookedAt;
    EXPECT_GT(looked, 1);
    EXPECT_LT(looked, Records);
    // Until the stop is taken nothing more is read for a movement.
    const std::uint64_t reads = runtime::FileStats.Reads;
    EXPECT_TRUE(table::AtLastPosition(1));
    EXPECT_FALSE(table::HoldsPosition(Records));
    EXPECT_EQ(runtime::FileStats.Reads, reads);
    EXPECT_TRUE(table::FilterLookStopped());
    EXPECT_FALSE(table::FilterLookStopped());
    // Then the walk goes on from what is known.
    StopAt = 0;
    EXPECT_EQ(table::MovePosition(p, 1), 1);
    EXPECT_EQ(p, Records);
    EXPECT_EQ(table::FilterCounts().LookedAt, Records);
    EXPECT_FALSE(table::FilterLookStopped());
}

TEST_F(Filter, StartsNowhereWhenTheTemporaryDirectoryCannotBeUsed) {
    OpenGrid(100);
    Every = 10;
    Rest = 0;
    // A directory that takes the file shows none of it: it has no name.
    const std::string dir = TempDir() + "/tabl-filter-dir-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    setenv("TMPDIR", dir.c_str(), 1);
    ASSERT_TRUE(table::StartFilter(TestAccepts, false));
    EXPECT_EQ(rmdir(dir.c_str()), 0) << "the directory stays empty";
    EXPECT_EQ(table::FirstPosition(), 10);
    // No such directory: nothing changes, the filter in force stays.
    setenv("TMPDIR", dir.c_str(), 1);
    EXPECT_FALSE(table::StartFilter(nullptr, false));
    EXPECT_EQ(table::FilterError(), ENOENT);
    EXPECT_TRUE(table::FilterInForce());
    EXPECT_EQ(table::FirstPosition(), 10);
    EXPECT_FALSE(table::HoldsPosition(11));
    EXPECT_TRUE(table::HoldsPosition(20));
    table::StopFilter();
    EXPECT_FALSE(table::StartFilter(nullptr, true));
    EXPECT_FALSE(table::FilterInForce());
    EXPECT_EQ(table::CountOfOrder().Count, 100);
    EXPECT_TRUE(table::HoldsPosition(11));
}

TEST_F(Filter, LeavesOutTheRecordsPastTheEndOfAFileCutShort) {
    dbfwriter::Table t = dbfwriter::GridTable(100, 1, 10);
    const std::size_t header = dbfwriter::Bytes(dbfwriter::GridTable(0, 1, 10)).size() - 1;
    t.CutTo = header + 60 * 11 + 5; // 60 whole records and a part
    Open(t);
    ASSERT_TRUE(table::StartFilter(nullptr, false));
    EXPECT_EQ(table::LastPosition(), 60);
    EXPECT_FALSE(table::HoldsPosition(61));
    EXPECT_EQ(WalkFrom(1, false).size(), 60U);
    EXPECT_EQ(table::CountOfOrder().Count, 60);
}

TEST_F(Filter, IsWalkedByFind) {
    OpenGrid(5000);
    Every = 7;
    Rest = 3;
    const std::vector<std::int32_t> want = Expected(false);
    ASSERT_TRUE(table::StartFilter(TestAccepts, false));
    // "f1" is in every record: find stops at each record the filter holds.
    const table::SearchQuery query = table::PrepareSearch("f1");
    std::vector<std::int32_t> found;
    for (std::int32_t p = table::FirstPosition(); p != 0;) {
        const table::SearchResult r = table::Search(query, p, false, nullptr);
        if (r.End != table::SearchEnd::Found)
            break;
        EXPECT_EQ(r.Record, r.Position);
        found.push_back(r.Record);
        p = r.Position;
        if (!table::NextPosition(p, false))
            break;
    }
    EXPECT_EQ(found, want);
    const table::SearchResult back =
        table::Search(table::PrepareSearch("r10f1"), table::LastPosition(), true, nullptr);
    ASSERT_EQ(back.End, table::SearchEnd::Found);
    EXPECT_EQ(back.Record, 10);
}

TEST_F(Filter, WalksAMillionRecordsWithASparsePredicate) {
    constexpr std::int32_t Records = 1000000;
    OpenGrid(Records);
    Every = 99991;
    Rest = 17;
    const std::vector<std::int32_t> want = Expected(false);
    ASSERT_TRUE(table::StartFilter(TestAccepts, false));
    EXPECT_EQ(table::StepPosition(Records / 2, 0),
              *std::lower_bound(want.begin(), want.end(), Records / 2));
    EXPECT_EQ(WalkFrom(table::FirstPosition(), false), want);
    EXPECT_EQ(WalkFrom(table::LastPosition(), true), Reversed(want));
    const table::FilterTally t = table::FilterCounts();
    EXPECT_TRUE(t.Complete);
    EXPECT_EQ(t.Matched, static_cast<std::int32_t>(want.size()));
    EXPECT_EQ(table::PositionOf(want[3] + 1), 0);
    table::UseStoredOrder();
    EXPECT_FALSE(table::FilterInForce()) << "choosing the stored order stops the filter";
}

} // namespace
