// What the record view knows of each memo of the record shown (where it is,
// where its text ends, a binary memo's size) and the window of memo bytes
// read last, from which its lines are laid out.
#include "browser/recordlines_internal.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>

#include "table/fieldtypes.h"

namespace browser {

WindowRecord Window;

namespace {

std::array<MemoState, table::MaxFields + 1> Memos;

// The size of the next read of memo text: a first page of lines needs a
// few KiB, a pass through a memo whole chunks.
inline constexpr std::size_t FirstReadSize = 8 * 1024;
std::size_t ReadSize = FirstReadSize;

// The value of the last Source made; valid until the next.
table::ShownText InlineText;

std::span<const std::uint8_t> CurrentRecord() {
    return std::span<const std::uint8_t>(table::RecordBuffer)
        .subspan(1, static_cast<std::size_t>(table::TableHeader.RecordLength));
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

} // namespace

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

std::span<const std::uint8_t> ReadWindow(const Source& src, std::int16_t f, std::int64_t pos,
                                         bool& end, std::size_t most) {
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

bool EndsWithNote(const Source& src) {
    if (src.Kind != SourceKind::MemoText || !src.Memo->EndKnown)
        return false;
    table::MemoNote note;
    table::MemoEndNote(src.Memo->Memo, src.Memo->EndChunk, note);
    return !note.Empty();
}

void BeginRecordLines(std::size_t width) {
    for (std::int16_t f = 1; f <= table::FieldCount; ++f)
        Memos[static_cast<std::size_t>(f)].Located = false;
    Window = {};
    ReadSize = FirstReadSize;
    SetRecordLinesWidth(width);
}

} // namespace browser
