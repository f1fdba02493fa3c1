// The table writer: lays out a header in one of the three layouts, its field
// descriptors, the terminator and the records byte for byte; encodes the
// binary values of the later dialects; lays out memo files. The overrides
// change only what the header says; the descriptors and records stay laid
// out as the fields have them, so a test damages exactly the value it names.
#include "tools/dbfwriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>

namespace dbfwriter {

namespace {

// Where a layout puts its values: the header's size, one descriptor's size
// and the places in it, and what follows the 0x0D.
struct LayoutRecord {
    std::size_t HeaderSize;
    std::size_t DescriptorSize;
    std::size_t NameSize;
    std::size_t TypeAt;
    std::size_t LengthAt;
    std::size_t DecimalsAt;
    std::size_t BacklinkSize;
    bool LongLength;   // a length above 255 puts its high byte at DecimalsAt
    bool Displacement; // the field's offset in the record at 12-15, flags at 18
};

constexpr std::array<LayoutRecord, 4> Layouts{{
    {32, 32, 11, 11, 16, 17, 0, true, false},  // Layout::Dbase3
    {32, 32, 11, 11, 16, 17, 263, true, true}, // Layout::Vfp
    {68, 48, 31, 32, 33, 34, 0, false, false}, // Layout::Dbase7
    {8, 16, 11, 11, 12, 15, 0, false, false},  // Layout::Dbase2
}};

struct VersionLayout {
    std::uint8_t Version;
    Layout HeaderLayout;
};

// Every other version byte has dBASE III's layout.
constexpr std::array<VersionLayout, 6> VersionLayouts{{
    {0x30, Layout::Vfp},
    {0x31, Layout::Vfp},
    {0x32, Layout::Vfp},
    {0x04, Layout::Dbase7},
    {0x8C, Layout::Dbase7},
    {0x02, Layout::Dbase2},
}};

constexpr std::size_t DisplacementAt = 12;
constexpr std::size_t FlagsAt = 18;
constexpr std::size_t DriverNameAt = 32;
constexpr std::size_t DriverNameSize = 32;
constexpr char DescriptorEnd = 0x0D;
constexpr char EndOfFile = 0x1A;
constexpr std::size_t Dbase2RecordsAt = 521;

// Memo files.
constexpr std::size_t DbtIIIBlockSize = 512;
constexpr std::string_view DbtIIIMemoEnd = "\x1A\x1A";
constexpr std::size_t DbtIVBlockSizeAt = 20;
constexpr std::size_t DbtIVHeaderBytes = 22; // through the block size
constexpr std::string_view DbtIVMemoMark{"\xFF\xFF\x08\x00", 4};
constexpr std::uint32_t DbtIVMarkSize = 8; // the mark and the length
constexpr std::size_t FptHeaderSize = 512;
constexpr std::size_t FptBlockSizeAt = 6;

void PutLe16(std::string& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}

void PutLe32(std::string& out, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutBe32(std::string& out, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
}

// The Width low bytes of V, least significant first.
std::string Le(std::uint64_t v, std::size_t width) {
    std::string out(width, '\0');
    for (std::size_t i = 0; i < width; ++i)
        out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// The Width low bytes of V, most significant first.
std::string Be(std::uint64_t v, std::size_t width) {
    std::string out(width, '\0');
    for (std::size_t i = 0; i < width; ++i)
        out[width - 1 - i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

std::size_t DataLength(const Table& t) {
    std::size_t sum = 0;
    for (const Field& f : t.Fields)
        sum += f.Length;
    return sum;
}

bool RightAligned(char type) {
    return type == 'N' || type == 'F';
}

// Pads Out with NULs to a multiple of Size.
void PadToBlock(std::string& out, std::size_t size) {
    out.resize((out.size() + size - 1) / size * size, '\0');
}

// Laying out with a block size of 0 would divide by it: the header keeps
// the 0, the memos lie back to back.
std::size_t LaidOutBlockSize(std::uint16_t blockSize) {
    return blockSize == 0 ? 1 : blockSize;
}

// The 32-byte layouts' record count, header length and record length.
void PutHeaderLengths(const Table& t, std::string& out, std::size_t dataLength) {
    PutLe32(out, 4,
            static_cast<std::uint32_t>(
                t.RecordCount.value_or(static_cast<std::int32_t>(t.Records.size()))));
    PutLe16(
        out, 8,
        static_cast<std::uint16_t>(t.HeaderLength.value_or(static_cast<std::int32_t>(out.size()))));
    PutLe16(out, 10,
            static_cast<std::uint16_t>(
                t.RecordLength.value_or(static_cast<std::int32_t>(dataLength + 1))));
}

// The records after the header, the end mark, and the cut.
void AppendRecords(const Table& t, std::string& out, std::size_t dataLength) {
    out.reserve(out.size() + t.Records.size() * (dataLength + 1) + 1);
    for (std::size_t r = 0; r < t.Records.size(); ++r) {
        bool deleted = r < t.Deleted.size() && t.Deleted[r];
        out += deleted ? '*' : ' ';
        std::string data = t.Records[r];
        data.resize(dataLength, ' ');
        out += data;
    }
    if (t.EndOfFileMarker)
        out += EndOfFile;
    if (t.CutTo && *t.CutTo < out.size())
        out.resize(*t.CutTo);
}

} // namespace

Layout LayoutOf(const Table& t) {
    if (t.HeaderLayout)
        return *t.HeaderLayout;
    for (const VersionLayout& v : VersionLayouts)
        if (v.Version == t.Version)
            return v.HeaderLayout;
    return Layout::Dbase3;
}

std::string RecordOf(const Table& t, const std::vector<std::string>& values) {
    std::string record;
    record.reserve(DataLength(t));
    for (std::size_t i = 0; i < t.Fields.size(); ++i) {
        const Field& f = t.Fields[i];
        std::string v = i < values.size() ? values[i] : std::string{};
        if (v.size() > f.Length)
            v.resize(f.Length);
        std::string pad(f.Length - v.size(), ' ');
        record += RightAligned(f.Type) ? pad + v : v + pad;
    }
    return record;
}

std::string Bytes(const Table& t) {
    const LayoutRecord& layout = Layouts[static_cast<std::size_t>(LayoutOf(t))];
    std::size_t fields = t.Fields.size();
    std::size_t dataLength = DataLength(t);
    std::size_t descriptorsEnd = layout.HeaderSize + layout.DescriptorSize * fields;
    std::string out(descriptorsEnd, '\0');

    const bool dbase2 = LayoutOf(t) == Layout::Dbase2;
    out[0] = static_cast<char>(t.Version);
    if (dbase2) {
        out[3] = static_cast<char>(t.Month);
        out[4] = static_cast<char>(t.Day);
        out[5] = static_cast<char>(t.Year);
    } else {
        out[1] = static_cast<char>(t.Year);
        out[2] = static_cast<char>(t.Month);
        out[3] = static_cast<char>(t.Day);
        out[28] = static_cast<char>(t.TableFlags);
        out[29] = static_cast<char>(t.LanguageDriver);
    }
    if (LayoutOf(t) == Layout::Dbase7)
        std::copy_n(t.DriverName.data(), std::min(t.DriverName.size(), DriverNameSize),
                    out.begin() + DriverNameAt);

    std::size_t displacement = 1;
    for (std::size_t i = 0; i < fields; ++i) {
        const Field& f = t.Fields[i];
        std::size_t at = layout.HeaderSize + layout.DescriptorSize * i;
        std::copy_n(f.Name.data(), std::min(f.Name.size(), layout.NameSize), out.begin() + at);
        out[at + layout.TypeAt] = f.Type;
        out[at + layout.LengthAt] = static_cast<char>(f.Length & 0xFF);
        out[at + layout.DecimalsAt] =
            static_cast<char>(layout.LongLength && f.Length > 0xFF ? f.Length >> 8 : f.Decimals);
        if (layout.Displacement) {
            PutLe32(out, at + DisplacementAt, static_cast<std::uint32_t>(displacement));
            out[at + FlagsAt] = static_cast<char>(f.Flags);
        }
        displacement += f.Length;
    }
    if (t.Terminator)
        out += DescriptorEnd;
    if (layout.BacklinkSize != 0) {
        std::string backlink = t.Backlink.substr(0, layout.BacklinkSize);
        backlink.resize(layout.BacklinkSize, '\0');
        out += backlink;
    }
    out += t.AfterTerminator;

    if (dbase2) {
        PutLe16(out, 1,
                static_cast<std::uint16_t>(
                    t.RecordCount.value_or(static_cast<std::int32_t>(t.Records.size()))));
        PutLe16(out, 6,
                static_cast<std::uint16_t>(
                    t.RecordLength.value_or(static_cast<std::int32_t>(dataLength + 1))));
        out.resize(static_cast<std::size_t>(t.HeaderLength.value_or(Dbase2RecordsAt)), '\0');
    } else {
        PutHeaderLengths(t, out, dataLength);
    }
    AppendRecords(t, out, dataLength);
    return out;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool WriteFile(const std::string& path, const Table& t) {
    return WriteBytes(path, Bytes(t));
}

Table OneFieldTable(std::uint8_t version, const Field& field,
                    const std::vector<std::string>& values, const std::string& null) {
    Table t;
    t.Version = version;
    t.Fields = {field};
    const bool nullable = std::find(values.begin(), values.end(), null) != values.end();
    if (nullable) {
        t.Fields[0].Flags = 0x02;
        t.Fields.push_back({"_NullFlags", '0', 1, 0, 0x05});
    }
    for (const std::string& v : values) {
        if (!nullable)
            t.Records.push_back(RecordOf(t, {v}));
        else if (v == null)
            t.Records.push_back(RecordOf(t, {"", NullFlags(1, {0})}));
        else
            t.Records.push_back(RecordOf(t, {v, NullFlags(1, {})}));
    }
    return t;
}

Table GridTable(int records, int fields, int width) {
    Table t;
    for (int f = 1; f <= fields; ++f)
        t.Fields.push_back({"F" + std::to_string(f), 'C', static_cast<std::uint16_t>(width), 0});
    for (int r = 1; r <= records; ++r) {
        std::vector<std::string> values;
        for (int f = 1; f <= fields; ++f)
            values.push_back("r" + std::to_string(r) + "f" + std::to_string(f));
        t.Records.push_back(RecordOf(t, values));
    }
    return t;
}

std::string Int32Le(std::int32_t v) {
    return Le(static_cast<std::uint32_t>(v), 4);
}

std::string CurrencyLe(std::int64_t tenThousandths) {
    return Le(static_cast<std::uint64_t>(tenThousandths), 8);
}

std::string DoubleLe(double v) {
    return Le(std::bit_cast<std::uint64_t>(v), 8);
}

std::string DateTimeLe(std::int32_t julianDay, std::int32_t ms) {
    return Int32Le(julianDay) + Int32Le(ms);
}

std::int32_t JulianDay(int year, int month, int day) {
    // March-based years, so that February's length falls at the year's end.
    int a = (14 - month) / 12;
    int y = year + 4800 - a;
    int m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

std::string FlippedInt32(std::int32_t v) {
    return Be(static_cast<std::uint32_t>(v) ^ 0x80000000u, 4);
}

std::string FlippedDouble(double v) {
    constexpr std::uint64_t Sign = std::uint64_t{1} << 63;
    std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    // Positive numbers get the sign bit, negative ones are inverted: the
    // bytes then sort as the numbers do.
    return Be((bits & Sign) == 0 ? bits | Sign : ~bits, 8);
}

std::string TimestampBe(double ms) {
    return Be(std::bit_cast<std::uint64_t>(ms), 8);
}

std::string MemoPointer(std::uint32_t block, std::size_t fieldLength) {
    if (fieldLength == 4)
        return Le(block, 4);
    std::string digits = block == 0 ? std::string{} : std::to_string(block);
    if (digits.size() >= fieldLength)
        return digits;
    return std::string(fieldLength - digits.size(), ' ') + digits;
}

std::string NullFlags(std::size_t length, const std::vector<int>& set) {
    std::string out(length, '\0');
    for (int bit : set) {
        std::size_t byte = static_cast<std::size_t>(bit) / 8;
        if (bit >= 0 && byte < length)
            out[byte] = static_cast<char>(out[byte] | (1 << (bit % 8)));
    }
    return out;
}

MemoFile DbtIII(const std::vector<std::string>& memos) {
    MemoFile file;
    file.Bytes.assign(DbtIIIBlockSize, '\0');
    for (const std::string& memo : memos) {
        file.Blocks.push_back(static_cast<std::uint32_t>(file.Bytes.size() / DbtIIIBlockSize));
        file.Bytes += memo;
        file.Bytes += DbtIIIMemoEnd;
        PadToBlock(file.Bytes, DbtIIIBlockSize);
    }
    PutLe32(file.Bytes, 0, static_cast<std::uint32_t>(file.Bytes.size() / DbtIIIBlockSize));
    return file;
}

MemoFile DbtIV(const std::vector<std::string>& memos, std::uint16_t blockSize) {
    std::size_t size = LaidOutBlockSize(blockSize);
    MemoFile file;
    // The header is block 0; a block too small to hold it, more blocks.
    file.Bytes.assign(std::max(size, DbtIVHeaderBytes), '\0');
    PadToBlock(file.Bytes, size);
    for (const std::string& memo : memos) {
        file.Blocks.push_back(static_cast<std::uint32_t>(file.Bytes.size() / size));
        file.Bytes += DbtIVMemoMark;
        file.Bytes += Le(static_cast<std::uint32_t>(memo.size() + DbtIVMarkSize), 4);
        file.Bytes += memo;
        PadToBlock(file.Bytes, size);
    }
    PutLe32(file.Bytes, 0, static_cast<std::uint32_t>(file.Bytes.size() / size));
    PutLe16(file.Bytes, DbtIVBlockSizeAt, blockSize);
    return file;
}

MemoFile Fpt(const std::vector<Memo>& memos, std::uint16_t blockSize) {
    std::size_t size = LaidOutBlockSize(blockSize);
    MemoFile file;
    // The first memo at the first block boundary at or after the header.
    file.Bytes.assign(FptHeaderSize, '\0');
    PadToBlock(file.Bytes, size);
    for (const Memo& memo : memos) {
        file.Blocks.push_back(static_cast<std::uint32_t>(file.Bytes.size() / size));
        file.Bytes += Be(memo.Type, 4);
        file.Bytes += Be(static_cast<std::uint32_t>(memo.Bytes.size()), 4);
        file.Bytes += memo.Bytes;
        PadToBlock(file.Bytes, size);
    }
    PutBe32(file.Bytes, 0, static_cast<std::uint32_t>(file.Bytes.size() / size));
    file.Bytes[FptBlockSizeAt] = static_cast<char>(blockSize >> 8);
    file.Bytes[FptBlockSizeAt + 1] = static_cast<char>(blockSize & 0xFF);
    return file;
}

} // namespace dbfwriter
