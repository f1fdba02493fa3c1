// The structure list against the headless screen: its lines column by
// column, its opening and its heading's dialect and code page, its six
// keys over lists of several lengths, its end keys and what it leaves on
// the screen.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "browser_fixture.h"
#include "table/codepage.h"

namespace {

// The fixture, the key words and the dump rows.
using namespace browser_test;

// The heading is 46 characters, as wide as a line from StructureLine. Two blanks after it bring
// the dialect label to column 49, which is where the heading test expects it.
const std::string Heading = " No.      Name       Type     Length  Decimals";

// The views are compared as one string of whole rows, so blank rows must be spelled out too. A
// count of 0, as for a list of 21 fields, adds nothing.
std::string BlankRows(int count) {
    return browser_test::Repeat(Padded(""), count);
}

// The row of field N of a GridTable (named F<n>, "C", length Width), built
// independently of the code under test: the number in 3 columns keeps the
// first 3 characters of its digits.
std::string GridRow(int n, int width = 10) {
    // The number is formatted first and cut afterwards, because a width of 3 alone does not limit
    // it: 7 gives "  7", but 1000 gives "1000", of which %.3s below keeps "100". Sixteen bytes
    // hold any 32-bit int.
    char number[16];
    std::snprintf(number, sizeof number, "%3d", n);
    char row[96];
    // The row follows the columns of StructureLine: one blank, 3 for the number, 3 blanks, 12 for
    // the name, the type, and the length ending in column 35. The decimals stay blank, as they do
    // for a Character field, and the padding fills the rest.
    std::snprintf(row, sizeof row, " %.3s   %-12sCharacter    %3d", number,
                  ("F" + std::to_string(n)).c_str(), width);
    return Padded(row);
}

// Both ends are included, so GridRows(1, 21) is a full page and a bottom below top gives an empty
// string.
std::string GridRows(int top, int bottom) {
    std::string out;
    for (int n = top; n <= bottom; ++n)
        out += GridRow(n);
    return out;
}

// Used for trace messages only: a failing case shows its keys as four hex digits each, in the
// order they were pressed.
std::string KeyNames(const std::vector<std::uint16_t>& keys) {
    std::string out;
    for (std::uint16_t k : keys) {
        char word[8];
        std::snprintf(word, sizeof word, "%04X ", k);
        out += word;
    }
    return out;
}

// Shared steps for the view's tests: fill the screen, run the view over a queue of keys, then
// compare rows, attributes and drawing costs with what was there before.
class StructureViewTest : public BrowserTest {
  protected:
    // Writes something on rows 1 to 25 so that what the view clears, keeps
    // and overwrites shows.
    void FillScreen() {
        // Each row gets a letter of its own, 'a' for row 1 up to 'x' and 'y' for rows 24 and 25,
        // so an untouched row can be told from a moved one. Attribute 0x4A differs from the 2F and
        // 1E the tests expect of the view, so a cell it failed to paint shows up.
        for (std::uint8_t row = 1; row <= 25; ++row)
            screen::PutText(std::string(80, static_cast<char>('a' + row - 1)), row, 1, 0x4A);
    }

    // Runs the view over Keys; the queue's own Esc ends it when Keys has no
    // end key.
    void Run(const std::vector<std::uint16_t>& keys, bool clearAtEnd = false) {
        // A run can leave keys behind its end key unread. They must go first, or they would steer
        // the next run and spoil its PendingKeys count.
        screen::headless::ClearKeys();
        for (std::uint16_t k : keys)
            screen::headless::PushKeys({k});
        // On return state_.Key holds the key that ended the view, which the end key tests compare.
        browser::StructureView(state_, clearAtEnd);
    }

    // The counters are not reset but subtracted, so a test can take several measurements in a row,
    // each against its own snapshot.
    screen::readback::DrawCounters Delta(const screen::readback::DrawCounters& before) {
        screen::readback::DrawCounters now = screen::readback::Counters();
        return {now.CellWrites - before.CellWrites, now.Scrolls - before.Scrolls};
    }
};

// --- StructureLine

dbfwriter::Table LineTable() {
    // The fields cover the type letters and their edges. Several types other than 'N' carry
    // decimals that must not be shown, lower-case letters must not pass for their capitals, and
    // one name fills all 11 characters. The last name has a zero byte inside and needs the
    // explicit length 5: without it the string would already end at "AB" and the cut at the zero
    // byte would go untested.
    dbfwriter::Table t;
    t.Fields = {
        {"ID", 'N', 5, 0},
        {"CUSTNAME", 'C', 25, 3},
        {"AMOUNT", 'N', 10, 2},
        {"BORN", 'D', 8, 0},
        {"PAID", 'L', 1, 0},
        {"NOTES", 'M', 10, 0},
        {"RATE", 'F', 12, 4},
        {"LOWER", 'c', 7, 1},
        {"SMALLN", 'n', 6, 2},
        {"ABCDEFGHIJK", 'C', 255, 0},
        {std::string("AB\0CD", 5), 'N', 0, 255},
    };
    return t;
}

TEST_F(StructureViewTest, LinesColumnByColumn) {
    // Fields are numbered from 1 in the order of LineTable, so case n belongs to its n-th entry.
    Open(LineTable());
    struct Case {
        std::int16_t n;
        const char* line;
    };
    // " No.      Name       Type     Length  Decimals" is the ruler.
    const Case cases[] = {
        {1, "   1   ID          Numeric        5        0  "},
        {2, "   2   CUSTNAME    Character     25           "},
        {3, "   3   AMOUNT      Numeric       10        2  "},
        {4, "   4   BORN        Date           8           "},
        {5, "   5   PAID        Logical        1           "},
        {6, "   6   NOTES       Memo          10           "},
        {7, "   7   RATE        Unknown       12           "},
        {8, "   8   LOWER       Unknown        7           "},
        {9, "   9   SMALLN      Unknown        6           "},
        {10, "  10   ABCDEFGHIJK Character    255           "},
        {11, "  11   AB          Numeric        0      255  "},
    };
    for (const Case& c : cases) {
        const std::string line = browser_test::Bytes(browser::StructureLine(c.n));
        EXPECT_EQ(line, c.line) << "field " << c.n;
        // The width matters by itself: the view writes a line over an older one without clearing,
        // so a shorter line would leave old characters at its end.
        EXPECT_EQ(line.size(), 46u) << "field " << c.n;
    }
    // The example field spelled out: number, name, type, length, decimals.
    const std::string amount = browser_test::Bytes(browser::StructureLine(3));
    // The offsets count from 0: number in 1 to 3, name from 7, type from 19, length ending at 34,
    // decimals ending at 43. A number of one digit therefore has two blanks before it.
    EXPECT_EQ(amount.substr(1, 2), "  ");
    EXPECT_EQ(amount[3], '3');
    EXPECT_EQ(amount.substr(7, 6), "AMOUNT");
    EXPECT_EQ(amount.substr(19, 7), "Numeric");
    EXPECT_EQ(amount.substr(33, 2), "10");
    EXPECT_EQ(amount[43], '2');
    const std::string custname = browser_test::Bytes(browser::StructureLine(2));
    EXPECT_EQ(custname.substr(19, 9), "Character");
    EXPECT_EQ(custname.substr(33, 2), "25");
    // CUSTNAME is stored with 3 decimals, yet its column stays blank because only the numeric type
    // shows them in this table.
    EXPECT_EQ(custname.substr(41, 3), "   ");
}

TEST_F(StructureViewTest, FieldNumbersFrom1000ShowTheirFirstThreeDigits) {
    Open(GridTable(0, 1022, 1));
    // The lines below ask for field 1022, so the test stops here if the table was not opened with
    // all of its fields.
    ASSERT_EQ(table::FieldCount, 1022);
    const struct {
        std::int16_t n;
        const char* line;
    } cases[] = {
        {999, "999   F999        Character      1           "},
        {1000, "100   F1000       Character      1           "},
        {1022, "102   F1022       Character      1           "},
    };
    // The leading blank is dropped, so the expected strings start with the number. Field 1000
    // reads "100" and 1022 reads "102"; the name column still tells such fields apart.
    for (const auto& c : cases)
        EXPECT_EQ(browser_test::Bytes(browser::StructureLine(c.n)).substr(1), c.line)
            << "field " << c.n;
}

// --- The dialects after dBASE III

// The type names, lengths and decimals of every type, and the names cut to
// the column, each line in the list's 46 columns.
TEST_F(StructureViewTest, LinesOfTheLaterDialectsTypes) {
    // One table per dialect. The version byte decides how its descriptors are read, and lines
    // holds one entry for each stored field, hidden ones included.
    struct Table {
        const char* what;
        std::uint8_t version;
        std::vector<dbfwriter::Field> fields;
        std::vector<const char*> lines; // the fields' in list order
    };
    // The same letter can mean different types by version. 'B' is Double under 0x32, Binary under
    // 0x04 and 0x8B, and Unknown under 0xF5; 'Y' is Currency under 0x32 but Unknown under 0x04. A
    // Character length of 1000 shows as "100", cut to three digits like the field numbers, while
    // 300 under 0x8B leaves 300 - 256 = 44.
    const Table tables[] = {
        {"Visual FoxPro",
         0x32,
         {{"NAME", 'C', 300, 0},
          {"AMOUNT", 'N', 12, 2},
          {"RATE", 'F', 20, 18},
          {"BORN", 'D', 8, 0},
          {"OK", 'L', 1, 0, 0x02},
          {"_NullFlags", '0', 2, 0, 0x05},
          {"NOTES", 'M', 4, 0},
          {"OLE", 'G', 4, 0},
          {"PIC", 'P', 4, 0},
          {"BLOB", 'W', 4, 0},
          {"SHARE", 'B', 8, 3, 0x04},
          {"COUNT", 'I', 4, 0, 0x04},
          {"PRICE", 'Y', 8, 4, 0x04},
          {"SEEN", 'T', 8, 0, 0x04},
          {"TEXT", 'V', 254, 0, 0x02},
          {"RAW", 'Q', 10, 0},
          {"ODD", 'X', 3, 2},
          {"STAMP", '@', 8, 0}},
         {
             "   1   NAME        Character    300           ",
             "   2   AMOUNT      Numeric       12        2  ",
             "   3   RATE        Float         20       18  ",
             "   4   BORN        Date           8           ",
             "   5   OK          Logical        1           ",
             "   6   NOTES       Memo           4           ",
             "   7   OLE         General        4           ",
             "   8   PIC         Picture        4           ",
             "   9   BLOB        Blob           4           ",
             "  10   SHARE       Double         8        3  ",
             "  11   COUNT       Integer        4           ",
             "  12   PRICE       Currency       8        4  ",
             "  13   SEEN        DateTime       8           ",
             "  14   TEXT        Varchar      254           ",
             "  15   RAW         Varbinary     10           ",
             "  16   ODD         Unknown        3           ",
             "  17   STAMP       Unknown        8           ",
             // The hidden field is listed after the shown ones.
             "  18   _NullFlags  NullFlags      2           ",
         }},
        {"dBASE 7",
         0x04,
         {{"a name of thirty-one characters", 'C', 10, 0},
          {"Length CM", 'N', 5, 1},
          {"number", '+', 4, 0},
          {"counted", 'I', 4, 0},
          {"weight", 'O', 8, 2},
          {"when", '@', 8, 0},
          {"picture", 'B', 10, 0},
          {"price", 'Y', 8, 4}},
         {
             "   1   a name of t Character     10           ",
             "   2   Length CM   Numeric        5        1  ",
             "   3   number      AutoInc        4           ",
             "   4   counted     Integer        4           ",
             "   5   weight      Double         8           ",
             "   6   when        Timestamp      8           ",
             "   7   picture     Binary        10           ",
             "   8   price       Unknown        8           ",
         }},
        {"dBASE IV",
         0x8B,
         {{"NAME", 'C', 300, 0}, {"RATE", 'F', 20, 18}, {"DATA", 'B', 10, 0}, {"ID", 'I', 4, 0}},
         {
             // Byte 17 is the decimals here: 300 is 44 with 1 decimal.
             "   1   NAME        Character     44           ",
             "   2   RATE        Float         20       18  ",
             "   3   DATA        Binary        10           ",
             "   4   ID          Unknown        4           ",
         }},
        {"FoxPro 2",
         0xF5,
         {{"NAME", 'C', 1000, 0}, {"RATE", 'F', 20, 18}, {"OLE", 'G', 10, 0}, {"SHARE", 'B', 8, 2}},
         {
             "   1   NAME        Character    100           ",
             "   2   RATE        Float         20       18  ",
             "   3   OLE         General       10           ",
             "   4   SHARE       Unknown        8           ",
         }},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.what);
        dbfwriter::Table table;
        table.Version = t.version;
        table.Fields = t.fields;
        Reopen(table);
        // StoredFieldCount counts the hidden fields as well, so 18 lines are due for the first
        // table. A mismatch ends the test before StructureLine is asked for a field that does not
        // exist.
        ASSERT_EQ(table::StoredFieldCount, static_cast<std::int16_t>(t.lines.size()));
        for (std::size_t i = 0; i < t.lines.size(); ++i)
            EXPECT_EQ(browser_test::Bytes(browser::StructureLine(static_cast<std::int16_t>(i + 1))),
                      t.lines[i])
                << "field " << i + 1;
    }
}

// The heading row names the dialect and the code page from column 49 to
// the row's end; when they do not fit, the dialect's short name, and only
// then cut; a dBASE III table's row is as it always was. At 80 columns and
// with --fit wider.
TEST_F(StructureViewTest, HeadingNamesTheDialectAndTheCodePage) {
    struct Case {
        const char* what;
        int cols;
        std::uint8_t version;
        std::uint8_t ldid;
        const char* driver;
        const char* label; // from column 49, "" for none
    };
    // At 80 columns the label has 80 - 48 = 32 characters. "Visual FoxPro, CP1252 (LDID 0x03)" has
    // 33, so it falls back to "VFP" there and fits whole at 81 columns; the CP620 label has
    // exactly 32 and stays. At 100 columns there is room for 52: the long Greek label needs 59,
    // its short form 49.
    const Case cases[] = {
        {"Visual FoxPro, its short name", 80, 0x30, 0x03, "", "VFP, CP1252 (LDID 0x03)"},
        // 0x98, Greek Macintosh, is a page glibc lacks: CP437 shown.
        {"Visual FoxPro, its short name, then cut", 80, 0x31, 0x98, "",
         "VFP, CP10006 (LDID 0x98) unavail"},
        {"Visual FoxPro, Mazovia by a table of its own", 80, 0x31, 0x69, "",
         "Visual FoxPro, CP620 (LDID 0x69)"},
        {"Visual FoxPro, code page 437", 80, 0x30, 0x01, "", "Visual FoxPro"},
        {"FoxPro 2, whole", 80, 0xF5, 0xC9, "", "FoxPro 2, CP1251 (LDID 0xC9)"},
        {"FoxPro 2, its short name, then cut", 80, 0xFB, 0x98, "",
         "FoxPro, CP10006 (LDID 0x98) unav"},
        {"dBASE IV without a code page", 80, 0x8B, 0x00, "", "dBASE IV"},
        {"dBASE IV, its short name, then cut", 80, 0x8B, 0x98, "",
         "IV, CP10006 (LDID 0x98) unavaila"},
        {"dBASE 7's driver name", 80, 0x04, 0x00, "DBWINUS0", "dBASE 7, CP1252 (DBWINUS0)"},
        {"dBASE 7, Kamenicky by a table of its own", 80, 0x04, 0x00, "DB867CZ0",
         "dBASE 7, CP895 (DB867CZ0)"},
        {"dBASE II", 80, 0x02, 0x00, "", "dBASE II"},
        {"dBASE III", 80, 0x03, 0x57, "", "CP1252 (LDID 0x57)"},
        {"dBASE III without a code page", 80, 0x83, 0x00, "", ""},
        // --fit: the row's end moves.
        {"Visual FoxPro to the last column of 81", 81, 0x30, 0x03, "",
         "Visual FoxPro, CP1252 (LDID 0x03)"},
        {"Visual FoxPro at 100, its short name", 100, 0x31, 0x98, "",
         "VFP, CP10006 (LDID 0x98) unavailable, CP437 shown"},
        {"Visual FoxPro at 132, whole", 132, 0x31, 0x98, "",
         "Visual FoxPro, CP10006 (LDID 0x98) unavailable, CP437 shown"},
    };
    table::CodePageName greek;
    // The expected labels for LDID 0x98 say that the page is unavailable. Where the system's
    // converter knows it under either name they would not hold, so those cases are skipped below.
    const bool greekMac =
        table::EncodingName("MAC-GREEK", greek) || table::EncodingName("MACGREEK", greek);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.ldid == 0x98 && greekMac)
            continue;
        dbfwriter::Table t = GridTable(1, 3);
        t.Version = c.version;
        t.LanguageDriver = c.ldid;
        t.DriverName = c.driver;
        Reopen(t);
        // The 80-column cases use the size already in force. The others set the wider terminal and
        // take the screen over again before anything is drawn.
        if (c.cols != 80) {
            screen::FitTerminal(true);
            screen::headless::SetTerminalSize(c.cols, 25);
            ASSERT_TRUE(screen::TakeOver());
        }
        table::ChooseCodePage("");
        FillScreen();
        Run({KeyEsc});
        const std::string label = c.label;
        // Without a label the row is the bare heading. The resize then pads it with blanks to the
        // row's end, so leftovers of the fill after the label would fail the comparison.
        std::string row = label.empty() ? Heading : Heading + "  " + label;
        row.resize(static_cast<std::size_t>(c.cols), ' ');
        EXPECT_EQ(Rows(2, 2), row + "\n");
        // GridRows builds rows of 80 columns, so the list itself is compared only at that width.
        if (c.cols == 80) {
            EXPECT_EQ(Rows(3, 5), GridRows(1, 3));
        }
        EXPECT_EQ(screen::readback::DumpAttrs(2), "1-" + std::to_string(c.cols) + ":2F");
        // Put back for the next case: those of 80 columns do not set the size themselves.
        screen::FitTerminal(false);
        screen::headless::SetTerminalSize(80, 25);
    }
}

// --- Opening and the list of a table without fields

TEST_F(StructureViewTest, NoFieldsShowsTheHeadingOnlyAndOnlyTheEndKeysAct) {
    struct Case {
        const char* what;
        std::optional<std::int16_t> headerLength;
        std::int16_t fieldCount;
    };
    // A header length of 1 makes FieldCount -1. The view has to treat a negative count like zero
    // and show an empty list.
    const Case tables[] = {{"no descriptors", std::nullopt, 0}, {"header length 1", 1, -1}};
    const std::uint16_t endKeys[] = {KeyEsc, KeyQ, Keyq, KeyX, Keyx};
    for (const Case& t : tables) {
        for (std::uint16_t end : endKeys) {
            SCOPED_TRACE(std::string(t.what) + ", end " + KeyNames({end}));
            dbfwriter::Table table;
            table.HeaderLength = t.headerLength;
            Reopen(table);
            ASSERT_EQ(table::FieldCount, t.fieldCount);
            FillScreen();
            // None of the keys before the end key may act or end the view, Alt+Q and S among them.
            // The Down after it must stay in the queue, which the count of one pending key proves.
            Run({KeyHome, KeyEnd, KeyPgUp, KeyPgDn, KeyUp, KeyDown, KeyS, KeyAltQ, KeyEnter, KeyF1,
                 end, KeyDown});
            EXPECT_EQ(state_.Key, end);
            EXPECT_EQ(screen::headless::PendingKeys(), 1);
            EXPECT_EQ(Rows(2, 23), Padded(Heading) + BlankRows(21));
            EXPECT_EQ(screen::readback::DumpAttrs(2), "1-80:2F");
            for (int row = 3; row <= 23; ++row)
                EXPECT_EQ(screen::readback::DumpAttrs(row), "1-80:1E") << "row " << row;
            // Rows 1, 24 and 25 lie outside the heading and the list and keep their fill letters.
            EXPECT_EQ(Rows(1, 1), Padded(std::string(80, 'a')));
            EXPECT_EQ(Rows(24, 25), Padded(std::string(80, 'x')) + Padded(std::string(80, 'y')));
        }
    }
}

// --- Lists that fit one page

TEST_F(StructureViewTest, ShortListsIgnoreEveryMove) {
    // The list has rows 3 to 23, so 21 fields is the longest list that fits one page; 22 is the
    // first that can move.
    for (int fields : {1, 5, 21}) {
        SCOPED_TRACE("fields=" + std::to_string(fields));
        Reopen(GridTable(0, fields));
        FillScreen();
        auto before = screen::readback::Counters();
        Run({KeyEsc});
        const auto opening = Delta(before);
        const std::string shown = Rows(1, 25);
        EXPECT_EQ(Rows(2, 23), Padded(Heading) + GridRows(1, fields) + BlankRows(21 - fields));

        // Opening costs the same each time for one table, so equal totals mean that the moves drew
        // nothing at all, not merely that they drew the same text again.
        before = screen::readback::Counters();
        Run({KeyHome, KeyEnd, KeyPgUp, KeyPgDn, KeyUp, KeyDown, KeyDown, KeyPgDn, KeyEsc});
        const auto withMoves = Delta(before);
        EXPECT_EQ(withMoves.CellWrites, opening.CellWrites);
        EXPECT_EQ(withMoves.Scrolls, opening.Scrolls);
        EXPECT_EQ(Rows(1, 25), shown);
    }
}

// --- Moving through longer lists

struct MoveCase {
    int fields;
    std::vector<std::uint16_t> keys;
    int top; // the field on row 3; the page runs to top + 20
};

// Runs a list of moves against tables of generated fields and checks the page each one ends on.
class StructureMoves : public StructureViewTest {
  public:
    // The table is reopened only when the number of fields changes, so cases of one length belong
    // together. The whole page is compared up to top + 20, which needs at least that many fields.
    void Check(const std::vector<MoveCase>& cases) {
        int opened = 0;
        for (const MoveCase& c : cases) {
            SCOPED_TRACE("fields=" + std::to_string(c.fields) + " keys " + KeyNames(c.keys));
            if (c.fields != opened) {
                Reopen(GridTable(0, c.fields));
                opened = c.fields;
            }
            // Fills the screen again so that the page of the case before cannot pass for this
            // one's.
            FillScreen();
            std::vector<std::uint16_t> keys = c.keys;
            keys.push_back(KeyEsc);
            Run(keys);
            EXPECT_EQ(Rows(2, 23), Padded(Heading) + GridRows(c.top, c.top + 20));
            for (int row = 3; row <= 23; ++row)
                EXPECT_EQ(screen::readback::DumpAttrs(row), "1-80:1E") << "row " << row;
        }
    }
};

// The last page starts at fields - 20, here 22 - 20 = 2. Page Down from 1 would reach 22 and is
// held at 2.
TEST_F(StructureMoves, TwentyTwoFields) {
    Check({
        {22, {KeyDown}, 2},
        {22, {KeyDown, KeyUp}, 1},
        {22, {KeyPgDn}, 2},
        {22, {KeyEnd}, 2},
        {22, {KeyDown, KeyDown, KeyPgDn, KeyEnd}, 2},
        {22, {KeyUp, KeyPgUp, KeyHome}, 1},
        {22, {KeyPgDn, KeyPgUp}, 1},
        {22, {KeyEnd, KeyHome}, 1},
        {22, {KeyEnd, KeyUp, KeyUp}, 1},
    });
}

// End gives 128 - 20 = 108, and pages move by 21: 108, 87, 66. Five times Page Down reaches 106
// and the sixth, 127, is held at 108; six times Page Up from 108 would give -18 and stops at 1.
// Down on the last page does nothing, so the Up after it gives 107.
TEST_F(StructureMoves, HundredTwentyEightFields) {
    Check({
        {128, {KeyEnd}, 108},
        {128, {KeyEnd, KeyPgUp}, 87},
        {128, {KeyEnd, KeyPgUp, KeyPgUp}, 66},
        {128, {KeyEnd, KeyPgUp, KeyPgUp, KeyHome}, 1},
        {128, {KeyPgDn}, 22},
        {128, {KeyPgDn, KeyPgDn, KeyPgDn, KeyPgDn, KeyPgDn, KeyPgDn}, 108},
        {128, {KeyEnd, KeyPgUp, KeyPgUp, KeyPgUp, KeyPgUp, KeyPgUp, KeyPgUp}, 1},
        {128, {KeyDown, KeyDown, KeyDown, KeyUp}, 3},
        {128, {KeyEnd, KeyDown, KeyUp}, 107},
    });
}

TEST_F(StructureMoves, ThreeHundredFields) {
    // Parentheses make this 14 copies of the key; braces would make a list of two values. Thirteen
    // pages reach 1 + 13 * 21 = 274 and the last is held at 280.
    std::vector<std::uint16_t> pages(14, KeyPgDn);
    Check({
        {300, {KeyEnd}, 280},
        {300, {KeyPgDn}, 22},
        {300, {KeyEnd, KeyUp}, 279},
        {300, pages, 280},
        {300, {KeyEnd, KeyPgUp, KeyHome, KeyPgDn, KeyDown}, 23},
    });
}

TEST_F(StructureViewTest, ThousandAndMoreFieldsReachTheEnd) {
    Open(GridTable(0, 1022, 1));
    // End puts field 1002 on top and Up brings in 1001, so the page runs to 1021.
    Run({KeyEnd, KeyUp});
    std::string expected = Padded(Heading);
    for (int n = 1001; n <= 1021; ++n)
        expected += GridRow(n, 1);
    EXPECT_EQ(Rows(2, 23), expected);
}

// Up and Down cost one scroll and one 46-character line; page moves rewrite
// the 21 lines without clearing.
TEST_F(StructureViewTest, LineMovesScrollAndPageMovesRedrawWithoutClearing) {
    Open(GridTable(0, 128));
    auto before = screen::readback::Counters();
    // The cost of one scroll of the list's region is measured here rather than written as a
    // number, so the expectations below follow the screen layer.
    screen::ScrollRegionUp(1, 3, 80, 23, 1);
    const auto scroll = Delta(before);
    ASSERT_EQ(scroll.Scrolls, 1u);

    before = screen::readback::Counters();
    Run({KeyEsc});
    const auto opening = Delta(before);

    const struct {
        std::vector<std::uint16_t> keys;
        std::uint64_t scrolls;
        std::uint64_t cellWrites; // beyond the opening
    } cases[] = {
        {{KeyDown}, 1, scroll.CellWrites + 46},
        {{KeyDown, KeyUp}, 2, 2 * (scroll.CellWrites + 46)},
        {{KeyPgDn}, 0, 21 * 46},
        {{KeyEnd}, 0, 21 * 46},
        {{KeyEnd, KeyPgUp, KeyHome}, 0, 3 * 21 * 46},
        {{KeyUp, KeyHome, KeyPgUp}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("keys " + KeyNames(c.keys));
        std::vector<std::uint16_t> keys = c.keys;
        keys.push_back(KeyEsc);
        before = screen::readback::Counters();
        Run(keys);
        const auto used = Delta(before);
        // Taking the opening's cost away leaves that of the moves alone.
        EXPECT_EQ(used.Scrolls - opening.Scrolls, c.scrolls);
        EXPECT_EQ(used.CellWrites - opening.CellWrites, c.cellWrites);
    }
}

// --- Ending

TEST_F(StructureViewTest, EndKeysAndWhatTheyLeave) {
    const std::uint16_t endKeys[] = {KeyEsc, KeyQ, Keyq, KeyX, Keyx};
    for (bool clearAtEnd : {false, true}) {
        for (std::uint16_t end : endKeys) {
            SCOPED_TRACE("clearAtEnd=" + std::to_string(clearAtEnd) + " end " + KeyNames({end}));
            Reopen(GridTable(0, 30));
            FillScreen();
            // A page window smaller than the record area, as a one-field page sets it.
            screen::SetViewport(1, 3, 80, 22);
            // Page Down from field 1 of 30 is held at 10, the top of the last page. S and Enter
            // are passed over, and Home stays unread behind the end key.
            Run({KeyPgDn, KeyS, KeyEnter, end, KeyHome}, clearAtEnd);
            EXPECT_EQ(state_.Key, end);
            EXPECT_EQ(screen::headless::PendingKeys(), 1);
            // Clearing at the end blanks rows 3 to 23 only; the heading stays in both cases.
            const std::string list = clearAtEnd ? BlankRows(21) : GridRows(10, 30);
            EXPECT_EQ(Rows(1, 25), Padded(std::string(80, 'a')) + Padded(Heading) + list +
                                       Padded(std::string(80, 'x')) + Padded(std::string(80, 'y')));
            for (int row = 3; row <= 23; ++row)
                EXPECT_EQ(screen::readback::DumpAttrs(row), "1-80:1E") << "row " << row;
            // The smaller window set before the run must not survive it: the view leaves the full
            // record area, rows 3 to 23.
            const auto w = screen::readback::Window();
            EXPECT_EQ(w.X1, 1);
            EXPECT_EQ(w.Y1, 3);
            EXPECT_EQ(w.X2, 80);
            EXPECT_EQ(w.Y2, 23);
        }
    }
}

TEST_F(StructureViewTest, EachCallStartsAtTheFirstField) {
    Open(GridTable(0, 50));
    // The first run ends on the last page. The second starts from field 1 again, so no position is
    // kept between calls.
    Run({KeyEnd, KeyEsc});
    Run({KeyEsc});
    EXPECT_EQ(Rows(3, 23), GridRows(1, 21));
}

TEST_F(StructureViewTest, DrawsInTheAttributeSetInUse) {
    Open(GridTable(0, 3));
    // Replaces the whole attribute set, so a colour fixed in the view would show as 2F or 1E
    // instead of 70 and 07.
    for (std::size_t i = 0; i < 7; ++i)
        browser::ScreenAttrs[i] = browser::MonoAttrs[i];
    screen::CurrentAttr = browser::ScreenAttrs[0];
    Run({KeyQ});
    EXPECT_EQ(screen::readback::DumpAttrs(2), "1-80:70");
    for (int row = 3; row <= 23; ++row)
        EXPECT_EQ(screen::readback::DumpAttrs(row), "1-80:07") << "row " << row;
    EXPECT_EQ(Rows(2, 5), Padded(Heading) + GridRows(1, 3));
}

} // namespace
