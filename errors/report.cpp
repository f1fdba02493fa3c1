// The one-line report that ends the program after a failure, and the screen
// state it needs to put the screen right first.
#include "errors/errors.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "screen/screen.h"

namespace errors {

bool ScreenInitialised = false;
std::uint8_t SavedAttr = 0x07;
std::uint16_t SavedVideoMode = 0;
runtime::BoundedString<255> BlankLine;
ReportForm ReportStyle = ReportForm::Screen;

namespace {

struct ReportText {
    std::uint16_t Code;
    std::string_view Text;
};

// These texts win over whatever the run-time texts left in ErrorMessage.
constexpr std::array<ReportText, 10> ReportTexts{{
    {2, "File not found"},
    {3, "Path not found"},
    {6, "Invalid file handle"},
    {8, "Insufficient memory for Exec call"},
    {10, "Invalid environment"},
    {11, "Invalid format"},
    {18, "No available file handles"},
    {ErrHeader, "Error in database header."},
    {ErrNotDbase3, "Not a dBASE III database."},
    {ErrRecordRead, "Data record read error. Database possibly corrupt."},
}};

// Video mode, window, cursor and the two bottom rows, as the command line
// needs them; the page above stays.
void RestoreScreen() {
    if (SavedVideoMode != 0)
        screen::SetVideoMode(SavedVideoMode);
    screen::RefreshVideoState();
    screen::SetViewport(1, 1, static_cast<std::uint8_t>(screen::ScreenCols),
                        static_cast<std::uint8_t>(screen::ScreenRows));
    screen::MoveCursor(1, static_cast<std::uint8_t>(screen::ScreenRows));
    screen::PutText(BlankLine, static_cast<std::uint8_t>(screen::ScreenRows - 1), 1, SavedAttr);
    screen::PutText(BlankLine, static_cast<std::uint8_t>(screen::ScreenRows), 1, SavedAttr);
    // The page and the message line stay on the terminal's normal screen.
    screen::SetEnding(screen::Ending::Keep);
}

// The report as a program's error line on standard error, written at once.
[[noreturn]] void ReportErrorLine() {
    runtime::BoundedString<300> line{"tabl: "};
    line.Append(ErrorMessage);
    if (!ErrorAddress.IsNil()) {
        runtime::BoundedString<9> hex;
        HexPointer(ErrorAddress, hex);
        line.Append(" at address ");
        line.Append(hex);
    }
    line.Append('\n');
    runtime::WriteStandardError(line);
    runtime::Halt(1);
}

} // namespace

void ReportError(std::uint16_t code) {
    if (code == 0)
        return;
    for (const ReportText& entry : ReportTexts)
        if (entry.Code == code)
            ErrorMessage.Assign(entry.Text);
    if (ReportStyle == ReportForm::ErrorLine)
        ReportErrorLine();
    screen::CurrentAttr = SavedAttr;
    if (ScreenInitialised)
        RestoreScreen();
    else
        runtime::WriteLn();
    runtime::Write(ErrorMessage);
    if (!ErrorAddress.IsNil()) {
        runtime::BoundedString<9> hex;
        HexPointer(ErrorAddress, hex);
        runtime::Write(" at address ");
        runtime::Write(hex);
    }
    runtime::WriteLn();
    screen::ShowNormalCursor();
    runtime::Halt(1);
}

} // namespace errors
