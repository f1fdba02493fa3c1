// Writes the fuzzer's seed corpus into a directory: well-formed tables of
// every field type and width class, and each damaged kind of the
// reliability suite.
#include <cstdio>
#include <string>

#include "tests/reliability/malformed_cases.h"
#include "tools/dbfwriter.h"

namespace {

// A file name from a case name: letters and digits kept, the rest '-'.
std::string FileName(int index, const std::string& name) {
    std::string s = std::to_string(index) + "-";
    for (char c : name)
        s.push_back(
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '-');
    return s + ".dbf";
}

// One field of each type in each width class: up to 80, 81-160, 161-240,
// 241-255, and of no width.
std::vector<dbfwriter::Table> ValidTables() {
    std::vector<dbfwriter::Table> tables;
    for (char type : {'C', 'D', 'L', 'M', 'N'}) {
        for (int width : {0, 1, 8, 10, 80, 81, 160, 161, 240, 241, 255}) {
            dbfwriter::Table t;
            t.Fields = {{std::string(1, type) + std::to_string(width), type,
                         static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width / 4)}};
            for (int r = 1; r <= 25; ++r)
                t.Records.push_back(dbfwriter::RecordOf(t, {std::to_string(r * 1234567)}));
            tables.push_back(t);
        }
    }
    auto mixed = reliability::BaseTable();
    for (int r = 0; r < 40; ++r)
        mixed.Records.push_back(dbfwriter::RecordOf(
            mixed, {"Item " + std::to_string(r), std::to_string(r * 3.5),
                    "2024010" + std::to_string(r % 10), std::string(1, "TF?"[r % 3]), ""}));
    tables.push_back(mixed);
    tables.push_back(reliability::WideTable(30, 10, 'w'));
    tables.push_back(reliability::WideTable(200, 3, 'n'));
    tables.push_back(reliability::NumberedTable(100));
    return tables;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_corpus DIRECTORY\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    int index = 0;
    bool ok = true;
    for (const auto& t : ValidTables())
        ok &= dbfwriter::WriteFile(dir + "/" + FileName(++index, "valid"), t);
    for (const auto& c : reliability::MalformedCases())
        ok &= dbfwriter::WriteBytes(dir + "/" + FileName(++index, c.Name), c.Bytes);
    std::printf("make_corpus: %d tables in %s\n", index, dir.c_str());
    return ok ? 0 : 1;
}
