// The record view's lines, one after another: each field's value as the
// page shows it, whole, then its memo text laid out a chunk at a time and
// the note after it; from line to line, back, to the end, and their glyphs.
#include "browser/recordlines_internal.h"

#include <algorithm>
#include <cstdint>

namespace browser {

namespace {

inline constexpr std::size_t MinNameColumns = 5; // "Field"
inline constexpr std::size_t MaxNameColumns = 32;

// Field F's first line: its value's start, or the note in its place.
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

std::size_t RecordNameColumns() {
    std::size_t widest = MinNameColumns;
    for (std::int16_t f = 1; f <= table::FieldCount; ++f) {
        TextLine scratch;
        scratch.SetLength(MaxNameColumns);
        const std::string_view name = table::FieldName(Field(f));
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
