// The curses presenter: the terminal's alternate screen, frames of only the
// changed cells, colours, code page 437 glyphs, keys, and the three ways of
// giving the terminal back (with an emergency way for signal handlers).
#include "screen/present.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstring>
#include <csignal>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// curses names its terminal type "struct screen", which would clash with the
// kit's namespace; the type gets another name while the headers are read.
#define screen curses_screen
#include <curses.h>
#include <term.h>
#undef screen

#include "screen/cp437.h"
#include "screen/keys.h"

namespace screen {

namespace {

using keys::TermKey;

constexpr std::uint16_t EscKey = 0x011B;
// Our own curses key codes for the sequences of keys::Sequences(): far
// above the codes curses gives to the terminfo keys.
constexpr int KeyCodeBase = 0x2000;
// How long after a resize the next one still belongs to the same burst.
constexpr int ResizeBurstMs = 40;
// How long a lone Esc is waited for, for the rest of a key's sequence.
constexpr int EscDelayMs = 25;

// Leave the alternate screen, reset colours, cursor visible, keypad
// transmit and bracketed paste off: what a signal handler can still send.
constexpr std::string_view EmergencyReset = "\x1b[0m\x1b[?2004l\x1b[?1l\x1b>\x1b[?1049l\x1b[?25h";
constexpr std::string_view PasteOn = "\x1b[?2004h";
constexpr std::string_view PasteOff = "\x1b[?2004l";
constexpr std::string_view ClearNormalScreen = "\x1b[0m\x1b[H\x1b[2J";
constexpr std::string_view ResetColours = "\x1b[0m";

bool Started = false;
bool Utf8 = false;
int TermColours = 0;
std::uint16_t Adapter = 3;
bool Taken = false;
// Whether the terminal has an alternate screen (terminfo's smcup): without
// one the program draws on the normal screen, and the endings allow for it.
bool AltScreen = true;
SCREEN* Term = nullptr;
struct termios SavedTermios {};
bool HaveTermios = false;

std::array<Cell, CellCount> Shown{};
bool ShownValid = false;
// Rows of Shown that a scroll freed: what the terminal shows there is unknown.
std::array<bool, MaxScreenRows + 1> RowStale{};
int ShownCursor = -1;
std::array<int, 256> PairOfAttr{};
keys::Decoder Decoder{};
using Clock = std::chrono::steady_clock;
// When the decoder last had input: the waits of its states count from then.
Clock::time_point LastInput{};
bool PasteTypedMode = false;
char32_t LastChar = 0;
// The escape delay curses has now: EscDelayMs for a wait without limit, 0
// for a poll, whose Esc the decoder waits for instead (across polls).
int CursesEscDelay = EscDelayMs;

struct CursesKey {
    int Code;
    TermKey Key;
};
constexpr std::array<CursesKey, 18> CursesKeys = {{
    {KEY_UP, TermKey::Up},
    {KEY_DOWN, TermKey::Down},
    {KEY_LEFT, TermKey::Left},
    {KEY_RIGHT, TermKey::Right},
    {KEY_HOME, TermKey::Home},
    {KEY_END, TermKey::End},
    {KEY_PPAGE, TermKey::PgUp},
    {KEY_NPAGE, TermKey::PgDn},
    {KEY_IC, TermKey::Ins},
    {KEY_DC, TermKey::Del},
    {KEY_BTAB, TermKey::BackTab},
    {KEY_ENTER, TermKey::Enter},
    {KEY_BACKSPACE, TermKey::Backspace},
    {KEY_A1, TermKey::Home},
    {KEY_A3, TermKey::PgUp},
    {KEY_C1, TermKey::End},
    {KEY_C3, TermKey::PgDn},
    {KEY_SHOME, TermKey::Home},
}};

// The modified keys that terminfo names (curses gives them codes of its own).
struct NamedKey {
    std::string_view Name;
    TermKey Key;
};
constexpr std::array<NamedKey, 20> NamedKeys = {{
    {"kUP5", TermKey::CtrlUp},     {"kDN5", TermKey::CtrlDown},  {"kLFT5", TermKey::CtrlLeft},
    {"kRIT5", TermKey::CtrlRight}, {"kHOM5", TermKey::CtrlHome}, {"kEND5", TermKey::CtrlEnd},
    {"kPRV5", TermKey::CtrlPgUp},  {"kNXT5", TermKey::CtrlPgDn}, {"kIC5", TermKey::CtrlIns},
    {"kDC5", TermKey::CtrlDel},    {"kUP3", TermKey::AltUp},     {"kDN3", TermKey::AltDown},
    {"kLFT3", TermKey::AltLeft},   {"kRIT3", TermKey::AltRight}, {"kHOM3", TermKey::AltHome},
    {"kEND3", TermKey::AltEnd},    {"kPRV3", TermKey::AltPgUp},  {"kNXT3", TermKey::AltPgDn},
    {"kIC3", TermKey::AltIns},     {"kDC3", TermKey::AltDel},
}};

// Async-signal-safe: write() only.
void WriteAll(std::string_view s) {
    while (!s.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, s.data(), s.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        s.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Terminal text gathered in a fixed buffer and written in pieces.
struct OutBuffer {
    std::array<char, 4096> Bytes{};
    std::size_t Length = 0;
};

void Flush(OutBuffer& b) {
    WriteAll({b.Bytes.data(), b.Length});
    b.Length = 0;
}

void Append(OutBuffer& b, std::string_view s) {
    if (b.Length + s.size() > b.Bytes.size())
        Flush(b);
    std::copy(s.begin(), s.end(), b.Bytes.begin() + static_cast<std::ptrdiff_t>(b.Length));
    b.Length += s.size();
}

// A byte of console text as the locale can show it.
void AppendGlyph(OutBuffer& b, std::uint8_t c) {
    char utf8[4];
    if (Utf8) {
        int n = cp437::ToUtf8(c, utf8);
        Append(b, {utf8, static_cast<std::size_t>(n)});
    } else {
        utf8[0] = cp437::AsciiFallback(c);
        Append(b, {utf8, 1});
    }
}

void AppendUtf8(OutBuffer& b, char32_t c) {
    char utf8[4];
    int n = Utf8Of(c, utf8);
    Append(b, {utf8, static_cast<std::size_t>(n)});
}

// A cell as the locale can show it; the right half of a wide character is
// nothing in UTF-8 (the left half took both columns) and a blank otherwise.
void AppendCell(OutBuffer& b, const Cell& c) {
    if (c.Width == 0) {
        if (!Utf8)
            Append(b, " ");
        return;
    }
    if (!Utf8) {
        char ch = cp437::AsciiFallbackOf(c.Char);
        Append(b, {&ch, 1});
        return;
    }
    AppendUtf8(b, c.Char);
    if (c.Mark != 0)
        AppendUtf8(b, c.Mark);
}

bool Mono() {
    return (Adapter & 0xFF) == 7 || (Taken && !has_colors());
}

int PairFor(std::uint8_t attr, const TermStyle& style) {
    if (PairOfAttr[attr] < 0) {
        int pair = alloc_pair(style.Fg, style.Bg);
        PairOfAttr[attr] = pair < 0 ? 0 : pair;
    }
    return PairOfAttr[attr];
}

void DrawCell(int row, int col, const Cell& c) {
    bool mono = Mono();
    TermStyle style = StyleOf(c.Attr, TermColours, mono);
    wchar_t glyph[3] = {L' ', L'\0', L'\0'};
    if (!style.Hidden) {
        if (Utf8) {
            glyph[0] = static_cast<wchar_t>(c.Char);
            glyph[1] = static_cast<wchar_t>(c.Mark);
        } else {
            // A wide character shows as "?" and a blank.
            glyph[0] = static_cast<wchar_t>(c.Width == 0 ? ' ' : cp437::AsciiFallbackOf(c.Char));
        }
    }
    attr_t a = A_NORMAL;
    if (style.Bold)
        a |= A_BOLD;
    if (style.Underline)
        a |= A_UNDERLINE;
    if (style.Reverse)
        a |= A_REVERSE;
    int pair = (!mono && has_colors()) ? PairFor(c.Attr, style) : 0;
    cchar_t cc;
    setcchar(&cc, glyph, a, static_cast<short>(pair), nullptr);
    mvwadd_wch(stdscr, row - 1, col - 1, &cc);
}

const char* Capability(const char* name);

void DefineKeys() {
    for (const keys::Sequence& s : keys::Sequences()) {
        std::array<char, 16> seq{};
        std::copy(s.Bytes.begin(), s.Bytes.end(), seq.begin());
        define_key(seq.data(), 0); // drop a terminfo binding of the same bytes
        define_key(seq.data(), KeyCodeBase + static_cast<int>(s.Key));
    }
    // Mouse reports come to the decoder whole, which drops them: curses'
    // own mouse key (kmous: ESC [ M or ESC [ <) would take a report's first
    // bytes as KEY_MOUSE and leave the rest to be read as typed keys.
    const char* mouse = Capability("kmous");
    if (mouse != nullptr)
        define_key(mouse, 0);
}

// Milliseconds from Now until T, rounded up; 0 when it has come.
int MsUntil(Clock::time_point t, Clock::time_point now) {
    if (t <= now)
        return 0;
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(t - now).count();
    return static_cast<int>(std::min<long long>((us + 999) / 1000, INT_MAX));
}

std::uint16_t Deliver(std::uint16_t word, char32_t c) {
    LastChar = c;
    return word;
}

// Before the take-over: a byte of standard input as it comes.
std::uint16_t ReadByteKey(int waitMs) {
    if (waitMs >= 0) {
        pollfd p{};
        p.fd = STDIN_FILENO;
        p.events = POLLIN;
        int r;
        do
            r = ::poll(&p, 1, waitMs);
        while (r < 0 && errno == EINTR);
        if (r == 0)
            return 0;
    }
    unsigned char b = 0;
    ssize_t n;
    do
        n = ::read(STDIN_FILENO, &b, 1);
    while (n < 0 && errno == EINTR);
    std::uint16_t word = n == 1 ? keys::CharWord(b) : EscKey;
    return Deliver(word, keys::WordChar(word));
}

TermKey FromCurses(int code) {
    if (code >= KeyCodeBase && code < KeyCodeBase + static_cast<int>(TermKey::Count))
        return static_cast<TermKey>(code - KeyCodeBase);
    for (const CursesKey& k : CursesKeys)
        if (k.Code == code)
            return k.Key;
    if (code >= KEY_F0 + 1 && code <= KEY_F0 + 12)
        return static_cast<TermKey>(static_cast<int>(TermKey::F1) + code - KEY_F0 - 1);
    const char* name = keyname(code);
    if (name != nullptr)
        for (const NamedKey& k : NamedKeys)
            if (k.Name == name)
                return k.Key;
    return TermKey::None;
}

// Ctrl+Z: curses gives the terminal back and takes it again on `fg`, but
// knows nothing of bracketed paste, which the shell must not inherit and the
// program needs again when it resumes. Both handlers are async-signal-safe:
// write() and the chained curses handler only.
struct sigaction CursesStop {};
bool StopHooked = false;
// Set on resuming: curses has put its own stop handler back by then, so
// ours is hooked in again before the next key.
volatile std::sig_atomic_t Continued = 0;

void OnStop(int sig) {
    WriteAll(PasteOff);
    if (CursesStop.sa_handler != SIG_DFL && CursesStop.sa_handler != SIG_IGN &&
        CursesStop.sa_handler != nullptr) {
        CursesStop.sa_handler(sig);
        return;
    }
    // No curses handler: stop as the default action would, with the signal
    // let through while this handler runs.
    sigset_t stop, old;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    signal(SIGTSTP, SIG_DFL);
    sigprocmask(SIG_UNBLOCK, &stop, &old);
    raise(SIGTSTP);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    signal(SIGTSTP, OnStop);
}

void OnContinue(int) {
    Continued = 1;
    if (Taken)
        WriteAll(PasteOn);
}

void HookStop() {
    if (StopHooked)
        return;
    struct sigaction ours {};
    ours.sa_handler = OnStop;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESTART;
    struct sigaction previous {};
    if (sigaction(SIGTSTP, &ours, &previous) != 0)
        return;
    // Still ours (a SIGCONT without a stop): the chained handler stays.
    if (previous.sa_handler != OnStop)
        CursesStop = previous;
    if (CursesStop.sa_handler == SIG_IGN) {
        // Job control is off for us (an orphaned group): leave it off.
        sigaction(SIGTSTP, &CursesStop, nullptr);
        return;
    }
    struct sigaction cont {};
    cont.sa_handler = OnContinue;
    sigemptyset(&cont.sa_mask);
    cont.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &cont, nullptr);
    StopHooked = true;
}

// A resize of the terminal, with the ones that follow it at once: true
// when the grid follows the terminal (--fit) and its size changed; the
// screen is then drawn afresh by the next frame.
bool TerminalResized() {
    if (!FitsTerminal)
        return false;
    wtimeout(stdscr, ResizeBurstMs);
    int ch;
    while ((ch = wgetch(stdscr)) == KEY_RESIZE) {
    }
    if (ch != ERR)
        ungetch(ch);
    const int cols = ScreenCols;
    const int rows = ScreenRows;
    ResizeGrid(getmaxx(stdscr), getmaxy(stdscr));
    if (cols == ScreenCols && rows == ScreenRows)
        return false;
    werase(stdscr);
    clearok(stdscr, TRUE);
    ShownValid = false;
    return true;
}

void Repaint() {
    werase(stdscr);
    clearok(stdscr, TRUE);
    ShownValid = false;
    present::Frame();
}

// Keep: the grid rows from the top down to the cursor row, in their
// colours, each with a line end; a blank cursor row is left out.
// The rows an ending keeps: from the top down to the cursor's row, less
// that row when it is blank.
int KeptRows() {
    int last = Cursor.Row;
    for (int col = 1; col <= ScreenCols; ++col) {
        char32_t ch = Grid[(last - 1) * ScreenCols + col - 1].Char;
        if (ch != U' ' && ch != 0)
            return last;
    }
    return last - 1;
}

void WriteKeptRows() {
    static OutBuffer out;
    out.Length = 0;
    int last = KeptRows();
    bool mono = Mono();
    for (int row = 1; row <= last; ++row) {
        const Cell* cells = &Grid[(row - 1) * ScreenCols];
        int width = ScreenCols;
        // Blanks in the default colours at the end look the same unwritten.
        while (width > 0 && (cells[width - 1].Char == U' ' || cells[width - 1].Char == 0) &&
               StyleOf(cells[width - 1].Attr, TermColours, mono) == TermStyle{})
            --width;
        bool first = true;
        TermStyle current{};
        for (int col = 0; col < width; ++col) {
            TermStyle style = StyleOf(cells[col].Attr, TermColours, mono);
            if (first || !(style == current)) {
                char sgr[32];
                int n = SgrFor(style, sgr);
                Append(out, {sgr, static_cast<std::size_t>(n)});
                current = style;
                first = false;
            }
            if (style.Hidden)
                Append(out, " ");
            else
                AppendCell(out, cells[col]);
        }
        Append(out, ResetColours);
        Append(out, "\r\n");
    }
    Flush(out);
}

// A string capability of the terminal, or nullptr when it has none.
const char* Capability(const char* name) {
    char* value = tigetstr(name);
    return (value == nullptr || value == reinterpret_cast<char*>(-1) || *value == 0) ? nullptr
                                                                                     : value;
}

// The cursor to column 1 of a 1-based row, with the terminal's own sequence.
void CursorToRow(int row) {
    const char* cup = Capability("cup");
    if (cup != nullptr)
        WriteAll(tiparm(cup, row - 1, 0));
}

} // namespace

namespace present {

void Start() {
    if (!Started) {
        std::setlocale(LC_ALL, "");
        std::setlocale(LC_NUMERIC, "C"); // numbers stay as the program writes them
        const char* codeset = nl_langinfo(CODESET);
        Utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
        int err = 0;
        if (isatty(STDOUT_FILENO) && setupterm(nullptr, STDOUT_FILENO, &err) == OK) {
            TermColours = tigetnum("colors");
            Adapter = TermColours >= 8 ? 3 : 7;
        }
        Started = true;
    }
}

std::uint16_t AdapterMode() {
    return Adapter;
}

void SetAdapterMode(std::uint16_t mode) {
    Adapter = mode;
    ShownValid = false; // every cell may look different now
}

bool TakeOver() {
    if (Taken)
        return true;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        return false;
    // A terminal type that is unknown, or that cannot place the cursor, can
    // show no page.
    if (cur_term == nullptr || Capability("cup") == nullptr)
        return false;
    AltScreen = Capability("smcup") != nullptr;
    HaveTermios = tcgetattr(STDIN_FILENO, &SavedTermios) == 0;
    Term = newterm(nullptr, stdout, stdin);
    if (Term == nullptr)
        return false;
    set_term(Term);
    set_escdelay(EscDelayMs);
    CursesEscDelay = EscDelayMs;
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    // Moved rows go out as a scroll of the terminal's region, not a repaint.
    idlok(stdscr, TRUE);
    // Keys are read as bytes, all eight bits of each (the decoder does the
    // UTF-8). On an 8-bit line curses reads them so already; in UTF-8 its
    // meta mode is left off, which would make xterm send Alt+key as an
    // 8-bit character.
    bool eightBit = HaveTermios && (SavedTermios.c_cflag & CSIZE) == CS8 &&
                    (SavedTermios.c_iflag & ISTRIP) == 0;
    if (!Utf8 || !eightBit)
        meta(stdscr, TRUE);
    // Flow control off, so that Ctrl+S and Ctrl+Q arrive as keys; kept as the
    // program's mode for the return from Ctrl+Z.
    struct termios t {};
    if (tcgetattr(STDIN_FILENO, &t) == 0) {
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
        tcsetattr(STDIN_FILENO, TCSANOW, &t);
        def_prog_mode();
    }
    if (has_colors()) {
        start_color();
        use_default_colors();
        TermColours = COLORS;
    }
    PairOfAttr.fill(-1);
    // --fit: the grid takes the terminal's size before anything is drawn.
    if (FitsTerminal)
        ResizeGrid(getmaxx(stdscr), getmaxy(stdscr));
    DefineKeys();
    Decoder = {};
    Decoder.MetaBit = !Utf8;
    Decoder.PasteTyped = PasteTypedMode;
    LastInput = Clock::now();
    Taken = true;
    ShownValid = false;
    ShownCursor = -1;
    Frame();
    WriteAll(PasteOn);
    HookStop();
    return true;
}

bool TakenOver() {
    return Taken;
}

void WriteText(std::string_view bytes) {
    static OutBuffer out;
    out.Length = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char ch = bytes[i];
        auto b = static_cast<std::uint8_t>(ch);
        // CR LF is the terminal's own line end, as the run time writes it.
        if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        if ((b >= 0x20 && b < 0x7F) || b == '\r' || b == '\n' || b == '\b' || b == 0x07 ||
            b == '\t') {
            Append(out, {&ch, 1});
        } else {
            AppendGlyph(out, b);
        }
    }
    Flush(out);
}

void Bell() {
    if (Taken)
        beep();
}

// The rows move on the terminal by a scroll of its region (curses sends the
// terminal's own scroll sequences when it has them); only the freed rows
// are then drawn by the next frame.
void NoteScroll(int y1, int y2, int count, bool up) {
    if (!Taken || !ShownValid || y2 > getmaxy(stdscr))
        return;
    auto row = [](int r) { return Shown.begin() + (r - 1) * ScreenCols; };
    // The stale marks move with the rows, so that two scrolls before one
    // frame still draw every row whose terminal content is unknown.
    auto stale = [](int r) { return RowStale.begin() + r; };
    if (up) {
        std::copy(row(y1 + count), row(y2 + 1), row(y1));
        std::copy(stale(y1 + count), stale(y2 + 1), stale(y1));
        for (int r = y2 - count + 1; r <= y2; ++r)
            RowStale[static_cast<std::size_t>(r)] = true;
    } else {
        std::copy_backward(row(y1), row(y2 - count + 1), row(y2 + 1));
        std::copy_backward(stale(y1), stale(y2 - count + 1), stale(y2 + 1));
        for (int r = y1; r < y1 + count; ++r)
            RowStale[static_cast<std::size_t>(r)] = true;
    }
    wsetscrreg(stdscr, y1 - 1, y2 - 1);
    scrollok(stdscr, TRUE);
    wscrl(stdscr, up ? count : -count);
    scrollok(stdscr, FALSE);
    wsetscrreg(stdscr, 0, getmaxy(stdscr) - 1);
}

void Frame() {
    if (!Taken)
        return;
    int rows = std::min(getmaxy(stdscr), int{ScreenRows});
    int cols = std::min(getmaxx(stdscr), int{ScreenCols});
    for (int row = 1; row <= rows; ++row)
        for (int col = 1; col <= cols; ++col) {
            int i = (row - 1) * ScreenCols + col - 1;
            if (ShownValid && !RowStale[static_cast<std::size_t>(row)] && Shown[i] == Grid[i])
                continue;
            const Cell& c = Grid[i];
            // A wide character is drawn once, from its left half, and only
            // when the terminal has room for both halves.
            if (Utf8 && c.Width == 0 && col > 1) {
                Shown[i] = c;
                continue;
            }
            if (Utf8 && c.Width == 2 && col == cols)
                DrawCell(row, col, Cell{U' ', 0, 1, c.Attr});
            else
                DrawCell(row, col, c);
            Shown[i] = c;
        }
    ShownValid = true;
    RowStale.fill(false);
    int visible = Cursor.Visible ? 1 : 0;
    if (visible != ShownCursor) {
        curs_set(visible);
        ShownCursor = visible;
    }
    if (Cursor.Row <= rows && Cursor.Col <= cols)
        wmove(stdscr, Cursor.Row - 1, Cursor.Col - 1);
    wnoutrefresh(stdscr);
    doupdate();
}

// Bytes and curses keys go to the decoder until it gives a word. The waits
// of the decoder's states (the rest of a sequence, the end of a paste)
// count from its last input, so that they run on across polls: a lone Esc
// that a poll has read comes as a key on a later poll at the latest.
std::uint16_t ReadKey(int waitMs) {
    if (!Taken)
        return ReadByteKey(waitMs);
    const bool limited = waitMs >= 0;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(limited ? waitMs : 0);
    int failures = 0;
    for (;;) {
        if (Continued) {
            Continued = 0;
            StopHooked = false;
            HookStop();
        }
        Clock::time_point now = Clock::now();
        const int stateWait = keys::WaitMs(Decoder);
        const Clock::time_point stateEnd = LastInput + std::chrono::milliseconds(stateWait);
        int wait = stateWait < 0 ? -1 : MsUntil(stateEnd, now);
        if (limited && (wait < 0 || MsUntil(deadline, now) < wait))
            wait = MsUntil(deadline, now);
        // A poll takes only what is there, also after an Esc; whole
        // sequences come at once and curses still makes keys of them.
        const int escDelay = limited ? 0 : EscDelayMs;
        if (escDelay != CursesEscDelay) {
            set_escdelay(escDelay);
            CursesEscDelay = escDelay;
        }
        // Bytes, not wide characters: curses' UTF-8 decoding stalls on the
        // odd bytes of X10 mouse reports.
        wtimeout(stdscr, wait);
        int ch = wgetch(stdscr);
        now = Clock::now();
        keys::Input in;
        if (ch == ERR) {
            if (stateWait >= 0 && now >= stateEnd) {
                in.Kind = keys::InputKind::Timeout;
            } else if (limited && now >= deadline) {
                return 0;
            } else {
                // Woke before its time, again and again: the terminal is gone.
                if (++failures > 16)
                    return Deliver(EscKey, keys::WordChar(EscKey));
                continue;
            }
        } else if (ch == KEY_RESIZE) {
            if (TerminalResized())
                return Deliver(ResizeKey, 0);
            Repaint();
            continue;
        } else if (ch == KEY_MOUSE) {
            // Should curses still take a mouse report's start, the decoder
            // gets the bytes it took, and drops the report.
            const char* mouse = Capability("kmous");
            for (const char* b = mouse != nullptr ? mouse : "\x1b[M"; *b != 0; ++b)
                keys::Feed(Decoder, {keys::InputKind::Byte, static_cast<unsigned char>(*b)});
            LastInput = now;
            failures = 0;
            continue;
        } else if (ch >= KEY_MIN) {
            in.Kind = keys::InputKind::Key;
            in.Key = FromCurses(ch);
        } else {
            in.Kind = keys::InputKind::Byte;
            in.Char = static_cast<unsigned char>(ch);
            if (ch == 0x1B)
                Decoder.EscapeWait = static_cast<std::uint8_t>(escDelay == 0 ? EscDelayMs : 0);
        }
        failures = 0;
        LastInput = now;
        std::uint16_t word = keys::Feed(Decoder, in);
        if (word != 0)
            return Deliver(word, Decoder.Char);
    }
}

char32_t KeyCharacter() {
    return LastChar;
}

void SetPasteTyped(bool typed) {
    PasteTypedMode = typed;
    Decoder.PasteTyped = typed;
}

void GiveBack(Ending ending) {
    if (!Taken)
        return;
    Frame();
    WriteAll(PasteOff);
    endwin();
    Taken = false;
    if (HaveTermios)
        tcsetattr(STDIN_FILENO, TCSANOW, &SavedTermios);
    if (!AltScreen) {
        // The page was drawn on the normal screen itself: what was there
        // before is gone. Keep leaves the page and puts the prompt below
        // it; Restore puts back the grid's copy of the start screen.
        switch (ending) {
        case Ending::Restore:
            WriteAll(ClearNormalScreen);
            WriteKeptRows();
            break;
        case Ending::Clear:
            WriteAll(ClearNormalScreen);
            break;
        case Ending::Keep:
            CursorToRow(std::min(KeptRows(), int{ScreenRows}));
            WriteAll("\r\n");
            break;
        }
        return;
    }
    switch (ending) {
    case Ending::Restore:
        break;
    case Ending::Clear:
        WriteAll(ClearNormalScreen);
        break;
    case Ending::Keep:
        WriteKeptRows();
        break;
    }
}

void EmergencyGiveBack() {
    if (!Taken)
        return;
    WriteAll(EmergencyReset);
    if (HaveTermios)
        tcsetattr(STDIN_FILENO, TCSANOW, &SavedTermios);
    Taken = false;
}

} // namespace present
} // namespace screen
