// Conditions tested a block of records at a time (BeginRecordBlock) against
// each record's own test: every condition of a table of cases answers the
// same for every record, the block asked in order, backwards and out of
// order, whole and in pieces; numbers in every stored form (blanks, signs,
// decimals, exponents, commas, NULs), dates, text trimmed and folded in
// CP437, CP1252, UTF-8, CP866 and CP932, every later type with nulls (the
// sample tables), regular expressions and their sieve, memo text; the find
// engine's block scan against its record scan at the edges of records and
// of the stretches; memo text found against a plain folded search; and a
// filter counting through the block test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "table/codepage.h"
#include "table/condition.h"
#include "table/filter.h"
#include "table/memo.h"
#include "table/order.h"
#include "table/search.h"
#include "table/table.h"
#include "tools/dbfwriter.h"
#include "tests/unit/table/opened_table.h"
#include "tools/sampletables.h"

namespace {

// The condition a filter in the tests counts with.
table::Condition Counted;
// The condition comes from the namespace-wide Counted because the filter is handed a plain
// function that takes a record and nothing else. Counted must therefore stay parsed and unchanged
// for as long as a filter runs with this function.
bool CountedAccepts(std::span<const std::uint8_t> record) {
    return table::RecordSatisfies(Counted, record);
}

class ConditionBlock : public tabletest::OpenedTable {
  protected:
    // The block and the filter are ended here as well as in the tests, since a failed ASSERT
    // leaves a test early with either still in use. The order matters: the filter stops before the
    // condition it counts with is cleared, and the block is let go before the base class takes the
    // table down, because the block is only a view of that table's records.
    void TearDown() override {
        table::EndRecordBlock();
        table::StopFilter();
        table::ClearCondition(Counted);
        OpenedTable::TearDown();
    }

    // Records From to From + Count - 1, one after another.
    std::span<const std::uint8_t> Records(int from, int count) const {
        // The span starts at the first record and is simply stretched over count lengths, so it
        // relies on the records lying back to back. From counts from 0, and from + count may not
        // pass count_.
        return {Record(from).data(), Length() * static_cast<std::size_t>(count)};
    }

    // Each record's own answer, no block noted.
    std::vector<bool> Alone(const table::Condition& c) const {
        // This has to run while no block is noted, or the answers would come from the very path
        // they are meant to check. Agrees calls it before its first BeginRecordBlock for that
        // reason.
        std::vector<bool> out;
        for (int r = 0; r < count_; ++r)
            out.push_back(table::RecordSatisfies(c, Record(r)));
        return out;
    }

    // Text parsed, every record asked of the block of them all in order,
    // backwards and every third one first, and of blocks of Piece records
    // each: the answers are the records' own. Returns how many satisfy it.
    int Agrees(std::string_view text, int piece = 0) {
        table::Condition c;
        table::ConditionError e;
        EXPECT_TRUE(table::ParseCondition(text, c, e)) << text << ": " << e.Message.View();
        // Taken before any block begins; these answers are the yardstick for each comparison below
        // and for the returned count.
        const std::vector<bool> alone = Alone(c);
        std::vector<int> forward;
        for (int r = 0; r < count_; ++r)
            forward.push_back(r);
        std::vector<int> backward(forward.rbegin(), forward.rend());
        // With 7 records this order is 0, 3, 6, 1, 4, 2, 5: it jumps ahead and then comes back to
        // records it passed over.
        std::vector<int> scattered;
        for (int start = 0; start < 3; ++start)
            for (int r = start; r < count_; r += 3)
                scattered.push_back(r);
        // Each order gets a freshly begun block, so going backwards or in jumps is tried from the
        // first question on and not after a forward pass over the same block.
        for (const std::vector<int>* order : {&forward, &backward, &scattered}) {
            table::BeginRecordBlock(Records(0, count_), static_cast<std::size_t>(count_));
            for (int r : *order)
                EXPECT_EQ(table::RecordSatisfies(c, Record(r)), alone[static_cast<std::size_t>(r)])
                    << text << ", record " << r;
            table::EndRecordBlock();
        }
        // A piece of 0 skips this part; the test on piece also keeps the loop from standing still,
        // as from would never grow.
        for (int from = 0; piece > 0 && from < count_; from += piece) {
            // The last piece may be short: 4500 records in pieces of 1000 give four full ones and
            // one of 500.
            const int n = std::min(piece, count_ - from);
            table::BeginRecordBlock(Records(from, n), static_cast<std::size_t>(n));
            for (int r = from; r < from + n; ++r)
                EXPECT_EQ(table::RecordSatisfies(c, Record(r)), alone[static_cast<std::size_t>(r)])
                    << text << ", record " << r << " in the piece from " << from;
            table::EndRecordBlock();
        }
        // The count is of the records' own answers, so a test can hold it against a number worked
        // out by hand, apart from whether the block agreed.
        return static_cast<int>(std::count(alone.begin(), alone.end(), true));
    }
};

// --- Numbers, dates and text on their stored bytes

// Each column's stored values, the records taking them in turns of
// different lengths so that every pair meets; more records than a stretch.
dbfwriter::Table StoredForms(int records) {
    // 28 values of 10 bytes each, among them ones that are not plain numbers, such as "  12.3  4 "
    // and "    12.00-". The one with NULs is given its length, as a string made from the bare
    // literal would end at the first NUL. Its literal is in two parts because "\0" followed
    // directly by "12" would be read as the single octal escape \012.
    const std::vector<std::string> amounts = {"   1234.56",
                                              "  -1234.56",
                                              "1234567.89",
                                              "      0.00",
                                              "     -0.00",
                                              "  12.5    ",
                                              "  1,234.56",
                                              " 1.5e+03  ",
                                              "    +12.00",
                                              "       .50",
                                              "      -.50",
                                              "          ",
                                              "  12.3  4 ",
                                              "0000012.00",
                                              "  99999.99",
                                              " -99999.99",
                                              "  90000.00",
                                              "  90000.01",
                                              "  89999.99",
                                              "        12",
                                              "    12.345",
                                              "-       12",
                                              "      12.3",
                                              "9999999.99",
                                              std::string("\0\0\0\0\0"
                                                          "12.00",
                                                          10),
                                              "1.0E5     ",
                                              "  --12.00 ",
                                              "    12.00-"};
    const std::vector<std::string> rates = {"      1.2500", "     -0.0001", "  1234567.89",
                                            "            ", "      1.25e2", "      0.0000",
                                            "  -9999.9999", "       .5000", "    12345678"};
    const std::vector<std::string> ids = {"    12", "    -7", "     0", "   +3 ", "abc   ",
                                          "      ", "999999", "-99999", " 1 2  "};
    // Whole numbers here go beyond what a double tells apart: near 123456789012345678 neighbouring
    // doubles are 16 apart, so ...677 and ...678 would look equal. Twenty nines do not fit in 64
    // bits at all.
    const std::vector<std::string> bigs = {"  123456789012345678", " 1234567890123456789",
                                           " -123456789012345678", "                   0",
                                           "99999999999999999999", "                  -1"};
    // 20200229 is a real day and 20200230 is not; others are a digit short or hold dashes, so the
    // comparisons meet fields that are no date as well as blank ones.
    const std::vector<std::string> days = {"20200101", "20201231", "20210101", "        ",
                                           "2020-1-1", "20200230", "1999123 ", "20200229",
                                           "00000000", "99991231", "2020010 ", "20200101"};
    // The spellings differ in case, in leading and trailing blanks, in NULs and a tab at the end,
    // and by one letter more or less. Values shorter than 12 are padded when the record is put
    // together.
    const std::vector<std::string> cities = {
        "Berlin",    "HAMBURG",      "hamburg ", std::string("Hamburg\0\0\0\0\0", 12),
        "  Hamburg", "Hamburgo",     "Hambur",   "",
        "berlin",    "Hamburg    x", "HaMbUrG",  "Hamburg\t"};
    // The last two are there for the expression h[a-z]+rg: "hxrg" fits it. In "h-rg Hrg" neither
    // word does, the hyphen being no letter and Hrg having nothing between its h and rg.
    const std::vector<std::string> names = {"Anna Berlin",   "Hans Wagner", "Ingrid Koch",
                                            "Clara Hamburg", "quux",        "Greta",
                                            "BERLINER",      "hxrg",        "h-rg Hrg"};
    dbfwriter::Table t;
    t.Fields = {{"ID", 'N', 6, 0},    {"AMOUNT", 'N', 10, 2}, {"RATE", 'F', 12, 4},
                {"BIG", 'N', 20, 0},  {"DAY", 'D', 8, 0},     {"CITY", 'C', 12, 0},
                {"NAME", 'C', 16, 0}, {"PAID", 'L', 1, 0}};
    // Each stored value fills its field.
    const auto check = [](const std::vector<std::string>& v, std::size_t width) {
        // Records are built by joining the values end to end, so one value of the wrong length
        // would shift each field after it. Cities and names are left out of the check because they
        // are padded and cut to width below.
        for (const std::string& cell : v)
            EXPECT_EQ(cell.size(), width) << "\"" << cell << "\"";
    };
    check(amounts, 10);
    check(rates, 12);
    check(ids, 6);
    check(bigs, 20);
    check(days, 8);
    // Values are taken round and round, the record's number modulo the length of the list, so a
    // list may have any length but zero.
    const auto pick = [](const std::vector<std::string>& v, int r) {
        return v[static_cast<std::size_t>(r) % v.size()];
    };
    for (int r = 0; r < records; ++r) {
        // Each column changes at its own pace. Record 30 takes id 3 ("   +3 "), amount 15 ("
        // -99999.99"), rate 1, big number 0, day 4 ("2020-1-1"), city 2 ("hamburg "), name 2 and
        // "Y". The pieces must be joined in the order of the fields above, since nothing but
        // position ties a value to its field.
        std::string record = pick(ids, r) + pick(amounts, r / 2) + pick(rates, r / 3) +
                             pick(bigs, r / 5) + pick(days, r / 7) +
                             (pick(cities, r / 11) + std::string(12, ' ')).substr(0, 12) +
                             (pick(names, r / 13) + std::string(16, ' ')).substr(0, 16) +
                             std::string(1, "TFY?"[r % 4]);
        t.Records.push_back(record);
    }
    return t;
}

TEST_F(ConditionBlock, ComparisonsOnStoredBytesAnswerAsEachRecordsOwnTest) {
    Open(StoredForms(4500));
    // The limits are set close around stored values. 90000.005 falls between the stored 90000.00
    // and 90000.01, 12.3449 lies just under the stored 12.345, which has more decimals than its
    // field declares, and 123456789012345677 is one below a stored number too large for a double
    // to hold exactly. The text conditions ask for Hamburg in both cases, with blanks before it
    // and inside it, and for its near neighbour Hamburgo.
    const char* const conditions[] = {
        "AMOUNT > 90000",
        "AMOUNT >= 90000.01",
        "AMOUNT < 90000.005",
        "AMOUNT <= -1234.56",
        "AMOUNT = 0",
        "AMOUNT = -0",
        "AMOUNT <> 12",
        "AMOUNT = 12.345",
        "AMOUNT < 12.345",
        "AMOUNT > 12.3449",
        "AMOUNT > -0.5",
        "AMOUNT < 99999999999999999999",
        "AMOUNT > -99999999999999999999",
        "AMOUNT >= 1234567.89",
        "RATE > 1.25",
        "RATE <= -0.0001",
        "RATE = 125",
        "RATE <> 0",
        "ID > 0",
        "ID = 3",
        "ID <= -7",
        "ID <> 999999",
        "BIG > 123456789012345677",
        "BIG = 123456789012345678",
        "BIG < -1",
        "BIG >= 1234567890123456789",
        "DAY >= 2020-01-01 and DAY < 2021-01-01",
        "DAY = 02/29/2020",
        "DAY <> 2020-01-01",
        "DAY > 12/31/99",
        "DAY <= 9999-12-31",
        "CITY = Hamburg",
        "CITY = hamburg",
        "CITY <> HAMBURG",
        "CITY = \"  Hamburg\"",
        "CITY = \"Hamburg    x\"",
        "CITY = Hamburgo",
        "CITY = \"\"",
        "CITY <> \"\"",
        "CITY < Hamburg",
        "CITY >= berlin",
        "NAME = quux or AMOUNT > 99999",
        "not CITY = Berlin and not DAY = 2020-01-01",
        "(AMOUNT > 0 or RATE > 0) and not (ID = 0 or CITY = Berlin)",
        "PAID",
        "not PAID or DAY < 2020-01-01",
        "AMOUNT = .NULL.",
        "AMOUNT = \"\"",
        "DAY = \"\"",
    };
    for (const char* c : conditions)
        Agrees(c, 1000);
    // And the fast ways are the right ones, not only the same.
    EXPECT_GT(Agrees("AMOUNT > 90000"), 0);
    // Agreement alone would also hold if both ways refused all records, so a few conditions known
    // to have matches must count above zero.
    EXPECT_GT(Agrees("CITY = Hamburg"), 0);
    EXPECT_GT(Agrees("DAY >= 2020-01-01 and DAY < 2021-01-01"), 0);
}

TEST_F(ConditionBlock, PlainTextAndRegularExpressionsAnswerAsEachRecordsOwnTest) {
    Open(StoredForms(4200));
    // The stored days hold no slash, so "/20" and "02/" can match a day only in its written form,
    // not in its stored bytes. "~ x*" and "~ ^$" are the extremes of a pattern: the first can
    // match nothing at all and so fits any text, the second fits only empty text. Backslashes are
    // doubled for C++; the pattern itself reads \.5.
    const char* const conditions[] = {
        "berlin",
        "BERLIN",
        "quux",
        "Hamburg x",
        "12.00",
        "/20",
        "0230",
        "02/",
        "-",
        " ",
        "T",
        "99999999",
        "~ h[a-z]+rg",
        "~ ^h",
        "~ rg$",
        "~ [0-9]{3}/",
        "~ ^-",
        "~ \\.5",
        "~ e\\+",
        "~ x*",
        "~ (?i)QUUX",
        "~ ^$",
        "~ ber(?=lin)",
        "NAME ~ ^g",
        "CITY ~ o$",
        "DAY ~ /29/",
        "AMOUNT ~ ^-",

        "NAME $ in",
        "CITY $ \"mbur\"",
        "\"berlin\" and AMOUNT > 0",
        "~ h.rg or CITY = Berlin",
        "not ~ [aeiou]{2}",
    };
    for (const char* c : conditions)
        Agrees(c, 700);
    // The same records are counted two ways, by pattern and by plain text. This gives the
    // pattern's answer a check from outside, where the loop above only compares the block with the
    // single record.
    EXPECT_EQ(Agrees("~ h[a-z]+rg"), Agrees("~ hamburg or NAME = hxrg"))
        << "only Hamburg and hxrg hold an h, letters and rg";
}

// --- Text in code pages

TEST_F(ConditionBlock, TextInCodePagesAnswersAsEachRecordsOwnTest) {
    // A page's name serves both to write the table and to open it, so the stored bytes and the way
    // they are read belong together. The conditions are typed in UTF-8 whatever the table's page
    // is.
    struct Page {
        const char* Name;
        std::vector<std::string_view> Words; // UTF-8
        std::vector<const char*> Conditions;
    };
    // Some words are written as two literals side by side because a hex escape takes in all the
    // hex digits that follow: "\x9F" followed directly by "e" would be read as one number and not
    // as a byte and a letter.
    const std::vector<Page> pages = {
        {"CP1252",
         {"M\xC3\xBCller", "M\xC3\x9CLLER", "caf\xC3\xA9", "\xC3\x86r\xC3\xB8", "na\xC3\xAFve",
          "Hamburg"},
         {"m\xC3\xBCller", "\xC3\x9C", "CAF\xC3\x89", "~ \xC3\xBCll", "~ ^\xC3\xA6", "~ \xC3\xA9 ",
          "NAME ~ [\xC3\xA0-\xC3\xBF]", "CITY = m\xC3\xBCller", "CITY = CAF\xC3\xA9",
          "CITY <> \xC3\xA6r\xC3\xB8", "~ h[a-z]+rg", "NAME $ \xC3\xAF"}},
        {"CP866",
         {"\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90", "\xD0\xBC\xD0\xBE\xD1\x81", "Tver"},
         {"\xD0\xBC\xD0\xBE\xD1\x81", "~ \xD0\xBC\xD0\xBE", "CITY = \xD0\x9C\xD0\x9E\xD0\xA1",
          "~ ^t"}},
        {"UTF-8",
         {"Z\xC3\xBCrich", "Z\xC3\x9CRICH",
          "stra\xC3\x9F"
          "e",
          "\xE6\x9D\xB1\xE4\xBA\xAC", "\xC3\x86r\xC3\xB8", "hamburg",
          // The Kelvin sign and the long s, whose other cases are ASCII.
          "\xE2\x84\xAA"
          "elvin",
          "\xC5\xBF"
          "ky"},
         {"z\xC3\xBCrich", "Z\xC3\x9C", "~ z\xC3\xBCrich", "~ \xC3\x9F", "~ ^\xC3\xA6",
          "~ \xE4\xBA\xAC", "~ ^.{2} ", "CITY = z\xC3\xBCrich", "CITY = \xE6\x9D\xB1\xE4\xBA\xAC",
          "NAME $ \xC3\xBC", "~ h[a-z]+rg", "~ \xC3\xA4|\xC3\xBC", "~ kelvin", "~ sky", "~ elvin",
          "~ ky"}},
        {"CP932",
         // Katakana A (83 41) ends in an ASCII letter, So (83 5C) in a
         // backslash; half-width katakana are one byte.
         {"\xE6\x9D\xB1\xE4\xBA\xAC", "\xE3\x82\xA2", "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88",
          "\xEF\xBD\xB1\xEF\xBD\xB2", "Tokyo\xE6\x9D\xB1", "a"},
         {"a", "A", "\xE3\x82\xA2", "\xE6\x9D\xB1", "\\", "~ \xE4\xBA\xAC", "~ ^\xE3\x82\xA2",
          "~ a", "CITY = \xE3\x82\xA2", "CITY = A", "NAME $ \xE3\x82\xBD", "~ tokyo",
          "NAME ~ \xEF\xBD\xB2"}},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.Name);
        // The table is opened anew for each page before its conditions are parsed.
        Open(dbfwriter::PageTable(page.Name, page.Words), page.Name);
        for (const char* c : page.Conditions)
            Agrees(c, 7);
    }
    // A regular expression folds beyond ASCII: k and s find the Kelvin
    // sign and the long s.
    Open(dbfwriter::PageTable("UTF-8", std::vector<std::string_view>{"\xE2\x84\xAA"
                                                                     "elvin",
                                                                     "\xC5\xBF"
                                                                     "ky",
                                                                     "x"}),
         "UTF-8");
    EXPECT_EQ(Agrees("~ kelvin"), 20) << "in NAME or CITY of two records in three";
    EXPECT_EQ(Agrees("~ sky"), 20);
    // The second byte of a double-byte character is no letter of its own.
    Open(dbfwriter::PageTable("CP932", std::vector<std::string_view>{"\xE3\x82\xA2"}), "CP932");
    // The character is stored as 83 41, and 41 alone is the letter A. A search that went byte by
    // byte would report "a" in these records, so the two counts, 0 for the letter and 30 for the
    // character itself, show that characters are kept whole.
    EXPECT_EQ(Agrees("a"), 0);
    EXPECT_EQ(Agrees("\xE3\x82\xA2"), 30);
}

// --- The later types, nulls among them

TEST_F(ConditionBlock, EveryLaterTypeAnswersAsEachRecordsOwnTest) {
    const std::vector<dbfwriter::MemoTable> tables = {
        dbfwriter::VfpTable(), dbfwriter::Dbase7Table(), dbfwriter::FoxPro2Table(),
        dbfwriter::Dbase4Table(), dbfwriter::Dbase3MemoTable()};
    const char* const values[] = {"0", "1", "-1.5", "12.3456", "2020-01-01",
                                  "T", "a", "\"\"", ".NULL.",  "\"2023-01-05 10:30:00\""};
    const char* const ops[] = {"=", "<>", "<", ">=", "$", "~"};
    for (const dbfwriter::MemoTable& m : tables) {
        // Visual FoxPro (0x30) and FoxPro 2 with memo (0xF5) keep memo text in an .fpt file, the
        // dBASE tables here in a .dbt; the memo must be written under the matching name.
        const bool fpt = m.Table.Version == 0x30 || m.Table.Version == 0xF5;
        Open(m.Table, "CP1252", m.Memo, fpt ? "t.fpt" : "t.dbt");
        SCOPED_TRACE(static_cast<int>(m.Table.Version));
        int tried = 0;
        // Fields are numbered from 1, and the count and descriptors are those of the table just
        // opened, so this loop has to follow Open.
        for (std::int16_t f = 1; f <= table::FieldCount; ++f) {
            const std::string name(
                table::FieldName(table::Descriptors[static_cast<std::size_t>(f)]));
            // The name is pasted bare into the condition's text, where one with a blank inside
            // would not stand as a single word.
            if (name.empty() || name.find(' ') != std::string::npos)
                continue;
            for (const char* op : ops)
                for (const char* value : values) {
                    const std::string text = name + " " + op + " " + value;
                    table::Condition c;
                    table::ConditionError e;
                    // Operators and values are combined without regard to the field's type, and a
                    // combination the parser refuses is passed over. Parsing it here first
                    // matters, because Agrees counts a refusal as a failure.
                    if (!table::ParseCondition(text, c, e))
                        continue;
                    // Blocks of two records put many edges between blocks even into a small table.
                    Agrees(text, 2);
                    ++tried;
                }
        }
        // If the parser refused nearly everything, the loops would pass having compared nothing.
        // One field can give at most 6 x 10 = 60 conditions, so more than 20 is a modest demand.
        EXPECT_GT(tried, 20);
        for (const char* text : {"a", "1", "-1", "/20", "e", "memo", "nan", "~ [0-9]", "~ ^a",
                                 "~ \\.", "~ x|y|z", "~ [a-z]+\\s[a-z]+", "~ inf", "~ nan",
                                 "~ e\\+", "~ :[0-9]{2}$", "~ ^-", "~ [a-f]{2}"})
            Agrees(text, 2);
    }
}

// --- Memo text

// The first place at or after From where Bytes hold Needle, letters
// folded: every place compared, byte by byte.
std::int64_t PlainFind(const std::string& bytes, const std::string& needle, std::size_t from) {
    // The bytes are cast to unsigned before they index the table, as a plain char may be signed
    // and 0xE9 would then be a negative index.
    const std::array<std::uint8_t, 256>& fold = table::FoldOfLetters();
    // Adding on the left, and not subtracting on the right, keeps a needle longer than the bytes
    // from wrapping round; the loop then does not run and the answer is -1. The place moves on by
    // one byte, so overlapping matches count. In the text of the next test "aaaa" starts at 25:
    // "aa" is found at 25, 26 and 27, and a search from 28 goes on to "AaAa" at 31.
    for (std::size_t i = from; i + needle.size() <= bytes.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && fold[static_cast<std::uint8_t>(bytes[i + k])] ==
                                        fold[static_cast<std::uint8_t>(needle[k])])
            ++k;
        if (k == needle.size())
            return static_cast<std::int64_t>(i);
    }
    return -1;
}

TEST_F(ConditionBlock, MemoTextIsFoundWhereAPlainSearchFindsIt) {
    // Matches at the first and last bytes, next to each other and over
    // each other, at every place of the 16-byte steps, in both cases of
    // letters with and without accents.
    std::string text = "Tax-exempt at the start; aaaa, AaAa; t.x-ex ";
    // The run of 0 to 16 dots shifts the words against the 16-byte steps. Each third round,
    // starting with the first, writes "-exemp" without its t, a near miss that a search may not
    // take for "tax-exempt". The accented letters are single CP1252 bytes, small and capital.
    for (int i = 0; i < 40; ++i)
        text += std::string(static_cast<std::size_t>(i % 17), '.') + (i % 2 ? "TAX" : "tax") +
                (i % 3 ? "-Exempt " : "-exemp ") + "\xE9t\xC9 ";
    // The text ends on the last letter of a match, so a search that stopped a step short of the
    // end would miss it.
    text += "caf\xC9 ends tax-EXEMPT";
    // The memo file is built before the records because they store the block numbers it hands
    // back.
    const dbfwriter::MemoFile memo = dbfwriter::DbtIV({text, "t", ""});
    dbfwriter::Table t;
    t.Version = 0x8B;
    t.Fields = {{"NAME", 'C', 8, 0}, {"NOTES", 'M', 10, 0}};
    t.Records = {dbfwriter::RecordOf(t, {"one", dbfwriter::MemoPointer(memo.Blocks[0])}),
                 dbfwriter::RecordOf(t, {"two", dbfwriter::MemoPointer(memo.Blocks[1])})};
    Open(t, "CP1252", memo.Bytes);
    const char* const needles[] = {"t",
                                   "T",
                                   "tax",
                                   "TAX-EXEMPT",
                                   "aa",
                                   "aaa",
                                   "\xE9",
                                   "\xC9t\xE9",
                                   "x-e",
                                   "s",
                                   "tax-exempt at the start",
                                   "ends tax-exempt",
                                   " ",
                                   "a, A",
                                   "exemp \xE9",
                                   "zzz"};
    for (const char* needle : needles) {
        // Typed as UTF-8: the needles' bytes are CP1252's Latin-1 letters.
        std::string utf8;
        // Latin-1 letters take two bytes in UTF-8: E9 becomes C0 | 3 = C3 and 80 | 29 = A9. This
        // serves for CP1252 because the two pages agree from A0 up, and the needles use nothing
        // from 80 to 9F.
        for (const char* p = needle; *p != '\0'; ++p) {
            // Unsigned, so that E9 is not taken for a negative number, which would pass the test
            // for ASCII.
            const auto b = static_cast<unsigned char>(*p);
            if (b < 0x80) {
                utf8 += *p;
            } else {
                utf8 += static_cast<char>(0xC0 | (b >> 6));
                utf8 += static_cast<char>(0x80 | (b & 0x3F));
            }
        }
        table::Condition c;
        table::ConditionError e;
        // The quotes keep needles such as a single blank or "a, A" together as one value.
        ASSERT_TRUE(table::ParseCondition("NOTES $ \"" + utf8 + "\"", c, e)) << needle;
        // The last start is the text's own length, one past its final byte, where nothing may be
        // found.
        for (std::size_t from = 0; from <= text.size(); ++from) {
            table::ConditionMatch m;
            // The plain search gets the needle in the table's own bytes, not in UTF-8, since it
            // compares with the text as stored.
            const std::int64_t want = PlainFind(text, needle, from);
            // Field 2 is NOTES. The search starts at from itself, so a match beginning exactly
            // there counts.
            const bool found =
                table::NextMemoMatch(c, Record(0), 2, static_cast<std::int64_t>(from), m);
            ASSERT_EQ(found, want >= 0) << needle << " from " << from;
            if (found) {
                ASSERT_EQ(m.Offset, want) << needle << " from " << from;
            }
        }
    }
}

TEST_F(ConditionBlock, MemoTextAnswersAsEachRecordsOwnTest) {
    const struct {
        const char* What;
        std::uint8_t Version;
        const char* Leaf;
        bool Fpt;
    } layouts[] = {{"dBASE IV .DBT", 0x8B, "t.dbt", false}, {"FoxPro .FPT", 0xF5, "t.fpt", true}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.What);
        std::vector<std::string> texts;
        // Each fifth text is far longer than the rest. Each replacement puts in as many bytes as
        // it takes out, so the lengths stay as made; the phrase is in capitals where the number is
        // odd. QUUX goes at the very start of the last of the sixty, for the pattern ^quux.
        for (int i = 0; i < 60; ++i) {
            std::string s = dbfwriter::MemoText(i % 5 == 0 ? 9000 : 1000);
            if (i % 7 == 0)
                s.replace(s.size() / 2, 10, i % 2 ? "TAX-EXEMPT" : "tax-exempt");
            if (i == 59)
                s.replace(0, 4, "QUUX");
            texts.push_back(s);
        }
        // NEEDLE takes bytes 65533 to 65538 and so lies across the 65536 mark, where a search
        // working in 64K parts would have to join them.
        texts.push_back(std::string(70000, '.').replace(65533, 6, "NEEDLE"));
        dbfwriter::MemoFile memo;
        if (layout.Fpt) {
            std::vector<dbfwriter::Memo> m;
            for (const std::string& s : texts)
                m.push_back({s, 1});
            memo = dbfwriter::Fpt(m);
        } else {
            memo = dbfwriter::DbtIV(texts);
        }
        dbfwriter::Table t;
        t.Version = layout.Version;
        t.Fields = {{"ID", 'N', 4, 0}, {"NOTES", 'M', 10, 0}};
        // Records 4, 13, 22 and so on point at no memo. The phrase is in texts 0, 7, 14 and on to
        // 56, nine in all; 49 leaves 4 when divided by 9 and so loses its text, which gives the 8
        // expected below. Texts 59 and 60, with QUUX and NEEDLE, keep theirs.
        for (std::size_t i = 0; i < texts.size(); ++i)
            t.Records.push_back(dbfwriter::RecordOf(
                t, {std::to_string(i), dbfwriter::MemoPointer(i % 9 == 4 ? 0 : memo.Blocks[i])}));
        Open(t, "CP437", memo.Bytes, layout.Leaf);
        // 61 records in pieces of 16 leave a last piece of 13.
        for (const char* c : {"tax-exempt", "quux", "needle", "line", "~ tax-ex", "~ ^quux",
                              "~ needle$", "NOTES $ exempt", "NOTES ~ quu+x", "NOTES = \"\"",
                              "ID > 30 and \"tax-exempt\"", "~ x|tax", "\"1\" or \"needle\""})
            Agrees(c, 16);
        // One memo in seven holds it; record 49 points at none.
        EXPECT_EQ(Agrees("tax-exempt"), 8);
    }
}

// --- The find engine over a block

TEST_F(ConditionBlock, TheBlockScanFindsWhatEachRecordsScanFinds) {
    // Matches at each record's first and last bytes, and text that runs on
    // from one record into the next, which is no match.
    dbfwriter::Table edges;
    // In the first row "berli" fills A and "n" stands in B with the date between them: the letters
    // of the word are all in the record, yet no field holds it. Other rows break it in the same
    // way at different letters.
    edges.Fields = {{"A", 'C', 5, 0}, {"D", 'D', 8, 0}, {"B", 'C', 8, 0}};
    // Berlin in one field in rows 2 (at the record's end) and 3 only.
    const std::vector<std::vector<std::string>> rows = {
        {"berli", "20200229", "n"},        {"    b", "        ", "erlin"},
        {"lin  ", "20201231", "  berlin"}, {"berli", "2020123X", "berlin"},
        {"n ber", "19991231", "     ber"}, {"BERLI", "20200101", "N"}};
    for (int r = 0; r < 5000; ++r)
        edges.Records.push_back(dbfwriter::RecordOf(edges, rows[static_cast<std::size_t>(r) % 6]));
    edges.Deleted.assign(5000, false);
    // In a DBF file the mark of a deleted record is a "*" ahead of its fields, so the search for
    // "*" below meets this byte at the seam between records.
    for (int r = 0; r < 5000; r += 4)
        edges.Deleted[static_cast<std::size_t>(r)] = true;
    std::vector<dbfwriter::Table> tables = {edges, dbfwriter::VfpTable().Table,
                                            dbfwriter::Dbase7Table().Table,
                                            dbfwriter::MixedTable()};
    const char* const texts[] = {"berlin", "n",   "ber", "lin",      "linber", "nber", "b",
                                 " ",      "*",   "/20", "02/29/20", "2020",   "a",    "1",
                                 "-1",     ":20", "nan", "T",        "e",      "ab"};
    for (const dbfwriter::Table& t : tables) {
        Open(t);
        for (const char* text : texts) {
            const table::SearchQuery q = table::PrepareSearch(text);
            // One bit for each record, 64 to a word; the extra word takes the remainder, so 5000
            // records get 79 words. The bits are not cleared between the starting places, so one
            // left over from an earlier piece would show as a difference.
            std::vector<std::uint64_t> bits(static_cast<std::size_t>(count_) / 64 + 1);
            // The whole table, and pieces of it from a few places.
            for (int from : {0, 1, count_ / 2, count_ - 1}) {
                // In a very small table some of these places fall outside it or coincide; an empty
                // table is passed over altogether.
                if (from < 0 || from >= count_)
                    continue;
                const int n = count_ - from;
                table::BlockHoldsText(q, Records(from, n), static_cast<std::size_t>(n), bits);
                for (int r = from; r < count_; ++r) {
                    table::TextHit hit;
                    // Bits count from the start of the piece, not of the table: with from 1,
                    // record 130 is bit 129, which is bit 1 of word 2.
                    const auto i = static_cast<std::size_t>(r - from);
                    ASSERT_EQ(((bits[i / 64] >> (i % 64)) & 1) != 0,
                              table::RecordHoldsText(q, Record(r), hit))
                        << "\"" << text << "\" record " << r << " from " << from;
                }
            }
        }
    }
    // The loop leaves its last table open, so the edge cases are opened again.
    Open(edges);
    int berlin = 0;
    // 5000 is 833 x 6 + 2, so rows 2 and 3 each occur 833 times and 1666 records hold the word.
    for (int r = 0; r < 5000; ++r)
        berlin += r % 6 == 2 || r % 6 == 3 ? 1 : 0;
    EXPECT_EQ(Agrees("berlin", 999), berlin);
    // Row 2 ends in "lin" and row 3 starts with "ber", with only the deletion mark between them; a
    // match would mean that text ran on from record to record.
    EXPECT_EQ(Agrees("linber"), 0);
}

// --- The block asked of as a caller may

TEST_F(ConditionBlock, OnlyTheBlocksOwnRecordsAreAnsweredFromIt) {
    Open(StoredForms(300));
    table::Condition c;
    table::ConditionError e;
    ASSERT_TRUE(table::ParseCondition("berlin", c, e));
    const std::vector<bool> alone = Alone(c);
    // The block is records 10 to 109, so 9 and 110 below are its nearest neighbours on either
    // side.
    table::BeginRecordBlock(Records(10, 100), 100);
    // Records before and after the block, a span between two records, and
    // one shorter than a record: each tested alone.
    for (int r : {0, 9, 110, 299})
        EXPECT_EQ(table::RecordSatisfies(c, Record(r)), alone[static_cast<std::size_t>(r)]) << r;
    for (int r = 10; r < 110; ++r) {
        // The span has a record's length and starts inside the block's memory, but 3 bytes into a
        // record. Its expected answer comes from a copy held elsewhere in memory, which cannot be
        // taken for part of the block. The table must go on past record 109, as that span runs 3
        // bytes into record 110.
        const std::span<const std::uint8_t> between(Record(r).data() + 3, Length());
        EXPECT_EQ(
            table::RecordSatisfies(c, between),
            table::RecordSatisfies(c, std::vector<std::uint8_t>(between.begin(), between.end())))
            << r;
        // This one starts exactly where a record does, so only its length shows that it is not the
        // block's record. The last 20 bytes cut off take PAID, NAME and the end of CITY.
        const std::span<const std::uint8_t> shorter = Record(r).first(Length() - 20);
        std::vector<std::uint8_t> copy(shorter.begin(), shorter.end());
        EXPECT_EQ(table::RecordSatisfies(c, shorter), table::RecordSatisfies(c, copy)) << r;
    }
    table::EndRecordBlock();
    // A condition parsed again into the same place, the block noted, is
    // tested afresh.
    table::Condition other;
    // Parsed and asked with no block noted, so that these too are the records' own answers.
    ASSERT_TRUE(table::ParseCondition("CITY = Hamburg", other, e));
    const std::vector<bool> hamburg = Alone(other);
    // If the two conditions had the same answers, a stale result further down would go unnoticed.
    ASSERT_NE(hamburg, alone);
    table::BeginRecordBlock(Records(10, 100), 100);
    // Asking once puts the block to use for the first condition before its text is replaced;
    // without this there would be nothing old to mix up.
    EXPECT_EQ(table::RecordSatisfies(c, Record(20)), alone[20]);
    ASSERT_TRUE(table::ParseCondition("CITY = Hamburg", c, e));
    for (int r = 10; r < 110; ++r)
        EXPECT_EQ(table::RecordSatisfies(c, Record(r)), hamburg[static_cast<std::size_t>(r)]) << r;
    // Going back to the first text puts a third parse in the same place under the same block, so
    // the answers for Hamburg may not linger either.
    ASSERT_TRUE(table::ParseCondition("berlin", c, e));
    for (int r = 10; r < 110; ++r)
        EXPECT_EQ(table::RecordSatisfies(c, Record(r)), alone[static_cast<std::size_t>(r)]) << r;
    table::EndRecordBlock();
}

TEST_F(ConditionBlock, AFilterCountsThroughTheBlockTest) {
    dbfwriter::Table t = StoredForms(20000);
    t.Deleted.assign(20000, false);
    for (int r = 0; r < 20000; r += 3)
        t.Deleted[static_cast<std::size_t>(r)] = true;
    // The table t is kept after it is opened, because its Deleted marks are needed to work out the
    // expected records.
    Open(t);
    for (const char* text : {"berlin", "AMOUNT > 90000", "DAY >= 2020-01-01 and DAY < 2021-01-01",
                             "CITY = Hamburg", "~ h[a-z]+rg", "quux"}) {
        table::ConditionError e;
        // Counted may be replaced here because the filter of the pass before has been stopped.
        ASSERT_TRUE(table::ParseCondition(text, Counted, e)) << text;
        const std::vector<bool> alone = Alone(Counted);
        for (bool hide : {false, true}) {
            // Record numbers count from 1 while r counts from 0, hence r + 1. Deleted records drop
            // out only when hidden: record 1, at r = 0, is marked deleted, so it can be expected
            // only in the first of the two passes.
            std::vector<std::int32_t> expected;
            for (int r = 0; r < count_; ++r)
                if (alone[static_cast<std::size_t>(r)] &&
                    !(hide && t.Deleted[static_cast<std::size_t>(r)]))
                    expected.push_back(r + 1);
            ASSERT_TRUE(table::StartFilter(CountedAccepts, hide)) << text;
            // The filter works in portions, so it is asked to go on until it reports that it is
            // done; the tally and the walk below are meant for a finished count.
            while (!table::LookFurther(1'000'000)) {
            }
            const table::FilterTally tally = table::FilterCounts();
            EXPECT_EQ(tally.Matched, static_cast<std::int32_t>(expected.size())) << text;
            std::vector<std::int32_t> walked;
            // Position 0 means there is none. The walk may collect one record more than expected
            // and then stops, which is enough to make the lists differ and keeps a walk that never
            // ends from hanging the test.
            for (std::int32_t p = table::FirstPosition();
                 p != 0 && walked.size() <= expected.size();) {
                walked.push_back(table::RecordAt(p));
                if (!table::NextPosition(p, false))
                    break;
            }
            EXPECT_EQ(walked, expected) << text << (hide ? ", deleted hidden" : "");
            // Stopped before the next round, which starts another filter or parses a new text into
            // Counted.
            table::StopFilter();
        }
    }
}

} // namespace
