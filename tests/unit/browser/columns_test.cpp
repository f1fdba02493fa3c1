// The page's columns: fitted widths (each kind's alignment, names wider
// than values, values cut with an ellipsis, wide characters, the field
// pages laid out again, W keeping the window) and hidden fields.

#include <cstdint>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "table/codepage.h"
#include "table/records.h"

namespace {

using browser_test::BrowserTest;

class ColumnsTest : public BrowserTest {
  protected:
    // The page drawn from (record, field) with fitted widths, fitted to the
    // window shown then.
    void DrawFitted(std::int32_t record = 1, std::int16_t field = 1) {
        DrawPage(record, field);
        browser::SwitchWidths(state_);
    }
    // Row's text without its trailing blanks (UTF-8 counts no columns).
    std::string Row(int row) {
        std::string text = Rows(row, row);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }
};

// One field of each case and a last field "E" after it, so that each row
// shows where the fitted column ends.
struct KindCase {
    const char* what;
    dbfwriter::Field field;
    std::vector<std::string> values; // records 1, 2, ...
    std::string heading;             // row 2
    std::vector<std::string> rows;   // rows 3, 4, ...
    std::uint8_t version = 0x03;
};

TEST_F(ColumnsTest, AFittedColumnIsItsWidestValueAlignedByItsKind) {
    const KindCase cases[] = {
        {"text left, trailing blanks gone",
         {"NAME", 'C', 40},
         {"Ann", "Bartholomew"},
         "NAME------- E",
         {"Ann         e", "Bartholomew e"}},
        {"a text's leading blanks stay",
         {"NAME", 'C', 40},
         {"  Ann", "Bo"},
         "NAME- E",
         {"  Ann e", "Bo    e"}},
        {"numbers right, leading blanks gone",
         {"AMOUNT", 'N', 12, 2},
         {"12.50", "9981.20"},
         "AMOUNT- E",
         {"  12.50 e", "9981.20 e"}},
        {"a name wider than every value",
         {"QUANTITY", 'N', 10},
         {"5", "12"},
         "QUANTITY E",
         {"       5 e", "      12 e"}},
        {"a logical field takes its name's width",
         {"PAID", 'L', 1},
         {"T", "F"},
         "PAID E",
         {"T    e", "F    e"}},
        {"dates keep their 8 characters",
         {"DUE", 'D', 8},
         {"20240131", "19991201"},
         "DUE----- E",
         {"01/31/24 e", "12/01/99 e"}},
        {"no value at all: the name's width",
         {"NOTE", 'C', 30},
         {"", ""},
         "NOTE E",
         {"     e", "     e"}},
        {"a binary number right-aligned",
         {"QTY", 'I', 4},
         {dbfwriter::Int32Le(5), dbfwriter::Int32Le(-1234)},
         "QTY-- E",
         {"    5 e", "-1234 e"},
         0x30},
        {"a memo keeps its word",
         {"M", 'M', 10},
         {dbfwriter::MemoPointer(0), dbfwriter::MemoPointer(0)},
         "M--- E",
         {"Memo e", "Memo e"}},
    };
    for (const KindCase& c : cases) {
        dbfwriter::Table t;
        t.Version = c.version;
        t.Fields = {c.field, {"E", 'C', 1}};
        for (const std::string& v : c.values)
            t.Records.push_back(dbfwriter::RecordOf(t, {v, "e"}));
        Reopen(t);
        DrawFitted();
        EXPECT_EQ(Row(2), c.heading) << c.what;
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(Row(3 + static_cast<int>(i)), c.rows[i]) << c.what << " row " << i;
    }
}

TEST_F(ColumnsTest, AValueLongerThanTheSampleIsCutWithAnEllipsis) {
    // 1,200 records of "ab"; record 1,100 is longer, past the sample.
    dbfwriter::Table t;
    t.Fields = {{"TEXT", 'C', 20}, {"E", 'C', 1}};
    for (int r = 1; r <= 1200; ++r)
        t.Records.push_back(dbfwriter::RecordOf(t, {r == 1100 ? "abcdefghij" : "ab", "e"}));
    Open(t);
    DrawFitted();
    EXPECT_EQ(Row(2), "TEXT E");
    browser::SetPage(state_, 1100, 1);
    browser::DrawRecords(state_);
    EXPECT_EQ(Row(3), "abc\u2026 e");
    EXPECT_EQ(Row(4), "ab   e");
    // Fitting again with that record in the window widens the column.
    browser::SwitchWidths(state_);
    browser::SwitchWidths(state_);
    EXPECT_EQ(Row(2), "TEXT------ E");
    EXPECT_EQ(Row(3), "abcdefghij e");
}

TEST_F(ColumnsTest, WideCharactersCountTheirColumnsAndAreNeverHalved) {
    struct Case {
        const char* what;
        std::vector<std::string> values;
        std::string heading;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"two wide characters take four columns",
         {"\xE6\x97\xA5\xE6\x9C\xAC", "a"},
         "T--- E",
         {"\u65E5\u672C e", "a    e"}},
    };
    for (const Case& c : cases) {
        dbfwriter::Table t;
        t.Fields = {{"T", 'C', 12}, {"E", 'C', 1}};
        for (const std::string& v : c.values)
            t.Records.push_back(dbfwriter::RecordOf(t, {v, "e"}));
        Reopen(t);
        ASSERT_TRUE(table::UseCodePage("UTF-8", table::CodePageSource::Option));
        DrawFitted();
        EXPECT_EQ(Row(2), c.heading) << c.what;
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(Row(3 + static_cast<int>(i)), c.rows[i]) << c.what;
    }
    // A wide character that the ellipsis would halve is left out: four
    // columns fitted, then a value of three wide characters.
    dbfwriter::Table t;
    t.Fields = {{"T", 'C', 12}, {"E", 'C', 1}};
    for (int r = 1; r <= 1100; ++r)
        t.Records.push_back(dbfwriter::RecordOf(
            t, {r == 1001 ? "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E" : "abcd", "e"}));
    Reopen(t);
    ASSERT_TRUE(table::UseCodePage("UTF-8", table::CodePageSource::Option));
    DrawFitted();
    browser::SetPage(state_, 1001, 1);
    browser::DrawRecords(state_);
    EXPECT_EQ(Row(3), "\u65E5 \u2026 e");
}

TEST_F(ColumnsTest, FittedFieldPagesHoldEveryNarrowField) {
    // Six fields of 80 characters holding short values, as GIS tools write
    // them: one field a page stored, all six on one page fitted.
    dbfwriter::Table t;
    t.Fields = {{"country", 'C', 80}, {"continent", 'C', 80}, {"year", 'C', 80},
                {"lifeExp", 'C', 80}, {"pop", 'C', 80},       {"gdpPercap", 'C', 80}};
    t.Records.push_back(
        dbfwriter::RecordOf(t, {"Fiji", "Oceania", "1952", "43.585", "283000", "1776.91"}));
    t.Records.push_back(
        dbfwriter::RecordOf(t, {"Afghanistan", "Asia", "1957", "30.332", "9240934", "820.85"}));
    Open(t);
    DrawPage();
    EXPECT_EQ(state_.LastField, 1);
    browser::SwitchWidths(state_);
    EXPECT_EQ(state_.FirstField, 1);
    EXPECT_EQ(state_.LastField, 6);
    EXPECT_EQ(Row(2), "country---- continent year lifeExp pop---- gdpPercap");
    EXPECT_EQ(Row(3), "Fiji        Oceania   1952 43.585  283000  1776.91");
    EXPECT_EQ(Row(4), "Afghanistan Asia      1957 30.332  9240934 820.85");
    // And back: the stored widths' single-field page.
    browser::SwitchWidths(state_);
    EXPECT_FALSE(browser::FittedWidths());
    EXPECT_EQ(state_.LastField, 1);
}

TEST_F(ColumnsTest, WKeepsTheWindowsFirstRecordAndField) {
    Open(dbfwriter::GridTable(100, 30));
    DrawPage(50, 3);
    const std::string title = Row(1);
    browser::PageKey(state_, 'w');
    EXPECT_TRUE(browser::FittedWidths());
    EXPECT_EQ(state_.FirstPosition, 50);
    EXPECT_EQ(state_.FirstField, 3);
    EXPECT_EQ(Row(1), title);
    // The sample's widest cell, "r100f3", takes 6 columns.
    EXPECT_EQ(Row(3).substr(0, 13), "r50f3  r50f4 ");
    browser::PageKey(state_, 'W');
    EXPECT_FALSE(browser::FittedWidths());
    EXPECT_EQ(state_.FirstPosition, 50);
    EXPECT_EQ(state_.FirstField, 3);
    EXPECT_EQ(Row(3).substr(0, 22), "r50f3      r50f4      ");
}

TEST_F(ColumnsTest, TheSampleReadsOneBlockPerThousandRecords) {
    dbfwriter::Table t = dbfwriter::GridTable(2500, 4);
    Open(t);
    DrawPage(2000, 1);
    const runtime::FileCounters before = runtime::FileStats;
    browser::UseFittedWidths(state_, true);
    // Records 1 to 1,000 in one read, the window's 21 records in another.
    EXPECT_EQ(runtime::FileStats.Reads - before.Reads, 2u);
}

// --- Hidden fields

TEST_F(ColumnsTest, HidingTakesTheFirstFieldOffThePageAndPlusShowsEveryField) {
    Open(dbfwriter::GridTable(5, 3));
    DrawPage();
    browser::HideFirstField(state_);
    EXPECT_TRUE(browser::FieldHidden(1));
    EXPECT_EQ(state_.FirstField, 2);
    EXPECT_EQ(Row(2), "F2-------- F3--------");
    EXPECT_EQ(Row(25), " Hidden: F1   + shows every field");
    EXPECT_TRUE(browser::MessageShown());
    // Home and Left stop at the first field shown.
    browser::FirstFieldPage(state_);
    browser::FieldsLeft(state_, false);
    EXPECT_EQ(state_.FirstField, 2);
    // The last field of the table hidden: the page falls back to the one
    // before it.
    browser::MakeFirstField(state_, 3);
    browser::HideFirstField(state_);
    EXPECT_EQ(state_.FirstField, 2);
    EXPECT_EQ(Row(2), "F2--------");
    EXPECT_EQ(Row(3), "r1f2");
    // The one field left cannot go.
    browser::HideFirstField(state_);
    EXPECT_FALSE(browser::FieldHidden(2));
    EXPECT_EQ(Row(25), " The last field shown cannot be hidden");
    browser::ShowHiddenFields(state_);
    EXPECT_EQ(browser::ShownFieldCount(), 3);
    EXPECT_EQ(state_.FirstField, 2);
    EXPECT_EQ(Row(2), "F2-------- F3--------");
    browser::FirstFieldPage(state_);
    EXPECT_EQ(Row(2), "F1-------- F2-------- F3--------");
}

TEST_F(ColumnsTest, FieldMovesStepOverHiddenFields) {
    // 30 fields of 10 columns: 7 a page. Fields 2 and 3 hidden, and 30.
    Open(dbfwriter::GridTable(5, 30));
    DrawPage();
    browser::FieldsRight(state_, false);
    browser::HideFirstField(state_);
    browser::HideFirstField(state_);
    EXPECT_EQ(state_.FirstField, 4);
    browser::FieldsLeft(state_, false);
    EXPECT_EQ(state_.FirstField, 1);
    EXPECT_EQ(state_.LastField, 9); // 1, 4 to 9
    EXPECT_EQ(Row(2).substr(0, 22), "F1-------- F4-------- ");
    browser::LastFieldPage(state_);
    EXPECT_EQ(state_.FirstField, 24);
    EXPECT_EQ(state_.LastField, 30);
    // With 24 hidden the last page holds 23 and 25 to 30.
    browser::HideFirstField(state_);
    EXPECT_EQ(state_.FirstField, 25);
    browser::FirstFieldPage(state_);
    browser::LastFieldPage(state_);
    EXPECT_EQ(state_.FirstField, 23);
    EXPECT_EQ(state_.LastField, 30);
}

TEST_F(ColumnsTest, FindMarksAFittedCellWholeAndAHiddenFieldsRecordWhole) {
    // Record 3 holds "r3f2" in field 2 and "r3f1" in field 1.
    Open(dbfwriter::GridTable(10, 3));
    DrawFitted();
    const auto find = [&](const std::u32string& text) {
        screen::headless::PushText(text);
        screen::headless::PushKeys({browser_test::KeyEnter});
        browser::FindText(state_, false, browser::PagePlace);
    };
    // Fitted, "r10f2" is 5 wide: columns 7 to 11 are the found cell.
    find(U"3f2");
    EXPECT_EQ(screen::readback::DumpAttrs(5), "1-6:1E 7-11:70 12-80:1E");
    browser::ClearFindMarks();
    browser::HideFirstField(state_);
    browser::ClearFindMarks();
    // The match in hidden field 1 marks record 3's row, the page unmoved.
    find(U"r3f1");
    EXPECT_EQ(state_.FirstField, 2);
    EXPECT_EQ(screen::readback::DumpAttrs(5), "1-80:70");
}

TEST_F(ColumnsTest, AFieldMadeFirstByNameIsShownAgain) {
    Open(dbfwriter::GridTable(5, 3));
    DrawPage();
    browser::HideFirstField(state_);
    browser::MakeFirstField(state_, 1);
    EXPECT_FALSE(browser::FieldHidden(1));
    EXPECT_EQ(Row(2), "F1-------- F2-------- F3--------");
}

} // namespace
