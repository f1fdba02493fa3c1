#pragma once
// Inside the curses presenter: what its three files share. present_curses.cpp
// holds the terminal's life, curses_output.cpp what is written to it,
// curses_input.cpp the keys read from it. Only these files include curses.

#include <cstdint>
#include <string_view>

#include "screen/present.h"

// curses names its terminal type "struct screen", which would clash with the
// kit's namespace; the type gets another name while the headers are read.
// The kit's headers come first: term.h defines macros such as "lines".
#define screen curses_screen
#include <curses.h>
#include <term.h>
#undef screen

namespace screen::present {

// --- The terminal's life (present_curses.cpp).

// Whether the locale's characters are UTF-8 (else bytes of its own code,
// shown through code page 437's ASCII look-alikes).
extern bool Utf8;
// The colours the terminal has (0 when unknown).
extern int TermColours;
// Whether full-screen mode is on.
extern bool Taken;
// A string capability of the terminal, or nullptr when it has none.
const char* Capability(const char* name);
// At a KEY_RESIZE: the resize with the ones that follow it at once. True
// when the grid follows the terminal (--fit) and its size changed; the next
// frame then draws the screen afresh. Otherwise false, the screen drawn
// afresh at once.
bool TerminalResized();
// Before each read of a key: after a return from Ctrl+Z, our stop handler
// hooked in again (curses has put its own back by then).
void RehookStop();

// --- What is written to the terminal (curses_output.cpp).

// The mode of the "adapter" (3 colour, 7 monochrome), as SetAdapterMode
// sets it.
extern std::uint16_t Adapter;
// All of S to standard output, or as much as it takes. Async-signal-safe:
// write() only.
void WriteAll(std::string_view s);
// At the take-over: nothing shown yet, no colour pair chosen.
void StartOutput();
// What the terminal shows is cleared and forgotten: the next frame draws
// every cell.
void ForgetShown();
// The rows an ending keeps: from the top down to the cursor's row, less
// that row when it is blank.
int KeptRows();
// Those rows written on the normal screen in their colours, each with a
// line end.
void WriteKeptRows();

// --- The keys read from it (curses_input.cpp).

// At the take-over, after the terminal's modes: the escape delay, our key
// sequences defined in curses, the decoder afresh.
void StartInput();

} // namespace screen::present
