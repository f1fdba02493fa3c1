// The console driver (standard output on the grid), the take-over, the
// endings, the key wait and the kit's exit procedure.
#include <string>

#include "screen/present.h"
#include "screen_fixture.h"

namespace {

using screen::readback::AttrAt;
using screen::readback::CharAt;
using screen::readback::DumpAttrs;
using screen::readback::DumpText;
using screen_test::FillRows;
using screen_test::ScreenTest;

std::string Row(int row) {
    return DumpText(row, row);
}

// s may be at most 80 bytes long, because the number of blanks is an unsigned subtraction. "abc"
// gets 77 blanks and then the newline with which DumpText ends a row.
std::string Padded(const std::string& s) {
    return s + std::string(80 - s.size(), ' ') + "\n";
}

TEST_F(ScreenTest, OutputGoesToTheCursorInCurrentAttr) {
    screen::CurrentAttr = 0x1E;
    // The calls continue from one cursor: "ab" fills columns 1 and 2, "c" column 3, and the line
    // end moves to row 2, where "d" leaves the cursor in column 2.
    runtime::Write("ab");
    runtime::WriteLn("c");
    runtime::Write("d");
    EXPECT_EQ(Row(1), Padded("abc"));
    EXPECT_EQ(Row(2), Padded("d"));
    EXPECT_EQ(DumpAttrs(1), "1-3:1E 4-80:07");
    EXPECT_EQ(screen::CursorRow(), 2);
    EXPECT_EQ(screen::CursorColumn(), 2);
}

TEST_F(ScreenTest, ControlBytesMoveTheCursorAndTakeNoCell) {
    struct Case {
        std::string out;
        std::string row1, row2;
        int col, row;
    };
    // A line feed moves down without returning to column 1, so X lands in column 4 of row 2 and
    // the cursor ends in column 5. A carriage return does the opposite: X replaces the a, while b
    // and c stay.
    const Case cases[] = {
        {"abc\rX", "Xbc", "", 2, 1},
        {"abc\nX", "abc", "   X", 5, 2},
        {"abc\bX", "abX", "", 4, 1},
        {"\b\bX", "X", "", 2, 1}, // backspace stops at the left edge
        {"ab\x07"
         "c",
         "abc", "", 4, 1},            // the bell takes no cell
        {"abc\b\b", "abc", "", 2, 1}, // backspace does not erase
    };
    for (const Case& c : cases) {
        static char arg0[] = "t";
        static char* argv[] = {arg0, nullptr};
        // Both start-ups run per case, since the expected rows and positions assume a blank grid
        // with the cursor at the upper left. argv is static so that it stays valid after the loop
        // body ends.
        runtime::Initialise(1, argv);
        screen::Initialise();
        runtime::Write(c.out);
        EXPECT_EQ(Row(1), Padded(c.row1)) << "out=" << c.out.size() << " " << c.row1;
        EXPECT_EQ(Row(2), Padded(c.row2)) << c.row1;
        EXPECT_EQ(screen::CursorColumn(), c.col) << c.row1;
        EXPECT_EQ(screen::CursorRow(), c.row) << c.row1;
    }
}

TEST_F(ScreenTest, OutputWrapsAndScrollsWithinTheWindow) {
    FillRows();
    screen::SetViewport(11, 5, 20, 7); // 10 columns, 3 rows
    screen::CurrentAttr = 0x4E;
    runtime::Write("0123456789ab"); // wraps after 10 cells
    EXPECT_EQ(CharAt(5, 20), '9');
    EXPECT_EQ(CharAt(6, 11), 'a');
    EXPECT_EQ(CharAt(6, 21), 'F'); // beside the window: untouched
    // The window holds ten digits in its first row and "ab" in its second. This line end goes to
    // the third row, where "x" is written; the scroll then moves "ab" to screen row 5 and "x" to
    // row 6.
    runtime::WriteLn();
    runtime::WriteLn("x");
    runtime::Write("y"); // past the last row: the window scrolls up by one
    EXPECT_EQ(screen::readback::Counters().Scrolls, 1u);
    EXPECT_EQ(CharAt(5, 11), 'a');
    EXPECT_EQ(CharAt(6, 11), 'x');
    EXPECT_EQ(CharAt(7, 11), 'y');
    EXPECT_EQ(CharAt(7, 12), ' ');
    EXPECT_EQ(AttrAt(7, 12), 0x4E); // the freed row is blank in CurrentAttr
    EXPECT_EQ(CharAt(4, 11), 'D');  // rows above and below the window stay
    EXPECT_EQ(CharAt(8, 11), 'H');
    EXPECT_EQ(CharAt(7, 10), 'G');
    EXPECT_EQ(screen::CursorRow(), 3);
    EXPECT_EQ(screen::CursorColumn(), 2);
}

TEST_F(ScreenTest, LineEndOnTheLastScreenRowScrollsTheScreen) {
    for (int i = 1; i <= 25; ++i)
        runtime::WriteLn("line " + std::to_string(i));
    EXPECT_EQ(Row(1), Padded("line 2"));
    EXPECT_EQ(Row(24), Padded("line 25"));
    EXPECT_EQ(Row(25), Padded(""));
    EXPECT_EQ(screen::CursorRow(), 25);
}

TEST_F(ScreenTest, BannerRowsAndTheirAttributeAreInTheGridBeforeTheTakeOver) {
    runtime::WriteLn();
    runtime::WriteLn("Tabulon v1.2");
    runtime::WriteLn("notice");
    runtime::WriteLn();
    EXPECT_FALSE(screen::headless::TakenOver());
    EXPECT_EQ(Row(2), Padded("Tabulon v1.2"));
    EXPECT_EQ(screen::CursorRow(), 5);
    runtime::BoundedString<255> attrs;
    screen::GetAttrs(1, screen::CursorRow() - 1, screen::CursorColumn(), attrs);
    EXPECT_EQ(attrs.View(), std::string("\x07"));
}

TEST_F(ScreenTest, TakeOverNeedsATerminal) {
    screen::headless::SetHasTerminal(false);
    EXPECT_FALSE(screen::TakeOver());
    EXPECT_FALSE(screen::headless::TakenOver());
    screen::headless::SetHasTerminal(true);
    EXPECT_TRUE(screen::TakeOver());
    EXPECT_TRUE(screen::headless::TakenOver());
    runtime::Write("full");
    EXPECT_EQ(Row(1), Padded("full"));
}

TEST_F(ScreenTest, SetEndingIsRecordedAndRestoreIsTheDefault) {
    EXPECT_EQ(screen::headless::ChosenEnding(), screen::Ending::Restore);
    for (auto e : {screen::Ending::Keep, screen::Ending::Clear, screen::Ending::Restore}) {
        screen::SetEnding(e);
        EXPECT_EQ(screen::headless::ChosenEnding(), e);
    }
    screen::SetEnding(screen::Ending::Keep);
    screen::Initialise();
    EXPECT_EQ(screen::headless::ChosenEnding(), screen::Ending::Restore);
}

TEST_F(ScreenTest, ReadKeyCodeTakesTheQueueThenEsc) {
    screen::headless::PushKeys({0x4800, 0x1071});
    EXPECT_EQ(screen::headless::PendingKeys(), 2);
    EXPECT_EQ(screen::ReadKeyCode(), 0x4800);
    EXPECT_EQ(screen::ReadKeyCode(), 0x1071);
    // With the queue empty the call returns 0x011B instead of waiting, so a test cannot hang on a
    // missing key.
    EXPECT_EQ(screen::ReadKeyCode(), 0x011B);
    EXPECT_EQ(screen::headless::PendingKeys(), 0);
}

TEST_F(ScreenTest, ExitProcedureGivesBackOnceAndIsChainedOnce) {
    screen::Initialise(); // a second start-up must not chain the kit again
    ASSERT_TRUE(screen::TakeOver());
    runtime::ExitProcedure kit = runtime::ExitProc;
    ASSERT_NE(kit, nullptr);
    // Clearing the chain head first means the last check sees what the procedure itself leaves
    // there. Had the second start-up stored the kit as its own predecessor, running it could put
    // it back.
    runtime::ExitProc = nullptr;
    kit();
    EXPECT_FALSE(screen::headless::TakenOver());
    EXPECT_NE(runtime::ExitProc, kit);
}

} // namespace
