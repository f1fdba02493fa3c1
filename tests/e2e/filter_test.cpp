// The filter view end to end on the sales sample: & with field conditions
// and with a regular expression that reaches memo text, a condition that
// nothing satisfies, D, and the status row, against the records a decoding
// of the files of its own (filter_expect.py) finds.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tmux_harness.h"

namespace {

std::string ScriptPath() {
    const std::string source = __FILE__;
    return source.substr(0, source.rfind('/') + 1) + "filter_expect.py";
}

std::string Sales() {
    return e2e::SamplesDir() + "/sales.dbf";
}

// The record numbers filter_expect.py finds for Args.
std::vector<int> Expected(const std::string& args) {
    const std::string cmd = "python3 '" + ScriptPath() + "' '" + Sales() + "' " + args;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    std::vector<int> records;
    if (!pipe)
        return records;
    for (int n = 0; std::fscanf(pipe.get(), "%d", &n) == 1;)
        records.push_back(n);
    return records;
}

std::string Count(std::size_t matched) {
    return std::to_string(matched) + " of 250 records";
}

class FilterEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        tmux_.Start(e2e::TablPath() + " " + Sales());
        ASSERT_TRUE(e2e::SettledOn(tmux_, "Record: 1 of 250"));
    }
    void Filter(const std::string& condition) {
        tmux_.Keys({"&"});
        ASSERT_TRUE(e2e::SettledOn(tmux_, "Filter: "));
        tmux_.Keys({"C-u"});
        if (!condition.empty())
            tmux_.Type(condition);
        tmux_.Keys({"Enter"});
    }
    std::vector<std::string> Rows() { return e2e::Lines(tmux_.Screen()); }

    e2e::Tmux tmux_;
};

TEST_F(FilterEndToEnd, FieldConditionsShowOnlyTheirRecords) {
    const std::vector<int> expected = Expected("west-unpaid");
    ASSERT_EQ(expected.size(), 8u);
    Filter("REGION=West and not PAID");
    ASSERT_TRUE(e2e::SettledOn(tmux_, Count(expected.size()))) << tmux_.Screen();
    const auto rows = Rows();
    EXPECT_EQ(rows[0].substr(rows[0].find("Record:")),
              "Record: " + std::to_string(expected.front()) + " of 250");
    EXPECT_EQ(rows[24], " & REGION=West and not PAID  \u2551  " + Count(expected.size()));
    // Each record shown is of the West and unpaid, and there are as many.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rows[2 + i].substr(34, 4), "West") << rows[2 + i];
        EXPECT_EQ(rows[2 + i].substr(63, 1), "F") << rows[2 + i];
    }
    EXPECT_EQ(rows[2 + expected.size()], "");
    tmux_.Keys({"q"});
    EXPECT_EQ(tmux_.WaitExit(), 0);
}

TEST_F(FilterEndToEnd, ARegularExpressionLooksInMemoTextToo) {
    struct Case {
        std::string condition;
        std::string pattern;
    };
    const Case cases[] = {{"~pharm.*y", "pharm.*y"}, {"~tax-exempt", "tax-exempt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        const std::vector<int> expected = Expected("regex '" + c.pattern + "'");
        ASSERT_FALSE(expected.empty());
        Filter(c.condition);
        ASSERT_TRUE(e2e::SettledOn(tmux_, Count(expected.size()))) << tmux_.Screen();
        const auto rows = Rows();
        EXPECT_EQ(rows[0].substr(rows[0].find("Record:")),
                  "Record: " + std::to_string(expected.front()) + " of 250");
        // One window holds them all: as many record rows as records.
        std::size_t shown = 0;
        for (std::size_t r = 2; r < 23; ++r)
            shown += rows[r].empty() ? 0 : 1;
        EXPECT_EQ(shown, expected.size());
    }
    tmux_.Keys({"q"});
    EXPECT_EQ(tmux_.WaitExit(), 0);
}

TEST_F(FilterEndToEnd, NoMatchChangesNothingAndDHidesTheDeleted) {
    const auto page = Rows();
    Filter("REGION=Mars");
    ASSERT_TRUE(e2e::SettledOn(tmux_, "No record matches: REGION=Mars")) << tmux_.Screen();
    auto rows = Rows();
    for (int r = 0; r < 23; ++r)
        EXPECT_EQ(rows[static_cast<std::size_t>(r)], page[static_cast<std::size_t>(r)]) << r;
    // Esc takes the message away; the run goes on.
    tmux_.Keys({"Escape"});
    ASSERT_TRUE(e2e::SettledOn(tmux_, "^PgUp")) << tmux_.Screen();

    const std::vector<int> kept = Expected("regex '.' deleted");
    tmux_.Keys({"d"});
    ASSERT_TRUE(e2e::SettledOn(tmux_, "Deleted records hidden")) << tmux_.Screen();
    tmux_.Keys({"Down"});
    ASSERT_TRUE(e2e::SettledOn(tmux_, " deleted hidden  \u2551  " + Count(kept.size())))
        << tmux_.Screen();
    const std::vector<int> westUnpaid = Expected("west-unpaid deleted");
    Filter("REGION=West and not PAID");
    ASSERT_TRUE(e2e::SettledOn(tmux_, Count(westUnpaid.size()))) << tmux_.Screen();
    EXPECT_EQ(Rows()[24], " & REGION=West and not PAID  \u2551  deleted hidden  \u2551  " +
                              Count(westUnpaid.size()));
    // An empty condition: the filter off, the deleted records still hidden.
    Filter("");
    ASSERT_TRUE(e2e::SettledOn(tmux_, "Filter off")) << tmux_.Screen();
    tmux_.Keys({"D"});
    ASSERT_TRUE(e2e::SettledOn(tmux_, "Deleted records shown")) << tmux_.Screen();
    tmux_.Keys({"Down"});
    ASSERT_TRUE(e2e::SettledOn(tmux_, "^PgUp")) << tmux_.Screen();
    tmux_.Keys({"q"});
    EXPECT_EQ(tmux_.WaitExit(), 0);
}

} // namespace
