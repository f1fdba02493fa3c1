// The terminal: a pseudo-terminal for each program (80 x 25 unless asked
// otherwise), libvterm following what it writes, the frames (a check met and the screen quiet),
// the keys as a terminal sends them, and the checks and measures of a screen.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <vterm.h>

#include "driver.h"

namespace driver {
namespace {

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
    for (int c = 0; c < g.Cols; ++c)
        AppendUtf8(s, g.At(row - 1, c).Ch);
    return s;
}

// The row of Before (0-based) that becomes row R once the record rows (2 to
// Rows - 3, 0-based) are moved by Shift rows; -1 when it comes from outside
// them.
int ShiftedRow(const Grid& g, int r, int shift) {
    if (shift == 0 || r < 2 || r > g.Rows - 3)
        return r;
    int src = r + shift;
    return src < 2 || src > g.Rows - 3 ? -1 : src;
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

} // namespace

void Spawn(Terminal& t, const std::vector<std::string>& argv, TermSize size) {
    t.Size = size;
    t.Vt = vterm_new(size.Rows, size.Cols);
    vterm_set_utf8(t.Vt, 1);
    t.Screen = vterm_obtain_screen(t.Vt);
    vterm_screen_enable_altscreen(t.Screen, 1);
    vterm_screen_reset(t.Screen, 1);
    vterm_output_set_callback(t.Vt, OutputToProgram, &t);

    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(size.Rows);
    ws.ws_col = static_cast<unsigned short>(size.Cols);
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
        // The runs measure tabl's defaults and the options they give.
        unsetenv("TABL_OPTIONS");
        ExecArgv(argv);
    }
    fcntl(t.Master, F_SETFL, fcntl(t.Master, F_GETFL) | O_NONBLOCK);
}

Grid Snapshot(const Terminal& t) {
    Grid g;
    g.Rows = t.Size.Rows;
    g.Cols = t.Size.Cols;
    g.Cells.resize(static_cast<std::size_t>(g.Rows * g.Cols));
    for (int r = 0; r < g.Rows; ++r)
        for (int c = 0; c < g.Cols; ++c) {
            VTermScreenCell cell;
            vterm_screen_get_cell(t.Screen, VTermPos{r, c}, &cell);
            Cell& out = g.Cells[static_cast<std::size_t>(r * g.Cols + c)];
            out.Ch = cell.chars[0];
            out.Attrs = cell.attrs;
            out.Fg = cell.fg;
            out.Bg = cell.bg;
        }
    return g;
}

// What a frame must carry at least: the UTF-8 bytes of every changed cell.
// With Shift, the record rows of Before are first moved by Shift rows, as a
// terminal's scroll would move them.
std::int64_t ChangedCellBytes(const Grid& before, const Grid& after, int shift) {
    std::int64_t bytes = 0;
    for (int r = 0; r < after.Rows; ++r) {
        int src = ShiftedRow(after, r, shift);
        for (int c = 0; c < after.Cols; ++c) {
            const Cell& a = after.At(r, c);
            if (src >= 0 && SameCell(before.At(src, c), a))
                continue;
            bytes += Utf8Length(a.Ch);
        }
    }
    return bytes;
}

// The rows a frame has to touch once the record rows are scrolled by
// Shift, each counted whole.
RowsTouched ChangedRows(const Grid& before, const Grid& after, int shift) {
    RowsTouched t;
    for (int r = 0; r < after.Rows; ++r) {
        int src = ShiftedRow(after, r, shift);
        bool changed = false;
        std::int64_t bytes = 0;
        for (int c = 0; c < after.Cols; ++c) {
            const Cell& a = after.At(r, c);
            changed = changed || src < 0 || !SameCell(before.At(src, c), a);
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
    for (const Cell& c : g.Cells)
        bytes += Utf8Length(c.Ch);
    return bytes;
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
        for (int r = 1; r <= g.Rows && !found; ++r)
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

std::string RowString(const Grid& g, int row) {
    std::string s = RowText(g, row);
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

bool RowsHaveWord(const Grid& g, int from, int to, const std::string& word) {
    for (int r = from; r <= to; ++r)
        if (RowHasWord(g, r, word))
            return true;
    return false;
}

// Waits until the screen passes Check and nothing more arrives for QuietMs
// (or, with FirstOnly, until it first passes). Gives up after TimeoutMs.
Frame AwaitFrame(Terminal& t, const Check& check, int timeoutMs, bool firstOnly) {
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

// Sends the end keys (if any), drains the output and collects the child.
Ended Finish(Terminal& t, const std::string& keys, int timeoutMs) {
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

void SendKey(Terminal& t, const Key& k) {
    if (k.Code == VTERM_KEY_NONE)
        vterm_keyboard_unichar(t.Vt, k.Char, k.Mod);
    else
        vterm_keyboard_key(t.Vt, k.Code, k.Mod);
}

void Drain(Terminal& t, int ms) {
    Nanos until = Now() + static_cast<Nanos>(ms) * 1000000;
    for (Nanos now = Now(); now < until && !t.Eof; now = Now())
        Pump(t, static_cast<int>(std::max<Nanos>(1, (until - now) / 1000000)));
}

} // namespace driver
