// The stored order of records: its ends, its moves and where they stop, the
// next position at either end, its runs for block reads and the share of a
// walk, on tables of no, one, a few and the most records a header counts.
#include "table/order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "table/table.h"

namespace {

constexpr std::int32_t MaxCount = std::numeric_limits<std::int32_t>::max();

class StoredOrder : public ::testing::Test {
  protected:
    void SetUp() override { table::UseStoredOrder(); }
    void TearDown() override { table::TableHeader = table::TableHeaderRecord{}; }
    static void Count(std::int32_t n) { table::TableHeader.RecordCount = n; }
};

TEST_F(StoredOrder, EndsAndCountFollowTheHeader) {
    struct Case {
        std::int32_t Count;
        std::int32_t First;
        std::int32_t Last;
    };
    for (const Case c :
         {Case{0, 0, 0}, Case{1, 1, 1}, Case{30, 1, 30}, Case{MaxCount, 1, MaxCount}}) {
        Count(c.Count);
        EXPECT_EQ(table::OrderEmpty(), c.Count == 0) << c.Count;
        EXPECT_EQ(table::FirstPosition(), c.First) << c.Count;
        EXPECT_EQ(table::LastPosition(), c.Last) << c.Count;
        EXPECT_TRUE(table::CountOfOrder().Known);
        EXPECT_EQ(table::CountOfOrder().Count, c.Count);
        EXPECT_FALSE(table::HoldsPosition(0));
        if (c.Count < MaxCount) {
            EXPECT_FALSE(table::HoldsPosition(c.Last + 1));
        }
        EXPECT_EQ(table::HoldsPosition(c.Last), c.Count > 0);
    }
}

TEST_F(StoredOrder, MovesStopAtTheEndsAndSayHowFarTheyWent) {
    struct Case {
        std::int32_t Count;
        std::int32_t From;
        std::int64_t Steps;
        std::int32_t To;
        std::int64_t Moved;
    };
    const Case cases[] = {
        {30, 1, 20, 21, 20},
        {30, 21, 20, 30, 9},
        {30, 30, 1, 30, 0},
        {30, 5, -20, 1, -4},
        {30, 1, -1, 1, 0},
        {30, 50, -1, 29, -1}, // a place past the last is taken to the last first
        {30, 0, 3, 4, 3},     // and one before the first to the first
        {MaxCount, MaxCount - 5, 20, MaxCount, 5},
        {MaxCount, 2, std::numeric_limits<std::int64_t>::min() / 2, 1, -1},
        {0, 7, 5, 7, 0}, // an empty order moves nothing
    };
    for (const Case& c : cases) {
        Count(c.Count);
        std::int32_t p = c.From;
        EXPECT_EQ(table::MovePosition(p, c.Steps), c.Moved) << c.From << " by " << c.Steps;
        EXPECT_EQ(p, c.To) << c.From << " by " << c.Steps;
        EXPECT_EQ(table::StepPosition(c.From, c.Steps), c.To);
    }
}

TEST_F(StoredOrder, NextPositionRefusesToPassEitherEnd) {
    Count(3);
    std::int32_t p = 1;
    EXPECT_FALSE(table::NextPosition(p, true));
    EXPECT_EQ(p, 1);
    EXPECT_TRUE(table::NextPosition(p, false));
    EXPECT_TRUE(table::NextPosition(p, false));
    EXPECT_EQ(p, 3);
    EXPECT_FALSE(table::NextPosition(p, false));
    EXPECT_EQ(p, 3);
    EXPECT_TRUE(table::AtLastPosition(p));
    EXPECT_FALSE(table::AtFirstPosition(p));
    // A place the order does not hold has no next.
    p = 4;
    EXPECT_FALSE(table::NextPosition(p, true));
    EXPECT_EQ(p, 4);
    Count(0);
    EXPECT_TRUE(table::AtFirstPosition(1));
    EXPECT_TRUE(table::AtLastPosition(1));
}

TEST_F(StoredOrder, RecordsArePositionsAndRunsReachTheEnds) {
    Count(100);
    EXPECT_EQ(table::RecordAt(42), 42);
    EXPECT_EQ(table::PositionOf(42), 42);
    EXPECT_EQ(table::PositionOf(0), 0);
    EXPECT_EQ(table::PositionOf(101), 0);
    EXPECT_EQ(table::ConsecutiveRun(1, 30, false), 30);
    EXPECT_EQ(table::ConsecutiveRun(90, 30, false), 11);
    EXPECT_EQ(table::ConsecutiveRun(100, 30, false), 1);
    EXPECT_EQ(table::ConsecutiveRun(20, 30, true), 20);
    EXPECT_EQ(table::ConsecutiveRun(100, 30, true), 30);
    Count(MaxCount);
    EXPECT_EQ(table::ConsecutiveRun(MaxCount - 1, 1 << 20, false), 2);
}

TEST_F(StoredOrder, ShareOfAWalkCountsFromItsStart) {
    Count(200);
    EXPECT_EQ(table::ShareDone(101, 150, false), 50);
    EXPECT_EQ(table::ShareDone(101, 200, false), 100);
    EXPECT_EQ(table::ShareDone(1, 1, false), 0);
    EXPECT_EQ(table::ShareDone(100, 51, true), 50);
    EXPECT_EQ(table::ShareDone(100, 1, true), 100);
    Count(MaxCount);
    EXPECT_EQ(table::ShareDone(1, MaxCount, false), 100);
}

} // namespace
