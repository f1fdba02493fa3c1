// The table writer: lays out a dBASE III header, its field descriptors, the
// terminator and the records byte for byte. The overrides change only what
// the header says; the descriptors and records stay laid out as the fields
// have them, so a test damages exactly the value it names.
#include "tools/dbfwriter.h"

#include <algorithm>
#include <cstdio>

namespace dbfwriter {

namespace {

constexpr std::size_t HeaderSize = 32;
constexpr std::size_t DescriptorSize = 32;
constexpr std::size_t NameSize = 11;
constexpr char DescriptorEnd = 0x0D;
constexpr char EndOfFile = 0x1A;

void PutLe16(std::string& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}

void PutLe32(std::string& out, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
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

} // namespace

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
    std::size_t fields = t.Fields.size();
    std::size_t dataLength = DataLength(t);
    std::string out(HeaderSize + DescriptorSize * fields + 1, '\0');

    out[0] = static_cast<char>(t.Version);
    out[1] = static_cast<char>(t.Year);
    out[2] = static_cast<char>(t.Month);
    out[3] = static_cast<char>(t.Day);
    PutLe32(out, 4,
            static_cast<std::uint32_t>(
                t.RecordCount.value_or(static_cast<std::int32_t>(t.Records.size()))));
    PutLe16(out, 8,
            static_cast<std::uint16_t>(t.HeaderLength.value_or(
                static_cast<std::int16_t>(HeaderSize + DescriptorSize * fields + 1))));
    PutLe16(out, 10,
            static_cast<std::uint16_t>(
                t.RecordLength.value_or(static_cast<std::int16_t>(dataLength + 1))));

    for (std::size_t i = 0; i < fields; ++i) {
        const Field& f = t.Fields[i];
        std::size_t at = HeaderSize + DescriptorSize * i;
        std::copy_n(f.Name.data(), std::min(f.Name.size(), NameSize), out.begin() + at);
        out[at + 11] = f.Type;
        out[at + 16] = static_cast<char>(f.Length);
        out[at + 17] = static_cast<char>(f.Decimals);
    }
    out.back() = DescriptorEnd;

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

Table GridTable(int records, int fields, int width) {
    Table t;
    for (int f = 1; f <= fields; ++f)
        t.Fields.push_back({"F" + std::to_string(f), 'C', static_cast<std::uint8_t>(width), 0});
    for (int r = 1; r <= records; ++r) {
        std::vector<std::string> values;
        for (int f = 1; f <= fields; ++f)
            values.push_back("r" + std::to_string(r) + "f" + std::to_string(f));
        t.Records.push_back(RecordOf(t, values));
    }
    return t;
}

} // namespace dbfwriter
