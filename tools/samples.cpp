// The bundled sample tables of `dbfwrite sample` (Sales and its memo file,
// Wide, Fields40, Empty, and the dBASE II fixture) and the value helpers
// they are made with.
#include "tools/dbfwrite_internal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tools/dbfwriter.h"

namespace dbfwrite {

std::string Format(const char* fmt, double v) {
    std::array<char, 64> buf{};
    std::snprintf(buf.data(), buf.size(), fmt, v);
    return buf.data();
}

// Zero-pads to at least width characters and never cuts to it: Digits(7, 3) gives "007" but
// Digits(12345, 3) gives "12345". A caller filling a fixed field has to keep the number in range.
std::string Digits(long v, int width) {
    std::array<char, 32> buf{};
    std::snprintf(buf.data(), buf.size(), "%0*ld", width, v);
    return buf.data();
}

// Turns a day counted from 0 into YYYYMMDD by taking whole months off the index until the rest
// lies inside one. The year is used only as text: February has 28 days in every year, so index 59
// is 1 March in 1992 too (59 - 31 - 28 = 0, giving "19920301"). The index must lie in 0 to 364.
std::string DateOf(int year, int index) {
    constexpr std::array<int, 12> MonthDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    while (month < 11 && index >= MonthDays[static_cast<std::size_t>(month)])
        index -= MonthDays[static_cast<std::size_t>(month++)];
    return Digits(year, 4) + Digits(month + 1, 2) + Digits(index + 1, 2);
}

namespace {

// Draws all records from one generator, so the draws and their order fix the table: adding,
// dropping or moving one changes the values drawn after it. The draws inside the braces below run
// from left to right, as C++ requires of a braced list.
dbfwriter::Table Sales() {
    constexpr std::array<std::string_view, 24> Customers{
        "Harbor Supply Co.",      "Miller & Sons Hardware", "Blue Ridge Outfitters",
        "Northwind Traders",      "Cascade Office Systems", "Pioneer Feed & Grain",
        "Lakeside Marine",        "Summit Engineering",     "Oak Valley Dairy",
        "Riverside Printing",     "Granite State Tools",    "Redwood Lumber Yard",
        "Prairie Electric Coop",  "Bayview Pharmacy",       "Keystone Auto Parts",
        "Silver Creek Ranch",     "Atlas Moving & Storage", "Greenfield Nurseries",
        "Hudson Valley Textiles", "Copper Kettle Cafe",     "Westgate Dental Group",
        "Iron Horse Machining",   "Maple Leaf Bakery",      "Tri-County Plumbing",
    };
    constexpr std::array<std::string_view, 6> Regions{"North", "South",   "East",
                                                      "West",  "Central", "Export"};
    dbfwriter::Table t;
    t.Version = 0x83; // a memo field: SalesMemos writes the memo file
    t.Year = 93;
    t.Month = 1;
    t.Day = 4;
    // SalesMemos and FillNoteLine cut values out of the finished records by offsets that are sums
    // of these lengths: INVOICE at 0, CUSTOMER at 8, DATE at 40, AMOUNT at 48, NOTES at 59. A
    // changed length or order here needs the same change there.
    t.Fields = {{"INVOICE", 'C', 8, 0}, {"CUSTOMER", 'C', 24, 0}, {"REGION", 'C', 8, 0},
                {"DATE", 'D', 8, 0},    {"AMOUNT", 'N', 10, 2},   {"PAID", 'L', 1, 0},
                {"NOTES", 'M', 10, 0}};
    Generator g{19920504};
    long invoice = 10417;
    int memoBlock = 1;
    for (int r = 0; r < 250; ++r) {
        // Steps of 1 to 3 leave gaps but never repeat a number, and after 250 records it is at
        // most 11167, still five digits.
        invoice += 1 + g.Below(3);
        // Spreads the records over the year: record 100 falls on day 145 or 146, the last on 362
        // or 363, inside DateOf's range. The quotient grows by at least 1 per record, as much as
        // the draw can add, so the dates never run backwards.
        int day = r * 364 / 250 + static_cast<int>(g.Below(2));
        double amount = (1250 + g.Below(998750)) / 100.0;
        // Older invoices are mostly paid; a few logicals were never set.
        std::string paid = g.Below(40) == 0                                           ? "?"
                           : (g.Below(250) < static_cast<std::uint32_t>(250 - r / 2)) ? "T"
                                                                                      : "F";
        std::string notes;
        // About one record in five gets a note. memoBlock starts at 1 because block 0 of the memo
        // file is its header, and it moves on by 1 to 3 after each use, so no two records share a
        // block and some blocks stay unused.
        if (g.Below(5) == 0) {
            notes = std::to_string(memoBlock);
            memoBlock += 1 + static_cast<int>(g.Below(3));
        }
        // The block number is right-aligned in the ten characters of NOTES; an empty value stands
        // for no note, and SalesMemos passes over records whose pointer is blank.
        t.Records.push_back(dbfwriter::RecordOf(
            t, {"92-" + Digits(invoice, 5), std::string(g.Pick(Customers)),
                std::string(g.Pick(Regions)), DateOf(1992, day), Format("%.2f", amount), paid,
                notes.empty() ? std::string{} : std::string(10 - notes.size(), ' ') + notes}));
        t.Deleted.push_back(g.Below(25) == 0);
    }
    return t;
}

dbfwriter::Table Wide() {
    constexpr std::array<std::string_view, 12> Subjects{
        "Annual report of the regional sales offices",
        "Minutes of the board meeting",
        "Inventory count of the central warehouse",
        "Maintenance schedule for the delivery fleet",
        "Customer survey on service and delivery times",
        "Price list for hardware, fasteners and tools",
        "Training plan for new counter staff",
        "Audit notes on accounts receivable",
        "Proposal for a second loading dock",
        "Safety inspection of the machine shop",
        "Budget draft for the coming fiscal year",
        "Correspondence with the county tax office",
    };
    constexpr std::array<std::string_view, 8> Tails{
        ", with tables by region and quarter and a summary for the owners",
        ", including the open points carried over from the last session",
        " and the corrections found in the second count",
        "; draft for comment, not for circulation outside the office",
        ", second edition, revised after the comments of the branch managers",
        "",
        " (short version)",
        ", with the appendix of figures on the last pages and the list of contacts",
    };
    dbfwriter::Table t;
    t.Year = 92;
    t.Month = 6;
    t.Day = 30;
    t.Fields = {
        {"CODE", 'C', 6, 0}, {"TITLE", 'C', 120, 0}, {"PAGES", 'N', 5, 0}, {"ISSUED", 'D', 8, 0}};
    Generator g{120};
    for (int r = 0; r < 40; ++r) {
        // The longest pairing, a subject of 45 characters with a tail of 73, makes 118 and so fits
        // the 120 of TITLE; longer texts added to either list have to keep to that.
        std::string title = std::string(g.Pick(Subjects)) + std::string(g.Pick(Tails));
        t.Records.push_back(dbfwriter::RecordOf(
            t, {"D" + Digits(1001 + r, 5), title, std::to_string(1 + g.Below(240)),
                DateOf(1991 + static_cast<int>(g.Below(2)), static_cast<int>(g.Below(365)))}));
        t.Deleted.push_back(r == 7);
    }
    return t;
}

dbfwriter::Table Fields40() {
    struct Shape {
        char Type;
        std::uint8_t Length;
        std::uint8_t Decimals;
    };
    constexpr std::array<Shape, 8> Shapes{{{'C', 12, 0},
                                           {'N', 8, 2},
                                           {'D', 8, 0},
                                           {'L', 1, 0},
                                           {'C', 20, 0},
                                           {'N', 6, 0},
                                           {'C', 4, 0},
                                           {'M', 10, 0}}};
    constexpr std::array<std::string_view, 10> Words{"alpha", "bravo",   "charlie", "delta",
                                                     "echo",  "foxtrot", "golf",    "hotel",
                                                     "india", "juliet"};
    dbfwriter::Table t;
    t.Year = 92;
    t.Month = 3;
    t.Day = 9;
    for (int i = 0; i < 40; ++i) {
        const Shape& s = Shapes[static_cast<std::size_t>(i) % Shapes.size()];
        t.Fields.push_back({"COL" + Digits(i + 1, 2), s.Type, s.Length, s.Decimals});
    }
    t.Version = 0x83;
    Generator g{40};
    for (int r = 0; r < 30; ++r) {
        std::vector<std::string> values;
        // Each case pushes exactly one value, because RecordOf is given the values by position; a
        // case without one would shift the rest of the record to the wrong fields.
        for (const dbfwriter::Field& f : t.Fields) {
            switch (f.Type) {
            case 'C':
                values.push_back(std::string(g.Pick(Words)) + " " + std::to_string(r + 1));
                break;
            case 'N':
                values.push_back(f.Decimals != 0 ? Format("%.2f", g.Below(100000) / 100.0)
                                                 : std::to_string(g.Below(99999)));
                break;
            case 'D':
                values.push_back(DateOf(1992, static_cast<int>(g.Below(365))));
                break;
            case 'L':
                values.push_back(g.Below(2) != 0 ? "T" : "F");
                break;
            default:
                values.push_back(g.Below(3) == 0 ? "         " + std::to_string(1 + g.Below(9))
                                                 : std::string{});
                break;
            }
        }
        t.Records.push_back(dbfwriter::RecordOf(t, values));
    }
    return t;
}

dbfwriter::Table Empty() {
    dbfwriter::Table t;
    t.Year = 92;
    t.Month = 1;
    t.Day = 2;
    t.Fields = {{"CODE", 'C', 10, 0}, {"NAME", 'C', 30, 0}, {"QTY", 'N', 6, 0}, {"DUE", 'D', 8, 0}};
    return t;
}

// A dBASE II table as old disks hold them: 9 employees in records of 127
// bytes (the deletion mark and 126 bytes of fields), names with ":", C, N
// and L fields, one record deleted, the date bytes 0/0/0.
dbfwriter::Table Dbase2() {
    constexpr std::array<std::string_view, 9> Last{"ANDERSON", "BAKER",  "CARTER", "DUNN",  "ELLIS",
                                                   "FOSTER",   "GARCIA", "HOLMES", "IRVING"};
    constexpr std::array<std::string_view, 9> First{"MARY",  "JOHN",  "LINDA",  "ROBERT", "SUSAN",
                                                    "JAMES", "ELENA", "WALTER", "GRACE"};
    constexpr std::array<std::string_view, 4> Cities{"DENVER", "BOULDER", "PUEBLO", "GREELEY"};
    constexpr std::array<std::string_view, 4> Depts{"ACCOUNTING", "SHIPPING", "SALES", "PERSONNEL"};
    dbfwriter::Table t;
    t.Version = 0x02;
    t.Year = 0;
    t.Month = 0;
    t.Day = 0;
    t.Fields = {{"EMP:NMBR", 'N', 3, 0}, {"LAST", 'C', 20, 0}, {"FIRST", 'C', 15, 0},
                {"ADDR", 'C', 25, 0},    {"CITY", 'C', 15, 0}, {"ZIP:CODE", 'C', 10, 0},
                {"PHONE", 'C', 12, 0},   {"DEPT", 'C', 16, 0}, {"SALARY", 'N', 9, 2},
                {"HIRED:Y", 'L', 1, 0}};
    Generator g{19810401};
    for (std::size_t r = 0; r < Last.size(); ++r) {
        const std::string number = std::to_string(101 + r);
        t.Records.push_back(dbfwriter::RecordOf(
            t, {number, std::string(Last[r]), std::string(First[r]),
                std::to_string(100 + g.Below(900)) + " MAIN ST", std::string(g.Pick(Cities)),
                "80" + Digits(g.Below(1000), 3), "303-555-" + Digits(g.Below(10000), 4),
                std::string(g.Pick(Depts)), Format("%.2f", 9000 + g.Below(30000)),
                g.Below(2) == 0 ? "T" : "F"}));
    }
    // Marks the fifth record only (number 105, ELLIS); the four after it have no entry in the list
    // at all.
    t.Deleted = {false, false, false, false, true};
    return t;
}

// The lines a sales note is made of; "{C}" stands for the customer, "{I}"
// the invoice number, "{A}" its amount and "{D}" its date (MM/DD/YY).
constexpr std::array<std::string_view, 20> NoteLines{
    "Customer asked for delivery to the rear loading dock, not to the shop front.",
    "Called {C} about the open balance; they promised payment by the end of the month.",
    "Partial payment received by check, the remainder is due within 30 days.",
    "Net 30.",
    "Ship together with next week's order.",
    "Discount of 5% agreed on the phone; see the quote of {D} for the terms.",
    "Two cartons damaged in transit and returned; credit note to follow.",
    "Reminder sent.",
    "Invoice {I} re-issued with the corrected address of the accounts office.",
    "Contact: purchasing office, extension 214.",
    "Paid in cash at the counter.",
    "Delivery confirmed by phone.",
    "Second reminder sent; account on hold until invoice {I} is settled in full.",
    "Amount of {A} checked against the delivery note: correct.",
    "Back order: the rest of the goods leaves the warehouse as soon as it arrives.",
    "Copy of the invoice sent by fax to the head office of {C}.",
    "Freight charged separately.",
    "Prices as per the price list of January 1992.",
    "Customer disputes one line item; sales manager to decide.",
    "Tax-exempt: certificate on file.",
};

// Replaces each "{X}" of Line with the record's value.
std::string FillNoteLine(std::string_view line, const std::string& record) {
    // Where the fields lie in a record of Sales() (without the flag).
    struct Hole {
        char Key;
        std::size_t At;
        std::size_t Length;
    };
    constexpr std::array<Hole, 4> Holes{{{'I', 0, 8}, {'C', 8, 24}, {'A', 48, 10}, {'D', 40, 8}}};
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A hole is found only where a whole "{X}" with a known letter stands; the test of i + 2
        // keeps the look ahead inside the line. Other braces are copied as plain text.
        const Hole* hole = nullptr;
        for (const Hole& h : Holes)
            if (line[i] == '{' && i + 2 < line.size() && line[i + 1] == h.Key && line[i + 2] == '}')
                hole = &h;
        if (hole == nullptr) {
            out += line[i];
            continue;
        }
        std::string value = record.substr(hole->At, hole->Length);
        // Works for a blank value too: find_last_not_of then gives npos, and npos + 1 wraps to 0,
        // so everything is erased and the next step gets an empty string.
        value.erase(value.find_last_not_of(' ') + 1);
        value.erase(0, value.find_first_not_of(' '));
        // From "19920504" the pieces at 4, 6 and 2 make "05/04/92". The value must have its eight
        // digits: substr throws when its start lies past the end, as it would for a blank date.
        if (hole->Key == 'D')
            value = value.substr(4, 2) + "/" + value.substr(6, 2) + "/" + value.substr(2, 2);
        if (hole->Key == 'A')
            value = "$" + value;
        out += value;
        i += 2;
    }
    return out;
}

// The memo file of Sales(): a dBASE III .DBT whose block each record's NOTES
// points at holds a short note on that invoice. Its generator is its own, so
// that the table's bytes stay what they were before the notes were written.
std::string SalesMemos(const dbfwriter::Table& t) {
    constexpr std::size_t BlockSize = 512;
    constexpr std::size_t NotesAt = 59; // NOTES, the last field
    // With the two end bytes a note takes at most 482 bytes, less than a block, so it never runs
    // into the block of the next one.
    constexpr std::size_t LongestNote = 480;
    Generator g{19930104};
    std::string out(BlockSize, '\0');
    for (const std::string& record : t.Records) {
        std::string pointer = record.substr(NotesAt, 10);
        // Blank pointers have to be skipped before stoul, which throws when it finds no digits; it
        // does pass over the spaces in front of a number.
        if (pointer.find_first_not_of(' ') == std::string::npos)
            continue;
        std::size_t block = std::stoul(pointer);
        std::array<bool, NoteLines.size()> used{};
        std::string note;
        for (std::uint32_t lines = 1 + g.Below(6); lines > 0; --lines) {
            std::size_t pick = g.Below(static_cast<std::uint32_t>(NoteLines.size()));
            // Steps on from a used line to the next free one, from 19 round to 0, without a
            // further draw. A note takes at most six of the twenty lines, so the search always
            // ends.
            while (used[pick])
                pick = (pick + 1) % NoteLines.size();
            used[pick] = true;
            std::string line = FillNoteLine(NoteLines[pick], record) + "\r\n";
            // Ends the note at the first line that would go over the limit instead of trying a
            // shorter one. A single line is far below 480 bytes, so at least one gets in.
            if (note.size() + line.size() > LongestNote)
                break;
            note += line;
        }
        // At its pointer's block: the next pointer is at least one block on,
        // and a note with its 0x1A 0x1A fits in one.
        out.resize(std::max(out.size(), (block + 1) * BlockSize), '\0');
        note += "\x1A\x1A";
        // The replaced range is as long as the note, so nothing behind it moves and the rest of
        // the block stays zero. A pointer of 3 needs a file of at least 2048 bytes and puts its
        // note at 1536.
        out.replace(block * BlockSize, note.size(), note);
    }
    // The first four bytes give the next free block, lowest byte first: a file whose last note is
    // in block 5 has 3072 bytes, so 6 is written as 06 00 00 00.
    std::uint32_t next = static_cast<std::uint32_t>(out.size() / BlockSize);
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = static_cast<char>((next >> (8 * i)) & 0xFF);
    return out;
}

struct Sample {
    std::string_view Name;
    dbfwriter::Table (*Make)();
    // The memo file DIR/NAME.dbt from the table; none when null.
    std::string (*MakeMemos)(const dbfwriter::Table&);
    // Among "all", the tables of samples/; the others are test fixtures.
    bool InAll;
};

constexpr std::array<Sample, 5> Samples{{
    {"sales", Sales, SalesMemos, true},
    {"wide", Wide, nullptr, true},
    {"fields40", Fields40, nullptr, true},
    {"empty", Empty, nullptr, true},
    {"dbase2", Dbase2, nullptr, false},
}};

} // namespace

// Writes the named sample, or each one marked InAll for "all", and returns 0 when done. The first
// failed write ends the run with 1 and leaves the files written before it in place.
int WriteSamples(std::string_view name, const std::string& dir) {
    bool any = false;
    for (const Sample& s : Samples) {
        if (name == "all" ? !s.InAll : name != s.Name)
            continue;
        any = true;
        std::string path = dir + "/" + std::string(s.Name) + ".dbf";
        // Made once and used for both files, since the memo blocks are placed by the pointers in
        // this very table.
        dbfwriter::Table t = s.Make();
        if (!dbfwriter::WriteFile(path, t)) {
            std::fprintf(stderr, "dbfwrite: cannot write %s: %s\n", path.c_str(),
                         std::strerror(errno));
            return 1;
        }
        path = dir + "/" + std::string(s.Name) + ".dbt";
        if (s.MakeMemos != nullptr && !dbfwriter::WriteBytes(path, s.MakeMemos(t))) {
            std::fprintf(stderr, "dbfwrite: cannot write %s: %s\n", path.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    return any ? 0 : Usage("unknown sample name");
}

} // namespace dbfwrite
