#pragma once
// The table writer: builds dBASE III tables byte for byte, well-formed or
// deliberately damaged, for the samples, the test fixtures, the fuzzer's
// seeds and the benchmarks. Not part of the program.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dbfwriter {

struct Field {
    std::string Name; // up to 11 bytes; longer names are cut, 11 leave no NUL
    char Type = 'C';  // any byte
    std::uint8_t Length = 10;
    std::uint8_t Decimals = 0;
};

struct Table {
    std::uint8_t Version = 0x03;
    std::uint8_t Year = 92; // years since 1900, as stored
    std::uint8_t Month = 5;
    std::uint8_t Day = 4;
    std::vector<Field> Fields;
    // Each record's field bytes without the deletion flag; shorter records
    // are padded with blanks, longer ones cut, to the record length.
    std::vector<std::string> Records;
    std::vector<bool> Deleted; // flag "*" for record i when set

    // Overrides for damaged tables; unset means "as a correct table has it".
    std::optional<std::int32_t> RecordCount;
    std::optional<std::int16_t> HeaderLength;
    std::optional<std::int16_t> RecordLength;
    bool EndOfFileMarker = true;      // the 0x1A after the last record
    std::optional<std::size_t> CutTo; // keep only this many bytes of the file
};

// Lays the values out as one record's field bytes: each value padded with
// blanks (or cut) to its field's length, numbers right-aligned.
std::string RecordOf(const Table& t, const std::vector<std::string>& values);

// A table of Records records and Fields character fields of width Width
// named F1, F2..., whose cells read "r<record>f<field>": every cell tells
// where it came from.
Table GridTable(int records, int fields, int width = 10);

// The whole file.
std::string Bytes(const Table& t);

// Writes the file; false on failure.
bool WriteFile(const std::string& path, const Table& t);
bool WriteBytes(const std::string& path, const std::string& bytes);

} // namespace dbfwriter
