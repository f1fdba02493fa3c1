// Find and go to on the browse page: the prompts on row 25 and their
// editing keys, the window each move leaves, the field page chosen, the
// highlight and the messages that last until the next key.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "table/codepage.h"
#include "table/filter.h"
#include "table/memo.h"
#include "table/order.h"

namespace {

using browser_test::BrowserTest;
using browser_test::GridTable;
using browser_test::KeyEsc;
using browser_test::Padded;

constexpr std::uint16_t KeyEnter = 0x1C0D;
constexpr std::uint16_t KeyBackspace = 0x0E08;
constexpr std::uint16_t KeyCtrlU = 0x1615;
constexpr std::uint16_t KeyDown = 0x5000;

// Row as UTF-8 without the blanks at its end.
std::string Row(int row) {
    std::string s = screen::readback::DumpText(row, row);
    s.pop_back();
    return s.erase(s.find_last_not_of(' ') + 1);
}

class FindTest : public BrowserTest {
  protected:
    void SetUp() override {
        BrowserTest::SetUp();
        browser::ShowKeyHelp();
        keyHelp_ = Row(25);
    }
    // Queues typed text and then Keys.
    void Type(const std::u32string& text, std::vector<std::uint16_t> keys = {KeyEnter}) {
        screen::headless::PushText(text);
        for (std::uint16_t k : keys)
            screen::headless::PushKeys({k});
    }
    // The attribute runs of the rows of record R on the page now.
    std::string RecordAttrs(std::int32_t r) {
        return screen::readback::DumpAttrs(3 + (r - state_.FirstPosition) * state_.RowsPerRecord);
    }
    // Row 25 as the key help draws it.
    std::string keyHelp_;
};

TEST_F(FindTest, GoToMovesTheWindowAndHighlightsTheRecordUntilTheNextKey) {
    struct Case {
        std::u32string typed;
        std::int32_t first; // the window's first record afterwards
        std::int32_t record;
        std::string position;
    };
    const Case cases[] = {
        {U"1", 1, 1, "Record: 1 of 250"},         {U"100", 100, 100, "Record: 100 of 250"},
        {U"250", 230, 250, "Record: 230 of 250"}, // the last full window
        {U"235", 230, 235, "Record: 230 of 250"}, {U"0230", 230, 230, "Record: 230 of 250"},
    };
    for (const Case& c : cases) {
        Reopen(GridTable(250, 3));
        DrawPage(40);
        browser::ShowKeyHelp();
        Type(c.typed);
        browser::GoToRecord(state_, browser::PagePlace);
        EXPECT_EQ(state_.FirstPosition, c.first) << c.record;
        EXPECT_EQ(Row(1).substr(Row(1).find("Record:")), c.position) << c.record;
        const std::string cell = "r" + std::to_string(c.record) + "f1";
        EXPECT_EQ(Row(3 + c.record - c.first).substr(0, cell.size()), cell) << c.record;
        EXPECT_EQ(RecordAttrs(c.record), "1-80:70") << c.record;
        EXPECT_EQ(Row(25), keyHelp_) << "the key help is back after the prompt";
        browser::ClearFindMarks();
        EXPECT_EQ(RecordAttrs(c.record), "1-80:1E") << c.record;
    }
}

TEST_F(FindTest, GoToANumberTheTableLacksSaysSoAndMovesNothing) {
    struct Case {
        std::u32string typed;
        std::string message;
    };
    const Case cases[] = {
        {U"0", "No record 0: the table holds records 1 to 250"},
        {U"251", "No record 251: the table holds records 1 to 250"},
        {U"", "No record: the table holds records 1 to 250"},
        // Digits past the tenth are not taken; other keys are ignored.
        {U"12x345678901", "No record 1234567890: the table holds records 1 to 250"},
    };
    for (const Case& c : cases) {
        Reopen(GridTable(250, 3));
        DrawPage(40);
        const std::string before = Rows(1, 23);
        Type(c.typed);
        browser::GoToRecord(state_, browser::PagePlace);
        EXPECT_EQ(Rows(1, 23), before) << c.message;
        EXPECT_EQ(Row(25), " " + c.message);
        browser::ClearFindMarks();
        EXPECT_EQ(Row(25), keyHelp_);
    }
}

TEST_F(FindTest, ThePromptEditsItsLine) {
    Open(GridTable(250, 3));
    DrawPage();
    // Backspace takes one character, Ctrl+U all; Esc leaves row 25 as it was.
    screen::headless::PushText(U"12");
    screen::headless::PushKeys({KeyBackspace, KeyCtrlU});
    screen::headless::PushText(U"7");
    screen::headless::PushKeys({KeyBackspace});
    screen::headless::PushText(U"4");
    screen::headless::PushKeys({KeyEnter});
    browser::GoToRecord(state_, browser::PagePlace);
    EXPECT_EQ(state_.FirstPosition, 4);
    Type(U"99", {KeyEsc});
    browser::GoToRecord(state_, browser::PagePlace);
    EXPECT_EQ(state_.FirstPosition, 4);
    EXPECT_EQ(Row(25), keyHelp_);
    EXPECT_FALSE(screen::headless::PasteTyped()) << "paste is typed only while a prompt is open";
}

dbfwriter::Table PeopleTable() {
    dbfwriter::Table t;
    t.Fields = {
        {"NAME", 'C', 12, 0}, {"CITY", 'C', 10, 0}, {"BORN", 'D', 8, 0}, {"NOTE", 'M', 10, 0}};
    for (int r = 1; r <= 300; ++r) {
        std::string name = "name" + std::to_string(r);
        std::string city = r == 120 || r == 250 ? "Zurich" : "Basel";
        std::string born = r == 200 ? "19920102" : "19800101";
        std::string note = r == 10 ? "Zurich" : "0000000001";
        t.Records.push_back(dbfwriter::RecordOf(t, {name, city, born, note}));
    }
    return t;
}

TEST_F(FindTest, FindForwardBackwardAndAgain) {
    Open(PeopleTable());
    DrawPage(1);
    // From the window's first record, not wrapping; the memo's "Zurich" is
    // not searched.
    Type(U"zURICH");
    browser::FindText(state_, false, browser::PagePlace);
    EXPECT_EQ(state_.FirstPosition, 120);
    EXPECT_EQ(RecordAttrs(120), "1-13:1E 14-19:70 20-80:1E");
    browser::ClearFindMarks();
    EXPECT_EQ(RecordAttrs(120), "1-80:1E");
    // N goes on after the match.
    browser::FindAgain(state_, browser::PagePlace);
    EXPECT_EQ(state_.FirstPosition, 250);
    EXPECT_EQ(Row(3).substr(0, 7), "name250");
    browser::ClearFindMarks();
    browser::FindAgain(state_, browser::PagePlace);
    EXPECT_EQ(Row(25), " Not found (searched to the last record)");
    browser::ClearFindMarks();
    // Backward with an empty Enter: the last text, from before the match.
    Type(U"");
    browser::FindText(state_, true, browser::PagePlace);
    EXPECT_EQ(state_.FirstPosition, 120);
    browser::ClearFindMarks();
    browser::FindAgain(state_, browser::PagePlace); // backward now
    EXPECT_EQ(Row(25), " Not found (searched to the first record)");
}

TEST_F(FindTest, AMovedWindowStartsTheSearchAtItsFirstRecord) {
    Open(PeopleTable());
    DrawPage(1);
    Type(U"Zurich");
    browser::FindText(state_, false, browser::PagePlace);
    ASSERT_EQ(state_.FirstPosition, 120);
    browser::ClearFindMarks();
    // Moved back to the top: a new search starts there again.
    browser::TopRecord(state_);
    Type(U"Zurich");
    browser::FindText(state_, false, browser::PagePlace);
    EXPECT_EQ(state_.FirstPosition, 120);
    browser::ClearFindMarks();
    // Unmoved since the match: a new search goes on after it.
    Type(U"zurich");
    browser::FindText(state_, false, browser::PagePlace);
    EXPECT_EQ(state_.FirstPosition, 250);
}

TEST_F(FindTest, ADateFoundInItsShownFormIsHighlightedWhole) {
    Open(PeopleTable());
    DrawPage(1);
    Type(U"01/02/92");
    browser::FindText(state_, false, browser::PagePlace);
    EXPECT_EQ(state_.FirstPosition, 200);
    // NAME 1-12, CITY 14-23, BORN 25-32.
    EXPECT_EQ(RecordAttrs(200), "1-24:1E 25-32:70 33-80:1E");
}

TEST_F(FindTest, AMatchOffTheFieldPageBringsThePageThatStartsWithItsField) {
    dbfwriter::Table t = GridTable(50, 20);
    t.Records[30] = dbfwriter::RecordOf(
        t, {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "needle"});
    Open(t);
    DrawPage(1);
    ASSERT_LT(state_.LastField, 17);
    Type(U"needle");
    browser::FindText(state_, false, browser::PagePlace);
    EXPECT_EQ(state_.FirstField, 17);
    // The last field page from record 31: the window is the last full one.
    EXPECT_EQ(state_.FirstPosition, 30);
    EXPECT_EQ(Row(2).substr(0, 3), "F17");
    EXPECT_EQ(RecordAttrs(31), "1-6:70 7-80:1E");
}

TEST_F(FindTest, MessagesOfSearchesThatFindNothing) {
    struct Case {
        const char* page;
        std::u32string typed;
        bool backward;
        std::string message;
    };
    const Case cases[] = {
        {"CP437", U"nowhere", false, "Not found (searched to the last record)"},
        {"CP437", U"nowhere", true, "Not found (searched to the first record)"},
        {"CP437", U"\u0416", false, "Not found: \"\u0416\" does not exist in code page CP437"},
        {"CP1252", U"\u20AC\u65E5", false,
         "Not found: \"\u65E5\" does not exist in code page CP1252"},
    };
    for (const Case& c : cases) {
        Reopen(PeopleTable());
        ASSERT_TRUE(table::UseCodePage(c.page, table::CodePageSource::Option));
        DrawPage(1);
        Type(c.typed);
        browser::FindText(state_, c.backward, browser::PagePlace);
        EXPECT_EQ(Row(25), " " + c.message) << c.page;
        EXPECT_EQ(state_.FirstPosition, 1) << c.page;
    }
    Reopen(PeopleTable());
    DrawPage(1);
    browser::FindAgain(state_, browser::PagePlace);
    EXPECT_EQ(Row(25), " No previous search");
    Type(U"");
    browser::FindText(state_, false, browser::PagePlace);
    EXPECT_EQ(Row(25), " No previous search");
}

TEST_F(FindTest, AShortFileIsSearchedAsFarAsItGoes) {
    // Cut as it is shown to 990 whole records and part of the 991st.
    Open(GridTable(1000, 2));
    DrawPage(1);
    ASSERT_EQ(::truncate(path_.c_str(), 32 * 3 + 1 + 990 * 21 + 5), 0);
    Type(U"absent");
    browser::FindText(state_, false, browser::PagePlace);
    EXPECT_EQ(Row(25), " Not found: the file ends at record 990 of 1000");
    // Nothing ended: a text the file holds is still found.
    browser::ClearFindMarks();
    Type(U"r900f2");
    browser::FindText(state_, false, browser::PagePlace);
    EXPECT_EQ(state_.FirstPosition, 900);
}

} // namespace

// --- After a find: Esc takes a message away, Enter opens the match

// A key through the page's own dispatch; false when it ends the run.
bool PressOnPage(browser::BrowseState& state, std::uint16_t key) {
    state.Key = key;
    return browser::PageKey(state, key);
}

// The record view's title row as the view first asks for a key, which
// Esc then answers.
std::string ViewTitle;
void TakeViewTitleThenLeave() {
    ViewTitle = Row(1);
    screen::headless::PushKeys({KeyEsc});
}

TEST_F(FindTest, EscAfterAMessageOnlyTakesTheMessageAway) {
    struct Case {
        char key;
        std::u32string typed;
        std::string message;
    };
    const Case cases[] = {
        {'/', U"nowhere", "Not found (searched to the last record)"},
        {'?', U"nowhere", "Not found (searched to the first record)"},
        {'G', U"999", "No record 999: the table holds records 1 to 250"},
        {'N', U"", "No previous search"},
    };
    for (const Case& c : cases) {
        Reopen(GridTable(250, 3));
        browser::ResetFindState();
        DrawPage(1);
        if (c.key != 'N')
            Type(c.typed);
        ASSERT_TRUE(PressOnPage(state_, static_cast<std::uint16_t>(c.key)));
        ASSERT_EQ(Row(25), " " + c.message) << c.key;
        // The first Esc clears the message and keeps the page ...
        EXPECT_TRUE(PressOnPage(state_, KeyEsc)) << c.key;
        EXPECT_EQ(Row(25), keyHelp_) << c.key;
        EXPECT_EQ(state_.FirstPosition, 1) << c.key;
        // ... the next one ends the run.
        EXPECT_FALSE(PressOnPage(state_, KeyEsc)) << c.key;
    }
    // Q and X end at once, message or not; Esc with none ends too.
    for (std::uint16_t end :
         {std::uint16_t{0x1071}, std::uint16_t{0x2D58}, std::uint16_t{0x1051}}) {
        Reopen(GridTable(250, 3));
        DrawPage(1);
        Type(U"nowhere");
        ASSERT_TRUE(PressOnPage(state_, '/'));
        EXPECT_FALSE(PressOnPage(state_, end)) << end;
    }
    Reopen(GridTable(250, 3));
    DrawPage(1);
    EXPECT_FALSE(PressOnPage(state_, KeyEsc));
}

TEST_F(FindTest, EnterRightAfterAFindOrGoToOpensTheRecordItHighlighted) {
    struct Case {
        const char* what;
        char key;
        std::u32string typed;
        std::vector<std::uint16_t> between; // keys pressed before Enter
        std::string title;
    };
    const Case cases[] = {
        // The match stands on row 18 of the last full window (230 to 250).
        {"find", '/', U"r245f2", {}, "Record: 245 of 250"},
        {"find backward", '?', U"r3f1", {}, "Record: 3 of 250"},
        {"go to", 'G', U"240", {}, "Record: 240 of 250"},
        // Another key first: the highlight is gone, Enter opens the top record.
        {"find, then Down", '/', U"r245f2", {KeyDown}, "Record: 230 of 250"},
        {"no find", 0, U"", {}, "Record: 1 of 250"},
    };
    for (const Case& c : cases) {
        Reopen(GridTable(250, 3));
        browser::ResetFindState();
        DrawPage(c.key == '?' ? 10 : 1);
        if (c.key != 0) {
            Type(c.typed);
            ASSERT_TRUE(PressOnPage(state_, static_cast<std::uint16_t>(c.key))) << c.what;
        }
        for (std::uint16_t k : c.between)
            PressOnPage(state_, k);
        ViewTitle.clear();
        screen::headless::SetRefill(TakeViewTitleThenLeave);
        EXPECT_TRUE(PressOnPage(state_, KeyEnter)) << c.what;
        screen::headless::SetRefill(nullptr);
        EXPECT_NE(ViewTitle.find(c.title), std::string::npos) << c.what << ": " << ViewTitle;
    }
}

// --- Find with conditions, in memo text and under a filter

namespace {

// Thirty invoices: INVOICE "I<r>", REGION "West" every third record
// ("East" the others), AMOUNT r * 250.00, PAID for the even ones, NOTES a
// memo for records 7 and 9, whose line 26 reads "Tax-exempt: ...", and 12,
// which does not hold it. Columns: INVOICE 1-7, REGION 9-14, AMOUNT 16-23,
// PAID 25 (its heading to 28), NOTES 30-39.
dbfwriter::Table InvoiceTable(std::string& memoBytes) {
    std::string taxExempt;
    for (int i = 1; i <= 25; ++i)
        taxExempt += "Line " + std::to_string(i) + ".\r\n";
    taxExempt += "Tax-exempt: certificate on file.\r\n";
    const dbfwriter::MemoFile memos = dbfwriter::DbtIII({taxExempt, taxExempt, "Net 30.\r\n"});
    memoBytes = memos.Bytes;
    dbfwriter::Table t;
    t.Version = 0x83;
    t.Fields = {{"INVOICE", 'C', 7, 0},
                {"REGION", 'C', 6, 0},
                {"AMOUNT", 'N', 8, 2},
                {"PAID", 'L', 1, 0},
                {"NOTES", 'M', 10, 0}};
    for (int r = 1; r <= 30; ++r) {
        const int memo = r == 7 ? 0 : r == 9 ? 1 : r == 12 ? 2 : -1;
        t.Records.push_back(dbfwriter::RecordOf(
            t, {"I" + std::to_string(r), r % 3 == 0 ? "West" : "East",
                std::to_string(r * 250) + ".00", r % 2 == 0 ? "T" : "F",
                memo < 0 ? ""
                         : dbfwriter::MemoPointer(memos.Blocks[static_cast<std::size_t>(memo)])}));
    }
    return t;
}

// A filter's test: the East records only.
bool EastOnly(std::span<const std::uint8_t> record) {
    return record.size() > 12 && std::string(record.begin() + 8, record.begin() + 12) == "East";
}

class FindConditionTest : public FindTest {
  protected:
    void TearDown() override {
        table::UseStoredOrder();
        table::CloseMemoFile();
        if (!memoPath_.empty())
            std::remove(memoPath_.c_str());
        FindTest::TearDown();
    }
    // The invoices and their memo file, the page drawn from record Top.
    void OpenInvoices(std::int32_t top = 1) {
        std::string memos;
        Reopen(InvoiceTable(memos));
        // Beside the table, read at the first memo asked for.
        memoPath_ = path_.substr(0, path_.size() - 4) + ".dbt";
        ASSERT_TRUE(dbfwriter::WriteBytes(memoPath_, memos));
        browser::ResetFindState();
        DrawPage(top);
    }
    std::int32_t FoundRecord() { return table::RecordAt(browser::HighlightedPosition()); }
    std::string memoPath_;
};

TEST_F(FindConditionTest, AConditionFindsTheNextRecordThatSatisfiesItAndMarksItsFields) {
    struct Case {
        const char* what;
        std::u32string typed;
        bool backward;
        std::int32_t top;    // the page's first record before
        std::int32_t record; // the record found
        std::int32_t first;  // the window's first record after
        std::string attrs;   // the found record's row
    };
    const Case cases[] = {
        {"a comparison", U"AMOUNT > 5000", false, 1, 21, 10, "1-15:1E 16-23:70 24-80:1E"},
        {"two fields named", U"region = WEST and not paid", false, 1, 3, 3,
         "1-8:1E 9-14:70 15-24:1E 25-25:70 26-80:1E"},
        {"backward", U"amount < 1000", true, 10, 3, 3, "1-15:1E 16-23:70 24-80:1E"},
        {"$ and a comparison", U"INVOICE $ 2 and AMOUNT >= 6000", false, 1, 24, 10,
         "1-7:70 8-15:1E 16-23:70 24-80:1E"},
        {"plain text in memo text only: the memo's cell", U"tax-EXEMPT", false, 1, 7, 7,
         "1-29:1E 30-39:70 40-80:1E"},
        {"~ in memo text", U"~ ex[e]mpt:", false, 8, 9, 9, "1-29:1E 30-39:70 40-80:1E"},
        {"plain text in a field still wins", U"I12", false, 1, 12, 10, "1-3:70 4-80:1E"},
        {"backward in memo text", U"Tax-exempt", true, 30, 9, 9, "1-29:1E 30-39:70 40-80:1E"},
    };
    for (const Case& c : cases) {
        OpenInvoices(c.top);
        Type(c.typed);
        browser::FindText(state_, c.backward, browser::PagePlace);
        EXPECT_EQ(Row(25), keyHelp_) << c.what;
        EXPECT_EQ(FoundRecord(), c.record) << c.what;
        EXPECT_EQ(state_.FirstPosition, c.first) << c.what;
        EXPECT_EQ(RecordAttrs(c.record), c.attrs) << c.what;
    }
}

TEST_F(FindConditionTest, NAndAnEmptyTextRepeatTheConditionInItsDirection) {
    OpenInvoices();
    Type(U"REGION = West and not PAID");
    browser::FindText(state_, false, browser::PagePlace);
    std::vector<std::int32_t> found = {FoundRecord()};
    for (int i = 0; i < 2; ++i) {
        browser::ClearFindMarks();
        browser::FindAgain(state_, browser::PagePlace);
        found.push_back(FoundRecord());
    }
    browser::ClearFindMarks();
    Type(U"");
    browser::FindText(state_, true, browser::PagePlace);
    found.push_back(FoundRecord());
    EXPECT_EQ(found, (std::vector<std::int32_t>{3, 9, 15, 9}));
    // Plain text in memo text goes on from one memo to the next.
    OpenInvoices();
    Type(U"tax-exempt");
    browser::FindText(state_, false, browser::PagePlace);
    EXPECT_EQ(FoundRecord(), 7);
    browser::ClearFindMarks();
    browser::FindAgain(state_, browser::PagePlace);
    EXPECT_EQ(FoundRecord(), 9);
    browser::ClearFindMarks();
    browser::FindAgain(state_, browser::PagePlace);
    EXPECT_EQ(Row(25), " Not found (searched to the last record)");
}

TEST_F(FindConditionTest, AConditionThatDoesNotParseSaysWhereAndMovesNothing) {
    struct Case {
        std::u32string typed;
        std::string message;
    };
    const Case cases[] = {
        {U"REGON = West", "Condition: no field REGON (column 1)"},
        {U"AMOUNT > ten", "Condition: not a number: ten (column 10)"},
        {U"(PAID", "Condition: ) missing (column 6)"},
    };
    for (const Case& c : cases) {
        OpenInvoices(5);
        const std::string before = Rows(1, 23);
        Type(c.typed);
        browser::FindText(state_, false, browser::PagePlace);
        EXPECT_EQ(Row(25), " " + c.message);
        EXPECT_EQ(Rows(1, 23), before) << c.message;
        EXPECT_EQ(state_.FirstPosition, 5) << c.message;
        EXPECT_EQ(browser::HighlightedPosition(), 0) << c.message;
        // N says it again.
        browser::ClearFindMarks();
        browser::FindAgain(state_, browser::PagePlace);
        EXPECT_EQ(Row(25), " " + c.message);
    }
}

// The record view as Enter opens it: its rows 3 and 25 and row 3's
// attributes, taken when it first asks for a key, which Esc answers.
std::vector<std::string> ViewRows;
void TakeViewRowsThenLeave() {
    ViewRows = {Row(1), Row(3), screen::readback::DumpAttrs(3)};
    screen::headless::PushKeys({KeyEsc});
}

TEST_F(FindConditionTest, EnterAfterAMatchInMemoTextOpensTheViewAtItsLineHighlighted) {
    struct Case {
        const char* what;
        std::u32string typed;
        std::string title;
        std::string row3;
        std::string attrs3;
    };
    // The memo's line 26 is the record's 30th line, past the first page: it
    // comes to the top. The value column starts at 9.
    const Case cases[] = {
        {"plain text", U"tax-exempt", "Record: 7 of 30", "        Tax-exempt: certificate on file.",
         "1-7:2F 8-8:1E 9-18:70 19-80:1E"},
        {"~", U"~ cert[a-z]+", "Record: 7 of 30", "        Tax-exempt: certificate on file.",
         "1-7:2F 8-20:1E 21-31:70 32-80:1E"},
        {"a field condition: the first line, as after a match in a field",
         U"AMOUNT > 1500 and REGION = West", "Record: 9 of 30", "INVOICE I9", "1-7:2F 8-80:1E"},
    };
    for (const Case& c : cases) {
        OpenInvoices();
        Type(c.typed);
        ASSERT_TRUE(PressOnPage(state_, '/')) << c.what;
        ViewRows.clear();
        screen::headless::SetRefill(TakeViewRowsThenLeave);
        EXPECT_TRUE(PressOnPage(state_, KeyEnter)) << c.what;
        screen::headless::SetRefill(nullptr);
        ASSERT_EQ(ViewRows.size(), 3u) << c.what;
        EXPECT_NE(ViewRows[0].find(c.title), std::string::npos) << c.what << ": " << ViewRows[0];
        EXPECT_EQ(ViewRows[1], c.row3) << c.what;
        EXPECT_EQ(ViewRows[2], c.attrs3) << c.what;
    }
    // Another key between: the view opens at the top record's first line.
    OpenInvoices();
    Type(U"tax-exempt");
    ASSERT_TRUE(PressOnPage(state_, '/'));
    PressOnPage(state_, KeyDown);
    screen::headless::SetRefill(TakeViewRowsThenLeave);
    EXPECT_TRUE(PressOnPage(state_, KeyEnter));
    screen::headless::SetRefill(nullptr);
    ASSERT_EQ(ViewRows.size(), 3u);
    EXPECT_EQ(ViewRows[1], "INVOICE I8");
    EXPECT_EQ(ViewRows[2], "1-7:2F 8-80:1E");
}

TEST_F(FindConditionTest, UnderAFilterFindSkipsTheRecordsItHides) {
    // One key: "/" or "?" with Typed, or "N"; the record found (0: none).
    struct Step {
        char key;
        std::u32string typed;
        std::int32_t found;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // The filter holds the East records: not 3, 6, 9, ... 30.
    const Case cases[] = {
        {"a comparison, forward and backward",
         {{'/', U"AMOUNT > 5000", 22},
          {'N', U"", 23},
          {'N', U"", 25},
          {'?', U"", 23},
          {'N', U"", 22},
          {'N', U"", 0}}},
        {"memo text: record 9's is hidden", {{'/', U"tax-exempt", 7}, {'N', U"", 0}}},
        {"plain text in the fields", {{'/', U"I2", 2}, {'N', U"", 20}, {'N', U"", 22}}},
    };
    for (const Case& c : cases) {
        OpenInvoices();
        ASSERT_TRUE(table::StartFilter(EastOnly, false));
        DrawPage();
        std::vector<std::int32_t> found;
        std::vector<std::int32_t> expected;
        for (const Step& s : c.steps) {
            if (s.key != 'N')
                Type(s.typed);
            ASSERT_TRUE(PressOnPage(state_, static_cast<std::uint16_t>(s.key))) << c.what;
            found.push_back(browser::HighlightedPosition() == 0 ? 0 : FoundRecord());
            expected.push_back(s.found);
        }
        EXPECT_EQ(found, expected) << c.what;
        table::StopFilter();
    }
}

} // namespace
