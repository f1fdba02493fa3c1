// The index order over the index writer's deep trees: every movement at
// both ends of a complete tag, of a tag that lists fewer records than the
// table (the others after it) and of a FOR tag, each read whole first and
// read as the walk needs it from each way in (the front, the end, go to, a
// window in the middle); a filter over an index order; the reads a Down
// costs; the progress routine stopping a long walk; the look between keys;
// and the stored order put back.
#include "table/index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "table/filter.h"
#include "tests/unit/table/index_fixture.h"
#include "tools/indexwriter.h"

namespace {

using indextest::Reversed;
using indextest::WalkRecords;

constexpr std::int64_t Far = std::numeric_limits<std::int64_t>::max() / 2;

using indextest::Shuffled;
using indextest::TagOf;

// The progress routine: stops at call StopAt (0: never), keeps the shares.
int ProgressCalls = 0;
int StopAt = 0;
std::vector<int> Shares;

bool CountedProgress(int percent) {
    Shares.push_back(percent);
    return ++ProgressCalls != StopAt;
}

// The records a filter test accepts: the grid's "r<n>f1", n % 7 == 3.
bool EverySeventh(std::span<const std::uint8_t> record) {
    std::int32_t n = 0;
    for (std::size_t i = 2; i < record.size() && record[i] >= '0' && record[i] <= '9'; ++i)
        n = n * 10 + (record[i] - '0');
    return n % 7 == 3;
}

class IndexOrder : public indextest::IndexTest {
  protected:
    void SetUp() override {
        IndexTest::SetUp();
        ProgressCalls = 0;
        StopAt = 0;
        Shares.clear();
    }

    // A grid table of Records records (every fifth deleted) and grid.cdx:
    // ALL lists every record, SOME two thirds of them, FEW (a FOR tag) a
    // sixth, each in an order of its own, in nodes of PerNode entries.
    void Build(std::int32_t records, std::uint16_t perNode) {
        dbfwriter::Table t = dbfwriter::GridTable(records, 1, 10);
        t.Deleted.assign(static_cast<std::size_t>(records), false);
        for (std::int32_t r = 5; r <= records; r += 5)
            t.Deleted[static_cast<std::size_t>(r - 1)] = true;
        WriteTable("grid.dbf", t);
        all_ = Shuffled(records, 1);
        some_ = Shuffled(records, 2);
        some_.resize(static_cast<std::size_t>(records) * 2 / 3);
        few_ = Shuffled(records, 3);
        few_.resize(static_cast<std::size_t>(records) / 6);
        Put("grid.cdx",
            indexwriter::Cdx({TagOf("ALL", all_, perNode), TagOf("SOME", some_, perNode),
                              TagOf("FEW", few_, perNode, "F1 > 'r'")}));
        ASSERT_EQ(table::FindIndexes({}), 3U);
    }

    // The order a tag gives: its records, then (no FOR) the others.
    std::vector<std::int32_t> Want(const std::string& tag) const {
        if (tag == "ALL")
            return all_;
        if (tag == "FEW")
            return few_;
        std::vector<std::int32_t> want = some_;
        std::vector<bool> listed(all_.size() + 1);
        for (const std::int32_t r : some_)
            listed[static_cast<std::size_t>(r)] = true;
        for (std::int32_t r = 1; r <= static_cast<std::int32_t>(all_.size()); ++r)
            if (!listed[static_cast<std::size_t>(r)])
                want.push_back(r);
        return want;
    }

    std::vector<std::int32_t> all_;
    std::vector<std::int32_t> some_;
    std::vector<std::int32_t> few_;
};

// How a lazily read order is first asked: the walk starts there.
enum class WayIn : std::uint8_t { Whole, Front, End, GoTo, Window };

TEST_F(IndexOrder, MovesAtBothEndsOfEveryKindOfTagFromEveryWayIn) {
    constexpr std::int32_t Records = 3000;
    Build(Records, 3);
    for (const char* tag : {"ALL", "SOME", "FEW"}) {
        for (const WayIn way :
             {WayIn::Whole, WayIn::Front, WayIn::End, WayIn::GoTo, WayIn::Window}) {
            SCOPED_TRACE(std::string(tag) + " way in " + std::to_string(static_cast<int>(way)));
            const std::vector<std::int32_t> want = Want(tag);
            const auto n = static_cast<std::int32_t>(want.size());
            ASSERT_EQ(Use(tag, way == WayIn::Whole ? Far : 0), "");
            const bool conditional = std::string(tag) == "FEW";
            EXPECT_EQ(table::CountOfOrder().Known, way == WayIn::Whole || !conditional);
            switch (way) {
            case WayIn::Whole:
            case WayIn::Front:
                break;
            case WayIn::End:
                EXPECT_EQ(table::LastPosition(), n);
                EXPECT_EQ(table::RecordAt(n), want.back());
                break;
            case WayIn::GoTo:
                EXPECT_EQ(table::PositionOf(want[n / 2]), n / 2 + 1);
                break;
            case WayIn::Window: {
                std::array<std::int32_t, 25> positions{};
                std::array<std::int32_t, 25> records{};
                ASSERT_EQ(table::FillPositions(n / 3, positions, records), 25U);
                EXPECT_EQ(positions[24], n / 3 + 24);
                EXPECT_EQ(records[0], want[static_cast<std::size_t>(n / 3 - 1)]);
                break;
            }
            }
            EXPECT_EQ(table::FirstPosition(), 1);
            EXPECT_EQ(table::LastPosition(), n);
            EXPECT_EQ(WalkRecords(), want);
            EXPECT_EQ(WalkRecords(true), Reversed(want));
            EXPECT_EQ(table::CountOfOrder().Count, n);
            EXPECT_TRUE(table::CountOfOrder().Known);
            // Moves stop at either end and say how far they went.
            std::int32_t p = 1;
            EXPECT_EQ(table::MovePosition(p, Far), n - 1);
            EXPECT_EQ(p, n);
            EXPECT_EQ(table::MovePosition(p, 1), 0);
            EXPECT_EQ(table::MovePosition(p, -Far), -(n - 1));
            EXPECT_EQ(p, 1);
            EXPECT_EQ(table::MovePosition(p, -1), 0);
            EXPECT_FALSE(table::NextPosition(p, true));
            p = n;
            EXPECT_FALSE(table::NextPosition(p, false));
            EXPECT_EQ(p, n);
            EXPECT_EQ(table::StepPosition(1, 2), 3);
            EXPECT_EQ(table::StepPosition(n, -2), n - 2);
            EXPECT_TRUE(table::AtFirstPosition(1));
            EXPECT_TRUE(table::AtLastPosition(n));
            EXPECT_FALSE(table::AtFirstPosition(n));
            EXPECT_FALSE(table::AtLastPosition(1));
            EXPECT_FALSE(table::HoldsPosition(0));
            EXPECT_TRUE(table::HoldsPosition(n));
            EXPECT_FALSE(table::HoldsPosition(n + 1));
            // Places outside go to the nearest end.
            EXPECT_EQ(table::StepPosition(0, 0), 1);
            EXPECT_EQ(table::StepPosition(n + 5, 0), n);
            EXPECT_EQ(table::StepPosition(n + 5, -1), n - 1);
            // Every position's record and every record's position.
            std::vector<std::int32_t> positionOf(Records + 1, 0);
            for (std::int32_t i = 1; i <= n; ++i) {
                ASSERT_EQ(table::RecordAt(i), want[static_cast<std::size_t>(i - 1)]) << i;
                positionOf[static_cast<std::size_t>(want[static_cast<std::size_t>(i - 1)])] = i;
            }
            for (std::int32_t r = 1; r <= Records; r += 7)
                EXPECT_EQ(table::PositionOf(r), positionOf[static_cast<std::size_t>(r)]) << r;
            EXPECT_EQ(table::PositionOf(0), 0);
            EXPECT_EQ(table::PositionOf(Records + 1), 0);
            // A window at the end holds what is left.
            std::array<std::int32_t, 10> positions{};
            std::array<std::int32_t, 10> records{};
            ASSERT_EQ(table::FillPositions(n - 5, positions, records), 6U);
            EXPECT_EQ(positions[5], n);
            EXPECT_EQ(records[5], want.back());
            EXPECT_EQ(table::FillPositions(n + 1, positions, records), 0U);
            // Runs: positions whose records follow each other in the file.
            for (const std::int32_t from : {1, n / 2, n - 3, n}) {
                for (const bool backward : {false, true}) {
                    std::int32_t run = 1;
                    while (run < 50 &&
                           (backward ? from - run >= 1 &&
                                           want[static_cast<std::size_t>(from - run - 1)] ==
                                               want[static_cast<std::size_t>(from - run)] - 1
                                     : from + run <= n &&
                                           want[static_cast<std::size_t>(from + run - 1)] ==
                                               want[static_cast<std::size_t>(from + run - 2)] + 1))
                        ++run;
                    EXPECT_EQ(table::ConsecutiveRun(from, 50, backward), run)
                        << from << (backward ? " back" : " on");
                }
            }
            EXPECT_EQ(table::ShareDone(1, n, false), 100);
            EXPECT_EQ(table::ShareDone(n, 1, true), 100);
            EXPECT_LT(table::ShareDone(1, n / 2, false), 60);
            const table::IndexTally t = table::IndexCounts();
            EXPECT_TRUE(t.Complete);
            EXPECT_EQ(t.Conditional, conditional);
            EXPECT_EQ(t.Records, Records);
            EXPECT_EQ(t.Listed, std::string(tag) == "ALL"    ? Records
                                : std::string(tag) == "SOME" ? Records * 2 / 3
                                                             : Records / 6);
        }
    }
    // The tail of SOME, the records it does not list in record order,
    // gives runs longer than one.
    ASSERT_EQ(Use("SOME"), "");
    const std::vector<std::int32_t> some = Want("SOME");
    std::size_t i = some_.size() + 1;
    while (i < some.size() && some[i] != some[i - 1] + 1)
        ++i;
    ASSERT_LT(i, some.size());
    EXPECT_GE(table::ConsecutiveRun(static_cast<std::int32_t>(i), 50, false), 2);
    EXPECT_GE(table::ConsecutiveRun(static_cast<std::int32_t>(i + 1), 50, true), 2);
}

TEST_F(IndexOrder, IsTheBaseOfAFilter) {
    constexpr std::int32_t Records = 3000;
    Build(Records, 3);
    struct Case {
        const char* Tag;
        bool HideDeleted;
        bool Whole;
    };
    for (const Case c : {Case{"SOME", false, false}, Case{"SOME", true, true},
                         Case{"FEW", true, false}, Case{"ALL", false, true}}) {
        SCOPED_TRACE(c.Tag);
        ASSERT_EQ(Use(c.Tag, c.Whole ? Far : 0), "");
        std::vector<std::int32_t> want;
        for (const std::int32_t r : Want(c.Tag))
            if (r % 7 == 3 && (!c.HideDeleted || r % 5 != 0))
                want.push_back(r);
        ASSERT_TRUE(table::StartFilter(EverySeventh, c.HideDeleted));
        EXPECT_EQ(WalkRecords(), want);
        EXPECT_EQ(WalkRecords(true), Reversed(want));
        EXPECT_TRUE(table::FilterCounts().Complete);
        EXPECT_EQ(table::FilterCounts().Matched, static_cast<std::int32_t>(want.size()));
        // Go to under the filter: a record it holds and one it leaves out.
        const std::int32_t inside = want[want.size() / 2];
        EXPECT_EQ(table::RecordAt(table::PositionOf(inside)), inside);
        EXPECT_EQ(table::PositionOf(inside + 1), 0);
        table::StopFilter();
        EXPECT_TRUE(table::IndexOrderInForce()) << "the index order again";
        EXPECT_EQ(WalkRecords(), Want(c.Tag));
    }
    // Another order chosen stops the filter; the stored order ends the
    // index order.
    ASSERT_TRUE(table::StartFilter(EverySeventh, false));
    ASSERT_EQ(Use("FEW"), "");
    EXPECT_FALSE(table::FilterInForce());
    table::UseStoredOrder();
    EXPECT_FALSE(table::IndexOrderInForce());
    EXPECT_EQ(table::IndexTagInForce(), table::IndexTagCount());
    const table::IndexTally t = table::IndexCounts();
    EXPECT_EQ(t.Listed, 0);
    EXPECT_TRUE(t.Complete);
    EXPECT_TRUE(table::IndexLookFurther(1'000'000));
    EXPECT_EQ(table::CountOfOrder().Count, Records);
    EXPECT_EQ(table::RecordAt(7), 7);
}

TEST_F(IndexOrder, ReadsAtMostOneIndexPageForADownAndNoneGoingBack) {
    constexpr std::int32_t Records = 50000;
    Build(Records, 0);
    const runtime::FileCounters before = runtime::FileStats;
    ASSERT_EQ(Use("ALL", 0), "");
    EXPECT_LE(runtime::FileStats.Reads - before.Reads, 4U) << "the root and the first leaf";
    std::int32_t p = table::FirstPosition();
    std::uint64_t reads = runtime::FileStats.Reads;
    const std::uint64_t start = reads;
    std::vector<std::int32_t> walked{table::RecordAt(p)};
    while (table::NextPosition(p, false)) {
        walked.push_back(table::RecordAt(p));
        EXPECT_LE(runtime::FileStats.Reads - reads, 1U) << p;
        reads = runtime::FileStats.Reads;
    }
    EXPECT_EQ(walked, Want("ALL"));
    EXPECT_LT(runtime::FileStats.Reads - start, 100U) << "the leaves one after another";
    const std::uint64_t walkedReads = runtime::FileStats.Reads;
    EXPECT_EQ(WalkRecords(true), Reversed(Want("ALL")));
    EXPECT_EQ(table::PositionOf(all_[12345]), 12346);
    EXPECT_EQ(runtime::FileStats.Reads, walkedReads) << "what was passed is known";
}

TEST_F(IndexOrder, ProgressStopsALongWalkWhereItGot) {
    constexpr std::int32_t Records = 100000;
    Build(Records, 0);
    ASSERT_EQ(Use("FEW", 0), "");
    table::SetIndexProgress(CountedProgress);
    StopAt = 3;
    // A FOR tag's last position needs the whole tag.
    const std::int32_t stoppedAt = table::LastPosition();
    EXPECT_EQ(ProgressCalls, 3);
    EXPECT_TRUE(std::is_sorted(Shares.begin(), Shares.end()));
    EXPECT_GT(Shares.front(), 0);
    EXPECT_LT(Shares.back(), 100);
    EXPECT_GT(stoppedAt, 1);
    EXPECT_LT(stoppedAt, Records / 6);
    // Until the stop is taken, nothing more is read for a movement.
    const std::uint64_t reads = runtime::FileStats.Reads;
    EXPECT_FALSE(table::HoldsPosition(stoppedAt + 1));
    EXPECT_TRUE(table::AtLastPosition(stoppedAt));
    std::int32_t p = stoppedAt;
    EXPECT_EQ(table::MovePosition(p, 10), 0);
    EXPECT_EQ(runtime::FileStats.Reads, reads);
    EXPECT_FALSE(table::IndexCounts().Complete);
    EXPECT_TRUE(table::IndexLookStopped());
    EXPECT_FALSE(table::IndexLookStopped());
    // Then the walk goes on from where it got.
    StopAt = 0;
    EXPECT_EQ(table::LastPosition(), Records / 6);
    EXPECT_EQ(WalkRecords(), Want("FEW"));
    EXPECT_TRUE(table::IndexCounts().Complete);
}

// A file cut short keeps its index: the records the tag lists past the
// whole records the file holds are left out, the rest walked in its order;
// a record past the header's count is still damage.
TEST_F(IndexOrder, LeavesOutWhatAFileCutShortLacks) {
    constexpr std::int32_t Records = 60;
    constexpr std::int32_t Held = 40;
    dbfwriter::Table t = dbfwriter::GridTable(Records, 1, 10);
    const std::size_t header = dbfwriter::Bytes(dbfwriter::GridTable(0, 1, 10)).size() - 1;
    t.CutTo = header + Held * 11 + 5; // 40 whole records and a part
    WriteTable("grid.dbf", t);
    ASSERT_EQ(table::TableHeader.RecordCount, Held);
    const std::vector<std::int32_t> all = Shuffled(Records, 4);
    std::vector<std::int32_t> some(all.begin(), all.begin() + 30);
    std::vector<std::int32_t> beyond = all;
    beyond.push_back(Records + 1);
    Put("grid.cdx", indexwriter::Cdx({TagOf("ALL", all, 4), TagOf("SOME", some, 4),
                                      TagOf("BEYOND", beyond, 4)}));
    ASSERT_EQ(table::FindIndexes({}), 3U);
    std::vector<std::int32_t> want;
    for (const std::int32_t r : all)
        if (r <= Held)
            want.push_back(r);
    ASSERT_EQ(Use("ALL"), "");
    EXPECT_EQ(WalkRecords(), want);
    EXPECT_EQ(WalkRecords(true), Reversed(want));
    EXPECT_EQ(table::IndexCounts().Listed, Held);
    // SOME lists fewer than the file holds: the others after it.
    ASSERT_EQ(Use("SOME"), "");
    std::vector<bool> listed(Held + 1);
    want.clear();
    for (const std::int32_t r : some)
        if (r <= Held) {
            want.push_back(r);
            listed[static_cast<std::size_t>(r)] = true;
        }
    for (std::int32_t r = 1; r <= Held; ++r)
        if (!listed[static_cast<std::size_t>(r)])
            want.push_back(r);
    EXPECT_EQ(WalkRecords(), want);
    EXPECT_NE(Use("BEYOND").find("lists record 61, not one of the table's 1 to 60"),
              std::string::npos);
}

TEST_F(IndexOrder, LooksFurtherBetweenKeysUntilTheTagIsRead) {
    constexpr std::int32_t Records = 100000;
    Build(Records, 0);
    ASSERT_EQ(Use("SOME", 0), "");
    table::SetIndexProgress(CountedProgress);
    EXPECT_FALSE(table::IndexCounts().Complete);
    const std::uint64_t reads = runtime::FileStats.Reads;
    EXPECT_FALSE(table::IndexLookFurther(0)) << "no time: nothing read";
    EXPECT_EQ(runtime::FileStats.Reads, reads);
    std::int32_t listed = table::IndexCounts().Listed;
    int slices = 0;
    while (!table::IndexLookFurther(100'000) && slices < 1'000'000) {
        EXPECT_GE(table::IndexCounts().Listed, listed);
        listed = table::IndexCounts().Listed;
        ++slices;
    }
    EXPECT_GT(slices, 0) << "a slice of 0.1 ms does not read 1,000 leaves";
    EXPECT_EQ(ProgressCalls, 0) << "the look between keys asks no progress";
    const table::IndexTally t = table::IndexCounts();
    EXPECT_TRUE(t.Complete);
    EXPECT_EQ(t.Listed, Records * 2 / 3);
    EXPECT_EQ(WalkRecords(), Want("SOME"));
}

} // namespace
