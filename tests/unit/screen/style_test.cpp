// Attributes as terminal renditions, code page 437 glyphs, and the grid
// dumps the other tests compare with.
#include <gtest/gtest.h>

#include <string>

#include "screen/cp437.h"
#include "screen/present.h"
#include "screen_fixture.h"

namespace {

using screen::StyleOf;
using screen::TermStyle;

// Flattens a style into one string, so that a case can hold its expectation as text and a failure
// shows it readably. The flags follow a fixed order, bold, underline, reverse, hidden, and an
// expected string must keep it: 0x7F in monochrome reads "bold reverse".
std::string Describe(const TermStyle& s) {
    return "fg=" + std::to_string(s.Fg) + " bg=" + std::to_string(s.Bg) + (s.Bold ? " bold" : "") +
           (s.Underline ? " underline" : "") + (s.Reverse ? " reverse" : "") +
           (s.Hidden ? " hidden" : "");
}

TEST(StyleOf, ColoursMonochromeAndBrightness) {
    struct Case {
        std::uint8_t attr;
        int colours;
        bool mono;
        std::string style;
    };
    // The low nibble is the foreground and the high one the background, with the blue and red bits
    // swapped for the terminal: 0x1E is 14 on 1 and becomes 11 on 4. With 8 colours a bright
    // foreground is told by bold, so 11 turns into 3 bold, and a bright background drops to its
    // dark colour, as 0x9E shows with 12 becoming 4.
    const Case cases[] = {
        {0x1E, 256, false, "fg=11 bg=4"},         {0x30, 256, false, "fg=0 bg=6"},
        {0x2F, 256, false, "fg=15 bg=2"},         {0x36, 256, false, "fg=3 bg=6"},
        {0x3E, 256, false, "fg=11 bg=6"},         {0x07, 256, false, "fg=-1 bg=-1"},
        {0x0F, 256, false, "fg=15 bg=0"},         {0x4C, 16, false, "fg=9 bg=1"},
        {0x9E, 16, false, "fg=11 bg=12"},         {0x1E, 8, false, "fg=3 bg=4 bold"},
        {0x2F, 8, false, "fg=7 bg=2 bold"},       {0x9E, 8, false, "fg=3 bg=4 bold"},
        {0x07, 8, false, "fg=-1 bg=-1"},          {0x07, 256, true, "fg=-1 bg=-1"},
        {0x70, 256, true, "fg=-1 bg=-1 reverse"}, {0x7F, 0, true, "fg=-1 bg=-1 bold reverse"},
        {0x0F, 0, true, "fg=-1 bg=-1 bold"},      {0x01, 0, true, "fg=-1 bg=-1 underline"},
        {0x00, 0, true, "fg=-1 bg=-1 hidden"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(StyleOf(c.attr, c.colours, c.mono)), c.style)
            << "attr=" << int{c.attr} << " colours=" << c.colours << " mono=" << c.mono;
}

TEST(SgrFor, SelectsTheStyleFromAnyState) {
    struct Case {
        TermStyle style;
        std::string sgr;
    };
    // Each sequence begins with 0, the reset, which is why it works from any earlier rendition.
    // Colours 8 to 15 take the bright codes: foreground 11 gives 90 + 3 = 93 and background 12
    // gives 100 + 4 = 104.
    const Case cases[] = {
        {StyleOf(0x07, 256, false), "\x1b[0m"},       {StyleOf(0x1E, 256, false), "\x1b[0;93;44m"},
        {StyleOf(0x9E, 16, false), "\x1b[0;93;104m"}, {StyleOf(0x1E, 8, false), "\x1b[0;1;33;44m"},
        {StyleOf(0x7F, 0, true), "\x1b[0;1;7m"},      {StyleOf(0x01, 0, true), "\x1b[0;4m"},
    };
    for (const Case& c : cases) {
        char buf[32];
        int n = screen::SgrFor(c.style, buf);
        EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), c.sgr) << Describe(c.style);
    }
}

TEST(Cp437, GlyphsAndAsciiLookAlikes) {
    struct Case {
        std::uint8_t b;
        char32_t glyph;
        char ascii;
    };
    const Case cases[] = {
        {0x00, U' ', ' '}, {0x20, U' ', ' '}, {0x41, U'A', 'A'}, {0x10, U'►', '>'},
        {0x11, U'◄', '<'}, {0x18, U'↑', '^'}, {0x19, U'↓', 'v'}, {0x1A, U'→', '>'},
        {0x1B, U'←', '<'}, {0xBA, U'║', '|'}, {0xB3, U'│', '|'}, {0xCD, U'═', '-'},
        {0xC9, U'╔', '+'}, {0x7F, U'⌂', '?'}, {0x82, U'é', '?'}, {0xE1, U'ß', '?'},
        {0xB0, U'░', '?'}, {0x01, U'☺', '?'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screen::cp437::ToUnicode(c.b), c.glyph) << "byte=" << int{c.b};
        EXPECT_EQ(screen::cp437::AsciiFallback(c.b), c.ascii) << "byte=" << int{c.b};
    }
}

TEST(Cp437, EveryByteButTheBlankOneComesBackFromItsGlyph) {
    // Starts at 1 because bytes 0x00 and 0x20 both show as a space, and a glyph can come back as
    // one byte only.
    for (int b = 1; b < 256; ++b)
        EXPECT_EQ(
            screen::cp437::FromUnicode(screen::cp437::ToUnicode(static_cast<std::uint8_t>(b))), b)
            << "byte=" << b;
    EXPECT_EQ(screen::cp437::FromUnicode(U'€'), -1);
}

using screen_test::ScreenTest;

TEST_F(ScreenTest, DumpTextShowsCodePage437AsUtf8) {
    // The length 6 is given because the text holds a 0x00, where a plain literal would end. Six
    // characters and 74 blanks make the 80 columns.
    screen::PutText(std::string("\x18\x19\x00\xBA\x10z", 6), 3, 1, 0x1E);
    std::string row = screen::readback::DumpText(3, 3);
    EXPECT_EQ(row, "↑↓ ║►z" + std::string(74, ' ') + "\n");
    EXPECT_EQ(screen::readback::DumpText(24, 30),
              std::string(80, ' ') + "\n" + std::string(80, ' ') + "\n");
}

TEST_F(ScreenTest, DumpAttrsGivesRuns) {
    screen::PutText(std::string(45, ' '), 24, 1, 0x36);
    screen::PutText(std::string(35, ' '), 24, 46, 0x3E);
    screen::PutText("x", 24, 80, 0x07);
    EXPECT_EQ(screen::readback::DumpAttrs(24), "1-45:36 46-79:3E 80-80:07");
    EXPECT_EQ(screen::readback::DumpAttrs(1), "1-80:07");
    EXPECT_EQ(screen::readback::DumpAttrs(0), "");
}

} // namespace
