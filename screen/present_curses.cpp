// The curses presenter's hold on the terminal: the start-up, the take-over
// of the alternate screen and the terminal's modes, Ctrl+Z and the return
// from it, resizes, and the three ways of giving the terminal back (with an
// emergency way for signal handlers). The output is in curses_output.cpp,
// the keys in curses_input.cpp.
#include "screen/present.h"

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstring>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include "screen/curses_internal.h"

namespace screen::present {

namespace {

// How long after a resize the next one still belongs to the same burst.
constexpr int ResizeBurstMs = 40;

// Leave the alternate screen, reset colours, cursor visible, keypad
// transmit and bracketed paste off: what a signal handler can still send.
constexpr std::string_view EmergencyReset = "\x1b[0m\x1b[?2004l\x1b[?1l\x1b>\x1b[?1049l\x1b[?25h";
constexpr std::string_view PasteOn = "\x1b[?2004h";
constexpr std::string_view PasteOff = "\x1b[?2004l";
constexpr std::string_view ClearNormalScreen = "\x1b[0m\x1b[H\x1b[2J";

bool Started = false;
// Whether the terminal has an alternate screen (terminfo's smcup): without
// one the program draws on the normal screen, and the endings allow for it.
bool AltScreen = true;
SCREEN* Term = nullptr;
struct termios SavedTermios {};
bool HaveTermios = false;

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

// The cursor to column 1 of a 1-based row, with the terminal's own sequence.
void CursorToRow(int row) {
    const char* cup = Capability("cup");
    if (cup != nullptr)
        WriteAll(tiparm(cup, row - 1, 0));
}

} // namespace

bool Utf8 = false;
int TermColours = 0;
bool Taken = false;

const char* Capability(const char* name) {
    char* value = tigetstr(name);
    return (value == nullptr || value == reinterpret_cast<char*>(-1) || *value == 0) ? nullptr
                                                                                     : value;
}

void RehookStop() {
    if (Continued) {
        Continued = 0;
        StopHooked = false;
        HookStop();
    }
}

bool TerminalResized() {
    if (FitsTerminal) {
        wtimeout(stdscr, ResizeBurstMs);
        int ch;
        while ((ch = wgetch(stdscr)) == KEY_RESIZE) {
        }
        if (ch != ERR)
            ungetch(ch);
        const int cols = ScreenCols;
        const int rows = ScreenRows;
        ResizeGrid(getmaxx(stdscr), getmaxy(stdscr));
        if (cols != ScreenCols || rows != ScreenRows) {
            ForgetShown();
            return true;
        }
    }
    // The terminal may have dropped what it showed: all of it drawn again.
    ForgetShown();
    Frame();
    return false;
}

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
    // --fit: the grid takes the terminal's size before anything is drawn.
    if (FitsTerminal)
        ResizeGrid(getmaxx(stdscr), getmaxy(stdscr));
    StartInput();
    StartOutput();
    Taken = true;
    Frame();
    WriteAll(PasteOn);
    HookStop();
    return true;
}

bool TakenOver() {
    return Taken;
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

} // namespace screen::present
