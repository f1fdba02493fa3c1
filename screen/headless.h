#pragma once
// The headless presenter's controls, for tests: the scripted key queue and
// the terminal that is not there.

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "screen/screen.h"

namespace screen::headless {

// Appends key words to the queue that ReadKeyCode and PollKeyCode take
// from; KeyCharacter gives each word's character (0 for
// OtherCharacterKey). When the queue is empty ReadKeyCode returns Esc
// (EscWord), so that a test that forgot its end key ends instead of
// hanging; PollKeyCode returns 0.
void PushKeys(std::initializer_list<std::uint16_t> keys);
// Appends each character of Text as the key a terminal gives for it typed:
// the word of its code page 437 byte, or OtherCharacterKey when the page
// lacks it; KeyCharacter gives the character when the key is read.
void PushText(std::u32string_view text);
// Queues a resize of the terminal to Cols x Rows: with --fit the grid
// follows it and ReadKeyCode gives ResizeKey (one for a run of resizes);
// without, nothing is read for it.
void PushResize(int cols, int rows);
// The size of the terminal that is not there (80 x 25 by default), which
// the grid takes at the take-over with --fit.
void SetTerminalSize(int cols, int rows);
void ClearKeys();
// A function ReadKeyCode calls when the queue is empty, before it gives
// Esc: it may queue more keys, so that a script hands its keys out only as
// they are asked for (the fuzzer's record view). PollKeyCode never calls
// it; ClearKeys keeps it. Null, the default, for none.
void SetRefill(void (*refill)());
// Keys still queued.
int PendingKeys();
// Whether SetPasteTyped last asked for pasted text to be typed (false at
// every Initialise).
bool PasteTyped();

// The video mode the headless "adapter" reports at start-up and after
// RefreshVideoState (3 by default); SetVideoMode changes it as on a PC.
void SetAdapterMode(std::uint16_t mode);

// Whether TakeOver finds a terminal (true by default).
void SetHasTerminal(bool present);

// Whether the screen was taken over, and the ending chosen for the end.
bool TakenOver();
// The ending SetEnding chose (Restore until it is called).
Ending ChosenEnding();

} // namespace screen::headless
