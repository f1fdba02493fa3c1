// Every input the fuzzer ever crashed on, kept in fuzz/regressions/, run
// again through the fuzzer's own session, so that a fault once found stays
// found. The seed corpus goes the same way, as a check of the session.
#include <gtest/gtest.h>

#include <cstdint>
#include <dirent.h>
#include <set>
#include <string>

#include "fuzz/session.h"
#include "tests/reliability/child.h"
#include "tests/reliability/malformed_cases.h"

namespace reliability {
namespace {

void RunSession(const std::string& bytes) {
    fuzzsession::RunTableBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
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

} // namespace
} // namespace reliability
