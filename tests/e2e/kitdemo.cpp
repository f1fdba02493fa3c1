// The kit's demonstration program for the end-to-end tests: takes over the
// terminal, draws cells in several attributes and code page 437 glyphs,
// echoes each key word in hexadecimal, and ends in each of the three ways.
//   kitdemo          Esc keeps the page, q clears, x restores, k crashes
//   kitdemo --echo   every key is echoed; only F10 ends (keeping the page)
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "runtime/runtime.h"
#include "screen/screen.h"

namespace {

constexpr std::uint16_t F10Key = 0x4400;
constexpr std::uint8_t KeyRow = 10;

struct Sample {
    std::uint8_t Attr;
    const char* Text;
};
// Row 2: ten columns of each attribute, from column 1 on.
constexpr std::array<Sample, 6> Samples = {{
    {0x1E, " 1E yl/bl "},
    {0x30, " 30 bk/cy "},
    {0x2F, " 2F wh/gr "},
    {0x36, " 36 br/cy "},
    {0x3E, " 3E yl/cy "},
    {0x07, " 07 deflt "},
}};

void Draw(bool echo) {
    screen::CurrentAttr = 0x1E;
    screen::ClearViewport();
    screen::PutText("Kit demo: full screen", 1, 1, 0x30);
    for (std::size_t i = 0; i < Samples.size(); ++i)
        screen::PutText(Samples[i].Text, 2, static_cast<std::uint8_t>(1 + 10 * i), Samples[i].Attr);
    screen::PutText("Glyphs: \x10\x11\x18\x19\x1A\x1B\xBA\xC9\xCD\xBB\xB0\xB1\xB2\xDB\x82\xE1", 3,
                    1, 0x1E);
    char pid[32];
    std::snprintf(pid, sizeof pid, "PID %d", static_cast<int>(::getpid()));
    screen::PutText(pid, 4, 1, 0x1E);
    screen::PutText(echo ? "Echo mode: F10 ends" : "Esc keep  q clear  x restore  k crash", 5, 1,
                    0x3E);
    std::array<std::uint8_t, 4> flex = {0x36, 0x3E, 0x07, 0x07};
    screen::PutFlexText(" Keys: \x01<Esc>\x01 \x01Q\x01 ", 24, 1, flex);
}

void ShowKey(std::uint16_t key, int count) {
    char line[40];
    std::snprintf(line, sizeof line, "KEY #%d = %04X  ", count, key);
    screen::PutText(line, KeyRow, 1, 0x1E);
}

} // namespace

int main(int argc, char** argv) {
    runtime::Initialise(argc, argv);
    screen::Initialise();
    bool echo = argc > 1 && std::strcmp(argv[1], "--echo") == 0;
    runtime::WriteLn();
    runtime::WriteLn("Kit demo banner \x10\xBA\x82");
    runtime::WriteLn();
    if (!screen::TakeOver()) {
        runtime::WriteLn("Needs a terminal.");
        runtime::Halt(1);
    }
    // The start screen, as the program keeps it for its "x" ending.
    const auto savedRow = static_cast<std::uint8_t>(screen::CursorRow() - 1);
    screen::RegionBuffer start = nullptr;
    bool saved = screen::SaveRegion(1, 1, screen::ScreenCols, screen::ScreenRows, true, start);
    screen::HideCursor();
    Draw(echo);
    for (int count = 1;; ++count) {
        std::uint16_t key = screen::ReadKeyCode();
        ShowKey(key, count);
        if (echo) {
            if (key != F10Key)
                continue;
            screen::SetEnding(screen::Ending::Keep);
            break;
        }
        char c = static_cast<char>(key & 0xFF);
        if (c == 0x1B) {
            screen::SetEnding(screen::Ending::Keep);
            screen::MoveCursor(1, 12);
            break;
        }
        if (c == 'q') {
            screen::SetEnding(screen::Ending::Clear);
            break;
        }
        if (c == 'x') {
            if (saved) {
                screen::RestoreRegion(1, 1, screen::ScreenCols, screen::ScreenRows, true, start);
                screen::MoveCursor(1, savedRow);
            }
            screen::SetEnding(screen::Ending::Restore);
            break;
        }
        if (c == 'k') {
            // A real fault with the screen taken over; not a null pointer, so
            // that the sanitizer builds see the fault itself.
            volatile std::uintptr_t nowhere = 16;
            *reinterpret_cast<volatile int*>(nowhere) = 1;
        }
    }
    screen::ShowNormalCursor();
    runtime::Halt(0);
}
