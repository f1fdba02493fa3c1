// Tables as they are found, end to end: a copy of the sales sample cut
// short browsed to its end and back with its message, the header's
// refusals with the line that says why, a dBASE II table of the writer,
// and the Thai and Big5 tables that declare no code page shown in their
// letters.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tmux_harness.h"

namespace {

using e2e::Tmux;

std::string Row(Tmux& t, std::size_t row) {
    const std::vector<std::string> rows = t.Rows();
    return row <= rows.size() ? rows[row - 1] : std::string{};
}

// A table of the dialect samples beside the repository, empty when this
// machine has none.
std::string SharedSample(const std::string& leaf) {
    const std::string path =
        e2e::RealFixturesDir() + "/../../../../shared/samples/dialects/" + leaf;
    return std::filesystem::exists(path) ? path : std::string{};
}

class TablesAsFound : public ::testing::Test {
  protected:
    e2e::TempDir dir_{"tabl-e2e-found"};
};

TEST_F(TablesAsFound, ACutCopyIsBrowsedToItsEndAndBackWithItsMessage) {
    const std::string sales = e2e::FileBytes(e2e::SamplesDir() + "/sales.dbf");
    ASSERT_GT(sales.size(), 1500u);
    const auto word = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<std::uint8_t>(sales[at]) |
                                        static_cast<std::uint8_t>(sales[at + 1]) << 8);
    };
    const std::size_t whole = (1500 - word(8)) / word(10);
    const std::size_t cut = (1500 - word(8)) % word(10);
    ASSERT_EQ(whole, 17u);
    dir_.Put("cut.dbf", sales.substr(0, 1500));
    Tmux t;
    t.Start("cd " + dir_.Path + " && " + e2e::TablPath() + " cut");
    ASSERT_TRUE(e2e::SettledOn(t, "Record: 1 of 17")) << t.Screen();
    // "of record 18" left out: the text fits the message row without it.
    const std::string message = "The file holds 17 whole records and " + std::to_string(cut) +
                                " bytes; its header counts 250";
    EXPECT_NE(Row(t, 25).find(message), std::string::npos) << t.Screen();
    // The next key clears it, as every message; the end is record 17,
    // whatever key goes past it, and back.
    t.Keys({"C-End"});
    ASSERT_TRUE(t.WaitForRows([](const std::vector<std::string>& rows) {
        return rows.size() == 25 && rows[24].find("The file holds") == std::string::npos;
    })) << t.Screen();
    t.Keys({"Down", "PgDn", "C-PgDn"});
    t.Settle();
    EXPECT_NE(Row(t, 19).find("92-10454"), std::string::npos) << t.Screen();
    EXPECT_EQ(Row(t, 20).find_first_not_of(' '), std::string::npos) << t.Screen();
    t.Keys({"C-Home", "Enter"});
    ASSERT_TRUE(e2e::SettledOn(t, "92-10419")) << t.Screen();
    t.Keys({"Escape", "Escape"});
    EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
}

TEST_F(TablesAsFound, RefusedHeadersSayWhyOnTheirSecondLine) {
    dir_.Put("empty.dbf", std::string{});
    dir_.Put("notes.dbf", "This is a text file, not a table at all.\n");
    dir_.Put("header.dbf", e2e::FileBytes(e2e::SamplesDir() + "/sales.dbf").substr(0, 100));
    struct Case {
        const char* name;
        const char* line;
        const char* reason;
    };
    const Case cases[] = {
        {"empty.dbf", "Error in database header.", "tabl: empty.dbf: the file is empty"},
        {"notes.dbf", "Not a dBASE III database.",
         "tabl: notes.dbf: not a .dbf table (its first byte is 0x54)"},
        {"header.dbf", "Error in database header.",
         "tabl: header.dbf: the header ends at byte 100 of 257"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tmux t;
        t.Start("cd " + dir_.Path + " && " + e2e::TablPath() + " " + c.name);
        ASSERT_EQ(t.WaitExit(), 1) << t.Screen();
        const std::vector<std::string> lines = e2e::Lines(t.NormalScreen());
        std::size_t at = 0;
        while (at < lines.size() && lines[at] != c.line)
            ++at;
        ASSERT_LT(at + 2, lines.size()) << t.Screen();
        // Below the banner and a blank line, the two lines and the end.
        EXPECT_EQ(lines[at - 1], "") << t.Screen();
        EXPECT_EQ(lines[at - 3].rfind("Keys: ", 0), 0u) << t.Screen();
        EXPECT_EQ(lines[at + 1], c.reason) << t.Screen();
        EXPECT_EQ(lines[at + 2], "EXIT:1") << t.Screen();
    }
}

TEST_F(TablesAsFound, ADbase2TableOpensAndNamesItsDialect) {
    const std::string path = e2e::RealFixturesDir() + "/../written/dbase2.dbf";
    Tmux t;
    t.Start(e2e::TablPath() + " " + path);
    ASSERT_TRUE(e2e::SettledOn(t, "Record: 1 of 9")) << t.Screen();
    EXPECT_EQ(Row(t, 2).rfind("EMP:NMBR LAST", 0), 0u) << t.Screen();
    EXPECT_EQ(Row(t, 3).rfind("101      ANDERSON", 0), 0u) << t.Screen();
    t.Keys({"S"});
    ASSERT_TRUE(e2e::SettledOn(t, "dBASE II")) << t.Screen();
    EXPECT_NE(Row(t, 2).find("Decimals  dBASE II"), std::string::npos) << t.Screen();
    EXPECT_NE(t.Screen().find("EMP:NMBR    Numeric"), std::string::npos) << t.Screen();
    t.Keys({"Escape"});
    ASSERT_TRUE(e2e::SettledOn(t, "ANDERSON")) << t.Screen();
    t.Keys({"C-PgDn"});
    ASSERT_TRUE(e2e::SettledOn(t, "IRVING")) << t.Screen();
    t.Keys({"Escape"});
    EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
}

// Without --encoding: the page guessed from the text, and so labelled.
TEST_F(TablesAsFound, TheThaiAndBig5TablesShowTheirLetters) {
    struct Case {
        std::string path;
        const char* text;
        const char* label;
    };
    const Case cases[] = {
        {e2e::RealFixturesDir() + "/dbase_not_latin1.dbf", "台北縣永和", "CP950 (guessed)"},
        {SharedSample("WSPMST.DBF"), "รองเท้า", "CP874 (guessed)"},
    };
    for (const Case& c : cases) {
        if (c.path.empty())
            continue; // the dialect samples are not beside every clone
        SCOPED_TRACE(c.path);
        Tmux t;
        t.Start(e2e::TablPath() + " " + c.path);
        ASSERT_TRUE(e2e::SettledOn(t, c.text)) << t.Screen();
        t.Keys({"S"});
        ASSERT_TRUE(e2e::SettledOn(t, c.label)) << t.Screen();
        t.Keys({"Escape", "Escape"});
        EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
    }
}

} // namespace
