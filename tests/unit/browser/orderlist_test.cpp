// The list of orders (O) on the page: its rows (the stored order, each tag
// with its file, key, FOR condition, descending and unique, the sort), the
// bar at both ends of a list longer than a page, Enter putting a tag or a
// sort in force with the status row naming it, the keys that go back
// without a change, and the sort's prompt.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "table/index.h"
#include "table/order.h"
#include "table/sort.h"
#include "tools/indexwriter.h"

namespace {

using browser_test::BrowserTest;
using browser_test::GridTable;
using browser_test::KeyDown;
using browser_test::KeyEnd;
using browser_test::KeyEnter;
using browser_test::KeyEsc;
using browser_test::KeyHome;
using browser_test::KeyPgDn;
using browser_test::KeyPgUp;
using browser_test::KeyUp;

constexpr int Records = 30;
constexpr std::uint16_t KeyTab = 0x0F09;

// What the screen showed each time the list (or its prompt) waited for a
// key with none queued, the row the bar stood on then, and what queues the
// keys after each (none: the headless queue's Esc).
std::vector<std::string> Shots;
std::vector<int> BarRows;
std::vector<std::function<void()>> Then;

int BarRow() {
    const std::uint8_t bar = browser::ScreenAttrs[browser::HighlightAttr];
    for (int row = browser::RecordArea.Top; row <= browser::RecordArea.Bottom; ++row)
        if (screen::readback::AttrAt(row, 1) == bar && screen::readback::AttrAt(row, 80) == bar)
            return row;
    return 0;
}

void Refill() {
    Shots.push_back(screen::readback::DumpText(1, screen::ScreenRows));
    BarRows.push_back(BarRow());
    if (Shots.size() <= Then.size())
        Then[Shots.size() - 1]();
}

// A tag on Expression listing Records in the order given, each key the
// record's number, four to a node: a tree of three levels for 30.
indexwriter::Tag TagOf(std::string name, std::string expression,
                       const std::vector<std::int32_t>& records) {
    indexwriter::Tag t;
    t.Name = std::move(name);
    t.Expression = std::move(expression);
    t.KeyLength = 8;
    t.MaxPerNode = 4;
    t.Entries = indexwriter::NumberedEntries(records, 8);
    return t;
}

// The records From down to 1.
std::vector<std::int32_t> Down(int from) {
    std::vector<std::int32_t> r(static_cast<std::size_t>(from));
    std::iota(r.rbegin(), r.rend(), 1);
    return r;
}

// The table's production index grid.cdx: BACK all 30 records backward,
// DESC (descending), HALF (unique) the first 20 backward, as a stale tag
// lists them, SOME (FOR) every third; and orders.ndx, found in the table's
// directory.
std::vector<std::pair<std::string, std::string>> SampleIndexes() {
    indexwriter::Tag desc = TagOf("DESC", "F2", Down(Records));
    desc.Descending = true;
    indexwriter::Tag half = TagOf("HALF", "F1", Down(20));
    half.Unique = true;
    std::vector<std::int32_t> third;
    for (int r = 3; r <= Records; r += 3)
        third.push_back(r);
    indexwriter::Tag some = TagOf("SOME", "F1", third);
    some.Condition = "F2 = \"x\"";
    return {{"grid.cdx", indexwriter::Cdx({TagOf("BACK", "F1", Down(Records)), desc, half, some})},
            {"orders.ndx", indexwriter::Ndx(TagOf("", "F2", Down(Records)))}};
}

class OrderListTest : public BrowserTest {
  protected:
    void SetUp() override {
        BrowserTest::SetUp();
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tabl-orders-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        screen::headless::SetRefill(Refill);
    }
    void TearDown() override {
        screen::headless::SetRefill(nullptr);
        browser::ResetFilterView();
        table::StopSort();
        table::CloseIndexes();
        table::UseStoredOrder();
        BrowserTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // The table grid.dbf of 30 records and its index files in the test's
    // own directory, opened as the start-up opens them, and the page drawn.
    void OpenWith(const std::vector<std::pair<std::string, std::string>>& indexes) {
        for (const auto& [leaf, bytes] : indexes)
            ASSERT_TRUE(dbfwriter::WriteBytes(dir_ + "/" + leaf, bytes)) << leaf;
        path_ = dir_ + "/grid.dbf";
        ASSERT_TRUE(dbfwriter::WriteFile(path_, GridTable(Records, 2)));
        runtime::OpenFile(table::TableFile, path_, ".DBF");
        ASSERT_EQ(runtime::IOResult(), 0);
        table::ReadTableHeader();
        table::ComputeFieldOffsets();
        table::UseStoredOrder();
        state_.CountText.Assign(std::to_string(Records));
        table::FindIndexes({});
        DrawPage();
        browser::ShowKeyHelp();
    }

    // A fresh world, for one case of a table of cases.
    void Again() {
        TearDown();
        SetUp();
        state_ = browser::BrowseState{};
    }

    // O with Keys queued: the list's screen is shot when they run out,
    // then Next queues more (none: Esc).
    void List(const std::vector<std::uint16_t>& keys, std::function<void()> next = {}) {
        Shots.clear();
        BarRows.clear();
        Then.clear();
        if (next)
            Then.push_back(std::move(next));
        for (const std::uint16_t k : keys)
            screen::headless::PushKeys({k});
        browser::OrderList(state_);
    }

    // Row's text without its trailing blanks.
    std::string Row(int row) {
        std::string text = Rows(row, row);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }

    // Row of a shot, without its trailing blanks.
    static std::string ShotRow(const std::string& shot, int row) {
        std::size_t at = 0;
        for (int r = 1; r < row; ++r)
            at = shot.find('\n', at) + 1;
        std::string text = shot.substr(at, shot.find('\n', at) - at);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }

    // The first and the last record of the order in force, by Ctrl+Home
    // and Ctrl+End.
    std::pair<std::int32_t, std::int32_t> Ends() {
        browser::TopRecord(state_);
        const std::int32_t first = browser::TopWindowRecord(state_);
        browser::BottomRecord(state_);
        const std::int32_t last = browser::BottomWindowRecord(state_);
        browser::TopRecord(state_);
        return {first, last};
    }

    std::string dir_;
};

// A tag's row: its name at column 2, its file at 14, its key at 28.
std::string TagRow(const std::string& name, const std::string& file, const std::string& key) {
    std::string row(27 + key.size(), ' ');
    row.replace(1, name.size(), name);
    row.replace(13, file.size(), file);
    row.replace(27, key.size(), key);
    return row;
}

TEST_F(OrderListTest, ListsTheStoredOrderEachTagAndTheSort) {
    OpenWith(SampleIndexes());
    List({});
    ASSERT_EQ(Shots.size(), 1U);
    const std::vector<std::string> rows = {
        " Orders (Enter chooses, Esc goes back)",
        " Stored order",
        TagRow("BACK", "grid.cdx", "F1"),
        TagRow("DESC", "grid.cdx", "F2  descending"),
        TagRow("HALF", "grid.cdx", "F1  unique"),
        TagRow("SOME", "grid.cdx", "F1 FOR F2 = \"x\""),
        TagRow("orders", "orders.ndx", "F2"),
        " Sort by field\u2026",
        "",
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(ShotRow(Shots[0], static_cast<int>(i) + 2), rows[i]) << "row " << i + 2;
    EXPECT_EQ(BarRows[0], 3) << "the bar starts on the stored order";
    // Esc: the page as it was.
    EXPECT_EQ(Row(3).substr(0, 4), "r1f1");
}

TEST_F(OrderListTest, TheBarMovesOverAListLongerThanThePageAndStopsAtItsEnds) {
    // 30 tags: 32 rows over the page's 21.
    std::vector<indexwriter::Tag> tags;
    for (int t = 1; t <= 30; ++t) {
        char name[8];
        std::snprintf(name, sizeof name, "T%02d", t);
        tags.push_back(TagOf(name, "F1", Down(Records)));
    }
    struct Case {
        std::vector<std::uint16_t> keys;
        std::string bar; // the barred row's start
        int row;         // the screen row it stands on
    };
    const std::vector<Case> cases = {
        {{}, " Stored order", 3},
        {{KeyUp}, " Stored order", 3},
        {{KeyPgUp}, " Stored order", 3},
        {{KeyHome}, " Stored order", 3},
        {{KeyDown}, " T01", 4},
        {{KeyDown, KeyDown, KeyUp}, " T01", 4},
        {{KeyPgDn}, " T21", 23},
        {{KeyPgDn, KeyPgDn}, " Sort by field\u2026", 23},
        {{KeyPgDn, KeyPgUp}, " Stored order", 3},
        {{KeyEnd}, " Sort by field\u2026", 23},
        {{KeyEnd, KeyDown}, " Sort by field\u2026", 23},
        {{KeyEnd, KeyPgDn}, " Sort by field\u2026", 23},
        {{KeyEnd, KeyUp}, " T30", 22},
        {{KeyEnd, KeyPgUp}, " T10", 3},
        {{KeyEnd, KeyHome}, " Stored order", 3},
        {{KeyDown, KeyDown, KeyDown, KeyHome, KeyDown}, " T01", 4},
    };
    OpenWith({{"grid.cdx", indexwriter::Cdx(tags)}});
    ASSERT_EQ(table::IndexTagCount(), 30U);
    for (const Case& c : cases) {
        std::string keys;
        for (const std::uint16_t k : c.keys)
            keys += std::to_string(k) + " ";
        List(c.keys);
        ASSERT_EQ(Shots.size(), 1U) << keys;
        EXPECT_EQ(BarRows[0], c.row) << keys;
        EXPECT_EQ(ShotRow(Shots[0], c.row).substr(0, c.bar.size()), c.bar) << keys;
        EXPECT_FALSE(table::IndexOrderInForce()) << keys << ": Esc chose nothing";
    }
}

TEST_F(OrderListTest, EnterPutsATagInForceAndTheStatusRowNamesIt) {
    struct Case {
        int downs; // the bar's row below the stored order
        std::string status;
        std::int32_t first, last; // the order's ends
        std::int32_t count;       // its positions
    };
    const std::vector<Case> cases = {
        {1, " Order: BACK (grid.cdx)", 30, 1, 30},
        {2, " Order: DESC (grid.cdx)", 30, 1, 30},
        // Stale: its 20 entries, then the 10 records it does not list.
        {3, " Order: HALF (grid.cdx)  \u2551  index lists 20 of 30 records", 20, 30, 30},
        // A FOR tag holds only what it lists.
        {4, " Order: SOME (grid.cdx)", 3, 30, 10},
        {5, " Order: orders (orders.ndx)", 30, 1, 30},
    };
    for (const Case& c : cases) {
        Again();
        OpenWith(SampleIndexes());
        std::vector<std::uint16_t> keys(static_cast<std::size_t>(c.downs), KeyDown);
        keys.push_back(KeyEnter);
        List(keys);
        EXPECT_TRUE(Shots.empty()) << "nothing more read";
        ASSERT_TRUE(table::IndexOrderInForce()) << c.status;
        EXPECT_EQ(Row(25), c.status);
        EXPECT_EQ(browser::TopWindowRecord(state_), c.first) << "the order's first page";
        EXPECT_EQ(Ends(), std::make_pair(c.first, c.last)) << c.status;
        EXPECT_EQ(table::CountOfOrder().Count, c.count) << c.status;
    }
    // Go to a record the FOR tag does not list.
    Again();
    OpenWith(SampleIndexes());
    List({KeyDown, KeyDown, KeyDown, KeyDown, KeyEnter});
    screen::headless::PushText(U"7");
    screen::headless::PushKeys({KeyEnter});
    browser::GoToRecord(state_, browser::PagePlace);
    EXPECT_EQ(Row(25), " Record 7 is not in the order in force");
}

TEST_F(OrderListTest, ATagFoundDamagedIsRefusedWithItsMessageAndTheOrderStays) {
    std::vector<std::int32_t> wrong = Down(Records);
    wrong.front() = Records + 1;
    OpenWith({{"grid.cdx",
               indexwriter::Cdx({TagOf("BACK", "F1", Down(Records)), TagOf("BAD", "F1", wrong)})}});
    List({KeyDown, KeyEnter});
    ASSERT_EQ(table::IndexTagInForce(), 0U);
    List({KeyDown, KeyDown, KeyEnter});
    EXPECT_EQ(table::IndexTagInForce(), 0U) << "BACK stays in force";
    const std::string note = Row(25);
    EXPECT_EQ(note.substr(0, 18), " grid.cdx: page 0x") << note;
    EXPECT_NE(note.find(" lists record 31, not one of the table's 1 to 30"), std::string::npos)
        << note;
    EXPECT_EQ(Ends(), std::make_pair(30, 1));
}

TEST_F(OrderListTest, EscQAndXGoBackWithoutAChange) {
    OpenWith(SampleIndexes());
    List({KeyDown, KeyEnter});
    ASSERT_EQ(table::IndexTagInForce(), 0U);
    const std::string before = Rows(1, 25);
    for (const std::uint16_t key :
         {KeyEsc, browser_test::KeyQ, browser_test::Keyq, browser_test::KeyX, browser_test::Keyx}) {
        List({KeyDown, KeyDown, key});
        EXPECT_TRUE(Shots.empty()) << key << ": the list ended at it";
        EXPECT_EQ(table::IndexTagInForce(), 0U) << key;
        EXPECT_EQ(Rows(1, 25), before) << key;
    }
    // The stored order chosen again: no status row.
    List({KeyHome, KeyEnter});
    EXPECT_FALSE(browser::OrderShown());
    EXPECT_EQ(Row(25).find("Order:"), std::string::npos) << Row(25);
}

TEST_F(OrderListTest, TheSortPromptTakesAFieldAndALeadingMinus) {
    struct Case {
        std::u32string typed;
        bool tab;
        std::string status;
        bool descending;
    };
    const std::vector<Case> cases = {
        {U"F1", false, " Order: by F1", false},
        {U"f2", false, " Order: by F2", false},
        {U"-F2", false, " Order: by F2, descending", true},
        // Tab completes the name after the "-".
        {U"-f", true, " Order: by F1, descending", true},
    };
    for (const Case& c : cases) {
        Again();
        OpenWith(SampleIndexes());
        // The last row and Enter: the prompt, shot as it waits, then the name.
        List({KeyEnd, KeyEnter}, [&c] {
            screen::headless::PushText(c.typed);
            if (c.tab)
                screen::headless::PushKeys({KeyTab});
            screen::headless::PushKeys({KeyEnter});
        });
        ASSERT_EQ(Shots.size(), 1U);
        EXPECT_EQ(ShotRow(Shots[0], 25), "Sort by:") << "the prompt, empty, on the last row";
        ASSERT_TRUE(table::SortInForce().InForce) << c.status;
        EXPECT_EQ(table::SortInForce().Descending, c.descending) << c.status;
        EXPECT_FALSE(table::IndexOrderInForce());
        EXPECT_EQ(Row(25), c.status);
    }
}

} // namespace
