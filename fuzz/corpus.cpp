// The seeds of the fuzzer in their order: well-formed tables of every field
// type and width class and each damaged kind of the reliability suite, as
// sessions of no choices, then each family of its own file; and the code
// page tables' bytes that the families share.
#include "fuzz/corpus.h"

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/corpus_internal.h"
#include "tests/reliability/malformed_cases.h"
#include "tools/dbfwriter.h"
#include "tools/sampletables.h"

namespace fuzzcorpus {

using fuzzsession::SessionEnd;

std::string PageBytes(const char* page, std::span<const std::string_view> words,
                      std::uint8_t ldid) {
    return dbfwriter::Bytes(dbfwriter::PageTable(page, words, ldid));
}

std::vector<Seed> Seeds() {
    std::vector<Seed> seeds;
    for (const auto& t : dbfwriter::ValidTables())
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
    IndexSeeds(seeds);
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
