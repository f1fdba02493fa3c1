// The runs in an order of records: a table of ID N(8) and NAME C(20) with a
// production index (.cdx, written by the index writer) whose tag lists the
// records by NAME. On it: O, the tag and Enter, to the page from record 1's
// place in the index's order, then Ctrl+Home, Ctrl+End and Down there, with
// the reads of the index file; the sort by NAME (O, "Sort by field", the
// name and Enter) against `LC_ALL=C sort -S 64M` of the same field exported
// with its record numbers, in the same rounds; and Ctrl+Home once the sort
// is built, beside Ctrl+Home after Ctrl+End in the stored order.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "driver.h"
#include "tools/dbfwriter.h"
#include "tools/indexwriter.h"

namespace driver {
namespace {

inline constexpr Key KeyO{"O", VTERM_KEY_NONE, VTERM_MOD_NONE, 'O'};
inline constexpr const char* FieldName = "NAME";
inline constexpr std::size_t NameBytes = 20;
inline constexpr std::size_t RecordBytes = 1 + 8 + NameBytes;

// ---------------------------------------------------------------- the table

inline constexpr std::array<const char*, 16> Surnames{
    "ADLER",  "BECKER", "HOFFMANN", "KOCH", "LANG",  "MEYER",  "NEUMANN", "RICHTER",
    "SCHULZ", "WAGNER", "WEBER",    "WOLF", "BRAUN", "KELLER", "VOGEL",   "ZIMMER"};
// Six letters of a code that no two records share below 26^6 records: the
// record's number times a multiplier prime to 26^6.
inline constexpr std::uint64_t Codes = 308915776; // 26^6
inline constexpr std::uint64_t CodeFactor = 2654435761ULL;

// Record R's NAME: a surname and six letters, upper case only and no two
// alike, so that the index's order (bytes), tabl's sort (the root
// collation, case ignored) and `LC_ALL=C sort` agree.
std::string NameOf(std::int32_t r) {
    std::uint64_t c = static_cast<std::uint64_t>(r) * CodeFactor % Codes;
    char code[7] = {};
    for (int i = 5; i >= 0; --i) {
        code[i] = static_cast<char>('A' + c % 26);
        c /= 26;
    }
    const std::uint64_t h = static_cast<std::uint64_t>(r) * 0x9E3779B97F4A7C15ULL;
    return std::string(Surnames[(h >> 60) % Surnames.size()]) + code;
}

// The records at the places of each size's NAME order that the checks
// look at (0-based).
struct OrderFacts {
    std::map<std::size_t, std::int32_t> At;
};
std::map<std::int32_t, OrderFacts> Facts;

std::int64_t FileBytes(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

std::string FactsPath(std::int32_t records) {
    return Opt.WorkDir + "/orders" + std::to_string(records) + ".facts";
}

// The places of NAME's order the checks need, from the first and before the
// last, written as lines of place and record.
void WriteFacts(std::int32_t records, const std::vector<std::int32_t>& order) {
    FILE* f = std::fopen(FactsPath(records).c_str(), "w");
    if (!f)
        Fail("cannot write " + FactsPath(records));
    const auto n = order.size();
    const std::size_t window = PageRecords + 1;
    for (std::size_t from : {std::size_t{0}, n > window ? n - window : 0})
        for (std::size_t i = from; i < std::min(n, from + window); ++i)
            std::fprintf(f, "%zu %d\n", i, static_cast<int>(order[i]));
    if (std::fclose(f) != 0)
        Fail("cannot write " + FactsPath(records));
}

// Writes the table a record at a time, as the driver's other tables, its
// index from the records in NAME's order, and the facts the checks need;
// returns the index writer's seconds.
double WriteOrderTable(std::int32_t records) {
    const std::string path = OrderTablePath(records);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        Fail("cannot write " + path);
    dbfwriter::Table t;
    t.Fields = {{"ID", 'N', 8, 0}, {FieldName, 'C', NameBytes, 0}};
    t.RecordCount = records;
    t.EndOfFileMarker = false;
    const std::string header = dbfwriter::Bytes(t);
    std::fwrite(header.data(), 1, header.size(), f);
    struct Keyed {
        std::array<char, NameBytes> Name;
        std::int32_t Record;
    };
    std::vector<Keyed> keyed(static_cast<std::size_t>(records));
    std::array<char, RecordBytes + 16> record{};
    for (std::int32_t r = 1; r <= records; ++r) {
        const std::string name = NameOf(r);
        std::snprintf(record.data(), record.size(), " %8d%-20.20s", static_cast<int>(r),
                      name.c_str());
        std::fwrite(record.data(), 1, RecordBytes, f);
        Keyed& k = keyed[static_cast<std::size_t>(r - 1)];
        std::memcpy(k.Name.data(), record.data() + 9, NameBytes);
        k.Record = r;
    }
    std::fputc(0x1A, f);
    if (std::fclose(f) != 0)
        Fail("cannot write " + path);
    std::sort(keyed.begin(), keyed.end(),
              [](const Keyed& a, const Keyed& b) { return a.Name < b.Name; });
    std::vector<std::int32_t> order;
    order.reserve(keyed.size());
    indexwriter::Tag tag;
    tag.Name = FieldName;
    tag.Expression = FieldName;
    tag.KeyLength = NameBytes;
    tag.Entries.reserve(keyed.size());
    for (const Keyed& k : keyed) {
        order.push_back(k.Record);
        tag.Entries.push_back({k.Record, std::string(k.Name.data(), NameBytes)});
    }
    keyed.clear();
    keyed.shrink_to_fit();
    WriteFacts(records, order);
    const Nanos t0 = Now();
    const std::string cdx = indexwriter::Cdx({tag});
    const double seconds = Millis(Now() - t0) / 1000;
    const std::string indexPath = OrderIndexPath(records);
    FILE* x = std::fopen(indexPath.c_str(), "wb");
    if (!x || std::fwrite(cdx.data(), 1, cdx.size(), x) != cdx.size() || std::fclose(x) != 0)
        Fail("cannot write " + indexPath);
    return seconds;
}

// The table, its index and the facts written in a child, so that the
// driver, whose size every program it starts begins with (a child's peak
// RSS counts its parent's pages at the fork), stays small; then the facts
// read. Returns the index writer's seconds.
double WriteOrderFiles(std::int32_t records) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        Fail("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeEnds[0]);
        const double seconds = WriteOrderTable(records);
        if (write(pipeEnds[1], &seconds, sizeof seconds) != sizeof seconds)
            _exit(1);
        _exit(0);
    }
    close(pipeEnds[1]);
    double seconds = 0;
    const bool told = read(pipeEnds[0], &seconds, sizeof seconds) == sizeof seconds;
    close(pipeEnds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || !told)
        Fail("cannot write the order's table of " + std::to_string(records) + " records");
    FILE* f = std::fopen(FactsPath(records).c_str(), "r");
    OrderFacts& facts = Facts[records];
    std::size_t place = 0;
    int r = 0;
    if (!f)
        Fail("cannot read " + FactsPath(records));
    while (std::fscanf(f, "%zu %d", &place, &r) == 2)
        facts.At[place] = r;
    std::fclose(f);
    std::remove(FactsPath(records).c_str());
    return seconds;
}

// The field exported by `tabl --csv --fields=NAME`, each value after its
// record number and a comma, as `sort` is given it; returns its path.
std::string ExportForSort(std::int32_t records) {
    const std::string csv = Opt.WorkDir + "/orders" + std::to_string(records) + ".csv";
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(csv.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        ExecArgv(
            {Opt.Tabl, "--csv", std::string("--fields=") + FieldName, OrderTablePath(records)});
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        Fail("tabl --csv failed on " + OrderTablePath(records));
    const std::string numbered = Opt.WorkDir + "/orders" + std::to_string(records) + ".txt";
    FILE* in = std::fopen(csv.c_str(), "r");
    FILE* out = std::fopen(numbered.c_str(), "w");
    if (!in || !out)
        Fail("cannot write " + numbered);
    std::array<char, 4096> line{};
    std::int64_t r = -1; // the first line names the field
    while (std::fgets(line.data(), line.size(), in))
        if (++r >= 1)
            std::fprintf(out, "%lld,%s", static_cast<long long>(r), line.data());
    std::fclose(in);
    if (std::fclose(out) != 0 || r != records)
        Fail("the export of " + OrderTablePath(records) + " has " + std::to_string(r) + " records");
    std::remove(csv.c_str());
    return numbered;
}

// ---------------------------------------------------------------- checks

// The status row's part for the index's order and for the sort.
std::string IndexStatus(std::int32_t records) {
    const std::string path = OrderIndexPath(records);
    return "Order: " + std::string(FieldName) + " (" + path.substr(path.rfind('/') + 1) + ")";
}
const std::string SortStatus = "Order: by " + std::string(FieldName);

// The window from place From (0-based) of the NAME order of Records
// records: its records on rows 3 on, the title naming the first, the
// status row Status.
Check OrderWindow(std::int32_t records, std::size_t from, const std::string& status) {
    const OrderFacts& facts = Facts.at(records);
    const auto n = static_cast<std::size_t>(records);
    return [&facts, n, from, status](const Grid& g) {
        const std::size_t last = std::min(n, from + static_cast<std::size_t>(PageRecordsOf(g))) - 1;
        for (std::size_t i = from; i <= last; ++i) {
            const auto known = facts.At.find(i);
            if (known == facts.At.end() ||
                !RowStartsWith(g, 3 + static_cast<int>(i - from), IdCell(known->second)))
                return false;
        }
        const auto top = facts.At.find(from);
        return top != facts.At.end() &&
               RowContains(g, 1, "Record: " + std::to_string(top->second) + " of ") &&
               RowContains(g, g.Rows, status);
    };
}

// The stored order's window from record Top.
Check StoredWindow(std::int32_t top) {
    return [top](const Grid& g) {
        return RowStartsWith(g, 3, IdCell(top)) &&
               RowStartsWith(g, 3 + PageRecordsOf(g) - 1, IdCell(top + PageRecordsOf(g) - 1));
    };
}

// ---------------------------------------------------------------- cases

std::int64_t Page(std::int32_t n) {
    return std::min(n, PageRecords);
}

Check IndexFirstPage(std::int32_t n) {
    return OrderWindow(n, 0, IndexStatus(n));
}

// O, Down to the tag and Enter: the first page in the index's order.
Case IndexEnter() {
    return {.Measured = KeyEnter,
            .Before = {KeyO, KeyDown},
            .Expect = [](std::int32_t n, const Grid&) { return IndexFirstPage(n); },
            .RecordsIntoView = Page,
            .Name = "Enter on the tag",
            .TimeoutMs = 120000,
            .Table = OrderTablePath,
            .Traced = OrderIndexPath};
}

// Key once the index's order is in force and its page drawn.
Case InIndexOrder(const Key& key, const std::string& name,
                  std::function<Check(std::int32_t)> expect,
                  std::function<std::int64_t(std::int32_t)> intoView) {
    return {.Measured = key,
            .Before = {KeyO, KeyDown, KeyEnter},
            .Expect = [expect](std::int32_t n, const Grid&) { return expect(n); },
            .RecordsIntoView = intoView,
            .Name = name,
            .TimeoutMs = 120000,
            .Table = OrderTablePath,
            .Traced = OrderIndexPath,
            .Ready = IndexFirstPage};
}

// Ctrl+Home in the index's order from its last page.
Case IndexHomeFromEnd() {
    Case c = InIndexOrder(
        KeyCtrlHome, "Ctrl+Home", [](std::int32_t n) { return IndexFirstPage(n); }, Page);
    c.Before.push_back(KeyCtrlEnd);
    c.Ready = [](std::int32_t n) {
        return OrderWindow(n, static_cast<std::size_t>(std::max(0, n - PageRecords)),
                           IndexStatus(n));
    };
    return c;
}

// O, End to "Sort by field", Enter, the field's name: the sort's prompt
// filled in.
Case SortPrompt() {
    return {.Measured = KeyEnter,
            .Before = {KeyO, KeyEnd, KeyEnter},
            .Typed = [](std::int32_t) { return std::string(FieldName); },
            .TimeoutMs = 600000,
            .Table = OrderTablePath};
}

// Enter in the sort's prompt, to the sorted order's first page.
Case SortCase() {
    Case c = SortPrompt();
    c.Expect = [](std::int32_t n, const Grid&) { return OrderWindow(n, 0, SortStatus); };
    c.RecordsIntoView = Page;
    c.Name = "Sort by NAME (Enter in the prompt)";
    return c;
}

// Ctrl+Home once the sort is built, from its last page: the first page
// after it.
Case SortedHome() {
    Case c = SortPrompt();
    c.Measured = KeyCtrlHome;
    // Ctrl+End once the sorted page is up (a key during the sort is not
    // kept for after it).
    c.AfterTyped = {KeyEnter};
    c.Ready = [](std::int32_t n) { return OrderWindow(n, 0, SortStatus); };
    c.AfterReady = {KeyCtrlEnd};
    c.Expect = [](std::int32_t n, const Grid&) { return OrderWindow(n, 0, SortStatus); };
    c.RecordsIntoView = Page;
    c.Name = "Ctrl+Home after the sort";
    return c;
}

// Ctrl+Home after Ctrl+End in the stored order, on the same table.
Case StoredHome() {
    return {.Measured = KeyCtrlHome,
            .Before = {KeyCtrlEnd},
            .Expect = [](std::int32_t, const Grid&) { return StoredWindow(1); },
            .RecordsIntoView = Page,
            .Name = "Ctrl+Home after Ctrl+End, stored order",
            .Table = OrderTablePath};
}

void Take(const PeerRun& r, std::vector<double>& ms, std::vector<double>& rss, int& failed) {
    if (!r.Ok) {
        ++failed;
        return;
    }
    ms.push_back(r.Ms);
    rss.push_back(static_cast<double>(r.RssKiB));
}

} // namespace

std::string OrderTablePath(std::int32_t records) {
    return Opt.WorkDir + "/orders" + std::to_string(records) + ".dbf";
}

std::string OrderIndexPath(std::int32_t records) {
    return Opt.WorkDir + "/orders" + std::to_string(records) + ".cdx";
}

OrderFigures MeasureOrders(bool strace) {
    OrderFigures o;
    if (Opt.OrderSizes.empty())
        return o;
    // The sort's temporary files and sort's own in the work directory.
    const char* tmp = std::getenv("TMPDIR");
    const std::string savedTmp = tmp ? tmp : "";
    setenv("TMPDIR", Opt.WorkDir.c_str(), 1);
    for (const std::int32_t n : Opt.OrderSizes) {
        OrderSizeFigures s;
        s.Records = n;
        const Nanos t0 = Now();
        s.IndexWriteSeconds = WriteOrderFiles(n);
        std::fprintf(stderr,
                     "driver: the order's table of %s records and its index written in %.1f s "
                     "(the index writer %.1f s)\n",
                     Size(n).c_str(), Millis(Now() - t0) / 1000, s.IndexWriteSeconds);
        s.TableBytes = FileBytes(OrderTablePath(n));
        s.IndexBytes = FileBytes(OrderIndexPath(n));
        o.Sizes.push_back(s);
    }
    for (const std::int32_t n : Opt.OrderSizes)
        RunQuiet({"cat", OrderTablePath(n), OrderIndexPath(n)}); // into the page cache

    // In the index's order: the cases take turns, the sizes too.
    const std::vector<std::int32_t>& sizes = Opt.OrderSizes;
    Case down = InIndexOrder(
        KeyDown, "Down", [](std::int32_t n) { return OrderWindow(n, 1, IndexStatus(n)); },
        [](std::int32_t) { return std::int64_t{1}; });
    down.OwnReads = true;
    const std::vector<Case> index{
        IndexEnter(), IndexHomeFromEnd(),
        InIndexOrder(
            KeyCtrlEnd, "Ctrl+End",
            [](std::int32_t n) {
                return OrderWindow(n, static_cast<std::size_t>(std::max(0, n - PageRecords)),
                                   IndexStatus(n));
            },
            Page),
        down};
    const std::vector<KeyFigures> indexed = MeasureCases(index, sizes, Opt.KeyRuns, strace, true);
    for (std::size_t j = 0; j < sizes.size(); ++j) {
        OrderSizeFigures& s = o.Sizes[j];
        s.Enter = indexed[j * index.size()];
        s.Home = indexed[j * index.size() + 1];
        s.End = indexed[j * index.size() + 2];
        s.Down = indexed[j * index.size() + 3];
    }

    // The sort and sort(1) on the same field take turns, size by size.
    for (std::size_t j = 0; j < sizes.size(); ++j) {
        const std::int32_t n = sizes[j];
        OrderSizeFigures& s = o.Sizes[j];
        const std::string numbered = ExportForSort(n);
        s.ExportBytes = FileBytes(numbered);
        RunQuiet({"cat", OrderTablePath(n), numbered});
        std::vector<double> ms, rss;
        auto peer = [&]() {
            Take(RunQuiet(
                     {"env", "LC_ALL=C", "sort", "-S", "64M", "-t", ",", "-k", "2,2", numbered}),
                 ms, rss, s.PeerFailed);
        };
        const std::vector<KeyFigures> sorted = MeasureCases(
            {SortCase(), SortedHome(), StoredHome()}, {n}, Opt.SearchRuns, false, true, peer);
        s.Sort = sorted[0];
        s.SortedHome = sorted[1];
        s.StoredHome = sorted[2];
        s.Peer = Summarise(ms);
        s.PeerRss = Summarise(rss);
        std::fprintf(stderr, "driver: LC_ALL=C sort -S 64M of %s records: %s ms\n", Size(n).c_str(),
                     Spread(s.Peer).c_str());
        std::remove(numbered.c_str());
    }
    for (const std::int32_t n : Opt.OrderSizes) {
        std::remove(OrderTablePath(n).c_str());
        std::remove(OrderIndexPath(n).c_str());
    }
    Facts.clear();
    if (tmp)
        setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
    return o;
}

} // namespace driver
