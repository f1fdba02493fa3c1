// The report: the statistics of the runs and the markdown tables made of
// them (first page, keys, peers, ratios, find and go to, --fit, the Visual
// FoxPro tables, the record view's memo, the inner loops), with the targets
// checked against the figures.

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "driver.h"

namespace driver {
namespace {

std::string Fixed(double v, int decimals) {
    if (std::isnan(v))
        return "n/a";
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

int DecimalsFor(double v) {
    return v < 10 ? 2 : v < 100 ? 1 : 0;
}

std::string Count(std::int64_t n) {
    std::string s = std::to_string(n);
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3)
        s.insert(static_cast<std::size_t>(i), "\u202f");
    return s;
}

std::string MiB(double kib) {
    return Fixed(kib / 1024.0, 1);
}

struct Target {
    std::string What, Figure;
    bool Met;
};
std::vector<Target> Targets;

void AddTarget(const std::string& what, const std::string& figure, bool met) {
    Targets.push_back({what, figure, met});
}

// "A ms against B ms", each with its decimals.
std::string Against(double a, int aDecimals, double b, int bDecimals, const char* unit = "ms") {
    return Fixed(a, aDecimals) + " " + unit + " against " + Fixed(b, bDecimals) + " " + unit;
}

// " (R times)".
std::string Times(double r, int decimals) {
    return " (" + Fixed(r, decimals) + " times)";
}

// "B ms against A ms (P %)": how much dearer B is than A.
std::string Dearer(double b, double a, int decimals, const char* unit = "ms") {
    return Against(b, decimals, a, decimals, unit) + " (" + Fixed((b / a - 1) * 100, 1) + " %)";
}

// The bytes a frame may send: the changed rows' bytes, and for each row
// touched its positioning and colour changes, and a scroll and cursor
// movement for the frame.
std::int64_t AllowedBytes(const RowsTouched& touched) {
    constexpr std::int64_t FrameAllowance = 64;
    constexpr std::int64_t RowAllowance = 32;
    return touched.Bytes + RowAllowance * touched.Rows + FrameAllowance;
}

// The place of N in V, or -1.
int SizeIndex(const std::vector<std::int32_t>& v, std::int32_t n) {
    auto it = std::find(v.begin(), v.end(), n);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

// The figures of the key Name on N records, or null.
const KeyFigures* KeyFigure(const std::vector<KeyFigures>& keys, std::int32_t n,
                            const std::string& name) {
    for (const KeyFigures& k : keys)
        if (k.Records == n && k.Name == name)
            return &k;
    return nullptr;
}

// The size of the table file of N records.
std::string TableSize(std::int32_t n) {
    struct stat st {};
    if (stat(TablePath(n).c_str(), &st) != 0)
        return "n/a";
    return MiB(static_cast<double>(st.st_size) / 1024) + " MiB";
}

// A ratio as "2.50" or "1/40".
std::string Ratio(double a, double b) {
    if (std::isnan(a) || std::isnan(b) || a == 0 || b == 0)
        return "n/a";
    double r = a / b;
    return r >= 1 ? Fixed(r, 2) : "1/" + Fixed(1 / r, 1 / r < 10 ? 1 : 0);
}

// Failed runs, said below a table.
std::string Failures(int failed, const std::string& what) {
    return failed
               ? "(" + std::to_string(failed) + " runs of " + what + " failed and are left out.)\n"
               : std::string();
}

// The first page and peak memory, with the length of a record below.
void PrintStarts(const Results& results) {
    const std::vector<StartFigures>& starts = results.Starts;
    std::string notes; // failed runs, said below the table
    std::printf("### First page and peak memory\n\n");
    std::printf("Time from start to the first full page (ms, median and range of %d runs), "
                "peak RSS, bytes sent to the terminal up to that page, and the reads and "
                "positionings of the table file and the bytes they read (strace): the "
                "header, the look at the data that chooses the code page, the records "
                "shown.\n\n",
                Opt.Runs);
    std::printf(
        "| Records | Table size | First page (ms) | Peak RSS (MiB) | Bytes to terminal "
        "| Reads | Positionings | Bytes read |\n|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (std::size_t i = 0; i < Opt.Sizes.size(); ++i) {
        const StartFigures& s = starts[i];
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", Size(Opt.Sizes[i]).c_str(),
                    TableSize(Opt.Sizes[i]).c_str(), Spread(s.Ms).c_str(),
                    s.Rss.Count ? (MiB(s.Rss.Median) + " (max " + MiB(s.Rss.Max) + ")").c_str()
                                : "n/a",
                    Count(static_cast<std::int64_t>(s.Bytes)).c_str(),
                    s.Calls.Ok ? Count(s.Calls.Reads).c_str() : "n/a",
                    s.Calls.Ok ? Count(s.Calls.Seeks).c_str() : "n/a",
                    s.Calls.Ok ? Count(s.Calls.Bytes).c_str() : "n/a");
        if (s.Failed)
            notes += "(" + std::to_string(s.Failed) + " runs on " + Size(Opt.Sizes[i]) +
                     " records failed and are left out.)\n";
    }
    std::printf("\n%s", notes.c_str());
    std::printf("\nRecords are %" PRId64 " bytes long, after a header of %" PRId64
                " bytes; every record is written (no table is sparse).\n\n",
                results.RecordBytes, results.HeaderBytes);
}

// The keys, with the limits beside them.
void PrintKeys(const Results& results) {
    std::string notes; // failed runs, said below the table
    std::printf("### Keys\n\n");
    std::printf(
        "Each key in a fresh run, after the keys that bring the page to where it acts "
        "(Up after Down, PgUp after PgDn, Ctrl+Home after Ctrl+End). Time from the key "
        "to the finished frame (ms, median and range of %d runs); bytes the program "
        "sent for the frame beside the least any program must send (the UTF-8 bytes "
        "of the changed cells; \"scrolled\": the same after the best scroll of the "
        "record rows); reads and positionings of the table file between the key and its frame "
        "(strace) beside one read per record "
        "whose row needs data it has not shown before.\n\n",
        Opt.KeyRuns);
    std::printf("| Records | Key | Time (ms) | Bytes sent | Least bytes (scrolled) | "
                "Whole screen | Reads | Positionings | Least reads |\n"
                "|---:|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const KeyFigures& k : results.Keys) {
        std::printf("| %s | %s | %s | %s | %s (%s) | %s | %s | %s | %s |\n",
                    Size(k.Records).c_str(), k.Name.c_str(), Spread(k.Ms).c_str(),
                    Count(static_cast<std::int64_t>(k.Bytes)).c_str(), Count(k.MinBytes).c_str(),
                    Count(k.MinScrolled).c_str(), Count(k.Whole).c_str(),
                    k.Calls.Ok ? Count(k.Calls.Reads).c_str() : "n/a",
                    k.Calls.Ok ? Count(k.Calls.Seeks).c_str() : "n/a", Count(k.IntoView).c_str());
        if (k.Failed)
            notes += "(" + std::to_string(k.Failed) + " runs of " + k.Name + " on " +
                     Size(k.Records) + " records failed and are left out.)\n";
    }
    std::printf("\n%s\n", notes.c_str());
}

// The peers on the same tables.
void PrintPeers(const Results& results) {
    std::printf("### Peers\n\n");
    std::printf("`dbview -b` until it has printed the first 21 records (%d runs); `ogrinfo -ro "
                "-q TABLE LAYER -fid N-1` fetching the last record, start to end (%d runs); "
                "VisiData with the dbfread loader of bench/peers on the same pseudo-terminal: "
                "start to its first screen of rows, and start to the screen on which `G` "
                "shows the last row (pressed again each second while it loads), with its "
                "peak RSS (%d runs). Times in ms, median and range.\n\n",
                Opt.PeerRuns, Opt.PeerRuns, Opt.VisiDataRuns);
    std::printf("| Records | dbview -b, 21 records | ogrinfo -fid last | VisiData first screen | "
                "VisiData G | VisiData peak RSS (MiB) | ogrinfo peak RSS (MiB) |\n"
                "|---:|---:|---:|---:|---:|---:|---:|\n");
    for (std::size_t i = 0; i < Opt.Sizes.size(); ++i) {
        const PeerFigures& p = results.Peers[i];
        std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", Size(Opt.Sizes[i]).c_str(),
                    Spread(p.Dbview).c_str(), Spread(p.Ogrinfo).c_str(),
                    p.VdRun ? Spread(p.VdFirst).c_str() : "not run",
                    p.VdRun ? Spread(p.VdLast).c_str() : "not run",
                    p.VdRun && p.VdRss.Count ? MiB(p.VdRss.Median).c_str() : "not run",
                    p.OgrinfoRss.Count ? MiB(p.OgrinfoRss.Median).c_str() : "n/a");
    }
    std::printf("\n");
}

// Tabulon's figures over the peers'.
void PrintRatios(const Results& results) {
    const std::vector<StartFigures>& starts = results.Starts;
    const std::vector<PeerFigures>& peers = results.Peers;
    std::printf("### Ratios Tabulon / peer\n\n| Records | First page / dbview 21 records | "
                "First page / VisiData first screen | Last record / VisiData G | "
                "Last record / ogrinfo -fid | Peak RSS / VisiData |\n"
                "|---:|---:|---:|---:|---:|---:|\n");
    for (std::size_t i = 0; i < Opt.Sizes.size(); ++i) {
        std::int32_t n = Opt.Sizes[i];
        const StartFigures& s = starts[i];
        const PeerFigures& p = peers[i];
        const KeyFigures* end = KeyFigure(results.Keys, n, "Ctrl+End");
        double last = end ? end->FromStart.Median : NAN;
        auto ratio = [](double a, double b) {
            if (std::isnan(a) || std::isnan(b) || b == 0)
                return std::string("n/a");
            double r = a / b;
            return r >= 1 ? Fixed(r, 2) : "1/" + Fixed(1 / r, 1 / r < 10 ? 1 : 0);
        };
        std::printf("| %s | %s | %s | %s | %s | %s |\n", Size(n).c_str(),
                    ratio(s.Ms.Median, p.Dbview.Median).c_str(),
                    ratio(s.Ms.Median, p.VdFirst.Median).c_str(),
                    ratio(last, p.VdLast.Median).c_str(), ratio(last, p.Ogrinfo.Median).c_str(),
                    ratio(s.Rss.Median, p.VdRss.Median).c_str());
    }
    std::printf("\n\"Last record\" for Tabulon is its first page followed at once by Ctrl+End: "
                "the median time to the first page in the Ctrl+End runs of the Keys table plus "
                "the key's own time, on the sizes that the Keys table has.\n\n");
}

// "/" against the floor and the peers.
void PrintFinds(const Results& results) {
    std::string notes;
    std::printf("### Find and go to\n\n");
    std::printf(
        "\"/\", the text `%s` and Enter, typed after the first page of a fresh run; "
        "only the last record holds the text (as `%s`), so the search reads the whole table. "
        "Time from Enter to the finished frame of the window at the last record with its "
        "position (ms, median and range of %d runs), the reads of the table file between "
        "Enter and that frame with the bytes they gave (strace), and tabl's peak RSS. On the "
        "same written tables, in the page cache: `cat TABLE >/dev/null`, the least a search "
        "must do, and `LC_ALL=C grep -c -F -i %s TABLE` with its output on a pipe, each "
        "start to end (%d runs); VisiData's \"/\" in the column that holds the text, once "
        "the whole table has loaded, from Enter to the screen that shows the match (%d "
        "runs).\n\n",
        SearchText, LastRecordText, Opt.SearchRuns, SearchText, Opt.SearchRuns, Opt.VisiDataRuns);
    std::printf("| Records | Table size | tabl \"/\" (ms) | Reads (bytes read) | tabl peak RSS "
                "(MiB) | cat (ms) | grep (ms) | grep peak RSS (MiB) | VisiData \"/\" (ms) |\n"
                "|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (std::size_t i = 0; i < results.Finds.size(); ++i) {
        const KeyFigures& k = results.Finds[i];
        const ScanFigures* s = i < results.Scans.size() ? &results.Scans[i] : nullptr;
        std::string reads = k.Calls.Ok
                                ? Count(k.Calls.Reads) + " (" +
                                      MiB(static_cast<double>(k.Calls.Bytes) / 1024) + " MiB)"
                                : "n/a";
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", Size(k.Records).c_str(),
                    TableSize(k.Records).c_str(), Spread(k.Ms).c_str(), reads.c_str(),
                    k.Rss.Count ? (MiB(k.Rss.Median) + " (max " + MiB(k.Rss.Max) + ")").c_str()
                                : "n/a",
                    s ? Spread(s->Cat).c_str() : "n/a", s ? Spread(s->Grep).c_str() : "n/a",
                    s && s->GrepRss.Count ? MiB(s->GrepRss.Median).c_str() : "n/a",
                    s && s->VdRun ? Spread(s->VdSearch).c_str() : "not run");
        notes += Failures(k.Failed, "tabl's \"/\" on " + Size(k.Records) + " records");
        if (s) {
            notes += Failures(s->CatFailed, "cat on " + Size(k.Records) + " records");
            notes += Failures(s->GrepFailed, "grep on " + Size(k.Records) + " records");
            notes += Failures(s->VdFailed, "VisiData's \"/\" on " + Size(k.Records) + " records");
        }
    }
    std::printf("\n%s\n", notes.c_str());
    std::printf(
        "| Records | tabl / cat | tabl / grep | tabl / VisiData |\n|---:|---:|---:|---:|\n");
    for (std::size_t i = 0; i < results.Finds.size() && i < results.Scans.size(); ++i) {
        const KeyFigures& k = results.Finds[i];
        const ScanFigures& s = results.Scans[i];
        std::printf("| %s | %s | %s | %s |\n", Size(k.Records).c_str(),
                    Ratio(k.Ms.Median, s.Cat.Median).c_str(),
                    Ratio(k.Ms.Median, s.Grep.Median).c_str(),
                    s.VdRun ? Ratio(k.Ms.Median, s.VdSearch.Median).c_str() : "n/a");
    }
    std::printf("\n");
}

// Esc during a search, when it was measured.
void PrintStop(const Results& results) {
    const KeyFigures& stop = results.Stop;
    if (stop.Records) {
        std::printf("Esc during the search on %s records, sent %d ms after Enter (a quarter of "
                    "the search's median time), to the finished frame of the message that the "
                    "search stopped (ms, median and range of %d runs), and tabl's peak RSS.\n\n",
                    Size(stop.Records).c_str(), stop.LeadMs, Opt.SearchRuns);
        std::printf("| Records | Esc to the message (ms) | Peak RSS (MiB) | The message (last "
                    "run) |\n|---:|---:|---:|---|\n");
        std::printf("| %s | %s | %s | %s |\n\n%s\n", Size(stop.Records).c_str(),
                    Spread(stop.Ms).c_str(), stop.Rss.Count ? MiB(stop.Rss.Max).c_str() : "n/a",
                    stop.LastRow.empty() ? "n/a" : stop.LastRow.c_str(),
                    Failures(stop.Failed, "Esc (the search ended before it was taken)").c_str());
    }
}

// "G" to the middle record.
void PrintGoTos(const Results& results) {
    std::printf("\"G\", the number of the middle record and Enter: time from Enter to the "
                "finished frame of the window from that record with its position (ms, median "
                "and range of %d runs), bytes sent, and the reads and positionings of the "
                "table file between Enter and the frame (strace).\n\n",
                Opt.KeyRuns);
    std::printf("| Records | Record | Time (ms) | Bytes sent | Reads | Positionings | Bytes "
                "read | Least reads |\n|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    std::string notes;
    for (const KeyFigures& k : results.GoTos) {
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", Size(k.Records).c_str(),
                    Count(std::max(1, k.Records / 2)).c_str(), Spread(k.Ms).c_str(),
                    Count(static_cast<std::int64_t>(k.Bytes)).c_str(),
                    k.Calls.Ok ? Count(k.Calls.Reads).c_str() : "n/a",
                    k.Calls.Ok ? Count(k.Calls.Seeks).c_str() : "n/a",
                    k.Calls.Ok ? Count(k.Calls.Bytes).c_str() : "n/a", Count(k.IntoView).c_str());
        notes += Failures(k.Failed, "G on " + Size(k.Records) + " records");
    }
    std::printf("\n%s\n", notes.c_str());
}

std::string TermText(TermSize t) {
    return std::to_string(t.Cols) + " x " + std::to_string(t.Rows);
}

// --fit: the first page and Down on the design's terminal and a large one.
void PrintFits(const Results& results) {
    if (results.Fits.empty())
        return;
    std::printf("### --fit\n\n");
    std::printf("`tabl --fit` on %s records, on a terminal of 80 x 25 and of %s: the first "
                "page (time from start, bytes sent, the table's reads, positionings and bytes "
                "read up to it) and then Down (time from the key, bytes sent beside the whole "
                "rows that differ after the best scroll, and the reads between the key and "
                "its frame); ms as median and range of %d runs.\n\n",
                Size(Opt.FitSize).c_str(), TermText(WideTerm).c_str(), Opt.KeyRuns);
    std::printf("| Terminal | Records shown | First page (ms) | Bytes to terminal | Reads | "
                "Positionings | Bytes read | Down (ms) | Bytes sent | Rows changed (their "
                "bytes) | Reads | Positionings |\n"
                "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    std::string notes;
    for (const KeyFigures& k : results.Fits) {
        const FileCounts& s = k.StartCalls;
        std::printf("| %s | %d | %s | %s | %s | %s | %s | %s | %s | %s (%s) | %s | %s |\n",
                    TermText(k.Term).c_str(), k.Term.Rows - 4, Spread(k.FirstMs).c_str(),
                    Count(static_cast<std::int64_t>(k.FirstBytes)).c_str(),
                    s.Ok ? Count(s.Reads).c_str() : "n/a", s.Ok ? Count(s.Seeks).c_str() : "n/a",
                    s.Ok ? Count(s.Bytes).c_str() : "n/a", Spread(k.Ms).c_str(),
                    Count(static_cast<std::int64_t>(k.Bytes)).c_str(),
                    Count(k.Touched.Rows).c_str(), Count(k.Touched.Bytes).c_str(),
                    k.Calls.Ok ? Count(k.Calls.Reads).c_str() : "n/a",
                    k.Calls.Ok ? Count(k.Calls.Seeks).c_str() : "n/a");
        notes += Failures(k.Failed, "Down on " + TermText(k.Term));
    }
    std::printf("\n%s\n", notes.c_str());
}

// The size of the file at Path in MiB, or in KiB below one MiB.
std::string FileSize(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return "n/a";
    const double kib = static_cast<double>(st.st_size) / 1024;
    return kib < 1024 ? Fixed(kib, 1) + " KiB" : MiB(kib) + " MiB";
}

// Reads, positionings and bytes read, or "n/a" for a run strace did not follow.
std::string ReadsText(const FileCounts& c) {
    return c.Ok ? Count(c.Reads) + " (" + Count(c.Bytes) + " bytes)" : "n/a";
}

// Peak RSS as "median (max ...)".
std::string RssText(const Summary& rss) {
    return rss.Count ? MiB(rss.Median) + " (max " + MiB(rss.Max) + ")" : "n/a";
}

// The Visual FoxPro table: the first page and Down, and "/" against the
// table of text fields.
void PrintDialects(const Results& results) {
    const DialectFigures& d = results.Dialects;
    if (d.Pages.empty())
        return;
    std::string notes;
    std::printf("### Visual FoxPro tables\n\n");
    std::printf(
        "Tables written by `dbfwrite vfp`: NAME C(20), QTY I, PRICE Y, RATE B(8,2) and STAMP "
        "T, records of %" PRId64
        " bytes; the page of 80 columns shows NAME to RATE, STAMP is on the second field page. "
        "The first page (time from start) and then Down (time from the key) in the same runs, "
        "ms as median and range of %d runs; peak RSS; bytes sent up to the first page; the "
        "reads, positionings and bytes read of the table up to the first page and between "
        "Down and its frame (strace).\n\n",
        d.RecordBytes, Opt.Runs);
    std::printf("| Records | Table size | First page (ms) | Peak RSS (MiB) | Bytes to terminal | "
                "Reads | Positionings | Bytes read | Down (ms) | Down: reads | Down: "
                "positionings |\n|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const KeyFigures& k : d.Pages) {
        const FileCounts& s = k.StartCalls;
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
                    Size(k.Records).c_str(), FileSize(VfpPath(k.Records)).c_str(),
                    Spread(k.FirstMs).c_str(), RssText(k.Rss).c_str(),
                    Count(static_cast<std::int64_t>(k.FirstBytes)).c_str(),
                    s.Ok ? Count(s.Reads).c_str() : "n/a", s.Ok ? Count(s.Seeks).c_str() : "n/a",
                    s.Ok ? Count(s.Bytes).c_str() : "n/a", Spread(k.Ms).c_str(),
                    k.Calls.Ok ? Count(k.Calls.Reads).c_str() : "n/a",
                    k.Calls.Ok ? Count(k.Calls.Seeks).c_str() : "n/a");
        notes += Failures(k.Failed, "the Visual FoxPro page on " + Size(k.Records) + " records");
    }
    std::printf("\n%s\n", notes.c_str());

    const std::int32_t n = d.Find.Records;
    std::printf(
        "\"/\", the text and Enter after the first page of a fresh run, to the finished frame "
        "of the window at the last record with its position (ms, median and range of %d runs), "
        "with the reads of the table between Enter and that frame (strace) and tabl's peak "
        "RSS, on %s records: the Visual FoxPro table and `%s` (the last record's NAME is `%s`; "
        "the binary fields cannot show a letter of it, so none of them is decoded); a table "
        "of text fields only of the same size (`dbfwrite grid`, %d fields of %d bytes, records "
        "of %" PRId64
        " bytes, `%s` in the last record's second field) and `%s`; the Visual FoxPro table and "
        "`%s`, the last record's PRICE without its decimals, which no other record shows and "
        "which each binary field could show, so that each of them is decoded in every "
        "record.\n\n",
        Opt.SearchRuns, Size(n).c_str(), SearchText, LastRecordText, d.TextFields, d.TextFieldWidth,
        static_cast<std::int64_t>(1 + d.TextFields * d.TextFieldWidth), LastRecordText, SearchText,
        d.DigitText.c_str());
    std::printf("| Table | Table size | Text | \"/\" (ms) | Reads (bytes read) | Peak RSS (MiB) | "
                "Against the text table |\n|---|---:|---|---:|---:|---:|---:|\n");
    notes.clear();
    struct Row {
        const char* Table;
        const KeyFigures* Figures;
        std::string Path;
    };
    for (const Row& row : {Row{"Visual FoxPro", &d.Find, VfpPath(n)},
                           Row{"Text fields only", &d.TextFind, TextPath(n)},
                           Row{"Visual FoxPro", &d.DigitFind, VfpPath(n)}}) {
        const KeyFigures& k = *row.Figures;
        std::string reads = k.Calls.Ok
                                ? Count(k.Calls.Reads) + " (" +
                                      MiB(static_cast<double>(k.Calls.Bytes) / 1024) + " MiB)"
                                : "n/a";
        std::printf("| %s | %s | `%s` | %s | %s | %s | %s |\n", row.Table,
                    FileSize(row.Path).c_str(), k.Name.substr(2).c_str(), Spread(k.Ms).c_str(),
                    reads.c_str(), RssText(k.Rss).c_str(),
                    Ratio(k.Ms.Median, d.TextFind.Ms.Median).c_str());
        notes += Failures(k.Failed, std::string(row.Table) + " \"" + k.Name + "\"");
    }
    std::printf("\n%s\n", notes.c_str());
}

// A memo's size as the tables give it: 1 KiB, 100 MB.
std::string MemoSize(std::int32_t bytes) {
    if (bytes % 1000000 == 0)
        return std::to_string(bytes / 1000000) + " MB";
    if (bytes % 1024 == 0)
        return std::to_string(bytes / 1024) + " KiB";
    return Count(bytes) + " bytes";
}

// The record view: Enter on either memo, and End, PgUp and Esc in the large one.
void PrintMemos(const Results& results) {
    const MemoFigures& m = results.Memos;
    if (m.Opens.empty())
        return;
    const std::int32_t large = m.Opens.back().Records;
    std::string notes;
    std::printf("### Record view and memo\n\n");
    std::printf(
        "Tables written by `dbfwrite memo`: two records, CODE C(10) and NOTES M(10), with a "
        "dBASE IV memo file of 512-byte blocks; record 1's memo is %s or %s of text in lines "
        "of words, some longer than the value column. Enter on the page opens the view of "
        "record 1: time from Enter to the finished frame of the view's first page of lines "
        "(ms, median and range of %d runs), bytes sent, the reads of the memo file between "
        "Enter and that frame with the bytes they gave (strace, the file opened at Enter), "
        "and tabl's peak RSS.\n\n",
        MemoSize(SmallMemo).c_str(), MemoSize(large).c_str(), Opt.Runs);
    std::printf("| Memo | Memo file | Enter to the view (ms) | Bytes sent | Reads of the memo "
                "file (bytes read) | Peak RSS (MiB) |\n|---:|---:|---:|---:|---:|---:|\n");
    for (const KeyFigures& k : m.Opens) {
        std::printf("| %s | %s | %s | %s | %s | %s |\n", MemoSize(k.Records).c_str(),
                    FileSize(MemoFilePath(k.Records)).c_str(), Spread(k.Ms).c_str(),
                    Count(static_cast<std::int64_t>(k.Bytes)).c_str(), ReadsText(k.Calls).c_str(),
                    RssText(k.Rss).c_str());
        notes += Failures(k.Failed, "Enter on the " + MemoSize(k.Records) + " memo");
    }
    std::printf("\n%s\n", notes.c_str());

    // Esc is measured only when the dBASE III End lasts long enough to be stopped.
    std::string stop;
    if (m.Stop.Records)
        stop = "; Esc sent " + std::to_string(m.Stop.LeadMs) +
               " ms after End in the dBASE III memo (a quarter of that End's median), to the "
               "line that says it stopped";
    else
        stop = "; Esc during End is not measured: the dBASE III End ends before 50 ms, too "
               "soon for Esc to be taken (the end-to-end tests stop End on a larger memo)";
    std::printf(
        "In the view of the %s memo: End, to the finished frame of the memo's last line with "
        "the key help back where the progress line was, in the dBASE IV memo file (which "
        "stores the memo's length) and in the same memo in a dBASE III one (no length: End "
        "reads it to its end mark); PgUp once End has finished (dBASE IV)%s (ms, median and "
        "range of %d runs each), with the reads of the memo file between the key and its "
        "frame (strace) and tabl's peak RSS; and `cat MEMO.dbt >/dev/null` of the dBASE III "
        "memo file, start to end, in the page cache (%d runs).\n\n",
        MemoSize(large).c_str(), stop.c_str(), Opt.SearchRuns, Opt.SearchRuns);
    std::printf("| Key | Time (ms) | Reads of the memo file (bytes read) | Peak RSS (MiB) "
                "|\n|---|---:|---:|---:|\n");
    notes.clear();
    for (const KeyFigures* k : {&m.End, &m.End3, &m.UpAfterEnd, &m.Stop}) {
        if (!k->Records)
            continue;
        std::printf("| %s | %s | %s | %s |\n", k->Name.c_str(), Spread(k->Ms).c_str(),
                    ReadsText(k->Calls).c_str(), RssText(k->Rss).c_str());
        notes += Failures(k->Failed, k->Name);
    }
    notes += Failures(m.CatFailed, "cat");
    std::printf("| `cat` of the memo file | %s | | |\n\n%s", Spread(m.Cat).c_str(), notes.c_str());
    if (!m.Stop.LastRow.empty())
        std::printf("\nThe last row after Esc (last run): \"%s\".\n", m.Stop.LastRow.c_str());
    std::printf("\nEnd in the dBASE III memo / cat: %s.\n\n",
                Ratio(m.End3.Ms.Median, m.Cat.Median).c_str());
}

// The inner loops, as scripts/bench handed them over.
void PrintInner(const Results& results) {
    if (results.Inner.empty())
        return;
    std::printf("### Inner loops (Google Benchmark, headless grid)\n\n");
    std::printf("Tables of 10^5 records: the shape above; for the code page loops a record "
                "number and three text fields of 22 bytes, each holding non-ASCII UTF-8 "
                "(\"Zürich Straße Ærø\" and the like), drawn as UTF-8 and, the same bytes, as "
                "code page 437. %d repetitions taken in random order, median.\n\n",
                results.Inner.front().Repetitions);
    std::printf("| Loop | Time per iteration (ns), median | Spread (stddev, ns) | Repetitions | "
                "Note |\n|---|---:|---:|---:|---|\n");
    for (const InnerFigures& f : results.Inner)
        std::printf("| %s | %.0f | %.0f | %d | %s |\n", f.Name.c_str(), f.MedianNs, f.StddevNs,
                    f.Repetitions, f.Note.c_str());
    std::printf("\n");
}

// The targets of "/", Esc and "G".
void CheckFindTargets(const Results& results) {
    for (std::size_t i = 0; i < results.Finds.size() && i < results.Scans.size(); ++i) {
        const KeyFigures& k = results.Finds[i];
        const ScanFigures& s = results.Scans[i];
        if (k.Records != 10000000 || !k.Ms.Count)
            continue;
        if (s.Cat.Count)
            AddTarget("10^7: \"/\" for the last record within 4 times `cat TABLE >/dev/null`",
                      Against(k.Ms.Median, 0, s.Cat.Median, 0) +
                          Times(k.Ms.Median / s.Cat.Median, 2),
                      k.Ms.Median <= 4 * s.Cat.Median);
        if (s.Grep.Count)
            AddTarget("10^7: \"/\" for the last record at least 10 times sooner than `grep -c "
                      "-F -i`",
                      Against(k.Ms.Median, 0, s.Grep.Median, 0) +
                          Times(s.Grep.Median / k.Ms.Median, 1),
                      s.Grep.Median >= 10 * k.Ms.Median);
    }
    {
        bool met = true, any = false;
        std::string figure;
        for (const KeyFigures& k : results.Finds)
            if (k.Rss.Count) {
                any = true;
                met = met && k.Rss.Max < 8 * 1024;
                figure += Size(k.Records) + ": " + MiB(k.Rss.Max) + " MiB; ";
            }
        AddTarget("Peak RSS during \"/\" under 8 MiB", figure, any && met);
    }
    const KeyFigures& stop = results.Stop;
    if (stop.Records)
        AddTarget(Size(stop.Records) + ": Esc stops the search within 100 ms, in every run",
                  stop.Ms.Count ? "median " + Fixed(stop.Ms.Median, 1) + " ms, slowest " +
                                      Fixed(stop.Ms.Max, 1) + " ms, " +
                                      std::to_string(stop.Ms.Count) + " runs"
                                : "no run",
                  stop.Ms.Count > 0 && stop.Failed == 0 && stop.Ms.Max <= 100);
    if (results.GoTos.size() >= 2) {
        const KeyFigures& a = results.GoTos.front();
        const KeyFigures& b = results.GoTos.back();
        if (a.Calls.Ok && b.Calls.Ok)
            AddTarget("\"G\" to the middle: one window of reads, the same on " + Size(b.Records) +
                          " records as on " + Size(a.Records),
                      Size(a.Records) + ": " + std::to_string(a.Calls.Reads) + " reads; " +
                          Size(b.Records) + ": " + std::to_string(b.Calls.Reads) + " reads; " +
                          std::to_string(PageRecords) + " records shown",
                      a.Calls.Reads == b.Calls.Reads && b.Calls.Reads == PageRecords);
        if (a.Ms.Count && b.Ms.Count)
            AddTarget("\"G\" to the middle of " + Size(b.Records) + " records as fast as on " +
                          Size(a.Records) + " (within 10 %)",
                      Against(b.Ms.Median, 2, a.Ms.Median, 2), b.Ms.Median <= a.Ms.Median * 1.10);
    }
}

// The targets of --fit: the large page costs one read per record more, and Down stays small.
void CheckFitTargets(const Results& results) {
    const KeyFigures* design = nullptr;
    const KeyFigures* wide = nullptr;
    for (const KeyFigures& k : results.Fits)
        (k.Term.Rows == DesignTerm.Rows ? design : wide) = &k;
    if (!design || !wide || !design->StartCalls.Ok || !wide->StartCalls.Ok)
        return;
    const std::int64_t shown = wide->Term.Rows - 4, designShown = PageRecords;
    const std::int64_t extra = wide->StartCalls.Reads - design->StartCalls.Reads;
    AddTarget("--fit, " + TermText(wide->Term) +
                  ": the first page reads one window (one read "
                  "per record shown, the rest as on 80 x 25)",
              std::to_string(wide->StartCalls.Reads) + " reads against " +
                  std::to_string(design->StartCalls.Reads) +
                  " on 80 x 25: " + std::to_string(extra) + " more for " +
                  std::to_string(shown - designShown) + " more records shown",
              extra == shown - designShown);
    if (wide->Calls.Ok)
        AddTarget("--fit, " + TermText(wide->Term) + ": Down is one read of the table",
                  std::to_string(wide->Calls.Reads) + " read(s), " +
                      std::to_string(wide->Calls.Seeks) + " positioning(s)",
                  wide->Calls.Reads == 1);
    if (wide->Ms.Count) {
        std::int64_t allowed = AllowedBytes(wide->Touched);
        AddTarget("--fit, " + TermText(wide->Term) +
                      ": Down sends at most the changed rows plus a small constant",
                  std::to_string(wide->Bytes) + " bytes, allowed " + std::to_string(allowed) +
                      " (" + std::to_string(wide->Touched.Rows) + " rows of " +
                      std::to_string(wide->Term.Cols) + " touched); " +
                      std::to_string(design->Bytes) + " bytes on 80 x 25",
                  static_cast<std::int64_t>(wide->Bytes) <= allowed);
    }
}

const InnerFigures* InnerFigure(const Results& results, const std::string& name) {
    for (const InnerFigures& f : results.Inner)
        if (f.Name == name)
            return &f;
    return nullptr;
}

// The inner loops' target: a page of UTF-8 text costs little more than code page 437.
void CheckInnerTargets(const Results& results) {
    const InnerFigures* utf8 = InnerFigure(results, "BM_DrawPageUtf8");
    const InnerFigures* cp437 = InnerFigure(results, "BM_DrawPageCp437");
    if (utf8 && cp437)
        AddTarget("A page of UTF-8 text at most 10 % dearer than the same bytes as code page 437",
                  Dearer(utf8->MedianNs, cp437->MedianNs, 0, "ns"),
                  utf8->MedianNs <= 1.10 * cp437->MedianNs);
}

// The targets of the Visual FoxPro table: the first page and Down as on
// any table, a search that decodes no binary field.
void CheckDialectTargets(const Results& results) {
    const DialectFigures& d = results.Dialects;
    if (d.Pages.size() < 2)
        return;
    const KeyFigures& a = d.Pages.front();
    const KeyFigures& b = d.Pages.back();
    const std::string large = Size(b.Records), small = Size(a.Records);
    if (a.FirstMs.Count && b.FirstMs.Count)
        AddTarget("Visual FoxPro: first page for " + large + " records within 10 % of " + small,
                  Dearer(b.FirstMs.Median, a.FirstMs.Median, 2),
                  b.FirstMs.Median <= a.FirstMs.Median * 1.10);
    if (a.StartCalls.Ok && b.StartCalls.Ok)
        AddTarget("Visual FoxPro: the first page reads the same for " + large + " records as for " +
                      small,
                  small + ": " + std::to_string(a.StartCalls.Reads) + " reads, " +
                      std::to_string(a.StartCalls.Bytes) + " bytes; " + large + ": " +
                      std::to_string(b.StartCalls.Reads) + " reads, " +
                      std::to_string(b.StartCalls.Bytes) + " bytes",
                  a.StartCalls.Reads == b.StartCalls.Reads &&
                      a.StartCalls.Bytes == b.StartCalls.Bytes);
    if (a.Calls.Ok && b.Calls.Ok)
        AddTarget("Visual FoxPro: Down is one read of the table",
                  small + ": " + std::to_string(a.Calls.Reads) + " read(s); " + large + ": " +
                      std::to_string(b.Calls.Reads) + " read(s)",
                  a.Calls.Reads == 1 && b.Calls.Reads == 1);
    if (d.Find.Ms.Count && d.TextFind.Ms.Count)
        AddTarget("Visual FoxPro, " + Size(d.Find.Records) + " records: \"/\" for `" + SearchText +
                      "` within 3 times the same search over text fields only",
                  Against(d.Find.Ms.Median, 0, d.TextFind.Ms.Median, 0) +
                      Times(d.Find.Ms.Median / d.TextFind.Ms.Median, 2),
                  d.Find.Ms.Median <= 3 * d.TextFind.Ms.Median);
}

// The targets of the record view: opening costs the same on any memo, End
// reads at the speed of reading the file, memory stays small.
void CheckMemoTargets(const Results& results) {
    const MemoFigures& m = results.Memos;
    if (m.Opens.size() < 2)
        return;
    const KeyFigures& a = m.Opens.front();
    const KeyFigures& b = m.Opens.back();
    const std::string large = MemoSize(b.Records), small = MemoSize(a.Records);
    if (a.Ms.Count && b.Ms.Count)
        AddTarget("Record view: Enter on the " + large + " memo within 10 % of the " + small +
                      " memo",
                  Dearer(b.Ms.Median, a.Ms.Median, 2), b.Ms.Median <= a.Ms.Median * 1.10);
    // The memo file's header and the block's mark, then at most one chunk of text.
    constexpr std::int64_t Chunk = 64 * 1024, Heads = 512;
    if (a.Calls.Ok && b.Calls.Ok)
        AddTarget("Record view: Enter reads no more of the " + large + " memo than of the " +
                      small + " one, at most one chunk of 64 KiB",
                  small + ": " + std::to_string(a.Calls.Reads) + " reads, " +
                      std::to_string(a.Calls.Bytes) + " bytes; " + large + ": " +
                      std::to_string(b.Calls.Reads) + " reads, " + std::to_string(b.Calls.Bytes) +
                      " bytes",
                  b.Calls.Reads <= a.Calls.Reads && b.Calls.Bytes <= Chunk + Heads);
    if (m.End3.Ms.Count && m.Cat.Count)
        AddTarget("Record view: End on the " + large +
                      " dBASE III memo (no length stored) at the speed of reading it, within 4 "
                      "times `cat MEMO.dbt >/dev/null`",
                  Against(m.End3.Ms.Median, 1, m.Cat.Median, 1) +
                      Times(m.End3.Ms.Median / m.Cat.Median, 1),
                  m.End3.Ms.Median <= 4 * m.Cat.Median);
    // With its length stored, the memo's end is known: End reads the last
    // chunk of the text, not all of it.
    if (m.End.Calls.Ok)
        AddTarget("Record view: End on the " + large +
                      " dBASE IV memo (its length stored) reads at most 4 chunks of 64 KiB",
                  std::to_string(m.End.Calls.Reads) + " reads, " +
                      std::to_string(m.End.Calls.Bytes) + " bytes",
                  m.End.Calls.Bytes <= 4 * Chunk);
    double worst = 0;
    std::string figure;
    for (const KeyFigures* k : {&a, &b, &m.End, &m.End3, &m.UpAfterEnd, &m.Stop})
        if (k->Rss.Count) {
            worst = std::max(worst, k->Rss.Max);
            figure += k->Name + (k == &a || k == &b ? " (" + MemoSize(k->Records) + ")" : "") +
                      ": " + MiB(k->Rss.Max) + " MiB; ";
        }
    AddTarget("Record view: peak RSS under 16 MiB on either memo", figure,
              worst > 0 && worst < 16 * 1024);
}

// One size's share of a target over the key sizes: whether the key was
// measured on it, whether it meets the target there, and its figure.
struct SizeShare {
    bool Measured;
    bool Met;
    std::string Figure;
};

// The target What of the key Key on every size of Opt.KeySizes: met when
// it is met on each size that measured the key, and on at least one.
template <typename Share>
void KeyTarget(const Results& results, const std::string& key, const std::string& what,
               Share share) {
    bool met = true, any = false;
    std::string figure;
    for (std::int32_t n : Opt.KeySizes) {
        const KeyFigures* k = KeyFigure(results.Keys, n, key);
        if (!k)
            continue;
        const SizeShare s = share(n, *k);
        if (!s.Measured)
            continue;
        any = true;
        met = met && s.Met;
        figure += s.Figure;
    }
    AddTarget(what, figure, any && met);
}

// The first page: as soon for 10^7 records as for 10, small memory, and
// the look at the data bounded.
void CheckStartTargets(const Results& results) {
    const std::vector<StartFigures>& starts = results.Starts;
    int small = SizeIndex(Opt.Sizes, 10);
    int large = SizeIndex(Opt.Sizes, 10000000);
    if (small >= 0 && large >= 0) {
        double a = starts[static_cast<std::size_t>(small)].Ms.Median;
        double b = starts[static_cast<std::size_t>(large)].Ms.Median;
        AddTarget("First page for 10^7 records within 10 % of 10 records", Dearer(b, a, 2),
                  b <= a * 1.10);
    }
    double worst = 0;
    for (const StartFigures& s : starts)
        worst = std::max(worst, s.Rss.Max);
    AddTarget("Peak RSS under 8 MiB for every size", "largest " + MiB(worst) + " MiB",
              worst > 0 && worst < 8 * 1024);
}

// The look at the data reads every record up to 192 KiB of them, else
// three stretches of 64 KiB: past that the start reads the same whatever
// the size. What is read beyond the header and the records shown is the
// look.
void CheckLookTarget(const Results& results) {
    constexpr std::int64_t Sample = 192 * 1024;
    bool met = true, any = false;
    const FileCounts* first = nullptr;
    std::string figure;
    for (std::size_t i = 0; i < Opt.Sizes.size(); ++i) {
        const FileCounts& c = results.Starts[i].Calls;
        std::int32_t n = Opt.Sizes[i];
        if (!c.Ok || static_cast<std::int64_t>(n) * results.RecordBytes <= Sample)
            continue;
        // The header is read as its fixed part and the field descriptors,
        // without the byte that ends them.
        std::int64_t look = c.Bytes - (results.HeaderBytes - 1) -
                            std::min<std::int64_t>(n, PageRecords) * results.RecordBytes;
        met = met && look <= Sample &&
              (!first || (first->Reads == c.Reads && first->Bytes == c.Bytes));
        if (!first)
            first = &c;
        any = true;
        figure += Size(n) + ": " + std::to_string(c.Reads) + " reads, " + std::to_string(c.Bytes) +
                  " bytes (" + std::to_string(look) + " of them past the header and the page); ";
    }
    AddTarget("First page: the look at the data reads at most 192 KiB, the same reads and "
              "bytes for every size above that",
              figure, any && met);
}

// The reads of the table each key may cost: one for Down and Up, one per
// record shown for the page and end keys.
struct ReadsTarget {
    const char* Key;
    const char* Label;
    bool PerRecordShown;
};
constexpr std::array<ReadsTarget, 6> ReadsTargets = {{
    {"Down", "one read of the table", false},
    {"Up", "one read of the table", false},
    {"PgDn", "one read per record shown", true},
    {"PgUp", "one read per record shown", true},
    {"Ctrl+End", "one read per record shown", true},
    {"Ctrl+Home", "one read per record shown", true},
}};

// The keys: their reads, the bytes of Down and Up, nothing for a key that
// changes nothing, Ctrl+End as fast on any size.
void CheckKeyTargets(const Results& results) {
    for (const ReadsTarget& target : ReadsTargets)
        KeyTarget(results, target.Key, std::string(target.Key) + ": " + target.Label,
                  [&](std::int32_t n, const KeyFigures& k) {
                      std::int64_t allowed =
                          target.PerRecordShown ? std::min<std::int64_t>(n, PageRecords) : 1;
                      return SizeShare{k.Calls.Ok, k.Calls.Reads == allowed,
                                       Size(n) + ": " + std::to_string(k.Calls.Reads) +
                                           " read(s), " + std::to_string(k.Calls.Seeks) +
                                           " positioning(s) for " + std::to_string(allowed) +
                                           " allowed; "};
                  });
    // The changed rows: every row whose cells differ once the record rows
    // are scrolled, each counted whole.
    for (const std::string name : {"Down", "Up"})
        KeyTarget(results, name,
                  name + ": at most the changed rows plus a small constant, never the whole "
                         "screen",
                  [](std::int32_t n, const KeyFigures& k) {
                      std::int64_t allowed = AllowedBytes(k.Touched);
                      const auto bytes = static_cast<std::int64_t>(k.Bytes);
                      return SizeShare{
                          k.Ms.Count != 0, bytes <= allowed && bytes < k.Whole,
                          Size(n) + ": " + std::to_string(k.Bytes) + " bytes, allowed " +
                              std::to_string(allowed) + " (" + std::to_string(k.Touched.Rows) +
                              " rows touched), whole screen " + std::to_string(k.Whole) + "; "};
                  });
    KeyTarget(results, "Up at the top",
              "A key that changes nothing (Up on record 1) sends nothing and reads nothing",
              [](std::int32_t n, const KeyFigures& k) {
                  return SizeShare{k.Ms.Count != 0, k.Bytes == 0 && k.Calls.Reads == 0,
                                   Size(n) + ": " + std::to_string(k.Bytes) + " bytes, " +
                                       std::to_string(k.Calls.Reads) + " reads; "};
              });
    const KeyFigures* a = KeyFigure(results.Keys, 100, "Ctrl+End");
    const KeyFigures* b = KeyFigure(results.Keys, 10000000, "Ctrl+End");
    if (a && b && a->Ms.Count && b->Ms.Count)
        AddTarget("Ctrl+End on 10^7 records as fast as on 100 (within 10 %)",
                  Against(b->Ms.Median, 2, a->Ms.Median, 2), b->Ms.Median <= a->Ms.Median * 1.10);
}

// Tabulon against its peers on 10^6 records, each target where the peer
// was measured.
void CheckPeerTargets(const Results& results) {
    int mid = SizeIndex(Opt.Sizes, 1000000);
    if (mid < 0)
        return;
    const StartFigures& s = results.Starts[static_cast<std::size_t>(mid)];
    const PeerFigures& p = results.Peers[static_cast<std::size_t>(mid)];
    const KeyFigures* end = KeyFigure(results.Keys, 1000000, "Ctrl+End");
    const double first = s.Ms.Median;
    const double last = end ? end->FromStart.Median : NAN;
    struct PeerTarget {
        const char* What;
        const Summary& Peer; // no target when it was not measured
        std::string Figure;
        bool Met;
    };
    const PeerTarget targets[] = {
        {"10^6: first page within 3 times dbview -b's 21 records", p.Dbview,
         Against(first, 2, p.Dbview.Median, 2) + Times(first / p.Dbview.Median, 2),
         first <= 3 * p.Dbview.Median},
        {"10^6: first page at least 100 times sooner than VisiData's first screen", p.VdFirst,
         Against(first, 2, p.VdFirst.Median, 0) + Times(p.VdFirst.Median / first, 0),
         p.VdFirst.Median >= 100 * first},
        {"10^6: last record at least 500 times sooner than VisiData's G", p.VdFirst,
         Against(last, 2, p.VdLast.Median, 0) + Times(p.VdLast.Median / last, 0),
         p.VdLast.Median >= 500 * last},
        {"10^6: peak memory at least 50 times smaller than VisiData's", p.VdFirst,
         MiB(s.Rss.Median) + " MiB against " + MiB(p.VdRss.Median) + " MiB" +
             Times(p.VdRss.Median / s.Rss.Median, 0),
         p.VdRss.Median >= 50 * s.Rss.Median},
        {"10^6: last record sooner than ogrinfo -fid", p.Ogrinfo,
         Against(last, 2, p.Ogrinfo.Median, 2), last < p.Ogrinfo.Median},
    };
    for (const PeerTarget& t : targets)
        if (t.Peer.Count)
            AddTarget(t.What, t.Figure, t.Met);
}

// Adds the targets, each met or not by the figures of this run.
void CheckTargets(const Results& results) {
    CheckStartTargets(results);
    CheckLookTarget(results);
    CheckKeyTargets(results);
    CheckPeerTargets(results);
    CheckFindTargets(results);
    CheckFitTargets(results);
    CheckInnerTargets(results);
    CheckDialectTargets(results);
    CheckMemoTargets(results);
}

// The targets as CheckTargets found them.
void PrintTargets() {
    std::printf("### Targets\n\n| Target | Figure | Met |\n|---|---|---|\n");
    for (const Target& t : Targets)
        std::printf("| %s | %s | %s |\n", t.What.c_str(), t.Figure.c_str(),
                    t.Met ? "yes" : "**no**");
    std::printf("\n");
}

} // namespace

Summary Summarise(std::vector<double> v) {
    Summary s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.Count = static_cast<int>(v.size());
    s.Min = v.front();
    s.Max = v.back();
    std::size_t n = v.size();
    s.Median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return s;
}

// "median (min–max)"
std::string Spread(const Summary& s) {
    if (s.Count == 0)
        return "n/a";
    int d = DecimalsFor(s.Median);
    return Fixed(s.Median, d) + " (" + Fixed(s.Min, d) + "–" + Fixed(s.Max, d) + ")";
}

std::string Size(std::int32_t n) {
    switch (n) {
    case 10:
        return "10";
    case 100:
        return "100";
    case 1000:
        return "10^3";
    case 10000:
        return "10^4";
    case 100000:
        return "10^5";
    case 1000000:
        return "10^6";
    case 10000000:
        return "10^7";
    default:
        return Count(n);
    }
}

void Report(const Results& results) {
    PrintStarts(results);
    PrintKeys(results);
    PrintPeers(results);
    PrintRatios(results);
    PrintFinds(results);
    PrintStop(results);
    PrintGoTos(results);
    PrintFits(results);
    PrintDialects(results);
    PrintMemos(results);
    PrintInner(results);
    CheckTargets(results);
    PrintTargets();
}

} // namespace driver
