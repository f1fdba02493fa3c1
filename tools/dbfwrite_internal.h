#pragma once
// Shared by the files of the dbfwrite command only: the usage message
// (dbfwrite.cpp), the generator and the value helpers of the bundled samples
// (samples.cpp), which the generated tables (generators.cpp) use too, and
// each command's writer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dbfwrite {

// A small deterministic generator, so every run writes the same tables.
struct Generator {
    std::uint32_t State;
    std::uint32_t Next() {
        State = State * 1103515245u + 12345u;
        return (State >> 8) & 0xFFFFFF;
    }
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }
    template <typename T, std::size_t N>
    const T& Pick(const std::array<T, N>& items) {
        return items[Below(static_cast<std::uint32_t>(N))];
    }
};

// --- dbfwrite.cpp

// Says Why and the usage on standard error; the usage error's status, 2.
int Usage(std::string_view why);

// --- samples.cpp

// V as snprintf writes it with Fmt (a format of one double), at most 63 bytes.
std::string Format(const char* fmt, double v);

// V in decimal digits, zero-padded to Width.
std::string Digits(long v, int width);

// The calendar date (YYYYMMDD) of day Index (0-based) of a year that is not
// a leap year.
std::string DateOf(int year, int index);

// Writes the bundled sample Name (or "all" of them) as Dir/NAME.dbf, and the
// memo file Dir/NAME.dbt of one that has memos. 0 on success, 1 on a write
// failure (reported), 2 for an unknown name (with the usage).
int WriteSamples(std::string_view name, const std::string& dir);

// --- generators.cpp: the large tables, records streamed to the file. Each
// returns 0 on success, 1 on a write failure (reported), 2 on a usage error.

// `dbfwrite grid`: Records records of Fields character fields of Width
// bytes; with Sparse only the first and the last 1000 records are written.
int WriteGrid(const std::string& path, long long records, long long fields, long long width,
              bool sparse);

// `dbfwrite vfp`: the Visual FoxPro table of Records records.
int WriteVfp(const std::string& path, long long records);

// `dbfwrite csv`: the dBASE III table of Records records for the CSV export.
int WriteCsvTable(const std::string& path, long long records);

// `dbfwrite memo`: Path.dbf and its memo file Path.dbt, record 1's memo of
// Bytes bytes; dBASE III's memo file with Dbase3, else dBASE IV's.
int WriteMemoTable(const std::string& path, unsigned long long bytes, bool dbase3);

} // namespace dbfwrite
