// The movement commands against the headless screen: the guards that draw
// nothing, the record window and field page each key leaves, the rows it
// rewrites, and what each way of redrawing costs in reads and cells.

#include <cstdint>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "browser/browser.h"
#include "browser_fixture.h"

namespace {

using browser_test::BrowserTest;
using browser_test::GridTable;
using browser_test::Padded;

// The fourteen keys as the key loop binds them.
struct KeyBinding {
    const char* Name;
    // A plain function pointer holds both the commands themselves and the lambdas in the table
    // below, which convert to it because they capture nothing.
    void (*Run)(browser::BrowseState&);
};

// One record less than the page, so the record at one edge stays in view at the other: with 21
// records to a page, PgDn from 1-21 goes on to 21-41. It is worked out when the key is pressed,
// since the page size changes with the field page.
std::uint8_t PageStep(const browser::BrowseState& s) {
    return static_cast<std::uint8_t>(s.RecordsPerPage - 1);
}

// Ctrl+Home and Ctrl+End are two commands in a row, fields first and records second. The order
// shows in the cost: the page of fields is drawn at the old records before the record window
// moves.
const KeyBinding Bindings[] = {
    {"Home", browser::FirstFieldPage},
    {"End", browser::LastFieldPage},
    {"Ctrl+Home",
     [](browser::BrowseState& s) {
         browser::FirstFieldPage(s);
         browser::TopRecord(s);
     }},
    {"Ctrl+End",
     [](browser::BrowseState& s) {
         browser::LastFieldPage(s);
         browser::BottomRecord(s);
     }},
    {"PgUp", [](browser::BrowseState& s) { browser::RecordsUp(s, PageStep(s)); }},
    {"PgDn", [](browser::BrowseState& s) { browser::RecordsDown(s, PageStep(s)); }},
    {"Ctrl+PgUp", browser::TopRecord},
    {"Ctrl+PgDn", browser::BottomRecord},
    {"Up", [](browser::BrowseState& s) { browser::RecordsUp(s, 1); }},
    {"Down", [](browser::BrowseState& s) { browser::RecordsDown(s, 1); }},
    {"Right", [](browser::BrowseState& s) { browser::FieldsRight(s, false); }},
    {"Left", [](browser::BrowseState& s) { browser::FieldsLeft(s, false); }},
    {"Ctrl+Right", [](browser::BrowseState& s) { browser::FieldsRight(s, true); }},
    {"Ctrl+Left", [](browser::BrowseState& s) { browser::FieldsLeft(s, true); }},
};

// Row of record R of a GridTable (fields of width 10) on the page of fields
// First to Last, built by hand.
std::string GridRow(int r, int first, int last) {
    std::string row;
    for (int f = first; f <= last; ++f) {
        std::string cell = "r" + std::to_string(r) + "f" + std::to_string(f);
        cell.resize(10, ' ');
        // The separating blank goes in front of a cell but not the first one, so seven fields of
        // width 10 take 7 * 10 + 6 = 76 columns and an eighth would need 87.
        row += (f > first ? " " : "") + cell;
    }
    return Padded(row);
}

// Heading row and record rows 3 to 23 of a GridTable page.
std::string GridPage(int firstRecord, int lastRecord, int firstField, int lastField) {
    std::string heading;
    for (int f = firstField; f <= lastField; ++f) {
        std::string name = "F" + std::to_string(f);
        // Dashes fill the name to the width of its column, as in "F1--------", while the columns
        // stay parted by a blank.
        name.resize(10, '-');
        heading += (f > firstField ? " " : "") + name;
    }
    std::string out = Padded(heading);
    for (int r = firstRecord; r <= lastRecord; ++r)
        out += GridRow(r, firstField, lastField);
    return out;
}

// Puts the record window, the field page and the row layout into one string, so that one
// comparison covers them together and a failure prints them readably, as "records 50-70 fields 1-7
// rows 1x21".
std::string Describe(const browser::BrowseState& s) {
    return "records " + std::to_string(s.FirstPosition) + "-" + std::to_string(s.LastPosition) +
           " fields " + std::to_string(s.FirstField) + "-" + std::to_string(s.LastField) +
           (s.SingleField ? " single" : "") + " rows " + std::to_string(s.RowsPerRecord) + "x" +
           std::to_string(s.RecordsPerPage);
}

// A table whose fields have these lengths, named F1, F2..., and whose
// cells read "r<record>f<field>".
dbfwriter::Table FieldsOf(const std::vector<std::uint8_t>& lengths, int records) {
    dbfwriter::Table t;
    // The fields have to be in place before the first record is built, because RecordOf is given
    // the table along with the values. The index counts from 0 here and from 1 in the values, so
    // both the name and the cell text say field 1 for the first.
    for (std::size_t f = 0; f < lengths.size(); ++f)
        t.Fields.push_back({"F" + std::to_string(f + 1), 'C', lengths[f], 0});
    for (int r = 1; r <= records; ++r) {
        std::vector<std::string> values;
        for (std::size_t f = 1; f <= lengths.size(); ++f)
            values.push_back("r" + std::to_string(r) + "f" + std::to_string(f));
        t.Records.push_back(dbfwriter::RecordOf(t, values));
    }
    return t;
}

class CommandsTest : public BrowserTest {
  protected:
    // The page at (Record, Field) as the start-up draws it, over a record
    // area full of "z", so that a row no one writes shows.
    void Start(const dbfwriter::Table& t, std::int32_t record, std::int16_t field) {
        // The order matters: the table is opened first, the "z" rows go over what the screen then
        // shows, and the page is drawn last. The fill's attribute 4A differs from the 1E and 2F
        // the tests expect, so a row left unwritten shows in an attribute dump as well as in the
        // text.
        Reopen(t);
        for (std::uint8_t row = 3; row <= 23; ++row)
            screen::PutText(std::string(80, 'z'), row, 1, 0x4A);
        DrawPage(record, field);
    }
    void Press(const std::string& key) {
        // Looks the key up by its exact name. A name that is not in the table fails the test, but
        // FAIL leaves just this function, so the caller goes on with its next step.
        for (const KeyBinding& b : Bindings) {
            if (key == b.Name) {
                b.Run(state_);
                return;
            }
        }
        FAIL() << "no key " << key;
    }
    void PressAll(const std::vector<std::string>& keys) {
        for (const std::string& k : keys)
            Press(k);
    }
    // Columns 56 to 80 of row 1.
    std::string Position() {
        // The search gives the start of the label and 8 is the label's length. Expected values are
        // padded and then cut to the same 25 characters, so a digit left over from a longer
        // number, such as "50 of 100" before "1 of 100", makes the comparison fail.
        const std::string row = Rows(1, 1);
        return row.substr(row.find("Record: ") + 8, 25);
    }
};

std::string Keys(const std::vector<std::string>& keys) {
    std::string out;
    for (const auto& k : keys)
        out += k + " ";
    return out;
}

// --- Guards

TEST_F(CommandsTest, ImpossibleMovesChangeNothingAndDrawNothing) {
    struct Case {
        const char* what;
        dbfwriter::Table table;
        std::int32_t record;
        std::int16_t field;
        std::vector<std::string> keys;
    };
    // With 21 records and 7 fields to a page, the last full window of 100 records starts at 100 -
    // 20 = 80 and the last full page of 30 fields at 30 - 6 = 24. These are the edges the cases
    // below start from.
    const dbfwriter::Table grid = GridTable(100, 30);
    const dbfwriter::Table few = GridTable(5, 3);
    dbfwriter::Table noFields;
    noFields.Records = {"", "", ""};
    const std::vector<Case> cases = {
        {"record 1 on top", grid, 1, 1, {"Up", "PgUp", "Ctrl+PgUp"}},
        {"record 100 at the bottom", grid, 80, 1, {"Down", "PgDn", "Ctrl+PgDn"}},
        {"the first field page", grid, 1, 1, {"Home", "Left", "Ctrl+Left", "Ctrl+Home"}},
        {"the last field page", grid, 1, 24, {"End", "Right", "Ctrl+Right"}},
        {"the last page and record", grid, 80, 24, {"Ctrl+End"}},
        {"fewer records than a page",
         few,
         1,
         1,
         {"Up", "Down", "PgUp", "PgDn", "Ctrl+PgUp", "Ctrl+PgDn", "Ctrl+Home", "Ctrl+End"}},
        {"all fields on one page", few, 1, 1, {"Home", "End", "Left", "Right", "Ctrl+Right"}},
        {"a table without fields",
         noFields,
         1,
         1,
         {"Home", "End", "Left", "Right", "Ctrl+Left", "Ctrl+Right"}},
    };
    for (const Case& c : cases) {
        for (const std::string& key : c.keys) {
            SCOPED_TRACE(std::string(c.what) + ", " + key);
            // The page is set up again for each key, so a key that did move something could not
            // hide behind the next one.
            Start(c.table, c.record, c.field);
            // The state, the counters and the file statistics are copies taken after the page is
            // drawn, so the cost of the setup is not in the comparison.
            const browser::BrowseState before = state_;
            const auto counters = screen::readback::Counters();
            const auto files = runtime::FileStats;
            const std::string screenBefore = Rows(1, 25);
            Press(key);
            EXPECT_EQ(Describe(state_), Describe(before));
            // Equal screen text is not enough: a redraw of the same page would leave the text as
            // it was, but it would add to the cell writes and the file reads.
            EXPECT_EQ(screen::readback::Counters().CellWrites, counters.CellWrites);
            EXPECT_EQ(screen::readback::Counters().Scrolls, counters.Scrolls);
            EXPECT_EQ(runtime::FileStats.Seeks, files.Seeks);
            EXPECT_EQ(runtime::FileStats.Reads, files.Reads);
            EXPECT_EQ(Rows(1, 25), screenBefore);
        }
    }
}

// --- Through the records

TEST_F(CommandsTest, RecordMovesOnAHundredRecords) {
    struct Case {
        std::int32_t start;
        std::vector<std::string> keys;
        std::int32_t first;
    };
    // A step that would pass an edge stops at it. From 75, PgDn asks for 95 and gets 80, the last
    // start of a full window; PgUp then counts from 80 and lands on 60, not 75. From 15, PgUp
    // would reach -5 and gets 1.
    const Case cases[] = {
        {75, {"PgDn"}, 80},
        {75, {"PgDn", "PgDn"}, 80},
        {75, {"PgDn", "PgDn", "PgUp"}, 60},
        {15, {"PgUp"}, 1},
        {1, {"PgDn"}, 21},
        {1, {"PgDn", "PgUp"}, 1},
        {1, {"Down"}, 2},
        {1, {"Down", "Down", "Up"}, 2},
        {50, {"Up"}, 49},
        {79, {"Down"}, 80},
        {1, {"Ctrl+PgDn"}, 80},
        {50, {"Ctrl+PgUp"}, 1},
        {50, {"Ctrl+End"}, 80},
        {50, {"Ctrl+Home"}, 1},
    };
    const dbfwriter::Table grid = GridTable(100, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.start) + ": " + Keys(c.keys));
        Start(grid, c.start, 1);
        PressAll(c.keys);
        EXPECT_EQ(state_.FirstPosition, c.first);
        // The end is a fixed 20 records on because the window stays full in these cases, even at
        // the end of the table.
        EXPECT_EQ(state_.LastPosition, c.first + 20);
        EXPECT_EQ(Rows(2, 23), GridPage(c.first, c.first + 20, 1, 3));
        EXPECT_EQ(Position(), Padded(std::to_string(c.first) + " of 100").substr(0, 25));
    }
}

// The three ways of redrawing and what each costs: reads of the table,
// cells written and scrolls of the grid.
TEST_F(CommandsTest, EachMoveRedrawsOnlyWhatItChanges) {
    // What a scroll and a clear cost in cells is measured on the screen itself, over the record
    // area of rows 3 to 23, so the expected sums below do not depend on how the screen counts
    // them.
    Reopen(GridTable(100, 30));
    auto before = screen::readback::Counters();
    screen::ScrollRegionUp(1, 3, 80, 23, 1);
    const std::uint64_t scrollCells = screen::readback::Counters().CellWrites - before.CellWrites;
    // ClearViewport works on the viewport in force, so the record area has to be set before it is
    // measured.
    screen::SetViewport(1, 3, 80, 23);
    before = screen::readback::Counters();
    screen::ClearViewport();
    const std::uint64_t clearCells = screen::readback::Counters().CellWrites - before.CellWrites;

    struct Case {
        std::int32_t record;
        std::int16_t field;
        std::string key;
        std::uint64_t reads;
        std::uint64_t scrolls;
        std::uint64_t cells;
    };
    // A full window is 21 rows of 80 cells, 1680, and 24 more cells that a move by one record pays
    // as well: 1704 in all.
    const std::uint64_t page = 21 * 80 + 24;
    // A move by one record scrolls the grid and reads and writes the one new row. A longer record
    // move rewrites 21 rows without a scroll. A field move also clears the area and writes the
    // heading's 80 cells. Ctrl+Home pays for the window twice, 42 reads, but for the clear and the
    // heading once, since its second command leaves the fields alone.
    const Case cases[] = {
        {1, 1, "Down", 1, 1, scrollCells + 80 + 24},
        {50, 1, "Up", 1, 1, scrollCells + 80 + 24},
        {1, 1, "PgDn", 21, 0, page},
        {50, 1, "PgUp", 21, 0, page},
        {1, 1, "Ctrl+PgDn", 21, 0, page},
        {50, 1, "Ctrl+PgUp", 21, 0, page},
        {1, 1, "Right", 21, 0, clearCells + 80 + page},
        {1, 1, "End", 21, 0, clearCells + 80 + page},
        {1, 7, "Ctrl+Left", 21, 0, clearCells + 80 + page},
        {50, 15, "Ctrl+Home", 42, 0, clearCells + 80 + 2 * page},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " from record " + std::to_string(c.record) + ", field " +
                     std::to_string(c.field));
        Start(GridTable(100, 30), c.record, c.field);
        const auto counters = screen::readback::Counters();
        const auto files = runtime::FileStats;
        Press(c.key);
        // Seeks and reads are expected to be equal: a record is fetched with one seek and one
        // read.
        EXPECT_EQ(runtime::FileStats.Seeks - files.Seeks, c.reads);
        EXPECT_EQ(runtime::FileStats.Reads - files.Reads, c.reads);
        EXPECT_EQ(screen::readback::Counters().Scrolls - counters.Scrolls, c.scrolls);
        EXPECT_EQ(screen::readback::Counters().CellWrites - counters.CellWrites, c.cells);
    }
}

// Records of several rows move as a unit within the rows the page uses;
// the row below the page stays as it was.
TEST_F(CommandsTest, UpAndDownScrollRecordsOfSeveralRows) {
    struct Case {
        std::uint8_t length;
        int rows;
        int records;
    };
    // The rows are the length divided by 80, rounded up, and the records are what fits whole into
    // 21 rows. Length 100 takes 2 rows and 10 records, ending at row 22; 161 takes 3 rows and 7
    // records, which fill the area to row 23 and leave no row below; 255 takes 4 rows and 5
    // records, ending at row 22 again.
    const Case cases[] = {{100, 2, 10}, {161, 3, 7}, {255, 4, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE("field length " + std::to_string(c.length));
        const int bottom = 2 + c.rows * c.records;
        // The cell text is short, so it stands on the first row of its record and the record's
        // other rows are blank. A scroll by too few rows would shift this pattern.
        auto recordRows = [&](int first) {
            std::string out;
            for (int r = first; r < first + c.records; ++r) {
                out += Padded("r" + std::to_string(r) + "f1");
                for (int i = 1; i < c.rows; ++i)
                    out += Padded("");
            }
            return out;
        };
        Start(FieldsOf({c.length}, 30), 1, 1);
        // Taken before the first key, so the comparison holds for whatever the row below the page
        // shows. It would change if a scroll took in the whole record area instead of the page's
        // own rows.
        const std::string below = Rows(bottom + 1, 23);
        ASSERT_EQ(Rows(3, bottom), recordRows(1));

        Press("Down");
        EXPECT_EQ(state_.FirstPosition, 2);
        EXPECT_EQ(state_.LastPosition, c.records + 1);
        EXPECT_EQ(Rows(3, bottom), recordRows(2));
        // The new last record took the freed rows at the bottom.
        EXPECT_EQ(Rows(bottom - c.rows + 1, bottom - c.rows + 1),
                  Padded("r" + std::to_string(c.records + 1) + "f1"));
        EXPECT_EQ(Rows(bottom + 1, 23), below);
        EXPECT_EQ(Position(), Padded("2 of 30").substr(0, 25));

        // The way back frees rows at the top instead of the bottom, and has to restore the first
        // page exactly.
        Press("Up");
        EXPECT_EQ(state_.FirstPosition, 1);
        EXPECT_EQ(state_.LastPosition, c.records);
        EXPECT_EQ(Rows(3, bottom), recordRows(1));
        EXPECT_EQ(Rows(bottom + 1, 23), below);
        // Rows freed by a scroll in either direction must have the page's attribute across all 80
        // columns, which the text comparison would not show.
        for (int row = 3; row <= bottom; ++row)
            EXPECT_EQ(screen::readback::DumpAttrs(row), "1-80:1E") << "row " << row;
    }
}

// --- Across the fields

// Keys pressed on the page of field Start, and the field page they leave.
struct FieldMove {
    std::int16_t start;
    std::vector<std::string> keys;
    std::int16_t first;
    std::int16_t last;
};

TEST_F(CommandsTest, FieldMovesOnThirtyFields) {
    // Ctrl+Right makes the last field of the page the first of the next, 1-7 to 7-13, and
    // Ctrl+Left makes the first one the last, 24-30 to 18-24. Near field 1 the page is filled up
    // instead: from 5 it becomes 1-7. From 20-26, Ctrl+Right gives the short page 26-30, whereas
    // Right stops at 24, the start of the last full page.
    const FieldMove cases[] = {
        {1, {"Right"}, 2, 8},
        {1, {"Ctrl+Right"}, 7, 13},
        {1, {"Ctrl+Right", "Ctrl+Right"}, 13, 19},
        {1, {"End"}, 24, 30},
        {7, {"Ctrl+Left"}, 1, 7},
        {5, {"Ctrl+Left"}, 1, 7},
        {5, {"Left"}, 4, 10},
        {13, {"Ctrl+Left"}, 7, 13},
        {24, {"Home"}, 1, 7},
        {24, {"Ctrl+Left"}, 18, 24},
        {20, {"Ctrl+Right"}, 26, 30},
        {23, {"Right", "Right"}, 24, 30},
    };
    for (const FieldMove& c : cases) {
        SCOPED_TRACE("from field " + std::to_string(c.start) + ": " + Keys(c.keys));
        Start(GridTable(100, 30), 1, c.start);
        PressAll(c.keys);
        EXPECT_EQ(state_.FirstField, c.first);
        EXPECT_EQ(state_.LastField, c.last);
        EXPECT_FALSE(state_.SingleField);
        // A move across the fields keeps the record window, so the position in row 1 stays as
        // well.
        EXPECT_EQ(state_.FirstPosition, 1);
        EXPECT_EQ(Rows(2, 23), GridPage(1, 21, c.first, c.last));
        EXPECT_EQ(screen::readback::DumpAttrs(2), "1-80:2F");
        EXPECT_EQ(Position(), Padded("1 of 100").substr(0, 25));
    }
}

// A field of 100 characters is wider than the screen, so it has a page to itself and is both its
// first and its last field. The rule that the last field becomes the first would stay on the spot
// here, so the page keys have to go one field further.
TEST_F(CommandsTest, PageMovesOnSingleFieldPagesGoOneField) {
    struct Case {
        std::int16_t start;
        std::string key;
        std::int16_t first;
    };
    const Case cases[] = {
        {1, "Ctrl+Right", 2}, {3, "Ctrl+Left", 2}, {1, "End", 4}, {4, "Home", 1}, {2, "Right", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " from field " + std::to_string(c.start));
        Start(FieldsOf({100, 100, 100, 100}, 12), 1, c.start);
        Press(c.key);
        EXPECT_EQ(state_.FirstField, c.first);
        EXPECT_EQ(state_.LastField, c.first);
        EXPECT_TRUE(state_.SingleField);
        // The heading is cut at the screen's 80 columns: the two characters of the name and 78
        // dashes. Row 4 is the blank second row of record 1.
        EXPECT_EQ(Rows(2, 4), Padded("F" + std::to_string(c.first) + std::string(78, '-')) +
                                  Padded("r1f" + std::to_string(c.first)) + Padded(""));
    }
}

// The widest table the reader accepts: 1022 fields of 5 columns, 13 to a page.
TEST_F(CommandsTest, FieldMovesReachTheLastOfAThousandFields) {
    // Thirteen fields take 13 * 5 + 12 = 77 columns and a fourteenth would need 83, so the last
    // full page starts at 1022 - 12 = 1010. From 1000-1012, Ctrl+Right starts at 1012 and leaves a
    // page of 11 fields.
    const FieldMove cases[] = {
        {1, {"End"}, 1010, 1022},          {1, {"End", "Ctrl+Left"}, 998, 1010},
        {1, {"End", "Right"}, 1010, 1022}, {1000, {"Ctrl+Right"}, 1012, 1022},
        {1010, {"Home"}, 1, 13},
    };
    const dbfwriter::Table wide = GridTable(3, 1022, 5);
    for (const FieldMove& c : cases) {
        SCOPED_TRACE("from field " + std::to_string(c.start) + ": " + Keys(c.keys));
        Start(wide, 1, c.start);
        PressAll(c.keys);
        EXPECT_EQ(state_.FirstField, c.first);
        EXPECT_EQ(state_.LastField, c.last);
        std::string heading;
        for (int f = c.first; f <= c.last; ++f) {
            std::string name = "F" + std::to_string(f);
            // From F1000 on, the name fills its five columns exactly and no dash follows.
            name.resize(5, '-');
            heading += (f > c.first ? " " : "") + name;
        }
        EXPECT_EQ(Rows(2, 2), Padded(heading));
    }
}

// A page of 21 one-row records gives way to one of 10 two-row records:
// the row that the new page leaves out is cleared.
TEST_F(CommandsTest, RowsANewPageDoesNotUseAreBlank) {
    struct Case {
        std::vector<std::uint8_t> lengths;
        std::int16_t start;
        std::string key;
        std::int16_t wide; // the 100-character field the move reaches
    };
    // A field of 10 and one of 100 do not fit side by side, so the move goes from a page of
    // one-row records to the wide field alone. The cases reach it from both sides and by single,
    // page and end keys.
    const Case cases[] = {
        {{10, 100, 10}, 1, "Right", 2},      {{10, 100}, 1, "End", 2},
        {{10, 100, 10}, 3, "Left", 2},       {{100, 10}, 2, "Home", 1},
        {{10, 100, 10}, 1, "Ctrl+Right", 2}, {{10, 100, 10}, 3, "Ctrl+Left", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " from field " + std::to_string(c.start));
        Start(FieldsOf(c.lengths, 25), 1, c.start);
        // The start page must reach row 23 and have a record there; otherwise a blank row 23 after
        // the move would prove nothing.
        ASSERT_EQ(browser::RecordArea.PageBottom, 23);
        ASSERT_EQ(Rows(23, 23).substr(0, 1), "r");
        Press(c.key);
        EXPECT_EQ(state_.FirstField, c.wide);
        EXPECT_EQ(state_.RowsPerRecord, 2);
        std::string rows;
        // Ten records of two rows fill rows 3 to 22, and the one blank row added after them is row
        // 23.
        for (int r = 1; r <= 10; ++r)
            rows += Padded("r" + std::to_string(r) + "f" + std::to_string(c.wide)) + Padded("");
        EXPECT_EQ(Rows(3, 23), rows + Padded(""));
        EXPECT_EQ(screen::readback::DumpAttrs(23), "1-80:1E");
        // The window in force ends with the page at row 22, although the clearing had to reach row
        // 23.
        const auto w = screen::readback::Window();
        EXPECT_EQ(w.Y1, 3);
        EXPECT_EQ(w.Y2, 22);
    }
}

// At the end of a table of millions of records the record moves still read
// only the window or the one new record; the window's arithmetic holds up
// to the largest record count. The tables are sparse files whose records
// read as NUL bytes.
TEST_F(CommandsTest, MovesAtTheEndOfHugeTablesReadOnlyTheWindow) {
    for (std::int32_t count : {100, 10'000'000, std::numeric_limits<std::int32_t>::max()}) {
        SCOPED_TRACE(std::to_string(count) + " records");
        // The table is written without records and with the large count in its header; the file
        // gets its length afterwards.
        dbfwriter::Table t = GridTable(0, 1, 1);
        t.RecordCount = count;
        Reopen(t);
        // The product is taken in 64 bits, because the largest count times the record length does
        // not fit in 32.
        const std::int64_t size = std::int64_t{table::TableHeader.HeaderLength} +
                                  std::int64_t{count} * table::TableHeader.RecordLength;
        // Making the file longer this way adds a hole that reads as zeros, so the records need not
        // be written. If the file system refuses the size, the test stops here.
        ASSERT_EQ(::truncate(path_.c_str(), size), 0);
        // The file now holds the count: measured again, as an open does.
        table::MeasureRecords();
        DrawPage();
        struct Move {
            const char* key;
            std::int32_t first; // counted back from the last record
            std::uint64_t reads;
        };
        // The moves run one after another, each from where the last one ended. Down and PgDn at
        // the end read nothing, and PgUp goes 20 back, from 20 to 40 before the last record.
        // Ctrl+End reads 21 records and not 42, as the single field leaves its first command
        // nothing to do.
        const Move moves[] = {{"Ctrl+PgDn", 20, 21}, {"Up", 21, 1},   {"Down", 20, 1},
                              {"Down", 20, 0},       {"PgDn", 20, 0}, {"PgUp", 40, 21},
                              {"Ctrl+End", 20, 21}};
        for (const Move& m : moves) {
            const auto files = runtime::FileStats;
            Press(m.key);
            EXPECT_EQ(state_.FirstPosition, count - m.first) << m.key;
            // Worked out from the left, the sum stays in range: for the largest count it goes down
            // by 20 and back up to the limit, never past it.
            EXPECT_EQ(state_.LastPosition, count - m.first + 20) << m.key;
            EXPECT_EQ(runtime::FileStats.Reads - files.Reads, m.reads) << m.key;
            EXPECT_EQ(runtime::FileStats.Seeks - files.Seeks, m.reads) << m.key;
        }
    }
}

// Ctrl+Home runs two commands: the page from field 1 is drawn still from
// record 50, then the window from record 1.
TEST_F(CommandsTest, CtrlHomeDrawsTheFirstFieldPageThenTheFirstRecords) {
    Start(GridTable(100, 30), 50, 15);
    ASSERT_EQ(Rows(2, 23), GridPage(50, 70, 15, 21));
    // The two commands are called directly rather than through the key, so that the screen between
    // them can be checked.
    browser::FirstFieldPage(state_);
    EXPECT_EQ(Describe(state_), "records 50-70 fields 1-7 rows 1x21");
    EXPECT_EQ(Rows(2, 23), GridPage(50, 70, 1, 7));
    EXPECT_EQ(Position(), Padded("50 of 100").substr(0, 25));
    // The second command must keep the field page the first one set, and changes just the records
    // and the position.
    browser::TopRecord(state_);
    EXPECT_EQ(Describe(state_), "records 1-21 fields 1-7 rows 1x21");
    EXPECT_EQ(Rows(2, 23), GridPage(1, 21, 1, 7));
    EXPECT_EQ(Position(), Padded("1 of 100").substr(0, 25));
}

} // namespace
