#pragma once
// The browser: the program entry, the start-up, the one browsing run and
// its key loop. Tests drive BrowseMain against the headless screen.

namespace browser {

// The program entry: the start-ups in their order (run time, interception,
// run-time texts, screen kit, browser), BrowseMain, then the end with exit
// code 0. Does not return.
[[noreturn]] void ProgramEntry(int argc, char** argv);

// The browser's own initialisation: scrolling without the BIOS service, the
// dash and blank lines, the banner check.
void Initialise();

// The whole run: banner, command line, table, take-over, key loop and
// shut-down. Returns after an exit key; every failure ends the program.
void BrowseMain();

} // namespace browser
