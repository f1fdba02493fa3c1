// The kit's start-up, the console driver that carries standard output, the
// take-over, the key wait and poll and the exit procedure that gives the
// terminal back.
#include "screen/screen.h"

#include <algorithm>

#include "runtime/runtime.h"
#include "screen/present.h"

namespace screen {

Ending ChosenEnding = Ending::Restore;

namespace {

constexpr std::uint8_t BlinkBit = 0x80;

bool Chained = false;
runtime::ExitProcedure PreviousExitProc = nullptr;

void LineFeed() {
    if (Cursor.Row < Window.Y2)
        ++Cursor.Row;
    else
        ScrollRegionUp(static_cast<std::uint8_t>(Window.X1), static_cast<std::uint8_t>(Window.Y1),
                       static_cast<std::uint8_t>(Window.X2), static_cast<std::uint8_t>(Window.Y2),
                       1);
}

// One byte of console output at the cursor, as the PC's teletype output does.
void ConsoleByte(std::uint8_t b) {
    switch (b) {
    case '\r':
        Cursor.Col = Window.X1;
        return;
    case '\n':
        LineFeed();
        return;
    case '\b':
        if (Cursor.Col > Window.X1)
            --Cursor.Col;
        return;
    case 0x07:
        // Outside full screen the bell went out with the terminal text.
        if (present::TakenOver())
            present::Bell();
        return;
    default:
        break;
    }
    PutText(std::string_view(reinterpret_cast<const char*>(&b), 1),
            static_cast<std::uint8_t>(Cursor.Row), static_cast<std::uint8_t>(Cursor.Col),
            CurrentAttr);
    if (++Cursor.Col > Window.X2) {
        Cursor.Col = Window.X1;
        LineFeed();
    }
}

// Standard output. Outside full screen it is terminal text as well, so that
// the grid holds the banner's rows as a PC's screen would.
void ConsoleDriver(std::string_view bytes) {
    if (!present::TakenOver())
        present::WriteText(bytes);
    for (char c : bytes)
        ConsoleByte(static_cast<std::uint8_t>(c));
}

// Gives the terminal back at every end of the program; in a signal handler
// only through the async-signal-safe way.
void KitExitProc() {
    runtime::ExitProc = PreviousExitProc;
    if (!present::TakenOver())
        return;
    if (runtime::InSignalContext())
        present::EmergencyGiveBack();
    else
        present::GiveBack(ChosenEnding);
}

} // namespace

void Initialise() {
    present::Start();
    ScreenCols = DesignCols;
    ScreenRows = DesignRows;
    FitsTerminal = false;
    std::fill_n(Grid.begin(), ScreenCols * ScreenRows, Cell{});
    Window = {};
    Cursor = {};
    CursorShape shape = NormalCursorShape(present::AdapterMode(), ScreenRows);
    Cursor.StartLine = shape.StartLine;
    Cursor.EndLine = shape.EndLine;
    CurrentAttr = Grid[0].Attr & ~BlinkBit;
    VideoMode = present::AdapterMode();
    UseBiosScroll = true;
    ChosenEnding = Ending::Restore;
    Counts = {};
    runtime::SetOutputDriver(ConsoleDriver);
    // Chained once; again only when the run time's chain was started afresh.
    if (!Chained || runtime::ExitProc == nullptr) {
        if (runtime::ExitProc != KitExitProc) {
            PreviousExitProc = runtime::ExitProc;
            runtime::ExitProc = KitExitProc;
        }
        Chained = true;
    }
}

bool TakeOver() {
    return present::TakenOver() || present::TakeOver();
}

void SetEnding(Ending ending) {
    ChosenEnding = ending;
}

std::uint16_t ReadKeyCode() {
    present::Frame();
    return present::ReadKey(-1);
}

std::uint16_t PollKeyCode(int waitMs) {
    present::Frame();
    return present::ReadKey(waitMs < 0 ? 0 : waitMs);
}

char32_t KeyCharacter() {
    return present::KeyCharacter();
}

void SetPasteTyped(bool typed) {
    present::SetPasteTyped(typed);
}

} // namespace screen
