// F on the page against the headless screen: the summary rows, the value
// rows with their counts, shares and bars, the bar moved over rows read
// back a screen at a time, Enter to the filter of the value under it (the
// empty value too), and Esc, Q and X back to the page as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "table/codepage.h"
#include "table/filter.h"
#include "table/order.h"

namespace {

using browser_test::BrowserTest;
using browser_test::KeyDown;
using browser_test::KeyEnd;
using browser_test::KeyEnter;
using browser_test::KeyEsc;
using browser_test::KeyPgDn;
using browser_test::KeyQ;
using browser_test::KeyX;

class CountsViewTest : public BrowserTest {
  public:
    void TearDown() override {
        browser::ResetFilterView();
        table::UseStoredOrder();
        BrowserTest::TearDown();
    }
    std::string Row(int row) {
        std::string text = Rows(row, row);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }
    // REGION and AMOUNT, the regions 6, 3, 3, 0 (empty) and 1 times.
    void OpenRegions() {
        dbfwriter::Table t;
        t.Fields = {{"REGION", 'C', 8}, {"AMOUNT", 'N', 8, 2}};
        const std::vector<std::pair<std::string, std::string>> rows = {
            {"West", "10.00"}, {"East", "2.50"},  {"West", "1.25"}, {"North", "100.00"},
            {"West", "0.25"},  {"", "7.00"},      {"East", "3.00"}, {"West", "1.00"},
            {"", "1.00"},      {"West", "-4.00"}, {"East", "5.00"}, {"West", "9.99"},
            {"Apple", ""}};
        for (const auto& [region, amount] : rows)
            t.Records.push_back(dbfwriter::RecordOf(t, {region, amount}));
        Open(t);
        ASSERT_TRUE(table::UseCodePage("CP437", table::CodePageSource::Option));
        DrawPage();
        browser::ShowKeyHelp();
    }
    // A fresh world for one case of a table of cases.
    void Fresh() {
        TearDown();
        SetUp();
        state_ = browser::BrowseState{};
        OpenRegions();
    }
    // F with Keys given to the list once it asks for its first key: queued
    // before, the count's look for Esc between its blocks would take them.
    void PressF(const std::vector<std::uint16_t>& keys) {
        static std::vector<std::uint16_t> Queued;
        Queued = keys;
        screen::headless::SetRefill([] {
            screen::headless::SetRefill(nullptr);
            for (const std::uint16_t k : Queued)
                screen::headless::PushKeys({k});
        });
        browser::CountsView(state_);
    }
};

TEST_F(CountsViewTest, TheSummaryAndARowForEachValueMostFrequentFirst) {
    OpenRegions();
    // The rows as they stand while the list is open, read by the view's
    // first key.
    std::vector<std::string> seen;
    static std::vector<std::string>* Seen = nullptr;
    static CountsViewTest* Self = nullptr;
    Seen = &seen;
    Self = this;
    screen::headless::SetRefill([] {
        for (int r = 2; r <= 9; ++r)
            Seen->push_back(Self->Row(r));
        screen::headless::SetRefill(nullptr);
        screen::headless::PushKeys({KeyEsc});
    });
    browser::CountsView(state_);
    const auto bar = [](int full, bool half) {
        std::string b;
        for (int i = 0; i < full; ++i)
            b += "\u2588";
        return half ? b + "\u258C" : b;
    };
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[0], " Counts (Enter filters by the value, Esc goes back)");
    EXPECT_EQ(seen[1], " REGION (Character 8): 13 records, 4 values, 2 empty");
    // The bar of the largest count fills the 56 columns after the share.
    EXPECT_EQ(seen[2], " West      6   46.2 %  " + bar(56, false));
    // 3 of 6: half of it; 2 and 1: a third and a sixth, to a half cell.
    EXPECT_EQ(seen[3], " East      3   23.1 %  " + bar(28, false));
    EXPECT_EQ(seen[4], " (empty)   2   15.4 %  " + bar(18, true));
    EXPECT_EQ(seen[5], " Apple     1    7.7 %  " + bar(9, true));
    EXPECT_EQ(seen[6], " North     1    7.7 %  " + bar(9, true));
    EXPECT_EQ(seen[7], "");
    // Esc: the page as it was, no filter.
    EXPECT_FALSE(table::FilterInForce());
    EXPECT_EQ(Row(3).substr(0, 4), "West");
}

TEST_F(CountsViewTest, NumbersHaveARowOfTheirRangeSumAndMean) {
    OpenRegions();
    browser::MakeFirstField(state_, 2);
    static std::string Second;
    screen::headless::SetRefill([] {
        Second = screen::readback::DumpText(4, 4);
        screen::headless::SetRefill(nullptr);
        screen::headless::PushKeys({KeyEsc});
    });
    browser::CountsView(state_);
    EXPECT_EQ(Second.substr(0, 66),
              " smallest -4.00  largest 100.00  sum 136.99  mean 11.42           ");
}

TEST_F(CountsViewTest, EnterFiltersByTheValueUnderTheBar) {
    struct Case {
        std::vector<std::uint16_t> Keys;
        std::string Status;
        std::int32_t Top;    // the first record on the page
        std::string Recount; // F again, under the filter
    };
    const std::vector<Case> cases = {
        {{KeyDown, KeyEnter},
         " & REGION = \"East\"  \u2551  3 of 13 records",
         2,
         " REGION (Character 8): 3 records, 1 value, 0 empty"},
        {{KeyDown, KeyDown, KeyEnter},
         " & REGION = \"\"  \u2551  2 of 13 records",
         6,
         " REGION (Character 8): 2 records, 0 values, 2 empty"},
        // PgDn stops at the last row, End is there.
        {{KeyPgDn, KeyEnd, KeyEnter},
         " & REGION = \"North\"  \u2551  1 of 13 records",
         4,
         " REGION (Character 8): 1 record, 1 value, 0 empty"},
    };
    for (const Case& c : cases) {
        Fresh();
        PressF(c.Keys);
        ASSERT_TRUE(table::FilterInForce()) << c.Status;
        while (browser::LookBetweenKeys(state_)) {
        }
        EXPECT_EQ(Row(25), c.Status);
        EXPECT_EQ(browser::TopWindowRecord(state_), c.Top) << c.Status;
        // F again counts the filtered records only.
        static std::string First;
        screen::headless::SetRefill([] {
            First = screen::readback::DumpText(3, 3);
            screen::headless::SetRefill(nullptr);
            screen::headless::PushKeys({KeyEsc});
        });
        browser::CountsView(state_);
        EXPECT_EQ(First.substr(0, c.Recount.size()), c.Recount);
    }
}

TEST_F(CountsViewTest, EscQAndXGoBackWithoutAChange) {
    for (std::uint16_t key : {KeyEsc, KeyQ, KeyX}) {
        Fresh();
        const std::string before = Rows(1, 25);
        PressF({KeyDown, key});
        EXPECT_FALSE(table::FilterInForce()) << key;
        EXPECT_EQ(Rows(1, 25), before) << key;
        EXPECT_EQ(state_.Key, 0) << "the key that closed the list ends nothing";
    }
}

} // namespace
