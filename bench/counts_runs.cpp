// The runs of the counts: a table of Opt.CountsSize records with GROUP, a
// field of 50 distinct values, and ID, a field whose every value is its
// own. On it: `tabl --counts=GROUP` against cat of the file, `tabl
// --counts=ID` against tabl's sort by the same field (`--csv --order=ID
// --fields=ID`), and `sort | uniq -c` of each field as the export writes
// it, in the same rounds; each with its peak RSS.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "driver.h"
#include "tools/dbfwriter.h"

namespace driver {
namespace {

inline constexpr std::size_t CountsRecordBytes = 1 + 8 + 10 + 20;
inline constexpr int Groups = 50;

std::string CountsTablePath() {
    return Opt.WorkDir + "/counts" + std::to_string(Opt.CountsSize) + ".dbf";
}

// ID N(8) a value of its own, the record numbers shuffled (a multiple of a
// prime above the count, modulo the count: the sort's input not already
// in order), GROUP C(10) one of 50, NAME C(20) filler; a record a write
// through the stream's buffer as the other tables.
void WriteCountsTable() {
    const std::string path = CountsTablePath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        Fail("cannot write " + path);
    dbfwriter::Table t;
    t.Year = 124;
    t.Month = 6;
    t.Day = 30;
    t.Fields = {{"ID", 'N', 8, 0}, {"GROUP", 'C', 10, 0}, {"NAME", 'C', 20, 0}};
    t.RecordCount = Opt.CountsSize;
    t.EndOfFileMarker = false;
    const std::string header = dbfwriter::Bytes(t);
    std::fwrite(header.data(), 1, header.size(), f);
    std::array<char, 2 * CountsRecordBytes> record{};
    constexpr std::int64_t Prime = 1000000007;
    std::uint64_t h = 88172645463325252ull;
    for (std::int32_t r = 1; r <= Opt.CountsSize; ++r) {
        h ^= h << 13;
        h ^= h >> 7;
        h ^= h << 17;
        const auto id = static_cast<int>(r * Prime % Opt.CountsSize + 1);
        std::snprintf(record.data(), record.size(), " %8d%-10.10s%-20.20s", id,
                      ("group-" + std::to_string(h % Groups)).c_str(),
                      ("name " + std::to_string(h % 100000)).c_str());
        std::fwrite(record.data(), 1, CountsRecordBytes, f);
    }
    std::fputc(0x1A, f);
    if (std::fclose(f) != 0)
        Fail("cannot write " + path);
}

// The field exported by `tabl --csv --fields=NAME` into a file; its path.
std::string Exported(const std::string& name) {
    const std::string csv = Opt.WorkDir + "/counts-" + name + ".csv";
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(csv.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        ExecArgv({Opt.Tabl, "--csv", "--fields=" + name, CountsTablePath()});
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        Fail("tabl --csv failed on " + CountsTablePath());
    return csv;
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

CountsFigures MeasureCounts() {
    CountsFigures f;
    if (Opt.CountsSize <= 0)
        return f;
    f.Records = Opt.CountsSize;
    std::fprintf(stderr, "driver: writing the counts' table of %s records\n",
                 Size(Opt.CountsSize).c_str());
    WriteCountsTable();
    const std::string table = CountsTablePath();
    f.TableBytes = static_cast<std::int64_t>(Opt.CountsSize) * CountsRecordBytes;
    const std::string groups = Exported("GROUP");
    const std::string ids = Exported("ID");
    // The environment of the runs: TMPDIR in the work directory, as the sort's.
    const std::string tmp = "TMPDIR=" + Opt.WorkDir;
    std::vector<double> few, fewRss, many, manyRss, cat, catRss, sorted, sortedRss, fewPeer,
        fewPeerRss, manyPeer, manyPeerRss;
    RunQuiet({"cat", table}); // into the page cache, as the runs find it
    for (int round = 0; round < Opt.SearchRuns; ++round) {
        Take(RunQuiet({"env", tmp, Opt.Tabl, "--counts=GROUP", table}), few, fewRss, f.FewFailed);
        Take(RunQuiet({"cat", table}), cat, catRss, f.CatFailed);
        Take(RunQuiet({"env", tmp, Opt.Tabl, "--counts=ID", table}), many, manyRss, f.ManyFailed);
        Take(RunQuiet({"env", tmp, Opt.Tabl, "--csv", "--order=ID", "--fields=ID", table}), sorted,
             sortedRss, f.SortFailed);
        Take(RunQuiet({"sh", "-c",
                       "LC_ALL=C sort -S 64M -T '" + Opt.WorkDir + "' '" + groups + "' | uniq -c"}),
             fewPeer, fewPeerRss, f.PeerFailed);
        Take(RunQuiet({"sh", "-c",
                       "LC_ALL=C sort -S 64M -T '" + Opt.WorkDir + "' '" + ids + "' | uniq -c"}),
             manyPeer, manyPeerRss, f.PeerFailed);
    }
    f.Few = Summarise(few);
    f.FewRss = Summarise(fewRss);
    f.Many = Summarise(many);
    f.ManyRss = Summarise(manyRss);
    f.Cat = Summarise(cat);
    f.Sort = Summarise(sorted);
    f.SortRss = Summarise(sortedRss);
    f.FewPeer = Summarise(fewPeer);
    f.ManyPeer = Summarise(manyPeer);
    std::fprintf(stderr,
                 "driver: counts of %s records: 50 values %s ms (cat %s), all distinct %s ms "
                 "(sort %s), sort | uniq -c %s and %s ms\n",
                 Size(Opt.CountsSize).c_str(), Spread(f.Few).c_str(), Spread(f.Cat).c_str(),
                 Spread(f.Many).c_str(), Spread(f.Sort).c_str(), Spread(f.FewPeer).c_str(),
                 Spread(f.ManyPeer).c_str());
    std::remove(table.c_str());
    std::remove(groups.c_str());
    std::remove(ids.c_str());
    return f;
}

} // namespace driver
