// The record view's lines: each field's value as the page shows it, whole,
// and memo text read from the memo file a chunk at a time, laid out into
// lines of the value column (broken at characters; a memo's line breaks and
// tabs). A memo of any size is read only as far as the lines asked for go;
// the starts of lines met on the way are kept as marks, so that a step back
// costs a short pass from the nearest mark, not one from the memo's start.
#include "browser/browse.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "screen/screen.h"
#include "table/codepage.h"
#include "table/fieldtypes.h"
#include "table/memo.h"
#include "table/table.h"

namespace browser {

namespace {

inline constexpr std::size_t MinNameColumns = 5; // "Field"
inline constexpr std::size_t MaxNameColumns = 32;
inline constexpr char32_t Replacement = U'\uFFFD';
inline constexpr std::uint8_t SoftReturn = 0x8D;
inline constexpr std::int64_t TabStop = 8;
// A line is decoded from at least this many bytes when the memo has them,
// so that no character or line break is cut by a chunk's end.
inline constexpr std::size_t Lookahead = 16;
// A long pass asks whether to go on every this many bytes.
inline constexpr std::int64_t PassStep = 1 << 20;

// What is known of one memo field's memo in the record shown.
struct MemoState {
    bool Located = false;
    table::MemoRecord Memo;
    // The end of its text, once a pass has met it, and how it ended (a
    // chunk's Cut, Held and Error; its bytes are not kept).
    bool EndKnown = false;
    std::int64_t End = 0;
    table::MemoChunk EndChunk;
    // A binary memo's size, once counted; -1 before.
    std::int64_t BinaryBytes = -1;
    // Whether its text has no byte: 1 yes, 0 no, -1 not looked at yet.
    std::int8_t Empty = -1;
};
std::array<MemoState, table::MaxFields + 1> Memos;

// Line starts met in the memos of the record shown, in order of field and
// offset, at least Spacing bytes apart; the spacing doubles when they are
// too many to keep, and every other mark goes.
struct Mark {
    std::int16_t Field;
    std::int64_t Offset;
};
inline constexpr std::size_t MaxMarks = 4096;
inline constexpr std::int64_t FirstSpacing = 16 * 1024;
struct MarksRecord {
    std::array<Mark, MaxMarks> At{};
    std::size_t Count = 0;
    std::int64_t Spacing = FirstSpacing;
    // The mark (or text start) a pass met last.
    Mark Near{0, 0};
};
MarksRecord LineMarks;

std::size_t LineWidth = 60;
// Whether the bytes 0x20 to 0x7E are each one character a column wide in
// the code page in use: then a line is measured over runs of them at once.
bool AsciiNarrow = true;

// The size of the next read of memo text: a first page of lines needs a
// few KiB, a pass through a memo whole chunks.
inline constexpr std::size_t FirstReadSize = 8 * 1024;
std::size_t ReadSize = FirstReadSize;

// The memo bytes the last ReadMemo gave: field Field's from byte From.
struct WindowRecord {
    std::int16_t Field = 0;
    std::int64_t From = 0;
    std::span<const std::uint8_t> Bytes;
    bool End = false;
};
WindowRecord Window;

enum class SourceKind : std::uint8_t {
    Inline,   // a value of the record, in memory
    MemoText, // a memo's text, read as needed
    NoteOnly, // one line: a note in the memo's place
};

// Where a field's lines come from, and how they are decoded.
struct Source {
    SourceKind Kind = SourceKind::Inline;
    bool Glyphs = false; // the bytes as code page 437 glyphs
    bool Breaks = false; // line breaks and tabs of a memo's text
    std::string_view Inline;
    MemoState* Memo = nullptr;
    table::MemoNote Note;
};

// The value of the last Source made; valid until the next.
table::ShownText InlineText;

std::span<const std::uint8_t> CurrentRecord() {
    return std::span<const std::uint8_t>(table::RecordBuffer)
        .subspan(1, static_cast<std::size_t>(table::TableHeader.RecordLength));
}

const table::FieldDescriptor& Field(std::int16_t n) {
    return table::Descriptors[static_cast<std::size_t>(n)];
}

std::string_view TrimmedRight(std::string_view s) {
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

MemoState& MemoOf(std::int16_t f) {
    MemoState& m = Memos[static_cast<std::size_t>(f)];
    if (!m.Located) {
        m = MemoState{};
        m.Located = true;
        // Locating reads into the memo buffer: the window's bytes are gone.
        Window = {};
        m.Memo = table::LocateMemo(table::MemoBlock(table::StoredBytes(CurrentRecord(), f)));
    }
    return m;
}

// A binary memo's size: its stored length, else counted to its end.
std::int64_t BinarySize(MemoState& m) {
    if (m.BinaryBytes >= 0)
        return m.BinaryBytes;
    if (m.Memo.Length >= 0) {
        m.BinaryBytes = m.Memo.Length;
        return m.BinaryBytes;
    }
    std::int64_t at = 0;
    for (;;) {
        const table::MemoChunk chunk = table::ReadMemo(m.Memo, at);
        at += static_cast<std::int64_t>(chunk.Bytes.size());
        if (chunk.End || chunk.Bytes.empty())
            break;
    }
    Window = {};
    m.BinaryBytes = at;
    return at;
}

Source SourceOf(std::int16_t f) {
    Source src;
    const table::FieldDescriptor& field = Field(f);
    if (field.Kind == table::FieldKind::Memo && !table::IsNull(CurrentRecord(), f)) {
        MemoState& m = MemoOf(f);
        src.Memo = &m;
        switch (m.Memo.Status) {
        case table::MemoStatus::None:
            src.Inline = {};
            return src;
        case table::MemoStatus::Found:
            if (table::BinaryMemoField(field) || m.Memo.Binary) {
                std::array<char, 48> text{};
                std::snprintf(text.data(), text.size(), "[binary, %" PRId64 " bytes]",
                              BinarySize(m));
                src.Kind = SourceKind::NoteOnly;
                src.Note.Assign(text.data());
                return src;
            }
            src.Kind = SourceKind::MemoText;
            src.Glyphs = table::BinaryText(field);
            src.Breaks = true;
            return src;
        default:
            src.Kind = SourceKind::NoteOnly;
            table::MemoStatusNote(m.Memo, src.Note);
            return src;
        }
    }
    std::string_view value;
    const table::ShownForm form = table::ShowField(CurrentRecord(), f, InlineText, value);
    src.Glyphs = form == table::ShownForm::Glyphs;
    // Blanks at a value's end would only add empty rows.
    src.Inline = TrimmedRight(value);
    return src;
}

// --- Bytes

// Reads field F's memo from Pos into the window: up to Most bytes of it, or
// (Most 0) the next read's size, which starts small for a record's first
// page of lines and doubles up to a chunk with every read after it (End:
// the text ends with these bytes; its end is then known).
std::span<const std::uint8_t> ReadWindow(const Source& src, std::int16_t f, std::int64_t pos,
                                         bool& end, std::size_t most = 0) {
    MemoState& m = *src.Memo;
    if (most == 0) {
        most = ReadSize;
        ReadSize = std::min(2 * ReadSize, table::MemoChunkSize);
    }
    const table::MemoChunk chunk = table::ReadMemo(m.Memo, pos, most);
    Window = {f, pos, chunk.Bytes, chunk.End};
    if (chunk.End && !m.EndKnown) {
        m.EndKnown = true;
        // A memo the file cuts short ends where the file does.
        m.End = chunk.Cut ? chunk.Held : pos + static_cast<std::int64_t>(chunk.Bytes.size());
        m.EndChunk = chunk;
        m.EndChunk.Bytes = {};
    }
    end = chunk.End;
    return chunk.Bytes;
}

// The bytes of field F's text from Pos: at least Lookahead of them unless
// the text ends first (End then says so).
std::span<const std::uint8_t> BytesAt(const Source& src, std::int16_t f, std::int64_t pos,
                                      bool& end) {
    if (src.Kind != SourceKind::MemoText) {
        end = true;
        const auto at = static_cast<std::size_t>(
            std::min<std::int64_t>(pos, static_cast<std::int64_t>(src.Inline.size())));
        return std::span(reinterpret_cast<const std::uint8_t*>(src.Inline.data()) + at,
                         src.Inline.size() - at);
    }
    const auto held = static_cast<std::int64_t>(Window.Bytes.size());
    if (Window.Field == f && pos >= Window.From && pos <= Window.From + held) {
        const auto rel = static_cast<std::size_t>(pos - Window.From);
        if (Window.End || Window.Bytes.size() - rel >= Lookahead) {
            end = Window.End;
            return Window.Bytes.subspan(rel);
        }
    }
    return ReadWindow(src, f, pos, end);
}

// --- Characters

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

// The character that starts Bytes.
CharAt DecodeAt(std::span<const std::uint8_t> b, bool glyphs) {
    const std::uint8_t b0 = b[0];
    if (glyphs || table::CodePage.Kind == table::CodePageKind::Cp437)
        return {screen::Cp437Char(b0), 1, 1};
    CharAt ch;
    switch (table::CodePage.Kind) {
    case table::CodePageKind::Cp437:
    case table::CodePageKind::SingleByte:
        ch = {table::CodePage.Chars[b0], 1, 1};
        break;
    case table::CodePageKind::Utf8: {
        if (b0 < 0x80) {
            ch = {table::CodePage.Chars[b0], 1, 1};
            break;
        }
        const std::string_view v(reinterpret_cast<const char*>(b.data()), b.size());
        const std::size_t n = table::Utf8SequenceLength(v, 0);
        std::array<char32_t, 4> out{};
        if (n > 0 && table::DecodeText(v.substr(0, n), out) == 1)
            ch = {out[0], n, 1};
        else
            ch = {Replacement, 1, 1};
        break;
    }
    case table::CodePageKind::DoubleByte: {
        if (!table::CodePage.LeadBytes[b0] || b.size() < 2) {
            ch = {b.size() < 2 && table::CodePage.LeadBytes[b0] ? Replacement
                                                                : table::CodePage.Chars[b0],
                  1, 1};
            break;
        }
        std::array<char32_t, 4> out{};
        const std::string_view pair(reinterpret_cast<const char*>(b.data()), 2);
        if (table::DecodeText(pair, out) == 1 && out[0] != Replacement)
            ch = {out[0], 2, 1};
        else
            ch = {Replacement, 1, 1};
        break;
    }
    }
    const int w = WidthOf(ch.C);
    ch.Width = w < 0 ? 1 : w;
    if (w < 0)
        ch.C = Replacement;
    return ch;
}

// The length of the line break at Bytes' start in a memo's text (CR LF,
// LF, CR, or the soft return 0x8D 0x0A); 0 when none starts there.
std::size_t BreakAt(std::span<const std::uint8_t> b) {
    if (b[0] == '\r')
        return b.size() > 1 && b[1] == '\n' ? 2 : 1;
    if (b[0] == '\n')
        return 1;
    if (b[0] == SoftReturn && b.size() > 1 && b[1] == '\n')
        return 2;
    return 0;
}

// --- One line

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

struct LineEnd {
    std::int64_t Next = 0; // where the next line starts
    bool Ended = false;    // the text ends with this line
};

// The most common line, measured at once: printable ASCII up to a line
// break or to the line's width (a line break right after it belongs to
// it), all within Bytes. False when the line holds anything else or runs
// past Bytes before the text's end: the whole layout is asked for then.
bool MeasurePlainLine(std::span<const std::uint8_t> bytes, bool end, bool breaks, LineEnd& line) {
    const std::size_t width = LineWidth;
    // A line break of two bytes may follow a full line.
    if (!end && bytes.size() < width + 2)
        return false;
    const std::size_t n = PlainAsciiRun(bytes.first(std::min(width, bytes.size())));
    std::size_t next = n;
    const std::span<const std::uint8_t> rest = bytes.subspan(n);
    const std::size_t lineBreak = breaks && !rest.empty() ? BreakAt(rest) : 0;
    if (lineBreak > 0)
        next += lineBreak;
    else if (n < width && !rest.empty())
        return false; // a byte that is no plain ASCII, inside the line
    else if (n == width && !rest.empty() && !(rest[0] >= 0x20 && rest[0] < 0x7F) &&
             !(breaks && rest[0] == '\t'))
        return false; // it might be a combining mark of the line's last character
    line.Next = static_cast<std::int64_t>(next);
    line.Ended = end && next >= bytes.size();
    return true;
}

// What a line is laid out for: its glyphs and the columns of a stretch of
// bytes, both optional.
struct LineOutput {
    TextLine* Glyphs = nullptr;
    std::int64_t From = 0;
    std::int64_t To = 0;
    ColumnRange* Cols = nullptr;
};

// Lays out the line of field F's text that starts at Offset, LineWidth
// columns wide: broken before the character that would pass its end (a
// wide character is never split); in a memo a line break ends it, a tab
// moves to the next multiple of 8 columns. Combining marks and a line
// break right after a full line belong to it.
LineEnd LayOutLine(const Source& src, std::int16_t f, std::int64_t offset, LineOutput out) {
    const auto width = static_cast<std::int64_t>(LineWidth);
    if (out.Glyphs != nullptr) {
        out.Glyphs->Length = 0;
        out.Glyphs->SetLength(LineWidth);
    }
    bool found = false;
    auto cover = [&](std::int64_t pos, std::size_t bytes, std::int64_t c0, std::int64_t c1) {
        if (out.Cols == nullptr || pos >= out.To ||
            pos + static_cast<std::int64_t>(bytes) <= out.From)
            return;
        if (!found)
            out.Cols->First = static_cast<std::size_t>(c0);
        out.Cols->Last = static_cast<std::size_t>(c1);
        found = true;
    };
    std::int64_t col = 0;
    std::int64_t pos = offset;
    std::int64_t last = -1; // the column of the last glyph placed
    bool end = false;
    std::span<const std::uint8_t> b = BytesAt(src, f, pos, end);
    std::size_t i = 0;
    if (out.Glyphs == nullptr && out.Cols == nullptr && AsciiNarrow) {
        LineEnd quick;
        if (MeasurePlainLine(b, end, src.Breaks, quick)) {
            quick.Next += offset;
            return quick;
        }
    }
    // The bytes from Pos, fetched again when the chunk runs short.
    auto refill = [&] {
        if (!end && b.size() - i < Lookahead) {
            b = BytesAt(src, f, pos, end);
            i = 0;
            end = end || b.empty();
        }
        return i < b.size();
    };
    const bool measureOnly = out.Glyphs == nullptr && out.Cols == nullptr && AsciiNarrow;
    bool full = false;
    while (refill()) {
        const std::span<const std::uint8_t> here = b.subspan(i);
        if (measureOnly) {
            // A run of printable ASCII: a column a byte, up to the line's end.
            const auto room = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(here.size()), width - col));
            const std::size_t n = PlainAsciiRun(here.first(room));
            if (n > 0) {
                col += static_cast<std::int64_t>(n);
                pos += static_cast<std::int64_t>(n);
                i += n;
                last = col - 1;
                if (col == width) {
                    full = true;
                    break;
                }
                continue;
            }
        }
        if (src.Breaks) {
            if (const std::size_t n = BreakAt(here); n > 0) {
                pos += static_cast<std::int64_t>(n);
                i += n;
                break;
            }
            if (here[0] == '\t') {
                const std::int64_t next = (col / TabStop + 1) * TabStop;
                cover(pos, 1, col, std::min(next, width));
                ++pos;
                ++i;
                if (next >= width) {
                    col = width;
                    full = true;
                    break;
                }
                col = next;
                continue;
            }
        }
        const CharAt ch = DecodeAt(here, src.Glyphs);
        if (ch.Width == 0) {
            if (out.Glyphs != nullptr && last >= 0 &&
                (*out.Glyphs)[static_cast<std::size_t>(last)].Mark == 0)
                (*out.Glyphs)[static_cast<std::size_t>(last)].Mark = ch.C;
            pos += static_cast<std::int64_t>(ch.Bytes);
            i += ch.Bytes;
            continue;
        }
        if (col + ch.Width > width) {
            full = true;
            break;
        }
        if (out.Glyphs != nullptr) {
            const auto at = static_cast<std::size_t>(col);
            (*out.Glyphs)[at] = screen::Glyph{ch.C, 0, static_cast<std::uint8_t>(ch.Width)};
            if (ch.Width == 2)
                (*out.Glyphs)[at + 1] = screen::Glyph{ch.C, 0, 0};
        }
        cover(pos, ch.Bytes, col, col + ch.Width);
        last = col;
        col += ch.Width;
        pos += static_cast<std::int64_t>(ch.Bytes);
        i += ch.Bytes;
        if (col == width) {
            full = true;
            break;
        }
    }
    if (full) {
        while (refill()) {
            const std::span<const std::uint8_t> here = b.subspan(i);
            if (src.Breaks) {
                if (const std::size_t n = BreakAt(here); n > 0) {
                    pos += static_cast<std::int64_t>(n);
                    i += n;
                    break;
                }
            }
            const CharAt ch = DecodeAt(here, src.Glyphs);
            if (ch.Width != 0 || (src.Breaks && here[0] == '\t'))
                break;
            if (out.Glyphs != nullptr && last >= 0 &&
                (*out.Glyphs)[static_cast<std::size_t>(last)].Mark == 0)
                (*out.Glyphs)[static_cast<std::size_t>(last)].Mark = ch.C;
            pos += static_cast<std::int64_t>(ch.Bytes);
            i += ch.Bytes;
        }
    }
    LineEnd result;
    result.Next = pos;
    result.Ended = !refill();
    return result;
}

// --- Marks of line starts

bool Before(const Mark& a, std::int16_t field, std::int64_t offset) {
    return a.Field < field || (a.Field == field && a.Offset < offset);
}

// The start of the line at or before Offset nearest to it that is known:
// a mark, or the text's start.
std::int64_t MarkBefore(std::int16_t f, std::int64_t offset) {
    const auto it =
        std::lower_bound(LineMarks.At.begin(), LineMarks.At.begin() + LineMarks.Count, offset,
                         [f](const Mark& m, std::int64_t o) { return Before(m, f, o + 1); });
    if (it == LineMarks.At.begin())
        return 0;
    const Mark& m = *(it - 1);
    return m.Field == f ? m.Offset : 0;
}

void MarkLineStart(const Source& src, std::int16_t f, std::int64_t offset) {
    if (src.Kind != SourceKind::MemoText || offset <= 0)
        return;
    // A pass meets the line starts in order: most are close after the mark
    // it met last, and need no look through the marks.
    if (f == LineMarks.Near.Field && offset >= LineMarks.Near.Offset &&
        offset - LineMarks.Near.Offset < LineMarks.Spacing)
        return;
    const std::int64_t before = MarkBefore(f, offset);
    LineMarks.Near = {f, before};
    if (offset - before < LineMarks.Spacing)
        return;
    LineMarks.Near = {f, offset};
    if (LineMarks.Count == MaxMarks) {
        std::size_t kept = 0;
        for (std::size_t k = 0; k < LineMarks.Count; k += 2)
            LineMarks.At[kept++] = LineMarks.At[k];
        LineMarks.Count = kept;
        LineMarks.Spacing *= 2;
    }
    const auto it =
        std::lower_bound(LineMarks.At.begin(), LineMarks.At.begin() + LineMarks.Count, offset,
                         [f](const Mark& m, std::int64_t o) { return Before(m, f, o); });
    std::copy_backward(it, LineMarks.At.begin() + LineMarks.Count,
                       LineMarks.At.begin() + LineMarks.Count + 1);
    *it = Mark{f, offset};
    ++LineMarks.Count;
}

// The share of field F's memo that Offset has reached.
int PercentOf(const Source& src, std::int64_t offset) {
    if (src.Kind != SourceKind::MemoText)
        return 100;
    // A text without a length runs at most to the memo file's end.
    const table::MemoRecord& memo = src.Memo->Memo;
    const std::int64_t length = memo.Length >= 0 ? memo.Length : memo.Room;
    if (length <= 0)
        return src.Memo->EndKnown ? 100 : 0;
    return static_cast<int>(std::clamp<std::int64_t>(offset * 100 / length, 0, 100));
}

// Where field F's memo text ends: its stored length (or where the file
// cuts it short), else found by reading on to its end mark; false when
// GoesOn stopped that pass.
bool TextEnd(const Source& src, std::int16_t f, PassGoesOn goesOn, std::int64_t& end) {
    MemoState& m = *src.Memo;
    bool ends = false;
    if (!m.EndKnown && m.Memo.Length > 0)
        ReadWindow(src, f, m.Memo.Length - 1, ends, table::MemoChunkSize);
    std::int64_t pos = MarkBefore(f, INT64_MAX - 1);
    std::int64_t asked = pos;
    while (!m.EndKnown) {
        const auto got = static_cast<std::int64_t>(ReadWindow(src, f, pos, ends).size());
        if (got == 0 && !m.EndKnown) {
            // No bytes and no end: the text ends here all the same.
            m.EndKnown = true;
            m.End = pos;
        }
        pos += got;
        if (goesOn != nullptr && pos - asked >= PassStep) {
            asked = pos;
            if (!goesOn(PercentOf(src, pos)))
                return false;
        }
    }
    end = m.End;
    return true;
}

// The latest line start after a line break in field F's memo text that
// lies after From and before Limit - 1 (a line after a line break starts
// there whatever came before it); From when there is none. Reads the text
// backwards from Limit, a chunk at a time; false when GoesOn stopped a
// long pass.
bool BreakLineStart(const Source& src, std::int16_t f, std::int64_t from, std::int64_t limit,
                    PassGoesOn goesOn, std::int64_t& start) {
    // Breaks end with LF or a lone CR; a line then starts at Q + 1, and
    // must start at or before Limit - 1.
    std::int64_t top = limit - 1; // the byte after the last Q looked at
    std::int64_t asked = top;
    start = from;
    while (top > from) {
        // The bytes the window holds when byte Top is among them, else a
        // chunk read to end with it.
        std::int64_t chunkFrom = 0;
        std::span<const std::uint8_t> bytes;
        const auto windowEnd = Window.From + static_cast<std::int64_t>(Window.Bytes.size());
        if (Window.Field == f && Window.From < top && top < windowEnd) {
            chunkFrom = std::max(from, Window.From);
            bytes = Window.Bytes.subspan(static_cast<std::size_t>(chunkFrom - Window.From));
        } else {
            chunkFrom = std::max(from, top - static_cast<std::int64_t>(table::MemoChunkSize) + 1);
            bool end = false;
            bytes = ReadWindow(src, f, chunkFrom, end, table::MemoChunkSize);
        }
        const auto held = static_cast<std::int64_t>(bytes.size());
        for (std::int64_t q = std::min(top, chunkFrom + held) - 1; q >= chunkFrom; --q) {
            const std::uint8_t b = bytes[static_cast<std::size_t>(q - chunkFrom)];
            // A CR before an LF is not the break's end; the LF is.
            const bool lfAfter = q + 1 < chunkFrom + held &&
                                 bytes[static_cast<std::size_t>(q + 1 - chunkFrom)] == '\n';
            if (b == '\n' || (b == '\r' && !lfAfter)) {
                start = q + 1;
                return true;
            }
        }
        top = chunkFrom;
        if (goesOn != nullptr && asked - top >= PassStep) {
            asked = top;
            if (!goesOn(static_cast<int>((limit - top) * 100 /
                                         std::max<std::int64_t>(limit - from, 1))))
                return false;
        }
    }
    return true;
}

// The start of the last line of field F's text that starts before Limit
// (the text's end: its last line), laid out from the nearest known line
// start: a mark, or in a memo the line after its last line break before
// it. False when GoesOn stopped a pass.
bool LineStartBefore(const Source& src, std::int16_t f, std::int64_t limit, PassGoesOn goesOn,
                     std::int64_t& start) {
    std::int64_t line = 0;
    if (src.Kind == SourceKind::MemoText) {
        if (limit == INT64_MAX && !TextEnd(src, f, goesOn, limit))
            return false;
        if (!BreakLineStart(src, f, MarkBefore(f, limit - 1), limit, goesOn, line))
            return false;
    }
    std::int64_t asked = line;
    // The next line's start, and whether the search ends with this line.
    auto step = [&](const LineEnd& e) {
        if (e.Ended || e.Next >= limit) {
            start = line;
            return true;
        }
        line = e.Next;
        MarkLineStart(src, f, line);
        return false;
    };
    for (;;) {
        // The plain lines of the bytes at hand, each measured at once; the
        // rest laid out in full.
        bool end = false;
        const std::span<const std::uint8_t> bytes =
            AsciiNarrow ? BytesAt(src, f, line, end) : std::span<const std::uint8_t>{};
        const std::int64_t from = line;
        LineEnd quick;
        bool done = false;
        while (!done && AsciiNarrow &&
               MeasurePlainLine(bytes.subspan(static_cast<std::size_t>(line - from)), end,
                                src.Breaks, quick)) {
            quick.Next += line;
            done = step(quick);
        }
        if (done || step(LayOutLine(src, f, line, {})))
            return true;
        if (goesOn != nullptr && line - asked >= PassStep) {
            asked = line;
            if (!goesOn(PercentOf(src, line)))
                return false;
        }
    }
}

// Whether field F's text ends with a note (a memo cut short or not read).
bool EndsWithNote(const Source& src) {
    if (src.Kind != SourceKind::MemoText || !src.Memo->EndKnown)
        return false;
    table::MemoNote note;
    table::MemoEndNote(src.Memo->Memo, src.Memo->EndChunk, note);
    return !note.Empty();
}

ViewLine FirstLineOf(std::int16_t f) {
    const Source src = SourceOf(f);
    if (src.Kind == SourceKind::MemoText) {
        // A memo without a byte of text and with a note after it (the file
        // ends at its start) has the note for its first line.
        MemoState& m = *src.Memo;
        if (m.Empty < 0) {
            bool end = false;
            m.Empty = BytesAt(src, f, 0, end).empty() && end ? 1 : 0;
        }
        return {f, 0, m.Empty == 1 && EndsWithNote(src)};
    }
    return {f, 0, src.Kind == SourceKind::NoteOnly};
}

// Field F's last line: its note, or the start of its text's last line.
LineStep LastLineOf(std::int16_t f, PassGoesOn goesOn, ViewLine& line) {
    const Source src = SourceOf(f);
    if (src.Kind == SourceKind::NoteOnly) {
        line = {f, 0, true};
        return LineStep::Moved;
    }
    // The line that holds the text's last byte.
    std::int64_t start = 0;
    if (!LineStartBefore(src, f, INT64_MAX, goesOn, start))
        return LineStep::Stopped;
    line = {f, start, false};
    if (EndsWithNote(src))
        line = {f, src.Memo->End, true};
    return LineStep::Moved;
}

} // namespace

void BeginRecordLines(std::size_t width) {
    for (std::int16_t f = 1; f <= table::FieldCount; ++f)
        Memos[static_cast<std::size_t>(f)].Located = false;
    Window = {};
    ReadSize = FirstReadSize;
    SetRecordLinesWidth(width);
}

void SetRecordLinesWidth(std::size_t width) {
    LineMarks.Count = 0;
    LineMarks.Spacing = FirstSpacing;
    LineMarks.Near = {0, 0};
    LineWidth = std::max<std::size_t>(width, 2);
    AsciiNarrow = true;
    for (int c = 0x20; c < 0x7F; ++c) {
        const std::array<std::uint8_t, 1> b = {static_cast<std::uint8_t>(c)};
        const CharAt ch = DecodeAt(b, false);
        AsciiNarrow = AsciiNarrow && ch.Bytes == 1 && ch.Width == 1;
    }
}

std::size_t RecordNameColumns() {
    std::size_t widest = MinNameColumns;
    for (std::int16_t f = 1; f <= table::FieldCount; ++f) {
        TextLine scratch;
        scratch.SetLength(MaxNameColumns);
        const std::string_view name = FieldName(Field(f));
        widest = std::max(widest, PlaceTableText(scratch, 1, name, MaxNameColumns));
    }
    return std::min(widest, MaxNameColumns);
}

ViewLine FirstViewLine() {
    return table::FieldCount >= 1 ? FirstLineOf(1) : ViewLine{};
}

bool FirstLineOfField(const ViewLine& line) {
    return table::FieldCount >= 1 && line == FirstLineOf(line.Field);
}

LineStep NextViewLine(ViewLine& line) {
    if (table::FieldCount < 1)
        return LineStep::AtEnd;
    if (!line.Note) {
        const Source src = SourceOf(line.Field);
        const LineEnd e = LayOutLine(src, line.Field, line.Offset, {});
        if (!e.Ended) {
            line.Offset = e.Next;
            MarkLineStart(src, line.Field, line.Offset);
            return LineStep::Moved;
        }
        if (EndsWithNote(src)) {
            line = {line.Field, src.Memo->End, true};
            return LineStep::Moved;
        }
    }
    if (line.Field >= table::FieldCount)
        return LineStep::AtEnd;
    line = FirstLineOf(static_cast<std::int16_t>(line.Field + 1));
    return LineStep::Moved;
}

LineStep PreviousViewLine(ViewLine& line, PassGoesOn goesOn) {
    if (table::FieldCount < 1)
        return LineStep::AtEnd;
    if (line == FirstLineOf(line.Field)) {
        if (line.Field <= 1)
            return LineStep::AtEnd;
        ViewLine previous;
        const LineStep step =
            LastLineOf(static_cast<std::int16_t>(line.Field - 1), goesOn, previous);
        if (step == LineStep::Moved)
            line = previous;
        return step;
    }
    // The line before a note is the text's last; before a line inside the
    // text, the one that ends where it starts.
    const Source src = SourceOf(line.Field);
    const std::int64_t limit = line.Note ? INT64_MAX : line.Offset;
    std::int64_t start = 0;
    if (!LineStartBefore(src, line.Field, limit, goesOn, start))
        return LineStep::Stopped;
    line = {line.Field, start, false};
    return LineStep::Moved;
}

LineStep LastViewLine(ViewLine& line, PassGoesOn goesOn) {
    if (table::FieldCount < 1) {
        line = {};
        return LineStep::Moved;
    }
    return LastLineOf(table::FieldCount, goesOn, line);
}

ViewLine ViewLineAt(std::int16_t field, std::int64_t offset) {
    const Source src = SourceOf(field);
    if (src.Kind == SourceKind::NoteOnly)
        return {field, 0, true};
    std::int64_t start = 0;
    LineStartBefore(src, field, offset + 1, nullptr, start);
    return {field, start, false};
}

void ViewLineGlyphs(const ViewLine& line, TextLine& glyphs, std::int64_t from, std::int64_t to,
                    ColumnRange* cols) {
    if (cols != nullptr)
        *cols = {};
    glyphs.Length = 0;
    glyphs.SetLength(LineWidth);
    if (table::FieldCount < 1)
        return;
    const Source src = SourceOf(line.Field);
    if (line.Note) {
        table::MemoNote note = src.Note;
        if (src.Kind == SourceKind::MemoText)
            table::MemoEndNote(src.Memo->Memo, src.Memo->EndChunk, note);
        PlaceFileName(glyphs, 1, note.View(), LineWidth);
        return;
    }
    LayOutLine(src, line.Field, line.Offset, {&glyphs, from, to, from < to ? cols : nullptr});
}

} // namespace browser
