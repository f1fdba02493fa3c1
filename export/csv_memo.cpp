// Memo fields as CSV values: the memo's text read in the memo reader's
// chunks, decoded to UTF-8 with its line breaks (CR LF, CR, LF, 0x8D LF) as
// LF, and quoted as the whole value needs, which is known only at its end:
// it is written after an opening quote that is taken back when no quotes
// are needed. Binary memos and memos that cannot be read are counted.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "export/csv_internal.h"
#include "table/codepage.h"
#include "table/fieldtypes.h"
#include "table/memo.h"
#include "table/table.h"

namespace exporter::internal {

namespace {

// The most bytes a chunk's end may leave for the next: a character cut
// short (3 of UTF-8's 4), or a CR or 0x8D before a possible LF.
inline constexpr std::size_t MostCarried = 4;
// A double-byte page's second bytes are 0x40 and above: a lead byte before
// anything lower stands alone.
inline constexpr std::uint8_t LowestTrailByte = 0x40;

// The chunk's bytes after what the last one left.
std::array<std::uint8_t, table::MemoChunkSize + MostCarried> Staged;

// The value being written.
struct MemoValue {
    // Its opening quote, not yet handed to the sink; nullptr once it has
    // been, when the value stays quoted.
    char* Start = nullptr;
    bool Any = false;   // a byte written after the quote
    bool Quote = false; // it holds the delimiter, a double quote or LF
    bool FirstBlank = false;
    char Last = 0;
};
MemoValue Value;

// Makes room for N more bytes of the value: first by handing on what comes
// before the value (its bytes move to the buffer's start), then, for a
// value longer than the buffer, by handing on the value itself so far.
void MemoRoom(std::size_t n) {
    if (Room() >= n)
        return;
    if (Value.Start != nullptr && Value.Start != OutputBuffer.data()) {
        FlushBefore(Value.Start);
        Value.Start = OutputBuffer.data();
    }
    if (Room() >= n)
        return;
    Flush();
    Value.Start = nullptr;
}

// Bytes of text (no line break among them) into the value.
void PutSegment(const std::uint8_t* bytes, std::size_t n, bool binary) {
    if (n == 0)
        return;
    // 4 bytes a byte hold the UTF-8 and the doubled quotes alike: a quote
    // is one byte and becomes two.
    MemoRoom(4 * n);
    char* const start = At;
    const std::size_t written = table::TextToUtf8({reinterpret_cast<const char*>(bytes), n}, binary,
                                                  std::span<char>(start, 4 * n));
    if (written == 0)
        return;
    const char delimiter = Run.Settings.Delimiter;
    std::size_t quotes = 0;
    for (std::size_t i = 0; i < written; ++i) {
        const char c = start[i];
        quotes += c == '"' ? 1 : 0;
        Value.Quote = Value.Quote || c == delimiter || c == '"' || c == '\r' || c == '\n';
    }
    if (!Value.Any)
        Value.FirstBlank = start[0] == ' ';
    Value.Any = true;
    char* const end = start + written + quotes;
    if (quotes > 0) {
        char* to = end;
        for (const char* from = start + written; from > start;) {
            const char c = *--from;
            *--to = c;
            if (c == '"')
                *--to = '"';
        }
    }
    Value.Last = end[-1];
    At = end;
}

void PutLineEnd() {
    MemoRoom(1);
    *At++ = '\n';
    if (!Value.Any)
        Value.FirstBlank = false;
    Value.Any = true;
    Value.Quote = true;
    Value.Last = '\n';
}

bool Continuation(std::uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// The length of the character at B[I], 1 at least; 0 when the bytes end
// inside it and more are to come (not Final). The code page's answer
// (table::CharacterBytes), but for a lead byte of a double-byte page before
// a byte below LowestTrailByte, which stands alone, so that a line break
// after a stray lead byte stays one.
std::size_t CharacterAt(const std::uint8_t* b, std::size_t i, std::size_t n, bool final,
                        bool binary) {
    const std::uint8_t c = b[i];
    if (c < 0x80 || binary)
        return 1;
    const std::size_t length = table::CharacterBytes({b, n}, i);
    switch (table::CodePage.Kind) {
    case table::CodePageKind::Utf8: {
        if (length > 1)
            return length;
        // A beginning cut by the chunk's end waits for the rest.
        const bool cut = !final && n - i < 4 && c >= 0xC2 && c <= 0xF4 &&
                         std::all_of(b + i + 1, b + n, Continuation);
        return cut ? 0 : 1;
    }
    case table::CodePageKind::DoubleByte:
        if (!table::CodePage.LeadBytes[c])
            return 1;
        if (i + 1 < n)
            return b[i + 1] >= LowestTrailByte ? length : 1;
        return final ? 1 : 0;
    case table::CodePageKind::Cp437:
    case table::CodePageKind::SingleByte:
        break;
    }
    return length;
}

// Writes the text of B's N bytes, line breaks as LF, and returns how many it
// took: all of them when Final; otherwise a character or a line break that
// the end may cut is left for the next chunk. A line break counts only at
// the start of a character.
std::size_t PutMemoText(const std::uint8_t* b, std::size_t n, bool final, bool binary) {
    const std::span<const std::uint8_t> bytes(b, n);
    std::size_t segment = 0;
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t c = b[i];
        // A CR or a soft return at the end may have its LF in the next chunk.
        if (i + 1 == n && !final && (c == '\r' || c == table::SoftReturn))
            break;
        const std::size_t lineBreak = table::LineBreakLength(bytes, i);
        if (lineBreak > 0) {
            PutSegment(b + segment, i - segment, binary);
            PutLineEnd();
            i += lineBreak;
            segment = i;
            continue;
        }
        const std::size_t length = CharacterAt(b, i, n, final, binary);
        if (length == 0)
            break;
        i += length;
    }
    PutSegment(b + segment, i - segment, binary);
    return i;
}

// Ends the value: the opening quote taken back when no quotes are needed
// (or there is nothing), else the closing one.
void EndValue() {
    const bool quote = Value.Quote || Value.FirstBlank || Value.Last == ' ';
    if (Value.Start != nullptr && (!Value.Any || !quote)) {
        std::memmove(Value.Start, Value.Start + 1, static_cast<std::size_t>(At - Value.Start - 1));
        --At;
        return;
    }
    MemoRoom(1);
    *At++ = '"';
}

void NoteReadError(int error) {
    Count(Loss::MemoNotRead);
    if (Run.MemoError == 0)
        Run.MemoError = error;
}

} // namespace

void PutMemo(std::span<const std::uint8_t> record, std::int16_t n, std::size_t reserve) {
    const table::FieldDescriptor& field = table::Descriptors[static_cast<std::size_t>(n)];
    const std::uint32_t block = table::MemoBlock(table::StoredBytes(record, n));
    if (block == 0)
        return;
    if (table::BinaryMemoField(field)) {
        Count(Loss::BinaryMemo);
        return;
    }
    const table::MemoRecord memo = table::LocateMemo(block);
    switch (memo.Status) {
    case table::MemoStatus::None:
        return;
    case table::MemoStatus::NoFile:
        Count(Loss::NoMemoFile);
        return;
    case table::MemoStatus::PastEnd:
        Count(Loss::MemoPastEnd);
        return;
    case table::MemoStatus::Damaged:
    case table::MemoStatus::FileDamaged:
        Count(Loss::MemoDamaged);
        return;
    case table::MemoStatus::ReadError:
        NoteReadError(memo.Error);
        return;
    case table::MemoStatus::Found:
        break;
    }
    if (memo.Binary) {
        Count(Loss::BinaryMemo);
        return;
    }
    const bool binary = table::BinaryText(field);
    Value = MemoValue{};
    MemoRoom(1);
    Value.Start = At;
    *At++ = '"';
    std::size_t carried = 0;
    std::int64_t offset = 0;
    for (;;) {
        const table::MemoChunk chunk = table::ReadMemo(memo, offset);
        offset += static_cast<std::int64_t>(chunk.Bytes.size());
        std::copy(chunk.Bytes.begin(), chunk.Bytes.end(),
                  Staged.begin() + static_cast<std::ptrdiff_t>(carried));
        const std::size_t held = carried + chunk.Bytes.size();
        const bool last = chunk.End || chunk.Bytes.empty();
        const std::size_t taken = PutMemoText(Staged.data(), held, last, binary);
        carried = held - taken;
        std::copy(Staged.begin() + static_cast<std::ptrdiff_t>(taken),
                  Staged.begin() + static_cast<std::ptrdiff_t>(held), Staged.begin());
        if (chunk.End) {
            if (chunk.Error != 0)
                NoteReadError(chunk.Error);
            else if (chunk.Cut)
                Count(Loss::MemoCut);
        }
        if (last || Run.SinkError != 0)
            break;
    }
    EndValue();
    if (Room() < reserve)
        Flush();
}

} // namespace exporter::internal
