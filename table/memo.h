#pragma once
// Memo text from the file beside the table: dBASE III's .DBT (512-byte
// blocks, the text up to its first 0x1A), dBASE IV's and 7's .DBT (the
// block size in its header, each memo FF FF 08 00 and its length) and the
// .FPT of FoxPro and Visual FoxPro (big-endian: a type and a length). The
// file is found by the table's name with the dialect's extension in any
// case, opened once at the first memo asked for (read-only, only a regular
// file, never blocking), never written, and read in chunks of at most 64 KiB
// into one static buffer: a memo of any size costs the same memory. Also
// the line breaks of memo text, for everything that lays it out or writes
// it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/runtime.h"

namespace table {

// The soft return some editors write in memo text: 0x8D before an LF is a
// line break of its own.
inline constexpr std::uint8_t SoftReturn = 0x8D;

// The length of the line break that starts at Bytes[At] in memo text: 2 for
// CR LF and for SoftReturn LF, 1 for a CR or an LF alone; 0 when none starts
// there (a SoftReturn without its LF, At at or past the end). A CR or a
// SoftReturn at the end of Bytes is judged as the bytes stand: a caller
// reading in chunks asks again once the next byte is there. Inline: it is
// asked of every byte of a memo's text.
inline std::size_t LineBreakLength(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (at >= bytes.size())
        return 0;
    const std::uint8_t b = bytes[at];
    if (b == '\n')
        return 1;
    if (b != '\r' && b != SoftReturn)
        return 0;
    const bool lf = at + 1 < bytes.size() && bytes[at + 1] == '\n';
    return lf ? 2 : b == '\r' ? 1 : 0;
}

// The most ReadMemo returns at once.
inline constexpr std::size_t MemoChunkSize = 64 * 1024;

enum class MemoStatus : std::uint8_t {
    None,        // the pointer is 0: no memo, and the file is not opened
    Found,       // the memo starts at Start
    NoFile,      // no memo file beside the table (or it is no regular file)
    PastEnd,     // its block lies at or past the end of the memo file
    Damaged,     // in the header; an FPT type not 0-2; its head cut off, or a DBT length < 8
    ReadError,   // the system refused to open or read it; Error holds its errno
    FileDamaged, // the memo file's header is unusable (an .FPT of block size 0)
};

// One memo, located in the memo file.
struct MemoRecord {
    MemoStatus Status = MemoStatus::None;
    std::uint32_t Block = 0;
    // Found: the file offset of the memo's first data byte, and the number
    // of data bytes its header gives; -1 when none does (dBASE III, and a
    // dBASE IV block without its FF FF 08 00 mark: the text ends at its
    // first 0x1A or at the end of the file).
    std::int64_t Start = 0;
    std::int64_t Length = -1;
    // Found: the bytes the memo file holds from Start on, the most a text
    // without a length can have (for the share of it a pass has read).
    std::int64_t Room = 0;
    // Found: an FPT block of type 0 (picture) or 2 (object).
    bool Binary = false;
    int Error = 0;
};

// Locates memo Block of the table open (Dialect.Memo says the layout),
// opening the memo file at the first call. Block 0 gives None. The read of
// a memo's head takes as many bytes after it as the memo located before
// held (at least the rest of its block), and where memos are located in the
// file's order a whole chunk: ReadMemo of bytes a read brought reads
// nothing.
MemoRecord LocateMemo(std::uint32_t block);

// A stretch of a memo's bytes.
struct MemoChunk {
    // Valid until the next ReadMemo or LocateMemo.
    std::span<const std::uint8_t> Bytes;
    // The memo ends with these bytes: its length reached, its 0x1A met, the
    // file's end, or a read error.
    bool End = false;
    // End: the file ended before the memo did (fewer bytes than Length, or
    // a text without its 0x1A); Held is then the memo's bytes the file holds.
    bool Cut = false;
    std::int64_t Held = 0;
    // End: a read failed; its errno.
    int Error = 0;
};

// Reads Memo (Found) from its byte Offset (0: its first byte): at most
// Most bytes (at most MemoChunkSize), fewer at its end; a text without a
// length stops before its first 0x1A. An Offset at or past the memo's end
// gives no bytes and End.
MemoChunk ReadMemo(const MemoRecord& memo, std::int64_t offset, std::size_t most = MemoChunkSize);

// The memo file's name as the notes give it: the table's file name, without
// its directory, with the memo extension in the case of the table's own
// ("sales.dbf": "sales.dbt", "SALES.DBF": "SALES.DBT").
runtime::BoundedString<255> MemoFileName();

// The note that stands in a memo's place, into Note:
//   NoFile     "(memo file SALES.DBT not found)"
//   PastEnd    "(memo block 1234 is past the end of SALES.DBT)"
//   Damaged    "(memo block 1234 is damaged)"
//   ReadError  "(memo not read: " the system's text ")"
//   FileDamaged "(memo file SALES.FPT is damaged: block size 0)"
// and for a chunk that ended Cut or with an Error (after the bytes that are
// there): "(memo cut short: 1200 of 5000 bytes)", for a memo without a
// length "(memo cut short at the end of SALES.DBT)", or the read error's.
// Empty for None, Found and a chunk that ended well.
using MemoNote = runtime::BoundedString<320>;
void MemoStatusNote(const MemoRecord& memo, MemoNote& note);
void MemoEndNote(const MemoRecord& memo, const MemoChunk& chunk, MemoNote& note);

// Closes the memo file, if open, and forgets it: the next LocateMemo looks
// for it again (the shut-down; tests between tables).
void CloseMemoFile();

} // namespace table
