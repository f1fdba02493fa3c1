// Every check of an index file, each on a damaged copy made here (of a real
// sample, or of the index writer's): the message names the file and what
// was wrong, a damaged header leaves its file out of the list, a damaged
// node refuses the order and leaves the order in force as it was, damage
// found after the order was put in force ends its walk there, and nothing
// ends the program.
#include "table/index.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "tests/unit/table/index_fixture.h"
#include "tools/indexwriter.h"

namespace {

using Change = std::function<void(std::string&)>;

// Writes the low 16 bits of v, low byte first, and drops the rest. It overwrites bytes that must
// already be there: s is never lengthened, so at + 1 has to lie inside it.
void Le16(std::string& s, std::size_t at, std::uint32_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// The low half goes first: 0x7777 becomes the bytes 77 77 00 00.
void Le32(std::string& s, std::size_t at, std::uint32_t v) {
    Le16(s, at, v & 0xFFFF);
    Le16(s, at + 2, v >> 16);
}

// High byte first, as a CDX interior node stores the address of a child page: 0x801 becomes 00 00
// 08 01. The header fields and NDX, NTX and MDX pointers changed here go through Le16 and Le32
// instead.
void Be32(std::string& s, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

// The step through unsigned char matters: where char is signed, a byte of 0x80 or more would
// otherwise widen with its upper bits set and spoil the bytes above it.
std::uint32_t ReadLe32(const std::string& s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

// A CDX entry of rooms.cdx's leaves (16 record bits, 3 bytes) made anew.
void CdxEntry(std::string& s, std::size_t leaf, std::size_t i, std::uint32_t record,
              std::uint32_t duplicate, std::uint32_t trail) {
    // Bits 0-15 hold the record, 16-19 the bytes shared with the key before, 20-23 the trailing
    // blanks left out. Record 42 with 0 and 10 gives 0xA0002A, stored as 2A 00 A0. A count above
    // 15 would spill into its neighbour.
    const std::uint32_t v = record | duplicate << 16 | trail << 20;
    for (std::size_t b = 0; b < 3; ++b)
        s[leaf + 0x18 + i * 3 + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
}

// rooms.cdx: the directory's leaf, tag ROOMNAME's header and root leaf.
constexpr std::size_t RoomsDirectory = 0x400;
// Offsets the cases add to this header: 0 for the root's address, 0x0C for the key length, 0x0E
// for the options and 0x1FA for a length of the expressions.
constexpr std::size_t RoomName = 0x600;
constexpr std::size_t RoomNameLeaf = 0xA00;
// ndx-num.ndx: the root page and its first leaf; ntx-char.ntx: the root.
constexpr std::size_t NumRoot = 0x2A00;
// Pages are 512 bytes and pointers are page numbers, so this is page 1 and the root page 21.
// Groups of 16 bytes start 4 bytes into a page: child page, record number, then the key.
constexpr std::size_t NumLeaf = 0x200;
// NTX pages are 1024 bytes and pointers are byte addresses, so a pointer can miss a page boundary,
// which an NDX page number cannot.
constexpr std::size_t CharRoot = 0x1C00;
// TEST.MDX: tag TEST1's header and root node.
constexpr std::size_t Test1 = 0x800;
// MDX pointers count blocks of 512 bytes, so this node is block 6. Its 56-byte items start 8 bytes
// in, each with its pointer first.
constexpr std::size_t Test1Root = 0xC00;

// One row of a damage table: which files to use, how to spoil the index and what must be reported.
// Tag decides which of the two outcomes Expect asks for.
struct Damage {
    const char* What;
    const char* Table;
    const char* File;
    // Changes the index file's bytes in place, and may shorten them. It does nothing where the
    // bytes handed over are already the damage.
    Change Make;
    // The tag whose order is refused; nullptr: a header's damage, which
    // leaves the file out with a note.
    const char* Tag;
    // The whole text, compared for equality, so the addresses and counts in it have to follow from
    // the bytes that Make changed.
    std::string Message;
};

// Check prepares a damaged copy of a sample and Expect judges the outcome. They are apart so that
// files made by the index writer, which need no sample set, can be judged by the same rules.
class IndexDamage : public indextest::IndexTest {
  protected:
    // Checks one damaged copy; the set's files are copied in first.
    void Check(const char* set, const Damage& d) {
        SCOPED_TRACE(d.What);
        // Copied again for each case, since cases of one table spoil the same file and a message
        // must come from one damage alone.
        CopySet(set);
        std::string bytes = Bytes(d.File);
        d.Make(bytes);
        Put(d.File, bytes);
        // The table is opened before the index is looked for, because the limits in the messages,
        // such as "1 to 594", are its record numbers.
        OpenTable(d.Table);
        Expect(d);
    }

    // Expects the damaged file in place and its table open. It uses only File, Tag and Message of
    // the case.
    void Expect(const Damage& d) {
        if (d.Tag == nullptr) {
            const std::size_t tags = table::FindIndexes(Path(d.File));
            // Other index files may still give tags, so the number of tags is not checked, only
            // that none comes from the damaged file.
            for (std::size_t i = 0; i < tags; ++i)
                EXPECT_NE(table::IndexTagAt(i).File.View(), d.File) << "left out";
            // Stops here unless there is exactly one note, as the next line reads note 0.
            ASSERT_EQ(table::IndexNoteCount(), 1U);
            EXPECT_EQ(table::IndexNote(0), d.Message);
            return;
        }
        // The damage lies in a node, which finding the index does not report; it shows when the
        // tag is put to use. Use returns the message, or an empty string when the order was taken.
        table::FindIndexes(Path(d.File));
        EXPECT_EQ(Use(d.Tag), d.Message);
        EXPECT_FALSE(table::IndexOrderInForce()) << "the stored order stays";
        // In the stored order position and record number are the same, and the order counts as
        // many as the table's header does.
        EXPECT_EQ(table::CountOfOrder().Count, table::TableHeader.RecordCount);
        EXPECT_EQ(table::RecordAt(1), 1);
    }
};

TEST_F(IndexDamage, RefusesEachDamageOfAnNdx) {
    // Page numbers become addresses by 512: root 0x1000 is reported as 0x200000, child 0x7777 as
    // 0xeeee00. A page has room for 31 keys since 4 + 31 * 16 = 500, while one more needs 516.
    // "Page twice" points the root's second group at page 1, which its first group already
    // reaches. "Child missing" and "leaf pointing down" each change one pointer, so a page has
    // both zero and nonzero children.
    const std::vector<Damage> cases = {
        {"short", "ndx-num.dbf", "ndx-num.ndx", [](std::string& s) { s.resize(100); }, nullptr,
         "ndx-num.ndx: the file is shorter than its header"},
        {"key length", "ndx-num.dbf", "ndx-num.ndx", [](std::string& s) { Le16(s, 0x0C, 0); },
         nullptr, "ndx-num.ndx: key length 0 and group length 16 do not fit a page"},
        {"keys a page", "ndx-num.dbf", "ndx-num.ndx", [](std::string& s) { Le16(s, 0x0E, 40); },
         nullptr, "ndx-num.ndx: 40 keys of 16 bytes do not fit a page"},
        {"root in the header", "ndx-num.dbf", "ndx-num.ndx", [](std::string& s) { Le32(s, 0, 0); },
         nullptr, "ndx-num.ndx: page 0x0 lies in the file's header"},
        {"root past the end", "ndx-num.dbf", "ndx-num.ndx",
         [](std::string& s) { Le32(s, 0, 0x1000); }, nullptr,
         "ndx-num.ndx: page 0x200000 is past the end of the file"},
        {"child past the end", "ndx-num.dbf", "ndx-num.ndx",
         [](std::string& s) { Le32(s, NumRoot + 4 + 3 * 16, 0x7777); }, "ndx-num",
         "ndx-num.ndx: page 0xeeee00 is past the end of the file"},
        {"child missing", "ndx-num.dbf", "ndx-num.ndx",
         [](std::string& s) { Le32(s, NumRoot + 4 + 3 * 16, 0); }, "ndx-num",
         "ndx-num.ndx: page 0x2a00 mixes leaf and interior groups"},
        {"leaf pointing down", "ndx-num.dbf", "ndx-num.ndx",
         [](std::string& s) { Le32(s, NumLeaf + 4 + 2 * 16, 5); }, "ndx-num",
         "ndx-num.ndx: page 0x200 mixes leaf and interior groups"},
        {"keys in a leaf", "ndx-num.dbf", "ndx-num.ndx",
         [](std::string& s) { Le32(s, NumLeaf, 40); }, "ndx-num",
         "ndx-num.ndx: page 0x200 holds 40 keys, more than the 31 a page has room for"},
        {"record 0", "ndx-num.dbf", "ndx-num.ndx", [](std::string& s) { Le32(s, NumLeaf + 8, 0); },
         "ndx-num", "ndx-num.ndx: page 0x200 lists record 0, not one of the table's 1 to 594"},
        {"record past the table", "ndx-num.dbf", "ndx-num.ndx",
         [](std::string& s) { Le32(s, NumLeaf + 8 + 16, 595); }, "ndx-num",
         "ndx-num.ndx: page 0x200 lists record 595, not one of the table's 1 to 594"},
        {"record twice", "ndx-num.dbf", "ndx-num.ndx",
         [](std::string& s) { Le32(s, NumLeaf + 8 + 16, 1); }, "ndx-num",
         "ndx-num.ndx: record 1 is listed twice"},
        {"page twice", "ndx-num.dbf", "ndx-num.ndx",
         [](std::string& s) { Le32(s, NumRoot + 4 + 16, 1); }, "ndx-num",
         "ndx-num.ndx: page 0x200 is reached twice"},
    };
    for (const Damage& d : cases)
        Check("dbd-xbase", d);
}

TEST_F(IndexDamage, RefusesEachDamageOfAnNtx) {
    // An item is 8 bytes of pointers and a key of 78, so 86. With room for 10 keys, a count and 11
    // offsets of 2 bytes put the first item at 0x18, and the seventh at 0x18 + 6 * 86 = 0x21C,
    // where "child missing" clears the pointer. An item at 0x3F0 would end at 1094, past the
    // page's 1024 bytes.
    const std::vector<Damage> cases = {
        {"short", "ntx-char.dbf", "ntx-char.ntx", [](std::string& s) { s.resize(1000); }, nullptr,
         "ntx-char.ntx: the file is shorter than its header"},
        {"signature", "ntx-char.dbf", "ntx-char.ntx", [](std::string& s) { Le16(s, 0, 0x0106); },
         nullptr, "ntx-char.ntx: not an NTX index (signature 0x0106)"},
        {"item size", "ntx-char.dbf", "ntx-char.ntx", [](std::string& s) { Le16(s, 0x0C, 90); },
         nullptr, "ntx-char.ntx: item size 90 does not match key length 78"},
        {"items a page", "ntx-char.dbf", "ntx-char.ntx", [](std::string& s) { Le16(s, 0x12, 20); },
         nullptr, "ntx-char.ntx: 20 items of 86 bytes do not fit a page"},
        {"root off a page", "ntx-char.dbf", "ntx-char.ntx",
         [](std::string& s) { Le32(s, 4, CharRoot + 1); }, nullptr,
         "ntx-char.ntx: page 0x1c01 is not on a page boundary"},
        {"child off a page", "ntx-char.dbf", "ntx-char.ntx",
         [](std::string& s) { Le32(s, CharRoot + 0x18, 0x401); }, "ntx-char",
         "ntx-char.ntx: page 0x401 is not on a page boundary"},
        {"item outside", "ntx-char.dbf", "ntx-char.ntx",
         [](std::string& s) { Le16(s, CharRoot + 2, 0x3F0); }, "ntx-char",
         "ntx-char.ntx: page 0x1c00 places item 0 at 0x3f0, outside its items"},
        {"child missing", "ntx-char.dbf", "ntx-char.ntx",
         [](std::string& s) { Le32(s, CharRoot + 0x21C, 0); }, "ntx-char",
         "ntx-char.ntx: page 0x1c00 mixes leaf and interior items"},
        {"keys a page", "ntx-char.dbf", "ntx-char.ntx",
         [](std::string& s) { Le16(s, CharRoot, 11); }, "ntx-char",
         "ntx-char.ntx: page 0x1c00 holds 11 keys, more than the 10 a page has room for"},
        {"interior record", "ntx-char.dbf", "ntx-char.ntx",
         [](std::string& s) { Le32(s, CharRoot + 0x18 + 4, 999); }, "ntx-char",
         "ntx-char.ntx: page 0x1c00 lists record 999, not one of the table's 1 to 68"},
    };
    for (const Damage& d : cases)
        Check("dbd-xbase", d);
}

TEST_F(IndexDamage, RefusesEachDamageOfAnMdx) {
    // Block numbers are reported as addresses: 0x100 * 512 is 0x20000 and 0x50 * 512 is 0xa000. A
    // node has room for 18 keys, as 8 + 18 * 56 = 1016 fits in 1024 bytes and 19 would need 1072.
    // The last case fills the pointer of the fourth item, the one after the three keys.
    const std::vector<Damage> cases = {
        {"short", "TEST.DBF", "TEST.MDX", [](std::string& s) { s.resize(600); }, nullptr,
         "TEST.MDX: the file is shorter than its header"},
        {"node size", "TEST.DBF", "TEST.MDX", [](std::string& s) { Le16(s, 0x14, 3); }, nullptr,
         "TEST.MDX: nodes of 3 blocks and 1024 bytes"},
        {"tags", "TEST.DBF", "TEST.MDX", [](std::string& s) { Le16(s, 0x1C, 50); }, nullptr,
         "TEST.MDX: 50 tags in a table of 48 entries of 32 bytes"},
        {"key length", "TEST.DBF", "TEST.MDX", [](std::string& s) { Le16(s, Test1 + 0x0C, 0); },
         nullptr, "TEST.MDX: the tag at 0x800 has key length 0 and item length 56"},
        {"keys a node", "TEST.DBF", "TEST.MDX", [](std::string& s) { Le16(s, Test1 + 0x0E, 100); },
         nullptr, "TEST.MDX: the tag at 0x800 has 100 keys of 56 bytes, more than a node holds"},
        {"root past the end", "TEST.DBF", "TEST.MDX", [](std::string& s) { Le32(s, Test1, 0x100); },
         nullptr, "TEST.MDX: page 0x20000 is past the end of the file"},
        {"keys in a node", "TEST.DBF", "TEST.MDX", [](std::string& s) { Le32(s, Test1Root, 19); },
         "TEST1", "TEST.MDX: node 0xc00 holds 19 keys, more than the 18 a node has room for"},
        {"record past the table", "TEST.DBF", "TEST.MDX",
         [](std::string& s) { Le32(s, Test1Root + 8, 4); }, "TEST1",
         "TEST.MDX: page 0xc00 lists record 4, not one of the table's 1 to 3"},
        {"child past the end", "TEST.DBF", "TEST.MDX",
         [](std::string& s) { Le32(s, Test1Root + 8 + 3 * 56, 0x50); }, "TEST1",
         "TEST.MDX: page 0xa000 is past the end of the file"},
    };
    for (const Damage& d : cases)
        Check("jdbfdriver", d);
}

TEST_F(IndexDamage, RefusesEachDamageOfACdx) {
    // The sums behind this damage: whole keys need 42 * 10 = 420 bytes, but after the 24 bytes of
    // header and 42 * 3 = 126 of entries a page of 512 has only 362 left.
    const auto entries = [](std::string& s) {
        // Every key of the leaf whole: its 42 keys no longer fit.
        for (std::size_t i = 0; i < 42; ++i) {
            const std::size_t at = RoomNameLeaf + 0x18 + i * 3;
            // Keeps the record number from the entry's low 16 bits, so the leaf still lists the
            // records it did and only the room for the keys is wrong.
            const auto record = static_cast<std::uint32_t>(
                static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
            CdxEntry(s, RoomNameLeaf, i, record, 0, 0);
        }
    };
    // In the directory an entry's record field holds the address of a tag's header, and trail 5
    // leaves the five letters of AUDIO in a key of 10. In the ROOMNAME leaf, trail 10 makes the
    // key blank and valid, so only the record number is at fault; 15 and 15 claim 30 bytes of a
    // key of 10.
    const std::vector<Damage> cases = {
        {"short", "rooms.dbf", "rooms.cdx", [](std::string& s) { s.resize(600); }, nullptr,
         "rooms.cdx: the file is shorter than its header"},
        {"directory's keys", "rooms.dbf", "rooms.cdx", [](std::string& s) { Le16(s, 0x0C, 11); },
         nullptr, "rooms.cdx: the tags' directory has key length 11"},
        {"directory in a loop", "rooms.dbf", "rooms.cdx",
         [](std::string& s) {
             // Without the leaf bit, and with one key, the directory's leaf is now read as an
             // interior node.
             Le16(s, RoomsDirectory, 1);
             Le16(s, RoomsDirectory + 2, 1);
             // The child's address follows the 12-byte node header, the 10-byte key and a 4-byte
             // record number; here it leads back to the same page.
             Be32(s, RoomsDirectory + 12 + 10 + 4, RoomsDirectory);
         },
         nullptr, "rooms.cdx: page 0x400 of the tags' directory is reached twice"},
        {"tag past the end", "rooms.dbf", "rooms.cdx",
         [](std::string& s) { CdxEntry(s, RoomsDirectory, 0, 0x8000, 0, 5); }, nullptr,
         "rooms.cdx: the header of tag AUDIO at 0x8000 is past the end of the file"},
        {"tag in the header", "rooms.dbf", "rooms.cdx",
         [](std::string& s) { CdxEntry(s, RoomsDirectory, 0, 0x200, 0, 5); }, nullptr,
         "rooms.cdx: the header of tag AUDIO at 0x200 lies in the file's header"},
        {"not compact", "rooms.dbf", "rooms.cdx", [](std::string& s) { s[RoomName + 0x0E] = 0x40; },
         nullptr, "rooms.cdx: the index at 0x600 is not a compact one (options 0x40): not read"},
        {"tag's key length", "rooms.dbf", "rooms.cdx",
         [](std::string& s) { Le16(s, RoomName + 0x0C, 0); }, nullptr,
         "rooms.cdx: the index at 0x600 has key length 0"},
        {"expressions", "rooms.dbf", "rooms.cdx",
         [](std::string& s) { Le16(s, RoomName + 0x1FA, 600); }, nullptr,
         "rooms.cdx: the expressions of the index at 0x600 overrun their room"},
        {"root past the end", "rooms.dbf", "rooms.cdx",
         [](std::string& s) { Le32(s, RoomName, 0x10000); }, nullptr,
         "rooms.cdx: page 0x10000 is past the end of the file"},
        {"not a node", "rooms.dbf", "rooms.cdx",
         [](std::string& s) { Le16(s, RoomNameLeaf, 0x10); }, "ROOMNAME",
         "rooms.cdx: page 0xa00 is not a node (attributes 0x0010)"},
        {"packing", "rooms.dbf", "rooms.cdx", [](std::string& s) { s[RoomNameLeaf + 0x14] = 0; },
         "ROOMNAME", "rooms.cdx: leaf 0xa00 packs its entries in a way that does not add up"},
        {"masks", "rooms.dbf", "rooms.cdx", [](std::string& s) { s[RoomNameLeaf + 0x12] = 7; },
         "ROOMNAME", "rooms.cdx: leaf 0xa00 packs its entries in a way that does not add up"},
        {"keys in a leaf", "rooms.dbf", "rooms.cdx",
         [](std::string& s) { Le16(s, RoomNameLeaf + 2, 200); }, "ROOMNAME",
         "rooms.cdx: leaf 0xa00 holds 200 keys, more than a node has room for"},
        {"key too long", "rooms.dbf", "rooms.cdx",
         [](std::string& s) { CdxEntry(s, RoomNameLeaf, 0, 42, 15, 15); }, "ROOMNAME",
         "rooms.cdx: key 1 of leaf 0xa00 is longer than the key length 10"},
        {"keys over the entries", "rooms.dbf", "rooms.cdx", entries, "ROOMNAME",
         "rooms.cdx: the keys of leaf 0xa00 run into its entries"},
        {"record past the table", "rooms.dbf", "rooms.cdx",
         [](std::string& s) { CdxEntry(s, RoomNameLeaf, 0, 43, 0, 10); }, "ROOMNAME",
         "rooms.cdx: page 0xa00 lists record 43, not one of the table's 1 to 42"},
        {"record twice", "rooms.dbf", "rooms.cdx",
         [](std::string& s) { CdxEntry(s, RoomNameLeaf, 1, 42, 0, 10); }, "ROOMNAME",
         "rooms.cdx: record 42 is listed twice"},
    };
    for (const Damage& d : cases)
        Check("dbd-xbase", d);
}

// The index writer's deep trees, for the damage only they can show.
class WrittenDamage : public IndexDamage {
  protected:
    // The tests share this one sound table of 30 records and a single field, F1. CheckWritten
    // neither copies a set nor opens a table, so it depends on this having been done.
    void SetUp() override {
        IndexDamage::SetUp();
        WriteTable("grid.dbf", dbfwriter::GridTable(Records, 1, 10));
    }

    // One tag over F1 that lists records 1 to 30 in that order. A small perNode forces a tall tree
    // out of few records: 2 gives 15 leaves. The tests that pass 0 do not need such a tree.
    static indexwriter::Tag Tag(std::uint16_t perNode) {
        std::vector<std::int32_t> order(Records);
        std::iota(order.begin(), order.end(), 1);
        indexwriter::Tag t;
        t.Name = "ALL";
        t.Expression = "F1";
        t.KeyLength = 8;
        t.MaxPerNode = perNode;
        t.Entries = indexwriter::NumberedEntries(order, 8);
        return t;
    }

    // Puts a damaged copy in place, leaving bytes as they were for the next case. File must equal
    // d.File, under which Expect looks for it; d.Table is not used here.
    void CheckWritten(const std::string& file, const std::string& bytes, const Damage& d) {
        SCOPED_TRACE(d.What);
        std::string damaged = bytes;
        d.Make(damaged);
        Put(file, damaged);
        Expect(d);
    }

    // The page numbers and levels in the NDX cases below follow from this count, so changing it
    // means working them out again.
    static constexpr std::int32_t Records = 30;
};

TEST_F(WrittenDamage, RefusesAnInteriorNodeOfACdxThatIsWrong) {
    // One tag: its header at 1024, its root's entries of 8 + 8 bytes.
    const std::string cdx = indexwriter::Cdx({Tag(2)});
    // The root's address is read from the tag's header because the writer chooses it; the messages
    // are then put together from it with hex.
    const std::size_t root = ReadLe32(cdx, 1024);
    const auto hex = [](std::size_t v) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%zx", v);
        return std::string(text);
    };
    // The first entry's child address, past the 12-byte node header, the 8-byte key and the 4-byte
    // record number.
    const std::size_t child = root + 12 + 8 + 4;
    const std::vector<Damage> interior = {
        {"no keys", "grid.dbf", "deep.cdx", [root](std::string& s) { Le16(s, root + 2, 0); }, "ALL",
         "deep.cdx: interior page " + hex(root) + " holds no keys"},
        {"keys a node", "grid.dbf", "deep.cdx", [root](std::string& s) { Le16(s, root + 2, 100); },
         "ALL", "deep.cdx: page " + hex(root) + " holds 100 keys, more than a node has room for"},
        {"child off a page", "grid.dbf", "deep.cdx",
         [child](std::string& s) { Be32(s, child, 0x801); }, "ALL",
         "deep.cdx: page 0x801 is not on a page boundary"},
        {"child is the root", "grid.dbf", "deep.cdx",
         [child, root](std::string& s) { Be32(s, child, static_cast<std::uint32_t>(root)); }, "ALL",
         "deep.cdx: page " + hex(root) + " is reached twice"},
    };
    for (const Damage& d : interior)
        CheckWritten("deep.cdx", cdx, d);
}

TEST_F(WrittenDamage, RefusesATreeWhoseLevelsDoNotAgree) {
    // 15 leaves (pages 1-15), 5 nodes over them (16-20), 2 over those
    // (21, 22), the root 23: four levels.
    const std::string ndx = indexwriter::Ndx(Tag(2));
    // The cases below name pages by number, so stop if the writer laid the tree out otherwise.
    ASSERT_EQ(ReadLe32(ndx, 0), 23U);
    // The root is level 1 and the leaves level 4. The first case hangs leaf 15 (15 * 512 = 0x1e00)
    // directly under the root, at level 2. The second puts page 20, an interior one, under page
    // 19, at level 4 where only leaves belong. Neither page has been reached before, so the levels
    // are what is reported and not a page reached twice.
    const std::vector<Damage> cases = {
        {"a leaf too high", "grid.dbf", "deep.ndx",
         [](std::string& s) { Le32(s, 23 * 512 + 4 + 16, 15); }, "deep",
         "deep.ndx: leaf 0x1e00 lies 2 levels down, the first leaf 4"},
        {"a node too low", "grid.dbf", "deep.ndx",
         [](std::string& s) { Le32(s, 19 * 512 + 4, 20); }, "deep",
         "deep.ndx: interior page 0x2800 lies 4 levels down, as deep as the leaves"},
    };
    for (const Damage& d : cases)
        CheckWritten("deep.ndx", ndx, d);
    // A chain of 33 interior pages of one child each, over one leaf.
    std::string chain(35 * 512, '\0');
    // A header made by hand: root page 1, 35 pages in all, keys of 8 bytes, 31 to a page, groups
    // of 16 bytes. It has to pass the header's checks for the depth to be reached at all.
    Le32(chain, 0, 1);
    Le32(chain, 4, 35);
    Le16(chain, 0x0C, 8);
    Le16(chain, 0x0E, 31);
    Le16(chain, 0x12, 16);
    chain.replace(0x18, 2, "F1");
    // The key count stays 0: an interior page has one child more than it has keys, so each has a
    // single child. Page 33 leads to the leaf, page 34.
    for (std::uint32_t p = 1; p <= 33; ++p)
        Le32(chain, p * 512 + 4, p + 1);
    // One key, for record 1; the child pointer before it stays 0, which makes the page a leaf.
    Le32(chain, 34 * 512, 1);
    Le32(chain, 34 * 512 + 8, 1);
    // Page p lies at level p, so page 33, at 33 * 512 = 0x4200, is the first beyond 32 levels. The
    // bytes are already wrong as built, hence the empty change.
    CheckWritten("chain.ndx", chain,
                 {"too deep", "grid.dbf", "chain.ndx", [](std::string&) {}, "chain",
                  "chain.ndx: the tree is more than 32 levels deep at page 0x4200"});
}

TEST_F(WrittenDamage, RefusesADirectoryOfTagsTooDeepOrANonCompactIndex) {
    // The tag's own index stays sound; only the way to it through the directory is made too long.
    std::string cdx = indexwriter::Cdx({Tag(0)});
    // Six interior pages, each over the next, over the directory's leaf.
    std::uint32_t below = ReadLe32(cdx, 0);
    // Built from the bottom up: each page is added at the end of the file and becomes the child of
    // the next one. Its address is the file's size before it is added.
    for (int i = 0; i < 6; ++i) {
        const auto at = static_cast<std::uint32_t>(cdx.size());
        std::string page(512, '\0');
        // The attributes stay 0, so the page is interior. It holds one key, and the two fields of
        // 0xFFFFFFFF say that it has no neighbour on either side.
        Le16(page, 2, 1);
        Le32(page, 4, 0xFFFFFFFF);
        Le32(page, 8, 0xFFFFFFFF);
        page.replace(12, 10, "ALL       ");
        Be32(page, 12 + 10 + 4, below);
        cdx += page;
        below = at;
    }
    // The directory now starts at the last page added, six interior pages above its leaf.
    Le32(cdx, 0, below);
    CheckWritten("tall.cdx", cdx,
                 {"directory too deep", "grid.dbf", "tall.cdx", [](std::string&) {}, nullptr,
                  "tall.cdx: the tags' directory is larger than a directory of tags can be"});
    std::string idx = indexwriter::Idx(Tag(0));
    // An IDX file holds one index whose header is at the start of the file, so the options are at
    // 0x0E and the message gives address 0x0.
    idx[0x0E] = 0;
    CheckWritten("plain.idx", idx,
                 {"not compact", "grid.dbf", "plain.idx", [](std::string&) {}, nullptr,
                  "plain.idx: the index at 0x0 is not a compact one (options 0x00): not read"});
}

TEST_F(IndexDamage, KeepsTheOrderInForceWhenAnotherIsRefused) {
    CopySet("dbd-xbase");
    std::string bytes = Bytes("ntx-char.ntx");
    Le32(bytes, CharRoot + 0x18 + 4, 999);
    Put("ntx-char.ntx", bytes);
    // The index is one of another table: the limit in the message is the 28 records of the table
    // opened here, not the 68 of ntx-char.dbf.
    OpenTable("ndx-char.dbf");
    // Two tags: ndx-char, found beside the table, and ntx-char from the path given. The damage is
    // in a node, so its file is still listed.
    ASSERT_EQ(table::FindIndexes(Path("ntx-char.ntx")), 2U);
    ASSERT_EQ(Use("ndx-char"), "");
    // The walk is kept to compare with, since the tag in force alone would not show that its
    // positions were left untouched.
    const std::vector<std::int32_t> before = indextest::WalkRecords();
    EXPECT_EQ(Use("ntx-char"), "ntx-char.ntx: page 0x1c00 lists record 999, not one of the "
                               "table's 1 to 28");
    EXPECT_EQ(table::IndexTagInForce(), TagNamed("ndx-char"));
    EXPECT_EQ(indextest::WalkRecords(), before);
}

TEST_F(IndexDamage, RefusesAnIndexCutShortAfterItWasFound) {
    CopySet("dbd-xbase");
    OpenTable("ndx-num.dbf");
    table::FindIndexes({});
    // Leaves the header and page 1. The root at 0x2a00 was inside the file when the index was
    // found, and is gone when the order asks for it.
    std::filesystem::resize_file(Path("ndx-num.ndx"), 0x400);
    EXPECT_EQ(Use("ndx-num"),
              "ndx-num.ndx: bytes at 0x2a00 cannot be read (the file is shorter than it was)");
    EXPECT_FALSE(table::IndexOrderInForce());
}

TEST_F(IndexDamage, RefusesAnOrderWithoutRoomForItsMap) {
    CopySet("dbd-xbase");
    OpenTable("ndx-num.dbf");
    table::FindIndexes({});
    const char* saved = std::getenv("TMPDIR");
    // Copied because the setenv below may make the pointer from getenv invalid.
    const std::string keep = saved != nullptr ? saved : "";
    setenv("TMPDIR", Path("no-such-directory").c_str(), 1);
    const std::string message = Use("ndx-num");
    // Put back before anything is checked, and a variable that was not set is removed instead of
    // being left empty, so later tests see the environment as it was.
    if (saved != nullptr)
        setenv("TMPDIR", keep.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(message, "ndx-num.ndx: no room for its map of positions in the temporary directory "
                       "(No such file or directory)");
    EXPECT_FALSE(table::IndexOrderInForce());
}

TEST_F(IndexDamage, EndsTheWalkWhereDamageIsFoundLater) {
    // The last leaf's last record listed twice, found only when reached.
    CopySet("dbd-xbase");
    std::string bytes = Bytes("ndx-num.ndx");
    // Page 20, just before the root at page 21.
    const std::size_t lastLeaf = 20 * 512;
    const std::uint32_t count = ReadLe32(bytes, lastLeaf);
    // The record number of the last group: past the 4-byte count, the groups before it and its own
    // child pointer. Record 1 is already listed in the first leaf, so this one is the duplicate.
    Le32(bytes, lastLeaf + 4 + (count - 1) * 16 + 4, 1);
    Put("ndx-num.ndx", bytes);
    OpenTable("ndx-num.dbf");
    table::FindIndexes({});
    ASSERT_EQ(Use("ndx-num", 0), "") << "only the first leaf is read first";
    table::IndexMessage message;
    // The duplicate is in a leaf not yet read, so the order was accepted and no damage is known.
    EXPECT_FALSE(table::IndexDamaged(message));
    // True means that there is nothing left to read, not that the order is whole: the counts at
    // the end of this test are still not complete.
    EXPECT_TRUE(table::IndexLookFurther(60'000'000'000)) << "damaged: nothing more to read";
    ASSERT_TRUE(table::IndexDamaged(message));
    EXPECT_EQ(message.View(), "ndx-num.ndx: record 1 is listed twice");
    // The order ends at the last record read before it, and moves there.
    const std::vector<std::int32_t> walk = indextest::WalkRecords();
    // The table has 594 records and only the last entry is bad, so 593 positions remain.
    EXPECT_EQ(walk.size(), 593U);
    EXPECT_EQ(table::LastPosition(), 593);
    EXPECT_FALSE(table::HoldsPosition(594));
    std::int32_t p = 1;
    // Asked for 1000 steps from position 1, it stops at the last position, 593, and reports the
    // 592 it made.
    EXPECT_EQ(table::MovePosition(p, 1000), 592);
    EXPECT_EQ(table::StepPosition(900, 0), 593);
    // Position 594 is past the end of the order; asking for it gives the record of the last
    // position.
    EXPECT_EQ(table::RecordAt(594), walk.back()) << "never a record outside the table";
    EXPECT_FALSE(table::IndexCounts().Complete);
}

} // namespace
