// The sort by a field over tables from the table writer: each kind's order
// (text in three code pages, numbers, dates and times, logicals, nulls and
// empty values) both ways, long text cut, against a stable sort of the
// decoded values with runs small enough to merge in several passes, every
// movement at both ends, a filter over it, Esc at any point and the files
// it leaves (none), no temporary directory, a disk that fills.
#include "table/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <unicode/ucol.h>

#include "runtime/runtime.h"
#include "table/codepage.h"
#include "table/filter.h"
#include "table/order.h"
#include "table/table.h"
#include "tests/unit/table/temp_dir.h"
#include "tools/dbfwriter.h"

namespace {

// Half the largest 64-bit value: farther than a walk over these tables can go, while negating it
// or adding a record number to it still cannot overflow.
constexpr std::int64_t Far = std::numeric_limits<std::int64_t>::max() / 2;
// TearDown passes these two to SetSortLimits, so the small limits of one test do not reach the
// next.
constexpr std::size_t DefaultRunBytes = std::size_t{64} << 20;
constexpr int DefaultFanIn = 64;
// Runs of a few hundred keys merged three at a time.
constexpr std::size_t SmallRunBytes = 4096;
// With three runs to a merge, more than three runs need more than one pass, which a table of 3000
// records gives with the small runs.
constexpr int SmallFanIn = 3;

using tabletest::TempDir;

// The process's open file descriptors.
int OpenDescriptors() {
    // The count takes in ".", ".." and the descriptor opendir itself holds, so it is too high by a
    // fixed amount. Compare two counts with each other and do not read one alone. A result of -1
    // means the directory could not be opened.
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr)
        return -1;
    int n = 0;
    while (readdir(d) != nullptr)
        ++n;
    closedir(d);
    return n;
}

using tabletest::EmptyDirectory;

// The progress routine: keeps the shares, stops at call StopAt (0: never).
std::vector<int> Shares;
// The call just made is already in Shares when the two are compared, so the size is at least 1 and
// a StopAt of 0 never matches.
int StopAt = 0;

// The return value tells the sort whether to go on. Calls are numbered by the size of Shares, so a
// test that sorts again with this routine has to clear Shares first, or the numbering runs on from
// the sort before.
bool Counted(int percent) {
    Shares.push_back(percent);
    return static_cast<int>(Shares.size()) != StopAt;
}

// A value meaning a null in a nullable field of the case tables.
const std::string Null = "<null>";

// Gives each test a table file and an empty TMPDIR of its own. The directory holds nothing but
// what the sort puts there, so TearDown can take anything found in it as a file left behind.
class Sort : public ::testing::Test {
  protected:
    void SetUp() override {
        // Static, so the argument strings stay valid after SetUp returns, for as long as the
        // runtime may look at them.
        static char arg0[] = "table_test";
        static char* argv[] = {arg0, nullptr};
        runtime::Initialise(1, argv);
        Shares.clear();
        StopAt = 0;
        // The value is copied before setenv below, which may invalidate the pointer getenv gave.
        // The optional keeps an unset variable apart from one set to an empty text, so that
        // TearDown can restore either.
        const char* saved = std::getenv("TMPDIR");
        savedTmp_ = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The process number keeps two runs of the same test at the same time from sharing files.
        const std::string tag = name + "-" + std::to_string(getpid());
        path_ = TempDir() + "/tabl-sort-" + tag + ".dbf";
        // The sort's own temporary directory, apart from the table's.
        dir_ = TempDir() + "/tabl-sort-dir-" + tag;
        // mkdir also fails when the directory exists, so a test does not start with files from an
        // earlier run in it.
        ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
        setenv("TMPDIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        // The order is let go first and then the table under it. The directory is looked at only
        // after both, when nothing of the sort should be in use any more.
        table::UseStoredOrder();
        table::SetSortLimits(DefaultRunBytes, DefaultFanIn);
        if (table::TableFile.Handle >= 0)
            runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
        std::remove(path_.c_str());
        EXPECT_TRUE(EmptyDirectory(dir_)) << "the sort leaves no file behind";
        // rmdir removes nothing but an empty directory, so files reported by the check above stay
        // there to be looked at.
        rmdir(dir_.c_str());
        if (savedTmp_)
            setenv("TMPDIR", savedTmp_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    // Writes t over the test's one path and opens it as the current table. It may be called again
    // within a test: the table still open is closed and the order over it dropped before the file
    // is written anew. The sort limits are left as they are.
    void Open(const dbfwriter::Table& t, const char* codePage = "CP437") {
        if (table::TableFile.Handle >= 0)
            runtime::CloseFile(table::TableFile);
        table::UseStoredOrder();
        ASSERT_TRUE(dbfwriter::WriteFile(path_, t));
        runtime::OpenFile(table::TableFile, path_, ".DBF");
        ASSERT_EQ(runtime::IOResult(), 0);
        table::ReadTableHeader();
        table::ComputeFieldOffsets();
        ASSERT_TRUE(table::UseCodePage(codePage, table::CodePageSource::Option));
    }

    // A table of one field holding Values (Null: a null, the field then
    // nullable) in the table Version.
    void OpenValues(std::uint8_t version, const dbfwriter::Field& field,
                    const std::vector<std::string>& values, const char* codePage) {
        Open(dbfwriter::OneFieldTable(version, field, values, Null), codePage);
    }

    std::string path_;
    std::string dir_;
    std::optional<std::string> savedTmp_;
};

// The records along the order in force, walked by NextPosition (Backward:
// from the last), each position also found again from its record.
std::vector<std::int32_t> Walk(bool backward = false) {
    std::vector<std::int32_t> out;
    // Position 0 means that the order holds no record, so it must not be handed to RecordAt.
    std::int32_t p = backward ? table::LastPosition() : table::FirstPosition();
    if (p == 0)
        return out;
    // NextPosition moves p itself and returns false at the end without moving it, so the body has
    // to run before the first step or the first record would be lost.
    do {
        out.push_back(table::RecordAt(p));
        EXPECT_EQ(table::PositionOf(out.back()), p) << "record " << out.back();
    } while (table::NextPosition(p, backward));
    return out;
}

// The records of the order in force through windows of FillPositions.
std::vector<std::int32_t> Windows() {
    std::vector<std::int32_t> out;
    // Seven is less than the number of records in several tables, so the windows have to join up:
    // 10 records come as positions 1 to 7 and then 8 to 10.
    std::array<std::int32_t, 7> positions{};
    std::array<std::int32_t, 7> records{};
    for (std::int32_t p = table::FirstPosition(); p != 0;) {
        const std::size_t n = table::FillPositions(p, positions, records);
        out.insert(out.end(), records.begin(), records.begin() + static_cast<std::ptrdiff_t>(n));
        // A window that is not full was the last one, and p becomes 0, which ends the loop. After
        // a full one the next starts a step past its last position. If the order ends just there,
        // as 14 records would, StepPosition stays on 14 and the break below stops the loop from
        // reading that record again.
        p = n < positions.size() ? 0 : table::StepPosition(positions[n - 1], 1);
        if (p == positions[n - 1])
            break;
    }
    return out;
}

// Groups of records of equal value, the groups in ascending order: the
// records ascending, or descending (the groups reversed, each group still
// in record order).
std::vector<std::int32_t> Flatten(const std::vector<std::vector<std::int32_t>>& groups,
                                  bool descending) {
    // Groups {2, 3} and {1} give 2 3 1 ascending and 1 2 3 descending. The descending order is
    // thus not the ascending one read backwards, which would be 1 3 2.
    std::vector<std::int32_t> out;
    const auto add = [&](const std::vector<std::int32_t>& g) {
        out.insert(out.end(), g.begin(), g.end());
    };
    if (descending)
        std::for_each(groups.rbegin(), groups.rend(), add);
    else
        std::for_each(groups.begin(), groups.end(), add);
    return out;
}

std::vector<std::int32_t> Reversed(std::vector<std::int32_t> v) {
    std::reverse(v.begin(), v.end());
    return v;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The version handed to dbfwriter for each case below. The case with nulls and the kinds F, I, Y,
// B and T use Vfp, the O field uses Dbase7 and the others Dbase3.
constexpr std::uint8_t Dbase3 = 0x03;
constexpr std::uint8_t Vfp = 0x30;
constexpr std::uint8_t Dbase7 = 0x04;

TEST_F(Sort, OrdersEachKindByItsValuesBothWays) {
    // Value i of the list, counted from 0, becomes record i + 1, and Groups names those record
    // numbers. Values that must compare equal share a group, listed in record order, since the
    // sort has to be stable in both directions.
    struct Case {
        const char* Name;
        std::uint8_t Version;
        const char* CodePage;
        dbfwriter::Field Field;
        std::vector<std::string> Values;
        // The records of equal values, the values ascending.
        std::vector<std::vector<std::int32_t>> Groups;
    };
    // A NaN is neither less than, greater than nor equal to any number, so a plain comparison
    // gives it no place. The B case fixes one: NaN, then minus infinity, -1e300, both zeros,
    // 1e-300, 1.5 and infinity, which is records 6, 4, 7, 2 and 3, 8, 1, 5.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // In the T case record 6 has a time of 90000000 ms, more than the 86400000 of a day. It is
    // expected after the empty value and before every real time, just as the D case places the
    // date ending in X.
    const auto jd = dbfwriter::JulianDay;
    // Nulls come first, then empty values, then what cannot be read, then the values proper. In
    // the N case that is the blank (3), the asterisks (10), -12.75 (5), -3 (2), -0.5 (13), then 0
    // and -0.000 together (6, 7). The long C values have 600 equal letters before they differ,
    // beyond the part the sort compares, so records 1 and 2 count as equal although "c" is stored
    // before "b".
    const Case cases[] = {
        {"C in CP1252: case ignored, accents after their letter",
         Dbase3,
         "CP1252",
         {"NAME", 'C', 10},
         {"b", "A", "\xE1", "a", "B", "\xC1", "", "ab", "e", "\xE9", "E", "f", " a"},
         {{7}, {13}, {2, 4}, {3, 6}, {8}, {1, 5}, {9, 11}, {10}, {12}}},
        {"C in CP437: acute before grave",
         Dbase3,
         "CP437",
         {"NAME", 'C', 10},
         {"\x82t\x82", "Ete", "ete", "\x90T\x90", "\x8Ate", "u", "\x9A", "\x81", "U", "zz"},
         {{2, 3}, {1, 4}, {5}, {6, 9}, {7, 8}, {10}}},
        {"C in UTF-8: two- and four-byte characters",
         Dbase3,
         "UTF-8",
         {"NAME", 'C', 20},
         {"Zo\xC3\xAB", "zoe", "ZOE", "a\xF0\x9F\x98\x80", "ab", "a", "\xC3\x85ngstr\xC3\xB6m",
          "angstrom", "9"},
         {{9}, {6}, {4}, {5}, {8}, {7}, {2, 3}, {1}}},
        {"C, long values cut where their keys are",
         Vfp,
         "CP1252",
         {"LONG", 'C', 700},
         {Repeat("a", 600) + "c", Repeat("a", 600) + "b", Repeat("a", 10) + "b",
          Repeat("\xE9", 600) + "c", Repeat("\xE9", 600) + "b"},
         {{1, 2}, {3}, {4, 5}}},
        {"C with nulls",
         Vfp,
         "CP1252",
         {"NAME", 'C', 10},
         {"b", Null, "a", Null, ""},
         {{2, 4}, {5}, {3}, {1}}},
        {"N with decimals, signs, blanks and bad digits",
         Dbase3,
         "CP437",
         {"AMOUNT", 'N', 9, 3},
         {"12.500", "-3", "", "2.5", "-12.75", "0", "-0.000", "100", "12.5", "*****", "0.001",
          "1,000", "-0.5"},
         {{3}, {10}, {5}, {2}, {13}, {6, 7}, {11}, {4}, {1, 9}, {8}, {12}}},
        {"F with exponents",
         Vfp,
         "CP437",
         {"RATE", 'F', 12, 2},
         {"1.5E+01", "15", "-2e-3", "0.5", "", "1.5e1"},
         {{5}, {3}, {4}, {1, 2, 6}}},
        {"I",
         Vfp,
         "CP437",
         {"COUNT", 'I', 4},
         {dbfwriter::Int32Le(5), dbfwriter::Int32Le(-7),
          dbfwriter::Int32Le(std::numeric_limits<std::int32_t>::min()),
          dbfwriter::Int32Le(std::numeric_limits<std::int32_t>::max()), dbfwriter::Int32Le(0),
          dbfwriter::Int32Le(5)},
         {{3}, {2}, {5}, {1, 6}, {4}}},
        {"Y",
         Vfp,
         "CP437",
         {"PRICE", 'Y', 8},
         {dbfwriter::CurrencyLe(12345), dbfwriter::CurrencyLe(-1),
          dbfwriter::CurrencyLe(std::numeric_limits<std::int64_t>::min()),
          dbfwriter::CurrencyLe(std::numeric_limits<std::int64_t>::max()),
          dbfwriter::CurrencyLe(0)},
         {{3}, {2}, {5}, {1}, {4}}},
        {"B: NaN first, -0 is 0",
         Vfp,
         "CP437",
         {"RATIO", 'B', 8},
         {dbfwriter::DoubleLe(1.5), dbfwriter::DoubleLe(-0.0), dbfwriter::DoubleLe(0.0),
          dbfwriter::DoubleLe(-inf), dbfwriter::DoubleLe(inf), dbfwriter::DoubleLe(nan),
          dbfwriter::DoubleLe(-1e300), dbfwriter::DoubleLe(1e-300)},
         {{6}, {4}, {7}, {2, 3}, {8}, {1}, {5}}},
        {"O of dBASE 7",
         Dbase7,
         "CP437",
         {"RATIO", 'O', 8},
         {dbfwriter::FlippedDouble(1.0), dbfwriter::FlippedDouble(-2.0), std::string(8, '\0'),
          dbfwriter::FlippedDouble(0.5)},
         {{3}, {2}, {4}, {1}}},
        {"D",
         Dbase3,
         "CP437",
         {"DUE", 'D', 8},
         {"20240131", "19991231", "", "2024013X", "20240101", "20240131"},
         {{3}, {4}, {2}, {5}, {1, 6}}},
        {"T",
         Vfp,
         "CP437",
         {"AT", 'T', 8},
         {dbfwriter::DateTimeLe(jd(2024, 1, 31), 3600000),
          dbfwriter::DateTimeLe(jd(2024, 1, 31), 0), std::string(8, '\0'),
          dbfwriter::DateTimeLe(jd(1999, 12, 31), 86399000),
          dbfwriter::DateTimeLe(jd(2024, 1, 31), 0),
          dbfwriter::DateTimeLe(jd(2024, 1, 31), 90000000)},
         {{3}, {6}, {4}, {2, 5}, {1}}},
        {"L: unset, then F, then T",
         Dbase3,
         "CP437",
         {"DONE", 'L', 1},
         {"T", "F", "?", "t", "f", " ", "Y", "N"},
         {{3, 6}, {2, 5, 8}, {1, 4, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        OpenValues(c.Version, c.Field, c.Values, c.CodePage);
        // The descending sort starts while the ascending one is still in force, so each case also
        // checks that a new sort replaces the old without a StopSort between them.
        for (const bool descending : {false, true}) {
            SCOPED_TRACE(descending ? "descending" : "ascending");
            ASSERT_TRUE(table::SortableField(1));
            ASSERT_TRUE(table::StartSort(1, descending, nullptr)) << table::SortError();
            const table::SortState state = table::SortInForce();
            EXPECT_TRUE(state.InForce);
            EXPECT_EQ(state.Field, 1);
            EXPECT_EQ(state.Descending, descending);
            const std::vector<std::int32_t> want = Flatten(c.Groups, descending);
            // The same order is read in three ways, by steps forward, by steps backward and by
            // windows, and these must agree with each other as well as with the expected groups.
            EXPECT_EQ(Walk(), want);
            EXPECT_EQ(Walk(true), Reversed(want));
            EXPECT_EQ(Windows(), want);
        }
    }
}

// The text of a CP1252 value as UTF-16, its trailing blanks dropped.
std::u16string Cp1252Text(const std::string& bytes) {
    std::u16string out;
    // A Latin-1 byte equals its UTF-16 unit, which does not hold for the CP1252 bytes 0x80 to
    // 0x9F. Without the step through unsigned char, 0xE9 would be widened as a negative number to
    // 0xFFE9 where char is signed.
    for (const char b : bytes)
        out += static_cast<char16_t>(static_cast<unsigned char>(b)); // Latin-1 letters only
    // The field pads its values with blanks, so a blank at the end of a generated text cannot be
    // told from padding and must not count in the comparison either.
    while (!out.empty() && out.back() == u' ')
        out.pop_back();
    return out;
}

TEST_F(Sort, AgreesWithAStableSortOfTheDecodedValuesInManyRuns) {
    // Plain ASCII values and values with accents in one field, so that
    // both ways of making keys meet; numbers of every sign and size.
    constexpr int Records = 3000;
    // The three accented letters must stay at the end: the draw below leaves them out by taking 3
    // off the size, choosing among the first 12 of 15.
    const std::string letters = "aAbBeEzZ -1.\xE9\xC9\xE8";
    // The seed is fixed and the engine's sequence is laid down by the standard, so a failure comes
    // back with the same values.
    std::mt19937 random(26);
    std::vector<std::string> texts;
    std::vector<std::string> numbers;
    dbfwriter::Table t;
    t.Fields = {{"NAME", 'C', 12}, {"AMOUNT", 'N', 12, 3}};
    for (int r = 0; r < Records; ++r) {
        // One value in four shares a long stem, so that keys agree far
        // past their first bytes and differ, if at all, near their ends.
        std::string text = random() % 4 == 0 ? "aAaAaAaAa" : "";
        // The stem has 9 characters and gets up to 3 more, which just fills the field of 12.
        // Without a stem the text has 0 to 8 characters, so empty values occur too.
        const int length = static_cast<int>(random() % (text.empty() ? 9 : 4));
        const bool accents = random() % 3 == 0;
        for (int i = 0; i < length; ++i)
            text += letters[random() % (accents ? letters.size() : letters.size() - 3)];
        std::string number;
        // About one number in ten stays empty, which gives a large group of equal values at the
        // start of the order.
        if (random() % 10 != 0) {
            char buf[32];
            // The draw is turned into a double before 1000000 is taken off, since the unsigned
            // result would wrap below zero. Dividing by 1 up to 1000000 spreads the sizes. The
            // widest text, "-1000000.000", has 12 characters, exactly the field's width.
            std::snprintf(buf, sizeof buf, "%.3f",
                          (static_cast<double>(random() % 2000001) - 1000000) /
                              std::pow(10.0, static_cast<double>(random() % 7)));
            number = buf;
        }
        texts.push_back(text);
        numbers.push_back(number);
        t.Records.push_back(dbfwriter::RecordOf(t, {text, number}));
    }
    Open(t, "CP1252");
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open("", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    // At secondary strength case is ignored but accents count: "a" equals "A" and comes before
    // "\xE1". This is the rule the text cases above expect of the sort.
    ucol_setStrength(collator, UCOL_SECONDARY);
    std::vector<std::u16string> decoded;
    for (const std::string& s : texts)
        decoded.push_back(Cp1252Text(s));
    const auto textBefore = [&](std::int32_t a, std::int32_t b) {
        const std::u16string& x = decoded[static_cast<std::size_t>(a - 1)];
        const std::u16string& y = decoded[static_cast<std::size_t>(b - 1)];
        // Only a strict "less" counts as before. Equal texts must give false both ways round, or
        // std::stable_sort would not keep them in record order.
        return ucol_strcoll(collator, x.data(), static_cast<int32_t>(x.size()), y.data(),
                            static_cast<int32_t>(y.size())) == UCOL_LESS;
    };
    const auto numberBefore = [&](std::int32_t a, std::int32_t b) {
        const std::string& x = numbers[static_cast<std::size_t>(a - 1)];
        const std::string& y = numbers[static_cast<std::size_t>(b - 1)];
        // An empty number comes before any other, and two empty ones are equal. They are settled
        // here because strtod would turn an empty text into 0 and mix it with the real zeros.
        if (x.empty() || y.empty())
            return x.empty() && !y.empty();
        // The comparison is by value, so "-0.000", which small negative draws print as, is equal
        // to "0.000" and the record number decides between them.
        return std::strtod(x.c_str(), nullptr) < std::strtod(y.c_str(), nullptr);
    };
    struct Case {
        const char* Name;
        std::int16_t Field;
        std::size_t RunBytes;
        int FanIn;
    };
    // The same data sorted within one run, through one merge of many runs and through repeated
    // merges must give the same order. A difference between the cases of one field points to the
    // merging and not to the keys.
    for (const Case c : {Case{"text, one run", 1, DefaultRunBytes, DefaultFanIn},
                         Case{"text, passes of three runs", 1, SmallRunBytes, SmallFanIn},
                         Case{"numbers, one pass", 2, SmallRunBytes, DefaultFanIn},
                         Case{"numbers, passes of three runs", 2, SmallRunBytes, SmallFanIn}}) {
        table::SetSortLimits(c.RunBytes, c.FanIn);
        for (const bool descending : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (descending ? ", descending" : ""));
            // The list starts as records 1 to 3000 in file order, so the stable sort leaves
            // records of equal value in ascending order.
            std::vector<std::int32_t> want(Records);
            for (int r = 0; r < Records; ++r)
                want[static_cast<std::size_t>(r)] = r + 1;
            std::stable_sort(want.begin(), want.end(), [&](std::int32_t a, std::int32_t b) {
                const auto before = [&](std::int32_t x, std::int32_t y) {
                    return c.Field == 1 ? textBefore(x, y) : numberBefore(x, y);
                };
                // Descending swaps the two sides of the comparison. Reversing the finished list
                // would also reverse the records of equal value, which the table's sort keeps in
                // file order.
                return descending ? before(b, a) : before(a, b);
            });
            ASSERT_TRUE(table::StartSort(c.Field, descending, nullptr)) << table::SortError();
            EXPECT_EQ(Walk(), want);
            EXPECT_EQ(table::CountOfOrder().Count, Records);
        }
    }
    ucol_close(collator);
}

TEST_F(Sort, MovesOverTheSortedOrderAndStopsAtBothEnds) {
    // Values 9 down to 0 by hundreds of records: position 1 to 100 hold
    // records 901 to 1000, 101 to 200 records 801 to 900, and so on.
    constexpr std::int32_t Records = 1000;
    dbfwriter::Table t;
    t.Fields = {{"V", 'N', 3}};
    for (std::int32_t r = 1; r <= Records; ++r)
        t.Records.push_back(dbfwriter::RecordOf(t, {std::to_string(9 - (r - 1) / 100)}));
    Open(t);
    // Position 555 lies in the sixth hundred: 900 - 500 + 54 + 1 gives record 455. The hundreds
    // run backwards through the file, while the records within one run forwards.
    const auto recordAt = [](std::int32_t p) {
        return 900 - (p - 1) / 100 * 100 + (p - 1) % 100 + 1;
    };
    ASSERT_TRUE(table::StartSort(1, false, nullptr));
    EXPECT_FALSE(table::OrderEmpty());
    EXPECT_TRUE(table::CountOfOrder().Known);
    EXPECT_EQ(table::CountOfOrder().Count, Records);
    EXPECT_EQ(table::FirstPosition(), 1);
    EXPECT_EQ(table::LastPosition(), Records);
    for (const std::int32_t p : {1, 100, 101, 555, 1000}) {
        EXPECT_EQ(table::RecordAt(p), recordAt(p)) << p;
        EXPECT_EQ(table::PositionOf(recordAt(p)), p) << p;
    }
    // HoldsPosition must answer for numbers outside the order, below and above, instead of relying
    // on its caller to check them.
    for (const std::int32_t p : {0, -1, Records + 1})
        EXPECT_FALSE(table::HoldsPosition(p)) << p;
    // For a record number that the table does not have the answer is 0, the number that stands for
    // no position.
    EXPECT_EQ(table::PositionOf(0), 0);
    EXPECT_EQ(table::PositionOf(Records + 1), 0);
    // Moves clamp at either end and say how far they went.
    struct Move {
        std::int32_t From;
        std::int64_t Steps;
        std::int32_t To;
        std::int64_t Moved;
    };
    // A start outside the order is first brought to the nearest end, and that correction is not
    // counted: from 0 by 3 begins at 1, ends at 4 and has moved 3. From 990 by 20 there is room
    // for 10 only.
    for (const Move m :
         {Move{1, Far, Records, Records - 1}, Move{Records, 1, Records, 0},
          Move{Records, -Far, 1, -(Records - 1)}, Move{1, -1, 1, 0}, Move{990, 20, Records, 10},
          Move{5, -20, 1, -4}, Move{0, 3, 4, 3}, Move{Records + 7, -1, Records - 1, -1}}) {
        std::int32_t p = m.From;
        EXPECT_EQ(table::MovePosition(p, m.Steps), m.Moved) << m.From << " by " << m.Steps;
        EXPECT_EQ(p, m.To) << m.From << " by " << m.Steps;
    }
    std::int32_t p = 1;
    EXPECT_FALSE(table::NextPosition(p, true));
    EXPECT_EQ(p, 1);
    p = Records;
    EXPECT_FALSE(table::NextPosition(p, false));
    EXPECT_EQ(p, Records);
    EXPECT_TRUE(table::AtFirstPosition(1));
    EXPECT_FALSE(table::AtFirstPosition(2));
    EXPECT_TRUE(table::AtLastPosition(Records));
    EXPECT_FALSE(table::AtLastPosition(Records - 1));
    // A step of 0 moves nowhere but still brings a position from outside back to the nearest end.
    EXPECT_EQ(table::StepPosition(0, 0), 1);
    EXPECT_EQ(table::StepPosition(Records + 5, 0), Records);
    // Both ends count as done. Forward, positions 1 to 500 are 500 of 1000. Backward, 1000 down to
    // 501 are 500 as well, so both give 50 percent.
    EXPECT_EQ(table::ShareDone(1, 500, false), 50);
    EXPECT_EQ(table::ShareDone(Records, 501, true), 50);
    // Runs of positions whose records follow each other in the file.
    struct RunCase {
        std::int32_t From;
        std::int32_t Most;
        bool Backward;
        std::int32_t Run;
    };
    // From position 50 on, positions 50 to 100 hold records 950 to 1000, a run of 51. Going back
    // from 101 the run is 1, because position 101 holds record 801 and position 100 record 1000. A
    // start past the end or a limit of 0 gives 0.
    for (const RunCase c :
         {RunCase{1, 500, false, 100}, RunCase{1, 10, false, 10}, RunCase{50, 500, false, 51},
          RunCase{100, 500, true, 100}, RunCase{150, 500, true, 50}, RunCase{101, 500, true, 1},
          RunCase{Records, 500, false, 1}, RunCase{Records, 500, true, 100},
          RunCase{1, 500, true, 1}, RunCase{Records + 1, 5, false, 0}, RunCase{1, 0, false, 0}})
        EXPECT_EQ(table::ConsecutiveRun(c.From, c.Most, c.Backward), c.Run)
            << c.From << (c.Backward ? " back" : " on") << " at most " << c.Most;
    std::array<std::int32_t, 10> positions{};
    std::array<std::int32_t, 10> records{};
    // Ten places are offered but only positions 995 to 1000 are left, so 6 are filled and the
    // others must not be read.
    ASSERT_EQ(table::FillPositions(995, positions, records), 6U);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(positions[i], 995 + static_cast<std::int32_t>(i));
        EXPECT_EQ(records[i], recordAt(positions[i]));
    }
    EXPECT_EQ(table::FillPositions(Records + 1, positions, records), 0U);
}

// The filter's test: the record number in the first field is a multiple
// of three.
bool ThirdRecords(std::span<const std::uint8_t> record) {
    // Byte 0 is the record's deletion mark, so the first field, six wide, lies in bytes 1 to 6.
    // They are copied to a string because strtol needs a terminated text; it stops at the blanks
    // after the number.
    return std::strtol(std::string(record.begin() + 1, record.begin() + 7).c_str(), nullptr, 10) %
               3 ==
           0;
}

TEST_F(Sort, CarriesAFilterThatWalksItsPositions) {
    constexpr std::int32_t Records = 2000;
    dbfwriter::Table t;
    t.Fields = {{"R", 'C', 6}, {"V", 'N', 5}};
    // The 101 different values fall on 19 or 20 records each, so the filter has to work across
    // long groups of equal values.
    for (std::int32_t r = 1; r <= Records; ++r)
        t.Records.push_back(
            dbfwriter::RecordOf(t, {std::to_string(r), std::to_string((r * 7919) % 101)}));
    Open(t);
    table::SetSortLimits(SmallRunBytes, SmallFanIn);
    ASSERT_TRUE(table::StartSort(2, true, nullptr));
    const std::vector<std::int32_t> sorted = Walk();
    std::vector<std::int32_t> want;
    std::vector<std::int32_t> wantPositions;
    // The filter keeps the sort's own positions and leaves gaps where it drops records. The
    // expected positions are therefore places in the unfiltered order, i + 1, and not places among
    // the matches.
    for (std::size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i] % 3 == 0) {
            want.push_back(sorted[i]);
            wantPositions.push_back(static_cast<std::int32_t>(i + 1));
        }
    ASSERT_TRUE(table::StartFilter(ThirdRecords, false));
    EXPECT_EQ(Walk(), want);
    EXPECT_EQ(Walk(true), Reversed(want));
    EXPECT_EQ(Windows(), want);
    EXPECT_EQ(table::FirstPosition(), wantPositions.front());
    EXPECT_EQ(table::LastPosition(), wantPositions.back());
    EXPECT_EQ(table::PositionOf(want[5]), wantPositions[5]);
    EXPECT_EQ(table::PositionOf(1), 0) << "record 1 is left out";
    EXPECT_EQ(table::CountOfOrder().Count, static_cast<std::int32_t>(want.size()));
    EXPECT_TRUE(table::SortInForce().InForce) << "the sort stays beneath the filter";
    table::StopFilter();
    EXPECT_EQ(Walk(), sorted);
    // A new sort stops the filter in force; stopping the sort puts the
    // stored order back.
    ASSERT_TRUE(table::StartFilter(ThirdRecords, false));
    // The filter's positions belong to the order it was started over, so it cannot live on when
    // another sort takes that order's place. The count returns to all the records.
    ASSERT_TRUE(table::StartSort(2, false, nullptr));
    EXPECT_FALSE(table::FilterInForce());
    EXPECT_EQ(table::CountOfOrder().Count, Records);
    // StopSort is called with a filter on top of the sort. Both must go, and record 17 at position
    // 17 shows the stored order again.
    ASSERT_TRUE(table::StartFilter(ThirdRecords, false));
    table::StopSort();
    EXPECT_FALSE(table::FilterInForce());
    EXPECT_FALSE(table::SortInForce().InForce);
    EXPECT_EQ(table::RecordAt(17), 17);
}

// Between keys a filter over a sort goes through the file's blocks, not a
// record a read, and setting each record's place; what the movements
// looked at before and meanwhile (more stretches of places than it keeps,
// some forgotten) agrees with it, and the counts come out whole.
TEST_F(Sort, AFilterOverItCountsByBlocksOfTheFile) {
    // Neighbours in the sorted order lie far apart in the file, as a value is shared by two
    // records at most. A pass along the positions that read one record at a time would need
    // thousands of reads.
    constexpr std::int32_t Records = 20000;
    dbfwriter::Table t;
    t.Fields = {{"R", 'C', 6}, {"V", 'N', 6}};
    for (std::int32_t r = 1; r <= Records; ++r)
        t.Records.push_back(
            dbfwriter::RecordOf(t, {std::to_string(r), std::to_string((r * 7919) % 10007)}));
    Open(t);
    ASSERT_TRUE(table::StartSort(2, false, nullptr));
    const std::vector<std::int32_t> sorted = Walk();
    std::vector<std::int32_t> want;
    for (const std::int32_t r : sorted)
        if (r % 3 == 0)
            want.push_back(r);
    // 600 places looked at one by one, before the pass or after its first
    // look: more stretches than the filter keeps, some forgotten.
    enum class Jumps : std::uint8_t { None, Before, During };
    struct Case {
        const char* What;
        Jumps When;
        std::int64_t Budget; // of each look between keys
        bool WalkMidway;     // a walk of every place after the first look
    };
    // The factor shares no divisor with 20000, so the 600 places are all different and scattered:
    // 7878, 15755, 3632 and so on. HoldsPosition is called for the look it makes the filter take,
    // and its answer is not needed.
    const auto jump = [] {
        for (std::int32_t i = 1; i <= 600; ++i)
            table::HoldsPosition((i * 7877) % Records + 1);
    };
    for (const Case c :
         {Case{"the pass alone", Jumps::None, 1'000'000'000, false},
          Case{"after 600 jumps", Jumps::Before, 1'000'000'000, false},
          Case{"in short looks among movements", Jumps::Before, 200'000, false},
          Case{"jumps while the pass is under way", Jumps::During, 200'000, false},
          Case{"a walk over all before the pass is through", Jumps::Before, 200'000, true}}) {
        SCOPED_TRACE(c.What);
        ASSERT_TRUE(table::StartFilter(ThirdRecords, false));
        if (c.When == Jumps::Before)
            jump();
        // The first look comes before the jumps, so that they fall into a pass already begun. If
        // that look had finished the pass there would be nothing left to disturb.
        if (c.When == Jumps::During && !table::LookFurther(c.Budget))
            jump();
        // Taken after any jumps, so that their single reads do not count against the pass.
        const runtime::FileCounters before = runtime::FileStats;
        std::int32_t p = table::FirstPosition();
        if (c.WalkMidway && !table::LookFurther(c.Budget)) {
            // The walk's own looks take what the pass knows, and count it.
            EXPECT_EQ(Walk(), want);
            EXPECT_EQ(table::CountOfOrder().Count, static_cast<std::int32_t>(want.size()));
        }
        // LookFurther returns true once the pass is through. Until then p moves on between the
        // looks, and each place it reaches must match even when the pass has not come to it yet.
        while (!table::LookFurther(c.Budget)) {
            // A movement between the looks, over places the pass may or may
            // not have reached.
            if (table::NextPosition(p, false)) {
                EXPECT_EQ(table::RecordAt(p) % 3, 0);
            }
        }
        // Reads are limited only where one look may take the whole budget. A record has 13 bytes,
        // so the file is about 253 KiB, and 20 reads are possible only in large blocks.
        if (c.When == Jumps::None || c.Budget > 1'000'000) {
            const std::uint64_t reads = runtime::FileStats.Reads - before.Reads;
            EXPECT_LE(reads, 20U) << "the file is " << Records * 13 / 1024 << " KiB";
        }
        // Places seen by a jump, by a movement and by the pass must be counted once. A double
        // count would show here as more records looked at than the table has.
        const table::FilterTally tally = table::FilterCounts();
        EXPECT_TRUE(tally.Complete);
        EXPECT_EQ(tally.Matched, static_cast<std::int32_t>(want.size()));
        EXPECT_EQ(tally.LookedAt, Records);
        EXPECT_EQ(table::CountOfOrder().Count, static_cast<std::int32_t>(want.size()));
        // Once the pass is complete, walking both ways must not read the file again: each match
        // and each record's position is answered from what is kept.
        const runtime::FileCounters counted = runtime::FileStats;
        EXPECT_EQ(Walk(), want);
        EXPECT_EQ(Walk(true), Reversed(want));
        EXPECT_EQ(runtime::FileStats.Reads, counted.Reads) << "all was known";
        table::StopFilter();
    }
}

TEST_F(Sort, EscStopsAnywhereAndLeavesTheOrderAndNoFiles) {
    constexpr std::int32_t Records = 3000;
    dbfwriter::Table t = dbfwriter::GridTable(Records, 1, 10);
    Open(t);
    table::SetSortLimits(SmallRunBytes, SmallFanIn);
    // Counted with the table open and no sort in force, this is the level to which every StopSort
    // below has to return.
    const int descriptors = OpenDescriptors();
    // A sort that goes through: the shares go up to 100.
    ASSERT_TRUE(table::StartSort(1, true, Counted));
    ASSERT_GT(Shares.size(), 10U);
    EXPECT_TRUE(std::is_sorted(Shares.begin(), Shares.end()));
    EXPECT_GE(Shares.front(), 0);
    EXPECT_EQ(Shares.back(), 100);
    // The number of calls a whole sort makes serves to aim the stops below. The sorts stopped
    // there use the same table and limits, and must reach call number "calls" for the last stop to
    // take effect.
    const int calls = static_cast<int>(Shares.size());
    const std::vector<std::int32_t> sorted = Walk();
    table::StopSort();
    EXPECT_EQ(OpenDescriptors(), descriptors) << "StopSort gives the files back";
    // Stopped at the first call (reading), halfway (merging), the last
    // (the inverse): the order stays as it was, the stored one or a sort.
    for (const bool sortedBefore : {false, true}) {
        for (const int stop : {1, calls / 2, calls}) {
            SCOPED_TRACE("stopped at call " + std::to_string(stop) +
                         (sortedBefore ? " over a sort" : ""));
            if (sortedBefore) {
                ASSERT_TRUE(table::StartSort(1, true, nullptr));
            }
            // Counted again here, because a sort already in force may hold files of its own. The
            // stopped sort must neither add to them nor close them.
            const int before = OpenDescriptors();
            Shares.clear();
            StopAt = stop;
            EXPECT_FALSE(table::StartSort(1, false, Counted));
            EXPECT_EQ(static_cast<int>(Shares.size()), stop);
            // An error of 0 with a false result is how a caller tells a sort stopped by the user
            // from one that failed.
            EXPECT_EQ(table::SortError(), 0);
            EXPECT_EQ(OpenDescriptors(), before);
            EXPECT_EQ(table::SortInForce().InForce, sortedBefore);
            // The earlier sort is descending and the stopped one ascending, so a state half taken
            // over would show. Without an earlier sort the flag has to be false.
            EXPECT_TRUE(table::SortInForce().Descending == sortedBefore);
            EXPECT_EQ(table::RecordAt(1), sortedBefore ? sorted[0] : 1);
            EXPECT_EQ(table::RecordAt(Records), sortedBefore ? sorted.back() : Records);
            // This also runs when no sort is in force, so StopSort has to accept that and change
            // nothing.
            table::StopSort();
            EXPECT_EQ(OpenDescriptors(), descriptors);
        }
    }
}

TEST_F(Sort, FailsCleanlyWithoutRoomForItsFiles) {
    dbfwriter::Table t = dbfwriter::GridTable(3000, 1, 10);
    Open(t);
    table::SetSortLimits(SmallRunBytes, SmallFanIn);
    ASSERT_TRUE(table::StartSort(1, true, nullptr));
    const std::vector<std::int32_t> sorted = Walk();
    // Counted with the first sort in force, so its files are included and both failures below must
    // leave exactly these open.
    const int descriptors = OpenDescriptors();
    // No such temporary directory.
    setenv("TMPDIR", (dir_ + "/none").c_str(), 1);
    EXPECT_FALSE(table::StartSort(1, false, nullptr));
    EXPECT_EQ(table::SortError(), ENOENT);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(Walk(), sorted) << "the sort in force stays";
    // A disk that fills once the runs are being written.
    setenv("TMPDIR", dir_.c_str(), 1);
    // Going past the file size limit raises SIGXFSZ, whose default action ends the process. When
    // it is ignored the write fails with EFBIG instead, an error the sort can report.
    struct sigaction ignore {};
    struct sigaction saved {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &saved);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered, to 32768 bytes for each file. The hard limit keeps its
    // value, since an ordinary process could not raise it again afterwards.
    const rlimit small{32 << 10, limit.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    // The result and the error are held until the limit and the signal are restored. Checks made
    // before that would write their messages under the small limit, if the output goes to a file.
    const bool started = table::StartSort(1, false, nullptr);
    const int error = table::SortError();
    setrlimit(RLIMIT_FSIZE, &limit);
    sigaction(SIGXFSZ, &saved, nullptr);
    EXPECT_FALSE(started);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(Walk(), sorted);
}

TEST_F(Sort, RefusesMemosAndSortsTablesWithoutRecords) {
    dbfwriter::Table t;
    t.Fields = {{"NAME", 'C', 10}, {"NOTES", 'M', 10}};
    t.Records = {dbfwriter::RecordOf(t, {"b"}), dbfwriter::RecordOf(t, {"a"})};
    Open(t);
    // Fields count from 1, so 0 and 3 lie outside this table of two, and 2 is the memo.
    for (const std::int16_t n : {0, 2, 3}) {
        EXPECT_FALSE(table::SortableField(n)) << n;
        EXPECT_FALSE(table::StartSort(n, false, nullptr)) << n;
        EXPECT_EQ(table::SortError(), EINVAL);
    }
    EXPECT_FALSE(table::SortInForce().InForce);
    // A sort over no records still succeeds and is in force. Its first and last position are 0,
    // the sign of an empty order.
    t.Records.clear();
    Open(t);
    ASSERT_TRUE(table::StartSort(1, false, nullptr));
    EXPECT_TRUE(table::SortInForce().InForce);
    EXPECT_TRUE(table::OrderEmpty());
    EXPECT_EQ(table::FirstPosition(), 0);
    EXPECT_EQ(table::LastPosition(), 0);
    EXPECT_EQ(table::PositionOf(1), 0);
}

TEST_F(Sort, PutsTheRecordsAFileCutShortLacksWithTheEmptyValues) {
    dbfwriter::Table t;
    t.Fields = {{"NAME", 'C', 10}};
    for (const char* v : {"d", "", "b", "c", "a", "e", "f", "g"})
        t.Records.push_back(dbfwriter::RecordOf(t, {v}));
    dbfwriter::Table none = t;
    none.Records.clear();
    // A table without records ends with one end mark after its header, so the size less 1 is where
    // the first record begins.
    const std::size_t header = dbfwriter::Bytes(none).size() - 1;
    // Cut after the open (as it is shown) to 5 whole records and a part.
    Open(t);
    // A record takes 11 bytes, the deletion mark and 10 for the name. The cut leaves 5 * 11 + 4 =
    // 59 bytes of records: five whole ones and 4 bytes of the sixth.
    ASSERT_EQ(truncate(path_.c_str(), static_cast<off_t>(header + 5 * 11 + 4)), 0);
    ASSERT_TRUE(table::StartSort(1, false, nullptr));
    // The header was read before the cut, so the table still counts 8 records. Records 6, 7 and 8
    // cannot be read whole and join record 2, the empty name, in record order. Then follow a, b, c
    // and d from records 5, 3, 4 and 1.
    EXPECT_EQ(Walk(), (std::vector<std::int32_t>{2, 6, 7, 8, 5, 3, 4, 1}));
    // Opened cut, the table holds its 5 whole records, and the sort them.
    t.CutTo = header + 5 * 11 + 4;
    Open(t);
    ASSERT_TRUE(table::StartSort(1, false, nullptr));
    EXPECT_EQ(Walk(), (std::vector<std::int32_t>{2, 5, 3, 4, 1}));
}

} // namespace
