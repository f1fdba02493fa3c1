// The runs of tabl's peers on the same tables: dbview and ogrinfo with
// their output on a pipe, and VisiData on the terminal; for the search, cat
// and grep reading the whole table, and VisiData's own search.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <vterm.h>

#include "driver.h"

namespace driver {
namespace {} // namespace

PeerRun RunQuiet(const std::vector<std::string>& argv) {
    Nanos started = Now();
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        ExecArgv(argv);
    }
    rusage ru{};
    int status = 0;
    wait4(pid, &status, 0, &ru);
    PeerRun r;
    r.Ms = Millis(Now() - started);
    r.RssKiB = ru.ru_maxrss;
    r.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

PeerRun RunPiped(const std::vector<std::string>& argv,
                 const std::function<bool(const std::string&)>& done, bool killWhenDone) {
    int fds[2];
    if (pipe(fds) != 0)
        Fail("pipe");
    Nanos started = Now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 2);
        close(fds[0]);
        ExecArgv(argv);
    }
    close(fds[1]);
    std::string out;
    char buf[65536];
    PeerRun r;
    Nanos at = 0;
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
        if (!at && done(out)) {
            at = Now();
            if (killWhenDone)
                break;
        }
    }
    if (!at && done(out))
        at = Now();
    Nanos ended = Now();
    close(fds[0]);
    if (killWhenDone)
        kill(pid, SIGKILL);
    rusage ru{};
    int status = 0;
    wait4(pid, &status, 0, &ru);
    r.RssKiB = ru.ru_maxrss;
    if (killWhenDone) {
        r.Ok = at != 0;
        r.Ms = Millis(at - started);
    } else {
        r.Ok = at != 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        r.Ms = Millis(ended - started);
    }
    return r;
}

namespace {

int CountLines(const std::string& s) {
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

PeerRun RunDbview(std::int32_t records, const std::string& table) {
    int want = std::min(records, PageRecords);
    return RunPiped(
        {"dbview", "-b", table}, [want](const std::string& out) { return CountLines(out) >= want; },
        true);
}

std::string LayerName(const std::string& table) {
    std::string base = table.substr(table.rfind('/') + 1);
    return base.substr(0, base.rfind('.'));
}

PeerRun RunOgrinfo(std::int32_t records, const std::string& table) {
    std::string want = "ID (Integer) = " + std::to_string(records);
    return RunPiped(
        {"ogrinfo", "-ro", "-q", table, LayerName(table), "-fid", std::to_string(records - 1)},
        [want](const std::string& out) { return out.find(want) != std::string::npos; }, false);
}

struct VisiDataRun {
    bool Ok = false;
    double FirstMs = 0;
    double LastMs = 0;
    long RssKiB = 0;
};

// VisiData's key to the last row.
constexpr Key KeyG{"G", VTERM_KEY_NONE, VTERM_MOD_NONE, 'G'};

VisiDataRun RunVisiData(std::int32_t records, const std::string& table) {
    Terminal t;
    Spawn(t, {"vd", "--config", Opt.Loader, table});
    VisiDataRun r;
    std::int32_t first = std::min(records, 15);
    Frame f = AwaitFrame(
        t, [first](const Grid& g) { return ShowsRecords(g, 1, first); }, 600000, true);
    if (f.Ok) {
        r.FirstMs = Millis(f.Satisfied - t.Started);
        // G goes to the last row loaded so far; while the table is still
        // loading a user presses it again.
        Check last = [records](const Grid& g) { return ShowsRecords(g, records, records); };
        Nanos deadline = Now() + 600LL * 1000000000;
        for (;;) {
            SendKey(t, KeyG);
            Frame g = AwaitFrame(t, last, 1000, true);
            if (g.Ok) {
                r.LastMs = Millis(g.Satisfied - t.Started);
                r.Ok = true;
                break;
            }
            if (t.Eof || Now() > deadline)
                break;
        }
    }
    kill(t.Pid, SIGTERM);
    Ended e = Finish(t, "", 3000);
    r.RssKiB = e.MaxRssKiB;
    return r;
}

// VisiData's keys for the search: the next column, its search prompt.
constexpr Key KeyL{"l", VTERM_KEY_NONE, VTERM_MOD_NONE, 'l'};
constexpr Key KeySlash{"/", VTERM_KEY_NONE, VTERM_MOD_NONE, '/'};
constexpr Key KeyEnter{"Enter", VTERM_KEY_ENTER, VTERM_MOD_NONE, 0};

// Sends K to VisiData and waits for the screen to change.
bool VdKey(Terminal& t, const Key& k) {
    Grid before = Snapshot(t);
    SendKey(t, k);
    Check moved = [before](const Grid& g) { return ChangedCellBytes(before, g) > 0; };
    return AwaitFrame(t, moved, 10000, true).Ok;
}

// VisiData's "/" (a regular expression, without regard to case, in the
// column under the cursor) for the text of the last record, once the whole
// table has loaded: from Enter to the screen that shows the match.
PeerRun RunVisiDataSearch(std::int32_t records, const std::string& table) {
    Terminal t;
    Spawn(t, {"vd", "--config", Opt.Loader, table});
    PeerRun r;
    // Loaded: the status line counts every record and no longer says "loading".
    std::string loaded = std::to_string(records) + " records";
    Frame f = AwaitFrame(
        t,
        [loaded](const Grid& g) {
            return RowContains(g, g.Rows, loaded) && !RowContains(g, g.Rows, "loading");
        },
        600000, true);
    // The text is in the second column; the cursor starts in the first.
    bool ready = f.Ok && VdKey(t, KeyL) && VdKey(t, KeySlash);
    for (const char* c = SearchText; ready && *c; ++c)
        ready = VdKey(t, {"typed", VTERM_KEY_NONE, VTERM_MOD_NONE,
                          static_cast<std::uint32_t>(static_cast<unsigned char>(*c))});
    if (ready) {
        Nanos sent = Now();
        SendKey(t, KeyEnter);
        Frame found = AwaitFrame(
            t, [](const Grid& g) { return RowsHaveWord(g, 3, g.Rows - 1, LastRecordText); }, 600000,
            true);
        if (found.Ok) {
            r.Ok = true;
            r.Ms = Millis(found.Satisfied - sent);
        }
    }
    kill(t.Pid, SIGTERM);
    Ended e = Finish(t, "", 3000);
    r.RssKiB = e.MaxRssKiB;
    return r;
}

// Reads the table once, so that every run finds it in the page cache.
void Warm(const std::string& table) {
    RunQuiet({"cat", table});
}

} // namespace

std::vector<PeerFigures> MeasurePeers(const Tools& have) {
    std::vector<PeerFigures> peers;
    for (std::int32_t n : Opt.Sizes) {
        std::string table = TablePath(n);
        PeerFigures p;
        std::vector<double> a, ar, b, br, c1, c2, cr;
        for (int i = 0; i < Opt.PeerRuns; ++i) {
            if (have.Dbview) {
                PeerRun r = RunDbview(n, table);
                r.Ok ? (a.push_back(r.Ms), ar.push_back(static_cast<double>(r.RssKiB)))
                     : (void)++p.DbviewFailed;
            }
            if (have.Ogrinfo) {
                PeerRun r = RunOgrinfo(n, table);
                r.Ok ? (b.push_back(r.Ms), br.push_back(static_cast<double>(r.RssKiB)))
                     : (void)++p.OgrinfoFailed;
            }
        }
        if (have.VisiData && n <= Opt.VisiDataMax) {
            p.VdRun = true;
            for (int i = 0; i < Opt.VisiDataRuns; ++i) {
                VisiDataRun r = RunVisiData(n, table);
                if (!r.Ok) {
                    ++p.VdFailed;
                    continue;
                }
                c1.push_back(r.FirstMs);
                c2.push_back(r.LastMs);
                cr.push_back(static_cast<double>(r.RssKiB));
            }
        }
        p.Dbview = Summarise(a);
        p.DbviewRss = Summarise(ar);
        p.Ogrinfo = Summarise(b);
        p.OgrinfoRss = Summarise(br);
        p.VdFirst = Summarise(c1);
        p.VdLast = Summarise(c2);
        p.VdRss = Summarise(cr);
        peers.push_back(p);
        std::fprintf(stderr, "driver: peers on %s done\n", Size(n).c_str());
    }
    return peers;
}

} // namespace driver

namespace driver {

std::vector<ScanFigures> MeasureScans(const Tools& have) {
    std::vector<ScanFigures> scans;
    for (std::int32_t n : Opt.SearchSizes) {
        std::string table = TablePath(n);
        Warm(table);
        ScanFigures s;
        s.Records = n;
        std::vector<double> cat, grep, grepRss, vd;
        for (int i = 0; i < Opt.SearchRuns; ++i) {
            PeerRun c = RunQuiet({"cat", table});
            c.Ok ? cat.push_back(c.Ms) : (void)++s.CatFailed;
            // On a pipe, not /dev/null, where grep would stop at the first match.
            PeerRun g = RunPiped(
                {"env", "LC_ALL=C", "grep", "-c", "-F", "-i", SearchText, table},
                [](const std::string& out) { return out == "1\n"; }, false);
            g.Ok ? (grep.push_back(g.Ms), grepRss.push_back(static_cast<double>(g.RssKiB)))
                 : (void)++s.GrepFailed;
        }
        if (have.VisiData && n <= Opt.VisiDataMax) {
            s.VdRun = true;
            for (int i = 0; i < Opt.VisiDataRuns; ++i) {
                PeerRun v = RunVisiDataSearch(n, table);
                v.Ok ? vd.push_back(v.Ms) : (void)++s.VdFailed;
            }
        }
        s.Cat = Summarise(cat);
        s.Grep = Summarise(grep);
        s.GrepRss = Summarise(grepRss);
        s.VdSearch = Summarise(vd);
        scans.push_back(s);
        std::fprintf(stderr, "driver: cat %s ms, grep %s ms, VisiData / %s ms on %s\n",
                     Spread(s.Cat).c_str(), Spread(s.Grep).c_str(), Spread(s.VdSearch).c_str(),
                     Size(n).c_str());
    }
    return scans;
}

} // namespace driver
