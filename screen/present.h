#pragma once
// Inside the kit: the grid as the presenters see it, and the presenter that
// the core calls (curses for the program, headless for the tests; chosen at
// link time).

#include <array>
#include <cstdint>
#include <string_view>

#include "screen/readback.h"
#include "screen/screen.h"

namespace screen {

// A cell: the glyph shown (a Unicode character, or half of a wide one)
// and its attribute.
struct Cell {
    char32_t Char = U' ';
    char32_t Mark = 0;
    std::uint8_t Width = 1; // as in Glyph: 2 a wide character's left half, 0 its right
    std::uint8_t Attr = 0x07;
    constexpr bool operator==(const Cell&) const = default;
};
inline constexpr int CellCount = MaxScreenCols * MaxScreenRows;
// Row-major for the size in force: cell (Row, Col) is at (Row - 1) *
// ScreenCols + Col - 1. Only the first ScreenCols * ScreenRows cells are in
// use, so that a small grid touches few pages of memory.
extern std::array<Cell, CellCount> Grid;

// Whether the grid follows the terminal's size (FitTerminal).
extern bool FitsTerminal;
// Sets the grid's size (clamped to 40 x 12 .. 255 x 255), keeping the
// cells of the old grid that the new one still has at their row and
// column; new cells are blank in 0x07. When the size changes, the window
// becomes the whole screen and the cursor is kept on it; the same size
// changes nothing.
void ResizeGrid(int cols, int rows);
// The size FitTerminal asks for on a terminal of Cols x Rows.
void FittedSize(int cols, int rows, int& fittedCols, int& fittedRows);

// The cursor in screen coordinates, and its shape as scan lines.
struct CursorState {
    int Row = 1;
    int Col = 1;
    bool Visible = true;
    std::uint8_t StartLine = 6;
    std::uint8_t EndLine = 7;
};
extern CursorState Cursor;

// The window in screen coordinates.
struct Viewport {
    int X1 = 1;
    int Y1 = 1;
    int X2 = ScreenCols;
    int Y2 = ScreenRows;
};
extern Viewport Window;

extern readback::DrawCounters Counts;
// The ending SetEnding chose.
extern Ending ChosenEnding;

struct CursorShape {
    std::uint8_t StartLine;
    std::uint8_t EndLine;
};
// The normal cursor of a video mode with a number of screen rows.
CursorShape NormalCursorShape(std::uint16_t mode, int rows);

// How the terminal shows an attribute: ANSI colours (-1 the terminal's
// default, 8-15 the bright ones) and the monochrome adapter's renditions.
struct TermStyle {
    std::int16_t Fg = -1;
    std::int16_t Bg = -1;
    bool Bold = false;
    bool Underline = false;
    bool Reverse = false;
    bool Hidden = false;
    constexpr bool operator==(const TermStyle&) const = default;
};
// The style of Attr on a terminal of Colours colours, or in monochrome.
TermStyle StyleOf(std::uint8_t attr, int colours, bool mono);
// The SGR sequence that selects Style from any state, into Out (room for
// 32); returns its length.
int SgrFor(const TermStyle& style, char* out);

namespace present {

// At every Initialise of the kit: the presenter's own start-up.
void Start();
// The mode the "adapter" is in, and setting it (SetVideoMode).
std::uint16_t AdapterMode();
void SetAdapterMode(std::uint16_t mode);
// Full-screen mode; false, changing nothing, without a terminal.
bool TakeOver();
bool TakenOver();
// Console output outside full-screen mode, as ordinary terminal text.
void WriteText(std::string_view bytes);
void Bell();
// The grid's rows Y1 to Y2 (full width) have just moved up or down by Lines
// (0 < Lines < the height): the presenter may move what it shows the same
// way, so that the next frame scrolls the terminal instead of repainting.
void NoteScroll(int y1, int y2, int lines, bool up);
// Shows what changed in the grid since the last frame, and the cursor.
void Frame();
// Waits for a key and returns its PC key word: without limit when WaitMs
// is negative, else at most WaitMs milliseconds (0: only what is already
// there), 0 when no key came. Esc when the keyboard is gone.
std::uint16_t ReadKey(int waitMs);
// The Unicode character of the last key ReadKey gave (see KeyCharacter).
char32_t KeyCharacter();
// Whether bracketed-paste text is typed or dropped (see SetPasteTyped).
void SetPasteTyped(bool typed);
// Leaves full-screen mode the way the ending asks.
void GiveBack(Ending ending);
// Leaves full-screen mode from a signal handler: async-signal-safe only.
void EmergencyGiveBack();

} // namespace present
} // namespace screen
