// The grid operations: text, attributes, scrolling, the window, the cursor,
// video modes, the cursor shape and the saved regions.
#include <array>
#include <string>
#include <vector>

#include "screen/present.h"
#include "screen_fixture.h"

namespace {

using screen::readback::AttrAt;
using screen::readback::CharAt;
using screen::readback::DumpAttrs;
using screen_test::Fill;
using screen_test::FillRows;
using screen_test::ScreenTest;

// Which columns of a row hold Text after writing it at Col: every other
// cell of the row keeps its blank.
std::string RowAfter(int col, const std::string& text) {
    // Text running past either edge loses those bytes while the rest keeps its place: RowAfter(0,
    // "zabc") drops the z and puts "abc" in columns 1 to 3.
    std::string row(80, ' ');
    for (std::size_t i = 0; i < text.size(); ++i) {
        int c = col + static_cast<int>(i);
        if (c >= 1 && c <= 80)
            row[c - 1] = text[i];
    }
    return row;
}

std::string RowText(int row) {
    std::string s;
    for (int c = 1; c <= 80; ++c)
        s += static_cast<char>(CharAt(row, c));
    return s;
}

TEST_F(ScreenTest, InitialiseStartsBlankWithWholeScreenWindow) {
    // Text, window and attribute are changed first, so that the checks below fail if Initialise
    // leaves one of them as it was.
    screen::PutText("junk", 5, 5, 0x4F);
    screen::SetViewport(10, 10, 20, 20);
    screen::CurrentAttr = 0x1E;
    screen::Initialise();
    EXPECT_EQ(DumpAttrs(5), "1-80:07");
    EXPECT_EQ(CharAt(5, 5), ' ');
    auto w = screen::readback::Window();
    // CursorX and CursorY count from the screen's corner, unlike CursorColumn and CursorRow, which
    // count from the window's.
    EXPECT_EQ(std::vector<int>({w.X1, w.Y1, w.X2, w.Y2, w.CursorX, w.CursorY}),
              std::vector<int>({1, 1, 80, 25, 1, 1}));
    EXPECT_EQ(screen::CurrentAttr, 0x07);
    EXPECT_EQ(screen::VideoMode, 3);
    EXPECT_TRUE(screen::UseBiosScroll);
    EXPECT_EQ(screen::readback::Counters().CellWrites, 0u);
}

TEST_F(ScreenTest, InitialiseReadsTheAdapterMode) {
    screen::headless::SetAdapterMode(7);
    screen::Initialise();
    EXPECT_EQ(screen::VideoMode, 7);
}

TEST(PutText, WritesEveryByteAndClipsAtTheEdges) {
    struct Case {
        int row, col;
        std::string text;
    };
    // The text on row 25 keeps "abcde" in columns 76 to 80, and the one starting in column 0 loses
    // its first byte. The bytes 0x10 and 0x11 take a cell like any other.
    const Case cases[] = {
        {1, 1, "hello"}, {25, 76, "abcdefgh"},         {3, 80, "xy"},
        {4, 0, "zabc"},  {5, 1, std::string(80, 'q')}, {6, 79, "\x10\x11"},
        {7, 10, ""},
    };
    for (const Case& c : cases) {
        static char arg0[] = "t";
        static char* argv[] = {arg0, nullptr};
        // This test has no fixture and its cases need a blank grid, so both start-ups run by hand
        // for each of them.
        runtime::Initialise(1, argv);
        screen::Initialise();
        screen::PutText(c.text, static_cast<std::uint8_t>(c.row), static_cast<std::uint8_t>(c.col),
                        0x1E);
        std::string expect = RowAfter(c.col, c.text);
        EXPECT_EQ(RowText(c.row), expect) << "row=" << c.row << " col=" << c.col;
        for (int col = 1; col <= 80; ++col) {
            bool written = col >= c.col && col < c.col + static_cast<int>(c.text.size());
            EXPECT_EQ(AttrAt(c.row, col), written ? 0x1E : 0x07)
                << "row=" << c.row << " col=" << col << " text=" << c.text;
        }
        EXPECT_EQ(RowText(c.row == 1 ? 2 : c.row - 1), std::string(80, ' '))
            << "neighbour row touched, row=" << c.row;
    }
}

TEST_F(ScreenTest, PutTextOffTheScreenWritesNothing) {
    for (int row : {0, 26, 255})
        screen::PutText("abc", static_cast<std::uint8_t>(row), 1, 0x4E);
    // Column 0 is left out, since a text starting there still has bytes that land on the screen.
    for (int col : {81, 200, 255})
        screen::PutText("abc", 1, static_cast<std::uint8_t>(col), 0x4E);
    EXPECT_EQ(screen::readback::Counters().CellWrites, 0u);
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(DumpAttrs(row), "1-80:07") << "row=" << row;
}

TEST_F(ScreenTest, PutCharsKeepsTheAttributes) {
    screen::PutText(std::string(80, ' '), 3, 1, 0x30);
    screen::PutText("    ", 3, 10, 0x4F);
    // Columns 9 to 14 cross both edges of the 4F stretch, so an attribute carried along or reset
    // would show in the dump.
    screen::PutChars("abcdef", 3, 9);
    EXPECT_EQ(RowText(3), RowAfter(9, "abcdef"));
    EXPECT_EQ(DumpAttrs(3), "1-9:30 10-13:4F 14-80:30");
}

TEST(PutFlexText, SwitchBytesTakeNoCellAndSwitchBack) {
    // Entry 0 is the plain attribute; the bytes 1, 2 and 3 switch to entries 1, 2 and 3, and the
    // same byte again switches back to entry 0.
    const std::array<std::uint8_t, 4> attrs = {0x36, 0x3E, 0x4F, 0x5A};
    struct Case {
        std::string text;
        std::string shown;
        std::string attrs; // DumpAttrs of row 10 (text written at column 1)
    };
    // Some literals are split because a hex escape takes in all hex digits that follow: "\x01bc"
    // would be read as one character. In the second case a is shown in 36, b and c in 3E, and d in
    // 36 again; the switch bytes use up no column, so d lands in column 4.
    const Case cases[] = {
        {"ab", "ab", "1-2:36 3-80:07"},
        {"a\x01"
         "bc\x01"
         "d",
         "abcd", "1-1:36 2-3:3E 4-4:36 5-80:07"},
        {"\x02xy\x02", "xy", "1-2:4F 3-80:07"},
        {"\x03z", "z", "1-1:5A 2-80:07"},
        // Another switch byte inside a stretch switches to that one.
        {"\x01"
         "a\x02"
         "b\x02"
         "c",
         "abc", "1-1:3E 2-2:4F 3-3:36 4-80:07"},
        {"\x01\x01"
         "k",
         "k", "1-1:36 2-80:07"},
    };
    for (const Case& c : cases) {
        static char arg0[] = "t";
        static char* argv[] = {arg0, nullptr};
        runtime::Initialise(1, argv);
        screen::Initialise();
        screen::PutFlexText(c.text, 10, 1, attrs);
        EXPECT_EQ(RowText(10), RowAfter(1, c.shown)) << "shown=" << c.shown;
        EXPECT_EQ(DumpAttrs(10), c.attrs) << "shown=" << c.shown;
    }
}

TEST_F(ScreenTest, GetAttrsReadsCountCellsOnTheScreenOnly) {
    screen::PutText("abc", 2, 78, 0x1E);
    screen::PutText("d", 2, 77, 0x2F);
    runtime::BoundedString<255> s;
    screen::GetAttrs(3, 2, 77, s);
    EXPECT_EQ(s.View(), std::string("\x2F\x1E\x1E"));
    screen::GetAttrs(10, 2, 78, s); // only 3 cells are left on the row
    EXPECT_EQ(s.View(), std::string("\x1E\x1E\x1E"));
    // s still holds three bytes here, so an empty result shows that row 0 clears it rather than
    // leaving it alone.
    screen::GetAttrs(1, 0, 1, s);
    EXPECT_TRUE(s.Empty());
    screen::GetAttrs(0, 2, 78, s);
    EXPECT_TRUE(s.Empty());
}

// One scroll: the rows of the rectangle afterwards as their letters ('.'
// for a blank) and which columns moved.
struct ScrollCase {
    bool up;
    int x1, y1, x2, y2, lines;
    std::string rows; // letters of rows Y1 - 1 to Y2 + 1 inside the rectangle's columns
};

std::string LettersInColumn(int col, int fromRow, int toRow) {
    std::string s;
    for (int r = fromRow; r <= toRow; ++r) {
        char c = static_cast<char>(CharAt(r, col));
        s += c == ' ' ? '.' : c;
    }
    return s;
}

TEST(ScrollRegion, MovesTheRectangleAndBlanksFreedRowsInCurrentAttr) {
    // The first and last letters are the rows just outside the rectangle. Scrolling rows 10 to 14
    // (J to N) up by 2 keeps L, M and N and frees two rows, giving "ILMN..O". Lines of 0, or as
    // many as the height or more, blank the whole rectangle. The full-screen case has no outer
    // rows, so its string holds 25 characters.
    const ScrollCase cases[] = {
        // Up/down by 1, by 2, Lines 0, Lines = height, Lines > height, one row.
        {true, 1, 3, 80, 23, 1, "BDEFGHIJKLMNOPQRSTUVW.X"},
        {false, 1, 3, 80, 23, 1, "B.CDEFGHIJKLMNOPQRSTUVX"},
        {true, 5, 10, 20, 14, 2, "ILMN..O"},
        {false, 5, 10, 20, 14, 2, "I..JKLO"},
        {true, 5, 10, 20, 14, 0, "I.....O"},
        {false, 5, 10, 20, 14, 5, "I.....O"},
        {true, 5, 10, 20, 14, 200, "I.....O"},
        {true, 5, 12, 20, 12, 1, "K.M"},
        {false, 5, 12, 20, 12, 0, "K.M"},
        {true, 1, 1, 80, 25, 24, "Y........................"},
    };
    for (bool bios : {true, false}) {
        for (const ScrollCase& c : cases) {
            static char arg0[] = "t";
            static char* argv[] = {arg0, nullptr};
            runtime::Initialise(1, argv);
            screen::Initialise();
            // Set after the start-up, which turns the flag on. Both settings must give the same
            // cells and the same count.
            screen::UseBiosScroll = bios;
            FillRows();
            // Set after the fill: 4E differs from the rows' own attributes 11 to 29, so a freed
            // row cannot be taken for a moved one.
            screen::CurrentAttr = 0x4E;
            auto before = screen::readback::Counters().Scrolls;
            auto fn = c.up ? screen::ScrollRegionUp : screen::ScrollRegionDown;
            fn(static_cast<std::uint8_t>(c.x1), static_cast<std::uint8_t>(c.y1),
               static_cast<std::uint8_t>(c.x2), static_cast<std::uint8_t>(c.y2),
               static_cast<std::uint8_t>(c.lines));
            std::string ctx = std::string(c.up ? "up" : "down") + " rect=" + std::to_string(c.x1) +
                              "," + std::to_string(c.y1) + "," + std::to_string(c.x2) + "," +
                              std::to_string(c.y2) + " lines=" + std::to_string(c.lines) +
                              " bios=" + std::to_string(bios);
            // One call counts as one scroll, whatever the number of lines, also when it blanks the
            // whole rectangle.
            EXPECT_EQ(screen::readback::Counters().Scrolls, before + 1) << ctx;
            int from = std::max(c.y1 - 1, 1);
            int to = std::min(c.y2 + 1, 25);
            EXPECT_EQ(LettersInColumn(c.x1, from, to), c.rows) << ctx;
            EXPECT_EQ(LettersInColumn(c.x2, from, to), c.rows) << ctx;
            for (int r = c.y1; r <= c.y2; ++r) {
                bool blank = CharAt(r, c.x1) == ' ';
                // A moved row must bring its attribute with it, so the letter gives the expected
                // value: L came from row 12, and 0x10 + 11 + 1 is 1C.
                std::uint8_t want =
                    blank ? 0x4E : static_cast<std::uint8_t>(0x10 + CharAt(r, c.x1) - 'A' + 1);
                EXPECT_EQ(AttrAt(r, c.x1), want) << ctx << " row=" << r;
                EXPECT_EQ(AttrAt(r, c.x2), want) << ctx << " row=" << r;
            }
            // The columns beside the rectangle are untouched.
            for (int r = 1; r <= 25; ++r) {
                if (c.x1 > 1) {
                    EXPECT_EQ(CharAt(r, c.x1 - 1), 'A' + r - 1) << ctx << " row=" << r;
                }
                if (c.x2 < 80) {
                    EXPECT_EQ(CharAt(r, c.x2 + 1), 'A' + r - 1) << ctx << " row=" << r;
                }
            }
        }
    }
}

TEST_F(ScreenTest, ScrollOfAnEmptyOrOffScreenRectangleDoesNothing) {
    FillRows();
    auto writes = screen::readback::Counters().CellWrites;
    // In turn: left beyond right, top below bottom, wholly right of the screen, wholly below it.
    screen::ScrollRegionUp(10, 5, 9, 8, 1);
    screen::ScrollRegionDown(1, 9, 80, 8, 1);
    screen::ScrollRegionUp(81, 1, 90, 5, 1);
    screen::ScrollRegionUp(1, 26, 80, 30, 1);
    EXPECT_EQ(screen::readback::Counters().CellWrites, writes);
    EXPECT_EQ(screen::readback::Counters().Scrolls, 0u);
}

TEST_F(ScreenTest, ScrollIsClippedToTheScreen) {
    FillRows();
    // This becomes columns 70 to 80, rows 20 to 25. Row 20 takes the U of row 21, column 69 keeps
    // its T, and the freed row is the screen's last.
    screen::ScrollRegionUp(70, 20, 200, 40, 1);
    EXPECT_EQ(CharAt(20, 80), 'U');
    EXPECT_EQ(CharAt(20, 70), 'U');
    EXPECT_EQ(CharAt(20, 69), 'T');
    EXPECT_EQ(CharAt(25, 80), ' ');
}

TEST(SetViewport, IgnoredUnlessTheRectangleIsOnTheScreen) {
    struct Case {
        int x1, y1, x2, y2;
        bool taken;
    };
    // Corners are inclusive, so a single cell is a valid window. Reversed corners, a 0 and
    // anything beyond column 80 or row 25 are refused whole, not clipped as a scroll is.
    const Case cases[] = {
        {1, 3, 80, 23, true},   {1, 1, 80, 25, true},     {5, 5, 5, 5, true},
        {80, 25, 80, 25, true}, {6, 5, 5, 10, false},     {5, 11, 10, 10, false},
        {1, 1, 81, 25, false},  {1, 1, 80, 26, false},    {0, 1, 80, 25, false},
        {1, 0, 80, 25, false},  {255, 1, 255, 25, false},
    };
    for (const Case& c : cases) {
        static char arg0[] = "t";
        static char* argv[] = {arg0, nullptr};
        runtime::Initialise(1, argv);
        screen::Initialise();
        screen::SetViewport(2, 2, 60, 20);
        // Position 3,4 in a window at 2,2 is screen position 4,5. An ignored call must leave it
        // there, while an accepted one puts the cursor in the new window's upper left corner.
        screen::MoveCursor(3, 4);
        screen::SetViewport(static_cast<std::uint8_t>(c.x1), static_cast<std::uint8_t>(c.y1),
                            static_cast<std::uint8_t>(c.x2), static_cast<std::uint8_t>(c.y2));
        auto w = screen::readback::Window();
        std::vector<int> got = {w.X1, w.Y1, w.X2, w.Y2, w.CursorX, w.CursorY};
        std::vector<int> want = c.taken ? std::vector<int>{c.x1, c.y1, c.x2, c.y2, c.x1, c.y1}
                                        : std::vector<int>{2, 2, 60, 20, 4, 5};
        EXPECT_EQ(got, want) << "viewport " << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
    }
}

TEST(MoveCursor, CountsInTheWindowAndIgnoresPositionsOutsideIt) {
    struct Case {
        int x, y;
        bool moved;
    };
    // Window columns 11 to 30, rows 6 to 15: 20 x 10.
    const Case cases[] = {
        {1, 1, true},  {20, 10, true}, {20, 1, true},  {1, 10, true},     {0, 1, false},
        {1, 0, false}, {21, 1, false}, {1, 11, false}, {255, 255, false},
    };
    for (const Case& c : cases) {
        static char arg0[] = "t";
        static char* argv[] = {arg0, nullptr};
        runtime::Initialise(1, argv);
        screen::Initialise();
        screen::SetViewport(11, 6, 30, 15);
        // A start away from the corner tells an ignored move from one that is clamped or sent to
        // 1,1.
        screen::MoveCursor(5, 5);
        screen::MoveCursor(static_cast<std::uint8_t>(c.x), static_cast<std::uint8_t>(c.y));
        int wantX = c.moved ? c.x : 5;
        int wantY = c.moved ? c.y : 5;
        EXPECT_EQ(screen::CursorColumn(), wantX) << "x=" << c.x << " y=" << c.y;
        EXPECT_EQ(screen::CursorRow(), wantY) << "x=" << c.x << " y=" << c.y;
        auto w = screen::readback::Window();
        EXPECT_EQ(w.CursorX, 10 + wantX) << "x=" << c.x;
        EXPECT_EQ(w.CursorY, 5 + wantY) << "y=" << c.y;
    }
}

TEST_F(ScreenTest, ClearViewportBlanksOnlyTheWindowInCurrentAttr) {
    Fill('#', 0x07);
    screen::SetViewport(1, 3, 80, 23);
    screen::MoveCursor(4, 4);
    screen::CurrentAttr = 0x1E;
    screen::ClearViewport();
    EXPECT_EQ(DumpAttrs(2), "1-80:07");
    EXPECT_EQ(DumpAttrs(3), "1-80:1E");
    EXPECT_EQ(DumpAttrs(23), "1-80:1E");
    EXPECT_EQ(DumpAttrs(24), "1-80:07");
    EXPECT_EQ(RowText(2), std::string(80, '#'));
    EXPECT_EQ(RowText(3), std::string(80, ' '));
    EXPECT_EQ(RowText(23), std::string(80, ' '));
    EXPECT_EQ(RowText(24), std::string(80, '#'));
    EXPECT_EQ(screen::CursorColumn(), 1);
    EXPECT_EQ(screen::CursorRow(), 1);
    EXPECT_EQ(screen::readback::Window().CursorY, 3);
}

TEST_F(ScreenTest, SetVideoModeClearsAndResetsTheWindowButKeepsCurrentAttr) {
    Fill('#', 0x1E);
    screen::SetViewport(1, 3, 80, 23);
    screen::CurrentAttr = 0x1E;
    // The mode change blanks in 07 although CurrentAttr is 1E, unlike ClearViewport; the two
    // values differ so that the checks can tell them apart.
    screen::SetVideoMode(1);
    EXPECT_EQ(screen::VideoMode, 1);
    EXPECT_EQ(RowText(10), std::string(80, ' '));
    EXPECT_EQ(DumpAttrs(10), "1-80:07");
    auto w = screen::readback::Window();
    EXPECT_EQ(std::vector<int>({w.X1, w.Y1, w.X2, w.Y2, w.CursorX, w.CursorY}),
              std::vector<int>({1, 1, 80, 25, 1, 1}));
    EXPECT_EQ(screen::CurrentAttr, 0x1E);
    // The adapter keeps the mode: detecting it again finds it.
    screen::VideoMode = 0;
    screen::RefreshVideoState();
    EXPECT_EQ(screen::VideoMode, 1);
}

TEST_F(ScreenTest, RefreshVideoStateRestoresTheWholeScreenWindow) {
    screen::SetViewport(1, 3, 80, 23);
    // Row 5 of a window starting at row 3 is screen row 7. Once the window is the whole screen,
    // CursorRow counts from row 1 and gives 7 for the same cell.
    screen::MoveCursor(5, 5);
    screen::headless::SetAdapterMode(7);
    screen::RefreshVideoState();
    auto w = screen::readback::Window();
    EXPECT_EQ(std::vector<int>({w.X1, w.Y1, w.X2, w.Y2}), std::vector<int>({1, 1, 80, 25}));
    EXPECT_EQ(screen::VideoMode, 7);
    EXPECT_EQ(screen::CursorRow(), 7); // the cursor stays where it was on the screen
}

TEST(NormalCursorShape, ScanLinesByModeAndRows) {
    struct Case {
        std::uint16_t mode;
        int rows;
        int start, end;
    };
    // At 25 rows the mode decides, and 0x0107 gives the shape of mode 7, with which it shares the
    // low byte. At 43 and 50 rows it is 5 to 7 in both modes tested.
    const Case cases[] = {
        {3, 25, 6, 7}, {7, 25, 11, 12}, {3, 43, 5, 7},        {7, 43, 5, 7},
        {3, 50, 5, 7}, {7, 50, 5, 7},   {0x0107, 25, 11, 12}, {1, 25, 6, 7},
    };
    for (const Case& c : cases) {
        auto s = screen::NormalCursorShape(c.mode, c.rows);
        EXPECT_EQ(s.StartLine, c.start) << "mode=" << c.mode << " rows=" << c.rows;
        EXPECT_EQ(s.EndLine, c.end) << "mode=" << c.mode << " rows=" << c.rows;
    }
}

TEST_F(ScreenTest, HideAndShowNormalCursor) {
    screen::HideCursor();
    EXPECT_FALSE(screen::readback::Window().CursorVisible);
    screen::headless::SetAdapterMode(7);
    screen::RefreshVideoState();
    screen::ShowNormalCursor();
    EXPECT_TRUE(screen::readback::Window().CursorVisible);
    EXPECT_EQ(screen::Cursor.StartLine, 11);
    EXPECT_EQ(screen::Cursor.EndLine, 12);
}

TEST_F(ScreenTest, SaveRegionAllocatesTwoBytesACellAndRestores) {
    FillRows();
    runtime::SetHeapLimit(1000);
    std::size_t before = runtime::MaxAvail();
    screen::RegionBuffer buf = nullptr;
    ASSERT_TRUE(screen::SaveRegion(3, 4, 12, 8, true, buf)); // 10 x 5 cells
    ASSERT_NE(buf, nullptr);
    // 50 cells of two bytes make 100. The order is row by row, character before attribute, so
    // offset 98 is the character of the last cell, in row 8.
    EXPECT_EQ(before - runtime::MaxAvail(), 100u);
    EXPECT_EQ(buf[0], 'D');
    EXPECT_EQ(buf[1], 0x14);
    EXPECT_EQ(buf[98], 'H');
    Fill('#', 0x4F);
    screen::RestoreRegion(3, 4, 12, 8, true, buf);
    // With the flag set, restoring also frees the buffer and clears the caller's pointer.
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(runtime::MaxAvail(), before);
    for (int r = 3; r <= 9; ++r)
        EXPECT_EQ(RowText(r), std::string(2, '#') +
                                  std::string(10, r >= 4 && r <= 8 ? 'A' + r - 1 : '#') +
                                  std::string(68, '#'))
            << "row=" << r;
    EXPECT_EQ(DumpAttrs(4), "1-2:4F 3-12:14 13-80:4F");
}

TEST_F(ScreenTest, SaveRegionFailsWithoutAllocatingWhenMemoryIsShort) {
    FillRows();
    struct Case {
        std::size_t limit;
        bool saved;
    };
    // The whole screen takes 80 x 25 x 2 = 4000 bytes, so 3999 is the largest limit that fails and
    // 4000 the smallest that works.
    for (Case c : {Case{3999, false}, Case{4000, true}, Case{0, false}}) {
        runtime::SetHeapLimit(c.limit);
        std::size_t before = runtime::MaxAvail();
        // Any non-null address will do, as it is compared but not read: a failed save must leave
        // the caller's pointer unchanged.
        auto sentinel = reinterpret_cast<screen::RegionBuffer>(&before);
        screen::RegionBuffer buf = sentinel;
        bool ok = screen::SaveRegion(1, 1, 80, 25, true, buf);
        EXPECT_EQ(ok, c.saved) << "limit=" << c.limit;
        if (ok) {
            EXPECT_EQ(runtime::MaxAvail(), before - 4000) << "limit=" << c.limit;
            screen::RestoreRegion(1, 1, 80, 25, true, buf);
        } else {
            EXPECT_EQ(runtime::MaxAvail(), before) << "limit=" << c.limit;
            EXPECT_EQ(buf, sentinel) << "limit=" << c.limit;
        }
    }
}

TEST_F(ScreenTest, SaveRegionIntoACallersBufferAndRestoreWithoutDispose) {
    FillRows();
    std::array<std::uint8_t, 8> mine{};
    screen::RegionBuffer buf = mine.data();
    ASSERT_TRUE(screen::SaveRegion(79, 24, 80, 25, false, buf));
    // Two rows of two cells fill the 8 bytes exactly: a caller's buffer must hold two bytes per
    // cell.
    EXPECT_EQ(mine, (std::array<std::uint8_t, 8>{'X', 0x28, 'X', 0x28, 'Y', 0x29, 'Y', 0x29}));
    Fill(' ', 0x07);
    screen::RestoreRegion(79, 24, 80, 25, false, buf);
    // Without the flag the buffer stays the caller's: the pointer is kept and the array can be
    // used again.
    EXPECT_EQ(buf, mine.data());
    EXPECT_EQ(CharAt(25, 80), 'Y');
    EXPECT_EQ(AttrAt(24, 79), 0x28);
    EXPECT_EQ(CharAt(24, 78), ' ');
}

TEST_F(ScreenTest, CellWritesCountEveryCellWritten) {
    screen::PutText("abcd", 1, 1, 0x07);    // 4, even where nothing changes
    screen::PutChars("ab", 1, 1);           // 2
    // All 10 x 3 cells count, the moved rows as well as the blanked one. SetViewport adds nothing,
    // and the clear of 5 x 2 cells is not a scroll: 4 + 2 + 30 + 10 = 46.
    screen::ScrollRegionUp(1, 1, 10, 3, 1); // 30
    screen::SetViewport(1, 1, 5, 2);
    screen::ClearViewport(); // 10
    EXPECT_EQ(screen::readback::Counters().CellWrites, 46u);
    EXPECT_EQ(screen::readback::Counters().Scrolls, 1u);
}

} // namespace
