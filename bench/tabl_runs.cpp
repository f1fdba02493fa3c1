// The runs of tabl: its start to the first page, the keys measured each in
// a fresh run (the cases and what their frames must show), and the reads and
// positionings of the table file counted from strace's log.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <vterm.h>

#include "bench_table.h"
#include "driver.h"

namespace driver {
namespace {

using bench::CellValue;
using bench::TextFields;

// ---------------------------------------------------------------- keys

constexpr Key KeyDown{"Down", VTERM_KEY_DOWN, VTERM_MOD_NONE, 0};
constexpr Key KeyUp{"Up", VTERM_KEY_UP, VTERM_MOD_NONE, 0};
// Up with record 1 already on the top line: a key that changes nothing.
constexpr Key KeyUpAtTop{"Up at the top", VTERM_KEY_UP, VTERM_MOD_NONE, 0};
constexpr Key KeyPgDn{"PgDn", VTERM_KEY_PAGEDOWN, VTERM_MOD_NONE, 0};
constexpr Key KeyPgUp{"PgUp", VTERM_KEY_PAGEUP, VTERM_MOD_NONE, 0};
constexpr Key KeyCtrlEnd{"Ctrl+End", VTERM_KEY_END, VTERM_MOD_CTRL, 0};
constexpr Key KeyCtrlHome{"Ctrl+Home", VTERM_KEY_HOME, VTERM_MOD_CTRL, 0};
constexpr Key KeyRight{"Right", VTERM_KEY_RIGHT, VTERM_MOD_NONE, 0};
constexpr Key KeyEnd{"End", VTERM_KEY_END, VTERM_MOD_NONE, 0};
constexpr Key KeyS{"S", VTERM_KEY_NONE, VTERM_MOD_NONE, 'S'};

// The record number as the ID column shows it on a record row.
std::string IdCell(std::int32_t n) {
    char b[16];
    std::snprintf(b, sizeof b, "%8d", n);
    return b;
}

std::int32_t LastTop(std::int32_t records) {
    return std::max(1, records - PageRecords + 1);
}

// The first full page of a table: title, key help and every record row.
Check FirstPage(std::int32_t records) {
    return [records](const Grid& g) {
        std::int32_t last = std::min(records, PageRecords);
        return RowContains(g, 1, " of ") && RowContains(g, 25, "PgDn") &&
               RowStartsWith(g, 3, IdCell(1)) && RowStartsWith(g, 2 + last, IdCell(last));
    };
}

// Records Top.. on rows 3.. (the window of a table of Records records).
Check WindowFrom(std::int32_t records, std::int32_t top) {
    return [records, top](const Grid& g) {
        std::int32_t last = std::min(records, top + PageRecords - 1);
        return RowStartsWith(g, 3, IdCell(top)) && RowStartsWith(g, 3 + (last - top), IdCell(last));
    };
}

// Records Top.. on rows 3.. on the last field page, known by their last field.
Check LastFieldWindowFrom(std::int32_t records, std::int32_t top) {
    return [records, top](const Grid& g) {
        if (!RowContains(g, 2, "FIELD14"))
            return false;
        std::int32_t last = std::min(records, top + PageRecords - 1);
        for (std::int32_t r = top; r <= last; ++r)
            if (!RowHasWord(g, 3 + (r - top), CellValue(r, TextFields + 1)))
                return false;
        return true;
    };
}

// A key measured in a fresh run: the keys before it, what its frame must
// show, and the records it brings into view.
struct Case {
    Key Measured;
    std::vector<Key> Before; // keys that bring the page to where the key acts
    std::function<Check(std::int32_t records, const Grid& before)> Expect;
    std::function<std::int64_t(std::int32_t records)> RecordsIntoView;
    std::string EndKeys = "q"; // the structure list takes one "q", the page another
};

std::vector<Case> Cases() {
    auto changed = [](const Grid& before) {
        return Check([before](const Grid& g) { return ChangedCellBytes(before, g) > 0; });
    };
    auto page = [](std::int32_t n) { return static_cast<std::int64_t>(std::min(n, PageRecords)); };
    return {
        {KeyDown,
         {},
         [](std::int32_t n, const Grid&) { return WindowFrom(n, 2); },
         [](std::int32_t) { return std::int64_t{1}; }},
        {KeyUp,
         {KeyDown},
         [](std::int32_t n, const Grid&) { return WindowFrom(n, 1); },
         [](std::int32_t) { return std::int64_t{1}; }},
        // Nothing to wait for: the frame is whatever arrives before the quiet spell.
        {KeyUpAtTop,
         {},
         [](std::int32_t, const Grid&) { return Check([](const Grid&) { return true; }); },
         [](std::int32_t) { return std::int64_t{0}; }},
        {KeyPgDn,
         {},
         [](std::int32_t n, const Grid&) { return WindowFrom(n, PageRecords); },
         [](std::int32_t) { return std::int64_t{PageRecords - 1}; }},
        {KeyPgUp,
         {KeyPgDn},
         [](std::int32_t n, const Grid&) { return WindowFrom(n, 1); },
         [](std::int32_t) { return std::int64_t{PageRecords - 1}; }},
        {KeyCtrlEnd,
         {},
         [](std::int32_t n, const Grid&) { return LastFieldWindowFrom(n, LastTop(n)); },
         page},
        {KeyCtrlHome,
         {KeyCtrlEnd},
         [](std::int32_t n, const Grid&) { return WindowFrom(n, 1); },
         page},
        // New fields come into view on every record row: without a cache of
        // records each row has to be read again.
        {KeyRight, {}, [changed](std::int32_t, const Grid& b) { return changed(b); }, page},
        {KeyEnd,
         {},
         [](std::int32_t, const Grid&) {
             return Check([](const Grid& g) { return RowContains(g, 2, "FIELD14"); });
         },
         page},
        {KeyS,
         {},
         [](std::int32_t, const Grid&) {
             return Check([](const Grid& g) {
                 return RowContains(g, 2, "Decimals") && RowContains(g, 3 + TextFields, "FIELD14");
             });
         },
         [](std::int32_t) { return std::int64_t{0}; },
         "qq"},
    };
}

// ---------------------------------------------------------------- file counters

// Microseconds of the wall clock, which strace -ttt stamps its lines with.
std::int64_t WallMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Reads and positionings of the table file in an strace log, made between
// From and To (wall-clock microseconds): a pread counts as both, since it
// carries its own position.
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
        } else if (!inside) {
            continue;
        } else if (name == "read" && isTable(firstArg(call, open))) {
            ++c.Reads;
        } else if (name == "lseek" && isTable(firstArg(call, open))) {
            ++c.Seeks;
        } else if (name == "pread64" && isTable(firstArg(call, open))) {
            ++c.Reads;
            ++c.Seeks;
        }
    }
    return c;
}

std::vector<std::string> TablCommand(const std::string& table, const std::string& trace) {
    if (trace.empty())
        return {Opt.Tabl, table};
    return {"strace", "-f",  "-qq",    "-ttt", "-e", "trace=openat,open,close,read,lseek,pread64",
            "-o",     trace, Opt.Tabl, table};
}

// ---------------------------------------------------------------- tabl runs

struct StartRun {
    bool Ok = false;
    double Ms = 0;
    long RssKiB = 0;
    std::uint64_t Bytes = 0;
};

StartRun RunStart(std::int32_t records, const std::string& table) {
    Terminal t;
    Spawn(t, TablCommand(table, {}));
    Frame f = AwaitFrame(t, FirstPage(records), 20000);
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
    std::uint64_t Bytes = 0;
    std::int64_t MinBytes = 0;
    std::int64_t MinBytesScrolled = 0;
    std::int64_t WholeBytes = 0;
    RowsTouched Touched;
    std::int64_t WallFrom = 0, WallTo = 0; // the measured stretch, for strace's stamps
};

// One run of tabl: the first page, the keys before, the measured key (when
// Measure), and the end. With Trace, under strace and logging to it.
KeyRun RunKey(std::int32_t records, const std::string& table, const Case& c, bool measure,
              const std::string& trace) {
    Terminal t;
    Spawn(t, TablCommand(table, trace));
    KeyRun r;
    Nanos started = t.Started;
    r.WallFrom = 0;
    Frame f = AwaitFrame(t, FirstPage(records), 30000);
    if (!f.Ok) {
        Finish(t, "q");
        return r;
    }
    const double firstPageMs = Millis(f.Settled - started);
    r.WallTo = WallMicros();
    // Each key of the way there is given time to finish its frame.
    for (const Key& k : c.Before) {
        Grid before = Snapshot(t);
        SendKey(t, k);
        Check moved = [before](const Grid& g) { return ChangedCellBytes(before, g) > 0; };
        if (!AwaitFrame(t, moved, 30000).Ok) {
            Finish(t, "q");
            return r;
        }
    }
    if (measure) {
        Grid before = Snapshot(t);
        Nanos sent = Now();
        r.WallFrom = WallMicros();
        SendKey(t, c.Measured);
        Frame k = AwaitFrame(t, c.Expect(records, before), 30000);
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
        r.FromStartMs = firstPageMs + r.Ms;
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
    }
    Ended e = Finish(t, c.EndKeys);
    r.Ok = e.Status == 0;
    return r;
}

// The cases on each of Sizes, the sizes taking turns run by run as for the
// first page; the figures keep the order size, then case.
std::vector<KeyFigures> MeasureCases(const std::vector<Case>& cases,
                                     const std::vector<std::int32_t>& keySizes, bool strace) {
    const std::size_t sizes = keySizes.size();
    std::vector<KeyFigures> keys(sizes * cases.size());
    for (std::size_t ci = 0; ci < cases.size(); ++ci) {
        const Case& c = cases[ci];
        std::vector<std::vector<double>> ms(sizes), fromStart(sizes);
        for (int i = 0; i < Opt.KeyRuns; ++i)
            for (std::size_t j = 0; j < sizes; ++j) {
                std::int32_t n = keySizes[j];
                KeyFigures& k = keys[j * cases.size() + ci];
                KeyRun r = RunKey(n, TablePath(n), c, true, {});
                if (!r.Ok) {
                    ++k.Failed;
                    continue;
                }
                ms[j].push_back(r.Ms);
                fromStart[j].push_back(r.FromStartMs);
                k.Bytes = r.Bytes;
                k.MinBytes = r.MinBytes;
                k.MinScrolled = r.MinBytesScrolled;
                k.Whole = r.WholeBytes;
                k.Touched = r.Touched;
            }
        for (std::size_t j = 0; j < sizes; ++j) {
            std::int32_t n = keySizes[j];
            KeyFigures& k = keys[j * cases.size() + ci];
            k.Records = n;
            k.Name = c.Measured.Name;
            k.IntoView = c.RecordsIntoView(n);
            k.Ms = Summarise(ms[j]);
            k.FromStart = Summarise(fromStart[j]);
            if (strace) {
                std::string log = Opt.WorkDir + "/key.trace";
                KeyRun r = RunKey(n, TablePath(n), c, true, log);
                if (r.Ok)
                    k.Calls = CountTableCalls(log, TablePath(n), r.WallFrom, r.WallTo);
            }
            std::fprintf(stderr, "driver: %s on %s: %s ms\n", k.Name.c_str(), Size(n).c_str(),
                         Spread(k.Ms).c_str());
        }
    }
    return keys;
}

} // namespace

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
            Case none{KeyDown, {}, nullptr, nullptr};
            KeyRun r = RunKey(n, table, none, false, log);
            s.Calls = CountTableCalls(log, table, r.WallFrom, r.WallTo);
        }
        s.Ms = Summarise(startMs[j]);
        s.Rss = Summarise(startRss[j]);
        std::fprintf(stderr, "driver: first page of %s: %s ms\n", Size(n).c_str(),
                     Spread(s.Ms).c_str());
    }
    return starts;
}

std::vector<KeyFigures> MeasureKeys(bool strace) {
    return MeasureCases(Cases(), Opt.KeySizes, strace);
}

} // namespace driver
