#pragma once
// Inside the kit: code page 437 as the terminal shows it, in Unicode or, in a
// locale that is not UTF-8, as ASCII look-alikes.

#include <cstdint>

namespace screen::cp437 {

// The glyph of a cell byte; 0x00 is a blank.
char32_t ToUnicode(std::uint8_t b);
// The byte whose glyph is C (0x00-0x7F give themselves), or -1.
int FromUnicode(char32_t c);
// The ASCII look-alike of a byte, for terminals without UTF-8.
char AsciiFallback(std::uint8_t b);
// Outside a UTF-8 locale, what a cell's character shows as: ASCII itself,
// a code page 437 glyph its look-alike, any other character "?".
char AsciiFallbackOf(char32_t c);
// The glyph of B as UTF-8 into Out (room for 4), returns the length.
int ToUtf8(std::uint8_t b, char* out);

} // namespace screen::cp437
