#pragma once
// Error handling: the interception of run-time errors, the run-time error
// texts, the one-line report that ends the program, and hexadecimal text.

#include <cstdint>

#include "runtime/runtime.h"

namespace errors {

// The program's own error codes.
inline constexpr std::uint16_t ErrHeader = 220;
inline constexpr std::uint16_t ErrNotDbase3 = 221;
inline constexpr std::uint16_t ErrRecordRead = 222;

// --- Interception

// A user routine of the interception: true resumes the program after the
// failed operation, false lets the run time end it.
using UserRoutine = bool (*)();

// Installs the interception and switches it on without a user routine.
// First of the program's own start-ups, right after the run time's.
void ErrorTrapInit();
// The installation itself; false, having changed nothing, when the run time
// offers no entry hook or the fault signals are not installed.
bool InstallErrorTrap();
// On: hook set, ErrorCode := 0, Routine the user routine. Off: hook removed;
// the division handler and the coprocessor watch stay. No effect when the
// interception is not installed.
void SetErrorTrap(bool on, UserRoutine routine);

extern bool TrapInstalled;
extern UserRoutine TrapRoutine;
extern volatile std::uint8_t CoprocessorSeen;

// --- Run-time error texts

extern runtime::BoundedString<255> ErrorMessage;
extern runtime::FarPointer ErrorAddress;
// The pending I/O result that RunErrorMessage fetched last: not 0 when the
// error it recorded came from a failed file operation.
extern std::uint16_t FileErrorCode;
// Start-up of the texts: ErrorMessage empty, ErrorAddress nil, FileErrorCode
// 0, the trap on with RunErrorMessage.
void RunErrorMessageInit();
// The user routine: clears the pending I/O result (keeping it in
// FileErrorCode), sets ErrorMessage from ErrorCode and ErrorAddress from
// FaultAddress, returns true.
bool RunErrorMessage();

// --- The report

// Screen state owned by the browser, which sets it as it takes over the
// screen; ReportError reads it to put the screen right before the message.
extern bool ScreenInitialised;
extern std::uint8_t SavedAttr;
extern std::uint16_t SavedVideoMode;
extern runtime::BoundedString<255> BlankLine;

// The table's name as the user typed it, for the reason line of a report
// (see ReportError); empty, the start value, gives none.
extern runtime::BoundedString<runtime::MaxPath> FileNameAsTyped;

// Why the table's contents were refused, for the reason line after
// ErrHeader or ErrNotDbase3 ("the file is empty", "field 3 (PRICE) runs
// past the record's 40 bytes"): set by the check that failed, right before
// its ReportError; empty, the start value, gives none.
extern runtime::BoundedString<160> ContentReason;

// How ReportError gives its line. Screen, the default: before the take-over
// a line end and the line on standard error (the banner above it stays on
// standard output), nothing done to the screen but the cursor shown; after
// the take-over as the design does, on the screen put right, and the reason
// line on standard error once the terminal has been given back. Both stay
// silent while an I/O result is pending, as standard output does.
// ErrorLine, for a mode whose standard output carries data (--csv): the one
// line "tabl: " + the same text (with the same " at address SSSS:OOOO" when
// an address is known) + "\n" on standard error, then the reason line,
// nothing on standard output and nothing done to the screen.
enum class ReportForm : std::uint8_t { Screen, ErrorLine };
extern ReportForm ReportStyle;

// Returns at once when Code is 0. Otherwise writes the code's one line of
// text (with " at address SSSS:OOOO" when an address is known) in the form
// ReportStyle says, and ends the program with exit code 1. When Code came
// from a failed file operation (it is FileErrorCode) and FileNameAsTyped is
// not empty, the reason line "tabl: " + FileNameAsTyped + ": " + the
// system's reason (runtime::FailureReason) + "\n" follows on standard error;
// after ErrHeader and ErrNotDbase3 the reason is ContentReason, when set.
void ReportError(std::uint16_t code);

// --- Hexadecimal text, built in place in the caller's string.
void HexByte(std::uint8_t value, runtime::BoundedString<2>& result);
void HexWord(std::uint16_t value, runtime::BoundedString<4>& result);
void HexPointer(runtime::FarPointer value, runtime::BoundedString<9>& result);

} // namespace errors
