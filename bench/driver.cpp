// The benchmark driver: runs tabl and its peers on a pseudo-terminal of
// 80 x 25, follows their output through a terminal emulator to see when a
// frame is finished, and prints the figures as markdown tables.

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <vterm.h>

#include "bench_table.h"
#include "tools/dbfwriter.h"

namespace {

constexpr int Rows = 25;
constexpr int Cols = 80;
constexpr int PageRecords = 21;
constexpr int SparseEdge = 5000; // records written at each end of a sparse table

using Nanos = std::int64_t;

Nanos Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Millis(Nanos ns) {
    return static_cast<double>(ns) / 1e6;
}

// ---------------------------------------------------------------- options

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

Options Opt;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "driver: %s\n", what.c_str());
    std::exit(2);
}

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

using bench::CellValue;
using bench::TextFields;

dbfwriter::Table TableShape(std::int32_t records) {
    dbfwriter::Table t = bench::TableShape();
    t.RecordCount = records;
    t.EndOfFileMarker = false;
    return t;
}

std::string RecordBytes(const dbfwriter::Table& shape, std::int32_t r) {
    return " " + bench::RecordOf(shape, r);
}

std::string TablePath(std::int32_t records) {
    return Opt.WorkDir + "/t" + std::to_string(records) + ".dbf";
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

// ---------------------------------------------------------------- statistics

struct Summary {
    double Median = NAN, Min = NAN, Max = NAN;
    int Count = 0;
};

Summary Summarise(std::vector<double> v) {
    Summary s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.Count = static_cast<int>(v.size());
    s.Min = v.front();
    s.Max = v.back();
    std::size_t n = v.size();
    s.Median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return s;
}

std::string Fixed(double v, int decimals) {
    if (std::isnan(v))
        return "n/a";
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

int DecimalsFor(double v) {
    return v < 10 ? 2 : v < 100 ? 1 : 0;
}

// "median (min–max)"
std::string Spread(const Summary& s) {
    if (s.Count == 0)
        return "n/a";
    int d = DecimalsFor(s.Median);
    return Fixed(s.Median, d) + " (" + Fixed(s.Min, d) + "–" + Fixed(s.Max, d) + ")";
}

std::string Count(std::int64_t n) {
    std::string s = std::to_string(n);
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3)
        s.insert(static_cast<std::size_t>(i), "\u202f");
    return s;
}

// ---------------------------------------------------------------- terminal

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

void WriteAll(int fd, const char* s, std::size_t len) {
    while (len > 0) {
        ssize_t n = write(fd, s, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        s += n;
        len -= static_cast<std::size_t>(n);
    }
}

// The emulator's answers (and the keys it encodes) go to the program.
void OutputToProgram(const char* s, std::size_t len, void* user) {
    WriteAll(static_cast<Terminal*>(user)->Master, s, len);
}

void Spawn(Terminal& t, const std::vector<std::string>& argv) {
    t.Vt = vterm_new(Rows, Cols);
    vterm_set_utf8(t.Vt, 1);
    t.Screen = vterm_obtain_screen(t.Vt);
    vterm_screen_enable_altscreen(t.Screen, 1);
    vterm_screen_reset(t.Screen, 1);
    vterm_output_set_callback(t.Vt, OutputToProgram, &t);

    winsize ws{};
    ws.ws_row = Rows;
    ws.ws_col = Cols;
    t.Started = Now();
    t.Pid = forkpty(&t.Master, nullptr, nullptr, &ws);
    if (t.Pid < 0)
        Fail(std::string("forkpty: ") + std::strerror(errno));
    if (t.Pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        unsetenv("COLUMNS");
        unsetenv("LINES");
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    fcntl(t.Master, F_SETFL, fcntl(t.Master, F_GETFL) | O_NONBLOCK);
}

// Reads what is there within WaitMs; false when nothing came.
bool Pump(Terminal& t, int waitMs) {
    if (t.Eof)
        return false;
    pollfd p{t.Master, POLLIN, 0};
    int r = poll(&p, 1, waitMs);
    if (r <= 0)
        return false;
    bool got = false;
    char buf[65536];
    for (;;) {
        ssize_t n = read(t.Master, buf, sizeof buf);
        if (n > 0) {
            t.LastByte = Now();
            t.Bytes += static_cast<std::uint64_t>(n);
            vterm_input_write(t.Vt, buf, static_cast<std::size_t>(n));
            got = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        t.Eof = true; // EIO: the program closed its side
        break;
    }
    return got;
}

struct Cell {
    std::uint32_t Ch = 0;
    VTermScreenCellAttrs Attrs{};
    VTermColor Fg{}, Bg{};
};
using Grid = std::array<Cell, Rows * Cols>;

Grid Snapshot(const Terminal& t) {
    Grid g;
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c) {
            VTermScreenCell cell;
            vterm_screen_get_cell(t.Screen, VTermPos{r, c}, &cell);
            Cell& out = g[static_cast<std::size_t>(r * Cols + c)];
            out.Ch = cell.chars[0];
            out.Attrs = cell.attrs;
            out.Fg = cell.fg;
            out.Bg = cell.bg;
        }
    return g;
}

bool SameCell(const Cell& a, const Cell& b) {
    return a.Ch == b.Ch && a.Attrs.bold == b.Attrs.bold && a.Attrs.reverse == b.Attrs.reverse &&
           a.Attrs.underline == b.Attrs.underline && a.Attrs.blink == b.Attrs.blink &&
           vterm_color_is_equal(&a.Fg, &b.Fg) && vterm_color_is_equal(&a.Bg, &b.Bg);
}

int Utf8Length(std::uint32_t c) {
    if (c == 0 || c < 0x80)
        return 1; // an empty cell is sent as a blank
    return c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

void AppendUtf8(std::string& s, std::uint32_t c) {
    if (c == 0)
        c = ' ';
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string RowText(const Grid& g, int row) { // row 1-based
    std::string s;
    for (int c = 0; c < Cols; ++c)
        AppendUtf8(s, g[static_cast<std::size_t>((row - 1) * Cols + c)].Ch);
    return s;
}

// What a frame must carry at least: the UTF-8 bytes of every changed cell.
// With Shift, rows 3 to 23 of Before are first moved by Shift rows, as a
// terminal's scroll would move them.
std::int64_t ChangedCellBytes(const Grid& before, const Grid& after, int shift = 0) {
    std::int64_t bytes = 0;
    for (int r = 0; r < Rows; ++r) {
        int src = r;
        if (shift != 0 && r >= 2 && r <= 22) {
            src = r + shift;
            if (src < 2 || src > 22)
                src = -1;
        }
        for (int c = 0; c < Cols; ++c) {
            const Cell& a = after[static_cast<std::size_t>(r * Cols + c)];
            if (src >= 0 && SameCell(before[static_cast<std::size_t>(src * Cols + c)], a))
                continue;
            bytes += Utf8Length(a.Ch);
        }
    }
    return bytes;
}

// The rows a frame has to touch (once the record rows are scrolled by
// Shift) and their bytes, each such row counted whole.
struct RowsTouched {
    std::int64_t Rows = 0;
    std::int64_t Bytes = 0;
};

RowsTouched ChangedRows(const Grid& before, const Grid& after, int shift) {
    RowsTouched t;
    for (int r = 0; r < Rows; ++r) {
        int src = r;
        if (shift != 0 && r >= 2 && r <= 22) {
            src = r + shift;
            if (src < 2 || src > 22)
                src = -1;
        }
        bool changed = false;
        std::int64_t bytes = 0;
        for (int c = 0; c < Cols; ++c) {
            const Cell& a = after[static_cast<std::size_t>(r * Cols + c)];
            changed = changed || src < 0 ||
                      !SameCell(before[static_cast<std::size_t>(src * Cols + c)], a);
            bytes += Utf8Length(a.Ch);
        }
        if (changed) {
            ++t.Rows;
            t.Bytes += bytes;
        }
    }
    return t;
}

std::int64_t WholeScreenBytes(const Grid& g) {
    std::int64_t bytes = 0;
    for (const Cell& c : g)
        bytes += Utf8Length(c.Ch);
    return bytes;
}

// Splits a row into words at blanks and at the box characters that VisiData
// draws between its columns.
std::vector<std::string> Words(const std::string& row) {
    std::vector<std::string> out;
    std::string w;
    auto flush = [&] {
        if (!w.empty())
            out.push_back(w);
        w.clear();
    };
    for (std::size_t i = 0; i < row.size();) {
        unsigned char c = static_cast<unsigned char>(row[i]);
        if (c == ' ' || c == '|') {
            flush();
            ++i;
        } else if (c >= 0x80) {
            std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            flush(); // the separators are all outside ASCII; digits and letters are not
            i += len;
        } else {
            w += static_cast<char>(c);
            ++i;
        }
    }
    flush();
    return out;
}

bool RowHasWord(const Grid& g, int row, const std::string& word) {
    for (const std::string& w : Words(RowText(g, row)))
        if (w == word)
            return true;
    return false;
}

// Every record number From..To shown as a word on some row.
bool ShowsRecords(const Grid& g, std::int32_t from, std::int32_t to) {
    for (std::int32_t n = from; n <= to; ++n) {
        bool found = false;
        for (int r = 1; r <= Rows && !found; ++r)
            found = RowHasWord(g, r, std::to_string(n));
        if (!found)
            return false;
    }
    return true;
}

bool RowStartsWith(const Grid& g, int row, const std::string& text) {
    return RowText(g, row).compare(0, text.size(), text) == 0;
}

bool RowContains(const Grid& g, int row, const std::string& text) {
    return RowText(g, row).find(text) != std::string::npos;
}

using Check = std::function<bool(const Grid&)>;

struct Frame {
    bool Ok = false;
    Nanos Satisfied = 0; // the byte after which the screen first passed the check
    Nanos Settled = 0;   // the last byte before the screen went quiet
    std::uint64_t Bytes = 0;
};

// Waits until the screen passes Check and nothing more arrives for QuietMs
// (or, with FirstOnly, until it first passes). Gives up after TimeoutMs.
Frame AwaitFrame(Terminal& t, const Check& check, int timeoutMs, bool firstOnly = false) {
    Frame f;
    std::uint64_t startBytes = t.Bytes;
    Nanos deadline = Now() + static_cast<Nanos>(timeoutMs) * 1000000;
    bool satisfied = check(Snapshot(t));
    if (satisfied)
        f.Satisfied = t.LastByte;
    for (;;) {
        bool got = Pump(t, satisfied ? Opt.QuietMs : 20);
        if (got) {
            bool now = check(Snapshot(t));
            if (now && !satisfied)
                f.Satisfied = t.LastByte;
            satisfied = now;
            if (satisfied && firstOnly)
                break;
            if (Now() > deadline)
                return f;
            continue;
        }
        if (satisfied)
            break;
        if (t.Eof || Now() > deadline)
            return f;
    }
    f.Ok = true;
    f.Settled = t.LastByte;
    f.Bytes = t.Bytes - startBytes;
    return f;
}

struct Ended {
    int Status = -1;
    long MaxRssKiB = 0;
};

// Sends the end keys (if any), drains the output and collects the child.
Ended Finish(Terminal& t, const std::string& keys, int timeoutMs = 5000) {
    if (!keys.empty())
        WriteAll(t.Master, keys.data(), keys.size());
    Ended e;
    Nanos deadline = Now() + static_cast<Nanos>(timeoutMs) * 1000000;
    rusage ru{};
    int status = 0;
    for (;;) {
        Pump(t, 10);
        pid_t r = wait4(t.Pid, &status, WNOHANG, &ru);
        if (r == t.Pid)
            break;
        if (Now() > deadline) {
            kill(t.Pid, SIGKILL);
            wait4(t.Pid, &status, 0, &ru);
            break;
        }
    }
    e.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    e.MaxRssKiB = ru.ru_maxrss;
    close(t.Master);
    vterm_free(t.Vt);
    t = Terminal{};
    return e;
}

// ---------------------------------------------------------------- keys

struct Key {
    const char* Name;
    VTermKey Code; // VTERM_KEY_NONE for a character
    VTermModifier Mod;
    std::uint32_t Char;
};

void SendKey(Terminal& t, const Key& k) {
    if (k.Code == VTERM_KEY_NONE)
        vterm_keyboard_unichar(t.Vt, k.Char, k.Mod);
    else
        vterm_keyboard_key(t.Vt, k.Code, k.Mod);
}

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
constexpr Key KeyG{"G", VTERM_KEY_NONE, VTERM_MOD_NONE, 'G'};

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

struct FileCounts {
    std::int64_t Reads = 0;
    std::int64_t Seeks = 0;
    bool Ok = false;
};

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

// ---------------------------------------------------------------- peers

struct PeerRun {
    bool Ok = false;
    double Ms = 0;
    long RssKiB = 0;
};

// Starts a program with its output on a pipe and reads until Done says the
// output holds what was asked for (or the program ends).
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
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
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

// ---------------------------------------------------------------- report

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

std::string MiB(double kib) {
    return Fixed(kib / 1024.0, 1);
}

struct Target {
    std::string What, Figure;
    bool Met;
};
std::vector<Target> Targets;

void AddTarget(const std::string& what, const std::string& figure, bool met) {
    Targets.push_back({what, figure, met});
}

} // namespace

int main(int argc, char** argv) {
    ParseOptions(argc, argv);
    signal(SIGPIPE, SIG_IGN);
    mkdir(Opt.WorkDir.c_str(), 0755);
    const bool haveStrace = Opt.Strace && OnPath("strace");
    const bool haveDbview = OnPath("dbview");
    const bool haveOgrinfo = OnPath("ogrinfo");
    const bool haveVd = !Opt.Loader.empty() && OnPath("vd");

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
    const std::int64_t recordBytes =
        static_cast<std::int64_t>(RecordBytes(TableShape(1), 1).size());

    // 1. First page and memory.
    struct StartFigures {
        Summary Ms, Rss;
        std::uint64_t Bytes = 0;
        FileCounts Calls;
        int Failed = 0;
    };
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
        if (haveStrace) {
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

    // 2 and 3. Keys, with the limits beside them.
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
    // As for the first page, the sizes take turns run by run; the table
    // keeps the order size, then key.
    const std::vector<Case> cases = Cases();
    const std::size_t sizes = Opt.KeySizes.size();
    std::vector<KeyFigures> keys(sizes * cases.size());
    for (std::size_t ci = 0; ci < cases.size(); ++ci) {
        const Case& c = cases[ci];
        std::vector<std::vector<double>> ms(sizes), fromStart(sizes);
        for (int i = 0; i < Opt.KeyRuns; ++i)
            for (std::size_t j = 0; j < sizes; ++j) {
                std::int32_t n = Opt.KeySizes[j];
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
            std::int32_t n = Opt.KeySizes[j];
            KeyFigures& k = keys[j * cases.size() + ci];
            k.Records = n;
            k.Name = c.Measured.Name;
            k.IntoView = c.RecordsIntoView(n);
            k.Ms = Summarise(ms[j]);
            k.FromStart = Summarise(fromStart[j]);
            if (haveStrace) {
                std::string log = Opt.WorkDir + "/key.trace";
                KeyRun r = RunKey(n, TablePath(n), c, true, log);
                if (r.Ok)
                    k.Calls = CountTableCalls(log, TablePath(n), r.WallFrom, r.WallTo);
            }
            std::fprintf(stderr, "driver: %s on %s: %s ms\n", k.Name.c_str(), Size(n).c_str(),
                         Spread(k.Ms).c_str());
        }
    }

    // The peers, on the same tables.
    struct PeerFigures {
        Summary Dbview, DbviewRss, Ogrinfo, OgrinfoRss, VdFirst, VdLast, VdRss;
        int DbviewFailed = 0, OgrinfoFailed = 0, VdFailed = 0;
        bool VdRun = false;
    };
    std::vector<PeerFigures> peers;
    for (std::int32_t n : Opt.Sizes) {
        std::string table = TablePath(n);
        PeerFigures p;
        std::vector<double> a, ar, b, br, c1, c2, cr;
        for (int i = 0; i < Opt.PeerRuns; ++i) {
            if (haveDbview) {
                PeerRun r = RunDbview(n, table);
                r.Ok ? (a.push_back(r.Ms), ar.push_back(static_cast<double>(r.RssKiB)))
                     : (void)++p.DbviewFailed;
            }
            if (haveOgrinfo) {
                PeerRun r = RunOgrinfo(n, table);
                r.Ok ? (b.push_back(r.Ms), br.push_back(static_cast<double>(r.RssKiB)))
                     : (void)++p.OgrinfoFailed;
            }
        }
        if (haveVd && n <= Opt.VisiDataMax) {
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

    // ------------------------------------------------------------ tables
    std::string notes; // failed runs, said below each table
    std::printf("### First page and peak memory\n\n");
    std::printf("Time from start to the first full page (ms, median and range of %d runs), "
                "peak RSS, bytes sent to the terminal up to that page, and the reads and "
                "positionings of the table file (strace).\n\n",
                Opt.Runs);
    std::printf("| Records | Table size | First page (ms) | Peak RSS (MiB) | Bytes to terminal "
                "| Reads | Positionings |\n|---:|---:|---:|---:|---:|---:|---:|\n");
    for (std::size_t i = 0; i < Opt.Sizes.size(); ++i) {
        const StartFigures& s = starts[i];
        struct stat st {};
        stat(TablePath(Opt.Sizes[i]).c_str(), &st);
        std::string sizeText = st.st_blocks * 512 < st.st_size / 2
                                   ? MiB(static_cast<double>(st.st_size) / 1024) + " MiB (sparse)"
                                   : MiB(static_cast<double>(st.st_size) / 1024) + " MiB";
        std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", Size(Opt.Sizes[i]).c_str(),
                    sizeText.c_str(), Spread(s.Ms).c_str(),
                    s.Rss.Count ? (MiB(s.Rss.Median) + " (max " + MiB(s.Rss.Max) + ")").c_str()
                                : "n/a",
                    Count(static_cast<std::int64_t>(s.Bytes)).c_str(),
                    s.Calls.Ok ? Count(s.Calls.Reads).c_str() : "n/a",
                    s.Calls.Ok ? Count(s.Calls.Seeks).c_str() : "n/a");
        if (s.Failed)
            notes += "(" + std::to_string(s.Failed) + " runs on " + Size(Opt.Sizes[i]) +
                     " records failed and are left out.)\n";
    }
    std::printf("\n%s", notes.c_str());
    notes.clear();
    std::printf("\nRecords are %" PRId64 " bytes long; tables above %s records are sparse "
                "(their first and last %d records written, a hole between).\n\n",
                recordBytes, Size(Opt.VisiDataMax).c_str(), SparseEdge);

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
    for (const KeyFigures& k : keys) {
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
    std::printf("\n%s\n", notes.c_str());
    notes.clear();

    std::printf("### Peers\n\n");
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
    for (std::size_t i = 0; i < Opt.Sizes.size(); ++i) {
        const PeerFigures& p = peers[i];
        std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", Size(Opt.Sizes[i]).c_str(),
                    Spread(p.Dbview).c_str(), Spread(p.Ogrinfo).c_str(),
                    p.VdRun ? Spread(p.VdFirst).c_str() : "not run",
                    p.VdRun ? Spread(p.VdLast).c_str() : "not run",
                    p.VdRun && p.VdRss.Count ? MiB(p.VdRss.Median).c_str() : "not run",
                    p.OgrinfoRss.Count ? MiB(p.OgrinfoRss.Median).c_str() : "n/a");
    }
    std::printf("\n");

    // ------------------------------------------------------------ ratios and targets
    auto sizeIndex = [](const std::vector<std::int32_t>& v, std::int32_t n) {
        auto it = std::find(v.begin(), v.end(), n);
        return it == v.end() ? -1 : static_cast<int>(it - v.begin());
    };
    auto keyFigure = [&](std::int32_t n, const std::string& name) -> const KeyFigures* {
        for (const KeyFigures& k : keys)
            if (k.Records == n && k.Name == name)
                return &k;
        return nullptr;
    };

    std::printf("### Ratios Tabulon / peer\n\n| Records | First page / dbview 21 records | "
                "First page / VisiData first screen | Last record / VisiData G | "
                "Last record / ogrinfo -fid | Peak RSS / VisiData |\n"
                "|---:|---:|---:|---:|---:|---:|\n");
    for (std::size_t i = 0; i < Opt.Sizes.size(); ++i) {
        std::int32_t n = Opt.Sizes[i];
        const StartFigures& s = starts[i];
        const PeerFigures& p = peers[i];
        const KeyFigures* end = keyFigure(n, "Ctrl+End");
        double last = end ? end->FromStart.Median : NAN;
        auto ratio = [](double a, double b) {
            if (std::isnan(a) || std::isnan(b) || b == 0)
                return std::string("n/a");
            double r = a / b;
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

    // Targets.
    int small = sizeIndex(Opt.Sizes, 10);
    int large = sizeIndex(Opt.Sizes, 10000000);
    if (small >= 0 && large >= 0) {
        double a = starts[static_cast<std::size_t>(small)].Ms.Median;
        double b = starts[static_cast<std::size_t>(large)].Ms.Median;
        AddTarget("First page for 10^7 records within 10 % of 10 records",
                  Fixed(b, 2) + " ms against " + Fixed(a, 2) + " ms (" +
                      Fixed((b / a - 1) * 100, 1) + " %)",
                  b <= a * 1.10);
    }
    {
        double worst = 0;
        for (const StartFigures& s : starts)
            worst = std::max(worst, s.Rss.Max);
        AddTarget("Peak RSS under 8 MiB for every size", "largest " + MiB(worst) + " MiB",
                  worst > 0 && worst < 8 * 1024);
    }
    // The reads of the table each key may cost: one for Down and Up, one per
    // record shown for the page and end keys.
    struct ReadsTarget {
        const char* Key;
        const char* Label;
        bool PerRecordShown;
    };
    constexpr std::array<ReadsTarget, 6> ReadsTargets = {{
        {"Down", "one read of the table", false},
        {"Up", "one read of the table", false},
        {"PgDn", "one read per record shown", true},
        {"PgUp", "one read per record shown", true},
        {"Ctrl+End", "one read per record shown", true},
        {"Ctrl+Home", "one read per record shown", true},
    }};
    for (const ReadsTarget& target : ReadsTargets) {
        bool met = true, any = false;
        std::string figure;
        for (std::int32_t n : Opt.KeySizes) {
            const KeyFigures* k = keyFigure(n, target.Key);
            if (!k || !k->Calls.Ok)
                continue;
            any = true;
            std::int64_t allowed =
                target.PerRecordShown ? std::min<std::int64_t>(n, PageRecords) : 1;
            met = met && k->Calls.Reads == allowed;
            figure += Size(n) + ": " + std::to_string(k->Calls.Reads) + " read(s), " +
                      std::to_string(k->Calls.Seeks) + " positioning(s) for " +
                      std::to_string(allowed) + " allowed; ";
        }
        AddTarget(std::string(target.Key) + ": " + target.Label, figure, any && met);
    }
    for (const std::string name : {"Down", "Up"}) {
        // The changed rows: every row whose cells differ once the record
        // rows are scrolled, each counted whole.
        bool met = true, any = false;
        std::string figure;
        for (std::int32_t n : Opt.KeySizes) {
            const KeyFigures* k = keyFigure(n, name);
            if (!k || k->Ms.Count == 0)
                continue;
            any = true;
            // The constant: a scroll and cursor movement for the frame, and
            // for each row touched its positioning and colour changes.
            constexpr std::int64_t FrameAllowance = 64;
            constexpr std::int64_t RowAllowance = 32;
            std::int64_t allowed =
                k->Touched.Bytes + RowAllowance * k->Touched.Rows + FrameAllowance;
            bool ok = static_cast<std::int64_t>(k->Bytes) <= allowed &&
                      static_cast<std::int64_t>(k->Bytes) < k->Whole;
            met = met && ok;
            figure += Size(n) + ": " + std::to_string(k->Bytes) + " bytes, allowed " +
                      std::to_string(allowed) + " (" + std::to_string(k->Touched.Rows) +
                      " rows touched), whole screen " + std::to_string(k->Whole) + "; ";
        }
        AddTarget(name + ": at most the changed rows plus a small constant, never the whole "
                         "screen",
                  figure, any && met);
    }
    {
        bool met = true, any = false;
        std::string figure;
        for (std::int32_t n : Opt.KeySizes) {
            const KeyFigures* k = keyFigure(n, KeyUpAtTop.Name);
            if (!k || k->Ms.Count == 0)
                continue;
            any = true;
            met = met && k->Bytes == 0 && k->Calls.Reads == 0;
            figure += Size(n) + ": " + std::to_string(k->Bytes) + " bytes, " +
                      std::to_string(k->Calls.Reads) + " reads; ";
        }
        AddTarget("A key that changes nothing (Up on record 1) sends nothing and reads nothing",
                  figure, any && met);
    }
    {
        const KeyFigures* a = keyFigure(100, "Ctrl+End");
        const KeyFigures* b = keyFigure(10000000, "Ctrl+End");
        if (a && b && a->Ms.Count && b->Ms.Count)
            AddTarget("Ctrl+End on 10^7 records as fast as on 100 (within 10 %)",
                      Fixed(b->Ms.Median, 2) + " ms against " + Fixed(a->Ms.Median, 2) + " ms",
                      b->Ms.Median <= a->Ms.Median * 1.10);
    }
    int mid = sizeIndex(Opt.Sizes, 1000000);
    if (mid >= 0) {
        const StartFigures& s = starts[static_cast<std::size_t>(mid)];
        const PeerFigures& p = peers[static_cast<std::size_t>(mid)];
        const KeyFigures* end = keyFigure(1000000, "Ctrl+End");
        double last = end ? end->FromStart.Median : NAN;
        if (p.Dbview.Count)
            AddTarget("10^6: first page within 3 times dbview -b's 21 records",
                      Fixed(s.Ms.Median, 2) + " ms against " + Fixed(p.Dbview.Median, 2) + " ms (" +
                          Fixed(s.Ms.Median / p.Dbview.Median, 2) + " times)",
                      s.Ms.Median <= 3 * p.Dbview.Median);
        if (p.VdFirst.Count) {
            AddTarget("10^6: first page at least 100 times sooner than VisiData's first screen",
                      Fixed(s.Ms.Median, 2) + " ms against " + Fixed(p.VdFirst.Median, 0) +
                          " ms (" + Fixed(p.VdFirst.Median / s.Ms.Median, 0) + " times)",
                      p.VdFirst.Median >= 100 * s.Ms.Median);
            AddTarget("10^6: last record at least 500 times sooner than VisiData's G",
                      Fixed(last, 2) + " ms against " + Fixed(p.VdLast.Median, 0) + " ms (" +
                          Fixed(p.VdLast.Median / last, 0) + " times)",
                      p.VdLast.Median >= 500 * last);
            AddTarget("10^6: peak memory at least 50 times smaller than VisiData's",
                      MiB(s.Rss.Median) + " MiB against " + MiB(p.VdRss.Median) + " MiB (" +
                          Fixed(p.VdRss.Median / s.Rss.Median, 0) + " times)",
                      p.VdRss.Median >= 50 * s.Rss.Median);
        }
        if (p.Ogrinfo.Count)
            AddTarget("10^6: last record sooner than ogrinfo -fid",
                      Fixed(last, 2) + " ms against " + Fixed(p.Ogrinfo.Median, 2) + " ms",
                      last < p.Ogrinfo.Median);
    }
    std::printf("### Targets\n\n| Target | Figure | Met |\n|---|---|---|\n");
    for (const Target& t : Targets)
        std::printf("| %s | %s | %s |\n", t.What.c_str(), t.Figure.c_str(),
                    t.Met ? "yes" : "**no**");
    std::printf("\n");
    return 0;
}
