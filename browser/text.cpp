// Text into lines of glyphs: the design's own bytes through code page 437,
// the table's bytes through its code page, and file names through UTF-8,
// each character taking the columns a terminal gives it.
#include "browser/browse.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "screen/screen.h"
#include "table/codepage.h"

namespace browser {

namespace {

inline constexpr char32_t Replacement = U'\uFFFD';

// Lays Chars into Line from the 1-based Column over at most Width columns;
// returns the columns used. AllNarrow: one column a character, whatever
// it is (code page 437 shows cell for cell). RowWidth (0: none): the line
// is shown in rows of that many columns, counted from column 1, and a
// wide character that would be split by a row's end moves to the next row.
std::size_t LayChars(std::span<screen::Glyph> line, std::size_t column,
                     std::span<const char32_t> chars, std::size_t width, std::size_t rowWidth,
                     bool allNarrow) {
    std::size_t used = 0;
    std::size_t last = 0; // line index of the glyph a combining mark goes on, +1
    for (char32_t c : chars) {
        // ASCII and code page 437 are one column a character; the rest asks.
        int w = allNarrow || (c >= 0x20 && c < 0x7F) ? 1 : screen::CharWidth(c);
        if (w == 0) {
            // A combining mark goes on the character before it in this text;
            // a second one, or one with nothing before it, is not shown.
            if (last != 0 && line[last - 1].Mark == 0)
                line[last - 1].Mark = c;
            continue;
        }
        if (w < 0) {
            c = Replacement;
            w = 1;
        }
        std::size_t at = column - 1 + used; // 0-based place in the line
        if (w == 2 && rowWidth != 0 && (at + 1) % rowWidth == 0) {
            ++used; // the row's last column stays blank
            ++at;
        }
        if (used + static_cast<std::size_t>(w) > width ||
            at + static_cast<std::size_t>(w) > line.size())
            break;
        line[at] = screen::Glyph{c, 0, static_cast<std::uint8_t>(w)};
        if (w == 2)
            line[at + 1] = screen::Glyph{c, 0, 0};
        used += static_cast<std::size_t>(w);
        last = at + 1;
    }
    return used;
}

} // namespace

void PlaceBytes(std::span<screen::Glyph> line, std::size_t column, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size() && column - 1 + i < line.size(); ++i)
        line[column - 1 + i] = screen::Cp437Glyph(static_cast<std::uint8_t>(bytes[i]));
}

std::size_t PlaceTableText(std::span<screen::Glyph> line, std::size_t column,
                           std::string_view bytes, std::size_t width, std::size_t rowWidth) {
    // Not cleared first: only the characters decoded are read.
    std::array<char32_t, TextLine::Capacity()> chars;
    std::size_t n = table::DecodeText(bytes, chars);
    const bool narrow = table::CodePage.Kind == table::CodePageKind::Cp437;
    return LayChars(line, column, std::span(chars.data(), n), width, rowWidth, narrow);
}

std::size_t PlaceFileName(std::span<screen::Glyph> line, std::size_t column, std::string_view utf8,
                          std::size_t width) {
    std::array<char32_t, TextLine::Capacity()> chars;
    std::size_t n = table::DecodeUtf8(utf8, chars);
    return LayChars(line, column, std::span(chars.data(), n), width, 0, false);
}

std::string_view CutToCharacters(std::string_view utf8, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < utf8.size(); ++n) {
        std::size_t length = table::Utf8SequenceLength(utf8, at);
        at += length == 0 ? 1 : length; // a byte that is no character counts as one
    }
    return utf8.substr(0, at);
}

} // namespace browser
