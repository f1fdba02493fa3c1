// The curses presenter's output: console text before the take-over, frames
// of only the changed cells in the terminal's colours, the scrolls the grid
// notes, and the rows an ending keeps on the normal screen.
#include "screen/present.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "screen/cp437.h"
#include "screen/curses_internal.h"

namespace screen::present {

namespace {

constexpr std::string_view ResetColours = "\x1b[0m";

std::array<Cell, CellCount> Shown{};
bool ShownValid = false;
// Rows of Shown that a scroll freed: what the terminal shows there is unknown.
std::array<bool, MaxScreenRows + 1> RowStale{};
int ShownCursor = -1;
std::array<int, 256> PairOfAttr{};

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

} // namespace

std::uint16_t Adapter = 3;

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

void StartOutput() {
    PairOfAttr.fill(-1);
    ShownValid = false;
    ShownCursor = -1;
}

void ForgetShown() {
    werase(stdscr);
    clearok(stdscr, TRUE);
    ShownValid = false;
}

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

std::uint16_t AdapterMode() {
    return Adapter;
}

void SetAdapterMode(std::uint16_t mode) {
    Adapter = mode;
    ShownValid = false; // every cell may look different now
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

} // namespace screen::present
