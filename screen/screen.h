#pragma once
// Tabulon's text screen and keyboard kit: an 80 x 25 grid of (byte,
// attribute) cells with windows, scrolling, cursor and saved regions, the
// console driver for standard output, and the PC key words. The grid is the
// program's screen memory; a presenter (curses for the program, headless for
// the tests) shows it.

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/runtime.h"

namespace screen {

inline constexpr std::uint16_t ScreenCols = 80;
inline constexpr std::uint16_t ScreenRows = 25;

// Attribute of blanks and console output.
extern std::uint8_t CurrentAttr;
// Low byte: the BIOS video mode (3 colour, 7 monochrome).
extern std::uint16_t VideoMode;
// When true (the default) scrolling and clearing go through the "BIOS
// service"; when false they move the grid directly. Both move the grid here.
extern bool UseBiosScroll;

// The kit's start-up: grid blank in 0x07, window := screen, cursor at the top
// left, CurrentAttr := the attribute under the cursor with the blink bit
// cleared, video mode detected, standard output routed through the console
// driver (ordinary terminal text until TakeOver), the kit's exit procedure
// chained in.
void Initialise();

// Enters full-screen mode (the terminal's alternate screen). Returns false,
// changing nothing, when standard input or output is not a terminal.
bool TakeOver();

// How the terminal is given back at the end (see the three endings).
enum class Ending : std::uint8_t {
    Restore, // the normal screen as it was at the take-over ("X"; signals)
    Clear,   // the normal screen cleared in the default colours ("Q")
    Keep,    // grid rows 1 to the cursor row kept on the normal screen (Esc, errors)
};
// Chooses the ending; Restore until called.
void SetEnding(Ending ending);

// --- The operations. X is a column, Y a row, 1-based; absolute screen
// coordinates except for the cursor operations, which count in the window.
// Cells outside the screen are never read or written.

// Every byte of S shown from (Row, Col) in Attr.
void PutText(std::string_view s, std::uint8_t row, std::uint8_t col, std::uint8_t attr);
// As PutText, the cells' attributes kept.
void PutChars(std::string_view s, std::uint8_t row, std::uint8_t col);
// As PutText, starting in Attrs[0]; bytes 1, 2, 3 take no cell and switch the
// text after them to Attrs[1], [2], [3]; the same byte again switches back.
void PutFlexText(std::string_view s, std::uint8_t row, std::uint8_t col,
                 const std::array<std::uint8_t, 4>& attrs);
// S := the attribute bytes of Count cells from (Row, Col).
void GetAttrs(std::uint8_t count, std::uint8_t row, std::uint8_t col,
              runtime::BoundedString<255>& s);
// The rectangle moved up or down Lines rows, the freed rows blank in
// CurrentAttr; Lines 0 or at least the height, or a one-row rectangle: all
// blank.
void ScrollRegionUp(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2,
                    std::uint8_t lines);
void ScrollRegionDown(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2,
                      std::uint8_t lines);
// The window in screen coordinates, ignored unless X1 <= X2 <= ScreenCols and
// Y1 <= Y2 <= ScreenRows; cursor to its top left.
void SetViewport(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2);
// The window blanked in CurrentAttr; cursor to its top left.
void ClearViewport();
// Window coordinates; ignored outside the window.
void MoveCursor(std::uint8_t x, std::uint8_t y);
std::uint8_t CursorColumn();
std::uint8_t CursorRow();
// The mode set, screen cleared, state re-read, window := screen.
void SetVideoMode(std::uint16_t mode);
// State detected again; window := screen.
void RefreshVideoState();
void HideCursor();
// The normal cursor shape for the mode and row count, and visible.
void ShowNormalCursor();

using RegionBuffer = std::uint8_t*;
// The rectangle copied to Buf; with Allocate, Buf first gets 2 bytes of heap
// (runtime::GetMem) a cell. False, nothing allocated or copied, when memory
// is short.
bool SaveRegion(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, bool allocate,
                RegionBuffer& buf);
// Buf copied back; with Dispose freed and set to nullptr.
void RestoreRegion(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, bool dispose,
                   RegionBuffer& buf);

// The code page 437 glyph of a byte as a Unicode character (0x00 a blank):
// how the design's own byte texts are shown.
char32_t Cp437Char(std::uint8_t b);

// Waits for a key without using the processor and returns its PC key word:
// scan code in the high byte, character in the low byte.
std::uint16_t ReadKeyCode();

} // namespace screen
