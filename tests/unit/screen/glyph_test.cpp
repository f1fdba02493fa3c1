// Glyphs in the grid: wide characters kept whole through every operation
// that can cut one, combining marks, attributes painted alone, and the
// column widths of characters.
#include <string>
#include <vector>

#include "screen/cp437.h"
#include "screen/readback.h"
#include "screen_fixture.h"

namespace {

using screen::Glyph;
using screen::readback::AttrAt;
using screen::readback::DumpText;
using screen::readback::GlyphAt;
using screen_test::ScreenTest;

// The glyphs of a text: ASCII narrow, the characters given as wide taking
// two glyphs.
std::vector<Glyph> Glyphs(const std::u32string& text) {
    // A wide character becomes a left half of width 2 and a right half of width 0 with the same
    // character. Anything else gets one narrow cell, so a combining mark would get a cell of its
    // own. "a" and one wide character give three glyphs.
    std::vector<Glyph> out;
    for (char32_t c : text) {
        if (screen::CharWidth(c) == 2) {
            out.push_back({c, 0, 2});
            out.push_back({c, 0, 0});
        } else {
            out.push_back({c, 0, 1});
        }
    }
    return out;
}

// Row as text without the blanks at its end.
std::string Row(int row) {
    // The newline must go first, or no blank before it would be trimmed. On a row of blanks
    // find_last_not_of returns npos, adding 1 wraps it to 0, and the erase leaves an empty string.
    std::string s = DumpText(row, row);
    s.pop_back();
    return s.erase(s.find_last_not_of(' ') + 1);
}

TEST(CharWidth, AsAUtf8TerminalCountsColumns) {
    struct Case {
        char32_t c;
        int width;
    };
    // Zero is for a mark that joins the character before it, and -1 for control characters, which
    // have no width.
    const Case cases[] = {
        {U'a', 1},      {U'\u00E9', 1}, {U'\u20AC', 1},  {U'\u0416', 1},  {U'\u65E5', 2},
        {U'\uFF21', 2}, {U'\u0301', 0}, {U'\u0085', -1}, {U'\u0007', -1}, {U'\U0001F600', 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen::CharWidth(c.c), c.width) << std::hex << static_cast<unsigned>(c.c);
}

TEST(AsciiFallbackOf, WhatATerminalWithoutUtf8Shows) {
    struct Case {
        char32_t c;
        char shown;
    };
    // Box lines and arrows have a look-alike; the other non-ASCII cases fall to "?", even U+00FC,
    // which code page 437 does contain.
    const Case cases[] = {
        {U'a', 'a'},      {U'\u2551', '|'}, {U'\u2192', '>'}, {U'\u250C', '+'},
        {U'\u00FC', '?'}, {U'\u0416', '?'}, {U'\u65E5', '?'}, {U'\uFFFD', '?'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen::cp437::AsciiFallbackOf(c.c), c.shown)
            << std::hex << static_cast<unsigned>(c.c);
}

TEST_F(ScreenTest, WideCharactersTakeTwoCellsAndDumpOnce) {
    auto g = Glyphs(U"a\u65E5\u672Cb");
    screen::PutGlyphs(g, 3, 1, 0x1E);
    EXPECT_EQ(Row(3), "a\u65E5\u672Cb");
    EXPECT_EQ(GlyphAt(3, 2).Width, 2);
    EXPECT_EQ(GlyphAt(3, 3).Width, 0);
    EXPECT_EQ(GlyphAt(3, 6).Char, U'b');
    EXPECT_EQ(AttrAt(3, 6), 0x1E);
    // The dump keeps 80 columns a row: 78 characters besides the two wide.
    screen::PutGlyphs(Glyphs(U"\u65E5"), 4, 79, 0x07);
    EXPECT_EQ(DumpText(4, 4), std::string(78, ' ') + "\u65E5\n");
}

TEST_F(ScreenTest, AWideCharacterThatDoesNotFitWholeIsABlank) {
    struct Case {
        const char* what;
        std::vector<Glyph> glyphs;
        int col;
        std::string row;
    };
    auto wide = Glyphs(U"\u65E5");
    // The lone halves become a blank but still use up their column: in the last case the right
    // half blanks column 5 and z lands in column 6.
    const Case cases[] = {
        {"cut by the screen's right edge", Glyphs(U"xy\u65E5"), 78, std::string(77, ' ') + "xy"},
        {"left half only", {wide[0]}, 5, ""},
        {"right half only", {wide[1], {U'z', 0, 1}}, 5, "     z"},
    };
    for (const Case& c : cases) {
        // All cases write row 2, so the grid must start blank each time.
        SetUp();
        screen::PutGlyphs(c.glyphs, 2, static_cast<std::uint8_t>(c.col), 0x07);
        EXPECT_EQ(Row(2), c.row) << c.what;
        for (int col = 1; col <= 80; ++col)
            EXPECT_EQ(GlyphAt(2, col).Width, 1) << c.what << " col " << col;
    }
}

TEST_F(ScreenTest, WritingOverHalfAWideCharacterBlanksTheOtherHalf) {
    struct Case {
        const char* what;
        void (*write)();
        std::string row;
    };
    const Case cases[] = {
        {"text on the left half", [] { screen::PutText("L", 1, 3, 0x07); }, "abL \u672C cd"},
        {"text on the right half", [] { screen::PutText("R", 1, 4, 0x07); }, "ab R\u672C cd"},
        {"chars on the right half", [] { screen::PutChars("R", 1, 4); }, "ab R\u672C cd"},
        {"a narrow glyph",
         [] {
             screen::PutGlyphs(std::vector<Glyph>{{U'n', 0, 1}}, 1, 5, 7);
         },
         "ab\u65E5n  cd"},
        {"a scroll of a rectangle through the pair",
         [] {
             // The rectangle starts at column 4, the right half of the first pair. Its part of row
             // 1 moves down, and the left half outside it in column 3 must turn blank, which
             // leaves "ab".
             screen::PutText("0123456789", 2, 1, 0x07);
             screen::ScrollRegionDown(4, 1, 10, 2, 1);
         },
         "ab"},
    };
    for (const Case& c : cases) {
        SetUp();
        // "ab", two wide characters in columns 3-6, "cd" after a blank.
        screen::PutGlyphs(Glyphs(U"ab\u65E5\u672C cd"), 1, 1, 0x07);
        c.write();
        EXPECT_EQ(Row(1), c.row) << c.what;
        // Stopping at 79 keeps col + 1 on the row.
        for (int col = 1; col < 80; ++col) {
            Glyph g = GlyphAt(1, col);
            if (g.Width == 2) {
                EXPECT_EQ(GlyphAt(1, col + 1).Width, 0) << c.what << " col " << col;
            }
            if (g.Width == 0) {
                EXPECT_EQ(GlyphAt(1, col - 1).Width, 2) << c.what << " col " << col;
            }
        }
    }
}

TEST_F(ScreenTest, CombiningMarksStayOnTheirCharacter) {
    std::vector<Glyph> g = {{U'e', U'\u0301', 1}, {U'x', 0, 1}};
    // The mark is stored with its letter and takes no cell, so x follows in column 2, and the
    // scroll below must carry the mark along.
    screen::PutGlyphs(g, 1, 1, 0x07);
    EXPECT_EQ(Row(1), "e\u0301x");
    screen::ScrollRegionDown(1, 1, 80, 2, 1);
    EXPECT_EQ(Row(2), "e\u0301x");
}

TEST_F(ScreenTest, PutAttrsPaintsCellsAndKeepsTheirCharacters) {
    screen::PutGlyphs(Glyphs(U"ab\u65E5c"), 5, 1, 0x1E);
    // The arguments are count, row and column: columns 2 to 4 are the narrow b and both halves of
    // the wide character.
    screen::PutAttrs(3, 5, 2, 0x70);
    EXPECT_EQ(screen::readback::DumpAttrs(5), "1-1:1E 2-4:70 5-5:1E 6-80:07");
    EXPECT_EQ(Row(5), "ab\u65E5c");
    screen::PutAttrs(3, 5, 79, 0x4F); // clipped at the edge
    EXPECT_EQ(AttrAt(5, 80), 0x4F);
}

TEST_F(ScreenTest, SavedRegionsKeepTheDesignsTwoBytesACell) {
    screen::PutGlyphs(Glyphs(U"\u00C4\u65E5\u0416"), 1, 1, 0x07);
    screen::RegionBuffer buf = nullptr;
    ASSERT_TRUE(screen::SaveRegion(1, 1, 4, 1, true, buf));
    // A glyph of code page 437 comes back as its byte; any other as "?".
    EXPECT_EQ(buf[0], 0x8E);
    EXPECT_EQ(buf[2], '?');
    EXPECT_EQ(buf[4], ' ');
    EXPECT_EQ(buf[6], '?');
    // The buffer holds one byte per character, so restoring gives "?" and a blank where the wide
    // character stood, and "?" for U+0416: the originals are lost on the way.
    screen::RestoreRegion(1, 1, 4, 1, true, buf);
    EXPECT_EQ(Row(1), "\u00C4? ?");
}

} // namespace
