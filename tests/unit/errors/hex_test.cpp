// HexByte, HexWord and HexPointer: the examples, every byte and word, and
// the fixed length whatever the result held before.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "errors/errors.h"

namespace {

// Each result starts out holding a character, so HexByte has to replace the old text, not append
// to it. 0x0F must keep its leading zero, and together with 0xA0 it fixes the order: swapped
// nibbles would turn "0F" into "F0".
TEST(HexByte, GivesTwoUpperCaseDigitsHighNibbleFirst) {
    struct Case {
        std::uint8_t Value;
        const char* Text;
    };
    for (const Case& c : {Case{0x00, "00"}, Case{0x0F, "0F"}, Case{0xA0, "A0"}, Case{0xFF, "FF"},
                          Case{0x9A, "9A"}}) {
        runtime::BoundedString<2> s("x");
        errors::HexByte(c.Value, s);
        // Streaming the std::uint8_t itself would print a character, so it is widened to int.
        EXPECT_EQ(s.View(), c.Text) << "value=" << int(c.Value);
    }
}

TEST(HexWord, GivesHighByteThenLowByte) {
    struct Case {
        std::uint16_t Value;
        const char* Text;
    };
    // 0x1D8C has two different bytes, so a low-byte-first result would read "8C1D" and fail.
    for (const Case& c : {Case{0x0009, "0009"}, Case{0xABCD, "ABCD"}, Case{0x0000, "0000"},
                          Case{0xFFFF, "FFFF"}, Case{0x1D8C, "1D8C"}}) {
        runtime::BoundedString<4> s("zzzz");
        errors::HexWord(c.Value, s);
        EXPECT_EQ(s.View(), c.Text) << "value=" << c.Value;
    }
}

// Walks all 65536 words, and checks the byte form on the first 256 of them. There the last two
// printf digits are the expected byte: 0x3A prints as "003A", and skipping two characters leaves
// "3A".
TEST(HexWord, AgreesWithPrintfForEveryWordAndByte) {
    char expected[8];
    for (unsigned v = 0; v <= 0xFFFF; ++v) {
        runtime::BoundedString<4> s;
        errors::HexWord(static_cast<std::uint16_t>(v), s);
        std::snprintf(expected, sizeof expected, "%04X", v);
        ASSERT_EQ(s.View(), expected) << "value=" << v;
        if (v <= 0xFF) {
            runtime::BoundedString<2> b;
            errors::HexByte(static_cast<std::uint8_t>(v), b);
            ASSERT_EQ(b.View(), std::string(expected + 2)) << "byte=" << v;
        }
    }
}

TEST(HexPointer, GivesSegmentColonOffset) {
    struct Case {
        std::uint16_t Segment, Offset;
        const char* Text;
    };
    for (const Case& c : {Case{0x0003, 0x1D8C, "0003:1D8C"}, Case{0, 0, "0000:0000"},
                          Case{0xFFFF, 0xFFFF, "FFFF:FFFF"}, Case{0xAB00, 0x00CD, "AB00:00CD"},
                          Case{0x0010, 0x0100, "0010:0100"}}) {
        // Fills all nine characters, so a position left unwritten would show up.
        runtime::BoundedString<9> s("previous!");
        // FarPointer takes the offset first, while the case and the text have the segment first.
        errors::HexPointer(runtime::FarPointer{c.Offset, c.Segment}, s);
        EXPECT_EQ(s.Size(), 9u);
        EXPECT_EQ(s.View(), c.Text) << "segment=" << c.Segment << " offset=" << c.Offset;
    }
}

} // namespace
