// One line of the record view laid out from a field's text: its characters
// decoded in the code page in use, their widths, runs of plain ASCII
// measured at once, the break after the last blank that fits, and the
// glyphs and columns a line takes.
#include "browser/recordlines_internal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "screen/screen.h"
#include "table/codepage.h"
#include "table/memo.h"

namespace browser {

std::size_t LineWidth = 60;
bool AsciiNarrow = true;

namespace {

inline constexpr char32_t Replacement = U'\uFFFD';
inline constexpr std::int64_t TabStop = 8;

// --- Characters

// A line may break after a blank, or after a tab in a memo's text (the
// byte that starts a character: 0x20 is no part of another in any page).
inline bool IsBlank(std::uint8_t b, bool breaks) {
    return b == ' ' || (breaks && b == '\t');
}

struct CharAt {
    char32_t C = U' ';
    std::size_t Bytes = 1;
    int Width = 1;
};

int WidthOf(char32_t c) {
    if (c >= 0x20 && c < 0x7F)
        return 1;
    return screen::CharWidth(c);
}

// The character of the sequence that starts Bytes (a byte above 0x7F in
// UTF-8, a lead byte in a double-byte page), as long as CharacterBytes
// says; U+FFFD for its first byte alone, the next byte starting the next
// character, when it does not decode to one character or the text's end
// cuts it short, or, in a double-byte page, decodes to U+FFFD (a U+FFFD
// written in UTF-8 is a character of its own).
inline CharAt DecodeSequence(std::span<const std::uint8_t> b, bool utf8) {
    const std::size_t n = table::CharacterBytes(b, 0);
    std::array<char32_t, 4> out{};
    if (n > 1 &&
        table::DecodeText(std::string_view(reinterpret_cast<const char*>(b.data()), n), out) == 1 &&
        (utf8 || out[0] != Replacement))
        return {out[0], n, 1};
    return {Replacement, 1, 1};
}

// The character that starts Bytes: its byte's in a one-byte page and for
// ASCII in UTF-8, else the sequence's.
CharAt DecodeAt(std::span<const std::uint8_t> b, bool glyphs) {
    const std::uint8_t b0 = b[0];
    const table::CodePageKind kind = table::CodePage.Kind;
    if (glyphs || kind == table::CodePageKind::Cp437)
        return {screen::Cp437Char(b0), 1, 1};
    const bool utf8 = kind == table::CodePageKind::Utf8;
    const bool sequence =
        utf8 ? b0 >= 0x80
             : kind == table::CodePageKind::DoubleByte && table::CodePage.LeadBytes[b0];
    CharAt ch = sequence ? DecodeSequence(b, utf8) : CharAt{table::CodePage.Chars[b0], 1, 1};
    const int w = WidthOf(ch.C);
    ch.Width = w < 0 ? 1 : w;
    if (w < 0)
        ch.C = Replacement;
    return ch;
}

// How many bytes from the start of Bytes are printable ASCII (0x20 to
// 0x7E), eight at a time: most memo text is.
std::size_t PlainAsciiRun(std::span<const std::uint8_t> bytes) {
    std::size_t n = 0;
#ifdef __SSE2__
    // Sixteen at a time: as signed bytes, the printable ones lie between
    // 0x1F and 0x7F (bytes above 0x7F are negative).
    const __m128i low = _mm_set1_epi8(0x1F);
    const __m128i high = _mm_set1_epi8(0x7F);
    for (; n + 16 <= bytes.size(); n += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + n));
        const __m128i plain = _mm_and_si128(_mm_cmpgt_epi8(v, low), _mm_cmplt_epi8(v, high));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(plain));
        if (mask != 0xFFFF)
            return n + static_cast<std::size_t>(std::countr_one(mask));
    }
#endif
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    constexpr std::uint64_t Highs = 0x8080808080808080ull;
    for (; n + 8 <= bytes.size(); n += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + n, sizeof w);
        // A byte above 0x7F, below 0x20, or 0x7F itself stops the run.
        const std::uint64_t below = (w - 0x20 * Ones) & ~w;
        const std::uint64_t del = w ^ (0x7F * Ones);
        if (((w | below | ((del - Ones) & ~del)) & Highs) != 0)
            break;
    }
    while (n < bytes.size() && bytes[n] >= 0x20 && bytes[n] < 0x7F)
        ++n;
    return n;
}

// How many bytes from the start of Bytes run up to its last blank and
// with it (0: it has none), sixteen at a time from its end: a line broken
// at its words looks back a few bytes.
std::size_t ThroughLastBlank(std::span<const std::uint8_t> bytes) {
    std::size_t end = bytes.size();
#ifdef __SSE2__
    const __m128i blank = _mm_set1_epi8(' ');
    for (; end >= 16; end -= 16) {
        const __m128i v =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + end - 16));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)));
        if (mask != 0)
            return end - 16 + static_cast<std::size_t>(std::bit_width(mask));
    }
#endif
    while (end > 0 && bytes[end - 1] != ' ')
        --end;
    return end;
}

// --- One line, a character at a time

// Where the layout of a line stands: Bytes from I on are the text's from
// Pos (End: the text ends with them), Col columns are filled, the last
// glyph placed at column Last.
struct LineCursor {
    const Source& Src;
    std::int16_t Field;
    LineOutput Out;
    std::int64_t Width;
    std::int64_t Pos;
    std::span<const std::uint8_t> Bytes;
    bool End = false;
    std::size_t I = 0;
    std::int64_t Col = 0;
    std::int64_t Last = -1;
    bool Covered = false;    // Out.Cols has its first column
    bool AfterBlank = false; // the last character placed is a blank
    // The start of the last word placed after a blank (-1: none yet),
    // where the line ends when a word would pass its end.
    std::int64_t BreakPos = -1;
};

// What placing the next piece of the text did to the line.
enum class Placed : std::uint8_t {
    More,      // the line goes on
    Full,      // the line is full
    LineBreak, // a line break ended it
};

// Whether bytes are at hand at Pos, read again when fewer than Lookahead
// are left before the text's end.
inline bool Refill(LineCursor& c) {
    if (!c.End && c.Bytes.size() - c.I < Lookahead) {
        bool end = false;
        c.Bytes = BytesAt(c.Src, c.Field, c.Pos, end);
        c.I = 0;
        c.End = end || c.Bytes.empty();
    }
    return c.I < c.Bytes.size();
}

inline void Advance(LineCursor& c, std::size_t bytes) {
    c.Pos += static_cast<std::int64_t>(bytes);
    c.I += bytes;
}

// The Count bytes at Pos take columns C0 to C1 (one past): the columns
// asked for take them in when those bytes meet the stretch asked for.
inline void Cover(LineCursor& c, std::size_t count, std::int64_t c0, std::int64_t c1) {
    if (c.Out.Cols == nullptr || c.Pos >= c.Out.To ||
        c.Pos + static_cast<std::int64_t>(count) <= c.Out.From)
        return;
    if (!c.Covered)
        c.Out.Cols->First = static_cast<std::size_t>(c0);
    c.Out.Cols->Last = static_cast<std::size_t>(c1);
    c.Covered = true;
}

// The line ends before the word that would pass its end, at the start of
// the last word placed after a blank.
inline void BackToBreak(LineCursor& c) {
    const std::int64_t back = c.Pos - c.BreakPos;
    c.Pos = c.BreakPos;
    if (back <= static_cast<std::int64_t>(c.I)) {
        c.I -= static_cast<std::size_t>(back);
    } else {
        // The bytes at hand were read since: read them again.
        c.Bytes = {};
        c.I = 0;
        c.End = false;
    }
}

// A combining mark goes on the glyph before it (one mark a glyph).
inline void PlaceMark(LineCursor& c, const CharAt& ch) {
    if (c.Out.Glyphs != nullptr && c.Last >= 0 &&
        (*c.Out.Glyphs)[static_cast<std::size_t>(c.Last)].Mark == 0)
        (*c.Out.Glyphs)[static_cast<std::size_t>(c.Last)].Mark = ch.C;
    Advance(c, ch.Bytes);
}

// A run of printable ASCII when only the line's end is asked for: a column
// a byte, up to the line's end, and the start of its last word after a
// blank. False when Here starts with no such byte.
inline bool TakePlainRun(LineCursor& c, std::span<const std::uint8_t> here) {
    const auto room = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(here.size()), c.Width - c.Col));
    const std::size_t n = PlainAsciiRun(here.first(room));
    if (n == 0)
        return false;
    const std::size_t blank = ThroughLastBlank(here.first(n));
    if (blank > 0 && blank < n)
        c.BreakPos = c.Pos + static_cast<std::int64_t>(blank);
    else if (blank == 0 && c.AfterBlank)
        c.BreakPos = c.Pos;
    c.AfterBlank = blank == n;
    c.Col += static_cast<std::int64_t>(n);
    Advance(c, n);
    c.Last = c.Col - 1;
    return true;
}

// A tab moves to the next multiple of TabStop columns; it fills the line
// when that lies at or past the line's end.
inline Placed PlaceTab(LineCursor& c) {
    const std::int64_t next = (c.Col / TabStop + 1) * TabStop;
    Cover(c, 1, c.Col, std::min(next, c.Width));
    Advance(c, 1);
    c.AfterBlank = true;
    if (next >= c.Width) {
        c.Col = c.Width;
        return Placed::Full;
    }
    c.Col = next;
    return Placed::More;
}

// A character of one or two columns (Blank: a blank), or a combining mark;
// a character that would pass the line's end is left for the next line.
inline Placed PlaceCharacter(LineCursor& c, const CharAt& ch, bool blank) {
    if (ch.Width == 0) {
        PlaceMark(c, ch);
        return Placed::More;
    }
    if (c.Col + ch.Width > c.Width)
        return Placed::Full;
    if (!blank && c.AfterBlank)
        c.BreakPos = c.Pos;
    c.AfterBlank = blank;
    if (c.Out.Glyphs != nullptr) {
        const auto at = static_cast<std::size_t>(c.Col);
        (*c.Out.Glyphs)[at] = screen::Glyph{ch.C, 0, static_cast<std::uint8_t>(ch.Width)};
        if (ch.Width == 2)
            (*c.Out.Glyphs)[at + 1] = screen::Glyph{ch.C, 0, 0};
    }
    Cover(c, ch.Bytes, c.Col, c.Col + ch.Width);
    c.Last = c.Col;
    c.Col += ch.Width;
    Advance(c, ch.Bytes);
    return c.Col == c.Width ? Placed::Full : Placed::More;
}

// The next piece of the text at hand: a run of plain ASCII (MeasureOnly),
// a line break or a tab (in a memo), else one character.
inline Placed PlaceNext(LineCursor& c, bool measureOnly) {
    const std::span<const std::uint8_t> here = c.Bytes.subspan(c.I);
    if (measureOnly && TakePlainRun(c, here))
        return c.Col == c.Width ? Placed::Full : Placed::More;
    if (c.Src.Breaks) {
        if (const std::size_t n = table::LineBreakLength(here, 0); n > 0) {
            Advance(c, n);
            return Placed::LineBreak;
        }
        if (here[0] == '\t')
            return PlaceTab(c);
    }
    return PlaceCharacter(c, DecodeAt(here, c.Src.Glyphs), here[0] == ' ');
}

// A line break at the bytes at hand in a memo's text: taken, true.
inline bool TakeLineBreak(LineCursor& c, std::span<const std::uint8_t> here) {
    const std::size_t n = c.Src.Breaks ? table::LineBreakLength(here, 0) : 0;
    Advance(c, n);
    return n > 0;
}

// After a full line, what still belongs to it: the combining marks of its
// last character, blanks that find no room (their marks not shown) and a
// line break, so that the next line starts with a word. A word that goes
// on past the line's end starts the next line when a blank before it on
// the line lets it break there; a word longer than the line is broken at
// its characters.
inline void EndAFullLine(LineCursor& c) {
    bool blanks = false;
    while (Refill(c)) {
        const std::span<const std::uint8_t> here = c.Bytes.subspan(c.I);
        if (TakeLineBreak(c, here))
            return;
        if (IsBlank(here[0], c.Src.Breaks)) {
            blanks = true;
            Advance(c, 1);
            continue;
        }
        const CharAt ch = DecodeAt(here, c.Src.Glyphs);
        if (ch.Width != 0) {
            if (!blanks && !c.AfterBlank && c.BreakPos >= 0)
                BackToBreak(c);
            return;
        }
        if (blanks)
            Advance(c, ch.Bytes);
        else
            PlaceMark(c, ch);
    }
}

// Where the line of field F's text that starts at Offset ends: measured
// at once when it is plain, else laid out a piece at a time.
LineEnd MeasureLine(const Source& src, std::int16_t f, std::int64_t offset) {
    bool end = false;
    const std::span<const std::uint8_t> bytes = BytesAt(src, f, offset, end);
    LineEnd line;
    if (AsciiNarrow && MeasurePlainLine(bytes, end, src.Breaks, line)) {
        line.Next += offset;
        return line;
    }
    LineCursor c{src, f, {}, static_cast<std::int64_t>(LineWidth), offset, bytes, end};
    Placed placed = Placed::More;
    while (placed == Placed::More && Refill(c))
        placed = PlaceNext(c, AsciiNarrow);
    if (placed == Placed::Full)
        EndAFullLine(c);
    line.Next = c.Pos;
    line.Ended = !Refill(c);
    return line;
}

} // namespace

bool MeasurePlainLine(std::span<const std::uint8_t> bytes, bool end, bool breaks, LineEnd& line) {
    const std::size_t width = LineWidth;
    // A line break of two bytes may follow a full line.
    if (!end && bytes.size() < width + 2)
        return false;
    const std::size_t n = PlainAsciiRun(bytes.first(std::min(width, bytes.size())));
    std::size_t next = n;
    if (const std::size_t lineBreak = breaks ? table::LineBreakLength(bytes, n) : 0;
        lineBreak > 0) {
        next += lineBreak;
    } else if (n < bytes.size()) {
        if (n < width)
            return false; // a byte that is no plain ASCII, inside the line
        const std::uint8_t after = bytes[n];
        if (IsBlank(after, breaks)) {
            // Blanks past the full line's end, and a line break after them.
            while (next < bytes.size() && IsBlank(bytes[next], breaks))
                ++next;
            if (!end && next + 2 > bytes.size())
                return false;
            if (const std::size_t lb = breaks ? table::LineBreakLength(bytes, next) : 0; lb > 0)
                next += lb;
            else if (next < bytes.size() && !(bytes[next] > 0x20 && bytes[next] < 0x7F))
                return false; // perhaps a combining mark of the last blank
        } else if (after > 0x20 && after < 0x7F) {
            // A word goes on past the line's end: the line ends after its
            // last blank, if it has one.
            if (const std::size_t blank = ThroughLastBlank(bytes.first(width)); blank > 0)
                next = blank;
        } else {
            return false; // it might be a combining mark of the line's last character
        }
    }
    line.Next = static_cast<std::int64_t>(next);
    line.Ended = end && next >= bytes.size();
    return true;
}

LineEnd LayOutLine(const Source& src, std::int16_t f, std::int64_t offset, LineOutput out) {
    // Where the line ends first; its glyphs and columns then up to there.
    const LineEnd line = MeasureLine(src, f, offset);
    if (out.Glyphs == nullptr && out.Cols == nullptr)
        return line;
    if (out.Glyphs != nullptr) {
        out.Glyphs->Length = 0;
        out.Glyphs->SetLength(LineWidth);
    }
    bool end = false;
    const std::span<const std::uint8_t> bytes = BytesAt(src, f, offset, end);
    LineCursor c{src, f, out, static_cast<std::int64_t>(LineWidth), offset, bytes, end};
    Placed placed = Placed::More;
    while (placed == Placed::More && c.Pos < line.Next && Refill(c))
        placed = PlaceNext(c, false);
    // The combining marks of a full line's last character; the blanks and
    // the line break after them are not shown.
    while (placed == Placed::Full && c.Pos < line.Next && Refill(c)) {
        const std::span<const std::uint8_t> here = c.Bytes.subspan(c.I);
        const CharAt ch = DecodeAt(here, c.Src.Glyphs);
        if (ch.Width != 0 || IsBlank(here[0], c.Src.Breaks) ||
            (c.Src.Breaks && table::LineBreakLength(here, 0) > 0))
            break;
        PlaceMark(c, ch);
    }
    return line;
}

void SetRecordLinesWidth(std::size_t width) {
    ForgetMarks();
    LineWidth = std::max<std::size_t>(width, 2);
    AsciiNarrow = true;
    for (int c = 0x20; c < 0x7F; ++c) {
        const std::array<std::uint8_t, 1> b = {static_cast<std::uint8_t>(c)};
        const CharAt ch = DecodeAt(b, false);
        AsciiNarrow = AsciiNarrow && ch.Bytes == 1 && ch.Width == 1;
    }
}

} // namespace browser
