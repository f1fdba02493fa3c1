// The seeds of the fuzzer in their order: well-formed tables of every field
// type and width class and each damaged kind of the reliability suite, as
// sessions of no choices, then each family of its own file; and the tables
// built on the reliability suite's that the families share.
#include "fuzz/corpus.h"

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/corpus_internal.h"
#include "tests/reliability/malformed_cases.h"
#include "tools/dbfwriter.h"

namespace fuzzcorpus {

using fuzzsession::SessionEnd;

namespace {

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
    tables.push_back(MixedTable());
    tables.push_back(reliability::WideTable(30, 10, 'w'));
    tables.push_back(reliability::WideTable(200, 3, 'n'));
    tables.push_back(reliability::NumberedTable(100));
    return tables;
}

} // namespace

dbfwriter::Table MixedTable() {
    auto t = reliability::BaseTable();
    for (int r = 0; r < 40; ++r)
        t.Records.push_back(dbfwriter::RecordOf(
            t, {"Item " + std::to_string(r), std::to_string(r * 3.5),
                "2024010" + std::to_string(r % 10), std::string(1, "TF?"[r % 3]), ""}));
    return t;
}

std::string EmptyTable() {
    auto t = reliability::BaseTable();
    t.Records.clear();
    return dbfwriter::Bytes(t);
}

dbfwriter::MemoTable Dbase3MemoTable() {
    auto t = reliability::BaseTable();
    t.Version = 0x83;
    const dbfwriter::MemoFile memo =
        dbfwriter::DbtIII({"Anvil's note\r\nsecond line", dbfwriter::MemoText(1100)});
    for (std::size_t r = 0; r < t.Records.size(); ++r)
        t.Records[r].replace(29, 10, dbfwriter::MemoPointer(r == 1 ? 0 : memo.Blocks[r / 2]));
    return {t, memo.Bytes};
}

std::string PageBytes(const char* page, std::span<const std::string_view> words,
                      std::uint8_t ldid) {
    return dbfwriter::Bytes(dbfwriter::PageTable(page, words, ldid));
}

std::vector<Seed> Seeds() {
    std::vector<Seed> seeds;
    for (const auto& t : ValidTables())
        seeds.push_back(SeedOf("valid", {}, dbfwriter::Bytes(t)));
    for (const auto& c : reliability::MalformedCases())
        seeds.push_back(SeedOf(c.Name, {}, c.Bytes,
                               c.Expected == reliability::Outcome::Page ? SessionEnd::Browsed
                                                                        : SessionEnd::Reported));
    CodePageSeeds(seeds);
    ScriptSeeds(seeds);
    SizeSeeds(seeds);
    DialectSeeds(seeds);
    DamagedHeaderSeeds(seeds);
    MemoSeeds(seeds);
    CsvSeeds(seeds);
    return seeds;
}

// A file name from a seed's name: letters and digits kept, the rest '-'.
std::string FileName(int index, const std::string& name) {
    std::string s = std::to_string(index) + "-";
    for (char c : name)
        s.push_back(
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '-');
    return s;
}

} // namespace fuzzcorpus
