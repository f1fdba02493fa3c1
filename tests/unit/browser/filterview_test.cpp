// The filter view on the page: & with a condition, an empty one, one that
// does not parse and one that nothing satisfies; D; the status row before
// and after the look between keys; the movements, go to and the prompt
// under a filter.

#include <cstdint>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "table/filter.h"
#include "table/order.h"

namespace {

using browser_test::BrowserTest;
using browser_test::GridTable;
using browser_test::KeyEnter;

class FilterViewTest : public BrowserTest {
  protected:
    void TearDown() override {
        browser::ResetFilterView();
        table::UseStoredOrder();
        BrowserTest::TearDown();
    }
    // Row's text without its trailing blanks.
    std::string Row(int row) {
        std::string text = Rows(row, row);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }
    // The & prompt given Text (typed after what it holds, when Keep) and Enter.
    void Filter(const std::u32string& text, bool keep = false) {
        if (!keep)
            screen::headless::PushKeys({0x0015}); // Ctrl+U: the line cleared
        screen::headless::PushText(text);
        screen::headless::PushKeys({KeyEnter});
        browser::FilterPrompt(state_);
    }
    // The look between keys run to its end, as the key loop runs it.
    void LookToTheEnd() {
        while (browser::LookBetweenKeys(state_)) {
        }
    }
    // The first cell of each record row on the page.
    std::vector<std::string> FirstCells() {
        std::vector<std::string> cells;
        for (int r = 3; r < 3 + state_.WindowRows; ++r)
            cells.push_back(Row(r).substr(0, Row(r).find(' ')));
        return cells;
    }
};

// GridTable's cells read "r<record>f<field>"; "F1 $ 7" holds records 7,
// 17, 27, ... 70 to 79, 87, 97.
TEST_F(FilterViewTest, AConditionShowsOnlyItsRecordsAndTheStatusRowCountsThem) {
    Open(GridTable(100, 3));
    DrawPage();
    browser::ShowKeyHelp();
    Filter(U"F1 $ 7");
    ASSERT_TRUE(table::FilterInForce());
    EXPECT_EQ(Row(1).substr(Row(1).find("Record:")), "Record: 7 of 100");
    const std::vector<std::string> first = {
        "r7f1",  "r17f1", "r27f1", "r37f1", "r47f1", "r57f1", "r67f1", "r70f1", "r71f1", "r72f1",
        "r73f1", "r74f1", "r75f1", "r76f1", "r77f1", "r78f1", "r79f1", "r87f1", "r97f1"};
    EXPECT_EQ(FirstCells(), first);
    // The window needed every record, so the count is whole at once.
    EXPECT_EQ(Row(25), " & F1 $ 7  \u2551  19 of 100 records");
    // Ctrl+End and Up keep to the records it holds.
    browser::BottomRecord(state_);
    EXPECT_EQ(state_.FirstPosition, 7);
    browser::RecordsDown(state_, 1);
    EXPECT_EQ(state_.FirstPosition, 7);
}

TEST_F(FilterViewTest, TheCountGrowsBetweenKeysAndIsGroupedByThousands) {
    // Every record holds "f1": the first window is known long before the
    // rest of 100,000 records.
    Open(GridTable(100000, 2));
    DrawPage();
    Filter(U"F1 $ f1");
    EXPECT_EQ(Row(3), "r1f1       r1f2");
    const std::string before = Row(25);
    EXPECT_NE(before.find(" so far of 100,000 records"), std::string::npos) << before;
    LookToTheEnd();
    EXPECT_EQ(Row(25), " & F1 $ f1  \u2551  100,000 of 100,000 records");
}

TEST_F(FilterViewTest, ANewConditionStartsAtOrAfterTheWindowsFirstRecord) {
    struct Case {
        std::int32_t top;    // the window's first record before
        std::u32string text; // the condition
        bool bottom;         // Expected is the window's last record, not its first
        std::int32_t expected;
    };
    const Case cases[] = {
        {500, U"F1 $ 7", false, 507},  // the first at or after 500
        {998, U"F1 $ 7", true, 997},   // none after it: the last one before
        {1, U"\"r100f\"", false, 100}, // a quoted text is plain text
    };
    for (const Case& c : cases) {
        Reopen(GridTable(1000, 3));
        DrawPage(c.top);
        Filter(c.text);
        EXPECT_EQ(c.bottom ? browser::BottomWindowRecord(state_) : browser::TopWindowRecord(state_),
                  c.expected)
            << c.top;
        browser::ResetFilterView();
        table::UseStoredOrder();
    }
}

TEST_F(FilterViewTest, WhatChangesNothingSaysWhy) {
    struct Case {
        std::u32string text;
        std::string note;
    };
    const Case cases[] = {
        {U"F1 = nothing", " No record matches: F1 = nothing"},
        {U"REGON = West", " Condition: no field REGON (column 1)"},
    };
    for (const Case& c : cases) {
        Reopen(GridTable(100, 3));
        DrawPage(10);
        const std::string page = Rows(1, 23);
        Filter(c.text);
        EXPECT_FALSE(table::FilterInForce()) << c.note;
        EXPECT_EQ(Rows(1, 23), page) << c.note;
        EXPECT_EQ(Row(25), c.note);
        EXPECT_TRUE(browser::MessageShown());
        browser::ClearFindMarks();
    }
}

TEST_F(FilterViewTest, ThePromptHoldsTheConditionAndAnEmptyOnePutsItOff) {
    Open(GridTable(100, 3));
    DrawPage();
    Filter(U"F1 $ 7");
    // Typed after what the prompt holds: "F1 $ 77".
    Filter(U"7", true);
    EXPECT_EQ(FirstCells(), (std::vector<std::string>{"r77f1"}));
    EXPECT_EQ(Row(25), " & F1 $ 77  \u2551  1 of 100 records");
    Filter(U"");
    EXPECT_FALSE(table::FilterInForce());
    EXPECT_EQ(Row(25), " Filter off");
    EXPECT_EQ(browser::TopWindowRecord(state_), 77);
    browser::ClearFindMarks();
    EXPECT_EQ(Row(25).substr(0, 8), "       ^");
}

TEST_F(FilterViewTest, TabCompletesAFieldNameInTheFilterPrompt) {
    Open(GridTable(100, 12));
    DrawPage();
    // "f1" and Tab: F1, then F10; then the rest typed.
    screen::headless::PushText(U"(f1");
    screen::headless::PushKeys({0x0F09, 0x0F09});
    screen::headless::PushText(U" $ 7)");
    screen::headless::PushKeys({KeyEnter});
    browser::FilterPrompt(state_);
    EXPECT_EQ(Row(25), " & (F10 $ 7)  \u2551  19 of 100 records");
}

TEST_F(FilterViewTest, DHidesTheDeletedRecordsAloneOrWithAFilter) {
    dbfwriter::Table t = GridTable(30, 2);
    t.Deleted.assign(30, false);
    for (int r : {1, 2, 7, 17})
        t.Deleted[static_cast<std::size_t>(r - 1)] = true;
    Open(t);
    DrawPage();
    browser::SwitchDeleted(state_);
    EXPECT_EQ(Row(25), " Deleted records hidden");
    EXPECT_EQ(Row(3).substr(0, 4), "r3f1");
    browser::ClearFindMarks();
    EXPECT_EQ(Row(25), " deleted hidden  \u2551  26 of 30 records");
    Filter(U"F1 $ 7");
    EXPECT_EQ(FirstCells(), (std::vector<std::string>{"r27f1"}));
    EXPECT_EQ(Row(25), " & F1 $ 7  \u2551  deleted hidden  \u2551  1 of 30 records");
    browser::SwitchDeleted(state_);
    EXPECT_EQ(Row(25), " Deleted records shown");
    EXPECT_EQ(FirstCells(), (std::vector<std::string>{"r7f1", "r17f1", "r27f1"}));
}

TEST_F(FilterViewTest, GoToARecordTheFilterHidesSaysSo) {
    Open(GridTable(100, 3));
    DrawPage();
    Filter(U"F1 $ 7");
    screen::headless::PushText(U"12");
    screen::headless::PushKeys({KeyEnter});
    browser::GoToRecord(state_, browser::PagePlace);
    EXPECT_EQ(Row(25), " Record 12 does not match the filter");
    browser::ClearFindMarks();
    screen::headless::PushText(U"77");
    screen::headless::PushKeys({KeyEnter});
    browser::GoToRecord(state_, browser::PagePlace);
    EXPECT_EQ(browser::TopWindowRecord(state_), 7);
    EXPECT_EQ(browser::HighlightedPosition(), table::PositionOf(77));
}

TEST_F(FilterViewTest, TheRecordViewWalksTheFiltersRecords) {
    Open(GridTable(1000, 3));
    DrawPage();
    Filter(U"F1 $ 7");
    // Right twice from record 7: 17, then 27; Ctrl+PgDn: the last, 997;
    // Left: 987. Enter: the page at the record last shown.
    screen::headless::PushKeys({0x4D00, 0x4D00, 0x7600, 0x4B00, KeyEnter});
    browser::RecordViewAt(state_, table::PositionOf(7));
    // 987 stands in the last window, which ends with the last, 997.
    EXPECT_GE(browser::WindowRow(state_, table::PositionOf(987)), 0);
    EXPECT_EQ(browser::BottomWindowRecord(state_), 997);
    screen::headless::PushKeys({0x4D00, 0x4D00, 0x8400, 0x4D00, KeyEnter});
    browser::RecordViewAt(state_, table::PositionOf(987));
    EXPECT_EQ(browser::TopWindowRecord(state_), 17);
}

TEST_F(FilterViewTest, TheStatusRowCutsALongConditionOnANarrowScreen) {
    Open(GridTable(100, 3));
    DrawPage();
    Filter(U"F1 $ 7 or F2 $ 7 or F3 $ 7 or F1 $ 77 or F2 $ 77 or F3 $ 77");
    const std::string row = Row(25);
    EXPECT_EQ(row.substr(0, 3), " & ");
    EXPECT_NE(row.find("\u2026  \u2551  19 of 100 records"), std::string::npos) << row;
}

} // namespace
