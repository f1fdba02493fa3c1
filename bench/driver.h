#pragma once
// What the driver's files share: the options and table files (driver.cpp),
// the terminal (terminal.cpp), the runs of tabl (tabl_runs.cpp), of its
// peers (peer_runs.cpp), on the later dialects' tables (dialect_runs.cpp),
// in the record view's memos (memo_runs.cpp), under a filter
// (filter_runs.cpp) and in an index's order or a sort (order_runs.cpp),
// and the report
// (report.cpp, its targets in targets.cpp). A new kind of run brings its
// figures and Measure function here, its runs beside the others, its table
// in report.cpp and its targets in targets.cpp.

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
    std::string Inner;  // the inner loops' figures, one loop a line (scripts/bench)
    std::string Writer; // the table writer, dbfwrite; beside Tabl when not given
    std::vector<std::int32_t> Sizes{10, 10000, 1000000, 10000000};
    std::vector<std::int32_t> KeySizes{100, 1000000, 10000000};
    std::vector<std::int32_t> SearchSizes{1000000, 10000000};
    std::vector<std::int32_t> GoToSizes{100, 10000000};
    std::int32_t FitSize = 1000000;           // 0: no --fit runs
    std::int32_t WidthsSize = 10000000;       // the fitted widths' first page; 0: none
    std::int32_t DialectSize = 10000000;      // the large Visual FoxPro table; 0: no dialect runs
    std::int32_t MemoBytes = 100000000;       // the large memo; 0: no memo runs
    std::int32_t FilterSize = 10000000;       // the filter's table; 0: no filter runs
    std::int32_t FilterMemoRecords = 1000000; // the filter's memo table; 0: none
    std::int32_t CountsSize = 10000000;       // the counts' table; 0: no counts runs
    // The tables with an index of their own, the largest last; none: no order runs.
    std::vector<std::int32_t> OrderSizes{100000, 10000000};
    int Runs = 15;
    int KeyRuns = 11;
    int PeerRuns = 7;
    int SearchRuns = 7;
    int VisiDataRuns = 3;
    std::int32_t VisiDataMax = 1000000; // larger tables would take minutes and gigabytes
    int QuietMs = 40;
    bool Strace = true;
    // The sections to run (--only starts,keys,...); every one when empty.
    std::vector<std::string> Only;
};

// The command line's options, set once by main before any run.
extern Options Opt;

// Whether Section (starts, keys, finds, gotos, fits, widths, dialects,
// memos, filter, orders, counts, peers) is run: every one when --only was not given.
bool Chosen(const std::string& section);

// The programs found on the path (and asked for by the options).
struct Tools {
    bool Strace = false, Dbview = false, Ogrinfo = false, VisiData = false;
};

// Says What on standard error and ends the driver with status 2.
[[noreturn]] void Fail(const std::string& what);

// The file of the table of Records records in Opt.WorkDir.
std::string TablePath(std::int32_t records);

// Runs the table writer (Opt.Writer) with Args; ends the driver when it fails.
void RunWriter(const std::vector<std::string>& args);
// In a child just forked: runs the program Argv[0] with Argv, found on
// PATH; exit code 127 when it cannot be run.
[[noreturn]] void ExecArgv(const std::vector<std::string>& argv);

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

// The first page of one table with the stored widths and with
// --widths=fitted, and W on the first page of each of Opt.KeySizes: to the
// fitted widths ("W"), and after it back to the stored ones ("W back").
struct WidthFigures {
    std::int32_t Records = 0; // 0: not measured
    StartFigures Stored, Fitted;
    std::vector<KeyFigures> Switches; // in the order size, then W and W back
};

// Both first pages on Opt.WidthsSize, the runs taking turns, then W and W
// back, each in a fresh run, on each key size; with Strace their reads too.
WidthFigures MeasureWidths(bool strace);

// The records fitted widths look at: the first 1,000, and the window's.
inline constexpr std::int32_t FitSample = 1000;

// ---------------------------------------------------------------- cases

// The keys the runs send.
inline constexpr Key KeyDown{"Down", VTERM_KEY_DOWN, VTERM_MOD_NONE, 0};
inline constexpr Key KeyUp{"Up", VTERM_KEY_UP, VTERM_MOD_NONE, 0};
// Up with record 1 already on the top line: a key that changes nothing.
inline constexpr Key KeyUpAtTop{"Up at the top", VTERM_KEY_UP, VTERM_MOD_NONE, 0};
inline constexpr Key KeyPgDn{"PgDn", VTERM_KEY_PAGEDOWN, VTERM_MOD_NONE, 0};
inline constexpr Key KeyPgUp{"PgUp", VTERM_KEY_PAGEUP, VTERM_MOD_NONE, 0};
inline constexpr Key KeyCtrlEnd{"Ctrl+End", VTERM_KEY_END, VTERM_MOD_CTRL, 0};
inline constexpr Key KeyCtrlHome{"Ctrl+Home", VTERM_KEY_HOME, VTERM_MOD_CTRL, 0};
inline constexpr Key KeyRight{"Right", VTERM_KEY_RIGHT, VTERM_MOD_NONE, 0};
inline constexpr Key KeyEnd{"End", VTERM_KEY_END, VTERM_MOD_NONE, 0};
inline constexpr Key KeyS{"S", VTERM_KEY_NONE, VTERM_MOD_NONE, 'S'};
inline constexpr Key KeyFind{"/", VTERM_KEY_NONE, VTERM_MOD_NONE, '/'};
inline constexpr Key KeyGoTo{"G", VTERM_KEY_NONE, VTERM_MOD_NONE, 'G'};
inline constexpr Key KeyEnter{"Enter", VTERM_KEY_ENTER, VTERM_MOD_NONE, 0};
inline constexpr Key KeyEsc{"Esc", VTERM_KEY_ESCAPE, VTERM_MOD_NONE, 0};
inline constexpr Key KeyW{"W", VTERM_KEY_NONE, VTERM_MOD_NONE, 'W'};

// A key measured in a fresh run: the keys before it, what its frame must
// show, and the records it brings into view. The functions are given the
// size the case runs on: the table's records, or whatever else names its
// table (the memo runs give the memo's bytes).
struct Case {
    Key Measured;
    std::vector<Key> Before{}; // keys that bring the page to where the key acts
    std::function<Check(std::int32_t records, const Grid& before)> Expect{};
    std::function<std::int64_t(std::int32_t records)> RecordsIntoView{};
    std::string EndKeys = "q"; // the structure list takes one "q", the page another
    // Typed after Before, a character at a time, each given its frame (a prompt's text).
    std::function<std::string(std::int32_t records)> Typed{};
    // Sent after the typed text, each given its frame (Enter that takes a prompt's text).
    std::vector<Key> AfterTyped{};
    // Sent after the typed text without waiting for a frame, ThenMs before
    // the measured key: Enter that starts a search which Esc then stops.
    const Key* Then = nullptr;
    int ThenMs = 0;
    std::string Name{}; // the figures' name; the measured key's when empty
    TermSize Term = DesignTerm;
    std::vector<std::string> Args{}; // tabl's options before the table
    int TimeoutMs = 30000;           // for the measured key's frame
    // The table file (TablePath when empty), its first page (the ID column's
    // records when empty) and the file whose reads are counted (the table
    // when empty).
    std::function<std::string(std::int32_t records)> Table{};
    std::function<Check(std::int32_t records)> First{};
    std::function<std::string(std::int32_t records)> Traced{};
    // What the screen shows once the keys before have done their work (a
    // key that runs on after its first frame); no wait when empty.
    std::function<Check(std::int32_t records)> Ready{};
    // Sent once the screen is Ready, each given its frame.
    std::vector<Key> AfterReady{};
    // The measured frame ends when the screen first passes Expect, not
    // when it goes quiet: a page under a filter whose count goes on
    // between keys changes its last row again and again.
    bool FirstOnly = false;
    // The reads counted are the key's own: from the program's read of the
    // key to its first write after it, leaving out the work it does
    // between keys (an index read on) before it takes the key.
    bool OwnReads = false;
};

// The cases on each of Sizes, Runs runs each, the sizes taking turns run by
// run; the figures in the order size, then case. With Strace, one more run
// of each under strace counts the reads of the traced file up to the first
// page and between the key and its frame.
// With InTurn the cases also take turns, run by run, and Between (when
// given) is called after each round of them: the floor's runs that the
// cases are set against, under the same load.
std::vector<KeyFigures> MeasureCases(const std::vector<Case>& cases,
                                     const std::vector<std::int32_t>& sizes, int runs, bool strace,
                                     bool inTurn = false,
                                     const std::function<void()>& between = {});

// The record number as the ID column (N(8), the first field) shows it on a record row.
std::string IdCell(std::int32_t n);

// The first full page of a table whose first field is ID N(8) holding
// the record number: title, key help and every record row.
Check FirstPage(std::int32_t records);

// ---------------------------------------------------------------- peers

// A run of a peer: whether it did what was asked, its time and peak RSS.
struct PeerRun {
    bool Ok = false;
    double Ms = 0;
    long RssKiB = 0;
};

// Runs Argv with its output on /dev/null, start to end.
PeerRun RunQuiet(const std::vector<std::string>& argv);

// Starts a program with its output on a pipe and reads until Done says the
// output holds what was asked for (or the program ends); with KillWhenDone
// it is then killed.
PeerRun RunPiped(const std::vector<std::string>& argv,
                 const std::function<bool(const std::string&)>& done, bool killWhenDone);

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

// ---------------------------------------------------------------- the later dialects

// The records of the small Visual FoxPro table, against Opt.DialectSize.
inline constexpr std::int32_t DialectSmall = 30;

// The Visual FoxPro tables (NAME C(20), QTY I, PRICE Y, RATE B, STAMP T) of
// Records records, and the table of text fields only of the same size in
// bytes, which hold the text of LastRecordText where the others do.
std::string VfpPath(std::int32_t records);
std::string TextPath(std::int32_t records);

// The first page and Down on the small and the large Visual FoxPro table,
// "/" for the text only the last record holds on the large one and on the
// table of text fields, and "/" for a number only its last record shows.
struct DialectFigures {
    std::vector<KeyFigures> Pages; // the small table, then the large
    KeyFigures Find, TextFind, DigitFind;
    std::string DigitText;
    std::int64_t RecordBytes = 0;
    int TextFields = 0, TextFieldWidth = 0; // the text table's
};

// Writes the tables with the table writer and runs them (none when
// Opt.DialectSize is 0); with Strace their reads too.
DialectFigures MeasureDialects(bool strace);

// ---------------------------------------------------------------- the record view's memos

// The bytes of the small memo, against Opt.MemoBytes.
inline constexpr std::int32_t SmallMemo = 1024;

// The memo table of two records whose first record's memo holds Bytes
// bytes (its second's 1 KiB), and its memo file.
std::string MemoTablePath(std::int32_t bytes);
std::string MemoFilePath(std::int32_t bytes);
// The same table in dBASE III, whose memo file stores no length.
std::string Memo3TablePath(std::int32_t bytes);
std::string Memo3FilePath(std::int32_t bytes);

// Enter to the record view on the small and the large memo; in the large
// one End to its last line (in the dBASE IV memo file and the dBASE III
// one), PgUp after it, Esc during the dBASE III End; cat of that memo file.
struct MemoFigures {
    std::vector<KeyFigures> Opens;          // the small memo, then the large
    KeyFigures End, End3, UpAfterEnd, Stop; // End3: the dBASE III memo's
    Summary Cat;
    int CatFailed = 0;
};

// Writes the memo tables with the table writer and runs them (none when
// Opt.MemoBytes is 0); with Strace the reads of the memo file too.
MemoFigures MeasureMemos(bool strace);

// ---------------------------------------------------------------- the filter

// The filter's table of Records records: ID N(8), NAME C(16), CITY C(12),
// AMOUNT N(10,2), DAY D(8) and CODE C(4), each record's values derived from
// its number; and the memo table of Records records, ID N(8), CODE C(10)
// and NOTES M(10), whose dBASE IV memo file gives each record a memo of
// 1000 bytes of text.
std::string FilterTablePath(std::int32_t records);
std::string FilterMemoTablePath(std::int32_t records);
std::string FilterMemoFilePath(std::int32_t records);

// A condition counted on the filter's table: its text, what kind of test
// it is, the count it must end with and the target against cat.
struct FilterCount {
    std::string Condition;
    std::string Kind;
    std::int32_t Matches = 0;
    double Target = 4; // times cat
    KeyFigures Figures;
};

// The filter's figures: the first filtered page where matches are dense
// (Enter to the page, beside the first page of the same runs), the counts
// from Enter to the status row's final count, the steps back over the
// records the count has looked at, find and the filter over memo text,
// and cat and grep on the same files in the same rounds.
struct FilterFigures {
    std::int32_t Records = 0; // 0: not measured
    std::int64_t RecordBytes = 0, TableBytes = 0;
    KeyFigures FirstPage;
    std::string FirstCondition;
    std::vector<FilterCount> Counts;
    std::vector<KeyFigures> StepsBack;
    Summary Cat, Grep, GrepRss;
    int CatFailed = 0, GrepFailed = 0;
    std::string GrepText;
    // The memo table.
    std::int32_t MemoRecords = 0; // 0: not measured
    std::int64_t MemoTableBytes = 0, MemoFileBytes = 0;
    KeyFigures MemoFind;
    FilterCount MemoCount;
    Summary MemoCat;
    int MemoCatFailed = 0;
};

// Writes the filter's tables and runs them (none when Opt.FilterSize is
// 0), then removes the tables; with Strace the reads of the steps back
// and of the first filtered page too.
FilterFigures MeasureFilter(bool strace);

// ---------------------------------------------------------------- orders of records

// The order's table of Records records, ID N(8) and NAME C(20), and its
// production index (.cdx), whose one tag NAME lists every record by NAME.
std::string OrderTablePath(std::int32_t records);
std::string OrderIndexPath(std::int32_t records);

// The figures of the orders on one size: O and Enter on the tag (to the
// page from record 1's place in the index's order), Ctrl+Home and Ctrl+End
// and Down there, each with the reads of the index file; the sort by NAME
// (Enter in the prompt to the sorted page) and Ctrl+Home once it is built,
// beside Ctrl+Home after Ctrl+End in the stored order; `LC_ALL=C sort -S
// 64M` of the same field exported with its record numbers, in the same
// rounds as tabl's sort.
struct OrderSizeFigures {
    std::int32_t Records = 0;
    std::int64_t TableBytes = 0, IndexBytes = 0, ExportBytes = 0;
    double IndexWriteSeconds = 0;
    KeyFigures Enter, Home, End, Down; // in the index's order
    KeyFigures Sort, SortedHome, StoredHome;
    Summary Peer, PeerRss;
    int PeerFailed = 0;
};
struct OrderFigures {
    std::vector<OrderSizeFigures> Sizes; // in the order of Opt.OrderSizes; empty: not measured
};

// Writes the tables and their indexes and runs them (none when
// Opt.OrderSizes is empty), then removes them; with Strace the reads of the
// index file too.
OrderFigures MeasureOrders(bool strace);

// ---------------------------------------------------------------- counts of values

// The figures of the counts on a table of Records records: `tabl
// --counts=GROUP` (50 distinct values) and cat of the file, `tabl
// --counts=ID` (every value distinct) and the sort by ID (`tabl --csv
// --order=ID --fields=ID`), `sort -S 64M | uniq -c` of each field
// exported, all start to end with their output on /dev/null, in the same
// rounds; the peak RSS of tabl's runs.
struct CountsFigures {
    std::int32_t Records = 0; // 0: not measured
    std::int64_t TableBytes = 0;
    Summary Few, FewRss, Many, ManyRss, Cat, Sort, SortRss, FewPeer, ManyPeer;
    int FewFailed = 0, ManyFailed = 0, CatFailed = 0, SortFailed = 0, PeerFailed = 0;
};

// Writes the counts' table (none when Opt.CountsSize is 0), runs it and
// removes it.
CountsFigures MeasureCounts();

// ---------------------------------------------------------------- report

// One inner loop's figures, as scripts/bench hands them over.
struct InnerFigures {
    std::string Name;
    double MedianNs = NAN, StddevNs = NAN;
    int Repetitions = 0;
    std::string Note;
};

// Everything the report is made of.
// The start-up of a table whose code page nothing declares (Thai text in
// CP874, more than the guess's 8 KiB sample), to its first page: with the
// guess, and with --encoding=874, in the same runs taking turns.
struct GuessFigures {
    std::int32_t Records = 0; // 0: not measured
    Summary Guessed, Declared;
    int Failed = 0;
};
GuessFigures MeasureGuess();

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
    WidthFigures Widths;
    std::vector<InnerFigures> Inner;
    DialectFigures Dialects;
    MemoFigures Memos;
    FilterFigures Filter;
    OrderFigures Orders;
    CountsFigures Counts;
    GuessFigures Guess;
};

// Prints the figures, their ratios and the targets as markdown on standard output.
void Report(const Results& results);

} // namespace driver
