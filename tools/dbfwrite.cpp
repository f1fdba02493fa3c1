// dbfwrite: writes the bundled sample tables (and the memo file of the one
// with memos), or large generated tables for the benchmarks and tests,
// through the table writer.
#include "tools/dbfwriter.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// Both --help (on stdout) and every usage error (on stderr) print this text whole. The ranges it
// states are enforced separately, by the limits main passes to ParseNumber and by the checks in
// WriteGrid, so a changed limit has to be changed in both places.
constexpr std::string_view HelpText =
    "Usage:\n"
    "  dbfwrite sample NAME DIR\n"
    "      Write the bundled sample NAME (sales, wide, fields40, empty, or all)\n"
    "      as DIR/NAME.dbf; sales also writes its memo file DIR/sales.dbt.\n"
    "  dbfwrite grid PATH RECORDS FIELDS WIDTH [--sparse]\n"
    "      Write a table of RECORDS records (0 to 2147483647) with FIELDS\n"
    "      character fields F1, F2, ... of WIDTH bytes each (1 to 255; the\n"
    "      record, flag included, at most 32767 bytes). Field c of record r\n"
    "      holds \"r.c\" padded with blanks (cut to WIDTH), so that records\n"
    "      can be told apart. Records are streamed, never held in memory.\n"
    "      With --sparse only the first and the last 1000 records are written\n"
    "      and the file is extended over the gap (a hole that reads as NUL\n"
    "      bytes), so a table of many gigabytes costs almost no disk.\n"
    "  dbfwrite vfp PATH RECORDS\n"
    "      Write a Visual FoxPro table (version 0x30) of RECORDS records (0 to\n"
    "      2147483647) with NAME C(20), QTY I(4), PRICE Y(8), RATE B(8,2) and\n"
    "      STAMP T(8). Record r holds NAME \"Item r\", QTY r, PRICE r x 1.25,\n"
    "      RATE r / 7 and STAMP 2000-01-01 00:00:00 plus r minutes and r mod 60\n"
    "      seconds; the last record's NAME is \"QUUX\", which no other record\n"
    "      holds. Records are streamed, never held in memory.\n"
    "  dbfwrite memo PATH BYTES [--dbase3]\n"
    "      Write a dBASE IV table (version 0x8B) PATH.dbf of two records, CODE\n"
    "      C(10) and NOTES M(10), and its memo file PATH.dbt (512-byte blocks):\n"
    "      record 1's memo is a text of BYTES bytes (0 to 4294967287; lines of\n"
    "      words ending in LF, some longer than 200 characters), record 2's a\n"
    "      text of 1024 bytes. The text is streamed, never held in memory.\n"
    "      With --dbase3 the table is dBASE III (0x83) and its memos have no\n"
    "      length, only their end marks 0x1A 0x1A.\n"
    "  dbfwrite csv PATH RECORDS\n"
    "      Write a dBASE III table (version 0x03) of RECORDS records (0 to\n"
    "      2147483647) of 71 bytes: NAME C(20) (a few with a comma or a double\n"
    "      quote), CITY C(16), AMOUNT N(12,2), DAY D(8), PAID L(1), CODE N(13),\n"
    "      each record's values derived from its number. Records are streamed.\n"
    "  dbfwrite --help\n"
    "Exit status: 0 on success, 1 on a write failure, 2 on a usage error.\n";

// A small deterministic generator, so every run writes the same samples.
struct Generator {
    // The state is the whole seed: equal starting values give equal sequences. Each draw advances
    // it, so adding, removing or reordering a draw changes all values drawn after it.
    std::uint32_t State;
    std::uint32_t Next() {
        // Unsigned arithmetic wraps modulo 2^32, which this recurrence relies on.
        State = State * 1103515245u + 12345u;
        // Drops the low 8 bits, whose patterns repeat soonest in a generator with a power-of-two
        // modulus, and returns the upper 24: a value from 0 to 16777215.
        return (State >> 8) & 0xFFFFFF;
    }
    // Gives 0 to n - 1. n must not be zero, and above 2^24 the higher values could not come up,
    // since Next yields 24 bits.
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }
    template <typename T, std::size_t N>
    const T& Pick(const std::array<T, N>& items) {
        // Costs one draw whatever the array's size. The reference points into the caller's array,
        // so that array must outlive its use.
        return items[Below(static_cast<std::uint32_t>(N))];
    }
};

// fmt must hold exactly one conversion for a double, such as "%.2f". A result of more than 63
// characters would be cut by snprintf.
std::string Format(const char* fmt, double v) {
    std::array<char, 64> buf{};
    std::snprintf(buf.data(), buf.size(), fmt, v);
    return buf.data();
}

// Pads with zeros to at least width characters: Digits(7, 2) is "07". A longer number is not cut,
// so the caller has to know that its value fits the field.
std::string Digits(long v, int width) {
    std::array<char, 32> buf{};
    std::snprintf(buf.data(), buf.size(), "%0*ld", width, v);
    return buf.data();
}

// The calendar date of day Index (0-based) of a year that is not a leap year.
std::string DateOf(int year, int index) {
    constexpr std::array<int, 12> MonthDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    // Takes off whole months until the rest lies within one. Index 59: minus 31 leaves 28, minus
    // 28 leaves 0 with month at 2, which gives "0301". The test against 11 stops at December, so
    // the table is not read past its end.
    while (month < 11 && index >= MonthDays[static_cast<std::size_t>(month)])
        index -= MonthDays[static_cast<std::size_t>(month++)];
    return Digits(year, 4) + Digits(month + 1, 2) + Digits(index + 1, 2);
}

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
    // The version, the NOTES field and the pointers made below belong together with the file
    // SalesMemos builds; changing one of them alone would leave table and memo file at odds.
    t.Version = 0x83; // a memo field: SalesMemos writes the memo file
    t.Year = 93;
    t.Month = 1;
    t.Day = 4;
    // FillNoteLine and SalesMemos find values by fixed offsets that follow from these widths
    // (INVOICE at 0, CUSTOMER at 8, DATE at 40, AMOUNT at 48, NOTES at 59). A change of width or
    // order here must be carried over there.
    t.Fields = {{"INVOICE", 'C', 8, 0}, {"CUSTOMER", 'C', 24, 0}, {"REGION", 'C', 8, 0},
                {"DATE", 'D', 8, 0},    {"AMOUNT", 'N', 10, 2},   {"PAID", 'L', 1, 0},
                {"NOTES", 'M', 10, 0}};
    Generator g{19920504};
    long invoice = 10417;
    // Block 0 of the memo file is its header, so the first note goes to block 1.
    int memoBlock = 1;
    for (int r = 0; r < 250; ++r) {
        // Rises by 1 to 3, so numbers are unique and ascending with gaps. After 250 records the
        // number is at most 10417 + 750 = 11167, still five digits, and "92-" plus five digits
        // fills INVOICE's 8 bytes.
        invoice += 1 + g.Below(3);
        // Spreads the records over the year in nearly ascending order. The last one, r = 249, gets
        // 249 * 364 / 250 = 362 plus 0 or 1, which stays below DateOf's limit of 365.
        int day = r * 364 / 250 + static_cast<int>(g.Below(2));
        // Drawn in cents, 1250 to 999999, so amounts run from 12.50 to 9999.99.
        double amount = (1250 + g.Below(998750)) / 100.0;
        // Older invoices are mostly paid; a few logicals were never set.
        std::string paid = g.Below(40) == 0                                           ? "?"
                           : (g.Below(250) < static_cast<std::uint32_t>(250 - r / 2)) ? "T"
                                                                                      : "F";
        std::string notes;
        // About one record in five gets a note. The pointer advances by 1 to 3 blocks, so pointers
        // are distinct and ascending, some blocks stay unused, and each note has at least one
        // whole block to itself.
        if (g.Below(5) == 0) {
            notes = std::to_string(memoBlock);
            memoBlock += 1 + static_cast<int>(g.Below(3));
        }
        // The braces matter: a braced list is evaluated from left to right, so the customer is
        // drawn before the region on every compiler. The memo pointer is set right-aligned in its
        // 10 columns, and a record without a note passes an empty text.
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
    // TITLE is sized for the longest pairing of a subject and a tail, 45 + 73 = 118 characters.
    // Longer texts in the two lists above would need a wider field.
    t.Fields = {
        {"CODE", 'C', 6, 0}, {"TITLE", 'C', 120, 0}, {"PAGES", 'N', 5, 0}, {"ISSUED", 'D', 8, 0}};
    Generator g{120};
    for (int r = 0; r < 40; ++r) {
        std::string title = std::string(g.Pick(Subjects)) + std::string(g.Pick(Tails));
        t.Records.push_back(dbfwriter::RecordOf(
            t, {"D" + Digits(1001 + r, 5), title, std::to_string(1 + g.Below(240)),
                DateOf(1991 + static_cast<int>(g.Below(2)), static_cast<int>(g.Below(365)))}));
        // Exactly one record, the eighth, is marked deleted, so the sample has a deleted record at
        // a known place.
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
    // The shapes repeat every 8 fields, so the 40 columns are five equal groups of 69 bytes:
    // COL01, COL09, COL17 and so on are all C(12), and COL08, COL16 and so on are memo fields.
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
        // Values are made in field order, each from the field's type alone, so a changed list of
        // shapes also changes which draw lands in which column.
        for (const dbfwriter::Field& f : t.Fields) {
            switch (f.Type) {
            case 'C':
                values.push_back(std::string(g.Pick(Words)) + " " + std::to_string(r + 1));
                break;
            case 'N':
                // With decimals the value is 0.00 to 999.99, otherwise a whole number from 0 to
                // 99998; both fit the widths 8 and 6 given above.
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
                // Reached by the memo shape only. About one in three holds a pointer from 1 to 9,
                // nine blanks and a digit filling the 10 columns; the others are empty.
                values.push_back(g.Below(3) == 0 ? "         " + std::to_string(1 + g.Below(9))
                                                 : std::string{});
                break;
            }
        }
        t.Records.push_back(dbfwriter::RecordOf(t, values));
    }
    return t;
}

// Has fields but no records, the case of a table that is all header.
dbfwriter::Table Empty() {
    dbfwriter::Table t;
    t.Year = 92;
    t.Month = 1;
    t.Day = 2;
    t.Fields = {{"CODE", 'C', 10, 0}, {"NAME", 'C', 30, 0}, {"QTY", 'N', 6, 0}, {"DUE", 'D', 8, 0}};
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
    // Sums of the widths in Sales(): INVOICE 0 to 7, CUSTOMER 8 to 31, REGION 32 to 39, DATE 40 to
    // 47, AMOUNT 48 to 57.
    constexpr std::array<Hole, 4> Holes{{{'I', 0, 8}, {'C', 8, 24}, {'A', 48, 10}, {'D', 40, 8}}};
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const Hole* hole = nullptr;
        // Matches only a complete "{X}" with a known key; the bound on i + 2 keeps the look-ahead
        // inside the line. A brace that starts anything else is copied as it stands.
        for (const Hole& h : Holes)
            if (line[i] == '{' && i + 2 < line.size() && line[i + 1] == h.Key && line[i + 2] == '}')
                hole = &h;
        if (hole == nullptr) {
            out += line[i];
            continue;
        }
        std::string value = record.substr(hole->At, hole->Length);
        // Trims the field's padding on both sides. For an all-blank field find_last_not_of returns
        // npos, and npos + 1 wraps to 0, so the whole value is erased; the next line then works on
        // an empty string without harm.
        value.erase(value.find_last_not_of(' ') + 1);
        value.erase(0, value.find_first_not_of(' '));
        // Needs the eight digits YYYYMMDD: "19920315" becomes "03/15/92". A blank date would make
        // substr throw, but Sales() gives each record a date.
        if (hole->Key == 'D')
            value = value.substr(4, 2) + "/" + value.substr(6, 2) + "/" + value.substr(2, 2);
        if (hole->Key == 'A')
            value = "$" + value;
        out += value;
        // Skips the key and the closing brace; the loop's own increment passes the opening one.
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
    // Leaves room for the two end marks: 480 + 2 bytes is within the 512 of a block. Line ends
    // count towards the 480.
    constexpr std::size_t LongestNote = 480;
    Generator g{19930104};
    // Starts with the header block alone, filled with NUL; its first four bytes are set at the
    // end, when the file's size is known.
    std::string out(BlockSize, '\0');
    for (const std::string& record : t.Records) {
        std::string pointer = record.substr(NotesAt, 10);
        // A blank pointer means no note. Skipping it here also keeps stoul from throwing on a text
        // without digits.
        if (pointer.find_first_not_of(' ') == std::string::npos)
            continue;
        std::size_t block = std::stoul(pointer);
        std::array<bool, NoteLines.size()> used{};
        std::string note;
        // One to six lines are aimed at. The count is drawn once, and a line that would overrun
        // the limit ends the note early instead of being replaced by a shorter one.
        for (std::uint32_t lines = 1 + g.Below(6); lines > 0; --lines) {
            std::size_t pick = g.Below(static_cast<std::uint32_t>(NoteLines.size()));
            // Steps on, wrapping at the end of the list, to a line this note has not used yet. At
            // most 6 of the 20 are taken, so a free one is always found.
            while (used[pick])
                pick = (pick + 1) % NoteLines.size();
            used[pick] = true;
            std::string line = FillNoteLine(NoteLines[pick], record) + "\r\n";
            if (note.size() + line.size() > LongestNote)
                break;
            note += line;
        }
        // At its pointer's block: the next pointer is at least one block on,
        // and a note with its 0x1A 0x1A fits in one.
        out.resize(std::max(out.size(), (block + 1) * BlockSize), '\0');
        note += "\x1A\x1A";
        // Replaces as many bytes as it inserts, so later blocks do not move.
        out.replace(block * BlockSize, note.size(), note);
    }
    // The header's first four bytes give the next free block, low byte first. If the last note is
    // in block 100, the file is 101 blocks long and the value is 101.
    std::uint32_t next = static_cast<std::uint32_t>(out.size() / BlockSize);
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = static_cast<char>((next >> (8 * i)) & 0xFF);
    return out;
}

// One entry is all a new sample needs: Name is both what the user types and the stem of the file
// names, and WriteSamples walks the list in order.
struct Sample {
    std::string_view Name;
    dbfwriter::Table (*Make)();
    // The memo file DIR/NAME.dbt from the table; none when null.
    std::string (*MakeMemos)(const dbfwriter::Table&);
};

constexpr std::array<Sample, 4> Samples{{
    {"sales", Sales, SalesMemos},
    {"wide", Wide, nullptr},
    {"fields40", Fields40, nullptr},
    {"empty", Empty, nullptr},
}};

// Returns the exit status for a usage error, so that callers can write "return Usage(...)". The
// lengths are passed to printf because a string_view need not end in NUL.
int Usage(std::string_view why) {
    std::fprintf(stderr, "dbfwrite: %.*s\n\n%.*s", static_cast<int>(why.size()), why.data(),
                 static_cast<int>(HelpText.size()), HelpText.data());
    return 2;
}

// Stops at the first file that cannot be written; with "all", the samples before it stay on disk.
// A name that matches no entry leaves any false and ends as a usage error.
int WriteSamples(std::string_view name, const std::string& dir) {
    bool any = false;
    for (const Sample& s : Samples) {
        if (name != "all" && name != s.Name)
            continue;
        any = true;
        std::string path = dir + "/" + std::string(s.Name) + ".dbf";
        // Kept in a variable because the memo maker reads the pointers and values out of the very
        // records just written.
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

// Accepts the text only if all of it is one decimal number within low to high, both included;
// "12x" and an empty text fail. On failure out keeps its old value.
bool ParseNumber(const char* text, long long low, long long high, long long& out) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like an error.
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high)
        return false;
    out = v;
    return true;
}

// Fills Record (flag included) with record R's bytes.
void GridRecord(long long r, long long fields, long long width, std::string& record) {
    record.assign(record.size(), ' ');
    std::array<char, 48> cell{};
    for (long long c = 0; c < fields; ++c) {
        // Columns are numbered from 1: record 12's first field holds "12.1", which a WIDTH of 3
        // cuts to "12.". Two 64-bit numbers and the dot fit in 48 bytes.
        int n = std::snprintf(cell.data(), cell.size(), "%lld.%lld", r, c + 1);
        std::size_t len =
            std::min<std::size_t>(static_cast<std::size_t>(n), static_cast<std::size_t>(width));
        // Copies the characters without snprintf's closing NUL; the byte after them stays a blank
        // or belongs to the next field.
        std::memcpy(record.data() + 1 + c * width, cell.data(), len);
    }
}

// Writes at an absolute offset and leaves the file position alone, so pieces may lie apart and the
// space between them becomes a hole. On false, errno tells why when pwrite itself failed. Empty
// bytes write nothing and succeed.
bool WriteAt(int fd, const std::string& bytes, long long offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped, and a
        // call interrupted by a signal is repeated.
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + static_cast<long long>(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Always returns false, which lets callers write "ok || CannotWrite(path) ? 0 : 1": the message is
// printed only on failure, and the status then becomes 1. It reads errno, so it should come soon
// after the failed call.
bool CannotWrite(const std::string& path) {
    std::fprintf(stderr, "dbfwrite: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

// Empties an existing file. The caller owns the descriptor and must close it. A negative result
// has been reported already, so callers just return.
int CreateFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        std::fprintf(stderr, "dbfwrite: cannot create %s: %s\n", path.c_str(),
                     std::strerror(errno));
    return fd;
}

// Writes T's header (its fields; its records are not written) for Records
// records to Path, then the records as Fill(r, record) lays out record r
// (1-based; the record holds its flag, preset to a blank, and is otherwise
// as the last call left it) in chunks of about 1 MiB, then the 0x1A. With
// Sparse only the first and the last Edge records are written and the file
// is extended over the gap. 0 on success, 1 on a failure (reported).
template <typename Fill>
int WriteRecords(const std::string& path, dbfwriter::Table t, long long records, bool sparse,
                 Fill fill) {
    // t is the function's own copy, so it can be stripped to a header here while the caller's
    // table stays whole; WriteCsvTable's callback goes on using its own.
    t.Records.clear();
    t.RecordCount = static_cast<std::int32_t>(records);
    // The end mark belongs after the streamed records, so it is left out of these bytes and
    // written at the end.
    t.EndOfFileMarker = false;
    std::string header = dbfwriter::Bytes(t);
    // Starts at 1 for the deletion flag in front of the fields.
    long long recordLength = 1;
    for (const dbfwriter::Field& f : t.Fields)
        recordLength += f.Length;

    int fd = CreateFile(path);
    if (fd < 0)
        return 1;
    long long headerLength = static_cast<long long>(header.size());
    bool ok = WriteAt(fd, header, 0);

    constexpr long long Edge = 1000;
    std::string record(static_cast<std::size_t>(recordLength), ' ');
    std::string chunk;
    long long chunkStart = 0;
    auto flush = [&] {
        // Places the chunk by the number of its first record, so it has to hold consecutive
        // records. After a failure ok stays false and nothing more is written.
        ok = ok && WriteAt(fd, chunk, headerLength + chunkStart * recordLength);
        chunk.clear();
    };
    for (long long r = 0; r < records && ok; ++r) {
        // With 5000 records, r = 0 to 999 are written, then r jumps to 4000 and the rest follows
        // up to 4999. With 2000 or fewer the two ends meet, so there is nothing to skip. The flush
        // has to come first, as a chunk cannot span the gap.
        if (sparse && r == Edge && records > 2 * Edge) {
            flush();
            r = records - Edge;
        }
        if (chunk.empty())
            chunkStart = r;
        fill(r + 1, record);
        chunk += record;
        // Checked after a whole record was added, so a chunk never splits a record and may exceed
        // 1 MiB by less than one.
        if (chunk.size() >= (1u << 20))
            flush();
    }
    if (!chunk.empty())
        flush();
    // Computed in 64 bits: 2147483647 records of 32767 bytes come to about 7 x 10^13, far beyond
    // 32 bits. With no records this is the end of the header.
    long long end = headerLength + records * recordLength;
    ok = ok && WriteAt(fd, std::string(1, '\x1A'), end) && ::ftruncate(fd, end + 1) == 0;
    // close can report a write error that was held back until then, so its result counts as well.
    if (::close(fd) != 0)
        ok = false;
    return ok || CannotWrite(path) ? 0 : 1;
}

int WriteGrid(const std::string& path, long long records, long long fields, long long width,
              bool sparse) {
    // A header takes 32 bytes for each field and 33 besides: 1022 fields make 32737 bytes, 1023
    // would make 32769. This is where main's limit of 1022 comes from.
    if ((fields * 32 + 33) > 32767)
        return Usage("too many fields for a header of at most 32767 bytes");
    // The 1 is the flag: 128 fields of 255 bytes make 32641 and pass, 129 make 32896 and do not.
    if (1 + fields * width > 32767)
        return Usage("FIELDS x WIDTH makes a record longer than 32767 bytes");
    dbfwriter::Table t;
    for (long long c = 0; c < fields; ++c)
        t.Fields.push_back(
            {"F" + std::to_string(c + 1), 'C', static_cast<std::uint16_t>(width), 0});
    return WriteRecords(path, t, records, sparse, [&](long long r, std::string& record) {
        GridRecord(r, fields, width, record);
    });
}

// Copies Bytes into Record at At.
void Put(std::string& record, std::size_t at, const std::string& bytes) {
    std::memcpy(record.data() + at, bytes.data(), bytes.size());
}

int WriteVfp(const std::string& path, long long records) {
    constexpr std::uint8_t Binary = 0x04; // as Visual FoxPro marks its binary fields
    dbfwriter::Table t;
    t.Version = 0x30;
    t.Year = 24;
    t.Month = 6;
    t.Day = 30;
    t.LanguageDriver = 0x03; // code page 1252
    t.Fields = {{"NAME", 'C', 20, 0, 0},
                {"QTY", 'I', 4, 0, Binary},
                {"PRICE", 'Y', 8, 4, Binary},
                {"RATE", 'B', 8, 2, Binary},
                {"STAMP", 'T', 8, 0, Binary}};
    const std::int32_t firstDay = dbfwriter::JulianDay(2000, 1, 1);
    return WriteRecords(path, t, records, false, [&](long long r, std::string& record) {
        // The marker stands in the last record only, so a search for it has to go through the
        // whole table. With a single record, that record is the marker.
        std::string name = r == records ? "QUUX" : "Item " + std::to_string(r);
        // Pads to the field's width; the longest name, "Item 2147483647", has 15 characters.
        name.resize(20, ' ');
        // The offsets below are running sums of the widths above, plus 1 for the flag: 1, 21, 25,
        // 33 and 41, in a record of 49 bytes. They have to follow any change to the fields.
        Put(record, 1, name);
        Put(record, 21, dbfwriter::Int32Le(static_cast<std::int32_t>(r)));
        // Currency is stored as a whole number of ten-thousandths, so 1.25 is 12500; record 2
        // holds 25000, which is 2.50.
        Put(record, 25, dbfwriter::CurrencyLe(r * 12500));
        Put(record, 33, dbfwriter::DoubleLe(static_cast<double>(r) / 7.0));
        Put(record, 41,
            dbfwriter::DateTimeLe(firstDay + static_cast<std::int32_t>(r / 1440),
                                  static_cast<std::int32_t>(r % 1440 * 60000 + r % 60 * 1000)));
    });
}

int WriteCsvTable(const std::string& path, long long records) {
    constexpr std::array<std::string_view, 16> FirstNames{
        "Anna",   "Bernd", "Clara", "David", "Elena", "Frank", "Greta", "Hans",
        "Ingrid", "Jonas", "Karin", "Lukas", "Maria", "Nils",  "Olga",  "Peter"};
    constexpr std::array<std::string_view, 16> LastNames{
        "Adler",  "Becker", "Hoffmann", "Koch", "Lang",  "Meyer",  "Neumann", "Richter",
        "Schulz", "Wagner", "Weber",    "Wolf", "Braun", "Keller", "Vogel",   "Zimmer"};
    constexpr std::array<std::string_view, 12> Cities{
        "Berlin",  "Hamburg", "Munich",  "Cologne",   "Frankfurt", "Stuttgart",
        "Leipzig", "Dresden", "Hanover", "Nuremberg", "Bremen",    "Duisburg"};
    dbfwriter::Table t;
    t.Year = 124;
    t.Month = 6;
    t.Day = 30;
    t.Fields = {{"NAME", 'C', 20, 0}, {"CITY", 'C', 16, 0}, {"AMOUNT", 'N', 12, 2},
                {"DAY", 'D', 8, 0},   {"PAID", 'L', 1, 0},  {"CODE", 'N', 13, 0}};
    return WriteRecords(path, t, records, false, [&](long long r, std::string& record) {
        // Each record's own generator: its values depend on its number only.
        Generator g{static_cast<std::uint32_t>(r) * 2654435761u ^ 0x5EEDu};
        std::string first(g.Pick(FirstNames));
        std::string last(g.Pick(LastNames));
        // About one name in 16 has a comma, one in 32 a double quote.
        std::uint32_t shape = g.Below(32);
        // Shapes 0 and 1 give "Adler, Anna", shape 2 gives the first two letters as a quoted
        // nickname. The longest such name, Ingrid "In" Hoffmann, has exactly NAME's 20 characters,
        // so longer names in the lists would not fit.
        std::string name = shape < 2   ? last + ", " + first
                           : shape < 3 ? first + " \"" + first.substr(0, 2) + "\" " + last
                                       : first + " " + last;
        std::vector<std::string> values{
            name,
            std::string(g.Pick(Cities)),
            Format("%.2f", (static_cast<double>(g.Below(10000000)) - 1000000.0) / 100.0),
            DateOf(2015 + static_cast<int>(g.Below(10)), static_cast<int>(g.Below(365))),
            g.Below(3) != 0 ? "T" : "F",
            std::to_string(1000000000000LL + r * 7919 % 9000000000000LL)};
        // RecordOf's bytes hold no flag, so they go in at 1, behind the blank that WriteRecords
        // preset.
        Put(record, 1, dbfwriter::RecordOf(t, values));
    });
}

// The words of the memo texts.
constexpr std::array<std::string_view, 24> MemoWords{
    "the",      "order", "arrived", "late",  "and",      "was",     "checked",   "against",
    "delivery", "note",  "by",      "staff", "of",       "central", "warehouse", "before",
    "invoice",  "went",  "out",     "to",    "customer", "with",    "prices",    "agreed"};

// An endless text of words in lines ending in LF, one line in five longer
// than 200 characters, given out a piece at a time.
struct MemoText {
    // Seeded by the owner before the first call to Next; the text depends on this seed alone.
    Generator Words{0};
    std::string Line;
    std::size_t Used = 0;
    std::uint32_t LineCount = 0;

    void NextLine() {
        bool longLine = LineCount++ % 5 == 4;
        // The target is a minimum: words are added until it is reached. Long lines therefore have
        // at least 201 characters, while short ones aim at 20 to 79 and end below 90.
        std::size_t target = longLine ? 201 + Words.Below(120) : 20 + Words.Below(60);
        Line.clear();
        while (Line.size() < target) {
            if (!Line.empty())
                Line += ' ';
            Line += Words.Pick(MemoWords);
        }
        Line += '\n';
        Used = 0;
    }

    // Appends the text's next N bytes to Out.
    void Next(std::size_t n, std::string& out) {
        while (n > 0) {
            if (Used == Line.size())
                NextLine();
            std::size_t take = std::min(n, Line.size() - Used);
            out.append(Line, Used, take);
            Used += take;
            n -= take;
        }
    }
};

// Writes the next Bytes bytes of Text to Fd at At in chunks of 1 MiB, the
// last byte a LF.
bool StreamText(int fd, long long at, unsigned long long bytes, MemoText& text) {
    constexpr unsigned long long Chunk = 1u << 20;
    std::string chunk;
    bool ok = true;
    // The step reads chunk's size after the body has run, so chunk must not be cleared before the
    // next round begins.
    for (unsigned long long done = 0; done < bytes && ok; done += chunk.size()) {
        chunk.clear();
        text.Next(static_cast<std::size_t>(std::min(Chunk, bytes - done)), chunk);
        if (done + chunk.size() == bytes)
            chunk.back() = '\n';
        ok = WriteAt(fd, chunk, at + static_cast<long long>(done));
    }
    return ok;
}

// The memo table of `dbfwrite memo`: dBASE IV (a length before each memo)
// or, with Dbase3, dBASE III (each memo ended by 0x1A 0x1A, no length).
int WriteMemoTable(const std::string& path, unsigned long long bytes, bool dbase3) {
    constexpr std::uint16_t BlockSize = 512;
    // dBASE IV: FF FF 08 00 and the length before the text; dBASE III: the
    // two end marks after it.
    const unsigned long long markSize = dbase3 ? 0 : 8;
    const unsigned long long endSize = dbase3 ? 2 : 0;
    constexpr std::size_t SecondSize = 1024;
    MemoText text;
    text.Words.State = 1024;
    std::string second;
    // Drawn before the long text, so record 2's memo is the same for any BYTES, and record 1's
    // continues the stream from there.
    text.Next(SecondSize, second);
    second.back() = '\n';

    // Record 1's memo at block 1, record 2's at the first block after it;
    // the header and record 2's memo as the writer lays them out.
    std::uint32_t secondBlock =
        static_cast<std::uint32_t>(1 + (markSize + bytes + endSize + BlockSize - 1) / BlockSize);
    // A memo file holding only the short text is built in memory and taken apart: its header and
    // its memo are reused, so only the long text has to be streamed.
    dbfwriter::MemoFile small =
        dbase3 ? dbfwriter::DbtIII({second}) : dbfwriter::DbtIV({second}, BlockSize);
    std::string header = small.Bytes.substr(0, BlockSize);
    std::string secondMemo = small.Bytes.substr(BlockSize);
    std::uint32_t nextFree =
        secondBlock + static_cast<std::uint32_t>(secondMemo.size() / BlockSize);
    // In dBASE IV these are the 8 bytes in front of the short memo, whose mark is kept and whose
    // length is replaced below. In dBASE III the string is empty, and writing it does nothing.
    std::string first = small.Bytes.substr(BlockSize, markSize);
    for (std::size_t i = 0; i < 4; ++i) {
        header[i] = static_cast<char>((nextFree >> (8 * i)) & 0xFF);
        // The length counts its own 8 bytes: a text of 1000 bytes stores 1008, as F0 03 00 00. The
        // largest BYTES main accepts, 4294967287, plus 8 is 4294967295, the most that four bytes
        // hold.
        if (!dbase3)
            first[4 + i] = static_cast<char>(((bytes + markSize) >> (8 * i)) & 0xFF);
    }

    std::string dbtPath = path + ".dbt";
    int fd = CreateFile(dbtPath);
    if (fd < 0)
        return 1;
    long long secondAt = static_cast<long long>(secondBlock) * BlockSize;
    const std::string endMarks(endSize, '\x1A');
    // The first step to fail stops the chain. Whatever lies between the long memo's end and the
    // second one's block is never written and reads as NUL; ftruncate then sets the file's end
    // behind the second memo.
    bool ok = WriteAt(fd, header, 0) && WriteAt(fd, first, BlockSize) &&
              StreamText(fd, BlockSize + static_cast<long long>(markSize), bytes, text) &&
              WriteAt(fd, endMarks, BlockSize + static_cast<long long>(markSize + bytes)) &&
              WriteAt(fd, secondMemo, secondAt) &&
              ::ftruncate(fd, secondAt + static_cast<long long>(secondMemo.size())) == 0;
    if (::close(fd) != 0)
        ok = false;
    // Returns before the table is written, so a failed run does not go on to write a .dbf pointing
    // into an incomplete memo file.
    if (!ok)
        return CannotWrite(dbtPath) ? 0 : 1;

    dbfwriter::Table t;
    t.Version = dbase3 ? 0x83 : 0x8B;
    t.Year = 124;
    t.Month = 6;
    t.Day = 30;
    t.Fields = {{"CODE", 'C', 10, 0}, {"NOTES", 'M', 10, 0}};
    // These pointers have to agree with the offsets used above: the long memo at block 1, the
    // short one at secondBlock.
    t.Records = {dbfwriter::RecordOf(t, {"LONG", dbfwriter::MemoPointer(1)}),
                 dbfwriter::RecordOf(t, {"SHORT", dbfwriter::MemoPointer(secondBlock)})};
    std::string dbfPath = path + ".dbf";
    return dbfwriter::WriteFile(dbfPath, t) || CannotWrite(dbfPath) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Views of the arguments without the program name, so args[n] is argv[n + 1]. They are
    // converted to strings wherever a path is needed.
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage("no command given");
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fwrite(HelpText.data(), 1, HelpText.size(), stdout);
        return 0;
    }
    if (args[0] == "sample") {
        if (args.size() != 3)
            return Usage("sample takes NAME and DIR");
        return WriteSamples(args[1], std::string(args[2]));
    }
    if (args[0] == "grid") {
        // A sixth word that is not exactly --sparse leaves this false, and the count check below
        // then rejects the command.
        bool sparse = args.size() == 6 && args[5] == "--sparse";
        if (args.size() != 5 && !sparse)
            return Usage("grid takes PATH RECORDS FIELDS WIDTH [--sparse]");
        long long records = 0;
        long long fields = 0;
        long long width = 0;
        // Takes argv instead of args because strtoll needs a text that ends in NUL; argv[3] is
        // args[2]. The product of FIELDS and WIDTH is checked later, in WriteGrid, before any file
        // is created.
        if (!ParseNumber(argv[3], 0, 2147483647, records) ||
            !ParseNumber(argv[4], 1, 1022, fields) || !ParseNumber(argv[5], 1, 255, width))
            return Usage("RECORDS, FIELDS or WIDTH out of range");
        return WriteGrid(std::string(args[1]), records, fields, width, sparse);
    }
    if (args[0] == "vfp" || args[0] == "csv") {
        if (args.size() != 3)
            return Usage("vfp and csv take PATH RECORDS");
        long long records = 0;
        if (!ParseNumber(argv[3], 0, 2147483647, records))
            return Usage("RECORDS out of range");
        return args[0] == "vfp" ? WriteVfp(std::string(args[1]), records)
                                : WriteCsvTable(std::string(args[1]), records);
    }
    if (args[0] == "memo") {
        // As with --sparse, a wrong fourth word leaves this false and is turned down by the next
        // check.
        const bool dbase3 = args.size() == 4 && args[3] == "--dbase3";
        if (args.size() != 3 && !dbase3)
            return Usage("memo takes PATH BYTES [--dbase3]");
        long long bytes = 0;
        // The upper limit keeps the dBASE IV length, 8 bytes more than the text, within 32 bits;
        // it applies with --dbase3 too.
        if (!ParseNumber(argv[3], 0, 4294967287LL, bytes))
            return Usage("BYTES out of range");
        return WriteMemoTable(std::string(args[1]), static_cast<unsigned long long>(bytes), dbase3);
    }
    return Usage("unknown command");
}
