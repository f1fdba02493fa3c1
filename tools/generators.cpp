// The generated tables of `dbfwrite grid`, `vfp`, `csv` and `memo` for the
// benchmarks and tests: records (and memo text) streamed to the file in
// chunks, never held whole, so that tables of gigabytes can be written.
#include "tools/dbfwrite_internal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "tools/dbfwriter.h"

namespace dbfwrite {
namespace {

// Fills Record (flag included) with record R's bytes.
void GridRecord(long long r, long long fields, long long width, std::string& record) {
    record.assign(record.size(), ' ');
    std::array<char, 48> cell{};
    for (long long c = 0; c < fields; ++c) {
        int n = std::snprintf(cell.data(), cell.size(), "%lld.%lld", r, c + 1);
        std::size_t len =
            std::min<std::size_t>(static_cast<std::size_t>(n), static_cast<std::size_t>(width));
        std::memcpy(record.data() + 1 + c * width, cell.data(), len);
    }
}

bool WriteAt(int fd, const std::string& bytes, long long offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + static_cast<long long>(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool CannotWrite(const std::string& path) {
    std::fprintf(stderr, "dbfwrite: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

int CreateFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        std::fprintf(stderr, "dbfwrite: cannot create %s: %s\n", path.c_str(),
                     std::strerror(errno));
    return fd;
}

// Writes T's header (its fields; its records are not written) for Records
// records to Path, then the records as Fill(r, record) lays out record r
// (1-based; the record holds its flag, preset to a blank, and is otherwise
// as the last call left it) in chunks of about 1 MiB, then the 0x1A. With
// Sparse only the first and the last Edge records are written and the file
// is extended over the gap. 0 on success, 1 on a failure (reported).
template <typename Fill>
int WriteRecords(const std::string& path, dbfwriter::Table t, long long records, bool sparse,
                 Fill fill) {
    t.Records.clear();
    t.RecordCount = static_cast<std::int32_t>(records);
    t.EndOfFileMarker = false;
    std::string header = dbfwriter::Bytes(t);
    long long recordLength = 1;
    for (const dbfwriter::Field& f : t.Fields)
        recordLength += f.Length;

    int fd = CreateFile(path);
    if (fd < 0)
        return 1;
    long long headerLength = static_cast<long long>(header.size());
    bool ok = WriteAt(fd, header, 0);

    constexpr long long Edge = 1000;
    std::string record(static_cast<std::size_t>(recordLength), ' ');
    std::string chunk;
    long long chunkStart = 0;
    auto flush = [&] {
        ok = ok && WriteAt(fd, chunk, headerLength + chunkStart * recordLength);
        chunk.clear();
    };
    for (long long r = 0; r < records && ok; ++r) {
        if (sparse && r == Edge && records > 2 * Edge) {
            flush();
            r = records - Edge;
        }
        if (chunk.empty())
            chunkStart = r;
        fill(r + 1, record);
        chunk += record;
        if (chunk.size() >= (1u << 20))
            flush();
    }
    if (!chunk.empty())
        flush();
    long long end = headerLength + records * recordLength;
    ok = ok && WriteAt(fd, std::string(1, '\x1A'), end) && ::ftruncate(fd, end + 1) == 0;
    if (::close(fd) != 0)
        ok = false;
    return ok || CannotWrite(path) ? 0 : 1;
}

// Copies Bytes into Record at At.
void Put(std::string& record, std::size_t at, const std::string& bytes) {
    std::memcpy(record.data() + at, bytes.data(), bytes.size());
}

// The words of the memo texts.
constexpr std::array<std::string_view, 24> MemoWords{
    "the",      "order", "arrived", "late",  "and",      "was",     "checked",   "against",
    "delivery", "note",  "by",      "staff", "of",       "central", "warehouse", "before",
    "invoice",  "went",  "out",     "to",    "customer", "with",    "prices",    "agreed"};

// An endless text of words in lines ending in LF, one line in five longer
// than 200 characters, given out a piece at a time.
struct MemoText {
    Generator Words{0};
    std::string Line;
    std::size_t Used = 0;
    std::uint32_t LineCount = 0;

    void NextLine() {
        bool longLine = LineCount++ % 5 == 4;
        std::size_t target = longLine ? 201 + Words.Below(120) : 20 + Words.Below(60);
        Line.clear();
        while (Line.size() < target) {
            if (!Line.empty())
                Line += ' ';
            Line += Words.Pick(MemoWords);
        }
        Line += '\n';
        Used = 0;
    }

    // Appends the text's next N bytes to Out.
    void Next(std::size_t n, std::string& out) {
        while (n > 0) {
            if (Used == Line.size())
                NextLine();
            std::size_t take = std::min(n, Line.size() - Used);
            out.append(Line, Used, take);
            Used += take;
            n -= take;
        }
    }
};

// Writes the next Bytes bytes of Text to Fd at At in chunks of 1 MiB, the
// last byte a LF.
bool StreamText(int fd, long long at, unsigned long long bytes, MemoText& text) {
    constexpr unsigned long long Chunk = 1u << 20;
    std::string chunk;
    bool ok = true;
    for (unsigned long long done = 0; done < bytes && ok; done += chunk.size()) {
        chunk.clear();
        text.Next(static_cast<std::size_t>(std::min(Chunk, bytes - done)), chunk);
        if (done + chunk.size() == bytes)
            chunk.back() = '\n';
        ok = WriteAt(fd, chunk, at + static_cast<long long>(done));
    }
    return ok;
}

} // namespace

int WriteGrid(const std::string& path, long long records, long long fields, long long width,
              bool sparse) {
    if ((fields * 32 + 33) > 32767)
        return Usage("too many fields for a header of at most 32767 bytes");
    if (1 + fields * width > 32767)
        return Usage("FIELDS x WIDTH makes a record longer than 32767 bytes");
    dbfwriter::Table t;
    for (long long c = 0; c < fields; ++c)
        t.Fields.push_back(
            {"F" + std::to_string(c + 1), 'C', static_cast<std::uint16_t>(width), 0});
    return WriteRecords(path, t, records, sparse, [&](long long r, std::string& record) {
        GridRecord(r, fields, width, record);
    });
}

int WriteVfp(const std::string& path, long long records) {
    constexpr std::uint8_t Binary = 0x04; // as Visual FoxPro marks its binary fields
    dbfwriter::Table t;
    t.Version = 0x30;
    t.Year = 24;
    t.Month = 6;
    t.Day = 30;
    t.LanguageDriver = 0x03; // code page 1252
    t.Fields = {{"NAME", 'C', 20, 0, 0},
                {"QTY", 'I', 4, 0, Binary},
                {"PRICE", 'Y', 8, 4, Binary},
                {"RATE", 'B', 8, 2, Binary},
                {"STAMP", 'T', 8, 0, Binary}};
    const std::int32_t firstDay = dbfwriter::JulianDay(2000, 1, 1);
    return WriteRecords(path, t, records, false, [&](long long r, std::string& record) {
        std::string name = r == records ? "QUUX" : "Item " + std::to_string(r);
        name.resize(20, ' ');
        Put(record, 1, name);
        Put(record, 21, dbfwriter::Int32Le(static_cast<std::int32_t>(r)));
        Put(record, 25, dbfwriter::CurrencyLe(r * 12500));
        Put(record, 33, dbfwriter::DoubleLe(static_cast<double>(r) / 7.0));
        Put(record, 41,
            dbfwriter::DateTimeLe(firstDay + static_cast<std::int32_t>(r / 1440),
                                  static_cast<std::int32_t>(r % 1440 * 60000 + r % 60 * 1000)));
    });
}

int WriteCsvTable(const std::string& path, long long records) {
    constexpr std::array<std::string_view, 16> FirstNames{
        "Anna",   "Bernd", "Clara", "David", "Elena", "Frank", "Greta", "Hans",
        "Ingrid", "Jonas", "Karin", "Lukas", "Maria", "Nils",  "Olga",  "Peter"};
    constexpr std::array<std::string_view, 16> LastNames{
        "Adler",  "Becker", "Hoffmann", "Koch", "Lang",  "Meyer",  "Neumann", "Richter",
        "Schulz", "Wagner", "Weber",    "Wolf", "Braun", "Keller", "Vogel",   "Zimmer"};
    constexpr std::array<std::string_view, 12> Cities{
        "Berlin",  "Hamburg", "Munich",  "Cologne",   "Frankfurt", "Stuttgart",
        "Leipzig", "Dresden", "Hanover", "Nuremberg", "Bremen",    "Duisburg"};
    dbfwriter::Table t;
    t.Year = 124;
    t.Month = 6;
    t.Day = 30;
    t.Fields = {{"NAME", 'C', 20, 0}, {"CITY", 'C', 16, 0}, {"AMOUNT", 'N', 12, 2},
                {"DAY", 'D', 8, 0},   {"PAID", 'L', 1, 0},  {"CODE", 'N', 13, 0}};
    return WriteRecords(path, t, records, false, [&](long long r, std::string& record) {
        // Each record's own generator: its values depend on its number only.
        Generator g{static_cast<std::uint32_t>(r) * 2654435761u ^ 0x5EEDu};
        std::string first(g.Pick(FirstNames));
        std::string last(g.Pick(LastNames));
        // About one name in 16 has a comma, one in 32 a double quote.
        std::uint32_t shape = g.Below(32);
        std::string name = shape < 2   ? last + ", " + first
                           : shape < 3 ? first + " \"" + first.substr(0, 2) + "\" " + last
                                       : first + " " + last;
        std::vector<std::string> values{
            name,
            std::string(g.Pick(Cities)),
            Format("%.2f", (static_cast<double>(g.Below(10000000)) - 1000000.0) / 100.0),
            DateOf(2015 + static_cast<int>(g.Below(10)), static_cast<int>(g.Below(365))),
            g.Below(3) != 0 ? "T" : "F",
            std::to_string(1000000000000LL + r * 7919 % 9000000000000LL)};
        Put(record, 1, dbfwriter::RecordOf(t, values));
    });
}

// The memo table of `dbfwrite memo`: dBASE IV (a length before each memo)
// or, with Dbase3, dBASE III (each memo ended by 0x1A 0x1A, no length).
int WriteMemoTable(const std::string& path, unsigned long long bytes, bool dbase3) {
    constexpr std::uint16_t BlockSize = 512;
    // dBASE IV: FF FF 08 00 and the length before the text; dBASE III: the
    // two end marks after it.
    const unsigned long long markSize = dbase3 ? 0 : 8;
    const unsigned long long endSize = dbase3 ? 2 : 0;
    constexpr std::size_t SecondSize = 1024;
    MemoText text;
    text.Words.State = 1024;
    std::string second;
    text.Next(SecondSize, second);
    second.back() = '\n';

    // Record 1's memo at block 1, record 2's at the first block after it;
    // the header and record 2's memo as the writer lays them out.
    std::uint32_t secondBlock =
        static_cast<std::uint32_t>(1 + (markSize + bytes + endSize + BlockSize - 1) / BlockSize);
    dbfwriter::MemoFile small =
        dbase3 ? dbfwriter::DbtIII({second}) : dbfwriter::DbtIV({second}, BlockSize);
    std::string header = small.Bytes.substr(0, BlockSize);
    std::string secondMemo = small.Bytes.substr(BlockSize);
    std::uint32_t nextFree =
        secondBlock + static_cast<std::uint32_t>(secondMemo.size() / BlockSize);
    std::string first = small.Bytes.substr(BlockSize, markSize);
    for (std::size_t i = 0; i < 4; ++i) {
        header[i] = static_cast<char>((nextFree >> (8 * i)) & 0xFF);
        if (!dbase3)
            first[4 + i] = static_cast<char>(((bytes + markSize) >> (8 * i)) & 0xFF);
    }

    std::string dbtPath = path + ".dbt";
    int fd = CreateFile(dbtPath);
    if (fd < 0)
        return 1;
    long long secondAt = static_cast<long long>(secondBlock) * BlockSize;
    const std::string endMarks(endSize, '\x1A');
    bool ok = WriteAt(fd, header, 0) && WriteAt(fd, first, BlockSize) &&
              StreamText(fd, BlockSize + static_cast<long long>(markSize), bytes, text) &&
              WriteAt(fd, endMarks, BlockSize + static_cast<long long>(markSize + bytes)) &&
              WriteAt(fd, secondMemo, secondAt) &&
              ::ftruncate(fd, secondAt + static_cast<long long>(secondMemo.size())) == 0;
    if (::close(fd) != 0)
        ok = false;
    if (!ok)
        return CannotWrite(dbtPath) ? 0 : 1;

    dbfwriter::Table t;
    t.Version = dbase3 ? 0x83 : 0x8B;
    t.Year = 124;
    t.Month = 6;
    t.Day = 30;
    t.Fields = {{"CODE", 'C', 10, 0}, {"NOTES", 'M', 10, 0}};
    t.Records = {dbfwriter::RecordOf(t, {"LONG", dbfwriter::MemoPointer(1)}),
                 dbfwriter::RecordOf(t, {"SHORT", dbfwriter::MemoPointer(secondBlock)})};
    std::string dbfPath = path + ".dbf";
    return dbfwriter::WriteFile(dbfPath, t) || CannotWrite(dbfPath) ? 0 : 1;
}

} // namespace dbfwrite
