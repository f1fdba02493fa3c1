// Find and go to on the browse page: the prompts on row 25 and their
// editing keys, the window each move leaves, the field page chosen, the
// highlight and the messages that last until the next key.

#include <cstdint>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "table/codepage.h"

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
    dbfwriter::Table t = GridTable(1000, 2);
    t.RecordCount = 1000;
    dbfwriter::Table cut = t;
    // 990 whole records and part of the 991st.
    cut.CutTo = 32 * 3 + 1 + 990 * 21 + 5;
    Open(cut);
    DrawPage(1);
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
