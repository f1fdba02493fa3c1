// The record view's steps back through memo text: the marks of line starts
// met on the way, the last line break before a place, a text's end, and the
// start of the line before a place laid out from the nearest of them.
#include "browser/recordlines_internal.h"

#include <algorithm>
#include <array>

#include "table/memo.h"

namespace browser {

namespace {

// A long pass asks whether to go on every this many bytes.
inline constexpr std::int64_t PassStep = 1 << 20;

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

// Whether a long pass forward, now at Pos, goes on: GoesOn is asked every
// PassStep bytes (Asked: where it was asked last) with the share reached.
bool GoesOnAt(const Source& src, PassGoesOn goesOn, std::int64_t pos, std::int64_t& asked) {
    if (goesOn == nullptr || pos - asked < PassStep)
        return true;
    asked = pos;
    return goesOn(PercentOf(src, pos));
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
        if (!GoesOnAt(src, goesOn, pos, asked))
            return false;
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
    // A line starts at Q + 1 after the last byte Q of a line break, and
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
        // A break ends at byte K when the one that starts there is a byte
        // long: a lone CR, or an LF (every break of two ends with one).
        const auto ahead = static_cast<std::size_t>(top - chunkFrom);
        for (std::size_t k = std::min(ahead, bytes.size()); k-- > 0;) {
            if (table::LineBreakLength(bytes, k) == 1) {
                start = chunkFrom + static_cast<std::int64_t>(k) + 1;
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

} // namespace

void ForgetMarks() {
    LineMarks.Count = 0;
    LineMarks.Spacing = FirstSpacing;
    LineMarks.Near = {0, 0};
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
        if (!GoesOnAt(src, goesOn, line, asked))
            return false;
    }
}

} // namespace browser
