// The kit's demonstration program for the end-to-end tests: takes over the
// terminal, draws cells in several attributes and code page 437 glyphs,
// echoes each key word in hexadecimal with its character, and ends in each
// of the three ways.
//   kitdemo          Esc keeps the page, q clears, x restores, k crashes
//   kitdemo --echo   every key is echoed; only F10 ends (keeping the page)
//   kitdemo --prompt a long search that polls for keys between its steps,
//                    with a prompt on the last row that the typed
//                    characters go into; F2 turns typed paste on and off;
//                    only F10 ends (keeping the page)
#include <poll.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "runtime/runtime.h"
#include "screen/screen.h"

namespace {

constexpr std::uint16_t F10Key = 0x4400;
constexpr std::uint16_t F2Key = 0x3C00;
constexpr std::uint8_t KeyRow = 10;
constexpr std::uint8_t PollRow = 11;
constexpr std::uint8_t LatencyRow = 12;
constexpr std::uint8_t PasteRow = 13;
constexpr std::uint8_t PromptRow = screen::DesignRows;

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

enum class Mode { Endings, Echo, Prompt };

void Draw(Mode mode) {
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
    const char* help = mode == Mode::Echo     ? "Echo mode: F10 ends"
                       : mode == Mode::Prompt ? "Prompt mode: F2 paste, F10 ends"
                                              : "Esc keep  q clear  x restore  k crash";
    screen::PutText(help, 5, 1, 0x3E);
    std::array<std::uint8_t, 4> flex = {0x36, 0x3E, 0x07, 0x07};
    screen::PutFlexText(" Keys: \x01<Esc>\x01 \x01Q\x01 ", 24, 1, flex);
}

void ShowKey(std::uint16_t key, int count) {
    char line[48];
    std::snprintf(line, sizeof line, "KEY #%d = %04X U+%04X  ", count, key,
                  static_cast<unsigned>(screen::KeyCharacter()));
    screen::PutText(line, KeyRow, 1, 0x1E);
}

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The prompt's text as glyphs, wide characters as their two halves.
struct Prompt {
    screen::GlyphString<70> Text;

    void Add(char32_t c) {
        int width = screen::CharWidth(c);
        std::size_t n = Text.Size();
        if (width == 0 && n > 0 && Text[n - 1].Mark == 0) {
            Text[n - 1].Mark = c;
        } else if (width > 0 && n + static_cast<std::size_t>(width) <= Text.Capacity()) {
            Text.SetLength(n + static_cast<std::size_t>(width));
            Text[n] = {c, 0, static_cast<std::uint8_t>(width)};
            if (width == 2)
                Text[n + 1] = {c, 0, 0};
        }
    }

    void Show() const {
        screen::PutText("Find: ", PromptRow, 1, 0x70);
        screen::PutGlyphs(Text, PromptRow, 7, 0x70);
    }
};

// The search: steps of about a millisecond, a poll for a key between them.
// Shows how many polls found no key and the longest of those, and for each
// key how long after its first byte had come it was given.
void PromptLoop() {
    Prompt prompt;
    prompt.Show();
    bool pasteTyped = false;
    screen::PutText("PASTE: DROPPED", PasteRow, 1, 0x1E);
    long long empty = 0;
    long long longest = 0;
    bool pending = false; // a byte has come that no key has taken yet
    Clock::time_point came{};
    for (int count = 1;;) {
        ::usleep(1000);
        pollfd in{};
        in.fd = STDIN_FILENO;
        in.events = POLLIN;
        if (!pending && ::poll(&in, 1, 0) == 1) {
            pending = true;
            came = Clock::now();
        }
        Clock::time_point start = Clock::now();
        std::uint16_t key = screen::PollKeyCode(0);
        if (key == 0) {
            long long took = MsSince(start);
            longest = took > longest ? took : longest;
            if (++empty % 50 == 0) { // shown at every 50th
                char line[64];
                std::snprintf(line, sizeof line, "EMPTY POLLS: %lld  LONGEST: %lld MS  ", empty,
                              longest);
                screen::PutText(line, PollRow, 1, 0x1E);
            }
            continue;
        }
        char line[40];
        if (pending)
            std::snprintf(line, sizeof line, "LATENCY: %lld MS  ", MsSince(came));
        else
            std::snprintf(line, sizeof line, "LATENCY: -  ");
        screen::PutText(line, LatencyRow, 1, 0x1E);
        pending = false;
        ShowKey(key, count++);
        char32_t c = screen::KeyCharacter();
        if (key == F10Key)
            break;
        if (key == F2Key) {
            pasteTyped = !pasteTyped;
            screen::SetPasteTyped(pasteTyped);
            screen::PutText(pasteTyped ? "PASTE: TYPED  " : "PASTE: DROPPED", PasteRow, 1, 0x1E);
        } else if (c >= 0x20 && c != 0x7F) {
            prompt.Add(c);
            prompt.Show();
        }
    }
    screen::SetEnding(screen::Ending::Keep);
}

} // namespace

int main(int argc, char** argv) {
    runtime::Initialise(argc, argv);
    screen::Initialise();
    Mode mode = Mode::Endings;
    if (argc > 1 && std::strcmp(argv[1], "--echo") == 0)
        mode = Mode::Echo;
    if (argc > 1 && std::strcmp(argv[1], "--prompt") == 0)
        mode = Mode::Prompt;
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
    Draw(mode);
    for (int count = 1; mode != Mode::Prompt; ++count) {
        std::uint16_t key = screen::ReadKeyCode();
        ShowKey(key, count);
        if (mode == Mode::Echo) {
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
    if (mode == Mode::Prompt)
        PromptLoop();
    screen::ShowNormalCursor();
    runtime::Halt(0);
}
