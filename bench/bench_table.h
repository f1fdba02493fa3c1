#pragma once
// The benchmarks' table: about 60 bytes a record, a record number and 13
// short text fields whose names are wider than their data, so that the
// fields span more than one field page and Right and End have work to do.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/dbfwriter.h"

namespace bench {

inline constexpr int TextFields = 13;

// The fields, with no records.
inline dbfwriter::Table TableShape() {
    dbfwriter::Table t;
    t.Fields.push_back({"ID", 'N', 8, 0});
    for (int f = 2; f <= TextFields + 1; ++f) {
        char name[12];
        std::snprintf(name, sizeof name, "FIELD%02d", f);
        t.Fields.push_back({name, 'C', 4, 0});
    }
    return t;
}

// The text of field F (2 to 14) of record R: a letter and three digits.
inline std::string CellValue(std::int32_t r, int f) {
    char cell[8];
    std::snprintf(cell, sizeof cell, "%c%03d", 'a' + (r + f) % 26,
                  static_cast<int>((static_cast<std::int64_t>(r) * 7 + f) % 1000));
    return cell;
}

// Record R's field bytes, without the deletion flag.
inline std::string RecordOf(const dbfwriter::Table& shape, std::int32_t r) {
    std::vector<std::string> values{std::to_string(r)};
    for (int f = 2; f <= TextFields + 1; ++f)
        values.push_back(CellValue(r, f));
    return dbfwriter::RecordOf(shape, values);
}

} // namespace bench
