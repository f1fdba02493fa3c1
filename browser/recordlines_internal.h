#pragma once
// Shared by the record view's line files only: memowindow.cpp (what is known
// of each memo and the bytes read of it), linelayout.cpp (one line laid out),
// linemarks.cpp (the marks of line starts and the steps back) and
// recordlines.cpp (the record's lines one after another).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "browser/browse.h"
#include "table/memo.h"
#include "table/table.h"

namespace browser {

// A line is decoded from at least this many bytes when the memo has them,
// so that no character or line break is cut by a chunk's end.
inline constexpr std::size_t Lookahead = 16;

inline const table::FieldDescriptor& Field(std::int16_t n) {
    return table::Descriptors[static_cast<std::size_t>(n)];
}

// --- memowindow.cpp: the memos of the record shown and the bytes read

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

// The memo bytes the last ReadMemo gave: field Field's from byte From.
struct WindowRecord {
    std::int16_t Field = 0;
    std::int64_t From = 0;
    std::span<const std::uint8_t> Bytes;
    bool End = false;
};
extern WindowRecord Window;

// Where field F's lines come from in the record in RecordBuffer; a memo is
// located at the first call for it. An Inline value stays valid until the
// next call.
Source SourceOf(std::int16_t f);

// Reads field F's memo from Pos into the window: up to Most bytes of it, or
// (Most 0) the next read's size, which starts small for a record's first
// page of lines and doubles up to a chunk with every read after it (End:
// the text ends with these bytes; its end is then known).
std::span<const std::uint8_t> ReadWindow(const Source& src, std::int16_t f, std::int64_t pos,
                                         bool& end, std::size_t most = 0);

// The bytes of field F's text from Pos: at least Lookahead of them unless
// the text ends first (End then says so).
std::span<const std::uint8_t> BytesAt(const Source& src, std::int16_t f, std::int64_t pos,
                                      bool& end);

// Whether field F's text ends with a note (a memo cut short or not read).
bool EndsWithNote(const Source& src);

// --- linelayout.cpp: one line of a field's text

// The columns of the value column, and whether the bytes 0x20 to 0x7E are
// each one character a column wide in the code page in use (then a line is
// measured over runs of them at once); both set by SetRecordLinesWidth.
extern std::size_t LineWidth;
extern bool AsciiNarrow;

// Where a line laid out ends.
struct LineEnd {
    std::int64_t Next = 0; // where the next line starts
    bool Ended = false;    // the text ends with this line
};

// What a line is laid out for: its glyphs and the columns of a stretch of
// bytes, both optional.
struct LineOutput {
    TextLine* Glyphs = nullptr;
    std::int64_t From = 0;
    std::int64_t To = 0;
    ColumnRange* Cols = nullptr;
};

// The most common line, measured at once: printable ASCII up to a line
// break or to the line's width, broken as LayOutLine breaks it, all within
// Bytes (End: the text ends with them; Breaks: a memo's text, with its
// line breaks and tabs). False when the line holds anything else or runs
// past Bytes before the text's end: the whole layout is asked for then.
bool MeasurePlainLine(std::span<const std::uint8_t> bytes, bool end, bool breaks, LineEnd& line);

// Lays out the line of field F's text that starts at Offset, LineWidth
// columns wide; in a memo a line break ends it, a tab moves to the next
// multiple of 8 columns. A word that would pass its end starts the next
// line when a blank (or a memo's tab) comes before it on this one; a word
// longer than the line is broken before the character that would pass its
// end (a wide character is never split). Combining marks of its last
// character, blanks that find no room and a line break right after a full
// line belong to it, so the next starts with a word.
LineEnd LayOutLine(const Source& src, std::int16_t f, std::int64_t offset, LineOutput out);

// --- linemarks.cpp: the marks of line starts and the steps back

// Forgets every mark (the lines' width changed, or another record).
void ForgetMarks();

// Keeps Offset, a line start of field F's memo text, as a mark when it lies
// far enough from the marks kept.
void MarkLineStart(const Source& src, std::int16_t f, std::int64_t offset);

// The start of the last line of field F's text that starts before Limit
// (INT64_MAX: its last line), laid out from the nearest known line start:
// a mark, or in a memo the line after its last line break before it. False
// when GoesOn stopped a pass.
bool LineStartBefore(const Source& src, std::int16_t f, std::int64_t limit, PassGoesOn goesOn,
                     std::int64_t& start);

} // namespace browser
