#pragma once
// The table reader: the 32-byte header, the field descriptors, the field
// offsets and one record at a time, read from the one open table file.

#include <array>
#include <cstdint>

#include "runtime/runtime.h"

namespace table {

inline constexpr int HeaderSize = 32;
inline constexpr int DescriptorSize = 32;
// The most a signed 16-bit HeaderLength can describe: (32767 - 33) div 32.
inline constexpr int MaxFields = 1022;
// The longest record a signed 16-bit RecordLength can describe.
inline constexpr int MaxRecordLength = 32767;

// The header bytes exactly as read, and its fields assembled little-endian.
struct TableHeaderRecord {
    std::array<std::uint8_t, HeaderSize> Bytes{};
    std::uint8_t Version = 0;
    std::uint8_t UpdateYear = 0;
    std::uint8_t UpdateMonth = 0;
    std::uint8_t UpdateDay = 0;
    std::int32_t RecordCount = 0;
    std::int16_t HeaderLength = 0;
    std::int16_t RecordLength = 0;
};

// One field descriptor exactly as read, with its used fields taken out.
struct FieldDescriptor {
    std::array<std::uint8_t, DescriptorSize> Bytes{};
    std::array<std::uint8_t, 11> FieldName{};
    std::uint8_t FieldType = 0;
    std::uint8_t FieldLength = 0;
    std::uint8_t FieldDecimals = 0;
};

extern runtime::File TableFile;
extern TableHeaderRecord TableHeader;
// Entries 1 to FieldCount are used; entry 0 is not.
extern std::array<FieldDescriptor, MaxFields + 1> Descriptors;
// Number of fields; below 1 the table has no fields.
extern std::int16_t FieldCount;
// Entry i: the 1-based position in RecordBuffer of field i's first byte.
extern std::array<std::uint16_t, MaxFields + 1> FieldOffsets;
// Element 1 is the deletion flag; element 0 is not used.
extern std::array<std::uint8_t, MaxRecordLength + 1> RecordBuffer;

// Reads and validates TableHeader from the just-opened TableFile and fills
// Descriptors 1 to FieldCount. Returns only on success: every failure ends
// the program through errors::ReportError (ErrHeader, ErrNotDbase3, or the
// operating system's code).
void ReadTableHeader();

// Fills FieldOffsets 1 to FieldCount. Called once, after ReadTableHeader.
void ComputeFieldOffsets();

// Reads record N (1 to RecordCount) into RecordBuffer. Returns only on
// success; a failed positioning or read, or a short record (ErrRecordRead),
// ends the program through errors::ReportError.
void ReadRecord(std::int32_t n);

} // namespace table
