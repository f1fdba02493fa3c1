// The run-time error texts and the user routine that turns an intercepted
// error into ErrorMessage and ErrorAddress.
#include "errors/errors.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace errors {

runtime::BoundedString<255> ErrorMessage;
runtime::FarPointer ErrorAddress;
std::uint16_t FileErrorCode = 0;

namespace {

struct CodedText {
    std::uint16_t Code;
    std::string_view Text;
};

constexpr std::array<CodedText, 39> RunErrorTexts{{
    {2, "File not found"},
    {3, "Path not found"},
    {4, "To many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk is write-protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay manager not installed"},
    {209, "Overlay file read error"},
}};

static_assert(RunErrorTexts.back().Code == 209, "every text of the table is filled in");

constexpr std::string_view UnknownErrorText = "Unknown Error";

constexpr std::string_view TextFor(std::uint16_t code) {
    for (const CodedText& entry : RunErrorTexts)
        if (entry.Code == code)
            return entry.Text;
    return UnknownErrorText;
}

} // namespace

void RunErrorMessageInit() {
    ErrorMessage.Assign({});
    ErrorAddress = {};
    FileErrorCode = 0;
    SetErrorTrap(true, RunErrorMessage);
}

// May run inside the divide-error handler: touches only its own globals and
// the pending result, and allocates nothing.
bool RunErrorMessage() {
    // Fetching clears the pending result; until it is clear, standard output
    // stays silent and the report would never be seen.
    FileErrorCode = runtime::IOResult();
    ErrorMessage.Assign(TextFor(runtime::ErrorCode));
    ErrorAddress = runtime::FaultAddress;
    return true;
}

} // namespace errors
