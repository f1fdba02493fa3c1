// The runs of tabl: its start to the first page, the keys measured each in
// a fresh run (the cases and what their frames must show), the search and
// go-to prompts, the --fit page, the fitted widths (their first page and
// W), and the reads and positionings of the table file counted from
// strace's log.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <vterm.h>

#include "bench_table.h"
#include "driver.h"
#include "tools/dbfwriter.h"

namespace driver {

std::string IdCell(std::int32_t n) {
    char b[16];
    std::snprintf(b, sizeof b, "%8d", n);
    return b;
}

Check FirstPage(std::int32_t records) {
    return [records](const Grid& g) {
        std::int32_t last = std::min(records, PageRecordsOf(g));
        return RowContains(g, 1, " of ") && RowContains(g, g.Rows, "PgDn") &&
               RowStartsWith(g, 3, IdCell(1)) && RowStartsWith(g, 2 + last, IdCell(last));
    };
}

namespace {

using bench::CellValue;
using bench::TextFields;

// ---------------------------------------------------------------- checks

std::int32_t LastTop(std::int32_t records) {
    return std::max(1, records - PageRecords + 1);
}

// Records Top.. on rows 3.. (the window of a table of Records records).
Check WindowFrom(std::int32_t records, std::int32_t top) {
    return [records, top](const Grid& g) {
        std::int32_t last = std::min(records, top + PageRecordsOf(g) - 1);
        return RowStartsWith(g, 3, IdCell(top)) && RowStartsWith(g, 3 + (last - top), IdCell(last));
    };
}

// The window from Top with the title's position text saying so.
Check WindowWithPosition(std::int32_t records, std::int32_t top) {
    Check window = WindowFrom(records, top);
    std::string position = "Record: " + std::to_string(top) + " of ";
    return [window, position](const Grid& g) { return window(g) && RowContains(g, 1, position); };
}

// Records Top.. on rows 3.. on the last field page, known by their last field.
Check LastFieldWindowFrom(std::int32_t records, std::int32_t top) {
    return [records, top](const Grid& g) {
        if (!RowContains(g, 2, "FIELD14"))
            return false;
        std::int32_t last = std::min(records, top + PageRecordsOf(g) - 1);
        for (std::int32_t r = top; r <= last; ++r)
            if (!RowHasWord(g, 3 + (r - top), CellValue(r, TextFields + 1)))
                return false;
        return true;
    };
}

// ---------------------------------------------------------------- fitted widths

// The columns fitted widths give each field of the benchmarks' table with
// the window from Top: the wider of the field's name and its widest value
// among the first FitSample records and the window's, a number without
// its leading blanks, a text without its trailing ones.
std::vector<std::size_t> FittedColumns(std::int32_t records, std::int32_t top) {
    const dbfwriter::Table shape = bench::TableShape();
    std::vector<std::size_t> columns;
    for (const dbfwriter::Field& f : shape.Fields)
        columns.push_back(f.Name.size());
    auto widen = [&](std::int32_t r) {
        columns[0] = std::max(columns[0], std::to_string(r).size());
        for (int f = 2; f <= TextFields + 1; ++f) {
            std::string v = r == records && f == 2 ? LastRecordText : CellValue(r, f);
            v.erase(v.find_last_not_of(' ') + 1);
            auto& c = columns[static_cast<std::size_t>(f - 1)];
            c = std::max(c, v.size());
        }
    };
    for (std::int32_t r = 1; r <= std::min(records, FitSample); ++r)
        widen(r);
    for (std::int32_t r = top; r <= std::min(records, top + PageRecords - 1); ++r)
        widen(r);
    return columns;
}

// The fitted page's heading row and record rows, in Cols columns: the
// fields from the first that fit whole, one blank between them; each
// heading its name and dashes to its column's width; the record number
// right-aligned, the texts left-aligned.
struct FittedRows {
    std::string Heading;
    std::vector<std::string> Records; // from the window's first, trailing blanks dropped
};

FittedRows FittedLayout(std::int32_t records, std::int32_t top, int cols) {
    const dbfwriter::Table shape = bench::TableShape();
    const std::vector<std::size_t> columns = FittedColumns(records, top);
    std::size_t shown = 0, width = 0;
    while (shown < columns.size() &&
           width + (shown ? 1 : 0) + columns[shown] <= static_cast<std::size_t>(cols)) {
        width += (shown ? 1 : 0) + columns[shown];
        ++shown;
    }
    auto dropTrailing = [](std::string s) {
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    };
    FittedRows rows;
    for (std::size_t f = 0; f < shown; ++f) {
        const std::string& name = shape.Fields[f].Name;
        rows.Heading += (f ? " " : "") + name + std::string(columns[f] - name.size(), '-');
    }
    const std::int32_t last = std::min(records, top + PageRecords - 1);
    for (std::int32_t r = top; r <= last; ++r) {
        std::string row;
        for (std::size_t f = 0; f < shown; ++f) {
            std::string v = f == 0                   ? std::to_string(r)
                            : r == records && f == 1 ? std::string(LastRecordText)
                                                     : CellValue(r, static_cast<int>(f) + 1);
            std::string pad(columns[f] - v.size(), ' ');
            row += (f ? " " : "") + (shape.Fields[f].Type == 'N' ? pad + v : v + pad);
        }
        rows.Records.push_back(dropTrailing(row));
    }
    return rows;
}

// Records Top.. on rows 3.. as fitted widths show them, below their
// headings. The layouts are kept: a key's check is made after the key is
// sent, and going through the sample each time would delay its frame.
Check FittedWindowFrom(std::int32_t records, std::int32_t top) {
    static std::map<std::pair<std::int32_t, std::int32_t>, FittedRows> layouts;
    auto it = layouts.find({records, top});
    if (it == layouts.end())
        it = layouts.emplace(std::pair{records, top}, FittedLayout(records, top, DesignTerm.Cols))
                 .first;
    const FittedRows& rows = it->second;
    return [&rows](const Grid& g) {
        if (RowString(g, 2) != rows.Heading)
            return false;
        for (std::size_t i = 0; i < rows.Records.size(); ++i) {
            const std::string& want = rows.Records[i];
            const int row = 3 + static_cast<int>(i);
            // The leading blanks count: they are the number's alignment.
            if (!RowStartsWith(g, row, want) ||
                RowString(g, row) != want.substr(want.find_first_not_of(' ')))
                return false;
        }
        return true;
    };
}

// The first page with fitted widths: title, key help and the fitted rows.
Check FittedFirstPage(std::int32_t records) {
    Check window = FittedWindowFrom(records, 1);
    return [window](const Grid& g) {
        return RowContains(g, 1, " of ") && RowContains(g, g.Rows, "PgDn") && window(g);
    };
}

std::vector<Case> Cases() {
    auto changed = [](const Grid& before) {
        return Check([before](const Grid& g) { return ChangedCellBytes(before, g) > 0; });
    };
    auto page = [](std::int32_t n) { return static_cast<std::int64_t>(std::min(n, PageRecords)); };
    auto one = [](std::int32_t) { return std::int64_t{1}; };
    auto none = [](std::int32_t) { return std::int64_t{0}; };
    auto turned = [](std::int32_t) { return std::int64_t{PageRecords - 1}; };
    return {
        {.Measured = KeyDown,
         .Expect = [](std::int32_t n, const Grid&) { return WindowFrom(n, 2); },
         .RecordsIntoView = one},
        {.Measured = KeyUp,
         .Before = {KeyDown},
         .Expect = [](std::int32_t n, const Grid&) { return WindowFrom(n, 1); },
         .RecordsIntoView = one},
        // Nothing to wait for: the frame is whatever arrives before the quiet spell.
        {.Measured = KeyUpAtTop,
         .Expect = [](std::int32_t,
                      const Grid&) { return Check([](const Grid&) { return true; }); },
         .RecordsIntoView = none},
        {.Measured = KeyPgDn,
         .Expect = [](std::int32_t n, const Grid&) { return WindowFrom(n, PageRecords); },
         .RecordsIntoView = turned},
        {.Measured = KeyPgUp,
         .Before = {KeyPgDn},
         .Expect = [](std::int32_t n, const Grid&) { return WindowFrom(n, 1); },
         .RecordsIntoView = turned},
        {.Measured = KeyCtrlEnd,
         .Expect = [](std::int32_t n, const Grid&) { return LastFieldWindowFrom(n, LastTop(n)); },
         .RecordsIntoView = page},
        {.Measured = KeyCtrlHome,
         .Before = {KeyCtrlEnd},
         .Expect = [](std::int32_t n, const Grid&) { return WindowFrom(n, 1); },
         .RecordsIntoView = page},
        // New fields come into view on every record row: without a cache of
        // records each row has to be read again.
        {.Measured = KeyRight,
         .Expect = [changed](std::int32_t, const Grid& b) { return changed(b); },
         .RecordsIntoView = page},
        {.Measured = KeyEnd,
         .Expect =
             [](std::int32_t, const Grid&) {
                 return Check([](const Grid& g) { return RowContains(g, 2, "FIELD14"); });
             },
         .RecordsIntoView = page},
        {.Measured = KeyS,
         .Expect =
             [](std::int32_t, const Grid&) {
                 return Check([](const Grid& g) {
                     return RowContains(g, 2, "Decimals") &&
                            RowContains(g, 3 + TextFields, "FIELD14");
                 });
             },
         .RecordsIntoView = none,
         .EndKeys = "qq"},
    };
}

// "/", the text only the last record holds, Enter: the window at the last
// record, with its position.
Case FindCase() {
    return {
        .Measured = KeyEnter,
        .Before = {KeyFind},
        .Expect = [](std::int32_t n, const Grid&) { return WindowWithPosition(n, LastTop(n)); },
        .RecordsIntoView = [](std::int32_t n) { return std::int64_t{std::min(n, PageRecords)}; },
        .Typed = [](std::int32_t) { return std::string(SearchText); },
        .Name = "/ " + std::string(SearchText)};
}

// "G", the number of the middle record, Enter: the window from that record.
Case GoToCase() {
    return {
        .Measured = KeyEnter,
        .Before = {KeyGoTo},
        .Expect = [](std::int32_t n,
                     const Grid&) { return WindowWithPosition(n, std::max(1, n / 2)); },
        .RecordsIntoView = [](std::int32_t n) { return std::int64_t{std::min(n, PageRecords)}; },
        .Typed = [](std::int32_t n) { return std::to_string(std::max(1, n / 2)); },
        .Name = "G to the middle"};
}

// Down with --fit on a terminal of Term.
Case FitCase(TermSize term) {
    return {.Measured = KeyDown,
            .Expect = [](std::int32_t n, const Grid&) { return WindowFrom(n, 2); },
            .RecordsIntoView = [](std::int32_t) { return std::int64_t{1}; },
            .Term = term,
            .Args = {"--fit"}};
}

// W on the first page: the fitted page, its first record and field kept.
// Every row is laid out anew, so each record shown is read again, after
// the sample.
Case SwitchCase() {
    return {
        .Measured = KeyW,
        .Expect = [](std::int32_t n, const Grid&) { return FittedWindowFrom(n, 1); },
        .RecordsIntoView = [](std::int32_t n) { return std::int64_t{std::min(n, PageRecords)}; },
        .Name = "W"};
}

// W again, after W: back to the stored widths, the page laid out anew
// without a sample; against W it gives what the sample costs.
Case SwitchBackCase() {
    return {
        .Measured = KeyW,
        .Before = {KeyW},
        .Expect = [](std::int32_t n, const Grid&) { return WindowFrom(n, 1); },
        .RecordsIntoView = [](std::int32_t n) { return std::int64_t{std::min(n, PageRecords)}; },
        .Name = "W back"};
}

// ---------------------------------------------------------------- file counters

// Microseconds of the wall clock, which strace -ttt stamps its lines with.
std::int64_t WallMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Reads and positionings of the table file in an strace log, made between
// From and To (wall-clock microseconds), and the bytes those reads gave: a
// pread counts as both a read and a positioning, since it carries its own
// position.
FileCounts CountTableCalls(const std::string& log, const std::string& table, std::int64_t from,
                           std::int64_t to) {
    FileCounts c;
    std::ifstream in(log);
    std::string line;
    std::vector<int> fds;
    auto isTable = [&](int fd) { return std::find(fds.begin(), fds.end(), fd) != fds.end(); };
    auto firstArg = [](const std::string& l, std::size_t open) {
        return std::atoi(l.c_str() + open + 1);
    };
    while (std::getline(in, line)) {
        // "PID  SECONDS.MICROS call(...) = result"
        std::size_t p = line.find_first_not_of("0123456789");
        std::size_t stampAt = p == std::string::npos ? p : line.find_first_not_of(' ', p);
        if (stampAt == std::string::npos)
            continue;
        std::size_t callAt = line.find(' ', stampAt);
        if (callAt == std::string::npos)
            continue;
        std::string stamp = line.substr(stampAt, callAt - stampAt);
        std::size_t dot = stamp.find('.');
        std::int64_t at = dot == std::string::npos ? 0
                                                   : std::atoll(stamp.c_str()) * 1000000 +
                                                         std::atoll(stamp.c_str() + dot + 1);
        std::string call = line.substr(callAt + 1);
        const bool inside = at >= from && at <= to;
        std::size_t open = call.find('(');
        if (open == std::string::npos)
            continue;
        std::string name = call.substr(0, open);
        std::size_t eq = call.rfind(" = ");
        long result = eq == std::string::npos ? -1 : std::atol(call.c_str() + eq + 3);
        if (name == "openat" || name == "open") {
            if (call.find("\"" + table + "\"") != std::string::npos && result >= 0) {
                fds.push_back(static_cast<int>(result));
                c.Ok = true;
            }
        } else if (name == "close") {
            int fd = firstArg(call, open);
            fds.erase(std::remove(fds.begin(), fds.end(), fd), fds.end());
        } else if (!inside || !isTable(firstArg(call, open))) {
            continue;
        } else if (name == "read") {
            ++c.Reads;
            c.Bytes += std::max(0L, result);
        } else if (name == "lseek") {
            ++c.Seeks;
        } else if (name == "pread64") {
            ++c.Reads;
            ++c.Seeks;
            c.Bytes += std::max(0L, result);
        }
    }
    return c;
}

// The wall-clock stamp (microseconds) of the write to standard output, at
// or after From in an strace log, that carries the Bytes-th byte written
// since From; To when the log has fewer.
std::int64_t FrameWriteStamp(const std::string& log, std::int64_t from, std::uint64_t bytes,
                             std::int64_t to) {
    std::ifstream in(log);
    std::string line;
    std::uint64_t written = 0;
    while (std::getline(in, line)) {
        // "PID  SECONDS.MICROS write(1, ...) = result"
        const std::size_t call = line.find(" write(1, ");
        const std::size_t p = line.find_first_not_of("0123456789");
        const std::size_t stampAt = p == std::string::npos ? p : line.find_first_not_of(' ', p);
        if (call == std::string::npos || stampAt == std::string::npos || stampAt > call)
            continue;
        const std::string stamp = line.substr(stampAt, call - stampAt);
        const std::size_t dot = stamp.find('.');
        if (dot == std::string::npos)
            continue;
        const std::int64_t at =
            std::atoll(stamp.c_str()) * 1000000 + std::atoll(stamp.c_str() + dot + 1);
        const std::size_t eq = line.rfind(" = ");
        if (at < from || eq == std::string::npos)
            continue;
        written += static_cast<std::uint64_t>(std::max(0L, std::atol(line.c_str() + eq + 3)));
        if (written >= bytes)
            return at;
    }
    return to;
}

// The stretch of a key's own work in an strace log: from the program's
// first read of standard input that gives bytes, at or after From
// (wall-clock microseconds), to its first write to standard output after
// that; {From, To} when the log has no such read.
std::pair<std::int64_t, std::int64_t> KeyStretch(const std::string& log, std::int64_t from,
                                                 std::int64_t to) {
    std::ifstream in(log);
    std::string line;
    std::int64_t taken = -1;
    while (std::getline(in, line)) {
        // "PID  SECONDS.MICROS call(...) = result"
        const std::size_t p = line.find_first_not_of("0123456789");
        const std::size_t stampAt = p == std::string::npos ? p : line.find_first_not_of(' ', p);
        const std::size_t callAt = stampAt == std::string::npos ? stampAt : line.find(' ', stampAt);
        if (callAt == std::string::npos)
            continue;
        const std::string stamp = line.substr(stampAt, callAt - stampAt);
        const std::size_t dot = stamp.find('.');
        if (dot == std::string::npos)
            continue;
        const std::int64_t at =
            std::atoll(stamp.c_str()) * 1000000 + std::atoll(stamp.c_str() + dot + 1);
        const std::size_t eq = line.rfind(" = ");
        const long result = eq == std::string::npos ? -1 : std::atol(line.c_str() + eq + 3);
        if (taken < 0 && at >= from && line.compare(callAt + 1, 8, "read(0, ") == 0 && result > 0)
            taken = at;
        else if (taken >= 0 && line.compare(callAt + 1, 9, "write(1, ") == 0)
            return {taken, at};
    }
    return {taken >= 0 ? taken : from, to};
}

// Tabl's command line, under strace when Trace names its log (with its
// writes to standard output when Writes).
std::vector<std::string> TablCommand(const std::string& table, const std::string& trace,
                                     const std::vector<std::string>& args = {},
                                     bool writes = false) {
    std::vector<std::string> cmd;
    const char* calls = writes ? "trace=openat,open,close,read,lseek,pread64,write"
                               : "trace=openat,open,close,read,lseek,pread64";
    if (!trace.empty())
        cmd = {"strace", "-f", "-qq", "-ttt", "-e", calls, "-o", trace};
    cmd.push_back(Opt.Tabl);
    cmd.insert(cmd.end(), args.begin(), args.end());
    cmd.push_back(table);
    return cmd;
}

// ---------------------------------------------------------------- tabl runs

struct StartRun {
    bool Ok = false;
    double Ms = 0;
    long RssKiB = 0;
    std::uint64_t Bytes = 0;
};

// A fresh run to its first page, with tabl's Args before the table and
// the page First must show (the ID column's records when empty).
StartRun RunStart(std::int32_t records, const std::string& table,
                  const std::vector<std::string>& args = {}, const Check& first = {}) {
    Terminal t;
    Spawn(t, TablCommand(table, {}, args));
    Frame f = AwaitFrame(t, first ? first : FirstPage(records), 20000);
    Nanos started = t.Started;
    Ended e = Finish(t, "q");
    StartRun r;
    r.Ok = f.Ok && e.Status == 0;
    r.Ms = Millis(f.Settled - started);
    r.RssKiB = e.MaxRssKiB;
    r.Bytes = f.Bytes;
    return r;
}

struct KeyRun {
    bool Ok = false;
    double Ms = 0; // key to finished frame
    double FromStartMs = 0;
    double FirstMs = 0; // start to the first page
    std::uint64_t FirstBytes = 0;
    std::uint64_t Bytes = 0;
    std::int64_t MinBytes = 0;
    std::int64_t MinBytesScrolled = 0;
    std::int64_t WholeBytes = 0;
    RowsTouched Touched;
    long RssKiB = 0;
    std::string LastRow;
    // Wall-clock stamps for strace's: the first page, and the measured stretch.
    std::int64_t WallFirst = 0, WallFrom = 0, WallTo = 0;
};

// Sends K and waits for the screen to change.
bool KeyWithFrame(Terminal& t, const Key& k) {
    Grid before = Snapshot(t);
    SendKey(t, k);
    Check moved = [before](const Grid& g) { return ChangedCellBytes(before, g) > 0; };
    return AwaitFrame(t, moved, 30000).Ok;
}

// One run of tabl: the first page, the keys before, the measured key (when
// Measure), and the end. With Trace, under strace and logging to it.
KeyRun RunKey(std::int32_t records, const std::string& table, const Case& c, bool measure,
              const std::string& trace) {
    Terminal t;
    Spawn(t, TablCommand(table, trace, c.Args, c.FirstOnly || c.OwnReads), c.Term);
    KeyRun r;
    Nanos started = t.Started;
    Frame f = AwaitFrame(t, c.First ? c.First(records) : FirstPage(records), 30000);
    if (!f.Ok) {
        Finish(t, "q");
        return r;
    }
    r.FirstMs = Millis(f.Settled - started);
    r.FirstBytes = f.Bytes;
    r.WallFirst = WallMicros();
    // Each key of the way there is given time to finish its frame.
    std::vector<Key> way = c.Before;
    if (c.Typed)
        for (char ch : c.Typed(records))
            way.push_back({"typed", VTERM_KEY_NONE, VTERM_MOD_NONE,
                           static_cast<std::uint32_t>(static_cast<unsigned char>(ch))});
    way.insert(way.end(), c.AfterTyped.begin(), c.AfterTyped.end());
    for (const Key& k : way)
        if (!KeyWithFrame(t, k)) {
            Finish(t, "q");
            return r;
        }
    if (c.Ready && !AwaitFrame(t, c.Ready(records), c.TimeoutMs).Ok) {
        Finish(t, "q");
        return r;
    }
    for (const Key& k : c.AfterReady)
        if (!KeyWithFrame(t, k)) {
            Finish(t, "q");
            return r;
        }
    if (measure) {
        if (c.Then) {
            SendKey(t, *c.Then);
            Drain(t, c.ThenMs);
        }
        Grid before = Snapshot(t);
        Nanos sent = Now();
        r.WallFrom = WallMicros();
        SendKey(t, c.Measured);
        Frame k = AwaitFrame(t, c.Expect(records, before), c.TimeoutMs, c.FirstOnly);
        if (!k.Ok) {
            Finish(t, "q");
            return r;
        }
        r.WallTo = WallMicros();
        Grid after = Snapshot(t);
        // A key that sends nothing has no frame to time.
        r.Ms = k.Bytes == 0 ? 0 : Millis(k.Settled - sent);
        // Start to the key's frame, leaving out the driver's own waits
        // between: what a user who pressed the key at once would see.
        r.FromStartMs = r.FirstMs + r.Ms;
        r.Bytes = k.Bytes;
        r.MinBytes = ChangedCellBytes(before, after);
        r.MinBytesScrolled = r.MinBytes;
        int best = 0;
        for (int s = -2; s <= 2; ++s) {
            std::int64_t b = ChangedCellBytes(before, after, s);
            if (b < r.MinBytesScrolled) {
                r.MinBytesScrolled = b;
                best = s;
            }
        }
        r.Touched = ChangedRows(before, after, best);
        r.WholeBytes = WholeScreenBytes(after);
        r.LastRow = RowString(after, after.Rows);
    }
    Ended e = Finish(t, c.EndKeys);
    r.Ok = e.Status == 0;
    r.RssKiB = e.MaxRssKiB;
    return r;
}

} // namespace

std::vector<KeyFigures> MeasureCases(const std::vector<Case>& cases,
                                     const std::vector<std::int32_t>& keySizes, int runs,
                                     bool strace, bool inTurn,
                                     const std::function<void()>& between) {
    const std::size_t sizes = keySizes.size();
    std::vector<KeyFigures> keys(sizes * cases.size());
    // The figures of each case on each size, in the order of Keys.
    struct Runs {
        std::vector<double> Ms, FromStart, First, Rss;
    };
    std::vector<Runs> figures(keys.size());
    auto runCase = [&](std::size_t ci, int rounds) {
        const Case& c = cases[ci];
        for (int i = 0; i < rounds; ++i)
            for (std::size_t j = 0; j < sizes; ++j) {
                std::int32_t n = keySizes[j];
                KeyFigures& k = keys[j * cases.size() + ci];
                Runs& f = figures[j * cases.size() + ci];
                KeyRun r = RunKey(n, c.Table ? c.Table(n) : TablePath(n), c, true, {});
                if (!r.Ok) {
                    ++k.Failed;
                    continue;
                }
                f.Ms.push_back(r.Ms);
                f.FromStart.push_back(r.FromStartMs);
                f.First.push_back(r.FirstMs);
                f.Rss.push_back(static_cast<double>(r.RssKiB));
                k.Bytes = r.Bytes;
                k.FirstBytes = r.FirstBytes;
                k.MinBytes = r.MinBytes;
                k.MinScrolled = r.MinBytesScrolled;
                k.Whole = r.WholeBytes;
                k.Touched = r.Touched;
                k.LastRow = r.LastRow;
            }
    };
    if (inTurn) {
        for (int i = 0; i < runs; ++i) {
            for (std::size_t ci = 0; ci < cases.size(); ++ci)
                runCase(ci, 1);
            if (between)
                between();
        }
    } else {
        for (std::size_t ci = 0; ci < cases.size(); ++ci)
            runCase(ci, runs);
    }
    for (std::size_t ci = 0; ci < cases.size(); ++ci) {
        const Case& c = cases[ci];
        for (std::size_t j = 0; j < sizes; ++j) {
            std::int32_t n = keySizes[j];
            KeyFigures& k = keys[j * cases.size() + ci];
            k.Records = n;
            k.Name = c.Name.empty() ? c.Measured.Name : c.Name;
            k.Term = c.Term;
            k.LeadMs = c.ThenMs;
            k.IntoView = c.RecordsIntoView(n);
            const Runs& f = figures[j * cases.size() + ci];
            k.Ms = Summarise(f.Ms);
            k.FromStart = Summarise(f.FromStart);
            k.FirstMs = Summarise(f.First);
            k.Rss = Summarise(f.Rss);
            if (strace) {
                std::string log = Opt.WorkDir + "/key.trace";
                std::string table = c.Table ? c.Table(n) : TablePath(n);
                std::string traced = c.Traced ? c.Traced(n) : table;
                KeyRun r = RunKey(n, table, c, true, log);
                if (r.Ok) {
                    // A frame taken as soon as it is whole ends with the
                    // write that carried it, not when the driver saw it:
                    // the program reads on between keys meanwhile.
                    const std::int64_t to =
                        c.FirstOnly ? FrameWriteStamp(log, r.WallFrom, r.Bytes, r.WallTo)
                                    : r.WallTo;
                    const auto [from, until] =
                        c.OwnReads ? KeyStretch(log, r.WallFrom, to)
                                   : std::pair<std::int64_t, std::int64_t>{r.WallFrom, to};
                    k.Calls = CountTableCalls(log, traced, from, until);
                    k.StartCalls = CountTableCalls(log, traced, 0, r.WallFirst);
                }
            }
            std::fprintf(stderr, "driver: %s on %s (%dx%d): %s ms, from start %s ms\n",
                         k.Name.c_str(), Size(n).c_str(), k.Term.Cols, k.Term.Rows,
                         Spread(k.Ms).c_str(), Spread(k.FromStart).c_str());
        }
    }
    return keys;
}

std::vector<StartFigures> MeasureStarts(bool strace) {
    // The sizes take turns, run by run, so that a change in the machine's
    // load during the runs falls on every size alike.
    std::vector<StartFigures> starts(Opt.Sizes.size());
    std::vector<std::vector<double>> startMs(Opt.Sizes.size()), startRss(Opt.Sizes.size());
    for (int i = 0; i < Opt.Runs; ++i)
        for (std::size_t j = 0; j < Opt.Sizes.size(); ++j) {
            StartRun r = RunStart(Opt.Sizes[j], TablePath(Opt.Sizes[j]));
            if (!r.Ok) {
                ++starts[j].Failed;
                continue;
            }
            startMs[j].push_back(r.Ms);
            startRss[j].push_back(static_cast<double>(r.RssKiB));
            starts[j].Bytes = r.Bytes;
        }
    for (std::size_t j = 0; j < Opt.Sizes.size(); ++j) {
        std::int32_t n = Opt.Sizes[j];
        std::string table = TablePath(n);
        StartFigures& s = starts[j];
        if (strace) {
            std::string log = Opt.WorkDir + "/start.trace";
            Case none{.Measured = KeyDown};
            KeyRun r = RunKey(n, table, none, false, log);
            s.Calls = CountTableCalls(log, table, 0, r.WallFirst);
        }
        s.Ms = Summarise(startMs[j]);
        s.Rss = Summarise(startRss[j]);
        std::fprintf(stderr, "driver: first page of %s: %s ms\n", Size(n).c_str(),
                     Spread(s.Ms).c_str());
    }
    return starts;
}

GuessFigures MeasureGuess() {
    // 2000 records of a C(80) of Thai words (CP874 bytes) and an ID.
    constexpr std::int32_t Records = 2000;
    const std::string thai = "\xA1\xC3\xD8\xA7\xE0\xB7\xBE \xE0\xAA\xD5\xC2\xA7\xE3\xCB"
                             "\xC1\xE8 \xC3\xCD\xA7\xE0\xB7\xE9\xD2 ";
    dbfwriter::Table t;
    t.Fields = {{"ID", 'C', 8, 0}, {"TEXT", 'C', 80, 0}};
    for (std::int32_t r = 1; r <= Records; ++r)
        t.Records.push_back(dbfwriter::RecordOf(t, {IdCell(r), thai + thai + std::to_string(r)}));
    const std::string table = Opt.WorkDir + "/guess.dbf";
    if (!dbfwriter::WriteFile(table, t))
        Fail("cannot write " + table);
    GuessFigures g;
    g.Records = Records;
    std::vector<double> guessed, declared;
    for (int i = 0; i < Opt.Runs; ++i)
        for (bool option : {false, true}) {
            const std::vector<std::string> args =
                option ? std::vector<std::string>{"--encoding=874"} : std::vector<std::string>{};
            StartRun r = RunStart(Records, table, args);
            if (!r.Ok) {
                ++g.Failed;
                continue;
            }
            (option ? declared : guessed).push_back(r.Ms);
        }
    g.Guessed = Summarise(guessed);
    g.Declared = Summarise(declared);
    std::fprintf(stderr, "driver: guessed page %s ms, --encoding %s ms\n",
                 Spread(g.Guessed).c_str(), Spread(g.Declared).c_str());
    return g;
}

std::vector<KeyFigures> MeasureKeys(bool strace) {
    return MeasureCases(Cases(), Opt.KeySizes, Opt.KeyRuns, strace);
}

std::vector<KeyFigures> MeasureFinds(bool strace) {
    return MeasureCases({FindCase()}, Opt.SearchSizes, Opt.SearchRuns, strace);
}

KeyFigures MeasureStop(std::int32_t records, double searchMs) {
    Case c = FindCase();
    c.Then = &KeyEnter;
    c.ThenMs = static_cast<int>(searchMs / 4);
    c.Measured = KeyEsc;
    c.Name = "Esc during / " + std::string(SearchText);
    c.Expect = [](std::int32_t, const Grid&) {
        return Check(
            [](const Grid& g) { return RowContains(g, g.Rows, "Search stopped at record"); });
    };
    c.RecordsIntoView = [](std::int32_t) { return std::int64_t{0}; };
    // Should the search end before Esc is taken, the run fails soon.
    c.TimeoutMs = 3000;
    return MeasureCases({c}, {records}, Opt.SearchRuns, false).front();
}

std::vector<KeyFigures> MeasureGoTos(bool strace) {
    return MeasureCases({GoToCase()}, Opt.GoToSizes, Opt.KeyRuns, strace);
}

std::vector<KeyFigures> MeasureFits(bool strace) {
    if (Opt.FitSize <= 0)
        return {};
    return MeasureCases({FitCase(DesignTerm), FitCase(WideTerm)}, {Opt.FitSize}, Opt.KeyRuns,
                        strace);
}

WidthFigures MeasureWidths(bool strace) {
    WidthFigures w;
    const std::int32_t n = Opt.WidthsSize;
    if (n <= 0)
        return w;
    w.Records = n;
    const std::string table = TablePath(n);
    struct Mode {
        StartFigures& Figures;
        std::vector<std::string> Args;
        Check First;
        std::vector<double> Ms{}, Rss{};
    };
    std::array<Mode, 2> modes{
        {{w.Stored, {}, FirstPage(n)}, {w.Fitted, {"--widths=fitted"}, FittedFirstPage(n)}}};
    // The two take turns, run by run, so that a change in the machine's
    // load falls on both alike.
    for (int i = 0; i < Opt.Runs; ++i)
        for (Mode& m : modes) {
            StartRun r = RunStart(n, table, m.Args, m.First);
            if (!r.Ok) {
                ++m.Figures.Failed;
                continue;
            }
            m.Ms.push_back(r.Ms);
            m.Rss.push_back(static_cast<double>(r.RssKiB));
            m.Figures.Bytes = r.Bytes;
        }
    for (Mode& m : modes) {
        if (strace) {
            std::string log = Opt.WorkDir + "/widths.trace";
            Case c{.Measured = KeyDown, .Args = m.Args, .First = [first = m.First](std::int32_t) {
                       return first;
                   }};
            KeyRun r = RunKey(n, table, c, false, log);
            if (r.WallFirst != 0)
                m.Figures.Calls = CountTableCalls(log, table, 0, r.WallFirst);
        }
        m.Figures.Ms = Summarise(m.Ms);
        m.Figures.Rss = Summarise(m.Rss);
        std::fprintf(stderr, "driver: first page of %s, %s widths: %s ms\n", Size(n).c_str(),
                     m.Args.empty() ? "stored" : "fitted", Spread(m.Figures.Ms).c_str());
    }
    // The layouts W's checks compare with, made before any key is timed.
    for (std::int32_t k : Opt.KeySizes)
        FittedWindowFrom(k, 1);
    w.Switches = MeasureCases({SwitchCase(), SwitchBackCase()}, Opt.KeySizes, Opt.KeyRuns, strace);
    return w;
}

} // namespace driver
