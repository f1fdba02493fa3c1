// Find by a condition over tables of several blocks: the record found and
// its match against RecordSatisfies on every record, forward and backward
// from the blocks' edges; plain text in memo text beside the engine's
// matches in fields; the progress that stops a search and a file cut short.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "table/codepage.h"
#include "table/conditionsearch.h"
#include "table/memo.h"
#include "table/order.h"
#include "table/table.h"
#include "tools/dbfwriter.h"

namespace {

// Records of 40 bytes: the engine reads 26214 of them a block, the walk of
// an expression 1638.
constexpr int Records = 60000;
constexpr int EngineBlock = (1 << 20) / 40;
// "needle" in NAME, and in the memo text of NOTES.
const std::set<int> InName = {200, EngineBlock - 1, 2 * EngineBlock + 1};
const std::set<int> InMemo = {100, EngineBlock, EngineBlock + 1, 2 * EngineBlock, Records - 1};
// A memo without it.
const std::set<int> OtherMemo = {7, 300, EngineBlock + 2};

dbfwriter::Table NeedleTable(std::string& memoBytes) {
    const dbfwriter::MemoFile memos = dbfwriter::DbtIII({"an alpha\r\nneedle\r\n", "nothing\r\n"});
    memoBytes = memos.Bytes;
    dbfwriter::Table t;
    t.Version = 0x83;
    t.Fields = {{"NAME", 'C', 21, 0}, {"AMOUNT", 'N', 8, 0}, {"NOTES", 'M', 10, 0}};
    for (int r = 1; r <= Records; ++r) {
        const std::string name =
            (InName.count(r) != 0 ? "the needle " : "row ") + std::to_string(r);
        const std::string memo = InMemo.count(r) != 0      ? dbfwriter::MemoPointer(memos.Blocks[0])
                                 : OtherMemo.count(r) != 0 ? dbfwriter::MemoPointer(memos.Blocks[1])
                                                           : "";
        t.Records.push_back(dbfwriter::RecordOf(t, {name, std::to_string(r), memo}));
    }
    return t;
}

class ConditionSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static char arg0[] = "table_test";
        static char* argv[] = {arg0, nullptr};
        runtime::Initialise(1, argv);
        char name[] = "/tmp/tabl-conditionsearch-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override {
        Close();
        std::filesystem::remove_all(dir_);
    }
    static void Close() {
        table::CloseMemoFile();
        if (table::TableFile.Handle >= 0)
            runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
    }
    void Open(const dbfwriter::Table& t, const std::string& memo) {
        Close();
        ASSERT_TRUE(dbfwriter::WriteFile(dir_ + "/t.dbf", t));
        ASSERT_TRUE(dbfwriter::WriteBytes(dir_ + "/t.dbt", memo));
        runtime::OpenFile(table::TableFile, dir_ + "/t.dbf", ".DBF");
        ASSERT_EQ(runtime::IOResult(), 0);
        table::ReadTableHeader();
        table::ComputeFieldOffsets();
        table::UseStoredOrder();
        ASSERT_TRUE(table::UseCodePage("CP437", table::CodePageSource::Option));
        file_ = dbfwriter::Bytes(t);
    }
    // Record R (1-based) with its deletion flag first.
    std::span<const std::uint8_t> Record(int r) const {
        const auto length = static_cast<std::size_t>(table::TableHeader.RecordLength);
        const std::size_t at =
            static_cast<std::size_t>(table::TableHeader.HeaderLength) + length * (r - 1);
        return {reinterpret_cast<const std::uint8_t*>(file_.data()) + at, length};
    }
    std::string dir_;
    std::string file_;
};

TEST_F(ConditionSearchTest, FindsTheRecordEachRecordsTestFindsFromEveryBlockEdge) {
    std::string memo;
    Open(NeedleTable(memo), memo);
    ASSERT_EQ(table::TableHeader.RecordLength, 40);
    const char* const texts[] = {
        "needle",                           // plain text: NAME, then memo text
        "ALPHA",                            // plain text in memo text only
        "~ ne+dle",                         // a regular expression in both
        "NOTES $ needle and AMOUNT > 300",  // memo text and a comparison
        "AMOUNT >= 59990 or AMOUNT = 1639", // comparisons alone
        "absent",
    };
    std::vector<int> froms = {1,    99,   100,  101,         199,         200,    201,
                              1638, 1639, 1640, Records - 2, Records - 1, Records};
    for (int edge : {EngineBlock, 2 * EngineBlock})
        for (int d = -2; d <= 2; ++d)
            froms.push_back(edge + d);
    for (const char* text : texts) {
        table::Condition c;
        table::ConditionError e;
        ASSERT_TRUE(table::ParseCondition(text, c, e)) << e.Message.View();
        std::vector<int> satisfying;
        for (int r = 1; r <= Records; ++r)
            if (table::RecordSatisfies(c, Record(r)))
                satisfying.push_back(r);
        for (int from : froms) {
            for (bool backward : {false, true}) {
                const std::string ctx = std::string(text) + (backward ? " backward" : "") +
                                        " from " + std::to_string(from);
                int expected = 0;
                if (!backward) {
                    const auto it = std::lower_bound(satisfying.begin(), satisfying.end(), from);
                    expected = it == satisfying.end() ? 0 : *it;
                } else {
                    const auto it = std::upper_bound(satisfying.begin(), satisfying.end(), from);
                    expected = it == satisfying.begin() ? 0 : *(it - 1);
                }
                const table::ConditionFound found =
                    table::FindSatisfying(c, from, backward, nullptr);
                if (expected == 0) {
                    EXPECT_EQ(found.Result.End, table::SearchEnd::NotFound) << ctx;
                    continue;
                }
                ASSERT_EQ(found.Result.End, table::SearchEnd::Found) << ctx;
                EXPECT_EQ(found.Result.Record, expected) << ctx;
                EXPECT_EQ(found.Result.Position, expected) << ctx;
                table::ConditionMatch m;
                ASSERT_TRUE(table::RecordSatisfies(c, Record(expected), &m)) << ctx;
                EXPECT_EQ(found.Match.Field, m.Field) << ctx;
                EXPECT_EQ(found.Match.Memo, m.Memo) << ctx;
                EXPECT_EQ(found.Match.Offset, m.Offset) << ctx;
                EXPECT_EQ(found.Match.Length, m.Length) << ctx;
                // A match in a field as the engine gives one.
                EXPECT_EQ(found.Result.Field, m.Memo ? 0 : m.Field) << ctx;
                if (found.Result.Field != 0) {
                    EXPECT_EQ(found.Result.Offset, m.Offset) << ctx;
                    EXPECT_EQ(found.Result.FieldBytes.View().substr(0, 10),
                              std::string_view("the needle"))
                        << ctx;
                }
            }
        }
    }
}

// Stopped after the first block at its last record, forward and backward,
// for the engine's plain text and an expression's walk alike.
int Calls = 0;
bool StopAtOnce(std::int32_t, int) {
    ++Calls;
    return false;
}

TEST_F(ConditionSearchTest, TheProgressStopsAndAShortFileEnds) {
    std::string memo;
    dbfwriter::Table t = NeedleTable(memo);
    Open(t, memo);
    struct Case {
        const char* text;
        bool backward;
        std::int32_t reached;
    };
    const Case cases[] = {
        {"absent", false, EngineBlock},
        {"absent", true, Records - EngineBlock + 1},
        {"AMOUNT < 0", false, 1638},
        {"AMOUNT < 0", true, Records - 1638 + 1},
    };
    for (const Case& c : cases) {
        table::Condition cond;
        table::ConditionError e;
        ASSERT_TRUE(table::ParseCondition(c.text, cond, e));
        Calls = 0;
        const table::ConditionFound found =
            table::FindSatisfying(cond, c.backward ? Records : 1, c.backward, StopAtOnce);
        EXPECT_EQ(found.Result.End, table::SearchEnd::Stopped) << c.text;
        EXPECT_EQ(found.Result.Reached, c.reached) << c.text;
        EXPECT_EQ(Calls, 1) << c.text;
    }
    // Cut after the open to 5000 whole records and part of the next: both
    // say where it ends.
    Open(t, memo);
    ASSERT_EQ(truncate((dir_ + "/t.dbf").c_str(), 32 * 4 + 1 + 5000 * 40 + 7), 0);
    for (const char* text : {"absent", "AMOUNT < 0", "alpha"}) {
        table::Condition cond;
        table::ConditionError e;
        ASSERT_TRUE(table::ParseCondition(text, cond, e));
        const table::ConditionFound found = table::FindSatisfying(cond, 4000, false, nullptr);
        EXPECT_EQ(found.Result.End, table::SearchEnd::FileEnds) << text;
        EXPECT_EQ(found.Result.Reached, 5000) << text;
    }
}

} // namespace
