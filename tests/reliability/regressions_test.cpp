// Every input the fuzzer ever crashed on, kept in fuzz/regressions/, run
// again through the fuzzer's own session, so that a fault once found stays
// found. The seed corpus goes the same way, each seed checked for what it
// is there to reach, as a check of the session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <set>
#include <string>

#include "fuzz/session.h"
#include "tests/reliability/child.h"
#include "tests/reliability/malformed_cases.h"

#include "fuzz/corpus.h"

namespace reliability {
namespace {

fuzzsession::SessionReport RunSession(const std::string& bytes) {
    return fuzzsession::RunInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(FuzzRegressions, EveryKeptInputRunsToAnEnd) {
    const std::string dir = std::string(TABL_SOURCE_DIR) + "/fuzz/regressions";
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != ".." && name != "README.md")
                names.insert(name);
        }
        closedir(d);
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        RunSession(ReadWhole(dir + "/" + name));
    }
}

// The session ends each damaged table the way the program does.
TEST(FuzzRegressions, SessionEndsLikeTheProgram) {
    for (const MalformedCase& c : MalformedCases()) {
        auto end = fuzzsession::RunTableBytes(reinterpret_cast<const std::uint8_t*>(c.Bytes.data()),
                                              c.Bytes.size());
        auto expected = c.Expected == Outcome::Page ? fuzzsession::SessionEnd::Browsed
                                                    : fuzzsession::SessionEnd::Reported;
        EXPECT_EQ(end, expected) << c.Name;
    }
}

// Every seed ends as it should, with the code page, the screen's size,
// the record view's text, the export's end and the page's note or status
// row it was made to reach.
TEST(FuzzRegressions, EverySeedReachesWhatItIsFor) {
    int index = 0;
    for (const fuzzcorpus::Seed& seed : fuzzcorpus::Seeds()) {
        SCOPED_TRACE(fuzzcorpus::FileName(++index, seed.Name));
        const fuzzsession::SessionReport report = RunSession(seed.Bytes);
        EXPECT_EQ(report.End, seed.End);
        if (seed.Label) {
            EXPECT_EQ(report.CodePageLabel, *seed.Label);
        }
        if (seed.Cols != 0) {
            EXPECT_EQ(report.Cols, seed.Cols);
            EXPECT_EQ(report.Rows, seed.Rows);
        }
        if (seed.ViewText) {
            EXPECT_NE(report.ViewText.find(*seed.ViewText), std::string::npos)
                << "the record view never showed \"" << *seed.ViewText << "\"; its last screens:\n"
                << report.ViewText;
        }
        if (seed.CsvEnd) {
            EXPECT_TRUE(report.Exported);
            EXPECT_EQ(report.CsvEnd, *seed.CsvEnd);
        }
        if (seed.CsvText) {
            EXPECT_NE(report.CsvText.find(*seed.CsvText), std::string::npos)
                << "the CSV never held \"" << *seed.CsvText << "\"; it began:\n"
                << report.CsvText;
        }
        for (const std::string& text : seed.PageTexts)
            EXPECT_NE(report.PageText.find(text), std::string::npos)
                << "the page's last row never held \"" << text << "\"; it held:\n"
                << report.PageText;
    }
}

// A session leaves nothing of its choices for the next (a .cpg, a code
// page, --fit, a size): a table whose code page comes from the look at its
// data ends the same way after any other seed.
TEST(FuzzRegressions, SessionsDoNotCarryOver) {
    const std::vector<fuzzcorpus::Seed> seeds = fuzzcorpus::Seeds();
    auto probe = std::find_if(seeds.begin(), seeds.end(),
                              [](const fuzzcorpus::Seed& s) { return s.Name == "data-utf8"; });
    ASSERT_NE(probe, seeds.end());
    const fuzzsession::SessionReport alone = RunSession(probe->Bytes);
    for (const fuzzcorpus::Seed& seed : seeds) {
        SCOPED_TRACE(seed.Name);
        RunSession(seed.Bytes);
        const fuzzsession::SessionReport again = RunSession(probe->Bytes);
        EXPECT_EQ(again.End, alone.End);
        EXPECT_EQ(again.CodePageLabel, alone.CodePageLabel);
        EXPECT_EQ(again.Cols, alone.Cols);
        EXPECT_EQ(again.Rows, alone.Rows);
    }
}

} // namespace
} // namespace reliability
