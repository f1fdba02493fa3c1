// Failures as a user meets them in a terminal: a table that cannot be opened
// (missing, a directory, unreadable, a missing directory on the way), with
// the name as typed and the system's reason below the line, and a table
// cut short while it is shown. Each ends with its line on the normal
// screen and exit code 1.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tmux_harness.h"

namespace {

using e2e::Rendition;
using e2e::Tmux;

using e2e::Lines;

// The index of the first line that matches, or -1.
int FindLine(const std::vector<std::string>& lines, const std::regex& re,
             std::smatch* m = nullptr) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch local;
        if (std::regex_match(lines[i], m ? *m : local, re))
            return static_cast<int>(i);
    }
    return -1;
}

using e2e::ExpectTerminalGivenBack;

class ErrorsEndToEnd : public ::testing::Test {
  protected:
    // Open to the unprivileged user that the unreadable case may run as.
    void SetUp() override { ASSERT_EQ(chmod(dir_.Path.c_str(), 0755), 0); }

    e2e::TempDir dir_{"tabl-errors"};
};

// The open failures: the banner, a blank line, the message with the address
// of the failed open, the name as typed and the system's reason, exit code
// 1, in the terminal's own colours.
TEST_F(ErrorsEndToEnd, OpenFailuresReportOneLineBelowTheBanner) {
    ASSERT_EQ(mkdir((dir_.Path + "/folder.dbf").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_.Path + "/samples").c_str(), 0755), 0);
    dir_.Put("locked.dbf", e2e::FileBytes(e2e::SamplesDir() + "/sales.dbf"));
    ASSERT_EQ(chmod((dir_.Path + "/locked.dbf").c_str(), 0), 0);
    // Root reads anything: the unreadable case then runs as nobody.
    std::string asUser = getuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";

    struct Case {
        const char* Name;
        std::string Args;
        const char* Message;
        const char* Reason; // the line below it
    };
    const Case cases[] = {
        {"missing table", "missing", "File not found", "tabl: missing: No such file or directory"},
        {"missing table typed with its extension", "missing.dbf", "File not found",
         "tabl: missing.dbf: No such file or directory"},
        {"missing directory on the way", "nowhere/table", "Path not found",
         "tabl: nowhere/table: No such file or directory"},
        {"directory", "folder.dbf", "File access denied", "tabl: folder.dbf: Is a directory"},
        {"directory typed with a slash", "samples/", "File access denied",
         "tabl: samples/: Is a directory"},
        {"directory typed without one", "samples", "File access denied",
         "tabl: samples: Is a directory"},
        {"a name that begins with a dash", "-- -x", "File not found",
         "tabl: -x: No such file or directory"},
        {"unreadable file", "locked", "File access denied", "tabl: locked: Permission denied"},
    };
    std::string firstAddress;
    for (const Case& c : cases) {
        Tmux t;
        std::string prefix = std::string(c.Name) == "unreadable file" ? asUser : "";
        t.Start("cd " + dir_.Path + " && " + prefix + e2e::TablPath() + " " + c.Args);
        int exit = t.WaitExit();
        std::string screen = t.NormalScreen();
        std::string ctx = std::string(c.Name) + "\n" + screen;
        EXPECT_EQ(exit, 1) << ctx;

        std::vector<std::string> lines = Lines(screen);
        std::smatch m;
        int at = FindLine(
            lines, std::regex(std::string(c.Message) + " at address ([0-9A-F]{4}:[0-9A-F]{4})"),
            &m);
        ASSERT_GE(at, 2) << ctx;
        std::string address = m[1];
        EXPECT_EQ(lines[static_cast<std::size_t>(at) - 1], "") << ctx;
        EXPECT_EQ(lines[static_cast<std::size_t>(at) + 1], c.Reason) << ctx;
        EXPECT_EQ(lines[static_cast<std::size_t>(at) + 2], "EXIT:1") << ctx;
        EXPECT_NE(FindLine(lines, std::regex("Tabulon v[0-9.]+")), -1) << ctx;
        EXPECT_LT(FindLine(lines, std::regex("Tabulon v[0-9.]+")), at) << ctx;
        EXPECT_EQ(t.Colours(at + 1, 1), Rendition{}) << ctx << e2e::Describe(t.Colours(at + 1, 1));
        ExpectTerminalGivenBack(t, ctx);

        // Every open fails at the same check, from run to run.
        if (firstAddress.empty())
            firstAddress = address;
        EXPECT_EQ(address, firstAddress) << ctx;
        EXPECT_NE(address, "0000:0000") << ctx;
    }
}

// A file cut after 40 and a half of its 250 records while it is shown: the
// first page shows; the last record that cannot be read ends the program
// with the page kept above a blank row and the message.
TEST_F(ErrorsEndToEnd, ShortRecordWhileBrowsingKeepsThePageAboveTheMessage) {
    std::string bytes = e2e::FileBytes(e2e::SamplesDir() + "/sales.dbf");
    ASSERT_GE(bytes.size(), 32u);
    auto word = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<std::uint8_t>(bytes[at]) |
                                        static_cast<std::uint8_t>(bytes[at + 1]) << 8);
    };
    std::size_t headerLength = word(8), recordLength = word(10);
    std::size_t cut = headerLength + 40 * recordLength + recordLength / 2;
    ASSERT_LT(cut, bytes.size());
    const std::string path = dir_.Put("cut.dbf", bytes);

    Tmux t;
    t.Start("cd " + dir_.Path + " && " + e2e::TablPath() + " cut");
    ASSERT_TRUE(e2e::SettledOn(t, "Record: 1 of 250"));
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(cut)), 0);
    std::string before = t.Screen();
    std::vector<std::string> page = Lines(before);
    ASSERT_EQ(page.size(), 25u);
    t.Keys({"C-NPage"});
    int exit = t.WaitExit();
    // The kept page is taller than the pane: read the history above it too.
    std::string screen = t.Command({"capture-pane", "-p", "-S", "-40", "-t", "0"});
    std::string ctx = "page before:\n" + before + "\nafter:\n" + screen;
    EXPECT_EQ(exit, 1) << ctx;

    std::vector<std::string> lines = Lines(screen);
    int at = FindLine(lines, std::regex("Data record read error\\. Database possibly corrupt\\."));
    ASSERT_GE(at, 23) << ctx;
    auto line = [&](int i) { return lines[static_cast<std::size_t>(i)]; };
    EXPECT_EQ(line(at + 1), "EXIT:1") << ctx;
    EXPECT_EQ(line(at - 1), "") << ctx; // the help row blanked, scrolled up
    // Above: the page from its column headings (row 2) to the last record
    // row (23), one row higher than it was; the title scrolled away.
    for (int row = 2; row <= 23; ++row)
        EXPECT_EQ(line(at - 1 - (24 - row)), page[static_cast<std::size_t>(row) - 1])
            << "page row " << row << "\n"
            << ctx;

    std::vector<std::string> visible = Lines(t.Screen());
    int shown = FindLine(visible, std::regex("Data record read error.*"));
    ASSERT_GE(shown, 0) << ctx;
    EXPECT_EQ(t.Colours(shown + 1, 1), Rendition{}) << ctx;
    ExpectTerminalGivenBack(t, ctx);
}

} // namespace
