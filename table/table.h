#pragma once
// The table reader: the header, the field descriptors, the field offsets
// and one record at a time, read from the one open table file. A dBASE III
// table is read as it always was; the other dialects (table/dialect.h) with
// their own layouts, and their fields classified by table/fieldtypes.h.

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/runtime.h"
#include "table/fieldtypes.h"
// ReadRecord, with the other reads of records.
#include "table/records.h"

namespace table {

inline constexpr int HeaderSize = 32;
inline constexpr int DescriptorSize = 32;
// dBASE 7's descriptors are 48 bytes, with names of up to 31 characters.
inline constexpr int MaxDescriptorSize = 48;
inline constexpr int MaxNameSize = 32;
// The most fields a header of up to 65,535 bytes can describe with 32-byte
// descriptors: (65535 - 33) div 32. A dBASE III header, whose length is
// signed 16-bit, describes at most 1022.
inline constexpr int MaxFields = 2046;
// The longest record an unsigned 16-bit RecordLength can describe (a
// dBASE III table's, signed 16-bit, is at most 32767).
inline constexpr int MaxRecordLength = 65535;

// The deletion flag's mark: a record whose first byte is this is deleted.
inline constexpr std::uint8_t DeletedFlag = '*';

// The header bytes exactly as read (dBASE II's 8, the rest zero), and its
// fields assembled little-endian. HeaderLength and RecordLength are a
// dBASE III table's signed 16-bit values (a negative one is refused) and
// the other dialects' unsigned ones (dBASE II: 521 and bytes 6-7).
struct TableHeaderRecord {
    std::array<std::uint8_t, HeaderSize> Bytes{};
    std::uint8_t Version = 0;
    std::uint8_t UpdateYear = 0;
    std::uint8_t UpdateMonth = 0;
    std::uint8_t UpdateDay = 0;
    // The records the table is read as holding: the count the header
    // gives, or the whole records the file holds when it holds fewer. Every
    // order, movement, find, filter, sort and view keeps within them, so
    // nothing reads past the file.
    std::int32_t RecordCount = 0;
    // The count the header gives (bytes 4-7; dBASE II's 1-2).
    std::int32_t CountedRecords = 0;
    std::int32_t HeaderLength = 0;
    std::int32_t RecordLength = 0;
};

// What the file holds beside what its header counts, measured once by
// ReadTableHeader from the file's size.
struct FileLengthRecord {
    // A file shorter than its count: the bytes of the record after its
    // whole ones that it holds (0 when it ends between two records).
    std::int32_t CutBytes = 0;
    // A file longer than its count: the whole records after the counted
    // ones (FileLengthNote tells them only when the byte right after the
    // counted ones is not the end mark 0x1A).
    std::int64_t MoreRecords = 0;
};
extern FileLengthRecord FileLength;

// One field descriptor exactly as read, with its used fields taken out, and
// what the open worked out of it.
struct FieldDescriptor {
    std::array<std::uint8_t, MaxDescriptorSize> Bytes{};
    // NUL-padded: 11 bytes of a 32-byte descriptor, 32 of dBASE 7's.
    std::array<std::uint8_t, MaxNameSize> FieldName{};
    std::uint8_t FieldType = 0;
    // Byte 16; for a C field of FoxPro and Visual FoxPro byte 17 is its
    // high byte (FieldDecimals is then 0).
    std::uint16_t FieldLength = 0;
    std::uint8_t FieldDecimals = 0;
    // Visual FoxPro's byte 18 (0x01 system, 0x02 nullable, 0x04 binary);
    // 0 in the other dialects.
    std::uint8_t Flags = 0;
    // Worked out by ClassifyFields: how the field is decoded, and the
    // columns the page gives its value (its length in a dBASE III table).
    FieldKind Kind = FieldKind::Other;
    std::uint16_t ShownWidth = 0;
    // Visual FoxPro: the field's null bit and (V, Q) its length bit in the
    // _NullFlags field; -1 when it has none.
    std::int16_t NullBit = -1;
    std::int16_t VarLengthBit = -1;
};

// A field's name: its FieldName bytes up to the first NUL, all of them
// without one (11 in a 32-byte descriptor, 32 in dBASE 7's).
std::string_view FieldName(const FieldDescriptor& field);

extern runtime::File TableFile;
extern TableHeaderRecord TableHeader;
// Entries 1 to FieldCount are the fields shown, in their stored order;
// after them, up to StoredFieldCount, the hidden system fields (Visual
// FoxPro's _NullFlags). Entry 0 is not used.
extern std::array<FieldDescriptor, MaxFields + 1> Descriptors;
// Number of fields shown; below 1 the table has no fields.
extern std::int16_t FieldCount;
// FieldCount and the hidden fields after it (dBASE III: FieldCount).
extern std::int16_t StoredFieldCount;
// The number of the _NullFlags field (among the hidden ones), 0 for none.
extern std::int16_t NullFlagsField;
// Entry i: the 1-based position in RecordBuffer of field i's first byte.
extern std::array<std::uint16_t, MaxFields + 1> FieldOffsets;
// Element 1 is the deletion flag; element 0 is not used.
extern std::array<std::uint8_t, MaxRecordLength + 1> RecordBuffer;

// Reads and validates TableHeader from the just-opened TableFile, chooses
// the dialect (table::Dialect) from the version byte and fills Descriptors
// 1 to StoredFieldCount: a dBASE III table's (HeaderLength - 33) div 32 of
// them, dBASE II's up to its terminator in its 32 slots, another dialect's
// up to its terminator, each classified (ClassifyField), the hidden ones
// moved after the others; then measures the file against the count
// (RecordCount, FileLength). Returns only on success: every failure ends
// the program through errors::ReportError (ErrHeader or ErrNotDbase3 with
// errors::ContentReason saying why, or the operating system's code).
void ReadTableHeader();

// The start-up note of a file that does not hold what its header counts:
// "The file holds 30 whole records; its header counts 67", "The file holds
// 30 whole records and 10 bytes of record 31; its header counts 67", "The
// file holds 3 more records after the 67 its header counts"; empty when
// the file holds its counted records and no more, or the byte after them
// is the end mark 0x1A (the byte is read here, not at the open). A text
// longer than Room leaves out "of record 31", then the cut record's bytes.
runtime::BoundedString<96> FileLengthNote(std::size_t room = 96);

// Fills FieldOffsets 1 to StoredFieldCount: the fields back to back in their
// stored order from position 2. Called once, after ReadTableHeader.
void ComputeFieldOffsets();

} // namespace table
