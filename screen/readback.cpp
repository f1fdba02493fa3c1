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

// Coordinates are 1-based and unchecked, so callers must bound them first; with 80 columns, row 2,
// column 1 is index 80.
const Cell& At(int row, int col) {
    return Grid[(row - 1) * ScreenCols + col - 1];
}

void AppendUtf8(std::string& out, char32_t c) {
    // Utf8Of writes no terminator that append could rely on, so its returned length is passed
    // along.
    char utf8[4];
    out.append(utf8, static_cast<std::size_t>(Utf8Of(c, utf8)));
}

} // namespace

// Rows are clamped to the grid, so a reversed or wholly outside range gives an empty string;
// trailing blanks stay in each line.
std::string DumpText(int fromRow, int toRow) {
    std::string out;
    for (int row = std::max(fromRow, 1); row <= std::min(toRow, int{ScreenRows}); ++row) {
        for (int col = 1; col <= ScreenCols; ++col) {
            const Cell& c = At(row, col);
            if (c.Width == 0)
                continue; // the right half of the wide character before it
            AppendUtf8(out, c.Char);
            if (c.Mark != 0)
                AppendUtf8(out, c.Mark);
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
    // Runs one column past the edge so the last run is closed too; the bounds test comes first to
    // keep At inside the row. With 80 columns, 07 up to column 10 and 1F after it give "1-10:07
    // 11-80:1F".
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
    if (!OnScreen(row, col))
        return 0;
    int b = cp437::FromUnicode(At(row, col).Char);
    // A character without a code page byte reads as '?', just like a real question mark; GlyphAt
    // tells them apart.
    return b < 0 ? static_cast<std::uint8_t>('?') : static_cast<std::uint8_t>(b);
}

Glyph GlyphAt(int row, int col) {
    if (!OnScreen(row, col))
        return {};
    const Cell& c = At(row, col);
    return {c.Char, c.Mark, c.Width};
}

std::uint8_t AttrAt(int row, int col) {
    // 0 can also be a cell's real attribute, so it does not prove the position is off screen.
    return OnScreen(row, col) ? At(row, col).Attr : 0;
}

DrawCounters Counters() {
    return Counts;
}

WindowState Window() {
    // Qualified because this function's own name hides the window variable here.
    return {screen::Window.X1, screen::Window.Y1, screen::Window.X2, screen::Window.Y2,
            Cursor.Col,        Cursor.Row,        Cursor.Visible};
}

} // namespace screen::readback
