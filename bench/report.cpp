// The report: the statistics of the runs and the markdown tables made of
// them (first page, keys, peers, ratios, find and go to, --fit, fitted
// widths, the Visual FoxPro tables, the record view's memo, the filter,
// an index's order and the sort, the inner loops); each table is left out
// when its section did not run; targets.cpp checks the targets against the
// figures and prints them last.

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
#include "report_internal.h"

namespace driver {
namespace {

// Turns a finished Results value into the markdown report on standard output. Report calls one
// printer per section in document order; each returns without output when its own part of the
// results is empty or has zero records, so a partial bench run still gives a well-formed report.
// The printers share small formatters that map a missing figure to "n/a", and they gather failed
// runs into a notes string that is printed below the table, because text between rows would end a
// markdown table. Summarise supplies the medians and ranges that the measuring code stores and
// Spread later prints. Nothing here changes the results, and sections are tied together only by
// position in their vectors or by a lookup on record count and key name.
int DecimalsFor(double v) {
    // Gives about three significant digits: 9.87 keeps two decimals, 45.6 one and 123 none. The
    // limits are strict, so exactly 10 gets one decimal and exactly 100 gets none.
    return v < 10 ? 2 : v < 100 ? 1 : 0;
}

// Groups the digits in threes with a narrow no-break space, so that a number neither wraps within
// a table cell nor reads as two numbers. Numbers of up to three digits come back unchanged, since
// the loop does not run for them.
std::string Count(std::int64_t n) {
    std::string s = std::to_string(n);
    // Works from the right end to the left, because the separator takes three bytes in UTF-8 and
    // an insertion shifts only what lies behind it. For 1234567 the size is 7: the first insertion
    // is at 4, the next at 1, and the result reads 1 234 567. Going from left to right would make
    // every later position wrong.
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3)
        s.insert(static_cast<std::size_t>(i), "\u202f");
    return s;
}

} // namespace

// The one place where a double becomes text, so a NaN handed on by a caller such as SampleCost
// turns into "n/a" here instead of printing as "nan".
std::string Fixed(double v, int decimals) {
    if (std::isnan(v))
        return "n/a";
    // snprintf cuts the text to the buffer and ends it with a zero byte, so a huge value loses
    // digits but cannot write past the 64 bytes.
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// Takes KiB, the unit in which the peak RSS figures are kept; a caller that holds bytes divides by
// 1024 first, as a double so that the fraction survives. 1536 gives "1.5". The unit itself is not
// part of the text: it stands in the column heading or is added by the caller.
std::string MiB(double kib) {
    return Fixed(kib / 1024.0, 1);
}

// Looks through the vector in order and returns the first entry that matches both the size and the
// exact name, or null when that pair was not measured. The pointer leads into the caller's vector,
// so it holds only as long as that vector lives and is not changed. The name must be spelt as the
// measuring code spells it, such as "Ctrl+End" or "W back".
const KeyFigures* KeyFigure(const std::vector<KeyFigures>& keys, std::int32_t n,
                            const std::string& name) {
    for (const KeyFigures& k : keys)
        if (k.Records == n && k.Name == name)
            return &k;
    return nullptr;
}

double SampleCost(const std::vector<KeyFigures>& switches, std::int32_t n) {
    const KeyFigures* to = KeyFigure(switches, n, "W");
    const KeyFigures* back = KeyFigure(switches, n, "W back");
    // A missing row and a row whose runs all failed are treated alike. NAN serves as the mark for
    // "no figure" because zero would be a possible result; callers must test it with std::isnan,
    // as a comparison with == never holds for it.
    if (!to || !back || !to->Ms.Count || !back->Ms.Count)
        return NAN;
    return to->Ms.Median - back->Ms.Median;
}

std::string TermText(TermSize t) {
    return std::to_string(t.Cols) + " x " + std::to_string(t.Rows);
}

// Decimal megabytes are tried first, then binary KiB, and each only when it divides evenly, so the
// label is exact and never rounded. 1000000 becomes "1 MB", 65536 becomes "64 KiB", and 1048576
// becomes "1024 KiB", since it is no multiple of a million. Anything else is written out in bytes.
// The order matters for a size that both divide, such as 128000000, which reads "128 MB".
std::string MemoSize(std::int32_t bytes) {
    if (bytes % 1000000 == 0)
        return std::to_string(bytes / 1000000) + " MB";
    if (bytes % 1024 == 0)
        return std::to_string(bytes / 1024) + " KiB";
    return Count(bytes) + " bytes";
}

namespace {

// The size of the table file of N records.
std::string TableSize(std::int32_t n) {
    struct stat st {};
    // The size is taken from the file on disk while the report is printed, not from the results,
    // so the tables must still exist at that point. When they do not, the cell reads "n/a" and the
    // report goes on.
    if (stat(TablePath(n).c_str(), &st) != 0)
        return "n/a";
    return MiB(static_cast<double>(st.st_size) / 1024) + " MiB";
}

// A ratio as "2.50" or "1/40".
std::string Ratio(double a, double b) {
    // A zero on either side is treated like a missing figure: as the divisor it would give
    // infinity, and as the dividend it would do so in the inverse taken below.
    if (std::isnan(a) || std::isnan(b) || a == 0 || b == 0)
        return "n/a";
    double r = a / b;
    // Below one the ratio is turned over, so that a small share reads as a fraction. 50 over 20
    // gives "2.50"; 3 over 12 gives 0.25, whose inverse 4 is below ten and prints as "1/4.0"; 1
    // over 40 gives "1/40" without decimals.
    return r >= 1 ? Fixed(r, 2) : "1/" + Fixed(1 / r, 1 / r < 10 ? 1 : 0);
}

// Failed runs, said below a table.
std::string Failures(int failed, const std::string& what) {
    // Returns an empty string for zero failures, so callers can append the result without a test
    // and later learn from notes.empty() whether anything failed. A note carries its own line end,
    // which keeps several of them on separate lines.
    return failed
               ? "(" + std::to_string(failed) + " runs of " + what + " failed and are left out.)\n"
               : std::string();
}

// The first page and peak memory, with the length of a record below.
void PrintStarts(const Results& results) {
    const std::vector<StartFigures>& starts = results.Starts;
    if (starts.empty())
        return;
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
    // The starts carry no record count that is used here: entry i belongs to Opt.Sizes[i] by
    // position alone. The measuring code must therefore add one entry per size, in the same order,
    // even for a size whose runs failed; a shorter vector would be read past its end.
    for (std::size_t i = 0; i < Opt.Sizes.size(); ++i) {
        const StartFigures& s = starts[i];
        // The strings made for the arguments are temporaries that live until the whole printf call
        // is over, so their c_str() pointers are valid while it runs. Moving one of these pointers
        // into a variable of its own before the call would leave it dangling.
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
    // PRId64 is spliced into the format because the printf letter for a 64-bit integer differs
    // between platforms; the arguments must stay std::int64_t to match.
    std::printf("\nRecords are %" PRId64 " bytes long, after a header of %" PRId64
                " bytes; every record is written (no table is sparse).\n\n",
                results.RecordBytes, results.HeaderBytes);
}

// The keys, with the limits beside them.
void PrintKeys(const Results& results) {
    if (results.Keys.empty())
        return;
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
    // Unlike the starts, a key's row names its own size, so the rows follow the order of the
    // vector and need not cover every size in Opt.Sizes. The read counts come from strace and fall
    // back to "n/a" on their own, while the least reads are computed from the records that come
    // into view and are printed in either case.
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
    // The line break before the notes ends the table, since markdown takes a table to run until an
    // empty line. The notes must stay behind it or they would be drawn as a row.
    std::printf("\n%s\n", notes.c_str());
}

// The peers on the same tables.
void PrintPeers(const Results& results) {
    if (results.Peers.empty())
        return;
    std::printf("### Peers\n\n");
    // The run counts in this text are read from Opt at print time, so Opt must still hold the
    // values the measurement used. The number of dbview records, however, is written into the
    // text; the run itself takes its page size from PageRecords, and a change there has to be made
    // here too.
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
    // MeasurePeers adds one entry for each of Opt.Sizes in that order, which is what makes
    // indexing by position right. It leaves VdRun false when VisiData is absent or the table has
    // more records than Opt.VisiDataMax, and those cells then say "not run", apart from the "n/a"
    // of a peer without a good run.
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
    // A ratio needs both sides, so the section is left out if either the starts or the peers were
    // not measured. The keys are not required: without them only the two columns on the last
    // record fall back to "n/a".
    if (starts.empty() || peers.empty())
        return;
    std::printf("### Ratios Tabulon / peer\n\n| Records | First page / dbview 21 records | "
                "First page / VisiData first screen | Last record / VisiData G | "
                "Last record / ogrinfo -fid | Peak RSS / VisiData |\n"
                "|---:|---:|---:|---:|---:|---:|\n");
    for (std::size_t i = 0; i < Opt.Sizes.size(); ++i) {
        std::int32_t n = Opt.Sizes[i];
        const StartFigures& s = starts[i];
        const PeerFigures& p = peers[i];
        // Looked up by name and size, since the keys may have been measured on fewer sizes than
        // the first pages. A size without a Ctrl+End row gives NAN, which the lambda turns into
        // "n/a" for the two columns that depend on it. FromStart is used and not the key's own
        // time, because the peers' figures also count from the start of the program.
        const KeyFigures* end = KeyFigure(results.Keys, n, "Ctrl+End");
        double last = end ? end->FromStart.Median : NAN;
        auto ratio = [](double a, double b) {
            if (std::isnan(a) || std::isnan(b) || b == 0)
                return std::string("n/a");
            double r = a / b;
            // The same form as in Ratio: 120 over 480 is 0.25, printed as "1/4.0", and 300 over
            // 120 is printed as "2.50".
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
    if (results.Finds.empty())
        return;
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
        // Scans are matched to finds by position: MeasureScans adds one entry per size in
        // Opt.SearchSizes, and the finds have to follow the same order for a row to compare like
        // with like. Null stands for a row without a scan, so that tabl's own figures are still
        // printed when the peers were not run or cover fewer sizes.
        const ScanFigures* s = i < results.Scans.size() ? &results.Scans[i] : nullptr;
        // The bytes go to KiB as a double before MiB divides again; 10485760 bytes in 160 reads
        // give "160 (10.0 MiB)".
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
        // The peers' notes need the scan entry, whereas tabl's own failures are noted above
        // whether or not there is one.
        if (s) {
            notes += Failures(s->CatFailed, "cat on " + Size(k.Records) + " records");
            notes += Failures(s->GrepFailed, "grep on " + Size(k.Records) + " records");
            notes += Failures(s->VdFailed, "VisiData's \"/\" on " + Size(k.Records) + " records");
        }
    }
    std::printf("\n%s\n", notes.c_str());
    std::printf(
        "| Records | tabl / cat | tabl / grep | tabl / VisiData |\n|---:|---:|---:|---:|\n");
    // Runs only as far as both vectors reach, since a ratio needs a figure from either side; the
    // table above it does list the finds that have no scan. VdRun is tested before the median is
    // used, because a search that was not run has nothing to divide by.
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
    // A record count of zero is the mark that Esc was not measured. The paragraph belongs to the
    // find section above it and so has no heading of its own.
    if (stop.Records) {
        std::printf("Esc during the search on %s records, sent %d ms after Enter (a quarter of "
                    "the search's median time), to the finished frame of the message that the "
                    "search stopped (ms, median and range of %d runs), and tabl's peak RSS.\n\n",
                    Size(stop.Records).c_str(), stop.LeadMs, Opt.SearchRuns);
        std::printf("| Records | Esc to the message (ms) | Peak RSS (MiB) | The message (last "
                    "run) |\n|---:|---:|---:|---|\n");
        // The memory cell shows the maximum and not the median as other tables do. The text of the
        // message is kept from the last run only, and "n/a" stands in when no row was recorded.
        // The failure note names the expected reason: a search that finishes before Esc arrives
        // has nothing left to stop.
        std::printf("| %s | %s | %s | %s |\n\n%s\n", Size(stop.Records).c_str(),
                    Spread(stop.Ms).c_str(), stop.Rss.Count ? MiB(stop.Rss.Max).c_str() : "n/a",
                    stop.LastRow.empty() ? "n/a" : stop.LastRow.c_str(),
                    Failures(stop.Failed, "Esc (the search ended before it was taken)").c_str());
    }
}

// "G" to the middle record.
void PrintGoTos(const Results& results) {
    if (results.GoTos.empty())
        return;
    std::printf("\"G\", the number of the middle record and Enter: time from Enter to the "
                "finished frame of the window from that record with its position (ms, median "
                "and range of %d runs), bytes sent, and the reads and positionings of the "
                "table file between Enter and the frame (strace).\n\n",
                Opt.KeyRuns);
    std::printf("| Records | Record | Time (ms) | Bytes sent | Reads | Positionings | Bytes "
                "read | Least reads |\n|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    std::string notes;
    // The record asked for is not taken from the results but worked out again as half the record
    // count, so this must agree with what the measuring code typed. 1000 records give record 500;
    // a table of one record would give 0 by integer division, and std::max lifts that to 1, the
    // lowest record number.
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
    // One entry holds two measurements of the same run: StartCalls, FirstMs and FirstBytes belong
    // to the first page, while the calls, time and bytes without that prefix belong to the Down
    // that follows. Mixing the two sets in one column would still compile, so take care when
    // columns are moved.
    for (const KeyFigures& k : results.Fits) {
        const FileCounts& s = k.StartCalls;
        // Four of the terminal's rows do not hold records, so a terminal of 25 rows shows 21, the
        // same page length that the dbview figures are taken for. The number is derived here and
        // not measured, and has to follow a change in the layout of tabl's screen.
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
    // Kept as a double so that small files keep their fraction. 524288 bytes are 512 KiB and print
    // as "512.0 KiB"; 1572864 bytes are 1536 KiB and print as "1.5 MiB". Exactly 1024 KiB already
    // counts as a MiB.
    const double kib = static_cast<double>(st.st_size) / 1024;
    return kib < 1024 ? Fixed(kib, 1) + " KiB" : MiB(kib) + " MiB";
}

// Reads, positionings and bytes read, or "n/a" for a run strace did not follow.
std::string ReadsText(const FileCounts& c) {
    // The number of reads comes first and the bytes they gave follow in brackets: 12 reads of
    // 49152 bytes in total give "12 (49 152 bytes)".
    return c.Ok ? Count(c.Reads) + " (" + Count(c.Bytes) + " bytes)" : "n/a";
}

// Peak RSS as "median (max ...)".
std::string RssText(const Summary& rss) {
    // The test on the count keeps the median and maximum of an empty summary from being printed as
    // if they were measured.
    return rss.Count ? MiB(rss.Median) + " (max " + MiB(rss.Max) + ")" : "n/a";
}

// Fitted widths: their first page against the stored widths', and W.
void PrintWidths(const Results& results) {
    const WidthFigures& w = results.Widths;
    if (!w.Records)
        return;
    // A table shorter than the sample is read whole, so the sample is the smaller of the two: 100
    // records give 100, however large FitSample is. Holding it in 64 bits also makes the product
    // with the record length further down a 64-bit one.
    const std::int64_t sample = std::min(w.Records, FitSample);
    std::printf("### Fitted widths\n\n");
    std::printf(
        "The first page of the table of %s records with the stored widths (the default) and "
        "with `--widths=fitted`, the runs taking turns: time from start to the finished page "
        "(ms, median and range of %d runs), peak RSS, bytes sent up to it, and the reads, "
        "positionings and bytes read of the table up to it (strace). Fitting reads the first "
        "%s records in one block and the window's records past them (none on the first page). "
        "The fitted page's check: each column as wide as the wider of its field's name and its "
        "widest value among those records (the ID column as wide as the widest record number, "
        "each text column as wide as its name), numbers right-aligned, one blank between "
        "columns, in the headings and on every record row.\n\n",
        Size(w.Records).c_str(), Opt.Runs, Count(sample).c_str());
    std::printf("| Widths | First page (ms) | Peak RSS (MiB) | Bytes to terminal | Reads | "
                "Positionings | Bytes read |\n|---|---:|---:|---:|---:|---:|---:|\n");
    std::string notes;
    // Pairs a label with a reference to figures that live in the results, so nothing is copied.
    // The reference is good because the results outlast this function; a Row must not be built
    // from a temporary.
    struct Row {
        const char* Name;
        const StartFigures& Figures;
    };
    for (const Row& row :
         {Row{"stored (the default)", w.Stored}, Row{"`--widths=fitted`", w.Fitted}}) {
        const StartFigures& f = row.Figures;
        std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", row.Name, Spread(f.Ms).c_str(),
                    RssText(f.Rss).c_str(), Count(static_cast<std::int64_t>(f.Bytes)).c_str(),
                    f.Calls.Ok ? Count(f.Calls.Reads).c_str() : "n/a",
                    f.Calls.Ok ? Count(f.Calls.Seeks).c_str() : "n/a",
                    f.Calls.Ok ? Count(f.Calls.Bytes).c_str() : "n/a");
        notes += Failures(f.Failed, std::string("the first page, ") + row.Name);
    }
    std::printf("\n%s", notes.c_str());
    // The sentence on the cost is put together from two independent parts, time and reads, so that
    // either can be left out when its figures are missing.
    const FileCounts& a = w.Stored.Calls;
    const FileCounts& b = w.Fitted.Calls;
    // The cost of fitting, beside what the sample is.
    std::string cost;
    // With medians of 10 ms stored and 12.5 ms fitted this reads "2.50 ms (25.0 %)". Both
    // summaries must hold runs, or the difference would be taken from a median that was not
    // measured.
    if (w.Stored.Ms.Count && w.Fitted.Ms.Count)
        cost = Fixed(w.Fitted.Ms.Median - w.Stored.Ms.Median, 2) + " ms (" +
               Fixed((w.Fitted.Ms.Median / w.Stored.Ms.Median - 1) * 100, 1) + " %)";
    // A difference in reads means something only when strace followed both runs. The separator is
    // added only if the time part was written, so the text does not begin with a comma. The
    // product at the end, sample times record length, is what the extra bytes are to be compared
    // with: 1000 records of 50 bytes would make 50 000 bytes.
    if (a.Ok && b.Ok)
        cost += (cost.empty() ? "" : ", ") + std::to_string(b.Reads - a.Reads) + " read(s) and " +
                Count(b.Bytes - a.Bytes) + " bytes read more, against the sample's one block of " +
                Count(sample) + " records of " + std::to_string(results.RecordBytes) + " bytes (" +
                Count(sample * results.RecordBytes) + " bytes)";
    // The notes end with a single line break, so a further one is needed after them to start a new
    // paragraph. Without notes the empty line printed after the table already does that.
    if (!cost.empty())
        std::printf("%sFitted against stored: %s.\n\n", notes.empty() ? "" : "\n", cost.c_str());

    // The first pages can be measured without the key W, so the second half of the section is
    // optional and the function may end here with the first half complete.
    if (w.Switches.empty())
        return;
    std::printf(
        "W on the first page, and W again after it (back to the stored widths), each in a "
        "fresh run for each size: time from the key to the finished frame of the page (ms, "
        "median and range of %d runs), bytes sent beside the whole screen's, and the reads, "
        "positionings and bytes read of the table between the key and the frame (strace), "
        "beside the least: W's one block read of the sample, then one read per record shown, "
        "each row laid out anew. W less W back is what the sample costs.\n\n",
        Opt.KeyRuns);
    std::printf("| Records | Key | Time (ms) | Bytes sent | Whole screen | Reads | Positionings "
                "| Bytes read | Least reads |\n|---:|---|---:|---:|---:|---:|---:|---:|---:|\n");
    // The string is used again for the second table; without clearing it, the failures of the
    // first pages would be printed twice.
    notes.clear();
    std::string costs;
    // The least number of reads is the sum of the sample's reads and one for each record that
    // comes into view. W and "W back" are rows of the same vector and go through the same code,
    // differing only in what SampleReads returns for them.
    for (const KeyFigures& k : w.Switches) {
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", Size(k.Records).c_str(),
                    k.Name.c_str(), Spread(k.Ms).c_str(),
                    Count(static_cast<std::int64_t>(k.Bytes)).c_str(), Count(k.Whole).c_str(),
                    k.Calls.Ok ? Count(k.Calls.Reads).c_str() : "n/a",
                    k.Calls.Ok ? Count(k.Calls.Seeks).c_str() : "n/a",
                    k.Calls.Ok ? Count(k.Calls.Bytes).c_str() : "n/a",
                    Count(SampleReads(k) + k.IntoView).c_str());
        notes += Failures(k.Failed, k.Name + " on " + Size(k.Records) + " records");
        // Only a row that reads the sample adds to the list of costs. SampleCost then finds its
        // partner by size and name, so the two rows need not be neighbours. A size that lacks
        // either half gives NAN and is left out of the sentence, where "n/a ms" would say nothing.
        if (SampleReads(k) != 0) {
            const double sampleMs = SampleCost(w.Switches, k.Records);
            if (!std::isnan(sampleMs))
                costs += (costs.empty() ? "" : "; ") + Size(k.Records) + ": " + Fixed(sampleMs, 2) +
                         " ms";
        }
    }
    std::printf("\n%s", notes.c_str());
    if (!costs.empty())
        std::printf("%sThe sample's cost (W less W back, medians): %s.\n\n",
                    notes.empty() ? "" : "\n", costs.c_str());
}

// The guess of a code page against --encoding, and the target of 1 ms.
void PrintGuess(const Results& results) {
    const GuessFigures& g = results.Guess;
    if (g.Records == 0)
        return;
    std::printf("### The code page guessed\n\n");
    std::printf("A table of %d records of Thai text in CP874 that declares no code page, to its "
                "first page: the guess (the look at the data and uchardet on its sample of "
                "text) against `--encoding=874`, ms as median and range of the same runs taking "
                "turns.\n\n",
                static_cast<int>(g.Records));
    std::printf("| start-up | ms |\n|---|---|\n| guessed | %s |\n| --encoding=874 | %s |\n\n",
                Spread(g.Guessed).c_str(), Spread(g.Declared).c_str());
    // Both starts were measured in turns on the same table, so the difference of the medians
    // leaves the price of the guess. It is judged before rounding and the limit itself counts as
    // met: 1.0 is "met", while 1.004 is printed as 1.00 and yet is "missed".
    const double cost = g.Guessed.Median - g.Declared.Median;
    std::printf("The guess costs %.2f ms (target: within 1 ms): %s.%s\n\n", cost,
                cost <= 1.0 ? "met" : "missed", g.Failed != 0 ? " Some runs failed." : "");
}

// The Visual FoxPro table: the first page and Down, and "/" against the
// table of text fields.
void PrintDialects(const Results& results) {
    // The first pages decide whether the section is printed at all. The search half below has no
    // test of its own and takes its size from the Find entry, so the measuring code has to fill
    // both halves together.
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
    // As in the --fit table, the figures with the Start and First prefixes are those of the first
    // page, and the plain ones are those of Down in the same run.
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

    // One size serves all three searches: it is printed in the text and also selects the files
    // whose sizes the table shows. The Visual FoxPro table and the text table must therefore have
    // been written with the same number of records.
    const std::int32_t n = d.Find.Records;
    // The length of a text record is worked out here as one byte more than its fields, since a DBF
    // record starts with a one-byte deletion flag: 4 fields of 20 bytes would give 81. The cast
    // makes the argument match the 64-bit PRId64 in the format.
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
    // The path is held by value because VfpPath and TextPath hand back strings made for this loop,
    // whereas the figures are only pointed to, as they stay in the results. The array of rows
    // lives until the loop ends, so references to its elements are good throughout the body.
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
        // The name of a search begins with two characters that are not part of the text sought,
        // and substr(2) drops them, leaving only the text for the cell. A name shorter than two
        // characters would make substr throw std::out_of_range. The last column divides by the
        // text table's own median, so that table's row compares with itself and reads "1.00" once
        // it has been measured.
        std::printf("| %s | %s | `%s` | %s | %s | %s | %s |\n", row.Table,
                    FileSize(row.Path).c_str(), k.Name.substr(2).c_str(), Spread(k.Ms).c_str(),
                    reads.c_str(), RssText(k.Rss).c_str(),
                    Ratio(k.Ms.Median, d.TextFind.Ms.Median).c_str());
        notes += Failures(k.Failed, std::string(row.Table) + " \"" + k.Name + "\"");
    }
    std::printf("\n%s\n", notes.c_str());
}

// The record view: Enter on either memo, and End, PgUp and Esc in the large one.
void PrintMemos(const Results& results) {
    const MemoFigures& m = results.Memos;
    if (m.Opens.empty())
        return;
    // In the memo figures Records holds the size of the memo in bytes, not a number of records,
    // which is why it goes to MemoSize and MemoFilePath. The large memo has to be the last entry
    // of Opens: its size is used below for all of the text on End, PgUp and Esc.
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
    // Pointers let the four entries go through one loop without copying their figures. An entry
    // with zero records was not measured and is skipped, which is how the Esc row disappears when
    // End was too quick to be stopped. PgUp stands after End because it is measured from the state
    // End leaves.
    for (const KeyFigures* k : {&m.End, &m.End3, &m.UpAfterEnd, &m.Stop}) {
        if (!k->Records)
            continue;
        std::printf("| %s | %s | %s | %s |\n", k->Name.c_str(), Spread(k->Ms).c_str(),
                    ReadsText(k->Calls).c_str(), RssText(k->Rss).c_str());
        notes += Failures(k->Failed, k->Name);
    }
    notes += Failures(m.CatFailed, "cat");
    // The empty cells keep the row at four columns; cat has neither a count of reads nor a figure
    // for memory here.
    std::printf("| `cat` of the memo file | %s | | |\n\n%s", Spread(m.Cat).c_str(), notes.c_str());
    if (!m.Stop.LastRow.empty())
        std::printf("\nThe last row after Esc (last run): \"%s\".\n", m.Stop.LastRow.c_str());
    // The dBASE III End is the fair one to set against cat, since it has to read the memo through
    // to its end mark, as cat reads the whole file. The End in the dBASE IV file knows the length
    // and may skip the text between.
    std::printf("\nEnd in the dBASE III memo / cat: %s.\n\n",
                Ratio(m.End3.Ms.Median, m.Cat.Median).c_str());
}

// The filter: the first filtered page, the counts against cat and grep,
// the steps back once the count is done, and memo text.
void PrintFilter(const Results& results) {
    const FilterFigures& f = results.Filter;
    if (!f.Records)
        return;
    const std::string n = Size(f.Records);
    // Collects the failures of the whole section, memo text included, and is printed once at the
    // very end, so it is not cleared between the tables as in the other long sections.
    std::string notes;
    std::printf("### Filter\n\n");
    std::printf(
        "A table of %s records of %" PRId64
        " bytes (%s MiB) written by the driver a record at a time, as its other tables: ID N(8), "
        "NAME C(16), CITY C(12) (one of 12 cities), AMOUNT N(10,2) (0 to 99999.99), DAY D(8) "
        "(2015 to 2024) and CODE C(4) (the last record's `QUUX`), each record's values derived "
        "from its number, so that the driver knows which records each condition holds. Each "
        "case in a fresh run: the first page, `&`, the condition typed, Enter; ms as median "
        "and range of %d runs, the cases taking turns and `cat TABLE >/dev/null` and `LC_ALL=C "
        "grep -c -F -i %s TABLE` (output on a pipe) run after each round of them, the table "
        "in the page cache.\n\n",
        n.c_str(), f.RecordBytes, MiB(static_cast<double>(f.TableBytes) / 1024).c_str(),
        Opt.SearchRuns, f.GrepText.c_str());
    // FirstMs is the unfiltered first page of the same runs. It serves as a yardstick beside the
    // filtered page, so that a slow machine or a noisy round shows in both figures.
    const KeyFigures& p = f.FirstPage;
    std::printf(
        "The first filtered page where matches are dense (`%s`, one record in 12): time from "
        "Enter to the first screen that shows the page whole (its 21 records from the first "
        "that matches, the title naming it, the status row), beside the time from start to "
        "the first page in the same runs; the count goes on between keys after it, so the "
        "screen is not waited on to go quiet. The reads and bytes read of the table between "
        "Enter and that screen (strace, one more run).\n\n",
        f.FirstCondition.c_str());
    std::printf(
        "| Condition | Enter to the filtered page (ms) | Start to the first page, same runs "
        "(ms) | Reads (bytes read) | Bytes sent | Peak RSS (MiB) |\n"
        "|---|---:|---:|---:|---:|---:|\n");
    std::printf("| `%s` | %s | %s | %s | %s | %s |\n\n", f.FirstCondition.c_str(),
                Spread(p.Ms).c_str(), Spread(p.FirstMs).c_str(), ReadsText(p.Calls).c_str(),
                Count(static_cast<std::int64_t>(p.Bytes)).c_str(), RssText(p.Rss).c_str());
    notes += Failures(p.Failed, "the first filtered page");

    // The memory target is worked out in KiB and then turned into MiB: 8 x 1024 KiB plus the
    // records divided by 8 for bytes and by 1024 for KiB. For a million records that is 8192 +
    // 122.1 KiB, printed as "8.1". The cast to double comes first, as integer division would drop
    // the remainder.
    std::printf(
        "Counting: time from Enter to the status row's final count (\"N of %s records\", "
        "without \"so far\", N the count the driver knows), the look going on between keys "
        "in slices; the reads and bytes read of the table from Enter to that row (strace, "
        "one more run), tabl's peak RSS (the target: 8 MiB and one bit a record, %s MiB), and "
        "the time over the medians of cat and grep.\n\n",
        Count(f.Records).c_str(),
        MiB(8 * 1024 + static_cast<double>(f.Records) / 8 / 1024).c_str());
    std::printf(
        "| Condition | Kind | Matches | Enter to the count (ms) | Reads (bytes read) | Peak "
        "RSS (MiB) | / cat | / grep |\n|---|---|---:|---:|---:|---:|---:|---:|\n");
    // Each condition is set against the same two medians of cat and grep, which were run after
    // each round of the cases, so the ratios of different rows can be compared with one another.
    // The matches are the count the driver worked out, not one read from tabl's screen.
    for (const FilterCount& c : f.Counts) {
        const KeyFigures& k = c.Figures;
        std::printf("| `%s` | %s | %s | %s | %s | %s | %s | %s |\n", c.Condition.c_str(),
                    c.Kind.c_str(), Count(c.Matches).c_str(), Spread(k.Ms).c_str(),
                    ReadsText(k.Calls).c_str(), RssText(k.Rss).c_str(),
                    Ratio(k.Ms.Median, f.Cat.Median).c_str(),
                    Ratio(k.Ms.Median, f.Grep.Median).c_str());
        notes += Failures(k.Failed, "`& " + c.Condition + "`");
    }
    // These two rows close the table of conditions and leave blank what does not apply to them,
    // the matches and the ratios; the cells must still be there for the row to have all eight
    // columns.
    std::printf("| `cat TABLE >/dev/null` | the floor | | %s | | | | |\n", Spread(f.Cat).c_str());
    std::printf("| `grep -c -F -i %s TABLE` | a peer | | %s | | %s | | |\n\n", f.GrepText.c_str(),
                Spread(f.Grep).c_str(), f.GrepRss.Count ? MiB(f.GrepRss.Median).c_str() : "n/a");
    notes += Failures(f.CatFailed, "cat");
    notes += Failures(f.GrepFailed, "grep");

    // Stepping back is a case of its own that may not have been run; its heading and table are
    // then left out while the rest of the section stands.
    if (!f.StepsBack.empty()) {
        std::printf(
            "A step back over matching records already looked at: `&%s`, Enter, the count "
            "waited for, Ctrl+End to the last matching records, then the key: time from the "
            "key to the finished frame of the window (ms, median and range of %d runs), and the "
            "reads and bytes read of the table between the key and its frame (strace) beside "
            "the records shown (%" PRId64 " bytes each): the page reads the records it shows, "
            "as without a filter, and the filter reads none.\n\n",
            f.FirstCondition.c_str(), Opt.SearchRuns, f.RecordBytes);
        std::printf("| Key | Time (ms) | Reads | Bytes read | Records shown |\n"
                    "|---|---:|---:|---:|---:|\n");
        // Reads and bytes have a column each here, so that they can be held against the records
        // shown. With records of 50 bytes and 21 shown, about 1050 bytes would mean that only the
        // page itself was read.
        for (const KeyFigures& k : f.StepsBack) {
            std::printf("| %s | %s | %s | %s | %s |\n", k.Name.c_str(), Spread(k.Ms).c_str(),
                        k.Calls.Ok ? Count(k.Calls.Reads).c_str() : "n/a",
                        k.Calls.Ok ? Count(k.Calls.Bytes).c_str() : "n/a",
                        Count(k.IntoView).c_str());
            notes += Failures(k.Failed, k.Name);
        }
        std::printf("\n");
    }

    // The memo tables are separate files with their own size, and a zero record count marks them
    // as not measured. The second name below reaches into a FilterCount, because that case also
    // carries its condition and the expected number of matches.
    if (f.MemoRecords) {
        const KeyFigures& a = f.MemoFind;
        const KeyFigures& b = f.MemoCount.Figures;
        std::printf(
            "Memo text: a dBASE IV table of %s records (ID N(8), CODE C(10), NOTES M(10); %s "
            "MiB) whose memo file (%s MiB, blocks of 512 bytes) gives each record a memo of "
            "1000 bytes of words; one memo in 100 holds `tax-exempt`, only the last record's "
            "memo `QUUX`, no field either. `/quux` and Enter, to the window at the last "
            "record; `&tax-exempt` and Enter, to the final count. Each in a fresh run, the two "
            "taking turns, `cat TABLE MEMO >/dev/null` of both files after each round of them "
            "(ms, median and range of %d runs), and tabl's peak RSS.\n\n",
            Size(f.MemoRecords).c_str(), MiB(static_cast<double>(f.MemoTableBytes) / 1024).c_str(),
            MiB(static_cast<double>(f.MemoFileBytes) / 1024).c_str(), Opt.SearchRuns);
        // Both cases are divided by the time of cat over table and memo file together, since a
        // search through memo text has to go through both files; the cat figure from the first
        // half of the section covers only the other table.
        std::printf("| Case | Time (ms) | Peak RSS (MiB) | / cat |\n|---|---:|---:|---:|\n");
        std::printf("| `/quux`, to the last record | %s | %s | %s |\n", Spread(a.Ms).c_str(),
                    RssText(a.Rss).c_str(), Ratio(a.Ms.Median, f.MemoCat.Median).c_str());
        std::printf("| `&%s`, to the count of %s | %s | %s | %s |\n", f.MemoCount.Condition.c_str(),
                    Count(f.MemoCount.Matches).c_str(), Spread(b.Ms).c_str(),
                    RssText(b.Rss).c_str(), Ratio(b.Ms.Median, f.MemoCat.Median).c_str());
        std::printf("| `cat` of both files | %s | | |\n\n", Spread(f.MemoCat).c_str());
        notes += Failures(a.Failed, "/quux on the memo table");
        notes += Failures(b.Failed, "&tax-exempt on the memo table");
        notes += Failures(f.MemoCatFailed, "cat of the memo files");
    }
    if (!notes.empty())
        std::printf("%s\n", notes.c_str());
}

// The counts of a field's values against cat, the sort and sort | uniq -c.
void PrintCounts(const Results& results) {
    const CountsFigures& c = results.Counts;
    if (c.Records == 0)
        return;
    std::printf("### Counts of a field's values\n\n");
    std::printf(
        "A table written by the driver a record at a time: ID N(8) (every value its own), GROUP "
        "C(10) (50 values), NAME C(20); %s records, %s MiB, in the page cache. Each start to "
        "end with its output on /dev/null, %d rounds taking turns: `tabl --counts=GROUP` and "
        "`cat` of the file, `tabl --counts=ID` and tabl's sort by the same field (`tabl --csv "
        "--order=ID --fields=ID`), and `LC_ALL=C sort -S 64M FILE | uniq -c` of each field as "
        "`tabl --csv --fields` exports it (the export not timed); TMPDIR in the work "
        "directory.\n\n",
        Size(c.Records).c_str(), MiB(static_cast<double>(c.TableBytes) / 1024).c_str(),
        Opt.SearchRuns);
    // The rows are written one by one and not in a loop, because the peers have no memory figure
    // and leave that cell blank. Each tabl row is followed by what it is to be compared with: the
    // few values by cat, the distinct ones by the sort.
    std::printf("| Case | Time (ms) | Peak RSS (MiB) |\n|---|---:|---:|\n");
    std::printf("| `tabl --counts=GROUP` (50 values) | %s | %s |\n", Spread(c.Few).c_str(),
                RssText(c.FewRss).c_str());
    std::printf("| `cat` | %s | |\n", Spread(c.Cat).c_str());
    std::printf("| `tabl --counts=ID` (all distinct) | %s | %s |\n", Spread(c.Many).c_str(),
                RssText(c.ManyRss).c_str());
    std::printf("| tabl's sort by ID | %s | %s |\n", Spread(c.Sort).c_str(),
                RssText(c.SortRss).c_str());
    // The doubled backslash puts "\|" into the output. Without it markdown would take the pipe
    // inside the command for the border of a cell, even between backticks, and the row would have
    // a column too many.
    std::printf("| `sort \\| uniq -c` of GROUP | %s | |\n", Spread(c.FewPeer).c_str());
    std::printf("| `sort \\| uniq -c` of ID | %s | |\n\n", Spread(c.ManyPeer).c_str());
    // Failures of both sort pipelines share one counter and so give a single note, which does not
    // tell which of the two fields it was.
    std::string notes;
    notes += Failures(c.FewFailed, "--counts=GROUP");
    notes += Failures(c.ManyFailed, "--counts=ID");
    notes += Failures(c.CatFailed, "cat");
    notes += Failures(c.SortFailed, "the sort");
    notes += Failures(c.PeerFailed, "sort | uniq -c");
    if (!notes.empty())
        std::printf("%s\n", notes.c_str());
}

// The orders: an index's order, the sort, and sort(1) on the same field.
void PrintOrders(const Results& results) {
    const std::vector<OrderSizeFigures>& sizes = results.Orders.Sizes;
    if (sizes.empty())
        return;
    std::string notes;
    std::printf("### Index order and sort\n\n");
    std::printf(
        "Tables written by the driver a record at a time: ID N(8) and NAME C(20), each NAME a "
        "surname and six letters that no other record has (upper case only, so that the "
        "index's bytes, tabl's collation and `LC_ALL=C sort` give one order); beside each its "
        "production index, written by the index writer (tools/indexwriter) from the records in "
        "NAME's order: a .cdx with one tag NAME of compressed leaves, found by tabl at start. "
        "Both files in the page cache.\n\n");
    std::printf("| Records | Table | Index (.cdx) | Index writer (s) |\n|---:|---:|---:|---:|\n");
    // The sizes are listed once here with their files, and the tables below refer to them by
    // record count alone. The index writer's time is kept in seconds, unlike the milliseconds of
    // the other timings, hence one fixed decimal and no range.
    for (const OrderSizeFigures& s : sizes)
        std::printf("| %s | %s MiB | %s MiB | %s |\n", Size(s.Records).c_str(),
                    MiB(static_cast<double>(s.TableBytes) / 1024).c_str(),
                    MiB(static_cast<double>(s.IndexBytes) / 1024).c_str(),
                    Fixed(s.IndexWriteSeconds, 1).c_str());
    std::printf(
        "\nIn the index's order, each in a fresh run (%d runs, the cases and sizes taking "
        "turns): `O`, Down to the tag and Enter, to the finished frame of the order's first page; "
        "then, once that page is drawn, Ctrl+Home from the order's last page, Ctrl+End (its "
        "last page) and Down. "
        "Time from the key to its frame (ms, median and range), beside the time from start to "
        "the first page in the stored order in the same runs; the reads of the index file "
        "between the key and its frame with the bytes read (strace, one more run; for Down "
        "only its own: from the program's read of the key to its first write, not the tag "
        "read on between keys before it), and tabl's peak RSS.\n\n",
        Opt.KeyRuns);
    std::printf("| Records | Key | Time (ms) | First page, stored order (ms) | Reads of the "
                "index (bytes read) | Peak RSS (MiB) |\n|---:|---|---:|---:|---:|---:|\n");
    // The outer loop runs over the sizes, so the four keys of one table stand together. The size
    // is taken from the enclosing entry and not from the key's own figures. FirstMs repeats the
    // start in the stored order beside each key, as a measure of the same runs without an index.
    for (const OrderSizeFigures& s : sizes)
        for (const KeyFigures* k : {&s.Enter, &s.Home, &s.End, &s.Down}) {
            std::printf("| %s | %s | %s | %s | %s | %s |\n", Size(s.Records).c_str(),
                        k->Name.c_str(), Spread(k->Ms).c_str(), Spread(k->FirstMs).c_str(),
                        ReadsText(k->Calls).c_str(), RssText(k->Rss).c_str());
            notes += Failures(k->Failed, k->Name + " on " + Size(s.Records) + " records");
        }
    std::printf(
        "\nThe sort: `O`, End to \"Sort by field\", Enter, `NAME` typed, then Enter: time "
        "from Enter to the finished frame of the sorted order's first page (ms, median "
        "and range of %d runs), and tabl's peak RSS; Ctrl+Home from its last page once the sort "
        "is built (the first page after it) beside Ctrl+Home after Ctrl+End in the stored order of "
        "the same "
        "table. In the same rounds, after each: `LC_ALL=C sort -S 64M -t , -k 2,2 FILE "
        ">/dev/null`, FILE the field exported by `tabl --csv --fields=NAME` with each record's "
        "number put before it (`1234567,RICHTERPKSEDD`), start to end, the export not timed. "
        "The temporary files of both in the work directory (TMPDIR).\n\n",
        Opt.SearchRuns);
    std::printf("| Records | Case | Time (ms) | Peak RSS (MiB) |\n|---:|---|---:|---:|\n");
    for (const OrderSizeFigures& s : sizes) {
        // SortedHome and StoredHome are the same key pressed with and without the sort, next to
        // each other so that the cost of following a sorted order can be read straight off. The
        // row of sort(1) comes after them and is written apart, since its figures are plain
        // summaries and not a key's.
        for (const KeyFigures* k : {&s.Sort, &s.SortedHome, &s.StoredHome}) {
            std::printf("| %s | %s | %s | %s |\n", Size(s.Records).c_str(), k->Name.c_str(),
                        Spread(k->Ms).c_str(), RssText(k->Rss).c_str());
            notes += Failures(k->Failed, k->Name + " on " + Size(s.Records) + " records");
        }
        std::printf("| %s | `LC_ALL=C sort -S 64M` of %s MiB | %s | %s |\n",
                    Size(s.Records).c_str(), MiB(static_cast<double>(s.ExportBytes) / 1024).c_str(),
                    Spread(s.Peer).c_str(), RssText(s.PeerRss).c_str());
        notes += Failures(s.PeerFailed, "sort on " + Size(s.Records) + " records");
    }
    std::printf("\n| Records | tabl's sort / sort(1) |\n|---:|---:|\n");
    // Divides tabl's time for the sort by that of sort(1) on the same field. The two were run in
    // the same rounds, but the peer starts from an export whose making is not counted, so the
    // ratio leaves that work out on the peer's side.
    for (const OrderSizeFigures& s : sizes)
        std::printf("| %s | %s |\n", Size(s.Records).c_str(),
                    Ratio(s.Sort.Ms.Median, s.Peer.Median).c_str());
    std::printf("\n%s", notes.c_str());
    // The notes end with one line break, and the second one makes the empty line that the next
    // heading needs. Without notes the break printed after the table already serves.
    if (!notes.empty())
        std::printf("\n");
}

// The inner loops, as scripts/bench handed them over.
void PrintInner(const Results& results) {
    if (results.Inner.empty())
        return;
    // The number of repetitions in the text is that of the first loop, which exists because the
    // function has returned on an empty list. Should the loops differ, each row still gives its
    // own number.
    std::printf("### Inner loops (Google Benchmark, headless grid)\n\n");
    std::printf("Tables of 10^5 records: the shape above; for the code page loops a record "
                "number and three text fields of 22 bytes, each holding non-ASCII UTF-8 "
                "(\"Zürich Straße Ærø\" and the like), drawn as UTF-8 and, the same bytes, as "
                "code page 437. %d repetitions taken in random order, median.\n\n",
                results.Inner.front().Repetitions);
    std::printf("| Loop | Time per iteration (ns), median | Spread (stddev, ns) | Repetitions | "
                "Note |\n|---|---:|---:|---:|---|\n");
    // These figures are in nanoseconds and come as a ready median and standard deviation, so they
    // bypass Summarise and Spread and are printed without decimals.
    for (const InnerFigures& f : results.Inner)
        std::printf("| %s | %.0f | %.0f | %d | %s |\n", f.Name.c_str(), f.MedianNs, f.StddevNs,
                    f.Repetitions, f.Note.c_str());
    std::printf("\n");
}

} // namespace

// The samples are taken by value because they are sorted here, and the caller's vector keeps its
// order. An empty vector returns the summary as it is constructed, and the printers tell that case
// by its count before they use a median. This happens when every run of a case failed, since
// failed runs are not added to the samples.
Summary Summarise(std::vector<double> v) {
    Summary s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.Count = static_cast<int>(v.size());
    s.Min = v.front();
    s.Max = v.back();
    std::size_t n = v.size();
    // After sorting, an odd number of samples has one in the middle: with 5 it is v[2]. An even
    // number takes the mean of the middle two, so 1, 2, 3, 4 give (2 + 3) / 2 = 2.5. The vector
    // must be sorted first, and n is at least 1 here, so n / 2 - 1 is taken only from 2 on and
    // does not wrap below zero.
    s.Median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return s;
}

// "median (min–max)"
std::string Spread(const Summary& s) {
    if (s.Count == 0)
        return "n/a";
    // The median alone sets the number of decimals for all three figures, so that they line up in
    // precision. A median of 12.34 with a range from 9.876 to 150.2 reads "12.3 (9.9–150.2)",
    // although 9.876 by itself would get two decimals.
    int d = DecimalsFor(s.Median);
    return Fixed(s.Median, d) + " (" + Fixed(s.Min, d) + "–" + Fixed(s.Max, d) + ")";
}

// Names the usual sizes of the bench as powers of ten and writes any other number out in groups,
// so 1000000 is "10^6" and 50000 is "50 000". The match is exact: 1000001 does not become "10^6".
// A new power among the sizes needs its own case, or it will be printed in full.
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

// The order of the calls is the order of the document. PrintStop and PrintGoTos have no heading of
// their own and must follow PrintFinds, under whose heading they belong.
void Report(const Results& results) {
    PrintStarts(results);
    PrintKeys(results);
    PrintPeers(results);
    PrintRatios(results);
    PrintFinds(results);
    PrintStop(results);
    PrintGoTos(results);
    PrintFits(results);
    PrintWidths(results);
    PrintDialects(results);
    PrintGuess(results);
    PrintMemos(results);
    PrintFilter(results);
    PrintOrders(results);
    PrintCounts(results);
    PrintInner(results);
    // The targets are checked against the same results the tables were made from, and this has to
    // come before PrintTargets, which is given no results and can only print what the check has
    // left behind.
    CheckTargets(results);
    PrintTargets();
}

} // namespace driver
