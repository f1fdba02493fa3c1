// The table reader: the header and descriptors read and checked once at
// start-up, and one record at a time read from its place in the file.
#include "table/table.h"

#include <cstddef>
#include <cstdint>

#include "errors/errors.h"
#include "runtime/runtime.h"

namespace table {

runtime::File TableFile;
TableHeaderRecord TableHeader;
std::array<FieldDescriptor, MaxFields + 1> Descriptors;
std::int16_t FieldCount = 0;
std::array<std::uint16_t, MaxFields + 1> FieldOffsets;
std::array<std::uint8_t, MaxRecordLength + 1> RecordBuffer;

namespace {

// Byte offsets inside the file header and inside one field descriptor.
inline constexpr std::size_t VersionAt = 0;
inline constexpr std::size_t YearAt = 1;
inline constexpr std::size_t MonthAt = 2;
inline constexpr std::size_t DayAt = 3;
inline constexpr std::size_t RecordCountAt = 4;
inline constexpr std::size_t HeaderLengthAt = 8;
inline constexpr std::size_t RecordLengthAt = 10;
inline constexpr std::size_t FieldTypeAt = 11;
inline constexpr std::size_t FieldLengthAt = 16;
inline constexpr std::size_t FieldDecimalsAt = 17;

inline constexpr std::uint8_t DbaseVersion = 0x03;
inline constexpr std::uint8_t DbaseMemoVersion = 0x83;
// The header area ends with a terminator byte after the descriptors.
inline constexpr int HeaderAreaOverhead = HeaderSize + 1;

template <std::size_t N>
std::uint16_t Word(const std::array<std::uint8_t, N>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

template <std::size_t N>
std::uint32_t LongWord(const std::array<std::uint8_t, N>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

void TakeHeaderFields(TableHeaderRecord& h) {
    h.Version = h.Bytes[VersionAt];
    h.UpdateYear = h.Bytes[YearAt];
    h.UpdateMonth = h.Bytes[MonthAt];
    h.UpdateDay = h.Bytes[DayAt];
    h.RecordCount = static_cast<std::int32_t>(LongWord(h.Bytes, RecordCountAt));
    h.HeaderLength = static_cast<std::int16_t>(Word(h.Bytes, HeaderLengthAt));
    h.RecordLength = static_cast<std::int16_t>(Word(h.Bytes, RecordLengthAt));
}

void TakeDescriptorFields(FieldDescriptor& d) {
    for (std::size_t i = 0; i < d.FieldName.size(); ++i)
        d.FieldName[i] = d.Bytes[i];
    d.FieldType = d.Bytes[FieldTypeAt];
    d.FieldLength = d.Bytes[FieldLengthAt];
    d.FieldDecimals = d.Bytes[FieldDecimalsAt];
}

} // namespace

// Order of the tests: a short header first (whatever its first byte), then
// the version, then the values no real table has (negative lengths or count,
// empty records), then each descriptor as it is read, and last whether the
// fields fit in the record. Every failure but the version is ErrHeader.
void ReadTableHeader() {
    std::size_t got = runtime::BlockRead(TableFile, TableHeader.Bytes.data(), HeaderSize);
    runtime::CheckIO();
    errors::ReportError(runtime::ErrorCode);
    if (got < HeaderSize)
        errors::ReportError(errors::ErrHeader);
    TakeHeaderFields(TableHeader);

    FieldCount =
        static_cast<std::int16_t>((TableHeader.HeaderLength - HeaderAreaOverhead) / DescriptorSize);
    if (TableHeader.Version != DbaseMemoVersion && TableHeader.Version != DbaseVersion)
        errors::ReportError(errors::ErrNotDbase3);
    if (TableHeader.HeaderLength < 0 || TableHeader.RecordLength <= 0 ||
        TableHeader.RecordCount < 0)
        errors::ReportError(errors::ErrHeader);

    // A HeaderLength of 0 to 32 gives no fields (FieldCount 0 or -1) and no read.
    std::int32_t fieldBytes = 0;
    for (std::int16_t i = 1; i <= FieldCount; ++i) {
        FieldDescriptor& d = Descriptors[static_cast<std::size_t>(i)];
        got = runtime::BlockRead(TableFile, d.Bytes.data(), DescriptorSize);
        runtime::CheckIO();
        errors::ReportError(runtime::ErrorCode);
        if (got < DescriptorSize)
            errors::ReportError(errors::ErrHeader);
        TakeDescriptorFields(d);
        fieldBytes += d.FieldLength;
    }
    // The deletion flag comes before the fields.
    if (1 + fieldBytes > TableHeader.RecordLength)
        errors::ReportError(errors::ErrHeader);
}

void ComputeFieldOffsets() {
    std::uint16_t position = 2;
    for (std::int16_t i = 1; i <= FieldCount; ++i) {
        FieldOffsets[static_cast<std::size_t>(i)] = position;
        position = static_cast<std::uint16_t>(position +
                                              Descriptors[static_cast<std::size_t>(i)].FieldLength);
    }
}

void ReadRecord(std::int32_t n) {
    // 64-bit, so that the records of a table past 2 GiB are read at their place.
    std::int64_t position =
        (static_cast<std::int64_t>(n) - 1) * TableHeader.RecordLength + TableHeader.HeaderLength;
    runtime::SeekFile(TableFile, position);
    runtime::CheckIO();
    errors::ReportError(runtime::ErrorCode);
    auto length = static_cast<std::size_t>(TableHeader.RecordLength);
    std::size_t got = runtime::BlockRead(TableFile, RecordBuffer.data() + 1, length);
    runtime::CheckIO();
    errors::ReportError(runtime::ErrorCode);
    if (got != length)
        errors::ReportError(errors::ErrRecordRead);
}

} // namespace table
