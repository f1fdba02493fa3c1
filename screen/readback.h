#pragma once
// Looking into the grid from outside the program: for the tests, the
// benchmarks and the fuzzer. The program itself never includes this.

#include <cstdint>
#include <string>

#include "screen/screen.h"

namespace screen::readback {

// Rows FromRow to ToRow (1-based) as text in UTF-8, each row ScreenCols
// columns (a wide character counts two) followed by '\n'.
std::string DumpText(int fromRow, int toRow);
// One row's attributes as runs, such as "1-45:1E 46-80:36".
std::string DumpAttrs(int row);
// The code page 437 byte of a cell's glyph ('?' for a character CP437 lacks).
std::uint8_t CharAt(int row, int col);
// The cell's glyph itself.
Glyph GlyphAt(int row, int col);
std::uint8_t AttrAt(int row, int col);

// Counts of what the operations did to the grid since start-up: cells
// written (by any operation, whether or not they changed) and scrolls.
struct DrawCounters {
    std::uint64_t CellWrites = 0;
    std::uint64_t Scrolls = 0;
};
DrawCounters Counters();

// Window and cursor in screen coordinates.
struct WindowState {
    int X1, Y1, X2, Y2;
    int CursorX, CursorY;
    bool CursorVisible;
};
WindowState Window();

} // namespace screen::readback
