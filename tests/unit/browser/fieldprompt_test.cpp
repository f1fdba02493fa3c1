// Fields by name: "C" on the page, its prompt's Tab completion (cycling,
// case-insensitive, a run started again by any other key), Enter on a
// whole name or a unique start, the notes for an unknown or ambiguous one,
// the prompt's editing keys, names in the table's code page, and the
// completion of the last word of a longer text.

#include <cstdint>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "table/codepage.h"

namespace {

using browser_test::BrowserTest;
using browser_test::KeyEnter;
using browser_test::KeyEsc;

constexpr std::uint16_t KeyC = 0x2E43;
constexpr std::uint16_t Keyc = 0x2E63;
constexpr std::uint16_t KeyTab = 0x0F09;
constexpr std::uint16_t KeyBackspace = 0x0E08;
constexpr std::uint16_t KeyCtrlU = 0x1615;

// Row as UTF-8 without the blanks at its end.
std::string Row(int row) {
    std::string s = screen::readback::DumpText(row, row);
    s.pop_back();
    return s.erase(s.find_last_not_of(' ') + 1);
}

// Seven fields of ten: a page holds them all. Names that share starts, in
// both cases, and one ("ID") that starts a longer one.
dbfwriter::Table Names() {
    dbfwriter::Table t;
    for (const char* name : {"ID", "NAME", "IDX", "NOTES", "CITY", "number", "NUMERO"})
        t.Fields.push_back({name, 'C', 10, 0});
    for (int r = 1; r <= 30; ++r)
        t.Records.push_back(dbfwriter::RecordOf(t, {"r" + std::to_string(r)}));
    return t;
}

// Row 25 as the prompt shows it when it has taken every key queued; then
// Esc closes it.
std::string PromptRow;
void TakePromptRowThenEsc() {
    PromptRow = Row(25);
    screen::headless::PushKeys({KeyEsc});
}

class FieldPromptTest : public BrowserTest {
  protected:
    void SetUp() override {
        BrowserTest::SetUp();
        browser::ShowKeyHelp();
        keyHelp_ = Row(25);
    }
    void TearDown() override {
        screen::headless::SetRefill(nullptr);
        BrowserTest::TearDown();
    }
    // Queues Script: "\t" is Tab, "\b" Backspace, "\x15" Ctrl+U, the rest
    // typed.
    static void Feed(const std::u32string& script) {
        for (char32_t c : script) {
            if (c == U'\t')
                screen::headless::PushKeys({KeyTab});
            else if (c == U'\b')
                screen::headless::PushKeys({KeyBackspace});
            else if (c == U'\x15')
                screen::headless::PushKeys({KeyCtrlU});
            else
                screen::headless::PushText(std::u32string(1, c));
        }
    }
    // C on the page, then Script; returns row 25 as the prompt then shows
    // it, and leaves the prompt with Esc.
    std::string PromptAfter(const std::u32string& script) {
        Feed(script);
        PromptRow.clear();
        screen::headless::SetRefill(TakePromptRowThenEsc);
        EXPECT_TRUE(PressOnPage(Keyc));
        screen::headless::SetRefill(nullptr);
        return PromptRow;
    }
    bool PressOnPage(std::uint16_t key) {
        state_.Key = key;
        return browser::PageKey(state_, key);
    }
    std::string keyHelp_;
};

TEST_F(FieldPromptTest, TabCompletesTheStartTypedToEachNameInTurn) {
    struct Case {
        std::u32string script;
        std::string shown; // after "Field: "
    };
    const Case cases[] = {
        {U"N\t", "NAME"},
        {U"N\t\t", "NOTES"}, // the start typed, not "NAME", is completed again
        {U"N\t\t\t", "number"},
        {U"N\t\t\t\t", "NUMERO"},
        {U"N\t\t\t\t\t", "NAME"}, // round again after the last
        {U"n\t", "NAME"},
        {U"nu\t", "number"},
        {U"NU\t\t", "NUMERO"},
        {U"nU\t\t\t", "number"},
        {U"I\t\t", "IDX"},
        {U"ci\t", "CITY"},
        {U"ci\t\t", "CITY"}, // the one name, again
        {U"Z\t", "Z"},       // none: the text stays
        // Any other key ends the run: the next Tab starts from what is there.
        {U"N\t\b\b\b\t", "NAME"},
        {U"N\t\b\t", "NAME"},
        {U"N\t\t\b\t", "NOTES"},
        {U"N\t\x15I\t", "ID"},
        {U"I\tX\t", "IDX"},
    };
    Open(Names());
    for (const Case& c : cases) {
        DrawPage();
        browser::ShowKeyHelp();
        EXPECT_EQ(PromptAfter(c.script), "Field: " + c.shown)
            << std::string(c.script.begin(), c.script.end());
        EXPECT_EQ(state_.FirstField, 1);
        EXPECT_EQ(Row(25), keyHelp_);
    }
}

TEST_F(FieldPromptTest, EnterMakesTheFieldNamedTheFirstOfThePage) {
    struct Case {
        std::u32string script;
        std::int16_t field;
        std::string heading;
    };
    const Case cases[] = {
        {U"NOTES", 4, "NOTES"},
        {U"notes", 4, "NOTES"},
        {U"ID", 1, "ID"}, // the whole name, though "IDX" starts with it too
        {U"idx", 3, "IDX"},
        {U"CI", 5, "CITY"}, // the one name that starts so
        {U"NUMB", 6, "number"},
        {U"n\t\t\t\t", 7, "NUMERO"},
        // Backspace takes a character, Ctrl+U the whole line.
        {U"NAMX\bE", 2, "NAME"},
        {U"ZIP\x15"
         U"city",
         5, "CITY"},
    };
    Open(Names());
    for (const Case& c : cases) {
        const std::string what(c.script.begin(), c.script.end());
        DrawPage(5, 3); // from IDX, so that every field named moves the page
        browser::ShowKeyHelp();
        Feed(c.script);
        screen::headless::PushKeys({KeyEnter});
        ASSERT_TRUE(PressOnPage(KeyC)) << what;
        EXPECT_EQ(state_.FirstField, c.field) << what;
        EXPECT_EQ(state_.FirstPosition, 5) << what << ": the window's records stay";
        EXPECT_EQ(Row(2).substr(0, c.heading.size() + 1), c.heading + "-") << what;
        EXPECT_EQ(Row(25), keyHelp_) << what;
        EXPECT_FALSE(browser::MessageShown()) << what;
    }
}

TEST_F(FieldPromptTest, EscAndAnEmptyEnterChangeNothing) {
    struct Case {
        std::u32string script;
        std::uint16_t end;
    };
    const Case cases[] = {
        {U"NOTES", KeyEsc},
        {U"N\t", KeyEsc},
        {U"", KeyEnter},
        {U"ID\x15", KeyEnter},
    };
    Open(Names());
    for (const Case& c : cases) {
        const std::string what(c.script.begin(), c.script.end());
        DrawPage(5, 3);
        browser::ShowKeyHelp();
        const std::string before = Rows(1, 25);
        Feed(c.script);
        screen::headless::PushKeys({c.end});
        ASSERT_TRUE(PressOnPage(KeyC)) << what;
        EXPECT_EQ(state_.FirstField, 3) << what;
        EXPECT_EQ(Rows(1, 25), before) << what;
        EXPECT_FALSE(browser::MessageShown()) << what;
    }
}

TEST_F(FieldPromptTest, ANameUnknownOrAmbiguousIsANoteThatEscOnlyClears) {
    struct Case {
        std::u32string script;
        std::string message;
    };
    const Case cases[] = {
        {U"ZIP", "No field ZIP"},
        {U"idz", "No field idz"},
        {U"NAMES", "No field NAMES"},
        {U"I", "I names several fields: ID, IDX"},
        {U"n", "n names several fields: NAME, NOTES, number, NUMERO"},
        {U"Nu", "Nu names several fields: number, NUMERO"},
    };
    Open(Names());
    for (const Case& c : cases) {
        DrawPage(5, 3);
        browser::ShowKeyHelp();
        const std::string before = Rows(1, 23);
        Feed(c.script);
        screen::headless::PushKeys({KeyEnter});
        ASSERT_TRUE(PressOnPage(KeyC)) << c.message;
        EXPECT_EQ(Row(25), " " + c.message);
        EXPECT_EQ(Rows(1, 23), before) << c.message;
        EXPECT_EQ(state_.FirstField, 3) << c.message;
        // Esc takes the note away and the run goes on; then Esc ends it.
        EXPECT_TRUE(PressOnPage(KeyEsc)) << c.message;
        EXPECT_EQ(Row(25), keyHelp_) << c.message;
        EXPECT_FALSE(PressOnPage(KeyEsc)) << c.message;
    }
}

TEST_F(FieldPromptTest, TheNamesOfAnAmbiguousStartAreCutWhereTheRowEnds) {
    dbfwriter::Table t;
    std::string all = "LONG names several fields: ";
    for (int f = 1; f <= 12; ++f) {
        const std::string name = "LONGNAME" + std::to_string(10 + f);
        t.Fields.push_back({name, 'C', 10, 0});
        all += (f == 1 ? "" : ", ") + name;
    }
    t.Records.push_back(dbfwriter::RecordOf(t, {"x"}));
    Open(t);
    DrawPage();
    Feed(U"LONG");
    screen::headless::PushKeys({KeyEnter});
    ASSERT_TRUE(PressOnPage(KeyC));
    // From column 2 to 79, as every message.
    std::string shown = (" " + all).substr(0, 79);
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(Row(25), shown);
}

TEST_F(FieldPromptTest, NamesAreComparedAsTheirCodePageDecodesThem) {
    struct Case {
        const char* page;
        std::string stored; // the second field's name, after "ID"
        std::u32string script;
        std::string shown;
    };
    const Case cases[] = {
        // 0xC9 is "╔" in code page 437; the name reads "ÉTAT".
        {"CP1252", "\xC9TAT", U"\u00C9\t", "\u00C9TAT"},
        {"CP1252", "\xC9TAT", U"\u00C9T", ""},
        {"CP866", "\x83\x8E\x90\x8E\x84", U"\u0413\t", "\u0413\u041E\u0420\u041E\u0414"},
        {"CP866", "\x83\x8E\x90\x8E\x84", U"\u0413\u041E\u0420\u041E\u0414", ""},
        {"UTF-8",
         "M\xC3\x9C"
         "LL",
         U"M\u00DC\t", "M\u00DCLL"},
        {"UTF-8",
         "M\xC3\x9C"
         "LL",
         U"m\u00DCll", ""},
    };
    for (const Case& c : cases) {
        dbfwriter::Table t;
        t.Fields = {{"ID", 'C', 10, 0}, {c.stored, 'C', 10, 0}};
        t.Records.push_back(dbfwriter::RecordOf(t, {"1", "x"}));
        Reopen(t);
        ASSERT_TRUE(table::UseCodePage(c.page, table::CodePageSource::Option)) << c.page;
        DrawPage();
        browser::ShowKeyHelp();
        if (!c.shown.empty()) {
            EXPECT_EQ(PromptAfter(c.script), "Field: " + c.shown) << c.page;
            continue;
        }
        Feed(c.script);
        screen::headless::PushKeys({KeyEnter});
        ASSERT_TRUE(PressOnPage(KeyC));
        EXPECT_EQ(state_.FirstField, 2) << c.page;
        EXPECT_EQ(Row(25), keyHelp_) << c.page;
    }
}

TEST_F(FieldPromptTest, OnlyTheFieldsThePageShowsHaveNames) {
    // Visual FoxPro's _NullFlags comes after the fields shown.
    dbfwriter::Table t;
    t.Version = 0x30;
    t.Fields = {{"NAME", 'C', 10, 0, 0x02}, {"_NullFlags", '0', 1, 0, 0x05}};
    t.Records.push_back(dbfwriter::RecordOf(t, {"x", std::string(1, '\0')}));
    Open(t);
    ASSERT_EQ(table::FieldCount, 1);
    EXPECT_EQ(browser::FieldNamed("_NullFlags"), 0);
    EXPECT_EQ(browser::FieldNamed("name"), 1);
    DrawPage();
    EXPECT_EQ(PromptAfter(U"_\t"), "Field: _");
    EXPECT_EQ(PromptAfter(U"\t\t"), "Field: NAME");
}

TEST_F(FieldPromptTest, AHiddenFieldIsNamedAndShownAgain) {
    Open(Names());
    DrawPage();
    browser::ShowKeyHelp();
    ASSERT_TRUE(PressOnPage('-'));
    ASSERT_EQ(Row(2).substr(0, 5), "NAME-");
    PressOnPage(KeyEsc); // the note of the hidden field
    EXPECT_EQ(PromptAfter(U"I\t"), "Field: ID");
    Feed(U"id");
    screen::headless::PushKeys({KeyEnter});
    ASSERT_TRUE(PressOnPage(KeyC));
    EXPECT_EQ(state_.FirstField, 1);
    EXPECT_EQ(Row(2).substr(0, 3), "ID-");
}

TEST_F(FieldPromptTest, APromptOpensWithTheTextGivenAndTabIsNothingWithoutACompletion) {
    struct Case {
        std::string initial;
        std::u32string script;
        std::string text;
    };
    const Case cases[] = {
        {"AMOUNT>5", U"", "AMOUNT>5"},
        {"AMOUNT>5", U"\b0", "AMOUNT>0"},
        {"AMOUNT>5",
         U"\x15"
         U"x",
         "x"},
        {"abc", U"\t", "abc"},
        {"abcdefghijkl", U"", "abcdefghij"}, // cut to the 10 characters
        {"\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9", U"",
         "\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9"}, // characters, not bytes
    };
    Open(Names());
    for (const Case& c : cases) {
        DrawPage();
        Feed(c.script);
        screen::headless::PushKeys({KeyEnter});
        browser::PromptText text;
        EXPECT_TRUE(browser::PromptLine(state_, "Filter: ", 10, false, text, browser::RelayoutPage,
                                        c.initial));
        EXPECT_EQ(text.View(), c.text) << c.initial;
    }
}

TEST_F(FieldPromptTest, CompletionActsOnTheLastWordOfALongerText) {
    struct Case {
        std::string typed; // before the run's first Tab
        int tabs;
        std::size_t maxCharacters;
        std::string text;
    };
    const Case cases[] = {
        {"CITY=\"X\" .AND. no", 1, 60, "CITY=\"X\" .AND. NOTES"},
        {"(nu", 2, 60, "(NUMERO"},
        {"ID>5", 1, 60, "ID>5"}, // no name starts with "5"
        {"A<i", 2, 60, "A<IDX"},
        {"A!n", 1, 60, "A!NAME"},
        {"x$N", 1, 60, "x$NAME"},
        {"x~N", 1, 60, "x~NAME"},
        {"x=", 1, 60, "x=ID"}, // an empty word: every name
        // Only what fits: NAME (4) after 8 characters, not NOTES (5).
        {"abcdefg n", 1, 12, "abcdefg NAME"},
        {"abcdefg n", 2, 12, "abcdefg NAME"},
        {"abcdefg n", 1, 11, "abcdefg n"},
    };
    Open(Names());
    for (const Case& c : cases) {
        browser::TabRun run{browser::PromptText{c.typed}, 0};
        browser::PromptText text{c.typed};
        for (int i = 0; i < c.tabs; ++i)
            browser::CompleteFieldName(text, run, c.maxCharacters);
        EXPECT_EQ(text.View(), c.text) << c.typed << " x" << c.tabs;
        EXPECT_EQ(run.Typed.View(), c.typed) << "the run keeps the text as typed";
    }
}

} // namespace
