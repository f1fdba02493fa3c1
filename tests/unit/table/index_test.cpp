// The table's index files on the real samples and on the index writer's:
// which files belong to a table (its production index by name, the others
// of its directory by the fields their keys name, one named by the
// caller) and what each format's header says of its tags; the walk of each
// sample's tags against the order the table's values give (where the
// sample is not stale), FOR tags, the stale samples (fewer entries, keys
// the table no longer has, records appended after the index), an empty
// tag, and deep trees of every format.
#include "table/index.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/unit/table/index_fixture.h"
#include "tools/indexwriter.h"

namespace {

using indextest::KeyKind;
using indextest::OrderedBy;
using indextest::WalkRecords;

// Holds its own copy of what a listed tag says of itself, so a test can set the program's list
// against a literal one. ListedTags and the expected lists fill it by position, so the member
// order matters: {"ndx-char", "ndx-char.ndx", "v1", "", false, false} is name, file, key
// expression, condition, descending, unique. A new member belongs at the end, with Describe
// extended to show it.
struct TagSeen {
    std::string Name;
    std::string File;
    std::string Expression;
    std::string Condition;
    bool Descending = false;
    bool Unique = false;
};

// Copies the list the latest FindIndexes left, in the program's own order. The strings are copied
// out of their views, so a result stays usable after the next search. Tests rely on the order too:
// back() is the tag of the file the caller named.
std::vector<TagSeen> ListedTags() {
    std::vector<TagSeen> out;
    for (std::size_t i = 0; i < table::IndexTagCount(); ++i) {
        const table::IndexTag& t = table::IndexTagAt(i);
        out.push_back({std::string(t.Name.View()), std::string(t.File.View()),
                       std::string(t.Expression.View()), std::string(t.Condition.View()),
                       t.Descending, t.Unique});
    }
    return out;
}

// Turns a list into text, one line a tag, so that a failed comparison prints both lists readably
// and a wrong order fails as well as a wrong value. The COD tag of issue115.cdx becomes "COD
// (issue115.cdx) cod FOR .NOT.DELETED()"; an empty condition and a false flag add nothing.
std::string Describe(const std::vector<TagSeen>& tags) {
    std::string s;
    for (const TagSeen& t : tags)
        s += t.Name + " (" + t.File + ") " + t.Expression +
             (t.Condition.empty() ? "" : " FOR " + t.Condition) + (t.Descending ? " desc" : "") +
             (t.Unique ? " unique" : "") + "\n";
    return s;
}

// Copies the notes of the latest search. The tests expect one note after each of several failing
// searches in a row, so notes must not pile up from one search to the next.
std::vector<std::string> Notes() {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < table::IndexNoteCount(); ++i)
        out.emplace_back(table::IndexNote(i));
    return out;
}

// Gives an empty text for no lines, so comparing the result with "" both asserts that there are no
// notes and prints those there are.
std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& line : lines)
        s += line + "\n";
    return s;
}

class IndexFiles : public indextest::IndexTest {};

TEST_F(IndexFiles, ListsTheTagsOfEachFormatThatBelongToTheTable) {
    struct Case {
        const char* Set;
        const char* Table;
        std::vector<TagSeen> Tags;
    };
    const std::vector<Case> cases = {
        // Beside each other: an index belongs to the table whose fields its
        // key names, unless it has another table's name (ntx-char.ntx
        // names V1 too, ndx-date.ndx FIELD1).
        {"dbd-xbase", "ndx-char.dbf", {{"ndx-char", "ndx-char.ndx", "v1", "", false, false}}},
        {"dbd-xbase", "ndx-num.dbf", {{"ndx-num", "ndx-num.ndx", "field1", "", false, false}}},
        {"dbd-xbase",
         "ntx-char.dbf",
         {{"ntx-char", "ntx-char.ntx", "ntx_char->v1", "", false, false}}},
        // The production index first, its tags in the directory's order.
        {"dbd-xbase",
         "rooms.dbf",
         {{"AUDIO", "rooms.cdx", "roomname", "TRIM(UPPER(facility))==\"AUDIO\"", false, false},
          {"FACILITY", "rooms.cdx", "facility", "", false, false},
          {"FILM", "rooms.cdx", "roomname", "TRIM(UPPER(facility))==\"FILM\"", false, false},
          {"MAIN", "rooms.cdx", "roomname", "TRIM(UPPER(facility))==\"MAIN\"", false, false},
          {"ROOMNAME", "rooms.cdx", "roomname", "", false, false}}},
        {"jdbfdriver",
         "TEST.DBF",
         {{"TEST1", "TEST.MDX", "TEST1", "", false, false},
          {"TEST2", "TEST.MDX", "test2", "", false, false}}},
        {"php-xbase",
         "issue115.dbf",
         {{"COD", "issue115.cdx", "cod", ".NOT.DELETED()", false, false},
          {"DENUMIRE", "issue115.cdx", "denumire", "", false, false}}},
        {"xsharp",
         "customer.dbf",
         {{"CUSTNAME", "CUSTNAME.NTX", "lastname + firstname", "!Deleted()", false, false},
          {"CUSTNUM", "CUSTNUM.NTX", "custnum", "!Deleted()", false, false}}},
        {"xsharp", "TESTNTX2.DBF", {{"TESTNTX2", "TESTNTX2.NTX", "ID", "", false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Table);
        CopySet(c.Set);
        OpenTable(c.Table);
        // The result counts tags, not files: rooms.cdx alone accounts for five.
        EXPECT_EQ(table::FindIndexes({}), c.Tags.size());
        EXPECT_EQ(Describe(ListedTags()), Describe(c.Tags));
        EXPECT_EQ(Joined(Notes()), "");
    }
}

TEST_F(IndexFiles, TakesTheNamedFileAndTellsWhatCannotBeTaken) {
    CopySet("dbd-xbase");
    // A file of another sample set, put beside a table it was not made for, so that it can come
    // into the list by being named and not by its key.
    CopyIn(indextest::FixturesDir() + "/xsharp", {"CUSTNUM.NTX"});
    OpenTable("ndx-char.dbf");
    // Named, an index is taken whatever its key or its name; once only.
    EXPECT_EQ(table::FindIndexes(Path("CUSTNUM.NTX")), 2U);
    // The file named by the caller comes after the table's own index. The next search names
    // another file and again expects 2, not 3: a search starts its list afresh.
    EXPECT_EQ(ListedTags().back().Name, "CUSTNUM");
    EXPECT_EQ(table::FindIndexes(Path("ntx-char.ntx")), 2U);
    EXPECT_EQ(ListedTags().back().Name, "ntx-char");
    EXPECT_EQ(table::FindIndexes(Path("NDX-CHAR.NDX")), 1U) << "already found, by any case";
    // A name with no file, a file of no format, a format's damaged header.
    Put("notes.txt", std::string(2048, 'x'));
    struct Case {
        std::string Named;
        std::string Note;
    };
    const Case cases[] = {
        {Path("missing.ntx"), "missing.ntx: No such file or directory"},
        {Path("notes.txt"), "notes.txt: not an index file of a kind this program reads"},
        {dir_, std::string(std::filesystem::path(dir_).filename()) + ": Is a directory"},
    };
    // A named file that cannot be taken does not spoil the search: the table's own ndx-char.ndx is
    // still listed, which is the count of 1, and the reason is told in a single note that starts
    // with the file's name without its directory.
    for (const Case& c : cases) {
        EXPECT_EQ(table::FindIndexes(c.Named), 1U) << c.Named;
        // Fatal, because front() on an empty vector is undefined.
        ASSERT_EQ(Notes().size(), 1U) << c.Named;
        EXPECT_EQ(Notes().front(), c.Note);
    }
    // A file of another extension is read by what it holds.
    CopyIn(indextest::FixturesDir() + "/dbd-xbase", {"ntx-char.ntx"});
    // With the extension gone, the header's content is all that can tell the format.
    std::filesystem::rename(Path("ntx-char.ntx"), Path("byname.bak"));
    EXPECT_EQ(table::FindIndexes(Path("byname.bak")), 2U);
    EXPECT_EQ(Joined(Notes()), "");
    // This format's tag is named after its file, so renaming the file renames the tag, while the
    // expression comes from inside the file and still says ntx_char.
    EXPECT_EQ(ListedTags().back().Name, "byname");
    EXPECT_EQ(ListedTags().back().Expression, "ntx_char->v1");
}

TEST_F(IndexFiles, FindsTheProductionIndexByNameAndSaysWhenItIsMissing) {
    CopySet("jdbfdriver");
    // Byte 28 set, and no file of the table's name: said.
    std::filesystem::rename(Path("TEST.MDX"), Path("OTHER.MDX"));
    OpenTable("TEST.DBF");
    EXPECT_EQ(table::FindIndexes({}), 0U) << "an .MDX is not looked for beside other tables";
    ASSERT_EQ(Notes().size(), 1U);
    EXPECT_EQ(Notes().front(), "TEST.CDX or TEST.MDX: not found, though the table's header says "
                               "it has a production index");
    // Without the flag, a file of the table's name is still its production
    // index.
    std::filesystem::rename(Path("OTHER.MDX"), Path("TEST.MDX"));
    // The flag is cleared in the file itself, and the table is opened again so that the search
    // works from the changed header.
    std::string table = Bytes("TEST.DBF");
    table[28] = 0;
    Put("TEST.DBF", table);
    OpenTable("TEST.DBF");
    // TEST1 and TEST2 of TEST.MDX, found by the table's name alone.
    EXPECT_EQ(table::FindIndexes({}), 2U);
    EXPECT_TRUE(Notes().empty());
}

class SampleWalk : public indextest::IndexTest {};

// Works out in C++ what the FOR conditions of rooms.cdx state, TRIM(UPPER(facility))=="AUDIO" and
// the like, so the expected records do not depend on the program's own reading of the index. A
// value "Audio   " loses its trailing blanks, becomes "AUDIO" and matches; leading blanks would be
// kept and would not match.
bool Facility(const std::string& facility, const std::string& wanted) {
    std::string v = facility;
    while (!v.empty() && v.back() == ' ')
        v.pop_back();
    for (char& c : v)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return v == wanted;
}

// Compares each walk with an order computed from the table's values alone, so that the index and
// the expectation come from different files. These samples are ones whose keys still agree with
// their tables.
TEST_F(SampleWalk, WalksEachTagInTheOrderOfTheTablesValues) {
    struct Case {
        const char* Set;
        const char* Table;
        const char* Tag;
        const char* Field;
        // How OrderedBy compares the field's values. The choice matters for numbers: as bytes "10"
        // sorts before "9", as numbers after it.
        KeyKind Kind;
        const char* Facility; // a FOR tag's: FACILITY equals it; nullptr: none
    };
    const Case cases[] = {
        {"dbd-xbase", "ndx-char.dbf", "ndx-char", "V1", KeyKind::Bytes, nullptr},
        {"dbd-xbase", "ndx-num.dbf", "ndx-num", "FIELD1", KeyKind::Number, nullptr},
        {"dbd-xbase", "ndx-date.dbf", "ndx-date", "FIELD1", KeyKind::Bytes, nullptr},
        {"dbd-xbase", "ntx-char.dbf", "ntx-char", "V1", KeyKind::Bytes, nullptr},
        {"dbd-xbase", "rooms.dbf", "ROOMNAME", "ROOMNAME", KeyKind::Bytes, nullptr},
        {"dbd-xbase", "rooms.dbf", "FACILITY", "FACILITY", KeyKind::Bytes, nullptr},
        {"dbd-xbase", "rooms.dbf", "AUDIO", "ROOMNAME", KeyKind::Bytes, "AUDIO"},
        {"dbd-xbase", "rooms.dbf", "FILM", "ROOMNAME", KeyKind::Bytes, "FILM"},
        {"dbd-xbase", "rooms.dbf", "MAIN", "ROOMNAME", KeyKind::Bytes, "MAIN"},
        {"jdbfdriver", "TEST.DBF", "TEST1", "TEST1", KeyKind::Bytes, nullptr},
        {"jdbfdriver", "TEST.DBF", "TEST2", "TEST2", KeyKind::Number, nullptr},
        {"xsharp", "TESTNTX2.DBF", "TESTNTX2", "ID", KeyKind::Number, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Table) + " " + c.Tag);
        CopySet(c.Set);
        OpenTable(c.Table);
        table::FindIndexes({});
        ASSERT_EQ(Use(c.Tag), "");
        std::vector<std::int32_t> expected;
        // Filtering keeps the sequence of what remains, so the one order by ROOMNAME serves AUDIO,
        // FILM and MAIN, each with its own part of the records.
        for (const std::int32_t r : OrderedBy(c.Field, c.Kind))
            if (c.Facility == nullptr || Facility(indextest::FieldValue(r, "FACILITY"), c.Facility))
                expected.push_back(r);
        ASSERT_TRUE(table::IndexOrderInForce());
        EXPECT_EQ(WalkRecords(), expected);
        // Backwards must be the exact mirror, also among records with equal keys; sorting by
        // descending value would leave those in their forward order and fail here.
        EXPECT_EQ(WalkRecords(true), indextest::Reversed(expected));
        const table::IndexTally t = table::IndexCounts();
        EXPECT_TRUE(t.Complete);
        // Listed counts the tag's entries and Records those of the table, so under a FOR tag the
        // two may differ while the tally is still complete.
        EXPECT_EQ(t.Listed, static_cast<std::int32_t>(expected.size()));
        EXPECT_EQ(t.Records, table::TableHeader.RecordCount);
        EXPECT_EQ(t.Conditional, c.Facility != nullptr);
    }
}

TEST_F(SampleWalk, WalksTheTenThousandRecordTagsOfEveryKind) {
    const std::string folder = indextest::SharedDir() + "/xsharp/rddtests";
    // These larger samples lie outside the fixtures, so their absence skips the test instead of
    // failing it.
    if (!indextest::Exists(folder + "/TEST10K.CDX"))
        GTEST_SKIP() << "the shared samples are not beside this clone";
    CopyIn(folder, {"TEST10K.DBF", "TEST10K.CDX", "10kDate.ntx", "10kSalary.ntx", "10kState.ntx"});
    OpenTable("TEST10K.DBF");
    EXPECT_EQ(table::FindIndexes({}), 10U) << "7 tags of the .CDX, 3 .NTX";
    struct Case {
        const char* Tag;
        const char* Field;
        KeyKind Kind;
        bool InOrder; // false: a collation, or stale keys: each record once
    };
    // Names all ten tags found above. STATE and 10kState have the same field but different
    // expectations: the .CDX tag follows the table's values, the .NTX does not.
    const Case cases[] = {
        {"AGE", "AGE", KeyKind::Number, true},
        {"SALARY", "SALARY", KeyKind::Number, true},
        {"HIREDATE", "HIREDATE", KeyKind::Bytes, true},
        {"STATE", "STATE", KeyKind::Bytes, true},
        {"10kDate", "HIREDATE", KeyKind::Bytes, true},
        {"10kSalary", "SALARY", KeyKind::NumberDescending, true},
        {"CITY", "CITY", KeyKind::Bytes, false},
        {"FIRST", "FIRST", KeyKind::Bytes, false},
        {"LAST", "LAST", KeyKind::Bytes, false},
        {"10kState", "STATE", KeyKind::Bytes, false},
    };
    std::vector<std::int32_t> everyRecord(10000);
    // Record numbers start at 1, so this is 1 to 10000.
    std::iota(everyRecord.begin(), everyRecord.end(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Tag);
        ASSERT_EQ(Use(c.Tag), "");
        const std::vector<std::int32_t> walk = WalkRecords();
        if (c.InOrder) {
            EXPECT_EQ(walk, OrderedBy(c.Field, c.Kind));
        } else {
            // Guards the table of cases itself: a tag that does follow the values must be marked
            // InOrder, or it would get the weaker check below for no reason.
            EXPECT_NE(walk, OrderedBy(c.Field, c.Kind)) << "the writer's order, not bytes";
            std::vector<std::int32_t> sorted = walk;
            std::sort(sorted.begin(), sorted.end());
            // Equality with 1 to 10000 after sorting rules out a lost record, a doubled one and a
            // number outside the table at once.
            EXPECT_EQ(sorted, everyRecord);
        }
        EXPECT_EQ(table::IndexCounts().Listed, 10000);
    }
}

class StaleSample : public indextest::IndexTest {};

TEST_F(StaleSample, ShowsTheRecordsATagDoesNotListAfterItsOwn) {
    CopySet("php-xbase");
    OpenTable("issue115.dbf");
    table::FindIndexes({});
    struct Case {
        const char* Tag;
        std::vector<std::int32_t> Walk;
        bool Conditional;
    };
    const Case cases[] = {
        // Lists record 1 of 9: the other 8 follow in record order.
        {"DENUMIRE", {1, 2, 3, 4, 5, 6, 7, 8, 9}, false},
        // A FOR tag shows what it lists, no more.
        {"COD", {1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Tag);
        ASSERT_EQ(Use(c.Tag), "");
        EXPECT_EQ(WalkRecords(), c.Walk);
        const table::IndexTally t = table::IndexCounts();
        // Both tags hold a single entry; whether the other eight records are shown depends on the
        // condition alone.
        EXPECT_EQ(t.Listed, 1);
        EXPECT_EQ(t.Records, 9);
        EXPECT_TRUE(t.Complete);
        EXPECT_EQ(t.Conditional, c.Conditional);
        // CountOfOrder counts what a walk shows, unlike Listed, which counts entries: 9 against 1
        // for DENUMIRE, 1 against 1 for COD.
        EXPECT_EQ(table::CountOfOrder().Count, static_cast<std::int32_t>(c.Walk.size()));
    }
}

// Three records' names were changed after the index was written (their
// order happens to stay right; 10kState.ntx shows an order that does not).
TEST_F(StaleSample, ListsEachRecordOnceWhereTheKeysNoLongerMatch) {
    CopySet("xsharp");
    OpenTable("customer.dbf");
    table::FindIndexes({});
    // The sequence is deliberately not compared with the table's values, since some keys are out
    // of date; what must hold is that no record is lost or shown twice.
    for (const char* tag : {"CUSTNAME", "CUSTNUM"}) {
        SCOPED_TRACE(tag);
        ASSERT_EQ(Use(tag), "");
        const std::vector<std::int32_t> walk = WalkRecords();
        std::vector<std::int32_t> sorted = walk;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::int32_t> every(20);
        std::iota(every.begin(), every.end(), 1);
        EXPECT_EQ(sorted, every) << "all 20 listed, each once";
        // Conditional says that the tag has a FOR clause, not that records are missing: both tags
        // say !Deleted() and still list all 20.
        EXPECT_TRUE(table::IndexCounts().Conditional);
    }
}

// Makes an index stale by lengthening the table behind its back. The records it does not list must
// follow its own when walking forwards and so come first when walking backwards.
TEST_F(StaleSample, ShowsRecordsAppendedAfterTheIndexAtTheEnd) {
    struct Case {
        const char* Table;
        const char* Tag;
        const char* Field;
        KeyKind Kind;
    };
    const Case cases[] = {
        {"ndx-num.dbf", "ndx-num", "FIELD1", KeyKind::Number},
        {"ntx-char.dbf", "ntx-char", "V1", KeyKind::Bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Table);
        CopySet("dbd-xbase");
        OpenTable(c.Table);
        // The order, the count and the two lengths are taken while the original table is open; the
        // file is rewritten after that.
        const std::vector<std::int32_t> listed = OrderedBy(c.Field, c.Kind);
        const std::int32_t count = table::TableHeader.RecordCount;
        const auto length = static_cast<std::size_t>(table::TableHeader.RecordLength);
        const auto header = static_cast<std::size_t>(table::TableHeader.HeaderLength);
        CloseTable();
        // Six records more: copies of the first, the count raised.
        std::string bytes = Bytes(c.Table);
        // Cuts off whatever follows the last record, such as an end-of-file byte, so that the
        // first copy lands exactly where record count + 1 is looked for.
        bytes.resize(header + static_cast<std::size_t>(count) * length);
        for (int i = 0; i < 6; ++i)
            bytes += bytes.substr(header, length);
        const std::int32_t more = count + 6;
        // The header keeps the record count in bytes 4 to 7, lowest byte first: 300 is written as
        // 2C 01 00 00.
        for (int b = 0; b < 4; ++b)
            bytes[4 + static_cast<std::size_t>(b)] = static_cast<char>((more >> (8 * b)) & 0xFF);
        Put(c.Table, bytes);
        OpenTable(c.Table);
        table::FindIndexes({});
        ASSERT_EQ(Use(c.Tag), "");
        std::vector<std::int32_t> want = listed;
        // The copies have the first record's key, so an order by value would put them beside
        // record 1. Expecting them at the end shows that their place comes from not being listed.
        for (std::int32_t r = count + 1; r <= more; ++r)
            want.push_back(r);
        EXPECT_EQ(WalkRecords(), want);
        EXPECT_EQ(WalkRecords(true), indextest::Reversed(want));
        const table::IndexTally t = table::IndexCounts();
        EXPECT_EQ(t.Listed, count);
        EXPECT_EQ(t.Records, more);
        // Having fewer entries than the table has records does not make a tag conditional; if it
        // did, the six new records would be hidden, as under COD above.
        EXPECT_FALSE(t.Conditional);
    }
}

// --- The writer's indexes: every format, deep trees, empty tags.

class WrittenIndex : public indextest::IndexTest {};

using indextest::Shuffled;
using indextest::TagOf;

TEST_F(WrittenIndex, WalksTreesOfEveryFormatAndDepth) {
    constexpr std::int32_t Records = 3000;
    WriteTable("grid.dbf", dbfwriter::GridTable(Records, 1, 10));
    // The writer lays out the tag in this shuffled order, so a walk that fell back to record order
    // could not pass.
    const std::vector<std::int32_t> order = Shuffled(Records, 7);
    struct Case {
        const char* File;
        // A small number spreads the 3000 entries over hundreds of nodes, which makes a tree of
        // several levels and many steps from one node to the next in both directions.
        std::uint16_t PerNode; // 0: full nodes
    };
    const Case cases[] = {
        {"full.cdx", 0}, {"deep.cdx", 3}, {"full.idx", 0}, {"deep.idx", 2}, {"full.ndx", 0},
        {"deep.ndx", 2}, {"full.ntx", 0}, {"deep.ntx", 2}, {"full.mdx", 0}, {"deep.mdx", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string file = c.File;
        const indexwriter::Tag tag = TagOf("ALL", order, c.PerNode);
        // The extension picks the writer; whatever is none of the first four goes to Mdx, which
        // also needs the table's name.
        const std::string ext = file.substr(file.size() - 3);
        const std::string bytes = ext == "cdx"   ? indexwriter::Cdx({tag})
                                  : ext == "idx" ? indexwriter::Idx(tag)
                                  : ext == "ndx" ? indexwriter::Ndx(tag)
                                  : ext == "ntx" ? indexwriter::Ntx(tag)
                                                 : indexwriter::Mdx("grid", {tag});
        Put(file, bytes);
        ASSERT_EQ(table::FindIndexes(Path(file)), 1U) << Joined(Notes());
        // A .cdx and an .mdx store the tag's own name, ALL. In the other formats the tag goes by
        // the file's name less its four-character extension, so deep.ntx gives "deep".
        const std::string name =
            ext == "cdx" || ext == "mdx" ? "ALL" : file.substr(0, file.size() - 4);
        ASSERT_EQ(Use(name), "");
        EXPECT_EQ(WalkRecords(), order);
        EXPECT_EQ(WalkRecords(true), indextest::Reversed(order));
        EXPECT_EQ(table::IndexCounts().Listed, Records);
        // Left in place, this file could be found again beside the table by the field in its key,
        // and the next case would count more than one tag.
        std::filesystem::remove(Path(file));
    }
}

TEST_F(WrittenIndex, ShowsAnEmptyTagAsTheTableOrNothing) {
    WriteTable("grid.dbf", dbfwriter::GridTable(40, 1, 10));
    // Two tags without a single entry, one plain and one with a condition. The condition is what
    // decides between showing the whole table and showing nothing.
    Put("grid.cdx", indexwriter::Cdx({TagOf("EMPTY", {}, 0), TagOf("NONE", {}, 0, "F1 = 'x'")}));
    EXPECT_EQ(table::FindIndexes({}), 2U);
    ASSERT_EQ(Use("EMPTY"), "");
    std::vector<std::int32_t> every(40);
    std::iota(every.begin(), every.end(), 1);
    // No record is listed, so all 40 count as left out by the index and follow in record order.
    EXPECT_EQ(WalkRecords(), every);
    EXPECT_EQ(table::IndexCounts().Listed, 0);
    ASSERT_EQ(Use("NONE"), "");
    EXPECT_TRUE(table::OrderEmpty());
    // Positions of records start at 1, so 0 stands for no position at either end.
    EXPECT_EQ(table::FirstPosition(), 0);
    EXPECT_EQ(table::LastPosition(), 0);
    EXPECT_TRUE(WalkRecords().empty());
}

// Writes one tag, with a condition and both flags set, in several formats and checks what each
// gives back. The tag is changed between the writes, so the order of these statements matters.
TEST_F(WrittenIndex, KeepsTheFlagsAndExpressionsOfEachFormat) {
    WriteTable("grid.dbf", dbfwriter::GridTable(10, 2, 10));
    indexwriter::Tag t = TagOf("BOTH", {3, 1, 2}, 0, "F2 > 'r5'");
    t.Expression = "F1+F2";
    t.Descending = true;
    t.Unique = true;
    Put("grid.cdx", indexwriter::Cdx({t}));
    // The .mdx is written without a condition; it is put back before the .ntx and .ndx are
    // written.
    t.Condition.clear();
    Put("grid.mdx", indexwriter::Mdx("grid", {t}));
    t.Condition = "F2 > 'r5'";
    Put("ntxfile.ntx", indexwriter::Ntx(t));
    Put("ndxfile.ndx", indexwriter::Ndx(t));
    // The table's name fits both grid.cdx and grid.mdx, and the .cdx is taken as the production
    // index. The .mdx is therefore named here, which puts its tag last.
    table::FindIndexes(Path("grid.mdx"));
    // The .ndx was given the same condition and descending flag as the .ntx but comes back without
    // either, keeping just the expression and the unique flag.
    EXPECT_EQ(Describe(ListedTags()),
              Describe({{"BOTH", "grid.cdx", "F1+F2", "F2 > 'r5'", true, true},
                        {"ndxfile", "ndxfile.ndx", "F1+F2", "", false, true},
                        {"ntxfile", "ntxfile.ntx", "F1+F2", "F2 > 'r5'", true, true},
                        {"BOTH", "grid.mdx", "F1+F2", "", true, true}}));
}

TEST_F(WrittenIndex, LeavesOutIndexesOfOtherTables) {
    WriteTable("grid.dbf", dbfwriter::GridTable(10, 2, 10));
    struct Case {
        const char* Expression;
        bool Taken;
    };
    // The table has F1 and F2. Case does not matter, the table's own alias is accepted, and
    // function names, .AND., .T. and text in any of the three kinds of quotes are not taken for
    // fields. One unknown name such as NAME rules the file out even beside F1, as does a foreign
    // prefix, and so does a key that names no field at all.
    const Case cases[] = {
        {"F1", true},
        {"upper(f1) + F2", true},
        {"grid->F1", true},
        {"STR(F1, 10) + DTOS(F2)", true},
        {"F1 + \"F3\" + 'F4' + [F5]", true},
        {"IIF(F1 = 'a' .AND. .T., F1, F2)", true},
        {"F3", false},
        {"F1 + NAME", false},
        {"m.F1", false},
        {"RECNO()", false},
        {"", false},
    };
    for (const Case& c : cases) {
        indexwriter::Tag t = TagOf("T", {1}, 0);
        t.Expression = c.Expression;
        // The same file is overwritten for each case, so each search has to read its header anew.
        Put("other.ntx", indexwriter::Ntx(t));
        EXPECT_EQ(table::FindIndexes({}), c.Taken ? 1U : 0U) << c.Expression;
        EXPECT_TRUE(Notes().empty()) << "a file of another table is no news";
    }
    // Named as another table of the directory is, an index is that
    // table's, whatever fields the two share.
    std::filesystem::remove(Path("other.ntx"));
    Put("orders.cdx", indexwriter::Cdx({TagOf("ID", {1}, 0)}));
    // The names differ in case, orders.cdx against ORDERS.DBF, and must still be seen as a pair.
    Put("ORDERS.DBF", dbfwriter::Bytes(dbfwriter::GridTable(1, 1, 10)));
    EXPECT_EQ(table::FindIndexes({}), 0U);
    std::filesystem::remove(Path("ORDERS.DBF"));
    // The index itself has not changed: with its namesake table gone, its key's field is enough
    // for it to be taken.
    EXPECT_EQ(table::FindIndexes({}), 1U);
}

TEST_F(WrittenIndex, MatchesTheLongNamesOfATableInADatabase) {
    dbfwriter::Table t = dbfwriter::GridTable(5, 1, 10);
    // A .DBF header has room for ten characters of a field's name, while a key written within a
    // database may use the longer one. contact_type_id must therefore match by its first ten
    // characters, contact_ty, in any case.
    t.Fields[0].Name = "CONTACT_TY";
    WriteTable("grid.dbf", t);
    for (const char* expression : {"contact_type_id", "CONTACT_TY", "str(contact_ty)"}) {
        indexwriter::Tag tag = TagOf("T", {1}, 0);
        tag.Expression = expression;
        Put("other.idx", indexwriter::Idx(tag));
        EXPECT_EQ(table::FindIndexes({}), 1U) << expression;
    }
}

} // namespace
