// A grid of a new size: the cells keep their row and column, new cells are
// blank, a wide character cut by a narrower grid is mended, the window
// becomes the screen; and a region saved at one size put back after a
// resize by the layout it was saved with.
#include <array>
#include <string>
#include <vector>

#include "screen/present.h"
#include "screen_fixture.h"

namespace {

using screen::readback::AttrAt;
using screen::readback::CharAt;
using screen::readback::GlyphAt;
using screen_test::Fill;
using screen_test::ScreenTest;

struct GridSize {
    int Cols;
    int Rows;
};

std::string Describe(const GridSize& s) {
    return std::to_string(s.Cols) + "x" + std::to_string(s.Rows);
}

// What Mark leaves in cell (Row, Col): a letter and an attribute that tell
// where the cell stood (never the 0x07 of a new blank cell).
char MarkChar(int row, int col) {
    return static_cast<char>('A' + (row * 7 + col) % 26);
}
std::uint8_t MarkAttr(int row, int col) {
    return static_cast<std::uint8_t>(0x10 + (row * 3 + col) % 0xE0);
}

void Mark() {
    for (int row = 1; row <= screen::ScreenRows; ++row)
        for (int col = 1; col <= screen::ScreenCols; ++col)
            screen::PutText(std::string(1, MarkChar(row, col)), static_cast<std::uint8_t>(row),
                            static_cast<std::uint8_t>(col), MarkAttr(row, col));
}

// The first cell of the screen that is not as Expect says, or "" when all
// are; Expect gives the character and the attribute of (Row, Col).
template <typename Expect>
std::string FirstWrongCell(Expect expect) {
    for (int row = 1; row <= screen::ScreenRows; ++row)
        for (int col = 1; col <= screen::ScreenCols; ++col) {
            const auto [c, attr] = expect(row, col);
            if (CharAt(row, col) != static_cast<std::uint8_t>(c) || AttrAt(row, col) != attr)
                return "cell " + std::to_string(row) + "," + std::to_string(col) + " holds '" +
                       static_cast<char>(CharAt(row, col)) + "' " +
                       std::to_string(AttrAt(row, col)) + ", not '" + c + "' " +
                       std::to_string(attr);
        }
    return "";
}

struct CellWanted {
    char Char;
    std::uint8_t Attr;
};

TEST_F(ScreenTest, ResizeGridKeepsEachCellAtItsRowAndColumnAndBlanksTheNewOnes) {
    struct Case {
        GridSize from, to;
    };
    const Case cases[] = {
        {{80, 25}, {132, 43}},    {{132, 43}, {80, 25}},   {{80, 25}, {255, 255}},
        {{255, 255}, {80, 25}},   {{200, 60}, {132, 100}}, {{132, 43}, {200, 30}},
        {{100, 30}, {100, 50}},   {{100, 50}, {90, 50}},   {{132, 43}, {132, 43}},
        {{255, 255}, {254, 255}}, {{80, 26}, {255, 25}},   {{80, 25}, {40, 12}},
        {{40, 12}, {100, 30}},    {{60, 20}, {45, 15}},    {{255, 255}, {40, 12}},
    };
    for (const Case& c : cases) {
        const std::string ctx = Describe(c.from) + " to " + Describe(c.to);
        screen::Initialise();
        screen::ResizeGrid(c.from.Cols, c.from.Rows);
        Mark();
        screen::ResizeGrid(c.to.Cols, c.to.Rows);
        EXPECT_EQ(screen::ScreenCols, c.to.Cols) << ctx;
        EXPECT_EQ(screen::ScreenRows, c.to.Rows) << ctx;
        EXPECT_EQ(FirstWrongCell([&](int row, int col) {
                      bool kept = row <= c.from.Rows && col <= c.from.Cols;
                      return kept ? CellWanted{MarkChar(row, col), MarkAttr(row, col)}
                                  : CellWanted{' ', 0x07};
                  }),
                  "")
            << ctx;
    }
}

TEST_F(ScreenTest, ResizeGridKeepsTheSizeWithinTheKitsLimits) {
    struct Case {
        GridSize asked, taken;
    };
    const Case cases[] = {
        // From 40 x 12 (a smaller terminal shows the grid's top left) to
        // 255 x 255.
        {{80, 25}, {80, 25}},     {{60, 20}, {60, 20}},   {{300, 300}, {255, 255}},
        {{40, 100}, {40, 100}},   {{300, 10}, {255, 12}}, {{0, 0}, {40, 12}},
        {{256, 256}, {255, 255}}, {{81, 26}, {81, 26}},   {{40, 12}, {40, 12}},
        {{39, 11}, {40, 12}},     {{30, 200}, {40, 200}}, {{-1, -1}, {40, 12}},
    };
    for (const Case& c : cases) {
        const std::string ctx = Describe(c.asked);
        int cols = 0;
        int rows = 0;
        screen::FittedSize(c.asked.Cols, c.asked.Rows, cols, rows);
        EXPECT_EQ(cols, c.taken.Cols) << ctx;
        EXPECT_EQ(rows, c.taken.Rows) << ctx;
        screen::Initialise();
        screen::ResizeGrid(132, 43);
        screen::ResizeGrid(c.asked.Cols, c.asked.Rows);
        EXPECT_EQ(screen::ScreenCols, c.taken.Cols) << ctx;
        EXPECT_EQ(screen::ScreenRows, c.taken.Rows) << ctx;
    }
}

TEST_F(ScreenTest, ResizeGridMendsAWideCharacterThatANarrowerGridCuts) {
    const screen::Glyph left{U'\u65E5', 0, 2};
    const screen::Glyph right{U'\u65E5', 0, 0};
    struct Case {
        int fromCols, toCols;
        int at;    // the wide character's left column on the old grid
        bool kept; // whole on the new grid; else its left half turns blank
    };
    const Case cases[] = {
        {132, 80, 79, true},    {132, 80, 80, false},  {132, 100, 99, true},
        {132, 100, 100, false}, {255, 254, 253, true}, {255, 254, 254, false},
        {132, 200, 131, true},
    };
    for (const Case& c : cases) {
        const std::string ctx = std::to_string(c.fromCols) + " to " + std::to_string(c.toCols) +
                                " at " + std::to_string(c.at);
        screen::Initialise();
        screen::ResizeGrid(c.fromCols, 30);
        // Rows 1 and 29 too, since every row moves to a new place in the grid.
        for (std::uint8_t row : {1, 12, 29})
            screen::PutGlyphs(std::vector<screen::Glyph>{{U'x', 0, 1}, left, right, {U'y', 0, 1}},
                              row, static_cast<std::uint8_t>(c.at - 1), 0x5B);
        screen::ResizeGrid(c.toCols, 30);
        for (int row : {1, 12, 29}) {
            const std::string at = ctx + " row " + std::to_string(row);
            EXPECT_EQ(GlyphAt(row, c.at - 1).Char, U'x') << at;
            if (c.kept) {
                EXPECT_EQ(GlyphAt(row, c.at), left) << at;
                EXPECT_EQ(GlyphAt(row, c.at + 1), right) << at;
            } else {
                EXPECT_EQ(GlyphAt(row, c.at), (screen::Glyph{U' ', 0, 1})) << at;
                EXPECT_EQ(AttrAt(row, c.at), 0x5B) << at;
            }
        }
    }
}

TEST_F(ScreenTest, ResizeGridMakesTheWindowTheScreenAndKeepsTheCursorOnIt) {
    struct Case {
        GridSize from;
        std::array<int, 4> window; // before the resize
        int cursorX, cursorY;      // in screen coordinates, before
        GridSize to;
        int keptX, keptY;
    };
    const Case cases[] = {
        {{132, 43}, {10, 10, 131, 40}, 120, 40, {80, 25}, 80, 25},
        {{132, 43}, {10, 10, 50, 30}, 11, 12, {80, 25}, 11, 12},
        {{80, 25}, {5, 5, 20, 20}, 20, 20, {200, 60}, 20, 20},
        {{255, 255}, {1, 3, 255, 253}, 255, 253, {100, 50}, 100, 50},
    };
    for (const Case& c : cases) {
        const std::string ctx = Describe(c.from) + " to " + Describe(c.to);
        screen::Initialise();
        screen::ResizeGrid(c.from.Cols, c.from.Rows);
        screen::SetViewport(
            static_cast<std::uint8_t>(c.window[0]), static_cast<std::uint8_t>(c.window[1]),
            static_cast<std::uint8_t>(c.window[2]), static_cast<std::uint8_t>(c.window[3]));
        screen::MoveCursor(static_cast<std::uint8_t>(c.cursorX - c.window[0] + 1),
                           static_cast<std::uint8_t>(c.cursorY - c.window[1] + 1));
        ASSERT_EQ(screen::readback::Window().CursorX, c.cursorX) << ctx;
        screen::ResizeGrid(c.to.Cols, c.to.Rows);
        auto w = screen::readback::Window();
        EXPECT_EQ(std::vector<int>({w.X1, w.Y1, w.X2, w.Y2, w.CursorX, w.CursorY}),
                  std::vector<int>({1, 1, c.to.Cols, c.to.Rows, c.keptX, c.keptY}))
            << ctx;
        // The whole new screen is the window: clearing it reaches its corner.
        screen::CurrentAttr = 0x4E;
        screen::ClearViewport();
        EXPECT_EQ(AttrAt(c.to.Rows, c.to.Cols), 0x4E) << ctx;
    }
}

// --- Saved regions across a resize

struct RegionCase {
    GridSize saved;             // the screen's size at SaveRegion
    std::array<int, 4> rect;    // as given to SaveRegion and RestoreRegion
    GridSize restored;          // the screen's size at RestoreRegion
    std::array<int, 4> covered; // the cells saved: the rectangle on the screen then
};

std::string Describe(const RegionCase& c) {
    return "(" + std::to_string(c.rect[0]) + "," + std::to_string(c.rect[1]) + ")-(" +
           std::to_string(c.rect[2]) + "," + std::to_string(c.rect[3]) + ") saved at " +
           Describe(c.saved) + ", restored at " + Describe(c.restored);
}

bool Within(const std::array<int, 4>& r, int row, int col) {
    return col >= r[0] && col <= r[2] && row >= r[1] && row <= r[3];
}

bool Save(const std::array<int, 4>& r, screen::RegionBuffer& buf) {
    return screen::SaveRegion(static_cast<std::uint8_t>(r[0]), static_cast<std::uint8_t>(r[1]),
                              static_cast<std::uint8_t>(r[2]), static_cast<std::uint8_t>(r[3]),
                              true, buf);
}

void Restore(const std::array<int, 4>& r, screen::RegionBuffer& buf) {
    screen::RestoreRegion(static_cast<std::uint8_t>(r[0]), static_cast<std::uint8_t>(r[1]),
                          static_cast<std::uint8_t>(r[2]), static_cast<std::uint8_t>(r[3]), true,
                          buf);
}

// After Restore on a screen filled with '#' in 0x4F: the saved cells that
// the screen still has are back where they were saved, the others '#'.
std::string FirstWrongRestoredCell(const std::array<int, 4>& covered) {
    return FirstWrongCell([&](int row, int col) {
        return Within(covered, row, col) ? CellWanted{MarkChar(row, col), MarkAttr(row, col)}
                                         : CellWanted{'#', 0x4F};
    });
}

TEST_F(ScreenTest, ARegionSavedAtOneSizeComesBackByItsOwnLayoutAfterAResize) {
    const RegionCase cases[] = {
        {{80, 25}, {1, 1, 80, 25}, {132, 43}, {1, 1, 80, 25}},
        {{132, 43}, {1, 1, 132, 43}, {80, 25}, {1, 1, 132, 43}},
        {{132, 43}, {70, 20, 100, 30}, {80, 25}, {70, 20, 100, 30}},
        {{132, 43}, {100, 30, 132, 43}, {80, 25}, {100, 30, 132, 43}},
        {{80, 25}, {1, 1, 255, 255}, {132, 43}, {1, 1, 80, 25}},
        {{255, 255}, {1, 1, 255, 255}, {80, 25}, {1, 1, 255, 255}},
        {{255, 255}, {200, 200, 255, 255}, {254, 254}, {200, 200, 255, 255}},
        {{100, 30}, {90, 2, 100, 29}, {200, 25}, {90, 2, 100, 29}},
    };
    runtime::SetHeapLimit(std::size_t{1} << 30);
    for (const RegionCase& c : cases) {
        const std::string ctx = Describe(c);
        screen::Initialise();
        screen::ResizeGrid(c.saved.Cols, c.saved.Rows);
        Mark();
        const std::size_t before = runtime::MaxAvail();
        screen::RegionBuffer buf = nullptr;
        ASSERT_TRUE(Save(c.rect, buf)) << ctx;
        const auto cells = static_cast<std::size_t>((c.covered[2] - c.covered[0] + 1) *
                                                    (c.covered[3] - c.covered[1] + 1));
        EXPECT_EQ(before - runtime::MaxAvail(), 2 * cells) << ctx;
        screen::ResizeGrid(c.restored.Cols, c.restored.Rows);
        Fill('#', 0x4F);
        Restore(c.rect, buf);
        EXPECT_EQ(buf, nullptr) << ctx;
        EXPECT_EQ(runtime::MaxAvail(), before) << ctx;
        EXPECT_EQ(FirstWrongRestoredCell(c.covered), "") << ctx;
    }
}

TEST_F(ScreenTest, ARegionRestoredTwiceWithoutDisposeKeepsItsLayout) {
    runtime::SetHeapLimit(std::size_t{1} << 30);
    screen::ResizeGrid(132, 43);
    Mark();
    screen::RegionBuffer buf = nullptr;
    ASSERT_TRUE(screen::SaveRegion(1, 1, 132, 43, true, buf));
    for (GridSize s : {GridSize{80, 25}, GridSize{200, 60}}) {
        screen::ResizeGrid(s.Cols, s.Rows);
        Fill('#', 0x4F);
        screen::RestoreRegion(1, 1, 132, 43, false, buf);
        ASSERT_NE(buf, nullptr) << Describe(s);
        EXPECT_EQ(FirstWrongRestoredCell({1, 1, 132, 43}), "") << Describe(s);
    }
    screen::RestoreRegion(1, 1, 132, 43, true, buf);
    EXPECT_EQ(buf, nullptr);
}

// Several buffers saved at once, as a program with pop-ups over its page
// keeps them: each is put back by its own layout.
TEST_F(ScreenTest, SeveralRegionsSavedAtOnceEachComeBackByTheirOwnLayout) {
    runtime::SetHeapLimit(std::size_t{1} << 30);
    screen::ResizeGrid(132, 43);
    Mark();
    std::array<screen::RegionBuffer, 6> bufs{};
    for (screen::RegionBuffer& buf : bufs)
        ASSERT_TRUE(screen::SaveRegion(1, 1, 132, 43, true, buf));
    screen::ResizeGrid(80, 25);
    for (std::size_t i = 0; i < bufs.size(); ++i) {
        Fill('#', 0x4F);
        screen::RestoreRegion(1, 1, 132, 43, true, bufs[i]);
        EXPECT_EQ(FirstWrongRestoredCell({1, 1, 132, 43}), "") << "buffer " << i + 1;
    }
}

} // namespace
