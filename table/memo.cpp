// The memo file beside the table: found by name in any case of its
// extension, opened once, its header's block size, each memo located by its
// block (its head read with its first bytes, and with the memos after it
// where memos are asked for in the file's order), read in chunks into one
// static buffer, and the notes for what went wrong.
#include "table/memo.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "table/beside.h"
#include "table/bytes.h"
#include "table/dialect.h"
#include "table/table.h"

namespace table {

namespace {

// Where the headers keep the block size: dBASE IV at 20-21 (u16), or as
// some writers do at 4-7 (u32); the .FPT at 6-7 (u16, big-endian).
constexpr std::size_t DbtIVBlockSizeAt = 20;
constexpr std::size_t DbtIVOtherBlockSizeAt = 4;
constexpr std::size_t FptBlockSizeAt = 6;
// What the header read takes: up to dBASE IV's block size.
constexpr std::size_t HeaderReadSize = DbtIVBlockSizeAt + 2;
constexpr std::uint32_t DbtIIIBlockSize = 512;
// An .FPT whose header is too short to hold its block size takes the
// usual one.
constexpr std::uint32_t FptDefaultBlockSize = 64;
constexpr std::int64_t FptHeaderSize = 512;
// Before a memo's data: an .FPT's type and length, a dBASE IV .DBT's mark
// and length.
constexpr std::size_t BlockHeadSize = 8;
constexpr std::size_t HeadLengthAt = 4;
constexpr std::array<std::uint8_t, 4> DbtIVMark{0xFF, 0xFF, 0x08, 0x00};
// The end of a text without a length.
constexpr std::uint8_t TextEnd = 0x1A;
// The FPT types: 0 picture, 1 text, 2 object; any higher one is damage.
constexpr std::uint32_t FptTextType = 1;
constexpr std::uint32_t FptLastType = 2;

enum class FileState : std::uint8_t { Unopened, Open, Failed };

struct MemoFileRecord {
    FileState State = FileState::Unopened;
    runtime::File File;
    MemoFormat Format = MemoFormat::DbtIII;
    std::uint32_t BlockSize = DbtIIIBlockSize;
    // The blocks below this offset are the header's.
    std::int64_t HeaderSize = DbtIIIBlockSize;
    std::int64_t Size = 0;
    // Failed: what every memo is told.
    MemoStatus Failure = MemoStatus::NoFile;
    int Error = 0;
};
MemoFileRecord MemoFile;

// How far a text without a length is known, so that an Offset past its
// 0x1A gives its end, and reading it in order never looks at a byte twice.
struct TextExtentRecord {
    std::int64_t Start = -1;
    // Its bytes before this offset hold no 0x1A.
    std::int64_t Clean = 0;
    // Its length, once its 0x1A or the file's end (Cut) was met; -1 before.
    std::int64_t End = -1;
    bool Cut = false;
    std::uint64_t LastUse = 0;
};
// The extents of the texts read last, one for each memo a screen of lines
// may show, so that reading one text does not make another be looked at
// again from its start; the one used longest ago gives way.
constexpr std::size_t MaxTextExtents = 256;
std::array<TextExtentRecord, MaxTextExtents> TextExtents;
std::uint64_t ExtentUses = 0;
TextExtentRecord* TextExtent = TextExtents.data();

// The extent of the text that starts at Start, a fresh one at its first use.
TextExtentRecord* ExtentOf(std::int64_t start) {
    TextExtentRecord* e = TextExtents.data();
    for (TextExtentRecord& x : TextExtents) {
        if (x.Start == start) {
            e = &x;
            break;
        }
        if (x.LastUse < e->LastUse)
            e = &x;
    }
    if (e->Start != start)
        *e = {start, 0, -1, false, 0};
    e->LastUse = ++ExtentUses;
    return e;
}

// The one buffer of every read of the memo file.
std::array<std::uint8_t, MemoChunkSize> ChunkBuffer;

// The file's bytes the buffer holds from its start, from offset From (-1:
// none it can answer for), so that a read of bytes it holds needs none: a
// memo's head and its first bytes come in one read.
struct HeldRecord {
    std::int64_t From = -1;
    std::size_t Count = 0;
};
HeldRecord Held;

// How far the read of a memo's head goes past it: the length of the memo
// located before (memos of a table are often alike), at least the rest of
// its block and at most ReadAheadMost.
constexpr std::size_t ReadAheadMost = 8 * 1024;
std::size_t ReadAhead = 0;
// The head of the memo located last. A memo located at most OnwardReach
// after it is taken as the next of a walk in the file's order (a filter's,
// a find's): its read fills the buffer, and the memos after it need none.
constexpr std::int64_t OnwardReach = MemoChunkSize;
std::int64_t LastHead = -1;

// The buffer's bytes from At on, Count of them, when it holds them all.
bool HeldBytes(std::int64_t at, std::size_t count, std::span<const std::uint8_t>& bytes) {
    if (Held.From < 0 || at < Held.From ||
        static_cast<std::uint64_t>(at - Held.From) + count > Held.Count)
        return false;
    bytes = {ChunkBuffer.data() + (at - Held.From), count};
    return true;
}

// Fetches the pending result of the read just made: 0 when it went well,
// else the errno behind it.
int TakeError() {
    return runtime::IOResult() == 0 ? 0 : runtime::LastSystemError();
}

// The header's block size: dBASE III's 512; dBASE IV's at 20-21, else at
// 4-7, else 512; the .FPT's big-endian one at 6-7.
std::uint32_t BlockSizeOf(MemoFormat format, std::size_t got) {
    switch (format) {
    case MemoFormat::DbtIII:
        return DbtIIIBlockSize;
    case MemoFormat::DbtIV:
        if (got >= DbtIVBlockSizeAt + 2 && Le16(ChunkBuffer, DbtIVBlockSizeAt) != 0)
            return Le16(ChunkBuffer, DbtIVBlockSizeAt);
        if (got >= DbtIVOtherBlockSizeAt + 4 && Le32(ChunkBuffer, DbtIVOtherBlockSizeAt) != 0)
            return Le32(ChunkBuffer, DbtIVOtherBlockSizeAt);
        return DbtIIIBlockSize;
    case MemoFormat::Fpt:
        return got >= FptBlockSizeAt + 2 ? Be16(ChunkBuffer, FptBlockSizeAt) : FptDefaultBlockSize;
    }
    return DbtIIIBlockSize;
}

// Looks for the memo file and reads its header: MemoFile is then Open, or
// Failed with what every memo is to be told.
void OpenMemoFile() {
    MemoFile.State = FileState::Failed;
    MemoFile.Failure = MemoStatus::NoFile;
    MemoFile.Error = 0;
    MemoFile.Format = Dialect.Memo;
    runtime::File& file = MemoFile.File;
    if (int error = OpenBesideTable(Dialect.MemoExtension, FirstCase::Table, file); error != 0) {
        MemoFile.Failure = MemoStatus::ReadError;
        MemoFile.Error = error;
    }
    if (file.Handle < 0)
        return;
    Held = HeldRecord{};
    std::size_t got = runtime::ReadAt(file, 0, ChunkBuffer.data(), HeaderReadSize);
    int error = TakeError();
    std::int64_t size = error == 0 ? runtime::FileSize(file) : -1;
    if (error == 0)
        error = TakeError();
    if (error != 0) {
        runtime::CloseFile(file);
        (void)runtime::IOResult();
        MemoFile.Failure = MemoStatus::ReadError;
        MemoFile.Error = error;
        return;
    }
    MemoFile.BlockSize = BlockSizeOf(MemoFile.Format, got);
    // An .FPT whose header gives no block size places no memo anywhere.
    if (MemoFile.BlockSize == 0) {
        runtime::CloseFile(file);
        (void)runtime::IOResult();
        MemoFile.Failure = MemoStatus::FileDamaged;
        return;
    }
    MemoFile.HeaderSize = MemoFile.Format == MemoFormat::Fpt ? FptHeaderSize : MemoFile.BlockSize;
    MemoFile.Size = size;
    MemoFile.State = FileState::Open;
}

// Reads the stretch of a text without a length at Offset from its start:
// its bytes before the first 0x1A. Offset lies within what TextExtent
// knows to be clean, so a 0x1A met is the text's first.
MemoChunk ReadTextAt(const MemoRecord& memo, std::int64_t offset, std::size_t most) {
    MemoChunk chunk;
    Held = HeldRecord{};
    std::size_t got = runtime::ReadAt(MemoFile.File, memo.Start + offset, ChunkBuffer.data(), most);
    chunk.Error = TakeError();
    // memchr: the library's vector search, a memo may be many megabytes.
    const void* mark = std::memchr(ChunkBuffer.data(), TextEnd, got);
    const auto* end =
        mark != nullptr ? static_cast<const std::uint8_t*>(mark) : ChunkBuffer.data() + got;
    chunk.Bytes = {ChunkBuffer.data(), end};
    const std::int64_t reach = offset + static_cast<std::int64_t>(chunk.Bytes.size());
    TextExtent->Clean = std::max(TextExtent->Clean, reach);
    if (end != ChunkBuffer.data() + got) {
        chunk.End = true;
        TextExtent->End = reach;
    } else if (chunk.Error != 0) {
        chunk.End = true;
    } else if (got < most) {
        chunk.End = true;
        chunk.Cut = true;
        chunk.Held = reach;
        TextExtent->End = reach;
        TextExtent->Cut = true;
    }
    return chunk;
}

// A text without a length from Offset: the bytes before Offset that were
// never looked at are looked at first, so that a 0x1A among them ends it.
MemoChunk ReadText(const MemoRecord& memo, std::int64_t offset, std::size_t most) {
    TextExtent = ExtentOf(memo.Start);
    while (TextExtent->End < 0 && TextExtent->Clean < offset) {
        MemoChunk passed = ReadTextAt(memo, TextExtent->Clean, MemoChunkSize);
        if (passed.Error != 0) {
            passed.Bytes = {};
            return passed;
        }
    }
    if (TextExtent->End >= 0 && offset >= TextExtent->End) {
        MemoChunk chunk;
        chunk.End = true;
        chunk.Cut = TextExtent->Cut;
        chunk.Held = TextExtent->Cut ? TextExtent->End : 0;
        return chunk;
    }
    return ReadTextAt(memo, offset, most);
}

void AppendNumber(MemoNote& note, std::uint64_t n) {
    std::array<char, 20> digits{};
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0)
        note.Append(digits[--count]);
}

void AppendReadError(MemoNote& note, int error) {
    runtime::SystemErrorString text;
    runtime::SystemErrorText(error, text);
    note.Append("(memo not read: ");
    note.Append(text);
    note.Append(')');
}

} // namespace

MemoRecord LocateMemo(std::uint32_t block) {
    MemoRecord memo;
    memo.Block = block;
    if (block == 0)
        return memo;
    if (MemoFile.State == FileState::Unopened)
        OpenMemoFile();
    if (MemoFile.State == FileState::Failed) {
        memo.Status = MemoFile.Failure;
        memo.Error = MemoFile.Error;
        return memo;
    }
    // Both below 2^32: the product fits, and a file never reaches 2^63.
    const std::uint64_t at = static_cast<std::uint64_t>(block) * MemoFile.BlockSize;
    if (at >= static_cast<std::uint64_t>(MemoFile.Size)) {
        memo.Status = MemoStatus::PastEnd;
        return memo;
    }
    if (static_cast<std::int64_t>(at) < MemoFile.HeaderSize) {
        memo.Status = MemoStatus::Damaged;
        return memo;
    }
    memo.Start = static_cast<std::int64_t>(at);
    memo.Status = MemoStatus::Found;
    memo.Room = MemoFile.Size - memo.Start;
    if (MemoFile.Format == MemoFormat::DbtIII)
        return memo;

    // The head and, in the same read, what its memo likely holds; where
    // memos are asked for in the file's order, the memos after it too.
    const std::size_t rest =
        MemoFile.BlockSize > BlockHeadSize ? MemoFile.BlockSize - BlockHeadSize : 0;
    const std::size_t ahead = std::min(std::max(ReadAhead, rest), ReadAheadMost);
    std::span<const std::uint8_t> head;
    if (!HeldBytes(memo.Start, BlockHeadSize + ahead, head)) {
        const bool onward =
            LastHead >= 0 && memo.Start >= LastHead && memo.Start - LastHead <= OnwardReach;
        Held = HeldRecord{};
        const std::size_t got =
            runtime::ReadAt(MemoFile.File, memo.Start, ChunkBuffer.data(),
                            onward ? ChunkBuffer.size() : BlockHeadSize + ahead);
        if (int error = TakeError(); error != 0) {
            memo.Status = MemoStatus::ReadError;
            memo.Error = error;
            return memo;
        }
        Held = {memo.Start, got};
        head = {ChunkBuffer.data(), got};
    }
    LastHead = memo.Start;
    const std::size_t got = head.size();
    if (MemoFile.Format == MemoFormat::Fpt) {
        // A head cut by the file's end, or a type the format does not have.
        if (got < BlockHeadSize || Be32(head, 0) > FptLastType) {
            memo.Status = MemoStatus::Damaged;
            return memo;
        }
        memo.Binary = Be32(head, 0) != FptTextType;
        memo.Length = Be32(head, HeadLengthAt);
        memo.Start += BlockHeadSize;
        memo.Room -= BlockHeadSize;
        ReadAhead = static_cast<std::size_t>(std::min<std::int64_t>(memo.Length, ReadAheadMost));
        return memo;
    }
    // dBASE IV: without its mark the block is read as dBASE III's.
    if (got < DbtIVMark.size() || !std::equal(DbtIVMark.begin(), DbtIVMark.end(), head.begin()))
        return memo;
    // The length counts the 8 bytes before the data.
    if (got < BlockHeadSize || Le32(head, HeadLengthAt) < BlockHeadSize) {
        memo.Status = MemoStatus::Damaged;
        return memo;
    }
    memo.Length = Le32(head, HeadLengthAt) - BlockHeadSize;
    memo.Start += BlockHeadSize;
    memo.Room -= BlockHeadSize;
    ReadAhead = static_cast<std::size_t>(std::min<std::int64_t>(memo.Length, ReadAheadMost));
    return memo;
}

MemoChunk ReadMemo(const MemoRecord& memo, std::int64_t offset, std::size_t most) {
    most = std::clamp<std::size_t>(most, 1, MemoChunkSize);
    MemoChunk chunk;
    chunk.End = true;
    if (memo.Status != MemoStatus::Found || MemoFile.State != FileState::Open)
        return chunk;
    offset = std::max<std::int64_t>(offset, 0);
    if (memo.Length < 0)
        return ReadText(memo, offset, most);
    // What the file holds of the memo, as far as its size tells.
    const std::int64_t fileHolds =
        std::clamp<std::int64_t>(MemoFile.Size - memo.Start, 0, memo.Length);
    if (offset >= memo.Length) {
        chunk.Cut = fileHolds < memo.Length;
        chunk.Held = chunk.Cut ? fileHolds : 0;
        return chunk;
    }
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(most), memo.Length - offset));
    const std::int64_t at = memo.Start + offset;
    std::size_t got = want;
    if (!HeldBytes(at, want, chunk.Bytes)) {
        Held = HeldRecord{};
        got = runtime::ReadAt(MemoFile.File, at, ChunkBuffer.data(), want);
        chunk.Bytes = {ChunkBuffer.data(), got};
        chunk.Error = TakeError();
        if (chunk.Error == 0)
            Held = {at, got};
    }
    const std::int64_t reach = offset + static_cast<std::int64_t>(got);
    chunk.End = chunk.Error != 0 || got < want || reach == memo.Length;
    if (chunk.Error == 0 && got < want) {
        // An Offset past the file's end reads nothing: its size then tells.
        chunk.Cut = true;
        chunk.Held = got > 0 ? reach : std::min(fileHolds, offset);
    }
    return chunk;
}

runtime::BoundedString<255> MemoFileName() {
    return BesideTableName(Dialect.MemoExtension, FirstCase::Table);
}

void MemoStatusNote(const MemoRecord& memo, MemoNote& note) {
    note.Assign({});
    switch (memo.Status) {
    case MemoStatus::None:
    case MemoStatus::Found:
        return;
    case MemoStatus::NoFile:
        note.Append("(memo file ");
        note.Append(MemoFileName());
        note.Append(" not found)");
        return;
    case MemoStatus::PastEnd:
        note.Append("(memo block ");
        AppendNumber(note, memo.Block);
        note.Append(" is past the end of ");
        note.Append(MemoFileName());
        note.Append(')');
        return;
    case MemoStatus::Damaged:
        note.Append("(memo block ");
        AppendNumber(note, memo.Block);
        note.Append(" is damaged)");
        return;
    case MemoStatus::ReadError:
        AppendReadError(note, memo.Error);
        return;
    case MemoStatus::FileDamaged:
        note.Append("(memo file ");
        note.Append(MemoFileName());
        note.Append(" is damaged: block size 0)");
        return;
    }
}

void MemoEndNote(const MemoRecord& memo, const MemoChunk& chunk, MemoNote& note) {
    note.Assign({});
    if (chunk.Error != 0) {
        AppendReadError(note, chunk.Error);
    } else if (chunk.Cut && memo.Length >= 0) {
        note.Append("(memo cut short: ");
        AppendNumber(note, static_cast<std::uint64_t>(chunk.Held));
        note.Append(" of ");
        AppendNumber(note, static_cast<std::uint64_t>(memo.Length));
        note.Append(" bytes)");
    } else if (chunk.Cut) {
        note.Append("(memo cut short at the end of ");
        note.Append(MemoFileName());
        note.Append(')');
    }
}

void CloseMemoFile() {
    if (MemoFile.File.Handle >= 0) {
        runtime::CloseFile(MemoFile.File);
        (void)runtime::IOResult();
    }
    MemoFile = {};
    TextExtents = {};
    ExtentUses = 0;
    Held = HeldRecord{};
    ReadAhead = 0;
    LastHead = -1;
}

} // namespace table
