// The counts of a field end to end on the sales sample: F on REGION
// against counts that counts_expect.py makes from the file on its own,
// Enter on a value and the page filtered by it, and --counts read back
// by Python's csv module.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tmux_harness.h"

namespace {

std::string ScriptPath() {
    // The script is looked for in the directory of this source file. When __FILE__ holds no slash,
    // rfind gives npos, npos + 1 wraps to 0 and the bare script name is left.
    const std::string source = __FILE__;
    return source.substr(0, source.rfind('/') + 1) + "counts_expect.py";
}

std::string Sales() {
    return e2e::SamplesDir() + "/sales.dbf";
}

// Gives back only what the command writes to standard output. Its exit status is dropped and a
// failed popen gives an empty string, so callers must notice a failure by the text.
std::string Output(const std::string& cmd) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    if (!pipe)
        return out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0;)
        out.append(buf, n);
    return out;
}

// The values and counts of REGION that counts_expect.py finds.
std::vector<std::pair<std::string, int>> Expected(const std::string& extra = "") {
    const std::string out =
        Output("python3 '" + ScriptPath() + "' '" + Sales() + "' REGION " + extra);
    std::vector<std::pair<std::string, int>> rows;
    std::size_t at = 0;
    // One value and its count to a line, parted by a tab: "\t7" gives an empty value counted 7
    // times. A last line without a newline is taken too, since substr cuts the oversized length
    // and the loop then ends.
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        const std::size_t tab = line.find('\t');
        rows.emplace_back(line.substr(0, tab), std::stoi(line.substr(tab + 1)));
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return rows;
}

TEST(CountsEndToEnd, FOnRegionShowsTheCountsAndEnterFiltersByAValue) {
    const auto expected = Expected();
    // Also stops the test when the script printed nothing, before expected[1] is read below.
    ASSERT_GE(expected.size(), 3u);
    e2e::Tmux tmux;
    tmux.Start(e2e::TablPath() + " " + Sales());
    ASSERT_TRUE(e2e::SettledOn(tmux, "Record: 1 of 250"));
    tmux.Keys({"c"});
    ASSERT_TRUE(e2e::SettledOn(tmux, "Field: "));
    tmux.Type("REGION");
    tmux.Keys({"Enter"});
    ASSERT_TRUE(e2e::SettledOn(tmux, "REGION--")) << tmux.Screen();
    tmux.Keys({"f"});
    ASSERT_TRUE(e2e::SettledOn(tmux, "REGION (Character 8): 250 records")) << tmux.Screen();
    const auto rows = e2e::Lines(tmux.Screen());
    // Empty fields are counted apart from the values: of 5 expected rows, one of them empty with 7
    // records, the title says "4 values, 7 empty".
    int empty = 0;
    for (const auto& [value, count] : expected)
        empty += value.empty() ? count : 0;
    EXPECT_EQ(rows[2], " REGION (Character 8): 250 records, " +
                           std::to_string(expected.size() - (empty > 0 ? 1 : 0)) + " values, " +
                           std::to_string(empty) + " empty");
    // The rows are compared by position, so the order of the values must match the script's as
    // well.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string& row = rows[3 + i];
        const std::string value = expected[i].first.empty() ? "(empty)" : expected[i].first;
        EXPECT_EQ(row.substr(1, value.size()), value) << row;
        // The count is read from column 11 up to the next blank, so it has to start exactly there.
        EXPECT_EQ(row.substr(11, row.find(' ', 11) - 11), std::to_string(expected[i].second))
            << row;
    }
    // The second value: the page shows only its records.
    tmux.Keys({"Down", "Enter"});
    const std::string count = std::to_string(expected[1].second) + " of 250 records";
    ASSERT_TRUE(e2e::SettledOn(tmux, count)) << tmux.Screen();
    const auto page = e2e::Lines(tmux.Screen());
    EXPECT_EQ(page[24], " & REGION = \"" + expected[1].first + "\"  \u2551  " + count);
    // Rows 2 to 22 hold at most 21 records. REGION stands first on them because C moved the page
    // to it, so each row must begin with the value.
    for (int i = 0; i < std::min(expected[1].second, 21); ++i)
        EXPECT_EQ(page[2 + static_cast<std::size_t>(i)].substr(0, expected[1].first.size()),
                  expected[1].first)
            << page[2 + static_cast<std::size_t>(i)];
    tmux.Keys({"q"});
    EXPECT_EQ(tmux.WaitExit(), 0);
}

TEST(CountsEndToEnd, CountsOptionReadBackByPythonsCsvModule) {
    const std::string csv = std::filesystem::temp_directory_path() /
                            ("tabl-counts-" + std::to_string(::getpid()) + ".csv");
    // The field is named in lower case here and in capitals for the script, so this also covers
    // matching in any case.
    ASSERT_EQ(std::system(
                  (e2e::TablPath() + " --counts=region '" + Sales() + "' > '" + csv + "'").c_str()),
              0);
    const std::string verdict =
        Output("python3 '" + ScriptPath() + "' '" + Sales() + "' REGION check '" + csv + "'");
    // Removed before the verdict is checked, so that a mismatch leaves no file behind.
    std::filesystem::remove(csv);
    EXPECT_EQ(verdict, "ok\n");
}

} // namespace
