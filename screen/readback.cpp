// Reading the grid from outside the program: text, attribute runs, cells,
// counters and the window.
#include "screen/readback.h"

#include <algorithm>
#include <cstdio>

#include "screen/cp437.h"
#include "screen/present.h"

namespace screen::readback {

namespace {

bool OnScreen(int row, int col) {
    return row >= 1 && row <= ScreenRows && col >= 1 && col <= ScreenCols;
}

const Cell& At(int row, int col) {
    return Grid[(row - 1) * ScreenCols + col - 1];
}

} // namespace

std::string DumpText(int fromRow, int toRow) {
    std::string out;
    for (int row = std::max(fromRow, 1); row <= std::min(toRow, int{ScreenRows}); ++row) {
        for (int col = 1; col <= ScreenCols; ++col) {
            char utf8[4];
            int n = cp437::ToUtf8(At(row, col).Char, utf8);
            out.append(utf8, static_cast<std::size_t>(n));
        }
        out += '\n';
    }
    return out;
}

std::string DumpAttrs(int row) {
    std::string out;
    if (row < 1 || row > ScreenRows)
        return out;
    int start = 1;
    for (int col = 2; col <= ScreenCols + 1; ++col) {
        if (col <= ScreenCols && At(row, col).Attr == At(row, start).Attr)
            continue;
        char run[40];
        std::snprintf(run, sizeof run, "%s%d-%d:%02X", out.empty() ? "" : " ", start, col - 1,
                      At(row, start).Attr);
        out += run;
        start = col;
    }
    return out;
}

std::uint8_t CharAt(int row, int col) {
    return OnScreen(row, col) ? At(row, col).Char : 0;
}

std::uint8_t AttrAt(int row, int col) {
    return OnScreen(row, col) ? At(row, col).Attr : 0;
}

DrawCounters Counters() {
    return Counts;
}

WindowState Window() {
    return {screen::Window.X1, screen::Window.Y1, screen::Window.X2, screen::Window.Y2,
            Cursor.Col,        Cursor.Row,        Cursor.Visible};
}

} // namespace screen::readback
