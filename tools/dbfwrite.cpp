// dbfwrite: writes the bundled sample tables, or large generated tables for
// the benchmarks and tests, through the table writer.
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

constexpr std::string_view HelpText =
    "Usage:\n"
    "  dbfwrite sample NAME DIR\n"
    "      Write the bundled sample NAME (sales, wide, fields40, empty, or all)\n"
    "      as DIR/NAME.dbf.\n"
    "  dbfwrite grid PATH RECORDS FIELDS WIDTH [--sparse]\n"
    "      Write a table of RECORDS records (0 to 2147483647) with FIELDS\n"
    "      character fields F1, F2, ... of WIDTH bytes each (1 to 255; the\n"
    "      record, flag included, at most 32767 bytes). Field c of record r\n"
    "      holds \"r.c\" padded with blanks (cut to WIDTH), so that records\n"
    "      can be told apart. Records are streamed, never held in memory.\n"
    "      With --sparse only the first and the last 1000 records are written\n"
    "      and the file is extended over the gap (a hole that reads as NUL\n"
    "      bytes), so a table of many gigabytes costs almost no disk.\n"
    "  dbfwrite --help\n"
    "Exit status: 0 on success, 1 on a write failure, 2 on a usage error.\n";

// A small deterministic generator, so every run writes the same samples.
struct Generator {
    std::uint32_t State;
    std::uint32_t Next() {
        State = State * 1103515245u + 12345u;
        return (State >> 8) & 0xFFFFFF;
    }
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }
    template <typename T, std::size_t N>
    const T& Pick(const std::array<T, N>& items) {
        return items[Below(static_cast<std::uint32_t>(N))];
    }
};

std::string Format(const char* fmt, double v) {
    std::array<char, 64> buf{};
    std::snprintf(buf.data(), buf.size(), fmt, v);
    return buf.data();
}

std::string Digits(long v, int width) {
    std::array<char, 32> buf{};
    std::snprintf(buf.data(), buf.size(), "%0*ld", width, v);
    return buf.data();
}

// The calendar date of day Index (0-based) of a year that is not a leap year.
std::string DateOf(int year, int index) {
    constexpr std::array<int, 12> MonthDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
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
    t.Version = 0x83; // a memo field: the memo file itself is never shipped
    t.Year = 93;
    t.Month = 1;
    t.Day = 4;
    t.Fields = {{"INVOICE", 'C', 8, 0}, {"CUSTOMER", 'C', 24, 0}, {"REGION", 'C', 8, 0},
                {"DATE", 'D', 8, 0},    {"AMOUNT", 'N', 10, 2},   {"PAID", 'L', 1, 0},
                {"NOTES", 'M', 10, 0}};
    Generator g{19920504};
    long invoice = 10417;
    int memoBlock = 1;
    for (int r = 0; r < 250; ++r) {
        invoice += 1 + g.Below(3);
        int day = r * 364 / 250 + static_cast<int>(g.Below(2));
        double amount = (1250 + g.Below(998750)) / 100.0;
        // Older invoices are mostly paid; a few logicals were never set.
        std::string paid = g.Below(40) == 0                                           ? "?"
                           : (g.Below(250) < static_cast<std::uint32_t>(250 - r / 2)) ? "T"
                                                                                      : "F";
        std::string notes;
        if (g.Below(5) == 0) {
            notes = std::to_string(memoBlock);
            memoBlock += 1 + static_cast<int>(g.Below(3));
        }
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

struct Sample {
    std::string_view Name;
    dbfwriter::Table (*Make)();
};

constexpr std::array<Sample, 4> Samples{{
    {"sales", Sales},
    {"wide", Wide},
    {"fields40", Fields40},
    {"empty", Empty},
}};

int Usage(std::string_view why) {
    std::fprintf(stderr, "dbfwrite: %.*s\n\n%.*s", static_cast<int>(why.size()), why.data(),
                 static_cast<int>(HelpText.size()), HelpText.data());
    return 2;
}

int WriteSamples(std::string_view name, const std::string& dir) {
    bool any = false;
    for (const Sample& s : Samples) {
        if (name != "all" && name != s.Name)
            continue;
        any = true;
        std::string path = dir + "/" + std::string(s.Name) + ".dbf";
        if (!dbfwriter::WriteFile(path, s.Make())) {
            std::fprintf(stderr, "dbfwrite: cannot write %s: %s\n", path.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    return any ? 0 : Usage("unknown sample name");
}

bool ParseNumber(const char* text, long long low, long long high, long long& out) {
    char* end = nullptr;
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
        int n = std::snprintf(cell.data(), cell.size(), "%lld.%lld", r, c + 1);
        std::size_t len =
            std::min<std::size_t>(static_cast<std::size_t>(n), static_cast<std::size_t>(width));
        std::memcpy(record.data() + 1 + c * width, cell.data(), len);
    }
}

bool WriteAt(int fd, const std::string& bytes, long long offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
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

int WriteGrid(const std::string& path, long long records, long long fields, long long width,
              bool sparse) {
    if ((fields * 32 + 33) > 32767)
        return Usage("too many fields for a header of at most 32767 bytes");
    if (1 + fields * width > 32767)
        return Usage("FIELDS x WIDTH makes a record longer than 32767 bytes");
    dbfwriter::Table t;
    for (long long c = 0; c < fields; ++c)
        t.Fields.push_back({"F" + std::to_string(c + 1), 'C', static_cast<std::uint8_t>(width), 0});
    t.RecordCount = static_cast<std::int32_t>(records);
    t.EndOfFileMarker = false;
    std::string header = dbfwriter::Bytes(t);

    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "dbfwrite: cannot create %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return 1;
    }
    long long recordLength = 1 + fields * width;
    long long headerLength = static_cast<long long>(header.size());
    bool ok = WriteAt(fd, header, 0);

    // Records go out in chunks of about 1 MiB.
    constexpr long long Edge = 1000;
    std::string record(static_cast<std::size_t>(recordLength), ' ');
    std::string chunk;
    long long chunkStart = 0;
    auto flush = [&] {
        ok = ok && WriteAt(fd, chunk, headerLength + chunkStart * recordLength);
        chunk.clear();
    };
    for (long long r = 0; r < records && ok; ++r) {
        if (sparse && r == Edge && records > 2 * Edge) {
            flush();
            r = records - Edge;
        }
        if (chunk.empty())
            chunkStart = r;
        GridRecord(r + 1, fields, width, record);
        chunk += record;
        if (chunk.size() >= (1u << 20))
            flush();
    }
    if (!chunk.empty())
        flush();
    long long end = headerLength + records * recordLength;
    ok = ok && WriteAt(fd, std::string(1, '\x1A'), end) && ::ftruncate(fd, end + 1) == 0;
    if (::close(fd) != 0)
        ok = false;
    if (!ok) {
        std::fprintf(stderr, "dbfwrite: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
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
        bool sparse = args.size() == 6 && args[5] == "--sparse";
        if (args.size() != 5 && !sparse)
            return Usage("grid takes PATH RECORDS FIELDS WIDTH [--sparse]");
        long long records = 0;
        long long fields = 0;
        long long width = 0;
        if (!ParseNumber(argv[3], 0, 2147483647, records) ||
            !ParseNumber(argv[4], 1, 1022, fields) || !ParseNumber(argv[5], 1, 255, width))
            return Usage("RECORDS, FIELDS or WIDTH out of range");
        return WriteGrid(std::string(args[1]), records, fields, width, sparse);
    }
    return Usage("unknown command");
}
