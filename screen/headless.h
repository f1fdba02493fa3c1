#pragma once
// The headless presenter's controls, for tests: the scripted key queue and
// the terminal that is not there.

#include <cstdint>
#include <initializer_list>

#include "screen/screen.h"

namespace screen::headless {

// Appends key words to the queue that ReadKeyCode takes from. When the
// queue is empty ReadKeyCode returns Esc (0x011B), so that a test that
// forgot its end key ends instead of hanging.
void PushKeys(std::initializer_list<std::uint16_t> keys);
void ClearKeys();
// Keys still queued.
int PendingKeys();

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
