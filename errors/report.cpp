// The one-line report that ends the program after a failure, the line of
// the system's reason after a failed file operation, and the screen state
// the report needs to put the screen right first.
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
runtime::BoundedString<runtime::MaxPath> FileNameAsTyped;
runtime::BoundedString<160> ContentReason;
ReportForm ReportStyle = ReportForm::Screen;

namespace {

inline constexpr std::string_view LineStart = "tabl: ";

// The report's lines: the message, and the reason line with the name.
using ReportLines = runtime::BoundedString<runtime::MaxPath + 512>;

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

// ErrorMessage, with " at address SSSS:OOOO" when an address is known.
void AppendMessage(ReportLines& lines) {
    lines.Append(ErrorMessage);
    if (!ErrorAddress.IsNil()) {
        runtime::BoundedString<9> hex;
        HexPointer(ErrorAddress, hex);
        lines.Append(" at address ");
        lines.Append(hex);
    }
}

// "tabl: NAME: reason" and its line end, when Code came from a failed file
// operation on the table whose name is known, or is a refusal of its header
// that said why (ContentReason); otherwise nothing. The design's record read
// error gives none.
void AppendReasonLine(std::uint16_t code, ReportLines& lines) {
    if (FileNameAsTyped.Empty())
        return;
    runtime::SystemErrorString system;
    std::string_view reason;
    if ((code == ErrHeader || code == ErrNotDbase3) && !ContentReason.Empty()) {
        reason = ContentReason.View();
    } else if (code == FileErrorCode) {
        runtime::FailureReason(system);
        reason = system.View();
    }
    if (reason.empty())
        return;
    lines.Append(LineStart);
    lines.Append(FileNameAsTyped);
    lines.Append(": ");
    lines.Append(reason);
    lines.Append('\n');
}

// The report as a program's error line on standard error, written at once.
[[noreturn]] void ReportErrorLine(std::uint16_t code) {
    ReportLines lines{LineStart};
    AppendMessage(lines);
    lines.Append('\n');
    AppendReasonLine(code, lines);
    runtime::WriteStandardError(lines);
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
        ReportErrorLine(code);
    screen::CurrentAttr = SavedAttr;
    // While a result is pending standard output says nothing, and the
    // report keeps to the same rule on standard error.
    const bool silent = runtime::PendingIOResult() != 0;
    ReportLines lines;
    if (ScreenInitialised) {
        RestoreScreen();
        AppendMessage(lines);
        runtime::WriteLn(lines);
        // Standard error is the terminal too: the reason waits until the
        // terminal has been given back, below the page kept there.
        lines.Assign({});
        AppendReasonLine(code, lines);
        if (!silent)
            runtime::SetClosingLine(lines);
    } else if (!silent) {
        // Below the banner, as a line end and the line: on a terminal the
        // same rows as ever, and a standard output sent elsewhere keeps
        // the banner alone.
        lines.Append('\n');
        AppendMessage(lines);
        lines.Append('\n');
        AppendReasonLine(code, lines);
        runtime::WriteStandardError(lines);
    }
    screen::ShowNormalCursor();
    runtime::Halt(1);
}

} // namespace errors
