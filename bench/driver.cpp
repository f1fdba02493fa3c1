// The benchmark driver: runs tabl and its peers on a pseudo-terminal (80 x
// 25, and larger for --fit), follows their output through a terminal
// emulator to see when a frame is finished, and prints the figures as
// markdown tables. This file holds the options, the table files and the
// order of the runs.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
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

void ExecArgv(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

void RunWriter(const std::vector<std::string>& args) {
    std::vector<std::string> argv{Opt.Writer};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        ExecArgv(argv);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::string cmd;
        for (const std::string& a : argv)
            cmd += (cmd.empty() ? "" : " ") + a;
        Fail("the table writer failed: " + cmd);
    }
}

namespace {

// ---------------------------------------------------------------- options

// The sections --only may name, in the order they run.
inline constexpr std::array<const char*, 13> Sections = {
    "starts", "keys",   "finds",  "gotos",  "fits",  "widths", "dialects",
    "memos",  "filter", "orders", "counts", "guess", "peers"};

std::vector<std::string> ParseList(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ','))
        out.push_back(item);
    return out;
}

std::vector<std::int32_t> ParseSizes(const std::string& s) {
    std::vector<std::int32_t> out;
    for (const std::string& item : ParseList(s))
        out.push_back(static_cast<std::int32_t>(std::stol(item)));
    return out;
}

std::vector<std::string> ParseSections(const std::string& s) {
    std::vector<std::string> out = ParseList(s);
    for (const std::string& name : out)
        if (std::find(Sections.begin(), Sections.end(), name) == Sections.end())
            Fail("--only: no section " + name +
                 " (starts, keys, finds, gotos, fits, widths, dialects, memos, filter, "
                 "orders, counts, guess, peers)");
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
        else if (a == "--inner")
            Opt.Inner = value();
        else if (a == "--key-sizes")
            Opt.KeySizes = ParseSizes(value());
        else if (a == "--search-sizes")
            Opt.SearchSizes = ParseSizes(value());
        else if (a == "--goto-sizes")
            Opt.GoToSizes = ParseSizes(value());
        else if (a == "--fit-size")
            Opt.FitSize = static_cast<std::int32_t>(std::stol(value()));
        else if (a == "--widths-size")
            Opt.WidthsSize = static_cast<std::int32_t>(std::stol(value()));
        else if (a == "--only")
            Opt.Only = ParseSections(value());
        else if (a == "--dialect-size")
            Opt.DialectSize = static_cast<std::int32_t>(std::stol(value()));
        else if (a == "--memo-bytes")
            Opt.MemoBytes = static_cast<std::int32_t>(std::stol(value()));
        else if (a == "--filter-size")
            Opt.FilterSize = static_cast<std::int32_t>(std::stol(value()));
        else if (a == "--filter-memo-records")
            Opt.FilterMemoRecords = static_cast<std::int32_t>(std::stol(value()));
        else if (a == "--counts-size")
            Opt.CountsSize = static_cast<std::int32_t>(std::stol(value()));
        else if (a == "--order-sizes")
            Opt.OrderSizes = ParseSizes(value());
        else if (a == "--dbfwrite")
            Opt.Writer = value();
        else if (a == "--search-runs")
            Opt.SearchRuns = std::stoi(value());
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
        Fail("usage: driver --tabl PATH --workdir DIR [--loader FILE] [--inner FILE] "
             "[--sizes a,b] [--key-sizes a,b] [--search-sizes a,b] [--goto-sizes a,b] "
             "[--fit-size N] [--widths-size N] [--dialect-size N] [--memo-bytes N] "
             "[--filter-size N] [--filter-memo-records N] [--order-sizes a,b] "
             "[--dbfwrite PATH] [--runs N] [--key-runs N] [--peer-runs N] [--search-runs N] "
             "[--vd-runs N] [--vd-max N] [--quiet-ms N] [--no-strace] [--only a,b]");
    // The writer built beside tabl.
    if (Opt.Writer.empty()) {
        std::size_t slash = Opt.Tabl.rfind('/');
        Opt.Writer = (slash == std::string::npos ? "" : Opt.Tabl.substr(0, slash + 1)) + "dbfwrite";
    }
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

// Record R of a table of Records records, deletion flag first; the last
// record's second field holds LastRecordText, which no other record has (the
// others hold a letter and three digits there).
std::string RecordBytes(const dbfwriter::Table& shape, std::int32_t r, std::int32_t records) {
    std::string rec = " " + bench::RecordOf(shape, r);
    if (r == records)
        rec.replace(1 + shape.Fields[0].Length, shape.Fields[1].Length, LastRecordText);
    return rec;
}

// Streams the records to disk, every one of them written: a search reads
// them all, and a hole would cost it nothing to read.
std::string MakeTable(std::int32_t records) {
    std::string path = TablePath(records);
    dbfwriter::Table shape = TableShape(records);
    std::string header = dbfwriter::Bytes(shape);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        Fail("cannot write " + path);
    std::fwrite(header.data(), 1, header.size(), f);
    for (std::int32_t r = 1; r <= records; ++r) {
        std::string rec = RecordBytes(shape, r, records);
        std::fwrite(rec.data(), 1, rec.size(), f);
    }
    std::fputc(0x1A, f);
    if (std::fclose(f) != 0)
        Fail("cannot write " + path);
    return path;
}

// The inner loops' figures: one loop a line, its name, median and standard
// deviation (ns), repetitions and a note, separated by tabs.
std::vector<InnerFigures> ReadInner(const std::string& path) {
    std::vector<InnerFigures> out;
    if (path.empty())
        return out;
    std::ifstream in(path);
    if (!in)
        Fail("cannot read " + path);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> parts;
        std::stringstream fields(line);
        std::string part;
        while (std::getline(fields, part, '\t'))
            parts.push_back(part);
        if (parts.size() < 4)
            continue;
        out.push_back({parts[0], std::stod(parts[1]), std::stod(parts[2]), std::stoi(parts[3]),
                       parts.size() > 4 ? parts[4] : std::string()});
    }
    return out;
}

} // namespace

bool Chosen(const std::string& section) {
    return Opt.Only.empty() ||
           std::find(Opt.Only.begin(), Opt.Only.end(), section) != Opt.Only.end();
}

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

    // The tables of the sections that run.
    std::vector<std::int32_t> all;
    auto need = [&all](const std::vector<std::int32_t>& sizes) {
        all.insert(all.end(), sizes.begin(), sizes.end());
    };
    if (Chosen("starts") || Chosen("peers"))
        need(Opt.Sizes);
    if (Chosen("keys") || Chosen("widths"))
        need(Opt.KeySizes);
    if (Chosen("finds"))
        need(Opt.SearchSizes);
    if (Chosen("gotos"))
        need(Opt.GoToSizes);
    if (Chosen("fits") && Opt.FitSize > 0)
        all.push_back(Opt.FitSize);
    if (Chosen("widths") && Opt.WidthsSize > 0)
        all.push_back(Opt.WidthsSize);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    for (std::int32_t n : all) {
        Nanos t0 = Now();
        MakeTable(n);
        std::fprintf(stderr, "driver: table of %s records written in %.1f s\n", Size(n).c_str(),
                     Millis(Now() - t0) / 1000);
    }

    Results r;
    r.RecordBytes = static_cast<std::int64_t>(RecordBytes(TableShape(1), 1, 1).size());
    r.HeaderBytes = static_cast<std::int64_t>(dbfwriter::Bytes(TableShape(0)).size());
    if (Chosen("starts"))
        r.Starts = MeasureStarts(have.Strace); // first page and memory
    if (Chosen("keys"))
        r.Keys = MeasureKeys(have.Strace); // keys, with the limits beside them
    if (Chosen("finds"))
        r.Finds = MeasureFinds(have.Strace); // "/" to the last record
    // Esc needs a search that lasts: one of a few milliseconds ends before
    // the key is taken.
    if (!r.Finds.empty() && r.Finds.back().Ms.Count && r.Finds.back().Ms.Median >= 100)
        r.Stop = MeasureStop(r.Finds.back().Records, r.Finds.back().Ms.Median);
    if (Chosen("gotos"))
        r.GoTos = MeasureGoTos(have.Strace);
    if (Chosen("fits"))
        r.Fits = MeasureFits(have.Strace);
    if (Chosen("widths"))
        r.Widths = MeasureWidths(have.Strace); // fitted widths: the first page and W
    if (Chosen("dialects"))
        r.Dialects = MeasureDialects(have.Strace); // Visual FoxPro's binary fields
    if (Chosen("memos"))
        r.Memos = MeasureMemos(have.Strace); // the record view on a large memo
    if (Chosen("filter"))
        r.Filter = MeasureFilter(have.Strace); // the filter's count, steps back and memo text
    if (Chosen("orders"))
        r.Orders = MeasureOrders(have.Strace); // an index's order and the sort
    if (Chosen("counts"))
        r.Counts = MeasureCounts(); // a field's counts against cat and the sort
    if (Chosen("guess"))
        r.Guess = MeasureGuess(); // the code page guessed against --encoding
    if (Chosen("peers"))
        r.Peers = MeasurePeers(have); // the peers, on the same tables
    if (Chosen("finds"))
        r.Scans = MeasureScans(have); // the floor and the peers of the search
    r.Inner = ReadInner(Opt.Inner);
    Report(r);
    return 0;
}
