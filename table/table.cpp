// The table reader: the header and descriptors read and checked once at
// start-up, and one record at a time read from its place in the file. A
// dBASE III header is read as the design reads it; the other dialects'
// descriptors up to their terminator, in their own layout.
#include "table/table.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "errors/errors.h"
#include "runtime/runtime.h"
#include "table/bytes.h"
#include "table/dialect.h"
#include "table/fieldtypes.h"
#include "table/refusal.h"

namespace table {

runtime::File TableFile;
TableHeaderRecord TableHeader;
std::array<FieldDescriptor, MaxFields + 1> Descriptors;
std::int16_t FieldCount = 0;
std::int16_t StoredFieldCount = 0;
std::int16_t NullFlagsField = 0;
std::array<std::uint16_t, MaxFields + 1> FieldOffsets;
std::array<std::uint8_t, MaxRecordLength + 1> RecordBuffer;

namespace {

// Byte offsets inside the file header.
inline constexpr std::size_t VersionAt = 0;
inline constexpr std::size_t YearAt = 1;
inline constexpr std::size_t MonthAt = 2;
inline constexpr std::size_t DayAt = 3;
inline constexpr std::size_t RecordCountAt = 4;
inline constexpr std::size_t HeaderLengthAt = 8;
inline constexpr std::size_t RecordLengthAt = 10;

// Where a descriptor's parts lie: the 32-byte layout, and dBASE 7's.
struct DescriptorLayout {
    std::size_t NameSize;
    std::size_t TypeAt;
    std::size_t LengthAt;
    std::size_t DecimalsAt;
};
inline constexpr DescriptorLayout Layout32{11, 11, 16, 17};
inline constexpr DescriptorLayout Layout48{32, 32, 33, 34};
inline constexpr DescriptorLayout Layout16{11, 11, 12, 15};
inline constexpr std::size_t FlagsAt = 18;

// dBASE 7: the language driver's name after the 32 header bytes, then 4
// reserved bytes before the descriptors.
inline constexpr std::size_t DriverNameSize = 32;
inline constexpr std::size_t Dbase7HeaderRest = 36;

// dBASE II: the record count at 1-2, the date at 3-5 (month, day, year),
// the record length at 6-7, then 32 slots of descriptors from byte 8 and
// the records from byte 521, whatever the slots hold.
inline constexpr std::size_t Dbase2CountAt = 1;
inline constexpr std::size_t Dbase2MonthAt = 3;
inline constexpr std::size_t Dbase2DayAt = 4;
inline constexpr std::size_t Dbase2YearAt = 5;
inline constexpr std::size_t Dbase2RecordLengthAt = 6;
inline constexpr std::size_t Dbase2HeaderBytes = 8;
inline constexpr int Dbase2Slots = 32;
inline constexpr std::int32_t Dbase2HeaderLength = 521;

// The header area ends with a terminator byte after the descriptors.
inline constexpr int HeaderAreaOverhead = HeaderSize + 1;
inline constexpr std::uint8_t DescriptorEnd = 0x0D;

// Visual FoxPro's field flags.
inline constexpr std::uint8_t NullableFlag = 0x02;

// Entry k: the descriptor of the k-th field as stored (hidden fields are
// moved after the others, but the record keeps its order).
std::array<std::int16_t, MaxFields + 1> StoredOrder;

// A dBASE III header's lengths are signed 16-bit; the other dialects' are
// unsigned (dBASE 7 describes up to 1024 fields, Visual FoxPro records up to
// 65,500 bytes).
void TakeHeaderFields(TableHeaderRecord& h, bool signedLengths) {
    h.Version = h.Bytes[VersionAt];
    h.UpdateYear = h.Bytes[YearAt];
    h.UpdateMonth = h.Bytes[MonthAt];
    h.UpdateDay = h.Bytes[DayAt];
    h.RecordCount = static_cast<std::int32_t>(Le32(h.Bytes, RecordCountAt));
    h.CountedRecords = h.RecordCount;
    const std::uint16_t headerLength = Le16(h.Bytes, HeaderLengthAt);
    const std::uint16_t recordLength = Le16(h.Bytes, RecordLengthAt);
    h.HeaderLength = signedLengths ? static_cast<std::int16_t>(headerLength) : headerLength;
    h.RecordLength = signedLengths ? static_cast<std::int16_t>(recordLength) : recordLength;
}

void TakeDescriptorFields(FieldDescriptor& d, const DescriptorLayout& layout) {
    d.FieldName = {};
    for (std::size_t i = 0; i < layout.NameSize; ++i)
        d.FieldName[i] = d.Bytes[i];
    d.FieldType = d.Bytes[layout.TypeAt];
    d.FieldLength = d.Bytes[layout.LengthAt];
    d.FieldDecimals = d.Bytes[layout.DecimalsAt];
    d.Flags = 0;
    d.NullBit = -1;
    d.VarLengthBit = -1;
}

// dBASE II's header in place of the 32-byte one: its values, and Bytes
// kept to its 8 bytes (the rest, its first descriptors, read again as
// such), so that no later look at bytes 28 and 29 finds flags or a
// language driver there.
void TakeDbase2Header(TableHeaderRecord& h) {
    h.Version = h.Bytes[VersionAt];
    h.RecordCount = Le16(h.Bytes, Dbase2CountAt);
    h.CountedRecords = h.RecordCount;
    h.UpdateMonth = h.Bytes[Dbase2MonthAt];
    h.UpdateDay = h.Bytes[Dbase2DayAt];
    h.UpdateYear = h.Bytes[Dbase2YearAt];
    h.RecordLength = Le16(h.Bytes, Dbase2RecordLengthAt);
    h.HeaderLength = Dbase2HeaderLength;
    std::fill(h.Bytes.begin() + Dbase2HeaderBytes, h.Bytes.end(), 0);
}

// Reads one descriptor of DescriptorSize bytes into D; how many arrived.
std::size_t ReadDescriptor(FieldDescriptor& d, std::size_t size) {
    d.Bytes = {};
    const std::size_t got = runtime::BlockRead(TableFile, d.Bytes.data(), size);
    runtime::CheckIO();
    errors::ReportError(runtime::ErrorCode);
    return got;
}

// The design's header: (HeaderLength - 33) div 32 descriptors, each read
// as it comes; every field shown.
void ReadDbase3Descriptors() {
    // A HeaderLength of 0 to 32 gives no fields (FieldCount 0 or -1) and no read.
    FieldCount =
        static_cast<std::int16_t>((TableHeader.HeaderLength - HeaderAreaOverhead) / DescriptorSize);
    StoredFieldCount = FieldCount;
    for (std::int16_t i = 1; i <= FieldCount; ++i) {
        FieldDescriptor& d = Descriptors[static_cast<std::size_t>(i)];
        const std::size_t got = ReadDescriptor(d, DescriptorSize);
        if (got < DescriptorSize)
            Refuse(Refusal::HeaderCut,
                   HeaderSize + std::int64_t{DescriptorSize} * (i - 1) +
                       static_cast<std::int64_t>(got),
                   TableHeader.HeaderLength);
        TakeDescriptorFields(d, Layout32);
    }
}

// dBASE II's slots of 16 bytes from byte 8, up to the first that starts
// with the terminator or the 32nd.
void ReadDbase2Descriptors() {
    runtime::SeekFile(TableFile, Dbase2HeaderBytes);
    runtime::CheckIO();
    errors::ReportError(runtime::ErrorCode);
    std::int16_t count = 0;
    for (std::int64_t position = Dbase2HeaderBytes; count < Dbase2Slots;
         position += Dialect.DescriptorSize) {
        FieldDescriptor& d = Descriptors[static_cast<std::size_t>(count + 1)];
        const std::size_t got = ReadDescriptor(d, Dialect.DescriptorSize);
        if (got >= 1 && d.Bytes[0] == DescriptorEnd)
            break;
        if (got < Dialect.DescriptorSize)
            Refuse(Refusal::HeaderCut, position + static_cast<std::int64_t>(got),
                   Dbase2HeaderLength);
        TakeDescriptorFields(d, Layout16);
        ++count;
    }
    FieldCount = count;
    StoredFieldCount = count;
}

// A later dialect's descriptors, up to the terminator, which must come
// before the header's end; a descriptor the header (or the file) ends
// inside is an error.
void ReadTerminatedDescriptors() {
    const DescriptorLayout& layout = Dialect.DescriptorSize == 48 ? Layout48 : Layout32;
    const std::size_t size = Dialect.DescriptorSize;
    std::int64_t position = Dialect.DescriptorsAt;
    const bool foxPro =
        Dialect.Kind == DialectKind::FoxPro2 || Dialect.Kind == DialectKind::VisualFoxPro;
    std::int16_t count = 0;
    for (;;) {
        if (count == MaxFields)
            Refuse(Refusal::TooManyFields, MaxFields);
        if (position >= TableHeader.HeaderLength)
            Refuse(Refusal::NoDescriptorEnd, TableHeader.HeaderLength);
        FieldDescriptor& d = Descriptors[static_cast<std::size_t>(count + 1)];
        const std::size_t got = ReadDescriptor(d, size);
        if (got >= 1 && d.Bytes[0] == DescriptorEnd)
            break;
        if (got < size)
            Refuse(Refusal::HeaderCut, position + static_cast<std::int64_t>(got),
                   TableHeader.HeaderLength);
        if (position + static_cast<std::int64_t>(size) > TableHeader.HeaderLength)
            Refuse(Refusal::DescriptorPastEnd, count + 1, TableHeader.HeaderLength);
        TakeDescriptorFields(d, layout);
        // FoxPro keeps a character field's high length byte in place of
        // its decimals: C(300) occurs.
        if (foxPro && d.FieldType == 'C') {
            d.FieldLength = static_cast<std::uint16_t>(d.FieldLength + 256 * d.FieldDecimals);
            d.FieldDecimals = 0;
        }
        if (Dialect.Kind == DialectKind::VisualFoxPro)
            d.Flags = d.Bytes[FlagsAt];
        ++count;
        position += static_cast<std::int64_t>(size);
    }
    StoredFieldCount = count;
}

// Visual FoxPro's bits in _NullFlags, handed out walking the classified
// fields in their order: the length bit of a kind that has one (V, Q), then
// a nullable field's null bit.
void AssignNullBits() {
    if (Dialect.Kind != DialectKind::VisualFoxPro)
        return;
    std::int16_t bit = 0;
    for (std::int16_t i = 1; i <= StoredFieldCount; ++i) {
        FieldDescriptor& d = Descriptors[static_cast<std::size_t>(i)];
        if (KindFacts(d.Kind).LengthBit)
            d.VarLengthBit = bit++;
        if ((d.Flags & NullableFlag) != 0)
            d.NullBit = bit++;
    }
}

// Moves the hidden fields after the others, keeping each group's order, so
// that fields 1 to FieldCount are those the page shows.
void MoveHiddenFieldsLast() {
    std::array<std::int16_t, MaxFields + 1> storedAt{};
    for (std::int16_t i = 0; i <= StoredFieldCount; ++i)
        storedAt[static_cast<std::size_t>(i)] = i;
    FieldCount = StoredFieldCount;
    for (std::int16_t i = StoredFieldCount; i >= 1; --i) {
        if (!HiddenField(Descriptors[static_cast<std::size_t>(i)]))
            continue;
        std::rotate(Descriptors.begin() + i, Descriptors.begin() + i + 1,
                    Descriptors.begin() + FieldCount + 1);
        std::rotate(storedAt.begin() + i, storedAt.begin() + i + 1,
                    storedAt.begin() + FieldCount + 1);
        --FieldCount;
    }
    for (std::int16_t i = 1; i <= StoredFieldCount; ++i)
        StoredOrder[static_cast<std::size_t>(storedAt[static_cast<std::size_t>(i)])] = i;
    NullFlagsField = 0;
    for (std::int16_t i = FieldCount + 1; i <= StoredFieldCount; ++i)
        if (Descriptors[static_cast<std::size_t>(i)].Kind == FieldKind::NullFlags)
            NullFlagsField = i;
}

} // namespace

// Order of the tests: a short header first (whatever its first byte), then
// the version, then the values no real table has (negative lengths or count,
// empty records), then each descriptor as it is read, and last whether the
// fields fit in the record. Every failure but the version is ErrHeader,
// each with its reason (table/refusal.h).
void ReadTableHeader() {
    errors::ContentReason = {};
    std::size_t got = runtime::BlockRead(TableFile, TableHeader.Bytes.data(), HeaderSize);
    runtime::CheckIO();
    errors::ReportError(runtime::ErrorCode);
    if (got == 0)
        Refuse(Refusal::Empty);
    if (got < HeaderSize)
        Refuse(Refusal::HeaderCut, static_cast<std::int64_t>(got), HeaderSize);
    const bool known = DialectOf(TableHeader.Bytes[VersionAt], Dialect);
    if (!known)
        Dialect = DialectRecord{};
    TakeHeaderFields(TableHeader, Dialect.Kind == DialectKind::Dbase3);
    if (Dialect.Kind == DialectKind::Dbase2)
        TakeDbase2Header(TableHeader);
    LanguageDriverName = {};
    NullFlagsField = 0;
    if (!known)
        Refuse(Refusal::Version, TableHeader.Bytes[VersionAt]);
    if (TableHeader.HeaderLength < 0)
        Refuse(Refusal::HeaderLength, TableHeader.HeaderLength);
    if (TableHeader.RecordLength <= 0)
        Refuse(Refusal::RecordLength, TableHeader.RecordLength);
    if (TableHeader.RecordCount < 0)
        Refuse(Refusal::RecordCount, TableHeader.RecordCount);

    if (Dialect.Kind == DialectKind::Dbase3) {
        ReadDbase3Descriptors();
    } else if (Dialect.Kind == DialectKind::Dbase2) {
        ReadDbase2Descriptors();
    } else {
        if (Dialect.Kind == DialectKind::Dbase7) {
            std::array<std::uint8_t, Dbase7HeaderRest> rest{};
            got = runtime::BlockRead(TableFile, rest.data(), rest.size());
            runtime::CheckIO();
            errors::ReportError(runtime::ErrorCode);
            if (got < rest.size())
                Refuse(Refusal::HeaderCut, HeaderSize + static_cast<std::int64_t>(got),
                       TableHeader.HeaderLength);
            std::size_t length = 0;
            while (length < DriverNameSize && rest[length] != 0)
                ++length;
            LanguageDriverName.Assign({reinterpret_cast<const char*>(rest.data()), length});
        }
        ReadTerminatedDescriptors();
    }

    std::int32_t fieldBytes = 0;
    std::int16_t pastRecord = 0;
    for (std::int16_t i = 1; i <= StoredFieldCount; ++i) {
        FieldDescriptor& d = Descriptors[static_cast<std::size_t>(i)];
        ClassifyField(d);
        fieldBytes += d.FieldLength;
        // The deletion flag comes before the fields.
        if (pastRecord == 0 && 1 + fieldBytes > TableHeader.RecordLength)
            pastRecord = i;
    }
    AssignNullBits();
    if (pastRecord != 0)
        Refuse(Refusal::FieldPastRecord, pastRecord, TableHeader.RecordLength,
               FieldName(Descriptors[static_cast<std::size_t>(pastRecord)]));
    MoveHiddenFieldsLast();
    MeasureRecords();
}

std::string_view FieldName(const FieldDescriptor& field) {
    std::size_t length = 0;
    while (length < field.FieldName.size() && field.FieldName[length] != 0)
        ++length;
    return {reinterpret_cast<const char*>(field.FieldName.data()), length};
}

void ComputeFieldOffsets() {
    std::uint16_t position = 2;
    // Without hidden fields the stored order is the fields' own.
    const bool reordered = FieldCount != StoredFieldCount;
    for (std::int16_t k = 1; k <= StoredFieldCount; ++k) {
        const auto i =
            static_cast<std::size_t>(reordered ? StoredOrder[static_cast<std::size_t>(k)] : k);
        FieldOffsets[i] = position;
        position = static_cast<std::uint16_t>(position + Descriptors[i].FieldLength);
    }
}

} // namespace table
