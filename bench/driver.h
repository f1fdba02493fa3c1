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

// A terminal's size.
struct TermSize {
    int Rows;
    int Cols;
};
// The terminal the design's page fills, and the large one --fit is measured on.
inline constexpr TermSize DesignTerm{25, 80};
inline constexpr TermSize WideTerm{60, 250};
inline constexpr int PageRecords = 21; // record rows on tabl's page of 80 x 25

// The text that only the last record of every table holds (in its second
// field), and the text "/" is given to find it: another case, so that the
// search has to fold the letters.
inline constexpr const char* LastRecordText = "QUUX";
inline constexpr const char* SearchText = "quux";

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
    std::string Inner; // the inner loops' figures, one loop a line (scripts/bench)
    std::vector<std::int32_t> Sizes{10, 10000, 1000000, 10000000};
    std::vector<std::int32_t> KeySizes{100, 1000000, 10000000};
    std::vector<std::int32_t> SearchSizes{1000000, 10000000};
    std::vector<std::int32_t> GoToSizes{100, 10000000};
    std::int32_t FitSize = 1000000;
    int Runs = 15;
    int KeyRuns = 11;
    int PeerRuns = 7;
    int SearchRuns = 7;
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

// A program on a pseudo-terminal, followed by libvterm.
struct Terminal {
    TermSize Size = DesignTerm;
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
struct Grid {
    int Rows = DesignTerm.Rows;
    int Cols = DesignTerm.Cols;
    std::vector<Cell> Cells;
    // The cell of Row and Col, both 0-based.
    const Cell& At(int row, int col) const {
        return Cells[static_cast<std::size_t>(row * Cols + col)];
    }
};

// The record rows of tabl's page on a screen of G's size: rows 3 to Rows - 2.
inline int PageRecordsOf(const Grid& g) {
    return g.Rows - 4;
}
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

// Starts Argv on a fresh terminal of Size (TERM=xterm-256color, UTF-8); T.Started is the moment.
void Spawn(Terminal& t, const std::vector<std::string>& argv, TermSize size = DesignTerm);

// The emulated screen as it is now.
Grid Snapshot(const Terminal& t);

// Waits until the screen passes Check and nothing more arrives for Opt.QuietMs
// (or, with FirstOnly, until it first passes); not Ok after TimeoutMs or at the end.
Frame AwaitFrame(Terminal& t, const Check& check, int timeoutMs, bool firstOnly = false);

// Sends the end keys (if any), drains the output and collects the child, killed after TimeoutMs.
Ended Finish(Terminal& t, const std::string& keys, int timeoutMs = 5000);

// Sends K to the program, encoded in the key mode the program has set.
void SendKey(Terminal& t, const Key& k);

// Reads what the program writes for Ms milliseconds.
void Drain(Terminal& t, int ms);

// The UTF-8 bytes of every changed cell, the record rows of Before first moved by Shift rows.
std::int64_t ChangedCellBytes(const Grid& before, const Grid& after, int shift = 0);

// The rows that differ once the record rows of Before are moved by Shift rows.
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

// Row (1-based) as UTF-8 text, the blanks at either end dropped.
std::string RowString(const Grid& g, int row);

// Some row from From to To (1-based) has Word among its words.
bool RowsHaveWord(const Grid& g, int from, int to, const std::string& word);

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

// Reads and positionings of the table file, and the bytes read, from
// strace; Ok when it saw the table opened.
struct FileCounts {
    std::int64_t Reads = 0;
    std::int64_t Seeks = 0;
    std::int64_t Bytes = 0;
    bool Ok = false;
};

// The first page of one size.
struct StartFigures {
    Summary Ms, Rss;
    std::uint64_t Bytes = 0;
    FileCounts Calls;
    int Failed = 0;
};

// One key on one size (on the terminal Term, with tabl's Args).
struct KeyFigures {
    std::int32_t Records = 0;
    std::string Name;
    TermSize Term = DesignTerm;
    Summary Ms, FromStart, Rss;
    std::uint64_t Bytes = 0;
    std::int64_t MinBytes = 0, MinScrolled = 0, Whole = 0, IntoView = 0;
    RowsTouched Touched;
    FileCounts Calls;
    // The first page of the same runs: its time, bytes and table reads.
    Summary FirstMs;
    std::uint64_t FirstBytes = 0;
    FileCounts StartCalls;
    // The last row of the key's frame in the last run (the message a search leaves).
    std::string LastRow;
    // The pause before the key, after the keys before it (Esc after Enter).
    int LeadMs = 0;
    int Failed = 0;
};

// tabl's first page on each of Opt.Sizes, in their order; with Strace its reads too.
std::vector<StartFigures> MeasureStarts(bool strace);

// Each key on each of Opt.KeySizes, in the order size, then key; with Strace its reads too.
std::vector<KeyFigures> MeasureKeys(bool strace);

// "/", the search text and Enter, to the window at the last record, on each
// of Opt.SearchSizes; with Strace its reads too.
std::vector<KeyFigures> MeasureFinds(bool strace);

// Esc during the search on Records records, to the message that it stopped;
// the key is sent a quarter of SearchMs (the search's own time) after Enter.
KeyFigures MeasureStop(std::int32_t records, double searchMs);

// "G", the middle record's number and Enter on each of Opt.GoToSizes.
std::vector<KeyFigures> MeasureGoTos(bool strace);

// With --fit, the first page and Down on Opt.FitSize, on 80 x 25 and on WideTerm.
std::vector<KeyFigures> MeasureFits(bool strace);

// ---------------------------------------------------------------- peers

// The peers on one size.
struct PeerFigures {
    Summary Dbview, DbviewRss, Ogrinfo, OgrinfoRss, VdFirst, VdLast, VdRss;
    int DbviewFailed = 0, OgrinfoFailed = 0, VdFailed = 0;
    bool VdRun = false;
};

// The peers found in Have on each of Opt.Sizes, in their order.
std::vector<PeerFigures> MeasurePeers(const Tools& have);

// The floor and the peers of a search on one size: cat reading the table,
// grep looking for the text, VisiData's "/".
struct ScanFigures {
    std::int32_t Records = 0;
    Summary Cat, Grep, GrepRss, VdSearch;
    int CatFailed = 0, GrepFailed = 0, VdFailed = 0;
    bool VdRun = false;
};

// cat, grep and (found in Have, up to Opt.VisiDataMax records) VisiData on
// each of Opt.SearchSizes, in their order.
std::vector<ScanFigures> MeasureScans(const Tools& have);

// ---------------------------------------------------------------- report

// One inner loop's figures, as scripts/bench hands them over.
struct InnerFigures {
    std::string Name;
    double MedianNs = NAN, StddevNs = NAN;
    int Repetitions = 0;
    std::string Note;
};

// Everything the report is made of.
struct Results {
    std::int64_t RecordBytes = 0; // the length of a record, deletion flag included
    std::int64_t HeaderBytes = 0; // the header with its field descriptors
    std::vector<StartFigures> Starts;
    std::vector<KeyFigures> Keys;
    std::vector<PeerFigures> Peers;
    std::vector<KeyFigures> Finds;
    KeyFigures Stop;
    std::vector<ScanFigures> Scans;
    std::vector<KeyFigures> GoTos;
    std::vector<KeyFigures> Fits;
    std::vector<InnerFigures> Inner;
};

// Prints the figures, their ratios and the targets as markdown on standard output.
void Report(const Results& results);

} // namespace driver
