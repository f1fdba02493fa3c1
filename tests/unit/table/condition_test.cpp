// Conditions against tables from the table writer: plain text told from an
// expression, every operator and the precedence of and, or and not, each
// error with its column; each field kind compared with its values (numbers
// exact, dates in three forms, dates and times, logicals, trimmed text
// without regard to case, empty values and nulls); regular expressions on
// text in several code pages and their match limit; memo text in each memo
// layout; and the record matcher checked against the search itself.
#include <gtest/gtest.h>

#include <iconv.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "table/codepage.h"
#include "table/condition.h"
#include "table/memo.h"
#include "table/order.h"
#include "table/search.h"
#include "table/table.h"
#include "tools/dbfwriter.h"
#include "tests/unit/table/opened_table.h"
#include "tools/sampletables.h"

namespace {

// Installed as the runtime's output driver by SetUp. The view's length is passed on, as its bytes
// need not end in a NUL, and the flush puts them out at once, even if the test then aborts.
void WriteToStderr(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

// UTF-8 text in code page Page, as a table in it holds it.
std::string InPage(const std::string& utf8, const char* page) {
    iconv_t cd = ::iconv_open(page, "UTF-8");
    // EXPECT and not ASSERT: a fatal assertion of GoogleTest returns without a value, so it can't
    // stand in a function that returns a string. iconv_open reports failure as -1 cast to its
    // handle type, not as null.
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << page;
    // Four bytes of output for each byte of input, and four more, leave room for the pages used
    // here. The two bytes of UTF-8 for é get a buffer of 12; in CP1252 one is written, 11 are
    // left, and the resize below cuts the string to one byte.
    std::string out(4 * utf8.size() + 4, '\0');
    // iconv takes a pointer to non-const text but only moves the pointer on; the input itself
    // isn't written to.
    char* from = const_cast<char*>(utf8.data());
    std::size_t fromLeft = utf8.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    // iconv moves both pointers and lowers both counts as it goes, so toLeft is what the resize
    // needs afterwards. The return value -1 means the text was not converted to its end, for
    // instance at a letter the page lacks.
    EXPECT_NE(::iconv(cd, &from, &fromLeft, &to, &toLeft), static_cast<std::size_t>(-1)) << utf8;
    ::iconv_close(cd);
    out.resize(out.size() - toLeft);
    return out;
}

// Turns a condition into one string that a test can compare: the records that satisfy it, "none",
// or the parser's error message. Conditions are parsed against the table that is open, so a test
// calls Open first and parses after it; opening another table in the same test changes what the
// field names mean. Record and count_ come from the base class and describe that open table.
class ConditionTest : public tabletest::OpenedTable {
  protected:
    void SetUp() override {
        OpenedTable::SetUp();
        runtime::SetOutputDriver(WriteToStderr);
    }
    // The base is torn down while the driver is still set, so output during that step still
    // reaches stderr. Only then is the driver taken out, which keeps it from staying set after the
    // test.
    void TearDown() override {
        OpenedTable::TearDown();
        runtime::SetOutputDriver(nullptr);
    }

    // The records (0-based) that satisfy Text, or its error.
    std::string Matching(std::string_view text) const {
        // A new condition for each call, so nothing parsed for one case can carry over into the
        // next.
        table::Condition c;
        table::ConditionError e;
        // The error takes the place of the record list. A case can thus expect an error, as those
        // on PIC do, and a case that fails to parse by mistake shows the parser's message in the
        // failure.
        if (!table::ParseCondition(text, c, e))
            return std::string(e.Message.View());
        std::string out;
        for (int r = 0; r < count_; ++r)
            if (table::RecordSatisfies(c, Record(r)))
                out += (out.empty() ? "" : " ") + std::to_string(r);
        // A condition that holds for no record gives a word, which can't be taken for a list of
        // numbers or for an error. Records 0 and 3 give "0 3", with no blank at the end.
        return out.empty() ? "none" : out;
    }

    struct Case {
        const char* Text;
        const char* Records;
    };
    // EXPECT lets the remaining cases run after one fails, and the condition's text is added to
    // the failure because all cases share this one line.
    void CheckAll(std::initializer_list<Case> cases) const {
        for (const Case& c : cases)
            EXPECT_EQ(Matching(c.Text), c.Records) << c.Text;
    }
};

// --- The sales table: every dBASE III type and a .DBT

dbfwriter::MemoTable Sales() {
    // The records are picked for their edges. Records 0 and 1 have the same region in different
    // case and the same amount written as 12.50 and 12.5; record 2 has a blank amount and date;
    // record 4 has no region and a thousands comma; record 5 has an amount and a date that can't
    // be read. Many tests count on the record positions, so a new record belongs at the end, and
    // even there it can change expected lists.
    dbfwriter::Table t;
    t.Version = 0x83;
    t.Fields = {{"NAME", 'C', 12, 0}, {"REGION", 'C', 8, 0}, {"AMOUNT", 'N', 9, 2},
                {"PAID", 'L', 1, 0},  {"SOLD", 'D', 8, 0},   {"NOTES", 'M', 10, 0}};
    // Blocks[i] is where memo i begins, so the memo file is built before the records that point
    // into it. The last memo has only blanks and a line end.
    const dbfwriter::MemoFile memo =
        dbfwriter::DbtIII({"Tax-exempt customer", "pharmacy supply",
                           "multi\r\nline memo\r\nwith Tax on line 3", "  \r\n"});
    // A negative index gives the pointer 0, which means the record has no memo, as in records 1
    // and 5.
    const auto block = [&](int i) { return dbfwriter::MemoPointer(i < 0 ? 0 : memo.Blocks[i]); };
    t.Records = {
        dbfwriter::RecordOf(t, {"Alpha", "West", "12.50", "T", "20230105", block(0)}),
        dbfwriter::RecordOf(t, {"beta", "west", "12.5     ", "F", "20221231", block(-1)}),
        dbfwriter::RecordOf(t, {"Gamma", "East", "", "?", "", block(1)}),
        dbfwriter::RecordOf(t, {"DELTA", "North", "-3", "Y", "19991231", block(2)}),
        dbfwriter::RecordOf(t, {"Epsilon", "", "1,200.00", " ", "20230106", block(3)}),
        dbfwriter::RecordOf(t, {"Zeta West", "South", "abc", "n", "2023013X", block(-1)}),
    };
    return {t, memo.Bytes};
}

// Which texts are searched for as they stand and which are parsed as expressions. An operator
// counts only after a field's name, so "3 > 2" and "= West" stay plain; "not" counts as a word
// with something after it, so "nothing" and a lone "not" stay plain too. PAID alone is plain text,
// and parentheses make it an expression. Quotes around the whole text force plain text and are
// removed, with a doubled quote inside becoming one; quotes around a part of it are kept.
TEST_F(ConditionTest, PlainTextIsToldFromAnExpression) {
    const dbfwriter::MemoTable sales = Sales();
    Open(sales.Table, "CP437", sales.Memo);
    using table::ConditionForm;
    struct Form {
        const char* Text;
        ConditionForm Want;
        const char* Plain; // the plain text looked for
    };
    const Form forms[] = {
        {"", ConditionForm::None, ""},
        {"West", ConditionForm::PlainText, "West"},
        {" West ", ConditionForm::PlainText, " West "},
        {"REGION=West", ConditionForm::Expression, ""},
        {"region <> West", ConditionForm::Expression, ""},
        {"(PAID)", ConditionForm::Expression, ""},
        {"~ we", ConditionForm::Expression, ""},
        {"not PAID", ConditionForm::Expression, ""},
        {"NOT(PAID)", ConditionForm::Expression, ""},
        {"nothing", ConditionForm::PlainText, "nothing"},
        {"not", ConditionForm::PlainText, "not"},
        {"PAID and REGION=West", ConditionForm::Expression, ""},
        {"PAID", ConditionForm::PlainText, "PAID"},
        {"NAME and more", ConditionForm::PlainText, "NAME and more"},
        {"\"tax\" or PAID", ConditionForm::Expression, ""},
        {"\"REGION=West\"", ConditionForm::PlainText, "REGION=West"},
        {"\"say \"\"hi\"\"\"", ConditionForm::PlainText, "say \"hi\""},
        {"\"half\" quoted", ConditionForm::PlainText, "\"half\" quoted"},
        {"Tax-exempt", ConditionForm::PlainText, "Tax-exempt"},
        {"3 > 2", ConditionForm::PlainText, "3 > 2"},
        {"= West", ConditionForm::PlainText, "= West"},
        {"e-mail", ConditionForm::PlainText, "e-mail"},
    };
    for (const Form& f : forms) {
        table::Condition c;
        table::ConditionError e;
        // Stops the test on a failed parse, as the form and text read below would mean nothing
        // then.
        ASSERT_TRUE(table::ParseCondition(f.Text, c, e)) << f.Text << ": " << e.Message.View();
        EXPECT_EQ(c.Form, f.Want) << f.Text;
        if (f.Want != ConditionForm::PlainText)
            continue;
        // The expected text goes through PrepareSearch as well, so the condition must hold the
        // very bytes that a search for the same text would look for. Only the first Length bytes
        // are compared; what lies behind them in the buffer is not part of the text.
        const table::SearchQuery want = table::PrepareSearch(f.Plain);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.Text.Bytes.data()), c.Text.Length),
                  std::string(reinterpret_cast<const char*>(want.Bytes.data()), want.Length))
            << f.Text;
    }
}

// The precedence cases can be worked out from sets: West is 0 1, East is 2, PAID is 0 3. In "West
// or East and PAID" the and goes first and gives nothing, which leaves 0 1; with parentheses, 0 1
// 2 and PAID leaves 0. "not West and PAID" is 2 3 4 5 and PAID, so 3. The empty region of record 4
// sorts before any text, which is why < M finds it. Blanks at the end of a value don't count, but
// those at its start do.
TEST_F(ConditionTest, EveryOperatorAndThePrecedenceOfAndOrNot) {
    const dbfwriter::MemoTable sales = Sales();
    Open(sales.Table, "CP437", sales.Memo);
    CheckAll({
        {"REGION=West", "0 1"},
        {"region = WEST", "0 1"},
        {"REGION <> West", "2 3 4 5"},
        {"REGION != West", "2 3 4 5"},
        {"REGION < M", "2 4"},
        {"REGION <= east", "2 4"},
        {"REGION > North", "0 1 5"},
        {"REGION >= North", "0 1 3 5"},
        {"NAME $ TA", "1 3 5"},
        {"NAME ~ ^[a-d]", "0 1 3"},
        {"NAME ~ \"a w\"", "5"},
        {"NAME = \"zeta west\"", "5"},
        {"NAME = \"Zeta West   \"", "5"},
        {"NAME = \"  Zeta West\"", "none"},
        // and before or; not binds to the term after it.
        {"REGION=West or REGION=East and PAID", "0 1"},
        {"(REGION=West or REGION=East) and PAID", "0"},
        {"not REGION=West and PAID", "3"},
        {"not (REGION=West and PAID)", "1 2 3 4 5"},
        {"not not PAID", "0 3"},
        {"REGION=West AND Not PAID", "1"},
        {"REGION=North Or REGION=South OR REGION=East", "2 3 5"},
        {"((REGION=West))", "0 1"},
        {"REGION=West and not PAID", "1"},
        // Plain text as a term, and plain text alone (fields, then memos).
        {"\"west\" and AMOUNT > 12", "0 1"},
        {"west", "0 1 5"},
        {"\"tax\"", "0 3"},
        {"Tax-exempt", "0"},
        {"~ pharm.*y", "2"},
        {"~ ^delta$", "3"},
    });
}

// Columns start at 1 and count characters, not bytes: in the case of é, a blank and then a letter
// CP437 lacks, that letter is in column 6 although it is the seventh byte. A value that is missing
// at the end is reported one past the last character, so "AMOUNT >" with its eight characters
// gives column 9. In a regular expression the column is the place inside the pattern where it goes
// wrong, not the pattern's start.
TEST_F(ConditionTest, EachErrorNamesItsColumn) {
    const dbfwriter::MemoTable sales = Sales();
    Open(sales.Table, "CP437", sales.Memo);
    // One character more than the 60 a value may have. "NAME = " takes seven columns, so the error
    // is in column 8, where the value starts.
    const std::string sixtyOne(61, 'x');
    // 41 terms, more than a condition can hold. Each further term adds 8 characters, so term 33
    // starts in column 257 and column 261 is the one right behind it.
    const std::string many = [] {
        std::string s = "PAID";
        for (int i = 0; i < 40; ++i)
            s += " or PAID";
        return s;
    }();
    // Nine regular expressions, one more than fit. Each further one adds 7 characters, so the
    // ninth ~ is in column 57 and its pattern in column 59, where the error is reported.
    const std::string regexes = [] {
        std::string s = "~ a";
        for (int i = 0; i < 8; ++i)
            s += " or ~ a";
        return s;
    }();
    // Parentheses nested 33 deep. The error is in column 33, at the last opening one, so 32 levels
    // are accepted.
    const std::string deep = std::string(33, '(') + "PAID" + std::string(33, ')');
    // Text is a std::string here, unlike in Case, because some of the conditions are built at run
    // time.
    struct Bad {
        std::string Text;
        const char* Message;
    };
    const Bad bad[] = {
        {"REGON = West", "Condition: no field REGON (column 1)"},
        {"AMOUNT >", "Condition: a value is missing (column 9)"},
        {"AMOUNT > and PAID", "Condition: a value is missing (column 10)"},
        {"AMOUNT>abc", "Condition: not a number: abc (column 8)"},
        {"AMOUNT = 1,200", "Condition: not a number: 1,200 (column 10)"},
        {"SOLD = 2023-02-30", "Condition: not a date: 2023-02-30 (column 8)"},
        {"SOLD = 13/01/2023", "Condition: not a date: 13/01/2023 (column 8)"},
        {"SOLD = \"2023-01-05 10:00:00\"", "Condition: not a date: 2023-01-05 10:00:00 (column 8)"},
        {"PAID = X", "Condition: not T, F, Y or N: X (column 8)"},
        {"(REGION = West", "Condition: ) missing (column 15)"},
        {"REGION = West)", "Condition: ( missing (column 14)"},
        {"REGION = West PAID", "Condition: and or or missing (column 15)"},
        {"REGION = \"West", "Condition: \" missing (column 10)"},
        {"~ (abc", "Condition: the regular expression is not valid: missing closing "
                   "parenthesis (column 7)"},
        {"NAME ~ \"a**\"",
         "Condition: the regular expression is not valid: quantifier does not follow a "
         "repeatable item (column 11)"},
        {"AMOUNT > .NULL.", "Condition: .NULL. takes = or <> (column 10)"},
        {"PAID > T", "Condition: a logical field takes = or <> (column 6)"},
        {"AMOUNT < \"\"", "Condition: \"\" takes = or <> here (column 10)"},
        {"REGION = West and", "Condition: a condition is missing (column 18)"},
        {"not )", "Condition: a condition is missing (column 5)"},
        {"()", "Condition: a condition is missing (column 2)"},
        {"(REGION West)", "Condition: an operator is missing after REGION (column 9)"},
        {"REGION ~", "Condition: a value is missing (column 9)"},
        {"REGION = \xD0\xB6",
         "Condition: \"\xD0\xB6\" does not exist in code page CP437 (column 10)"},
        {"caf\xC3\xA9 \xD0\xB6",
         "Condition: \"\xD0\xB6\" does not exist in code page CP437 (column 6)"},
        {"NAME = \"caf\xC3\xA9\" and REGION =", "Condition: a value is missing (column 27)"},
        {"NAME = " + sixtyOne, "Condition: a value is longer than 60 characters (column 8)"},
        {many, "Condition: the condition is too long (column 261)"},
        {regexes, "Condition: the condition is too long (column 59)"},
        {deep, "Condition: the condition is too long (column 33)"},
    };
    for (const Bad& b : bad) {
        table::Condition c;
        table::ConditionError e;
        EXPECT_FALSE(table::ParseCondition(b.Text, c, e)) << b.Text;
        // The whole message is compared, with its prefix and column, so a change to the wording in
        // the parser has to be made here too.
        EXPECT_EQ(e.Message.View(), std::string_view(b.Message)) << b.Text;
    }
}

// A caller can parse new text into a condition in use and keep the old one if that fails. After
// the bad pattern, c must still be ^al, which holds for Alpha and not for beta.
TEST_F(ConditionTest, AFailedParseLeavesTheConditionAsItWas) {
    const dbfwriter::MemoTable sales = Sales();
    Open(sales.Table, "CP437", sales.Memo);
    table::Condition c;
    table::ConditionError e;
    ASSERT_TRUE(table::ParseCondition("NAME ~ ^al", c, e));
    EXPECT_FALSE(table::ParseCondition("NAME ~ (", c, e));
    // The pattern is the single character in column 8, and the parenthesis it lacks is missed at
    // its end, in column 9.
    EXPECT_EQ(e.Column, 9);
    EXPECT_TRUE(table::RecordSatisfies(c, Record(0)));
    EXPECT_FALSE(table::RecordSatisfies(c, Record(1)));
    // Parsing again frees the expressions before: more parses than the pool
    // has slots never run out of them.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(table::ParseCondition("~ a or ~ b or NAME ~ c", c, e)) << i;
    // A cleared condition has the form that empty text gives, and a record satisfies it: no
    // condition lets records through and does not shut them out.
    table::ClearCondition(c);
    EXPECT_EQ(c.Form, table::ConditionForm::None);
    EXPECT_TRUE(table::RecordSatisfies(c, Record(5)));
}

// In record 1, beta and west are neighbouring fields, yet "a\swest" finds only Zeta West in record
// 5, although \s would accept a line end between the two. In "a\s\w|west" the alternative that
// fits across Alpha and West must be turned down without giving up the record, as West alone still
// matches. Matching ignores case unless the pattern says (?-i), which leaves only the lower-case
// west of record 1.
TEST_F(ConditionTest, ARegularExpressionSeesEachFieldAlone) {
    const dbfwriter::MemoTable sales = Sales();
    Open(sales.Table, "CP437", sales.Memo);
    CheckAll({
        // Each field's text ends a line: $ after each, nothing across two.
        {"~ a$", "0 1 2 3"},
        {"~ ^west$", "0 1"},
        {"~ \"a\\swest\"", "5"},
        {"~ \"pha.{0,3}we\"", "none"},
        // A match across two fields first, then one in a field alone.
        {"~ \"a\\s\\w|west\"", "0 1 5"},
        // Anchors to the text's ends and options, field by field.
        {"~ \\Awest", "0 1"},
        {"~ (?-i)^west", "1"},
        {"~ \"(?<=e)st\"", "0 1 5"},
    });
}

// Two conditions are tested in turn on the same records, so whatever is kept between calls for one
// text must not be used for the other. The first digit of each pair is for "west" and the second
// for "et" or "12". Record 3 gives 01: it has no west, but its date is shown with a 12 in it.
// Record 4 gives 00, as the comma in 1,200.00 parts the 1 from the 2.
TEST_F(ConditionTest, ConditionsOfPlainTextTakeTurns) {
    const dbfwriter::MemoTable sales = Sales();
    Open(sales.Table, "CP437", sales.Memo);
    table::Condition a;
    table::Condition b;
    table::ConditionError e;
    ASSERT_TRUE(table::ParseCondition("west", a, e));
    ASSERT_TRUE(table::ParseCondition("\"et\" or \"12\"", b, e));
    std::string both;
    for (int r = 0; r < count_; ++r)
        both += std::to_string(table::RecordSatisfies(a, Record(r))) +
                std::to_string(table::RecordSatisfies(b, Record(r))) + " ";
    EXPECT_EQ(both, "11 11 00 01 00 11 ");
}

// A blank amount is not zero: = 0 finds nothing and < 5 only -3. Blank and unreadable amounts do
// satisfy <> 12.5, since they are not that number. The $ operator works on the number's text, so
// 2.5 is found within both 12.50 and 12.5.
TEST_F(ConditionTest, NumbersCompareExactlyAndBlanksAreEmpty) {
    const dbfwriter::MemoTable sales = Sales();
    Open(sales.Table, "CP437", sales.Memo);
    CheckAll({
        {"AMOUNT = 12.5", "0 1"},
        {"AMOUNT = 12.500", "0 1"},
        {"AMOUNT = +12.5", "0 1"},
        {"AMOUNT > 0", "0 1 4"},
        {"AMOUNT < 0", "3"},
        {"AMOUNT = -3.0", "3"},
        {"AMOUNT >= 1200", "4"},
        {"AMOUNT > 1199.999", "4"},
        {"AMOUNT <= 12.5", "0 1 3"},
        {"AMOUNT < 12.5", "3"},
        // Blanks are empty: = "" only; bad digits compare with nothing.
        {"AMOUNT = \"\"", "2"},
        {"AMOUNT <> \"\"", "0 1 3 4 5"},
        {"AMOUNT < 5", "3"},
        {"AMOUNT <> 12.5", "2 3 4 5"},
        {"AMOUNT = 0", "none"},
        {"AMOUNT $ 2.5", "0 1"},
    });
    // F in a later dialect, with an exponent; N with more digits than a
    // double holds.
    dbfwriter::Table f;
    f.Version = 0x8B;
    // The first two BIG values differ by one in their twentieth digit. A double keeps about 16
    // digits and would make them equal, so BIG > 12345678901234567890 finds record 1 only if the
    // comparison works on the decimal digits. The signs, zeros and exponent must not matter
    // either: -0 equals 0, 00007 equals 7 and 1.5E+02 equals 150.
    f.Fields = {{"RATE", 'F', 10, 3}, {"BIG", 'N', 20, 0}};
    f.Records = {dbfwriter::RecordOf(f, {"1.500", "12345678901234567890"}),
                 dbfwriter::RecordOf(f, {"-0.125", "12345678901234567891"}),
                 dbfwriter::RecordOf(f, {"", "-0"}), dbfwriter::RecordOf(f, {"1.5E+02", "00007"})};
    // Takes the place of the sales table; the conditions below are parsed anew and see only RATE
    // and BIG.
    Open(f);
    CheckAll({
        {"RATE = 1.5", "0"},
        {"RATE < 0", "1"},
        {"RATE > 100", "3"},
        {"RATE = 150", "3"},
        {"RATE = \"\"", "2"},
        {"BIG = 12345678901234567890", "0"},
        {"BIG > 12345678901234567890", "1"},
        {"BIG = 0", "2"},
        {"BIG = 7", "3"},
    });
}

// Dates with slashes are read month first, and two-digit years fall in either century: 23 is 2023
// and 99 is 1999. The $ operator looks at a date as text, by month and day or by the full year. A
// logical that is "?" or blank is empty, not false: PAID = F finds 1 5, but not PAID finds 1 2 4
// 5, as it holds wherever PAID isn't true. The unreadable date in record 5 satisfies <> and none
// of the other comparisons.
TEST_F(ConditionTest, DatesInEachFormAndLogicals) {
    const dbfwriter::MemoTable sales = Sales();
    Open(sales.Table, "CP437", sales.Memo);
    CheckAll({
        {"SOLD = 2023-01-05", "0"},
        {"SOLD = 01/05/23", "0"},
        {"SOLD = 1/5/2023", "0"},
        {"SOLD = 12/31/99", "3"},
        {"SOLD < 2023-01-01", "1 3"},
        {"SOLD >= 2023-01-05", "0 4"},
        {"SOLD > 2023-01-05 and SOLD < 2024-01-01", "4"},
        {"SOLD = \"\"", "2"},
        {"SOLD <> 2023-01-05", "1 2 3 4 5"},
        {"SOLD $ 01/05", "0"},
        {"SOLD $ 2022", "1"},
        {"(PAID)", "0 3"},
        {"PAID = t", "0 3"},
        {"PAID = Y", "0 3"},
        {"PAID = F", "1 5"},
        {"PAID = n", "1 5"},
        {"PAID = \"\"", "2 4"},
        {"PAID <> T", "1 2 4 5"},
        {"not PAID", "1 2 4 5"},
    });
}

// --- Visual FoxPro: I, Y, B, T, V, Q, binary text, a G field, nulls

dbfwriter::Table VfpKinds() {
    // One record of ordinary values, one of negative ones, one with nulls and zeros, and one with
    // the largest integer, a NaN and empty values. The tests name records by position, so their
    // order matters.
    dbfwriter::Table t;
    t.Version = 0x30;
    t.Fields = {{"NAME", 'C', 8, 0, 0},         {"RAW", 'C', 4, 0, 0x04}, {"CNT", 'I', 4, 0, 0x02},
                {"CASH", 'Y', 8, 4, 0},         {"DBL", 'B', 8, 2, 0},    {"WHEN", 'T', 8, 0, 0x02},
                {"NOTE", 'V', 10, 0, 0x02},     {"BYTES", 'Q', 4, 0, 0},  {"PIC", 'G', 4, 0, 0},
                {"_NullFlags", '0', 1, 0, 0x05}};
    // The bits come from the field list, so this is called once Fields is complete. Null and
    // Length are indexed by the field's position from 0: 2 is CNT, 5 is WHEN, 6 is NOTE and 7 is
    // BYTES. A field put in before these moves the indices. NOTE has two bits, one for null and
    // one for a value shorter than the field.
    const dbfwriter::NullBits bits = dbfwriter::NullBitsOf(t);
    const int cnt = bits.Null[2];
    const int when = bits.Null[5];
    const int noteLength = bits.Length[6];
    const int note = bits.Null[6];
    const int bytesLength = bits.Length[7];
    using dbfwriter::CurrencyLe;
    using dbfwriter::DateTimeLe;
    using dbfwriter::DoubleLe;
    using dbfwriter::Int32Le;
    using dbfwriter::JulianDay;
    // Eight zero bytes are an empty date and time. Records 2 and 3 both hold them in WHEN, but
    // record 2 has its null bit set as well, so = "" finds only record 3 and = .NULL. only record
    // 2.
    const std::string noDate(8, '\0');
    // Currency is stored in ten-thousandths: 180000 is 18, -5000 is -0.5 and 123456789999 is
    // 12345678.9999. Times are milliseconds since midnight: 73220000 is 72000 + 1200 + 20 seconds,
    // so 20:20:20. The ten x of record 2 fill NOTE completely, so its length bit stays clear; the
    // shorter values made by VarValue need theirs set.
    t.Records = {
        dbfwriter::RecordOf(t, {"Ann",
                                std::string("\x01"
                                            "AB\xFF",
                                            4),
                                Int32Le(5), CurrencyLe(180000), DoubleLe(2500.55),
                                DateTimeLe(JulianDay(2020, 2, 20), 73220000),
                                dbfwriter::VarValue("Hello", 10), dbfwriter::VarValue("\xAB", 4),
                                dbfwriter::MemoPointer(0, 4),
                                dbfwriter::NullFlags(1, {noteLength, bytesLength})}),
        dbfwriter::RecordOf(t, {"Bob", "ab  ", Int32Le(-7), CurrencyLe(-5000), DoubleLe(-1.5),
                                DateTimeLe(JulianDay(1970, 1, 1), 0), std::string(10, ' '),
                                "\x01\x02\x03\x04", dbfwriter::MemoPointer(0, 4),
                                dbfwriter::NullFlags(1, {note})}),
        dbfwriter::RecordOf(t,
                            {"Cy", "    ", Int32Le(0), CurrencyLe(0), DoubleLe(0.0), noDate,
                             std::string(10, 'x'), "\x00\x00\x00\x00", dbfwriter::MemoPointer(3, 4),
                             dbfwriter::NullFlags(1, {cnt, when})}),
        dbfwriter::RecordOf(t, {"Dee", "    ", Int32Le(std::numeric_limits<std::int32_t>::max()),
                                CurrencyLe(123456789999), DoubleLe(std::nan("")), noDate,
                                dbfwriter::VarValue("", 10), dbfwriter::VarValue("", 4),
                                dbfwriter::MemoPointer(0, 4),
                                dbfwriter::NullFlags(1, {noteLength, bytesLength})}),
    };
    return t;
}

// A null is told by its bit and not by the stored bytes: record 2 stores 0 in CNT, yet CNT < 100
// leaves it out. A value without a time stands for the whole day, so WHEN > 02/20/20 doesn't find
// 20:20:20 of that day and >= does. The NaN in record 3 satisfies DBL <> 0 but no ordering. BYTES
// is compared in its hexadecimal form, and PIC only by whether it is empty.
TEST_F(ConditionTest, BinaryNumbersDatesAndTimesNullsAndBinaryText) {
    Open(VfpKinds(), "CP1252");
    CheckAll({
        {"CNT = 5", "0"},
        {"CNT = 5.0", "0"},
        {"CNT > 4.5", "0 3"},
        {"CNT < 0", "1"},
        {"CNT >= 2147483647", "3"},
        {"CNT = \"\"", "none"},
        // A null satisfies = .NULL. and <>, nothing else.
        {"CNT = .NULL.", "2"},
        {"CNT <> .null.", "0 1 3"},
        {"CNT <> 5", "1 2 3"},
        {"CNT < 100", "0 1"},
        {"CASH = 18", "0"},
        {"CASH = -0.5", "1"},
        {"CASH < 0", "1"},
        {"CASH > 12345678.9998", "3"},
        {"CASH = 0", "2"},
        {"DBL = 2500.55", "0"},
        {"DBL < 0", "1"},
        {"DBL = 0", "2"},
        {"DBL <> 0", "0 1 3"},
        {"DBL > -10", "0 1 2"},
        {"WHEN = 2020-02-20", "0"},
        {"WHEN = 02/20/2020", "0"},
        {"WHEN = \"2020-02-20 20:20:20\"", "0"},
        {"WHEN = \"2020-02-20 20:20:21\"", "none"},
        {"WHEN > \"2020-02-20 20:20:19\"", "0"},
        {"WHEN > 02/20/20", "none"},
        {"WHEN >= 02/20/20", "0"},
        {"WHEN < 2000-01-01", "1"},
        {"WHEN = \"\"", "3"},
        {"WHEN = .NULL.", "2"},
        {"NOTE = hello", "0"},
        {"NOTE = \"\"", "3"},
        {"NOTE = .NULL.", "1"},
        {"NOTE $ XX", "2"},
        {"NOTE ~ ^x+$", "2"},
        {"BYTES = ab", "0"},
        {"BYTES = \"\"", "3"},
        {"BYTES $ 0203", "1"},
        // Binary text compares its bytes; \xFF is shown as a CP437 glyph.
        {"RAW = ab", "1"},
        {"RAW $ ab", "0 1"},
        {"RAW = \"\"", "2 3"},
        {"PIC = \"\"", "0 1 3"},
        {"PIC <> \"\"", "2"},
        {"PIC $ x", "Condition: PIC holds binary data (column 5)"},
        {"PIC = x", "Condition: PIC holds binary data (column 5)"},
        // ~ and plain text look at the shown forms.
        {"~ hello", "0"},
        {"~ ^-7$", "1"},
        {"~ 2500\\.55", "0"},
        {"~ \"^02/20/20 20:20:20$\"", "0"},
        {"-7", "1"},
        {"hello", "0"},
        {"CNT $ 7", "1 3"},
    });
}

// An empty double differs from a zero here: the encoded 0.0 of record 2 satisfies DBL = 0, while
// the eight zero bytes of record 3 satisfy DBL = "". The conditions spell the field names in other
// cases than the table does. Int > 2147483646 finds just the largest 32-bit integer, so no
// precision may be lost at the top of the range.
TEST_F(ConditionTest, Dbase7IntegersDoublesAndTimestamps) {
    dbfwriter::Table t;
    t.Version = 0x04;
    t.DriverName = "DB437US0";
    t.Fields = {{"Name", 'C', 8, 0},
                {"Int", 'I', 4, 0},
                {"Auto", '+', 4, 0},
                {"Dbl", 'O', 8, 0},
                {"Stamp", '@', 8, 0}};
    const std::string zero(8, '\0');
    t.Records = {
        dbfwriter::RecordOf(
            t, {"a", dbfwriter::FlippedInt32(1), dbfwriter::FlippedInt32(1),
                dbfwriter::FlippedDouble(43.65),
                dbfwriter::TimestampBe(dbfwriter::Dbase7Stamp(2020, 2, 20, 73220000))}),
        dbfwriter::RecordOf(t, {"b", dbfwriter::FlippedInt32(-1), dbfwriter::FlippedInt32(2),
                                dbfwriter::FlippedDouble(-199.99),
                                dbfwriter::TimestampBe(dbfwriter::Dbase7Stamp(1970, 1, 1, 0))}),
        dbfwriter::RecordOf(t, {"c", dbfwriter::FlippedInt32(-5000000), dbfwriter::FlippedInt32(3),
                                dbfwriter::FlippedDouble(0.0), zero}),
        dbfwriter::RecordOf(
            t, {"d", dbfwriter::FlippedInt32(2147483647), dbfwriter::FlippedInt32(4), zero, zero}),
    };
    Open(t);
    CheckAll({
        {"INT < 0", "1 2"},
        {"int = -5000000", "2"},
        {"Int > 2147483646", "3"},
        {"AUTO >= 3", "2 3"},
        {"DBL = 43.65", "0"},
        {"DBL < 0", "1"},
        {"DBL = 0", "2"},
        {"DBL = \"\"", "3"},
        {"STAMP = 2020-02-20", "0"},
        {"STAMP = \"2020-02-20 20:20:20\"", "0"},
        {"STAMP < 2000-01-01", "1"},
        {"STAMP = \"\"", "2 3"},
    });
}

// --- Text in code pages

TEST_F(ConditionTest, TextAndRegularExpressionsInCodePages) {
    struct Page {
        const char* Name;
        std::vector<std::string> Words; // UTF-8
        std::vector<Case> Cases;
    };
    // Words and conditions are both written in UTF-8, but the table holds the words in its own
    // page, so a match shows that the condition was converted. \w has to accept the accented
    // letters of the page, and in UTF-8 a dot has to take a whole character: ^.{2}$ finds a word
    // of two characters and six bytes.
    const std::vector<Page> pages = {
        {"CP1252",
         {"CAF\xC3\x89 CR\xC3\x88ME", "caf\xC3\xA9", "Zo\xC3\xAB"},
         {{"NAME ~ ^caf\xC3\xA9", "0 1"},
          {"~ cr\xC3\xA8me", "0"},
          {"NAME = CAF\xC3\x89", "1"},
          {"NAME $ \xC3\xA9", "0 1"},
          {"\xC3\x89", "0 1"},
          {"NAME ~ ZO\xC3\x8B$", "2"},
          {"NAME ~ ^\\w+$", "1 2"}}},
        {"CP866",
         {"\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90",
          "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0-\xD1\x80\xD0\xB5\xD0\xBA\xD0\xB0",
          "\xD0\xA2\xD0\xB2\xD0\xB5\xD1\x80\xD1\x8C"},
         {{"NAME ~ ^\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA", "0 1"},
          {"NAME = \xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "0"},
          {"~ \xD0\x92\xD0\x95\xD0\xA0\xD0\xAC$", "2"},
          {"NAME < \xD0\xBD", "0 1"}}},
        {"UTF-8",
         {"Z\xC3\xBCrich", "Z\xC3\x9CRICH-Nord", "\xE6\x9D\xB1\xE4\xBA\xAC"},
         // A regular expression folds every letter; = and $ fold ASCII
         // letters in UTF-8, as find does.
         {{"NAME ~ z\xC3\xBCr", "0 1"},
          {"~ \xE6\x9D\xB1", "2"},
          {"NAME $ \xC3\xBCri", "0"},
          {"NAME = z\xC3\xBCrich", "0"},
          {"NAME ~ ^.{2}$", "2"}}},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.Name);
        dbfwriter::Table t;
        t.Fields = {{"NAME", 'C', 24, 0}};
        for (const std::string& w : page.Words)
            t.Records.push_back(dbfwriter::RecordOf(t, {InPage(w, page.Name)}));
        // Comes before the conditions are parsed, because their text is converted to the page of
        // the open table.
        Open(t, page.Name);
        for (const Case& c : page.Cases)
            EXPECT_EQ(Matching(c.Text), c.Records) << c.Text;
    }
}

// A run of n letters can be split into groups in 2^(n-1) ways: 4 for the three of record 0, and
// over 500 billion for the forty of record 1. The limit ends the attempt on record 1 before the
// "ab" at its end is reached, so the record counts as not matching. "X.ab" finds that same record,
// which shows that the limit depends on the pattern and isn't a fault of the value.
TEST_F(ConditionTest, AMatchThatReachesTheLimitIsNoMatch) {
    dbfwriter::Table t;
    t.Fields = {{"TEXT", 'C', 254, 0}};
    // (a+)+b tries every split of a run of a's before the X: a few are
    // nothing, forty are more than a lifetime without the limit. Each value
    // does hold a match at its end.
    t.Records = {dbfwriter::RecordOf(t, {"aaaX ab"}),
                 dbfwriter::RecordOf(t, {std::string(40, 'a') + "X ab"}),
                 dbfwriter::RecordOf(t, {std::string(200, 'a') + "c"})};
    Open(t);
    CheckAll({
        {"TEXT ~ (a+)+b", "0"},
        {"~ (a+)+b", "0"},
        {"TEXT ~ (a+)+$", "none"},
        {"TEXT ~ X.ab", "0 1"},
    });
}

// --- Memo text in each layout

struct MemoLayout {
    const char* What;
    std::uint8_t Version;
    const char* Leaf;
    // The three wrappers below give the writers one common signature, so the test can go through
    // the layouts in a loop.
    dbfwriter::MemoFile (*Write)(const std::vector<std::string>&);
};

dbfwriter::MemoFile WriteDbtIII(const std::vector<std::string>& memos) {
    return dbfwriter::DbtIII(memos);
}
dbfwriter::MemoFile WriteDbtIV(const std::vector<std::string>& memos) {
    return dbfwriter::DbtIV(memos);
}
// The .FPT writer takes a type with each memo; 1 marks it as text.
dbfwriter::MemoFile WriteFpt(const std::vector<std::string>& memos) {
    std::vector<dbfwriter::Memo> m;
    for (const std::string& s : memos)
        m.push_back({s, 1});
    return dbfwriter::Fpt(m);
}

// A memo longer than a window of 64 KiB, with a word across its first
// boundary.
std::string LongMemo() {
    // The boundary is at 65536 and NEEDLE starts at 65533, so three of its letters lie on each
    // side. Both replacements put in as many characters as they take out, which keeps the length
    // at 70000 and the offsets fixed. The x at the start means no line begins with a dot, so a
    // match for ^\. could only come from a window's edge taken for the start of a line.
    std::string s(70000, '.');
    s[0] = 'x';
    s.replace(65533, 6, "NEEDLE");
    s.replace(69000, 5, "\r\nEnd");
    return s;
}

TEST_F(ConditionTest, MemoTextIsFoundInEachLayout) {
    const MemoLayout layouts[] = {
        {"dBASE III .DBT", 0x83, "t.dbt", WriteDbtIII},
        {"dBASE IV .DBT", 0x8B, "t.dbt", WriteDbtIV},
        {"FoxPro .FPT", 0xF5, "t.fpt", WriteFpt},
    };
    for (const MemoLayout& layout : layouts) {
        SCOPED_TRACE(layout.What);
        // The blocks differ between layouts, so the records below take their pointers from what
        // this writer returned. \xE9 is é in CP1252, the page the table is opened with.
        const dbfwriter::MemoFile memo =
            layout.Write({"Caf\xE9: tax-exempt\r\nsecond line, tax again", LongMemo(), "  \r\n"});
        dbfwriter::Table t;
        t.Version = layout.Version;
        t.Fields = {{"NAME", 'C', 8, 0}, {"NOTES", 'M', 10, 0}};
        t.Records = {dbfwriter::RecordOf(t, {"one", dbfwriter::MemoPointer(memo.Blocks[0])}),
                     dbfwriter::RecordOf(t, {"two", dbfwriter::MemoPointer(0)}),
                     dbfwriter::RecordOf(t, {"three", dbfwriter::MemoPointer(memo.Blocks[1])}),
                     dbfwriter::RecordOf(t, {"four", dbfwriter::MemoPointer(memo.Blocks[2])})};
        // Record 1 has no memo and record 3 one of blanks, and both count as empty. They sort
        // before d along with the Café memo, while the long memo starts with x. An = compares the
        // whole memo, so its first line alone is not enough.
        Open(t, "CP1252", memo.Bytes, layout.Leaf);
        CheckAll({
            {"TAX-exempt", "0"},
            {"needle", "2"},
            {"~ ^second", "0"},
            {"~ ^end\\.", "2"},
            {"~ caf\xC3\xA9", "0"},
            {"NOTES $ needle", "2"},
            {"NOTES ~ nee+dle", "2"},
            // A window's ends are no line's.
            {"NOTES ~ NEE$", "none"},
            {"NOTES ~ ^\\.", "none"},
            // A match longer than the windows' overlap, across them.
            {"NOTES ~ x\\.+L", "none"},
            {"NOTES = \"\"", "1 3"},
            {"NOTES <> \"\"", "0 2"},
            {"NOTES < d", "0 1 3"},
            {"NOTES = \"caf\xC3\xA9: TAX-exempt\"", "none"},
            {"NAME = two or NOTES $ again", "0 1"},
        });

        // Where the match lies, in the memo's own bytes.
        table::Condition c;
        table::ConditionError e;
        table::ConditionMatch m;
        ASSERT_TRUE(table::ParseCondition("~ tax", c, e));
        ASSERT_TRUE(table::RecordSatisfies(c, Record(0), &m));
        // Fields count from 1 in a match, so NOTES is 2, whereas records are passed by their bytes
        // and have no number here.
        EXPECT_EQ(m.Field, 2);
        EXPECT_TRUE(m.Memo);
        EXPECT_EQ(m.Offset, 6) << "after the four bytes of Caf\xE9 and \": \"";
        EXPECT_EQ(m.Length, 3);
        // The fourth argument is the offset to search from. One past the last match finds the
        // next: the first line and its line end take 18 bytes and "second line, " 13 more, which
        // gives 31. From 32 on there is none left.
        ASSERT_TRUE(table::NextMemoMatch(c, Record(0), 2, 7, m));
        EXPECT_EQ(m.Offset, 31);
        EXPECT_FALSE(table::NextMemoMatch(c, Record(0), 2, 32, m));
        ASSERT_TRUE(table::ParseCondition("needle", c, e));
        ASSERT_TRUE(table::RecordSatisfies(c, Record(2), &m));
        EXPECT_EQ(m.Offset, 65533);
        EXPECT_EQ(m.Length, 6);
        ASSERT_TRUE(table::ParseCondition("NOTES ~ nee+dle", c, e));
        // Starting at 100 instead of 0 must not shift the result: the offset counts from the
        // memo's start, even for a match that crosses the windows' boundary.
        ASSERT_TRUE(table::NextMemoMatch(c, Record(2), 2, 100, m));
        EXPECT_EQ(m.Offset, 65533);
        EXPECT_EQ(m.Length, 6);
        // A field's match wins over a memo's; a comparison names its field.
        ASSERT_TRUE(table::ParseCondition("o", c, e));
        ASSERT_TRUE(table::RecordSatisfies(c, Record(0), &m));
        // Both the name "one" and the memo hold an o, and the match reported is the one in the
        // name.
        EXPECT_EQ(m.Field, 1);
        EXPECT_FALSE(m.Memo);
        ASSERT_TRUE(table::ParseCondition("NAME = one and ~ second", c, e));
        ASSERT_TRUE(table::RecordSatisfies(c, Record(0), &m));
        // The comparison holds too, but the place reported is the one that the regular expression
        // found, at the start of the memo's second line.
        EXPECT_EQ(m.Field, 2);
        EXPECT_EQ(m.Offset, 18);
        // Only the comparison names a field. The ~ without a field in front looks everywhere, so
        // the match it found in NOTES doesn't make NOTES a named field.
        EXPECT_TRUE(table::NamesField(c, 1));
        EXPECT_FALSE(table::NamesField(c, 2));
    }
}

// --- The record matcher is the search's own

TEST_F(ConditionTest, PlainTextHoldsWhereTheSearchFindsIt) {
    const std::vector<const char*> texts = {"a",   "Ada",      "1",   "-1", "0.5", "20",
                                            "/20", "02/20/20", ":20", "T",  "e",   "memo",
                                            " ",   "nan",      "Inf", "ab"};
    std::vector<dbfwriter::Table> tables = {
        dbfwriter::VfpTable().Table, dbfwriter::Dbase7Table().Table, dbfwriter::MixedTable()};
    for (const dbfwriter::Table& t : tables) {
        Open(t);
        // Called again after each Open, before the first RecordHoldsText, as the tables differ in
        // their fields.
        table::PlanRecordText();
        for (const char* text : texts) {
            const table::SearchQuery q = table::PrepareSearch(text);
            for (int r = 0; r < count_; ++r) {
                table::TextHit hit;
                const bool holds = table::RecordHoldsText(q, Record(r), hit);
                // The search starts at the record in question, counted from 1, and goes on past it
                // if the text isn't there. It therefore counts as a hit only if the record found
                // is r + 1; a match further on means this record doesn't hold the text.
                const table::SearchResult found = table::Search(q, r + 1, false, nullptr);
                const bool here = found.End == table::SearchEnd::Found && found.Record == r + 1;
                ASSERT_EQ(holds, here) << "\"" << text << "\" record " << r + 1;
                if (!here)
                    continue;
                // Agreeing on the record isn't enough: both must report the same field, the same
                // offset and the same choice between stored and shown text, or a match would be
                // marked in the wrong place.
                EXPECT_EQ(hit.Field, found.Field) << text << " record " << r + 1;
                EXPECT_EQ(hit.Offset, found.Offset) << text << " record " << r + 1;
                EXPECT_EQ(hit.Shown, found.Shown) << text << " record " << r + 1;
            }
        }
    }
}

// A filter under a search tests records between the search's blocks: the
// search goes on with its own text and block.
const std::uint8_t* Fifth = nullptr;
std::size_t FifthLength = 0;
int Tested = 0;
// The search's progress routine takes no data of its own, so the record and the tally are passed
// in globals. Each call prepares another query and tests a record while the search is under way. A
// right answer adds 1 and a wrong one 100, so three good calls give 3 and a single failure among
// three gives 102. Returning true lets the search go on.
bool TestsARecord(std::int32_t, int) {
    table::TextHit hit;
    const table::SearchQuery q = table::PrepareSearch("ROW 5");
    Tested += table::RecordHoldsText(q, {Fifth, FifthLength}, hit) ? 1 : 100;
    return true;
}

TEST_F(ConditionTest, RecordsTestedWhileASearchGoesOnLeaveItAsItWas) {
    // Three blocks of 1 MiB of records.
    const int records = 3 * (1 << 20) / 21 + 10;
    // At 21 bytes a record this makes 149806 records, which is 198 bytes more than three blocks.
    // The last record therefore lies behind the third block, and the search has to pass three full
    // blocks to reach it.
    Open(dbfwriter::NumberedTable(records));
    table::PlanRecordText();
    // Record counts from 0, so this is the record numbered 5. Its bytes belong to the open table,
    // so the pointer is taken after Open and used only while that table stays open.
    Fifth = Record(4).data();
    FifthLength = Record(4).size();
    Tested = 0;
    const std::string last = "ROW " + std::to_string(records);
    const table::SearchResult found =
        table::Search(table::PrepareSearch(last), 1, false, TestsARecord);
    ASSERT_EQ(found.End, table::SearchEnd::Found);
    EXPECT_EQ(found.Record, records);
    // The bytes reported must be those of the last record. Had testing record 5 overwritten the
    // search's text or block, they would be wrong or the search would have missed the record.
    EXPECT_EQ(found.FieldBytes.View().substr(0, last.size()), last);
    EXPECT_EQ(Tested, 3) << "the progress routine tested record 5 after each block";
    // The same backward, from the last record to the first. The blank after the 1 keeps ROW 10,
    // ROW 100 and the like from matching earlier. Tested was checked above because this search may
    // call the routine too and add to it.
    const table::SearchResult back =
        table::Search(table::PrepareSearch("ROW 1 "), records, true, TestsARecord);
    ASSERT_EQ(back.End, table::SearchEnd::Found);
    EXPECT_EQ(back.Record, 1);
}

} // namespace
