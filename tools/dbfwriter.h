#pragma once
// The table writer: builds tables byte for byte in each header layout
// (dBASE III's, which dBASE IV and FoxPro 2 share, Visual FoxPro's and
// dBASE 7's), well-formed or deliberately damaged, the binary values of the
// later dialects, and memo files (.DBT of dBASE III and IV, .FPT), for the
// samples, the test fixtures, the fuzzer's seeds and the benchmarks. Not
// part of the program.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dbfwriter {

struct Field {
    // Up to 11 bytes (31 in dBASE 7's layout); longer names are cut, a name
    // that fills its place leaves no NUL.
    std::string Name;
    char Type = 'C'; // any byte
    // Byte 16 of a 32-byte descriptor; a length above 255 puts its high byte
    // in byte 17 (FoxPro's long C fields), in place of the decimals. dBASE
    // 7's byte 33 takes the low byte only.
    std::uint16_t Length = 10;
    std::uint8_t Decimals = 0;
    // Visual FoxPro's byte 18 (0x01 system, 0x02 nullable, 0x04 binary,
    // 0x08 autoincrement); written in the VFP layout only.
    std::uint8_t Flags = 0;
};

// The header layouts: 32-byte descriptors after 32 header bytes and a 0x0D
// (dBASE III, IV, FoxPro 2); the same with Visual FoxPro's 263-byte
// backlink after the 0x0D; dBASE 7's 68 header bytes (the language driver's
// name at 32 to 63) and 48-byte descriptors. Visual FoxPro's descriptors
// also hold the field's offset in the record (1 for the first) at 12-15.
// dBASE II's: the record count at 1-2 (16 bits), the date at 3-5 (month,
// day, year), the record length at 6-7, 16-byte descriptors from byte 8
// (name 11, type, length, a 2-byte address, decimals), the 0x0D in the
// first unused of its 32 slots, the records from byte 521.
enum class Layout : std::uint8_t { Dbase3, Vfp, Dbase7, Dbase2 };

struct Table {
    std::uint8_t Version = 0x03;
    std::uint8_t Year = 92; // as stored: years since 1900, or two digits
    std::uint8_t Month = 5;
    std::uint8_t Day = 4;
    // Unset: from the version byte (0x30 to 0x32 Vfp, 0x04 and 0x8C Dbase7,
    // 0x02 Dbase2, every other Dbase3).
    std::optional<Layout> HeaderLayout;
    std::uint8_t TableFlags = 0;     // byte 28
    std::uint8_t LanguageDriver = 0; // byte 29
    std::string DriverName;          // dBASE 7: bytes 32 to 63, NUL-padded
    std::string Backlink;            // Visual FoxPro: the 263 bytes, NUL-padded
    std::string AfterTerminator;     // bytes after the 0x0D (and the backlink),
                                     // counted in the header length
    std::vector<Field> Fields;
    // Each record's field bytes without the deletion flag; shorter records
    // are padded with blanks, longer ones cut, to the record length.
    std::vector<std::string> Records;
    std::vector<bool> Deleted; // flag "*" for record i when set

    // Overrides for damaged tables; unset means "as a correct table has it".
    std::optional<std::int32_t> RecordCount;
    std::optional<std::int32_t> HeaderLength; // written as 16 bits (dBASE II: where
                                              // the records start, not written)
    std::optional<std::int32_t> RecordLength; // written as 16 bits
    // The 0x0D after the descriptors; false leaves it out of the file and of
    // the header length.
    bool Terminator = true;
    bool EndOfFileMarker = true;      // the 0x1A after the last record
    std::optional<std::size_t> CutTo; // keep only this many bytes of the file
};

// The layout a table is written in.
Layout LayoutOf(const Table& t);

// Lays the values out as one record's field bytes: each value padded with
// blanks (or cut) to its field's length, N and F right-aligned. A binary
// value (from the functions below) is given as its bytes, of its field's
// length.
std::string RecordOf(const Table& t, const std::vector<std::string>& values);

// A table of Records records and Fields character fields of width Width
// named F1, F2..., whose cells read "r<record>f<field>": every cell tells
// where it came from.
Table GridTable(int records, int fields, int width = 10);

// A table of Version with the one field Field holding Values, a record
// each; a value equal to Null stands for a null, and the field is then
// nullable, with Visual FoxPro's _NullFlags after it.
Table OneFieldTable(std::uint8_t version, const Field& field,
                    const std::vector<std::string>& values, const std::string& null);

// The whole file.
std::string Bytes(const Table& t);

// Writes the file; false on failure.
bool WriteFile(const std::string& path, const Table& t);
bool WriteBytes(const std::string& path, const std::string& bytes);

// --- Binary values of the later dialects, each its field's bytes.

std::string Int32Le(std::int32_t v);                 // Visual FoxPro I
std::string CurrencyLe(std::int64_t tenThousandths); // Visual FoxPro Y
std::string DoubleLe(double v);                      // Visual FoxPro B
// Visual FoxPro T: the Julian day number and the milliseconds since midnight.
std::string DateTimeLe(std::int32_t julianDay, std::int32_t ms);
// The Julian day number of a date of the proleptic Gregorian calendar.
std::int32_t JulianDay(int year, int month, int day);
std::string FlippedInt32(std::int32_t v); // dBASE 7 I and +: BE, sign bit flipped
std::string FlippedDouble(double v);      // dBASE 7 O
std::string TimestampBe(double ms);       // dBASE 7 @: ms since 0001-01-01 as day 1
// A memo pointer: 10 ASCII digits right-aligned in blanks (0: all blanks),
// or for a field of 4 bytes Visual FoxPro's uint32 little-endian.
std::string MemoPointer(std::uint32_t block, std::size_t fieldLength = 10);
// A Visual FoxPro _NullFlags value of Length bytes with the bits Set set.
std::string NullFlags(std::size_t length, const std::vector<int>& set);

// --- Memo files

struct Memo {
    std::string Bytes;
    std::uint32_t Type = 1; // FPT: 0 picture, 1 text, 2 object
};

struct MemoFile {
    std::string Bytes;
    // Memo i's block number, to put into its record.
    std::vector<std::uint32_t> Blocks;
};

// dBASE III: 512-byte blocks, block 0 the header (next free block), each
// memo followed by 0x1A 0x1A and padded to its block's end.
MemoFile DbtIII(const std::vector<std::string>& memos);
// dBASE IV and 7: the block size at bytes 20-21 of the header, each memo
// FF FF 08 00, a length that counts those 8 bytes, its bytes, padding; the
// header is block 0 (more blocks when one is shorter than its 22 bytes).
MemoFile DbtIV(const std::vector<std::string>& memos, std::uint16_t blockSize = 512);
// FoxPro: a 512-byte big-endian header (next free block, block size at
// 6-7), each memo its type and length (big-endian) and its bytes, the next
// one at a block boundary (block size 1: back to back), the first at the
// first boundary at or after byte 512. For both: a block size of 0 is
// written as 0 and laid out as 1 (a damaged header).
MemoFile Fpt(const std::vector<Memo>& memos, std::uint16_t blockSize = 64);

} // namespace dbfwriter
