// RunErrorMessage and its start-up: every text, the fallback, the address
// copied, and the pending I/O result cleared.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "errors/errors.h"
#include "errors_fixture.h"
#include "runtime/runtime.h"

namespace {

using errors_test::ErrorsTest;

// A run-time error code and the text RunErrorMessage must set for it.
struct TextCase {
    std::uint16_t Code;
    const char* Text;
};

// The texts are compared character for character. Codes 8, 10, 11 and 18 get the fallback here
// although ReportError has texts of its own for them. 0x0102 has 2 as its low byte, so comparing
// just that byte would wrongly give "File not found".
constexpr TextCase RunTimeTexts[] = {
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
    // Not in the table, the whole word compared: the fallback.
    {0, "Unknown Error"},
    {1, "Unknown Error"},
    {8, "Unknown Error"},
    {10, "Unknown Error"},
    {11, "Unknown Error"},
    {18, "Unknown Error"},
    {210, "Unknown Error"},
    {220, "Unknown Error"},
    {0x0102, "Unknown Error"},
    {0xFFFF, "Unknown Error"},
};

TEST_F(ErrorsTest, RunErrorMessageSetsTheTextAndAddressOfEveryCode) {
    for (const TextCase& c : RunTimeTexts) {
        // A text is already there, so a code that set none would be caught.
        errors::ErrorMessage.Assign("an earlier text that must go");
        runtime::ErrorCode = c.Code;
        // Each code gets an address of its own, so one left from the code before cannot match. The
        // cast keeps the low 16 bits: 0xFFFF * 3 is 0x2FFFD and becomes 0xFFFD.
        runtime::FaultAddress = {static_cast<std::uint16_t>(c.Code * 3), 0x0003};
        EXPECT_TRUE(errors::RunErrorMessage()) << "code=" << c.Code;
        EXPECT_EQ(errors::ErrorMessage.View(), c.Text) << "code=" << c.Code;
        EXPECT_EQ(errors::ErrorAddress, runtime::FaultAddress) << "code=" << c.Code;
        EXPECT_EQ(runtime::ErrorCode, c.Code) << "code=" << c.Code;
        // No file operation failed: nothing was pending.
        EXPECT_EQ(errors::FileErrorCode, 0) << "code=" << c.Code;
    }
}

TEST_F(ErrorsTest, RunErrorMessageClearsThePendingResult) {
    runtime::File f;
    runtime::OpenFile(f, "/nonexistent-tabl-dir/none.dbf", ".DBF");
    // PendingIOResult only looks: the result is still there for the next line and for
    // RunErrorMessage to fetch.
    ASSERT_NE(runtime::PendingIOResult(), 0);
    // CheckIO is not called here, so the code it would pass on is set by hand. The directory does
    // not exist, hence 3 and "Path not found".
    runtime::ErrorCode = runtime::PendingIOResult();
    errors::RunErrorMessage();
    EXPECT_EQ(runtime::PendingIOResult(), 0);
    EXPECT_EQ(errors::ErrorMessage.View(), "Path not found");
    EXPECT_EQ(errors::FileErrorCode, 3) << "the result fetched is kept";
}

TEST_F(ErrorsTest, StartUpClearsTheTextsAndPutsTheRoutineOn) {
    // The interception has to come first, because RunErrorMessageInit puts its routine on only
    // when TrapInstalled is set.
    errors::ErrorTrapInit();
    ASSERT_TRUE(errors::TrapInstalled);
    // Stale values go in after the first start-up, so it must be RunErrorMessageInit that clears
    // them.
    errors::ErrorMessage.Assign("old");
    errors::ErrorAddress = {1, 2};
    errors::FileErrorCode = 5;
    runtime::ErrorCode = 5;
    errors::RunErrorMessageInit();
    EXPECT_EQ(errors::FileErrorCode, 0);
    EXPECT_TRUE(errors::ErrorMessage.Empty());
    EXPECT_TRUE(errors::ErrorAddress.IsNil());
    EXPECT_EQ(runtime::ErrorCode, 0);
    EXPECT_EQ(errors::TrapRoutine, &errors::RunErrorMessage);
    EXPECT_NE(runtime::GetEntryHook(), nullptr);
}

TEST_F(ErrorsTest, StartUpWithoutTheInterceptionLeavesTheRoutineOut) {
    // With the hooks withdrawn the interception cannot be installed. The start-up must then leave
    // TrapRoutine empty but still clear the texts. The fixture's reset gives the hooks back
    // afterwards.
    runtime::WithdrawHooksForTest(true);
    errors::ErrorTrapInit();
    errors::RunErrorMessageInit();
    EXPECT_FALSE(errors::TrapInstalled);
    EXPECT_EQ(errors::TrapRoutine, nullptr);
    EXPECT_EQ(runtime::GetEntryHook(), nullptr);
    EXPECT_TRUE(errors::ErrorMessage.Empty());
    EXPECT_TRUE(errors::ErrorAddress.IsNil());
}

// With the trap on, CheckIO returns to its caller after a failed open instead of ending the
// program, and the code, text and address are already set by then.
TEST_F(ErrorsTest, MissingFileComesBackAfterTheCheckWithItsText) {
    errors_test::StartErrors();
    runtime::File f;
    for (const char* name : {"/tmp/tabl-no-such-table-here", "/nonexistent-tabl-dir/t.dbf"}) {
        // Cleared for each name, so the code checked below comes from this open and not from the
        // one before.
        runtime::ErrorCode = 0;
        runtime::OpenFile(f, name, ".DBF");
        runtime::CheckIO();
        // /tmp exists and only the file is missing, which gives 2; in the other name the directory
        // itself is missing, which gives 3.
        std::uint16_t expected = std::string(name).starts_with("/tmp") ? 2 : 3;
        EXPECT_EQ(runtime::ErrorCode, expected) << name;
        EXPECT_EQ(errors::ErrorMessage.View(), expected == 2 ? "File not found" : "Path not found")
            << name;
        EXPECT_FALSE(errors::ErrorAddress.IsNil()) << name;
        EXPECT_EQ(errors::ErrorAddress, runtime::FaultAddress) << name;
        // The routine has fetched the result, so a later CheckIO does not meet the same failure
        // again.
        EXPECT_EQ(runtime::PendingIOResult(), 0) << name;
    }
}

} // namespace
