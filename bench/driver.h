#pragma once
// What the driver's files share: the options and table files (driver.cpp),
// the terminal (terminal.cpp), the runs of tabl (tabl_runs.cpp) and of its
// peers (peer_runs.cpp), and the report (report.cpp). A new kind of run
// brings its figures and Measure function here, its runs beside the others
// and its table in report.cpp.

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include <vterm.h>

namespace driver {

// ---------------------------------------------------------------- options and tables

// The terminal's size.
inline constexpr int Rows = 25;
inline constexpr int Cols = 80;
inline constexpr int PageRecords = 21;  // record rows on tabl's page
inline constexpr int SparseEdge = 5000; // records written at each end of a sparse table

// A moment or a span of the steady clock, in nanoseconds.
using Nanos = std::int64_t;

// The steady clock in nanoseconds.
inline Nanos Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Nanoseconds as milliseconds.
inline double Millis(Nanos ns) {
    return static_cast<double>(ns) / 1e6;
}

// The command line: the programs, the sizes of table and the runs of each.
struct Options {
    std::string Tabl;
    std::string Loader; // VisiData's dbfread loader
    std::string WorkDir;
    std::vector<std::int32_t> Sizes{10, 10000, 1000000, 10000000};
    std::vector<std::int32_t> KeySizes{100, 1000000, 10000000};
    int Runs = 15;
    int KeyRuns = 11;
    int PeerRuns = 7;
    int VisiDataRuns = 3;
    std::int32_t VisiDataMax = 1000000; // larger tables would take minutes and gigabytes
    int QuietMs = 40;
    bool Strace = true;
};

// The command line's options, set once by main before any run.
extern Options Opt;

// The programs found on the path (and asked for by the options).
struct Tools {
    bool Strace = false, Dbview = false, Ogrinfo = false, VisiData = false;
};

// Says What on standard error and ends the driver with status 2.
[[noreturn]] void Fail(const std::string& what);

// The file of the table of Records records in Opt.WorkDir.
std::string TablePath(std::int32_t records);

// ---------------------------------------------------------------- terminal

// A program on a pseudo-terminal of Rows x Cols, followed by libvterm.
struct Terminal {
    VTerm* Vt = nullptr;
    VTermScreen* Screen = nullptr;
    int Master = -1;
    pid_t Pid = -1;
    Nanos Started = 0;
    Nanos LastByte = 0;
    std::uint64_t Bytes = 0;
    bool Eof = false;
};

// A cell of the emulated screen: its character and how it is drawn.
struct Cell {
    std::uint32_t Ch = 0;
    VTermScreenCellAttrs Attrs{};
    VTermColor Fg{}, Bg{};
};
// The screen, row by row.
using Grid = std::array<Cell, Rows * Cols>;
// What a screen must show for a frame to count.
using Check = std::function<bool(const Grid&)>;

// The moment a check was first met and the screen settled, and the bytes till then.
struct Frame {
    bool Ok = false;
    Nanos Satisfied = 0; // the byte after which the screen first passed the check
    Nanos Settled = 0;   // the last byte before the screen went quiet
    std::uint64_t Bytes = 0;
};

// How a program ended: its exit status (128 + signal) and peak RSS.
struct Ended {
    int Status = -1;
    long MaxRssKiB = 0;
};

// A key as libvterm encodes it: a key code, or a character when Code is VTERM_KEY_NONE.
struct Key {
    const char* Name;
    VTermKey Code; // VTERM_KEY_NONE for a character
    VTermModifier Mod;
    std::uint32_t Char;
};

// The rows a frame has to touch and their bytes, each such row counted whole.
struct RowsTouched {
    std::int64_t Rows = 0;
    std::int64_t Bytes = 0;
};

// Starts Argv on a fresh terminal (TERM=xterm-256color, UTF-8); T.Started is the moment.
void Spawn(Terminal& t, const std::vector<std::string>& argv);

// The emulated screen as it is now.
Grid Snapshot(const Terminal& t);

// Waits until the screen passes Check and nothing more arrives for Opt.QuietMs
// (or, with FirstOnly, until it first passes); not Ok after TimeoutMs or at the end.
Frame AwaitFrame(Terminal& t, const Check& check, int timeoutMs, bool firstOnly = false);

// Sends the end keys (if any), drains the output and collects the child, killed after TimeoutMs.
Ended Finish(Terminal& t, const std::string& keys, int timeoutMs = 5000);

// Sends K to the program, encoded in the key mode the program has set.
void SendKey(Terminal& t, const Key& k);

// The UTF-8 bytes of every changed cell, rows 3 to 23 of Before first moved by Shift rows.
std::int64_t ChangedCellBytes(const Grid& before, const Grid& after, int shift = 0);

// The rows that differ once rows 3 to 23 of Before are moved by Shift rows.
RowsTouched ChangedRows(const Grid& before, const Grid& after, int shift);

// The UTF-8 bytes of the whole screen.
std::int64_t WholeScreenBytes(const Grid& g);

// Row (1-based) has Word among its words (split at blanks and box characters).
bool RowHasWord(const Grid& g, int row, const std::string& word);

// Every record number From..To shown as a word on some row.
bool ShowsRecords(const Grid& g, std::int32_t from, std::int32_t to);

// Row (1-based) starts with Text.
bool RowStartsWith(const Grid& g, int row, const std::string& text);

// Row (1-based) holds Text somewhere.
bool RowContains(const Grid& g, int row, const std::string& text);

// ---------------------------------------------------------------- statistics

// The median and range of Count figures.
struct Summary {
    double Median = NAN, Min = NAN, Max = NAN;
    int Count = 0;
};

// Median, least and greatest of V; Count 0 (and NaNs) when V is empty.
Summary Summarise(std::vector<double> v);

// "median (min–max)", or "n/a" for no figures.
std::string Spread(const Summary& s);

// A number of records as the tables write it: 10^6, or grouped digits.
std::string Size(std::int32_t n);

// ---------------------------------------------------------------- tabl runs

// Reads and positionings of the table file, from strace; Ok when it saw the table opened.
struct FileCounts {
    std::int64_t Reads = 0;
    std::int64_t Seeks = 0;
    bool Ok = false;
};

// The first page of one size.
struct StartFigures {
    Summary Ms, Rss;
    std::uint64_t Bytes = 0;
    FileCounts Calls;
    int Failed = 0;
};

// One key on one size.
struct KeyFigures {
    std::int32_t Records;
    std::string Name;
    Summary Ms, FromStart;
    std::uint64_t Bytes = 0;
    std::int64_t MinBytes = 0, MinScrolled = 0, Whole = 0, IntoView = 0;
    RowsTouched Touched;
    FileCounts Calls;
    int Failed = 0;
};

// tabl's first page on each of Opt.Sizes, in their order; with Strace its reads too.
std::vector<StartFigures> MeasureStarts(bool strace);

// Each key on each of Opt.KeySizes, in the order size, then key; with Strace its reads too.
std::vector<KeyFigures> MeasureKeys(bool strace);

// ---------------------------------------------------------------- peers

// The peers on one size.
struct PeerFigures {
    Summary Dbview, DbviewRss, Ogrinfo, OgrinfoRss, VdFirst, VdLast, VdRss;
    int DbviewFailed = 0, OgrinfoFailed = 0, VdFailed = 0;
    bool VdRun = false;
};

// The peers found in Have on each of Opt.Sizes, in their order.
std::vector<PeerFigures> MeasurePeers(const Tools& have);

// ---------------------------------------------------------------- report

// Everything the report is made of.
struct Results {
    std::int64_t RecordBytes = 0; // the length of a record, deletion flag included
    std::vector<StartFigures> Starts;
    std::vector<KeyFigures> Keys;
    std::vector<PeerFigures> Peers;
};

// Prints the figures, their ratios and the targets as markdown on standard output.
void Report(const Results& results);

} // namespace driver
