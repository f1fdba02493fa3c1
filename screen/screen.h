#pragma once
// Tabulon's text screen and keyboard kit: a grid of (character, attribute)
// cells, 80 x 25 or the terminal's size, with windows, scrolling, cursor and saved regions, the
// console driver for standard output, and the PC key words. The grid is the
// program's screen memory; a presenter (curses for the program, headless for
// the tests) shows it. The design's byte texts enter through the code page
// 437 table; table data enters as Unicode glyphs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/runtime.h"

namespace screen {

// The design's screen, the smallest grid --fit makes (a smaller terminal
// shows its top left part), and the largest grid the kit's byte
// coordinates reach.
inline constexpr std::uint16_t DesignCols = 80;
inline constexpr std::uint16_t DesignRows = 25;
inline constexpr std::uint16_t MinFitCols = 40;
inline constexpr std::uint16_t MinFitRows = 12;
inline constexpr std::uint16_t MaxScreenCols = 255;
inline constexpr std::uint16_t MaxScreenRows = 255;

// The grid's size: the design's 80 x 25, or with FitTerminal the
// terminal's, from 40 x 12 to the largest grid.
extern std::uint16_t ScreenCols;
extern std::uint16_t ScreenRows;

// --fit: whether the grid takes the terminal's size at the take-over and
// whenever the terminal is resized. Without it the grid stays 80 x 25
// whatever the terminal. Set before TakeOver.
void FitTerminal(bool fit);

// The key word ReadKeyCode gives, with FitTerminal, when the terminal's
// size has changed the grid's (scan code 0xFE, character 0: no command has
// it). The grid keeps what fits of its cells; the program lays its page
// out again for the new size. A burst of resizes gives one such key.
inline constexpr std::uint16_t ResizeKey = 0xFE00;

// --- Key words: the scan code in the high byte, the character in the low.

// The scan codes of the keys that come with character 0.
enum Scan : std::uint8_t {
    ScanF1 = 59,
    ScanHome = 71,
    ScanUp = 72,
    ScanPgUp = 73,
    ScanLeft = 75,
    ScanRight = 77,
    ScanEnd = 79,
    ScanDown = 80,
    ScanPgDn = 81,
    ScanCtrlLeft = 115,
    ScanCtrlRight = 116,
    ScanCtrlEnd = 117,
    ScanCtrlPgDn = 118,
    ScanCtrlHome = 119,
    ScanCtrlPgUp = 132,
    ScanResize = ResizeKey >> 8,
};

// The control characters the program acts on.
inline constexpr char CharBackspace = 0x08;
inline constexpr char CharTab = 0x09;
inline constexpr char CharEnter = 0x0D;
inline constexpr char CharCtrlU = 0x15;
inline constexpr char CharEsc = 0x1B;
inline constexpr char CharDelete = 0x7F;

// The whole key words of some keys, as a keyboard gives them.
inline constexpr std::uint16_t EscWord = 0x011B;
inline constexpr std::uint16_t EnterWord = 0x1C0D;
inline constexpr std::uint16_t BackspaceWord = 0x0E08;
inline constexpr std::uint16_t DeleteWord = 0x0E7F;
inline constexpr std::uint16_t CtrlUWord = 0x1615;
inline constexpr std::uint16_t QWord = 0x1071;
inline constexpr std::uint16_t XWord = 0x2D58;

// The key word of a key that comes with character 0.
constexpr std::uint16_t ScanWord(Scan scan) {
    return static_cast<std::uint16_t>(scan << 8);
}
// A key word's scan code and character.
constexpr std::uint8_t ScanOf(std::uint16_t word) {
    return static_cast<std::uint8_t>(word >> 8);
}
constexpr char CharOf(std::uint16_t word) {
    return static_cast<char>(word & 0xFF);
}
// A letter's capital; every other byte stays.
constexpr char Capital(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
// Whether the key is one of the three that end the program (and leave a
// list or the record view): Esc, Q or X, the letters in either case.
constexpr bool IsEndKey(std::uint16_t word) {
    const char c = Capital(CharOf(word));
    return c == CharEsc || c == 'Q' || c == 'X';
}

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

// --- Glyphs: what one cell shows, for text that is not code page 437.

// One cell's character. A wide character (two columns) is two glyphs: its
// left half (Width 2) and its right half (Width 0); the grid never holds
// one half without the other.
struct Glyph {
    char32_t Char = U' ';
    char32_t Mark = 0; // a combining mark shown on Char, or 0
    std::uint8_t Width = 1;
    constexpr bool operator==(const Glyph&) const = default;
};

// A line of glyphs held in place, as BoundedString is for bytes.
template <std::size_t N>
struct GlyphString {
    std::array<Glyph, N> Glyphs{};
    std::size_t Length = 0;

    // Sets the length, padding with blanks when it grows; cut to N.
    constexpr void SetLength(std::size_t n) {
        n = n < N ? n : N;
        for (std::size_t i = Length; i < n; ++i)
            Glyphs[i] = Glyph{};
        Length = n;
    }
    constexpr std::size_t Size() const { return Length; }
    static constexpr std::size_t Capacity() { return N; }
    constexpr Glyph& operator[](std::size_t i) { return Glyphs[i]; }
    constexpr const Glyph& operator[](std::size_t i) const { return Glyphs[i]; }
    constexpr std::span<const Glyph> View() const { return {Glyphs.data(), Length}; }
    constexpr operator std::span<const Glyph>() const { return View(); }
    // The glyphs to write into, as far as the length goes.
    constexpr operator std::span<Glyph>() { return {Glyphs.data(), Length}; }
};

// The glyph of a code page 437 byte: how the design's texts are shown.
Glyph Cp437Glyph(std::uint8_t b);

// The UTF-8 bytes of C into Out (room for 4); returns how many.
int Utf8Of(char32_t c, char* out);

// The columns a character takes on a terminal, as wcwidth says in a UTF-8
// locale whatever the locale of the run: 1 or 2; 0 for a combining mark;
// -1 for a character that cannot be shown.
int CharWidth(char32_t c);

// --- The operations. X is a column, Y a row, 1-based; absolute screen
// coordinates except for the cursor operations, which count in the window.
// Cells outside the screen are never read or written.

// Every byte of S shown from (Row, Col) in Attr.
void PutText(std::string_view s, std::uint8_t row, std::uint8_t col, std::uint8_t attr);
// Every glyph shown from (Row, Col) in Attr. A wide character that does
// not fit whole (cut by the screen's edge or by the start or end of the
// glyphs) shows as a blank.
void PutGlyphs(std::span<const Glyph> glyphs, std::uint8_t row, std::uint8_t col,
               std::uint8_t attr);
// Count cells from (Row, Col) take Attr; their characters stay.
void PutAttrs(std::uint8_t count, std::uint8_t row, std::uint8_t col, std::uint8_t attr);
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
// (runtime::GetMem) a cell: the code page 437 byte of its glyph ("?" for
// any other character) and its attribute. False, nothing allocated or copied, when memory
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

// The key word ReadKeyCode gives for a typed character that code page 437
// lacks (scan code 0xFF, character 0: no command has it); KeyCharacter()
// tells which character it was.
inline constexpr std::uint16_t OtherCharacterKey = 0xFF00;
// The Unicode character of the last key ReadKeyCode or PollKeyCode gave, or
// 0 when it was no character (a cursor key, ...). For a byte key word it is
// that byte's character (CP437 glyph for bytes >= 0x80 typed in a UTF-8
// locale as their Unicode character, e.g. typing "ü" gives word 0x0081 and
// KeyCharacter U+00FC).
char32_t KeyCharacter();
// Like ReadKeyCode but waits at most WaitMs milliseconds (0: only what is
// already there) and returns 0 when no key came. Shows the frame first, as
// ReadKeyCode does.
std::uint16_t PollKeyCode(int waitMs);
// Whether the text of a bracketed paste is typed (true: each pasted
// character comes as a key, control characters dropped; for an open prompt)
// or dropped (false, the default; as now).
void SetPasteTyped(bool typed);

} // namespace screen
