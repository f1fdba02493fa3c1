// The benchmark driver: runs tabl and its peers on a pseudo-terminal of
// 80 x 25, follows their output through a terminal emulator to see when a
// frame is finished, and prints the figures as markdown tables. This file
// holds the options, the table files and the order of the runs.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bench_table.h"
#include "driver.h"
#include "tools/dbfwriter.h"

namespace driver {

Options Opt;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "driver: %s\n", what.c_str());
    std::exit(2);
}

std::string TablePath(std::int32_t records) {
    return Opt.WorkDir + "/t" + std::to_string(records) + ".dbf";
}

namespace {

// ---------------------------------------------------------------- options

std::vector<std::int32_t> ParseSizes(const std::string& s) {
    std::vector<std::int32_t> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ','))
        out.push_back(static_cast<std::int32_t>(std::stol(item)));
    return out;
}

void ParseOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Fail("missing value after " + a);
            return argv[++i];
        };
        if (a == "--tabl")
            Opt.Tabl = value();
        else if (a == "--loader")
            Opt.Loader = value();
        else if (a == "--workdir")
            Opt.WorkDir = value();
        else if (a == "--sizes")
            Opt.Sizes = ParseSizes(value());
        else if (a == "--key-sizes")
            Opt.KeySizes = ParseSizes(value());
        else if (a == "--runs")
            Opt.Runs = std::stoi(value());
        else if (a == "--key-runs")
            Opt.KeyRuns = std::stoi(value());
        else if (a == "--peer-runs")
            Opt.PeerRuns = std::stoi(value());
        else if (a == "--vd-runs")
            Opt.VisiDataRuns = std::stoi(value());
        else if (a == "--vd-max")
            Opt.VisiDataMax = static_cast<std::int32_t>(std::stol(value()));
        else if (a == "--quiet-ms")
            Opt.QuietMs = std::stoi(value());
        else if (a == "--no-strace")
            Opt.Strace = false;
        else
            Fail("unknown option " + a);
    }
    if (Opt.Tabl.empty() || Opt.WorkDir.empty())
        Fail("usage: driver --tabl PATH --workdir DIR [--loader FILE] [--sizes a,b] "
             "[--key-sizes a,b] [--runs N] [--key-runs N] [--peer-runs N] [--vd-runs N] "
             "[--vd-max N] [--quiet-ms N] [--no-strace]");
}

bool OnPath(const std::string& program) {
    std::string cmd = "command -v " + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// ---------------------------------------------------------------- tables

dbfwriter::Table TableShape(std::int32_t records) {
    dbfwriter::Table t = bench::TableShape();
    t.RecordCount = records;
    t.EndOfFileMarker = false;
    return t;
}

std::string RecordBytes(const dbfwriter::Table& shape, std::int32_t r) {
    return " " + bench::RecordOf(shape, r);
}

// Streams the records to disk; tables larger than Opt.VisiDataMax are sparse:
// only the first and last SparseEdge records are written, the rest is a hole.
std::string MakeTable(std::int32_t records) {
    std::string path = TablePath(records);
    dbfwriter::Table shape = TableShape(records);
    std::string header = dbfwriter::Bytes(shape);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        Fail("cannot write " + path);
    std::fwrite(header.data(), 1, header.size(), f);
    const bool sparse = records > Opt.VisiDataMax && records > 4 * SparseEdge;
    const std::size_t recordLength = RecordBytes(shape, 1).size();
    for (std::int32_t r = 1; r <= records; ++r) {
        if (sparse && r == SparseEdge + 1) {
            r = records - SparseEdge + 1;
            std::fseek(f, static_cast<long>(header.size() + (r - 1) * recordLength), SEEK_SET);
        }
        std::string rec = RecordBytes(shape, r);
        std::fwrite(rec.data(), 1, rec.size(), f);
    }
    std::fputc(0x1A, f);
    if (std::fclose(f) != 0)
        Fail("cannot write " + path);
    return path;
}

} // namespace
} // namespace driver

int main(int argc, char** argv) {
    using namespace driver;
    ParseOptions(argc, argv);
    signal(SIGPIPE, SIG_IGN);
    mkdir(Opt.WorkDir.c_str(), 0755);
    Tools have;
    have.Strace = Opt.Strace && OnPath("strace");
    have.Dbview = OnPath("dbview");
    have.Ogrinfo = OnPath("ogrinfo");
    have.VisiData = !Opt.Loader.empty() && OnPath("vd");

    std::vector<std::int32_t> all = Opt.Sizes;
    all.insert(all.end(), Opt.KeySizes.begin(), Opt.KeySizes.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    for (std::int32_t n : all) {
        Nanos t0 = Now();
        MakeTable(n);
        std::fprintf(stderr, "driver: table of %s records written in %.1f s\n", Size(n).c_str(),
                     Millis(Now() - t0) / 1000);
    }

    Results r;
    r.RecordBytes = static_cast<std::int64_t>(RecordBytes(TableShape(1), 1).size());
    r.Starts = MeasureStarts(have.Strace); // 1. first page and memory
    r.Keys = MeasureKeys(have.Strace);     // 2 and 3. keys, with the limits beside them
    r.Peers = MeasurePeers(have);          // the peers, on the same tables
    Report(r);
    return 0;
}
